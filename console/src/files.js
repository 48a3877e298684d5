// The server's file browser: pick a file or a folder on the server, name a file to write,
// or fetch a file through the console's download link.
import { el, clear, button } from "./dom.js";
import { openDialog, confirmDialog } from "./ui.js";

// mode: "open" (a file), "folder", "save" (a folder and a new file name), "download".
export function browseServer(ctx, { title = "Server files", mode = "open", path = "", name = "" } = {}) {
  return new Promise((resolve) => {
    const type = mode === "folder" ? "Folder" : "File";
    let current = { Path: "", Select: "", rows: [] };
    let chosen = null;
    const pathEl = el("div", { class: "fb-path" });
    const list = el("tbody");
    const table = el("table", { class: "grid fb-list" },
      el("thead", null, el("tr", null, el("th", { text: "Name" }), el("th", { class: "num", text: "Size" }), el("th", { text: "Modified" }))), list);
    const wrap = el("div", { class: "grid-wrap fb-wrap", tabindex: "0" }, table);
    const nameInput = el("input", { type: "text", value: name, placeholder: "File name", spellcheck: "false", "aria-label": "File name" });
    const status = el("div", { class: "fb-status" });
    const body = [pathEl, wrap, mode === "save" ? el("label", { class: "form-row" }, el("span", { class: "form-label", text: "File name" }), nameInput) : null, status];
    const okLabel = { open: "Choose", folder: "Choose folder", save: "Save here", download: "Download" }[mode];
    const dlg = openDialog({
      title, body: body.filter(Boolean), wide: true, className: "fb",
      buttons: [{ label: "Cancel", value: null }, { label: okLabel, value: "ok", primary: true }],
      onButton(value, d) {
        if (value !== "ok") { finish(null); return true; }
        return accept(d);
      },
    });
    // Until the server's first listing there is no folder: a file named now would land
    // somewhere the operator never saw, so the choice waits for it.
    const okButton = dlg.el.querySelector(".dlg-foot button.primary");
    okButton.disabled = true;
    const off = ctx.conn.on("SystemBrowse", (p) => {
      okButton.disabled = false;
      current = {
        Path: p.Path || "", Select: p.Select || "",
        rows: (p.Name || []).map((n, i) => ({ name: n, size: (p.Size || [])[i] || "", date: (p.Date || [])[i] || "" })),
      };
      draw();
    });
    const offDl = ctx.conn.on("SystemBrowseDownload", (p) => {
      if (mode !== "download") return;
      startDownload(p.HRef, p.Name);
      ctx.note("Download of " + p.Name + " started", "ok");
      finish({ path: current.Path, name: p.Name });
      dlg.close("done");
    });
    dlg.onClose = () => { off(); offDl(); if (!done) resolve(null); };
    let done = false;
    function finish(v) { if (!done) { done = true; resolve(v); } }

    function isDir(r) { return /^<(drive|root|parent|folder)>$/.test(r.size); }
    function draw() {
      pathEl.textContent = current.Path || "Drives";
      clear(list);
      chosen = null;
      if (!current.rows.length) list.appendChild(el("tr", { class: "grid-empty" }, el("td", { colspan: "3", text: "Empty folder" })));
      for (const r of current.rows) {
        const sep = current.Path.includes("/") ? "/" : "\\";
        const label = r.size === "<parent>" ? ".. (up one folder)" : r.size === "<root>" ? sep + " (top of the disk)" : r.name;
        const tr = el("tr", { class: isDir(r) ? "fb-dir" : "fb-file", dataset: { name: r.name } },
          el("td", { class: "fb-name" }, isDir(r)
            ? el("img", { class: "fb-ico", alt: "", src: "AdminImage?Name=" + (r.size === "<drive>" ? "Drive" : "Folder") })
            : el("span", { class: "ico-file" }), label),
          el("td", { class: "num", text: isDir(r) ? "" : r.size }), el("td", { text: r.date }));
        tr.addEventListener("click", () => pick(tr, r));
        tr.addEventListener("dblclick", () => { if (isDir(r)) step(r.name); else { pick(tr, r); accept(dlg) && dlg.close("ok"); } });
        list.appendChild(tr);
        if (r.name === current.Select) { pick(tr, r); tr.scrollIntoView({ block: "nearest" }); }
      }
      status.textContent = current.rows.filter((r) => !isDir(r)).length + " files";
    }
    function pick(tr, r) {
      for (const x of list.querySelectorAll("tr.sel")) x.classList.remove("sel");
      tr.classList.add("sel");
      chosen = r;
      if (mode === "save" && !isDir(r)) nameInput.value = r.name;
    }
    function step(n) { ctx.send("SystemEditBrowse", { Title: title, Type: type, Path: current.Path, Name: n }); }
    function accept(d) {
      if (okButton.disabled) return false;
      if (mode === "folder") {
        if (chosen && chosen.size === "<folder>") { finish({ path: current.Path + chosen.name, name: "" }); return true; }
        finish({ path: current.Path, name: "" });
        return true;
      }
      if (mode === "save") {
        const n = nameInput.value.trim();
        if (!n) { d.error("Name the file"); return false; }
        finish({ path: current.Path, name: n, file: current.Path + n, existing: current.rows.some((r) => !isDir(r) && r.name === n) });
        return true;
      }
      if (!chosen || isDir(chosen)) {
        if (chosen) { step(chosen.name); return false; }
        d.error("Choose a file");
        return false;
      }
      if (mode === "download") {
        ctx.send("SystemBrowseDownload", { Path: current.Path, Name: chosen.name });
        return false;
      }
      finish({ path: current.Path, name: chosen.name, file: current.Path + chosen.name });
      return true;
    }
    wrap.addEventListener("keydown", (e) => {
      const rows = [...list.querySelectorAll("tr[data-name]")];
      const i = rows.findIndex((r) => r.classList.contains("sel"));
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const n = Math.max(0, Math.min(rows.length - 1, i + (e.key === "ArrowDown" ? 1 : -1)));
        if (rows[n]) { rows[n].click(); rows[n].scrollIntoView({ block: "nearest" }); }
      } else if (e.key === "Enter" && i >= 0) {
        e.preventDefault();
        e.stopPropagation();
        rows[i].dispatchEvent(new MouseEvent("dblclick"));
      } else if (e.key === "Backspace") {
        e.preventDefault();
        step("..");
      }
    });
    ctx.send("SystemBrowseStart", { Title: title, Type: type, Path: path });
  });
}

// A file to write: chosen in the browser, and confirmed when it would replace one. Answers
// {file, overwrite} with the server's "Overwrite" flag, or null.
export async function saveTarget(ctx, opts) {
  const f = await browseServer(ctx, { ...opts, mode: "save" });
  if (!f) return null;
  if (!f.existing) return { file: f.file, overwrite: "No" };
  const ok = await confirmDialog("Replace file", f.file + " already exists. Replace it?", { ok: "Replace", danger: true });
  return ok ? { file: f.file, overwrite: "Yes" } : null;
}

export function startDownload(href, name) {
  const a = el("a", { href, download: name || "", style: { display: "none" } });
  document.body.appendChild(a);
  a.click();
  setTimeout(() => a.remove(), 1000);
}

// A field for a path on the server with a Browse button next to it.
export function pathField(ctx, { value = "", mode = "open", title = "Choose a file" } = {}) {
  const input = el("input", { type: "text", value, spellcheck: "false" });
  const browse = button("Browse\u2026", async () => {
    const v = input.value;
    const cut = Math.max(v.lastIndexOf("/"), v.lastIndexOf("\\"));
    const r = await browseServer(ctx, { title, mode, path: v, name: cut >= 0 ? v.slice(cut + 1) : v });
    if (r) { input.value = mode === "folder" ? r.path : r.file; input.dispatchEvent(new Event("input")); input.focus(); }
  }, { class: "small" });
  return { el: el("span", { class: "path-field" }, input, browse), input };
}
