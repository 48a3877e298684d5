// The player client's texts: default and five language columns, edited in place.
import { el, clear, button, throttleFrame, keyHint, touchScreen } from "../dom.js";
import { openDialog, formDialog, confirmDialog } from "../ui.js";
import { browseServer, saveTarget } from "../files.js";

const COLS = ["Default", "Language 1", "Language 2", "Language 3", "Language 4", "Language 5"];

export function languagesView(ctx) {
  let entries = [];            // {key, desc, help, values: [6]}
  const index = new Map();
  let enable = ["Yes", "No", "No", "No", "No", "No"];
  let sel = { key: "", slot: 0 };
  const search = el("input", { type: "search", class: "filter", placeholder: "Find a text" + keyHint(" ( / )"), spellcheck: "false" });
  const head = el("thead");
  const body = el("tbody");
  const wrap = el("div", { class: "grid-wrap lang-wrap", tabindex: "0" }, el("table", { class: "grid lang-grid" }, head, body));
  const help = el("div", { class: "help-line" }, touchScreen() ? "Double-tap a cell to edit it." : "Double-click a cell (or Enter) to edit it.");
  const draw = throttleFrame(() => {
    clear(head).appendChild(el("tr", null, el("th", { class: "lang-key", text: "Text" }),
      COLS.map((c, i) => el("th", { class: enable[i] === "Yes" ? "lang-on" : "lang-off", title: enable[i] === "Yes" ? "In use by players" : "Not in use", text: c + (enable[i] === "Yes" ? " \u25cf" : "") }))));
    const f = search.value.trim().toLowerCase();
    clear(body);
    let heading = null;
    for (const e of entries) {
      if (!e.key) { heading = e; continue; }
      if (f && !(e.key.toLowerCase().includes(f) || e.desc.toLowerCase().includes(f) || e.values.some((v) => v.toLowerCase().includes(f)))) continue;
      if (heading) { body.appendChild(el("tr", { class: "set-group" }, el("td", { colspan: "7", text: heading.desc }))); heading = null; }
      body.appendChild(el("tr", { dataset: { key: e.key } }, el("td", { class: "lang-key", text: e.desc || e.key, title: e.key }),
        e.values.map((v, i) => {
          const td = el("td", { class: "lang-cell" + (v === "?" ? " hidden-value" : "") + (sel.key === e.key && sel.slot === i ? " sel" : "") + (enable[i] === "Yes" ? "" : " lang-off"), text: v, dataset: { slot: String(i) } });
          td.addEventListener("mousedown", () => choose(e.key, i));
          td.addEventListener("dblclick", () => edit(e.key, i));
          return td;
        })));
    }
  });
  function choose(key, slot) {
    sel = { key, slot };
    for (const td of body.querySelectorAll("td.sel")) td.classList.remove("sel");
    const tr = body.querySelector("tr[data-key=\"" + key + "\"]");
    if (tr) tr.children[slot + 1].classList.add("sel");
    const e = index.get(key.toLowerCase());
    if (e) help.textContent = e.key + ": " + (e.help || e.desc);
  }
  async function edit(key, slot) {
    const e = index.get(key.toLowerCase());
    if (!e) return;
    const v = await formDialog({ title: COLS[slot] + ": " + (e.desc || e.key), ok: "Save", wide: true, intro: e.help,
      fields: [{ name: "Value", label: "Text", type: "textarea", rows: 4, value: e.values[slot] === "?" ? "" : e.values[slot] },
               slot ? { name: "Default", label: "Default", type: "textarea", rows: 2, value: e.values[0] } : null].filter(Boolean) });
    if (v) ctx.send("LanguageEdit", { Key: e.key, Value: v.Value, Language: String(slot) }, COLS[slot] + " text of " + e.key + " saved");
  }
  wrap.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter" && sel.key) { ev.preventDefault(); edit(sel.key, sel.slot); return; }
    const rows = [...body.querySelectorAll("tr[data-key]")];
    const i = rows.findIndex((r) => r.dataset.key === sel.key);
    const moves = { ArrowDown: [1, 0], ArrowUp: [-1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] }[ev.key];
    if (!moves || !rows.length) return;
    ev.preventDefault();
    const r = rows[Math.max(0, Math.min(rows.length - 1, (i < 0 ? 0 : i + moves[0])))];
    choose(r.dataset.key, Math.max(0, Math.min(5, sel.slot + moves[1])));
    r.scrollIntoView({ block: "nearest" });
  });
  search.addEventListener("input", draw);
  ctx.conn.on("LanguageInit", (p) => {
    const n = Number(p.Count) || 0;
    enable = p.Enable || enable;
    entries = [];
    index.clear();
    for (let i = 0; i < n; i++) {
      const e = { key: p.Key[i] || "", desc: (p.Desc || [])[i] || "", help: (p.Help || [])[i] || "", values: [0, 1, 2, 3, 4, 5].map((s) => (p["Value" + s] || [])[i] ?? "") };
      entries.push(e);
      if (e.key) index.set(e.key.toLowerCase(), e);
    }
    draw();
  });
  ctx.conn.on("LanguageUpdate", (p) => {
    const slot = Number(p.Language);
    (p.Keys || []).forEach((k, i) => { const e = index.get(String(k).toLowerCase()); if (e && slot >= 0 && slot <= 5) e.values[slot] = (p.Values || [])[i] ?? ""; });
    draw();
  });
  ctx.conn.on("LanguageStatus", (p) => { if (Array.isArray(p.Enable)) { enable = p.Enable; draw(); } });

  const slotOptions = (from) => COLS.map((c, i) => [String(i), c]).slice(from);
  const keysOf = (all) => (all ? ["*"] : sel.key ? [sel.key] : []);
  const tools = [
    button("Edit\u2026", () => sel.key && edit(sel.key, sel.slot), { class: "primary" }),
    button("Copy column\u2026", async () => {
      const v = await formDialog({ title: "Copy texts", ok: "Copy", fields: [
        { name: "Source", label: "From", type: "select", options: slotOptions(0), value: "0" },
        { name: "Destination", label: "To", type: "select", options: slotOptions(1), value: "1" },
        { name: "All", label: "Every text (otherwise only the selected one)", type: "checkbox", value: true }],
        validate: (v) => (v.Source === v.Destination ? "Choose two different columns" : !v.All && !sel.key ? "Select a text first" : "") });
      if (v) ctx.send("LanguageCopy", { Source: v.Source, Destination: v.Destination, Keys: keysOf(v.All) }, "Copied " + COLS[v.Source] + " to " + COLS[v.Destination]);
    }),
    button("Clear column\u2026", async () => {
      const v = await formDialog({ title: "Clear texts", ok: "Clear", fields: [
        { name: "Language", label: "Column", type: "select", options: slotOptions(1), value: "1" },
        { name: "All", label: "Every text (otherwise only the selected one)", type: "checkbox", value: false }],
        validate: (v) => (!v.All && !sel.key ? "Select a text first" : "") });
      if (v && await confirmDialog("Clear texts", "Clear " + (v.All ? "every text" : sel.key) + " in " + COLS[v.Language] + "?", { ok: "Clear", danger: true }))
        ctx.send("LanguageDelete", { Language: v.Language, Keys: keysOf(v.All) });
    }, { class: "danger" }),
    button("Export\u2026", async () => {
      const v = await formDialog({ title: "Export a column", ok: "Choose file", fields: [{ name: "Language", label: "Column", type: "select", options: slotOptions(0), value: String(sel.slot) }] });
      if (!v) return;
      const f = await saveTarget(ctx, { title: "Export " + COLS[v.Language], name: "Language" + v.Language + ".xml" });
      if (f) ctx.send("LanguageExport", { File: f.file, Overwrite: f.overwrite, Language: v.Language });
    }),
    button("Import\u2026", async () => {
      const v = await formDialog({ title: "Import a column", ok: "Choose file", fields: [{ name: "Language", label: "Into column", type: "select", options: slotOptions(1), value: String(Math.max(1, sel.slot)) }] });
      if (!v) return;
      const f = await browseServer(ctx, { title: "Import into " + COLS[v.Language], mode: "open" });
      if (f) ctx.send("LanguageImport", { File: f.file, Language: v.Language });
    }),
  ];
  const view = el("section", { class: "view view-lang" },
    el("div", { class: "toolbar" }, search, tools, el("span", { class: "tb-fill" }), el("span", { class: "muted", text: "\u25cf column in use by players" })), wrap, help);
  return { el: view, init: () => ctx.send("LanguageInit") };
}
