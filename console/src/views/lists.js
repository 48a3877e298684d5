// The blacklist and the e-mail lists, live across consoles.
import { el, clear, button, keyHint } from "../dom.js";
import { GridModel } from "../gridmodel.js";
import { GridView, filterBox } from "../gridview.js";
import { formDialog, confirmDialog } from "../ui.js";

const BL_COLS = ["Date", "Player", "IP", "PC", "Match", "Note"];

function nowText() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate()) + " " + p(d.getHours()) + ":" + p(d.getMinutes());
}

export function blacklistView(ctx) {
  const model = new GridModel();
  model.setColumns(BL_COLS, [], [], [130, 150, 150, 200, 70, 360]);
  const grid = new GridView(model, { emptyText: "The blacklist is empty", onOpen: (k) => edit(k) });
  const info = el("span", { class: "muted" });
  model.onChange(() => { info.textContent = model.size + (model.size === 1 ? " entry" : " entries"); });
  ctx.conn.on("BlacklistInit", (p) => {
    const ids = p.ID || [];
    model.load(ids.map((id, i) => ({ key: id, cells: Object.fromEntries(BL_COLS.map((c) => [c, (p[c] || [])[i] ?? ""])) })));
  });
  ctx.conn.on("BlacklistUpdate", (p) => model.apply({ action: p.Action, key: p.ID, cells: Object.fromEntries(BL_COLS.filter((c) => c in p).map((c) => [c, p[c]])) }));
  async function edit(key) {
    const cur = key ? model.rows.get(key).cells : { Date: nowText(), Match: "Any" };
    const v = await formDialog({ title: key ? "Edit blacklist entry" : "Add to the blacklist", ok: key ? "Save" : "Add",
      intro: "A login is refused when the filled-in fields match (any one of them, or all of them).",
      fields: [
        { name: "Player", label: "Player name", value: cur.Player }, { name: "IP", label: "IP address or pattern", value: cur.IP },
        { name: "PC", label: "PC identifier", value: cur.PC },
        { name: "Match", label: "Match", type: "select", value: cur.Match || "Any", options: [["Any", "Any filled-in field"], ["All", "All filled-in fields"]] },
        { name: "Date", label: "Date", value: cur.Date }, { name: "Note", label: "Note", value: cur.Note }],
      validate: (v) => (v.Player.trim() || v.IP.trim() || v.PC.trim() ? "" : "Fill in a player, an address or a PC") });
    if (!v) return;
    if (key) ctx.send("BlacklistAction", { Action: "Edit", BLID: key, ...v }, "Blacklist entry " + (v.Player || v.IP || v.PC) + " saved");
    else ctx.send("BlacklistAction", { Action: "Add", ...v }, "Added " + (v.Player || v.IP || v.PC) + " to the blacklist");
  }
  async function remove() {
    const s = model.selectedKeys();
    if (!s.length) { ctx.note("Select entries first", "error"); return; }
    if (await confirmDialog("Remove from the blacklist", "Remove " + s.length + " entr" + (s.length === 1 ? "y" : "ies") + "?", { ok: "Remove", danger: true }))
      ctx.send("BlacklistAction", { Action: "Remove", BLIDs: s }, "Removed " + s.length + " blacklist entr" + (s.length === 1 ? "y" : "ies"));
  }
  grid.el.addEventListener("keydown", (e) => { if (e.key === "Delete") remove(); else if (e.key === "Insert") edit(null); });
  const view = el("section", { class: "view" },
    el("div", { class: "toolbar" }, button("Add\u2026", () => edit(null), { class: "primary" }),
      button("Edit\u2026", () => { const s = model.selectedKeys(); if (s.length) edit(s[0]); else ctx.note("Select an entry first", "error"); }),
      button("Remove", remove, { class: "danger" }), el("span", { class: "tb-fill" }), filterBox(model, "Filter blacklist" + keyHint(" ( / )")), info),
    grid.el);
  return { el: view, init: () => ctx.send("BlacklistInit") };
}

export function mailView(ctx) {
  const lists = new Map();
  let current = "";
  const names = el("div", { class: "mail-names", role: "listbox", tabindex: "0" });
  const addresses = el("textarea", { class: "mail-addresses", spellcheck: "false", placeholder: "one address a line", "aria-label": "Addresses" });
  const title = el("div", { class: "panel-head" });
  const count = el("span", { class: "muted" });
  function draw() {
    clear(names);
    for (const n of [...lists.keys()].sort((a, b) => a.localeCompare(b))) {
      const item = el("div", { class: "mail-name" + (n === current ? " sel" : ""), role: "option", text: n + "  (" + lists.get(n).length + ")" });
      item.addEventListener("click", () => choose(n));
      names.appendChild(item);
    }
    if (!lists.size) names.appendChild(el("div", { class: "muted pad", text: "No e-mail lists yet" }));
  }
  function choose(n) {
    current = n;
    title.textContent = n || "No list chosen";
    addresses.value = n && lists.has(n) ? lists.get(n).join("\n") : "";
    count.textContent = n && lists.has(n) ? lists.get(n).length + " addresses" : "";
    draw();
  }
  const parse = () => addresses.value.split(/[\n,;]/).map((s) => s.trim()).filter(Boolean);
  ctx.conn.on("EMailListsInit", (p) => {
    lists.clear();
    (p.Names || []).forEach((n, i) => lists.set(n, p["List" + i] || []));
    choose(lists.has(current) ? current : [...lists.keys()][0] || "");
  });
  ctx.conn.on("EMailListsUpdate", (p) => {
    if (p.Action === "Del") lists.delete(p.Name); else lists.set(p.Name, p.List || []);
    if (p.Name === current && p.Action === "Del") choose([...lists.keys()][0] || "");
    else if (p.Name === current && document.activeElement !== addresses) choose(current);
    else draw();
  });
  const view = el("section", { class: "view view-mail" },
    el("div", { class: "toolbar" },
      button("New list\u2026", async () => {
        const v = await formDialog({ title: "New e-mail list", ok: "Create", fields: [{ name: "Name", label: "List name" }], validate: (v) => (v.Name.trim() ? (lists.has(v.Name.trim()) ? "That list exists" : "") : "Name the list") });
        if (v) { current = v.Name.trim(); ctx.send("EMailListsAction", { Action: "Add", Name: current, List: [] }, "E-mail list " + current + " created"); }
      }, { class: "primary" }),
      button("Save addresses", () => { if (current) ctx.send("EMailListsAction", { Action: "Ref", Name: current, List: parse() }, "E-mail list " + current + " saved (" + parse().length + " addresses)"); }),
      button("Delete list", async () => { if (current && await confirmDialog("Delete e-mail list", "Delete the list " + current + "?", { ok: "Delete", danger: true })) ctx.send("EMailListsAction", { Action: "Del", Name: current, List: [] }, "E-mail list " + current + " deleted"); }, { class: "danger" }),
      button("Send mail\u2026", async () => {
        const v = await formDialog({ title: "Send mail", ok: "Send", wide: true, fields: [
          { name: "To", label: "To", value: current ? parse().join(", ") : "" }, { name: "CC", label: "Copy" }, { name: "BCC", label: "Blind copy" },
          { name: "Subject", label: "Subject" }, { name: "Body", label: "Text", type: "textarea", rows: 8 },
          { name: "Separate", label: "One mail per address (To only)", type: "checkbox", value: true }],
          validate: (v) => (v.To.trim() ? (v.Subject.trim() ? "" : "Write a subject") : "Name at least one address") });
        if (v) ctx.send("EMailListsSend", { ...v, Separate: v.Separate ? "Yes" : "No" }, "Sending mail\u2026");
      }),
      el("span", { class: "tb-fill" }), count),
    el("div", { class: "mail-body" }, el("div", { class: "panel" }, el("div", { class: "panel-head", text: "Lists" }), names),
      el("div", { class: "panel grow" }, title, addresses)));
  return { el: view, init: () => ctx.send("EMailListsInit") };
}
