// The row editor of accounts, ring games and tournaments: one input per settings row, each
// of the kind its type asks for; rows the operator may not write are shown but locked.
import { el, button } from "./dom.js";
import { openDialog } from "./ui.js";
import {
  propEditor, splitPick, rakeToAmounts, amountsToRake, blindsToLines, linesToBlinds,
  payoutToLines, linesToPayout, mixToSet, setToMix, checkValue,
} from "./editors.js";
import { storedHash, randomSalt } from "./proof.js";
import { pathField, browseServer, saveTarget } from "./files.js";

// One input for one row; answers {el, get(), focusEl}.
export function rowInput(ctx, row) {
  const kind = propEditor(row.type);
  const locked = !row.edit;
  const hidden = row.value === "?";
  const value = hidden ? "" : row.value;
  const dis = locked ? { disabled: true } : {};
  switch (kind) {
    case "memo": {
      const t = el("textarea", { rows: 3, value, spellcheck: "false", ...dis });
      return { el: t, get: () => t.value, focusEl: t };
    }
    case "pick":
    case "profile": {
      const items = splitPick(row.pick);
      if (kind === "profile" && !items.includes("")) items.unshift("");
      if (!items.includes(value)) items.push(value);
      const s = el("select", dis, items.map((o) => el("option", { value: o, text: o === "" ? "(none)" : o })));
      s.value = value;
      return { el: s, get: () => s.value, focusEl: s };
    }
    case "mix": {
      const chosen = mixToSet(value);
      const boxes = splitPick(row.pick).map((o) => {
        const c = el("input", { type: "checkbox", checked: chosen.has(o), ...dis });
        c.dataset.item = o;
        return el("label", { class: "mix-item" }, c, o);
      });
      const box = el("div", { class: "mix-box" }, boxes);
      return {
        el: box, focusEl: box.querySelector("input"),
        get: () => setToMix(new Set([...box.querySelectorAll("input:checked")].map((c) => c.dataset.item)), row.pick),
      };
    }
    case "rake": {
      const amounts = rakeToAmounts(value);
      const ins = amounts.map((a) => el("input", { type: "text", value: a, class: "rake-cell", ...dis }));
      const box = el("div", { class: "rake-box" }, ins.map((inp, i) => el("label", null, el("span", { text: (i + 2) + "p" }), inp)));
      return { el: box, focusEl: ins[0], get: () => amountsToRake(ins.map((i) => i.value)) };
    }
    case "blinds":
    case "payout": {
      const toLines = kind === "blinds" ? blindsToLines : payoutToLines;
      const fromLines = kind === "blinds" ? linesToBlinds : linesToPayout;
      const t = el("textarea", { rows: 6, value: toLines(value), spellcheck: "false", ...dis,
        placeholder: kind === "blinds" ? "one level a line: small/big/ante" : "one range a line, e.g. 5-7, 65.00, 35.00" });
      const load = button("Load\u2026", async () => {
        const f = await browseServer(ctx, { title: "Load a " + kind + " file", mode: "open" });
        if (!f) return;
        const off = ctx.conn.on(kind === "blinds" ? "BlindsImport" : "PayoutImport", (p) => {
          off();
          t.value = toLines(kind === "blinds" ? p.Blinds : p.Payout);
        });
        setTimeout(off, 10000);
        ctx.send(kind === "blinds" ? "BlindsImport" : "PayoutImport", { File: f.file });
      }, { class: "small", ...dis });
      const save = button("Save\u2026", async () => {
        const f = await saveTarget(ctx, { title: "Save the " + kind + " to a file", name: kind + ".txt" });
        if (!f) return;
        const fields = kind === "blinds" ? { Blinds: fromLines(t.value) } : { Payout: fromLines(t.value) };
        ctx.send(kind === "blinds" ? "BlindsExport" : "PayoutExport", { File: f.file, Overwrite: f.overwrite, ...fields });
      }, { class: "small" });
      return { el: el("div", { class: "struct-box" }, t, el("div", { class: "struct-buttons" }, load, save)), focusEl: t, get: () => fromLines(t.value) };
    }
    case "color": {
      const text = el("input", { type: "text", value, class: "color-text", placeholder: "site default", ...dis });
      const pick = el("input", { type: "color", value: /^#[0-9a-f]{6}$/i.test(value) ? value : "#000000", ...dis });
      pick.addEventListener("input", () => { text.value = pick.value.toUpperCase(); });
      text.addEventListener("input", () => { if (/^#[0-9a-f]{6}$/i.test(text.value)) pick.value = text.value; });
      return { el: el("span", { class: "color-box" }, pick, text), focusEl: text, get: () => text.value.trim() };
    }
    case "hash": {
      const p = el("input", { type: "password", autocomplete: "new-password", placeholder: value ? "leave empty to keep the password" : "new password", ...dis });
      return {
        el: p, focusEl: p, isHash: true, original: row.value,
        get: () => (p.value ? storedHash(p.value, randomSalt()) : row.value),
        dirty: () => p.value !== "",
      };
    }
    case "file": {
      const f = pathField(ctx, { value, title: "Choose " + row.label });
      if (locked) { f.input.disabled = true; f.el.querySelector("button").disabled = true; }
      return { el: f.el, focusEl: f.input, get: () => f.input.value };
    }
    case "date": {
      const t = el("input", { type: "text", value, placeholder: "YYYY-MM-DD HH:MM", class: "date-text", ...dis });
      return { el: t, focusEl: t, get: () => t.value.trim() };
    }
    default: {
      const t = el("input", { type: "text", value, spellcheck: "false", ...dis, inputmode: kind === "int" ? "numeric" : kind === "currency" ? "decimal" : null });
      return { el: t, focusEl: t, get: () => t.value };
    }
  }
}

// The rows of an edit-request packet.
export function editRows(p) {
  const keys = p.Key || [];
  return keys.map((key, i) => ({
    key, label: (p.Prop || [])[i] || key, value: (p.Val || [])[i] ?? "", edit: (p.Edit || [])[i] === "Yes",
    type: (p.Type || [])[i] || "ptStr", pick: (p.Pick || [])[i] || "", help: (p.Help || [])[i] || "",
  }));
}

// Opens the editor for one edit-request answer. cfg names the commands and fields.
export function openRowEditor(ctx, cfg, p) {
  const action = p.Action;
  const names = Array.isArray(p[cfg.many]) ? p[cfg.many] : [];
  const multi = action === "Edit" && names.length !== 1;
  const rows = editRows(p);
  const help = el("div", { class: "help-line" }, "Select a field to see what it does.");
  const search = el("input", { type: "search", class: "filter", placeholder: "Find a field", spellcheck: "false" });
  const inputs = [];
  const form = el("div", { class: "row-form" });
  for (const row of rows) {
    const inp = rowInput(ctx, row);
    const start = inp.get();
    const wrap = el("div", { class: "row-field" + (row.edit ? "" : " locked") + (propWide(row.type) ? " wide" : ""), dataset: { key: row.key } },
      el("label", { class: "row-label", title: row.help, text: row.label }), inp.el);
    const mark = () => {
      const dirty = inp.dirty ? inp.dirty() : inp.get() !== start;
      wrap.classList.toggle("dirty", dirty);
    };
    wrap.addEventListener("input", mark);
    wrap.addEventListener("change", mark);
    wrap.addEventListener("focusin", () => { help.textContent = row.label + ": " + (row.help || "no description") + (row.edit ? "" : "  (read only for you)"); });
    if (row.value === "?") wrap.classList.add("hidden-value");
    inputs.push({ row, inp, start, wrap });
    form.appendChild(wrap);
  }
  search.addEventListener("input", () => {
    const f = search.value.trim().toLowerCase();
    for (const i of inputs) i.wrap.hidden = !!f && !i.row.label.toLowerCase().includes(f) && !i.row.key.toLowerCase().includes(f);
  });
  const title = (action === "Add" ? "New " : action === "Clone" ? "Clone into a new " : "Edit ") + cfg.noun +
    (action === "Edit" && names.length === 1 ? ": " + names[0] : multi ? " (" + names.length + " selected)" : "");
  const notes = [];
  if (p.Online === "Yes") notes.push(el("div", { class: "note warn", text: "This " + cfg.noun + " is online: take it offline before saving changes." }));
  if (multi) notes.push(el("div", { class: "note", text: "Only the fields you change are applied to every selected " + cfg.noun + "." }));
  const dlg = openDialog({
    title, wide: true, className: "row-editor",
    body: [el("div", { class: "editor-top" }, search, el("span", { class: "muted", text: rows.filter((r) => r.edit).length + " of " + rows.length + " fields editable" })), ...notes, form],
    buttons: [{ label: "Cancel", value: null }, { label: action === "Edit" ? "Save" : "Create", value: "ok", primary: true }],
    onButton(value, d) {
      if (value !== "ok") return true;
      const keys = [], values = [];
      for (const { row, inp, start, wrap } of inputs) {
        if (!row.edit) continue;
        const v = inp.get();
        const changed = inp.dirty ? inp.dirty() : v !== start;
        if (multi && !changed) continue;
        if (row.value === "?" && !changed) continue;
        const err = changed ? checkValue(propEditor(row.type), v) : "";
        if (err) { d.error(row.label + ": " + err); wrap.scrollIntoView({ block: "center" }); inp.focusEl && inp.focusEl.focus(); return false; }
        keys.push(row.key);
        values.push(v);
      }
      if (action !== "Edit" && cfg.creatorKey) {
        // The server sets the creator from this row even when the operator may not write it.
        const c = inputs.find((i) => i.row.key === cfg.creatorKey);
        if (c && !keys.includes(cfg.creatorKey)) { keys.push(cfg.creatorKey); values.push(c.row.value); }
      }
      if (multi && !keys.length) { d.error("Change at least one field"); return false; }
      const fields = { Action: action, Keys: keys, Values: values };
      if (action === "Edit") fields[cfg.many] = names;
      d.error("");
      d.el.classList.add("busy");
      const offOk = ctx.conn.on(cfg.prefix + "EditOk", () => {
        cleanup();
        const name = valueOf(keys, values, cfg.nameKey) || names[0] || "";
        ctx.note((action === "Edit" ? (multi ? names.length + " " + cfg.nouns + " saved" : "Saved " + cfg.noun + " " + name) : "Created " + cfg.noun + " " + name), "ok");
        d.close("ok");
      });
      ctx.expectMessage = (text) => {
        cleanup();
        d.error(text);
        ctx.note(text, "error", { toast: false });
        return true;
      };
      const timer = setTimeout(() => { cleanup(); }, 60000);  // long enough to ride out a reconnect
      function cleanup() { offOk(); clearTimeout(timer); d.el.classList.remove("busy"); if (ctx.expectMessage) ctx.expectMessage = null; }
      ctx.send(cfg.prefix + "Edit", fields);
      return false;
    },
  });
  // The help of the field in use sits between the fields and the buttons, never over a field.
  dlg.el.insertBefore(help, dlg.el.querySelector(".dlg-foot"));
  return dlg;
}

function valueOf(keys, values, key) {
  const i = keys.indexOf(key);
  return i >= 0 ? values[i] : "";
}

function propWide(type) {
  return ["ptMemo", "ptMix", "ptBlinds", "ptPayout", "ptRake"].includes(type);
}
