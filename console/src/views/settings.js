// The system settings by groups, live across consoles, with an editor for every edit type.
import { el, clear, button, throttleFrame, keyHint, touchScreen } from "../dom.js";
import { openDialog } from "../ui.js";
import { settingEditor, listToLines, linesToList, splitPick, checkValue } from "../editors.js";
import { storedHash, randomSalt } from "../proof.js";
import { pathField } from "../files.js";

export function settingsView(ctx) {
  let rows = [];               // {key, desc, value, help, live, sm, rights, group}
  const byKey = new Map();
  let selected = "";
  const pending = new Map();   // key -> value this console just stored
  const search = el("input", { type: "search", class: "filter", placeholder: "Find a setting" + keyHint(" ( / )"), spellcheck: "false" });
  const groups = el("div", { class: "set-groups" });
  const body = el("tbody");
  const wrap = el("div", { class: "grid-wrap set-wrap", tabindex: "0" },
    el("table", { class: "grid set-grid" }, el("thead", null, el("tr", null, el("th", { class: "set-desc", text: "Setting" }), el("th", { text: "Value" }), el("th", { class: "set-flags", text: "" }))), body));
  const help = el("div", { class: "help-line" }, "Select a setting to see its description. " + (touchScreen() ? "Double-tap edits it." : "Enter or double-click edits it."));
  const draw = throttleFrame(() => {
    const f = search.value.trim().toLowerCase();
    clear(body);
    let group = null;
    for (const r of rows) {
      if (!r.key) { group = r; continue; }
      if (f && !(r.desc.toLowerCase().includes(f) || r.key.toLowerCase().includes(f) || r.value.toLowerCase().includes(f))) continue;
      if (group) { body.appendChild(el("tr", { class: "set-group", id: "grp-" + group.index }, el("td", { colspan: "3", text: group.desc }))); group = null; }
      const tr = el("tr", { class: (r.key === selected ? "sel" : "") + (r.rights ? "" : " no-rights"), dataset: { key: r.key } },
        el("td", { class: "set-desc", text: r.desc, title: r.key }),
        el("td", { class: "set-value", text: r.rights ? display(r) : "(no access)" }),
        el("td", { class: "set-flags" },
          r.sm ? null : el("span", { class: "flag", title: "Changed only in the service configuration", text: "service" }),
          r.live ? null : el("span", { class: "flag", title: "Cannot change while the game server runs", text: "offline" })));
      tr.addEventListener("mousedown", () => pick(r.key));
      tr.addEventListener("dblclick", () => edit(r.key));
      body.appendChild(tr);
    }
    if (!body.firstChild) body.appendChild(el("tr", { class: "grid-empty" }, el("td", { colspan: "3", text: rows.length ? "No setting matches" : "Loading\u2026" })));
  });
  function display(r) {
    const v = r.value;
    return v.length > 160 ? v.slice(0, 160) + "\u2026" : v;
  }
  function pick(key) {
    selected = key;
    for (const tr of body.querySelectorAll("tr.sel")) tr.classList.remove("sel");
    const tr = body.querySelector("tr[data-key=\"" + key + "\"]");
    if (tr) tr.classList.add("sel");
    const r = byKey.get(key.toLowerCase());
    if (r) help.textContent = r.desc + " (" + r.key + "): " + (r.help || "no description");
  }
  function edit(key) {
    const r = byKey.get(key.toLowerCase());
    if (!r) return;
    ctx.send("SystemEditRequest", { Key: r.key });
  }
  search.addEventListener("input", draw);
  wrap.addEventListener("keydown", (e) => {
    const trs = [...body.querySelectorAll("tr[data-key]")];
    const i = trs.findIndex((t) => t.dataset.key === selected);
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const n = trs[Math.max(0, Math.min(trs.length - 1, i + (e.key === "ArrowDown" ? 1 : -1)))];
      if (n) { pick(n.dataset.key); n.scrollIntoView({ block: "nearest" }); }
    } else if (e.key === "Enter" && selected) { e.preventDefault(); edit(selected); }
  });

  ctx.conn.on("SystemInit", (p) => {
    const n = Number(p.Count) || 0;
    rows = [];
    byKey.clear();
    for (let i = 0; i < n; i++) {
      const r = { index: i, key: p.Key[i] || "", desc: p.Desc[i] || "", value: p.Value[i] ?? "", help: (p.Help || [])[i] || "",
        live: (p.LiveEdit || [])[i] === "Yes", sm: (p.SMEdit || [])[i] !== "No", rights: (p.Rights || [])[i] !== "No" };
      rows.push(r);
      if (r.key) byKey.set(r.key.toLowerCase(), r);
    }
    clear(groups);
    for (const r of rows) if (!r.key) groups.appendChild(el("a", { href: "#", class: "set-group-link", text: r.desc, onclick: (e) => {
      e.preventDefault(); search.value = ""; draw();
      requestAnimationFrame(() => { const g = document.getElementById("grp-" + r.index); if (g) g.scrollIntoView({ block: "start" }); });
    } }));
    draw();
  });
  ctx.conn.on("SystemUpdate", (p) => {
    const r = byKey.get(String(p.Key).toLowerCase());
    if (!r) return;
    r.value = p.Value ?? "";
    if (pending.has(r.key)) {
      pending.delete(r.key);
      ctx.note("Setting \u201c" + r.desc + "\u201d is now " + (r.value === "" ? "empty" : "\u201c" + display(r) + "\u201d"), "ok");
    }
    draw();
    requestAnimationFrame(() => { const tr = body.querySelector("tr[data-key=\"" + r.key + "\"]"); if (tr) { tr.classList.add("flash"); setTimeout(() => tr.classList.remove("flash"), 1500); } });
  });
  ctx.conn.on("SystemEdit", (p) => openEditor(ctx, p, (value, clearIt) => {
    pending.set(p.Key, value);
    ctx.send("SystemEdit", clearIt ? { Key: p.Key, Value: "", Clear: "Yes" } : { Key: p.Key, Value: value });
  }));
  ctx.conn.on("SystemColorTheme", (p) => themeDialog(ctx, p));

  const view = el("section", { class: "view view-settings" },
    el("div", { class: "toolbar" }, search, button("Edit\u2026", () => selected && edit(selected), { class: "primary" }),
      button("Colour theme\u2026", () => ctx.send("SystemColorTheme", { Action: "Get" })), el("span", { class: "tb-fill" }),
      el("span", { class: "muted", text: "\u201cservice\u201d: set in the service configuration; \u201coffline\u201d: only while the game server is stopped" })),
    el("div", { class: "set-body" }, groups, wrap), help);
  return { el: view, init: () => ctx.send("SystemInit") };
}

function openEditor(ctx, p, store) {
  const kind = settingEditor(p.Type, { isList: p.IsList === "Yes" });
  const comma = p.CommaSep === "Yes";
  const value = p.Value ?? "";
  let get, input, extra = null;
  switch (kind) {
    case "bool":
      input = el("select", null, el("option", { value: "Yes", text: "Yes" }), el("option", { value: "No", text: "No" }));
      input.value = value === "Yes" ? "Yes" : "No";
      get = () => input.value;
      break;
    case "pick": {
      const items = splitPick(p.Pick);
      if (items.length) {
        if (!items.includes(value)) items.unshift(value);
        input = el("select", null, items.map((o) => el("option", { value: o, text: o })));
        input.value = value;
      } else input = el("input", { type: "text", value });
      get = () => input.value;
      break;
    }
    case "color": {
      const text = el("input", { type: "text", value, class: "color-text" });
      const pickEl = el("input", { type: "color", value: /^#[0-9a-f]{6}$/i.test(value) ? value : "#000000" });
      pickEl.addEventListener("input", () => { text.value = pickEl.value.toUpperCase(); });
      text.addEventListener("input", () => { if (/^#[0-9a-f]{6}$/i.test(text.value)) pickEl.value = text.value; });
      input = el("span", { class: "color-box" }, pickEl, text);
      get = () => text.value.trim();
      break;
    }
    case "file": case "graphic": case "folder": {
      const f = pathField(ctx, { value, mode: kind === "folder" ? "folder" : "open", title: p.Desc });
      input = f.el;
      get = () => f.input.value;
      break;
    }
    case "hash": {
      const a = el("input", { type: "password", autocomplete: "new-password", placeholder: "new password" });
      const b = el("input", { type: "password", autocomplete: "new-password", placeholder: "the same again" });
      input = el("div", { class: "hash-box" }, a, b);
      extra = el("p", { class: "muted", text: "Only a salted hash of the password is sent and stored." });
      get = () => {
        if (!a.value && !b.value) return "";  // kept as it is
        if (!a.value) throw new Error("Enter the new password");
        if (a.value !== b.value) throw new Error("The two passwords differ");
        return storedHash(a.value, randomSalt());
      };
      break;
    }
    case "lookup": {
      const t = el("input", { type: "text", value });
      input = el("span", { class: "path-field" }, t, button("Look up", () => { t.value = "*Lookup*"; }, { class: "small", title: "Let the server find its public address when stored" }));
      get = () => t.value;
      break;
    }
    case "memo": {
      input = el("textarea", { rows: 10, value, spellcheck: "false" });
      get = () => input.value;
      break;
    }
    case "list": {
      input = el("textarea", { rows: 10, value: listToLines(value, comma), spellcheck: "false" });
      extra = el("p", { class: "muted", text: "One entry a line." });
      get = () => linesToList(input.value, comma);
      break;
    }
    case "none":
      input = el("div", { class: "muted", text: "This entry cannot be edited." });
      get = () => value;
      break;
    default:
      input = el("input", { type: "text", value, spellcheck: "false" });
      get = () => input.value;
  }
  // A secret never comes to the console: an empty field keeps it, and only this box,
  // sent as a field of its own, empties it.
  let clearBox = null;
  if (p.Secret === "Yes") {
    clearBox = el("input", { type: "checkbox", id: "secret-clear", class: "secret-clear" });
    clearBox.addEventListener("change", () => {
      for (const i of [input, ...input.querySelectorAll("input, textarea, select")]) if (i.matches("input, textarea, select")) i.disabled = clearBox.checked;
    });
  }
  const secretRows = clearBox ? [
    el("p", { class: "muted", text: "The stored value is never shown. Leave the field empty to keep it." }),
    el("label", { class: "form-row form-check" }, el("span", { class: "form-label", text: "Clear" }),
      el("span", { class: "check" }, clearBox, el("span", { text: "Clear the stored value (leave it empty)" }))),
  ] : [];
  openDialog({
    title: p.Desc || p.Key, wide: kind === "memo" || kind === "list",
    body: [el("div", { class: "form" }, el("label", { class: "form-row" }, el("span", { class: "form-label", text: p.Key }), input), ...secretRows), extra].filter(Boolean),
    buttons: [{ label: "Cancel", value: null }, { label: "Save", value: "ok", primary: true }],
    onButton(v, d) {
      if (v !== "ok") return true;
      const clearIt = !!(clearBox && clearBox.checked);
      let out = "";
      if (!clearIt) {
        try { out = get(); } catch (e) { d.error(e.message); return false; }
        if (clearBox && out === "") return true;  // nothing typed: the secret stays
        const err = checkValue(kind === "color" ? "color" : kind, out);
        if (err) { d.error(err); return false; }
      }
      // A refusal comes back as a message; keep the dialog until then.
      let answered = false;
      ctx.expectMessage = (text) => { answered = true; d.error(text); ctx.note(text, "error", { toast: false }); return true; };
      const offUpd = ctx.conn.on("SystemUpdate", (u) => {
        if (String(u.Key).toLowerCase() !== String(p.Key).toLowerCase() || answered) return;
        offUpd(); ctx.expectMessage = null; d.close("ok");
      });
      setTimeout(() => { offUpd(); if (!answered && ctx.expectMessage) ctx.expectMessage = null; }, 8000);
      store(out, clearIt);
      return false;
    },
  });
}

function themeDialog(ctx, p) {
  const names = p.Setting || [];
  const colors = (p.Color || []).slice();
  const inputs = names.map((n, i) => {
    const c = el("input", { type: "color", value: /^#[0-9a-f]{6}$/i.test(colors[i]) ? colors[i] : "#000000" });
    return { c, row: el("label", { class: "theme-row" }, c, el("span", { text: n })) };
  });
  const preview = el("div", { class: "theme-preview" });
  const paint = () => {
    const v = inputs.map((i) => i.c.value);
    preview.style.background = v[0]; preview.style.color = v[1];
    preview.textContent = "Table text on the background";
  };
  inputs.forEach((i) => i.c.addEventListener("input", paint));
  paint();
  openDialog({
    title: "Colour theme of the player client", body: [el("div", { class: "theme-grid" }, inputs.map((i) => i.row)), preview],
    buttons: [{ label: "Cancel", value: null }, { label: "Apply", value: "ok", primary: true }],
    onButton(v) {
      if (v === "ok") ctx.send("SystemColorTheme", { Action: "Set", Color: inputs.map((i) => i.c.value.toUpperCase()) }, "Colour theme applied");
      return true;
    },
  });
}
