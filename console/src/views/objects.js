// Ring games, tournaments and accounts: a live grid with the operator's own columns, the row
// editor, the actions of each kind and, for tables and tournaments, a live panel of the
// players and the waiting list of the one that is selected.
import { el, clear, button, keyHint } from "../dom.js";
import { GridModel, initRows } from "../gridmodel.js";
import { GridView, filterBox } from "../gridview.js";
import { openRowEditor } from "../roweditor.js";
import { browseServer, saveTarget } from "../files.js";
import { openDialog, formDialog, confirmDialog, menuButton } from "../ui.js";

export const RING = {
  id: "ring", prefix: "RingGames", noun: "ring game", nouns: "ring games", keyCol: "Name", idField: "GameID",
  many: "Tables", one: "Table", area: "ring", nameKey: "GameID", creatorKey: "Creator", live: true,
  actions: [
    ["Online", "Online"], ["OfflineNow", "Offline now"], ["OfflineAfter", "Offline after hand"], ["Start", "Start (waiting)"],
    ["PauseNow", "Pause now"], ["PauseAfter", "Pause after hand"], ["Resume", "Resume"],
  ],
};
export const TRNY = {
  id: "trny", prefix: "Tournaments", noun: "tournament", nouns: "tournaments", keyCol: "Name", idField: "GameID",
  many: "Tables", one: "Table", area: "trny", nameKey: "GameID", creatorKey: "Creator", live: true,
  actions: [
    ["Online", "Online"], ["OfflineNow", "Offline now"], ["OfflineAfter", "Offline after this run"], ["Start", "Start now"],
    ["PauseNow", "Pause now"], ["PauseAfter", "Pause after hand"], ["Resume", "Resume"],
  ],
};
export const ACCT = {
  id: "accounts", prefix: "Accounts", noun: "account", nouns: "accounts", keyCol: "Player", idField: "ID",
  many: "Accounts", one: "Account", area: "acct", nameKey: "Player", creatorKey: "Creator", live: false,
};

export function objectView(ctx, cfg) {
  const model = new GridModel({ keyColumn: cfg.keyCol });
  const selInfo = el("span", { class: "muted sel-info" });
  const grid = new GridView(model, {
    emptyText: "No " + cfg.nouns + " yet",
    onOpen: () => edit("Edit"),
    onSelect: (keys) => selectionChanged(keys),
    cellClass: (col, v) => (col === "Status" ? "status-" + String(v).split(":")[0].toLowerCase().replace(/[^a-z]/g, "") : ""),
  });
  const on = (cmd, fn) => ctx.conn.on(cmd, fn);
  const selected = () => model.selectedKeys();
  const need = (min = 1) => {
    const s = selected();
    if (s.length < min) { ctx.note("Select " + (min === 1 ? "a" : min) + " " + cfg.noun + " first", "error"); return null; }
    return s;
  };

  // The accounts' five custom columns carry the captions the site gave them.
  const label = (p) => {
    if (Array.isArray(p.Custom)) model.custom = p.Custom;
    for (const c of model.columns) {
      const m = /^Custom([1-5])$/.exec(c.name);
      if (m && model.custom && model.custom[m[1] - 1]) c.label = model.custom[m[1] - 1];
    }
  };
  on(cfg.prefix + "Init", (p) => {
    model.setColumns(p.Fields || [], p.Numbers || [], p.Show || [], p.Widths || []);
    label(p);
    model.load(initRows(p));
    count();
  });
  on(cfg.prefix + "Grid", (p) => {
    model.setColumns(p.Fields || [], p.Numbers || [], p.Show || [], p.Widths || []);
    label(p);
    model.changed();
  });
  on(cfg.prefix + "Update", (p) => {
    model.apply({ action: p.Action, key: p[cfg.idField], cells: p.Values });
    count();
  });
  on(cfg.prefix + "EditRequest", (p) => openRowEditor(ctx, cfg, p));

  function count() { selInfo.textContent = model.size + " " + (model.size === 1 ? cfg.noun : cfg.nouns) + (model.selected.size ? ", " + model.selected.size + " selected" : ""); }

  // ---- toolbar -----------------------------------------------------------------------
  function edit(action) {
    if (action === "Add") return ctx.send(cfg.prefix + "EditRequest", { Action: "Add" });
    if (action === "Clone") {
      const s = need(); if (!s) return;
      return ctx.send(cfg.prefix + "EditRequest", { Action: "Clone", [cfg.one]: s[0] });
    }
    const s = need(); if (!s) return;
    ctx.send(cfg.prefix + "EditRequest", { Action: "Edit", [cfg.many]: s });
  }

  async function remove() {
    const s = need(); if (!s) return;
    const ok = await confirmDialog("Delete " + cfg.nouns, "Delete " + (s.length === 1 ? s[0] : s.length + " " + cfg.nouns) + "? This cannot be undone.", { ok: "Delete", danger: true });
    if (ok) ctx.send(cfg.prefix + "Delete", { [cfg.many]: s });
  }

  function act(action, label) {
    const s = need(); if (!s) return;
    ctx.send(cfg.prefix + "Action", { Action: action, Tables: s }, label + ": " + listText(s));
  }

  async function message() {
    const s = need(); if (!s) return;
    const v = await formDialog({ title: "Chat message to " + listText(s), ok: "Send",
      fields: [{ name: "Message", label: "Message", type: "textarea", rows: 3 }], validate: (v) => (v.Message.trim() ? "" : "Write a message") });
    if (v) ctx.send(cfg.prefix + "Message", { Message: v.Message, Tables: s }, "Message sent to " + listText(s));
  }

  async function exportTo() {
    const s = need(); if (!s) return;
    const f = await saveTarget(ctx, { title: "Export " + s.length + " " + cfg.nouns + " to a file", name: cfg.prefix + ".json" });
    if (f) ctx.send(cfg.prefix + "Export", { File: f.file, Overwrite: f.overwrite, [cfg.many]: s });
  }

  async function importFrom() {
    const f = await browseServer(ctx, { title: "Import " + cfg.nouns + " from a file", mode: "open" });
    if (f) ctx.send(cfg.prefix + "Import", { File: f.file });
  }

  function columns() {
    const list = el("div", { class: "col-list" });
    const draw = () => {
      clear(list);
      model.columns.forEach((c, i) => {
        const box = el("input", { type: "checkbox", checked: c.show });
        box.addEventListener("change", () => { c.show = box.checked; });
        const width = el("input", { type: "number", value: String(c.width), min: "30", max: "800", step: "5", class: "w-num", "aria-label": c.name + " width" });
        width.addEventListener("change", () => { c.width = Math.max(30, Number(width.value) || 125); });
        list.appendChild(el("div", { class: "col-row" },
          el("label", { class: "check" }, box, c.label ? c.label + " (" + c.name + ")" : c.name), width,
          button("\u2191", () => { if (i > 0) { model.columns.splice(i - 1, 0, model.columns.splice(i, 1)[0]); draw(); } }, { class: "small", title: "Move up" }),
          button("\u2193", () => { if (i < model.columns.length - 1) { model.columns.splice(i + 1, 0, model.columns.splice(i, 1)[0]); draw(); } }, { class: "small", title: "Move down" })));
      });
    };
    draw();
    openDialog({
      title: "Columns of the " + cfg.nouns + " grid", body: [el("p", { class: "muted", text: "Your choice is kept for your user name on every console." }), list],
      buttons: [{ label: "Cancel", value: null }, { label: "Apply", value: "ok", primary: true }],
      onButton(v) {
        if (v === "ok") ctx.send(cfg.prefix + "Grid", { Fields: model.fieldsText() }, "Columns of the " + cfg.nouns + " grid saved");
        else ctx.send(cfg.prefix + "Init");
        return true;
      },
    });
  }

  const menu = (label, items) => menuButton(label, items);

  const tools = [
    button("Add", () => edit("Add"), { class: "primary", title: "New " + cfg.noun + " (Insert)" }),
    button("Clone", () => edit("Clone")),
    button("Edit", () => edit("Edit"), { title: "Edit (Enter)" }),
    button("Delete", () => remove(), { class: "danger", title: "Delete (Delete)" }),
  ];
  if (cfg.actions) tools.push(menu("Action", cfg.actions.map(([a, l]) => [a, l, () => act(a, l)])));
  if (cfg.live) {
    tools.push(button("Message\u2026", () => message()));
    tools.push(button("Players", () => togglePanel(), { title: "Players and waiting list of the selected " + cfg.noun }));
  }
  const extra = cfg === ACCT ? accountTools(ctx, model, need) : cfg === TRNY ? trnyTools(ctx, need) : [];
  tools.push(...extra);
  tools.push(menu("File", [
    ["import", "Import from file\u2026", importFrom], ["export", "Export selected to file\u2026", exportTo],
    ...(cfg === ACCT ? accountFileItems(ctx, need) : []),
    ...(cfg === TRNY ? trnyFileItems(ctx, need) : []),
  ]));
  tools.push(button("Columns\u2026", () => columns()));

  // ---- players panel ---------------------------------------------------------------------
  const panel = cfg.live ? livePanel(ctx, cfg) : null;
  let panelOpen = false;
  function togglePanel() {
    panelOpen = !panelOpen;
    view.classList.toggle("with-panel", panelOpen);
    if (panelOpen) selectionChanged(selected()); else panel.close();
  }
  function selectionChanged(keys) {
    count();
    if (panelOpen && keys.length === 1) panel.open(keys[0]);
  }

  const view = el("section", { class: "view view-objects view-" + cfg.id },
    el("div", { class: "toolbar" }, tools, el("span", { class: "tb-fill" }), filterBox(model, "Filter " + cfg.nouns + keyHint(" ( / )"))),
    el("div", { class: "objects-body" }, grid.el, panel ? panel.el : null),
    el("div", { class: "grid-foot" }, selInfo, el("span", { class: "muted", text: keyHint("Enter edits \u00b7 Insert adds \u00b7 Delete removes \u00b7 Ctrl/Shift+click selects several") })));
  grid.el.addEventListener("keydown", (e) => {
    if (e.key === "Delete") { e.preventDefault(); remove(); }
    else if (e.key === "Insert") { e.preventDefault(); edit("Add"); }
  });
  return {
    el: view,
    init() {
      ctx.send(cfg.prefix + "Init");
      if (panel && panelOpen && panel.current) panel.open(panel.current, true);
    },
    hide() { if (panel && panelOpen) { panelOpen = false; view.classList.remove("with-panel"); panel.close(); } },
  };
}

function listText(s) { return s.length === 1 ? s[0] : s.length + " selected"; }

// ---- players and waiting list of one table or tournament -----------------------------

function livePanel(ctx, cfg) {
  const ring = cfg === RING;
  const title = el("div", { class: "panel-head" });
  const players = el("tbody");
  const waiting = el("tbody");
  const cols = ring ? ["Player", "Chips", "Net"] : ["Player", "Table", "Chips", "Rank", "No-show"];
  const pTable = el("table", { class: "grid" }, el("thead", null, el("tr", null, cols.map((c) => el("th", { text: c, class: c === "Player" ? "" : "num" })))), players);
  const wTable = el("table", { class: "grid" }, el("thead", null, el("tr", null, el("th", { text: ring ? "Waiting list" : "Registered, waiting" }))), waiting);
  const pick = (body) => [...body.querySelectorAll("tr.sel")].map((tr) => tr.dataset.name);
  const selectable = (tr, name) => { tr.dataset.name = name; tr.addEventListener("click", (e) => { if (!e.ctrlKey) for (const x of tr.parentNode.querySelectorAll(".sel")) if (x !== tr) x.classList.remove("sel"); tr.classList.toggle("sel"); }); return tr; };
  const pButtons = ring
    ? [button("Unseat", () => { for (const n of pick(players)) ctx.send("RingGamesUnseat", { Table: panel.current, Player: n }); }, { class: "small" })]
    : [button("Unregister", () => { const n = pick(players); if (n.length) ctx.send("TournamentsUnregister", { Table: panel.current, Players: n }, "Unregistering " + n.join(", ") + " from " + panel.current); }, { class: "small" }),
      button("Remove no-shows", () => ctx.send("TournamentsRemoveNoShows", { Table: panel.current }, "No-shows of " + panel.current + " will be removed"), { class: "small" })];
  const wButtons = ring
    ? [button("Remove from list", () => { for (const n of pick(waiting)) ctx.send("RingGamesUnregister", { Table: panel.current, Player: n }); }, { class: "small" })]
    : [button("Unregister", () => { const n = pick(waiting); if (n.length) ctx.send("TournamentsUnregister", { Table: panel.current, Players: n }, "Unregistering " + n.join(", ") + " from " + panel.current); }, { class: "small" })];
  const view = el("aside", { class: "live-panel" }, title,
    el("div", { class: "panel-sub" }, el("span", { text: "Players" }), pButtons), el("div", { class: "grid-wrap" }, pTable),
    el("div", { class: "panel-sub" }, el("span", { text: ring ? "Waiting" : "Waiting list" }), wButtons), el("div", { class: "grid-wrap" }, wTable));
  const panel = {
    el: view, current: "",
    open(name, force) {
      if (name === panel.current && !force) return;
      panel.current = name;
      title.textContent = name;
      clear(players); clear(waiting);
      ctx.send(cfg.prefix + "View", { Table: name, Action: "Open" });
    },
    close() {
      if (panel.current) ctx.send(cfg.prefix + "View", { Table: panel.current, Action: "Close" });
      panel.current = "";
    },
  };
  ctx.conn.on(cfg.prefix + "Playing", (p) => {
    if (p.Table !== panel.current) return;
    clear(players);
    const n = Number(p.Count) || 0;
    for (let i = 0; i < n; i++) {
      const at = (k) => (p[k] || [])[i];
      const cells = ring ? [at("Players"), at("Chips"), at("Nets")] : [at("Players"), at("Tables"), at("Chips"), at("Ranks"), at("NoShows")];
      players.appendChild(selectable(el("tr", null, cells.map((c, j) => el("td", { class: j ? "num" : "", text: c ?? "" }))), at("Players") ?? ""));
    }
    if (!n) players.appendChild(el("tr", { class: "grid-empty" }, el("td", { colspan: String(cols.length), text: "Nobody seated" })));
  });
  ctx.conn.on(cfg.prefix + "Waiting", (p) => {
    if (p.Table !== panel.current) return;
    clear(waiting);
    for (const name of p.Players || []) waiting.appendChild(selectable(el("tr", null, el("td", { text: name })), name));
    if (!(p.Players || []).length) waiting.appendChild(el("tr", { class: "grid-empty" }, el("td", { text: "Nobody waiting" })));
  });
  return panel;
}

// ---- tournaments -----------------------------------------------------------------------

function trnyTools(ctx, need) {
  return [button("Register\u2026", async () => {
    const s = need(); if (!s) return;
    const v = await formDialog({ title: "Register players in " + s[0], ok: "Register",
      fields: [{ name: "Accounts", label: "Player names", type: "textarea", rows: 4, help: "one a line, or separated by commas" }] });
    if (v) ctx.send("TournamentsRegister", { Tournament: s[0], Accounts: names(v.Accounts) });
  })];
}

function trnyFileItems(ctx, need) {
  return [
    ["saveregs", "Save registrations\u2026", async () => {
      const s = need(); if (!s) return;
      const f = await saveTarget(ctx, { title: "Save registrations", name: "Registrations.json" });
      if (f) ctx.send("TournamentsAction", { Action: "SaveRegs", Tables: s, File: f.file, Overwrite: f.overwrite });
    }],
    ["loadregs", "Load registrations\u2026", async () => {
      const f = await browseServer(ctx, { title: "Load registrations", mode: "open" });
      if (f) ctx.send("TournamentsAction", { Action: "LoadRegs", File: f.file });
    }],
  ];
}

export function names(text) {
  return String(text).split(/[\n,]/).map((s) => s.trim()).filter(Boolean);
}

// ---- accounts ----------------------------------------------------------------------------

function accountTools(ctx, model, need) {
  const money = async () => {
    const s = need(); if (!s) return;
    const v = await formDialog({ title: "Balance of " + listText(s), ok: "Apply",
      fields: [
        { name: "Action", label: "Change", type: "select", value: "Inc", options: [["Inc", "Credit (add)"], ["DecAllow", "Debit, may go below zero"], ["DecZero", "Debit, down to zero at most"], ["DecSkip", "Debit only when covered"], ["Set", "Set the balance to"]] },
        { name: "Primary", label: "Currency", type: "select", value: "Yes", options: [["Yes", "Primary"], ["No", "Secondary"]] },
        { name: "Amount", label: "Amount", value: "", placeholder: "0.00" },
      ],
      intro: "The opposite amount is booked on the house Master balance.",
      validate: (v) => (/^\s*[\d,]+(\.\d{1,2})?\s*$/.test(v.Amount) ? "" : "Enter an amount such as 100.00") });
    if (v) ctx.send("AccountsBalance", { Accounts: s, Action: v.Action, Primary: v.Primary, Amount: v.Amount.replace(/,/g, "").trim() });
  };
  const tokens = (kind) => async () => {
    const s = model.selectedKeys();
    const perm = kind === "Permission";
    const v = await formDialog({ title: (perm ? "Permissions" : "Tickets") + (s.length ? " of " + listText(s) : ""), ok: "Apply",
      fields: [
        { name: "Action", label: "Do", type: "select", value: "Find",
          options: perm ? [["Find", "Find accounts holding it"], ["Add", "Add to selected"], ["Remove", "Remove from selected"], ["Set", "Replace the list of selected"]]
                        : [["Find", "Find accounts holding it"], ["Add", "Add to selected"], ["RemoveOne", "Remove one copy"], ["RemoveAll", "Remove all copies"], ["Set", "Replace the list of selected"]] },
        { name: "Token", label: perm ? "Permission" : "Ticket", help: "letters and digits, at most 15; several separated by commas for Add and Set" },
      ] });
    if (!v) return;
    if (v.Action !== "Find" && !s.length) { ctx.note("Select accounts first", "error"); return; }
    ctx.send(perm ? "AccountsPermission" : "AccountsTicket", { Action: v.Action, [kind]: v.Token, Accounts: v.Action === "Find" ? [] : s });
  };
  const findResult = (p) => {
    const list = p.Accounts || [];
    model.selected.clear();
    for (const n of list) if (model.rows.has(n)) model.selected.add(n);
    model.changed();
    ctx.note(list.length + " accounts hold " + (p.Permission ?? p.Ticket) + (list.length ? ": " + list.slice(0, 20).join(", ") + (list.length > 20 ? " \u2026" : "") : ""), "ok");
  };
  ctx.conn.on("AccountsPermission", findResult);
  ctx.conn.on("AccountsTicket", findResult);
  ctx.conn.on("AccountsTransactions", (p) => {
    const n = Number(p.Count) || 0;
    const body = el("tbody");
    for (let i = 0; i < n; i++) {
      body.appendChild(el("tr", null, ["Date", "Player", "Currency", "Change", "Balance", "Source"].map((k) => el("td", { class: k === "Change" || k === "Balance" ? "num" : "", text: (p[k] || [])[i] ?? "" }))));
    }
    if (!n) body.appendChild(el("tr", { class: "grid-empty" }, el("td", { colspan: "6", text: "No transactions in that period" })));
    openDialog({ title: "Transactions (" + n + ")", wide: true,
      body: el("div", { class: "grid-wrap tall" }, el("table", { class: "grid" }, el("thead", null, el("tr", null, ["Date", "Player", "Currency", "Change", "Balance", "Source"].map((k) => el("th", { text: k })))), body)),
      buttons: [{ label: "Close", value: null, primary: true }] });
  });
  ctx.conn.on("HouseAction", (p) => showHouse(ctx, p));
  ctx.conn.on("TournamentsPick", (p) => pickTournament(ctx, model, p.Tournaments || []));
  const more = {
    perm: tokens("Permission"),
    ticket: tokens("Ticket"),
    log: () => { const s = need(); if (s) ctx.send("AccountsLogBalance", { Accounts: s }); },
    tx: async () => {
      const s = model.selectedKeys();
      const today = localDate();
      const v = await formDialog({ title: "Transactions", ok: "Show",
        fields: [{ name: "DateStart", label: "From", value: today + " 00:00" }, { name: "DateEnd", label: "To", value: today + " 23:59" },
                 { name: "Player", label: "Player (empty for all)", value: s.length === 1 ? s[0] : "" }] });
      if (v) ctx.send("AccountsTransactions", v);
    },
    house: () => houseDialog(ctx),
    register: () => { if (need()) ctx.send("TournamentsPick"); },
    black: async () => {
      const s = need(); if (!s) return;
      const v = await formDialog({ title: "Blacklist " + listText(s), ok: "Add to blacklist", fields: [{ name: "Note", label: "Note" }] });
      if (v) ctx.send("BlacklistAction", { Action: "AddAccounts", Accounts: s, Note: v.Note }, listText(s) + " added to the blacklist");
    },
  };
  return [
    button("Balance\u2026", money, { title: "Credit, debit or set balances of the selected accounts" }),
    button("Totals", () => { const s = need(); if (s) ctx.send("AccountsCalcTotal", { Accounts: s }); }),
    menuButton("More", [
      ["perm", "Permissions\u2026", more.perm], ["ticket", "Tickets\u2026", more.ticket],
      ["log", "Record balances in the event log", more.log], ["tx", "Transactions\u2026", more.tx],
      ["house", "House balances\u2026", more.house], ["register", "Register in a tournament\u2026", more.register],
      ["black", "Add to blacklist\u2026", more.black]]),
  ];
}

function accountFileItems(ctx, need) {
  return [
    ["expemails", "Export e-mail addresses\u2026", async () => {
      const s = need(); if (!s) return;
      const f = await saveTarget(ctx, { title: "Export e-mail addresses", name: "Emails.txt" });
      if (!f) return;
      const withNames = await confirmDialog("Names", "Write the player names with the addresses?", { ok: "With names" });
      ctx.send("AccountsExportEmails", { File: f.file, Overwrite: f.overwrite, Accounts: s, Names: withNames ? "Yes" : "No" });
    }],
    ["expnotes", "Export player notes\u2026", async () => {
      const s = need(); if (!s) return;
      const f = await saveTarget(ctx, { title: "Export player notes", name: "Notes.json" });
      if (f) ctx.send("AccountsExportNotes", { File: f.file, Overwrite: f.overwrite, Accounts: s });
    }],
    ["impnotes", "Import player notes\u2026", async () => {
      const f = await browseServer(ctx, { title: "Import player notes", mode: "open" });
      if (!f) return;
      const replace = await confirmDialog("Replace notes", "Delete each player's own notes before importing?", { ok: "Replace" });
      ctx.send("AccountsImportNotes", { File: f.file, Replace: replace ? "Yes" : "No" });
    }],
  ];
}

function showHouse(ctx, p) {
  const rows = ["Master", "Ring", "Rake", "Tourney", "Fee", "House", "Players"];
  const body = el("table", { class: "grid house" }, el("tbody", null, rows.map((k) => el("tr", null, el("th", { text: k === "Fee" ? "Entry fees" : k === "House" ? "House total" : k === "Players" ? "Held by players" : k }), el("td", { class: "num", text: p[k] ?? "" })))));
  const dlg = document.querySelector(".dlg.house-dlg");
  const old = dlg && dlg.querySelector("table.house");
  if (old) old.replaceWith(body);
  ctx.note("House balances: Master " + (p.Master ?? "") + ", total " + (p.House ?? ""), "ok", { toast: !dlg });
}

function houseDialog(ctx) {
  let primary = "Yes";
  const cur = el("select", { "aria-label": "Currency" }, el("option", { value: "Yes", text: "Primary currency" }), el("option", { value: "No", text: "Secondary currency" }));
  const amount = el("input", { type: "text", placeholder: "0.00", class: "w-amount", "aria-label": "Amount" });
  const which = el("select", { "aria-label": "Balance" }, ["Master", "Ring", "Rake", "Tourney", "Fee"].map((k) => el("option", { value: k, text: k })));
  const op = el("select", { "aria-label": "Change" }, [["Inc", "Add"], ["Dec", "Subtract"], ["Set", "Set to"]].map(([v, l]) => el("option", { value: v, text: l })));
  const run = (action, amt) => ctx.send("HouseAction", { Action: action, Amount: amt ?? "0", Primary: primary });
  cur.addEventListener("change", () => { primary = cur.value; run("UpdateBalances"); });
  openDialog({
    title: "House balances", className: "house-dlg",
    body: [el("div", { class: "toolbar" }, cur), el("table", { class: "grid house" }),
      el("div", { class: "toolbar" }, op, which, amount, button("Apply", () => {
        if (!/^\s*[\d,]+(\.\d{1,2})?\s*$/.test(amount.value)) { ctx.note("Enter an amount", "error"); return; }
        run(op.value + which.value + "Balance", amount.value.replace(/,/g, "").trim());
      }, { class: "primary" }))],
    buttons: [{ label: "Record in event log", value: "log" }, { label: "Close", value: null, primary: true }],
    onButton(v) { if (v === "log") { run("LogBalances"); return false; } return true; },
  });
  run("UpdateBalances");
}

function pickTournament(ctx, model, list) {
  const s = model.selectedKeys();
  if (!list.length) { ctx.note("There is no tournament you may register players in", "error"); return; }
  formDialog({ title: "Register " + listText(s) + " in a tournament", ok: "Register",
    fields: [{ name: "T", label: "Tournament", type: "select", options: list, value: list[0] }] })
    .then((v) => { if (v) ctx.send("TournamentsRegister", { Tournament: v.T, Accounts: s }); });
}

function localDate() {
  const d = new Date();
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}
