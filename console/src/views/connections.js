// Players online and the open consoles: live rows, message, disconnect, debug, search.
import { el, button, keyHint } from "../dom.js";
import { GridModel, initRows } from "../gridmodel.js";
import { GridView, filterBox } from "../gridview.js";
import { formDialog, confirmDialog } from "../ui.js";

function liveList(ctx, { init, update, emptyText, cellClass }) {
  const model = new GridModel({ keyColumn: "SessionID" });
  const grid = new GridView(model, { emptyText, cellClass });
  ctx.conn.on(init, (p) => {
    model.setColumns(p.Headers || [], p.Numbers || []);
    model.load(initRows(p));
  });
  ctx.conn.on(update, (p) => model.apply({ action: p.Action, key: p.ID, cells: p.Values }));
  return { model, grid };
}

const count = (model, node, noun) => model.onChange(() => {
  node.textContent = model.size + " " + (model.size === 1 ? noun.replace(/s$/, "") : noun) + (model.selected.size ? ", " + model.selected.size + " selected" : "");
});

export function connectionsView(ctx) {
  const { model, grid } = liveList(ctx, { init: "ConnectionsInit", update: "ConnectionsUpdate", emptyText: "No player connections" });
  const info = el("span", { class: "muted" });
  count(model, info, "connections");
  const need = () => { const s = model.selectedKeys(); if (!s.length) ctx.note("Select a connection first", "error"); return s.length ? s : null; };
  const label = (s) => (s.length === 1 ? (model.rows.get(s[0]).cells.Player || s[0]) : s.length + " connections");
  const tools = [
    button("Message\u2026", async () => {
      const s = need(); if (!s) return;
      const v = await formDialog({ title: "Message to " + label(s), ok: "Send", fields: [{ name: "Message", label: "Message", type: "textarea", rows: 4 }], validate: (v) => (v.Message.trim() ? "" : "Write a message") });
      if (v) ctx.send("ConnectionsMessage", { Message: v.Message, Connections: s });
    }),
    button("Disconnect", async () => {
      const s = need(); if (!s) return;
      if (await confirmDialog("Disconnect", "Log out and disconnect " + label(s) + "?", { ok: "Disconnect", danger: true }))
        ctx.send("ConnectionsTerminate", { Connections: s }, "Disconnected " + label(s));
    }, { class: "danger" }),
    button("Debug info", () => { const s = need(); if (s) ctx.send("ConnectionsDebug", { Connection: s[0] }, "Asked " + label(s.slice(0, 1)) + " for its debug information"); }),
    button("Find player\u2026", async () => {
      const s = model.selectedKeys();
      const v = await formDialog({ title: "Where is a player?", ok: "Find", fields: [{ name: "Player", label: "Player name", value: s.length ? model.rows.get(s[0]).cells.Player || "" : "" }], validate: (v) => (v.Player.trim() ? "" : "Enter a name") });
      if (v) ctx.send("ConnectionsSearch", { Player: v.Player });
    }),
    button("Blacklist\u2026", async () => {
      const s = need(); if (!s) return;
      const v = await formDialog({ title: "Blacklist " + label(s), ok: "Add to blacklist", fields: [
        { name: "Player", label: "Player name", type: "checkbox", value: true }, { name: "IP", label: "IP address", type: "checkbox", value: true },
        { name: "PC", label: "PC identifier", type: "checkbox", value: true },
        { name: "Match", label: "Match", type: "select", value: "Any", options: [["Any", "Any of these"], ["All", "All of these"]] },
        { name: "Note", label: "Note" }] });
      if (v) ctx.send("BlacklistAction", { Action: "AddConnections", IDs: s, Player: v.Player ? "Yes" : "No", IP: v.IP ? "Yes" : "No", PC: v.PC ? "Yes" : "No", Match: v.Match, Note: v.Note }, label(s) + " added to the blacklist");
    }),
  ];
  const view = el("section", { class: "view" }, el("div", { class: "toolbar" }, tools, el("span", { class: "tb-fill" }), filterBox(model, "Filter connections" + keyHint(" ( / )")), info), grid.el);
  return { el: view, init: () => ctx.send("ConnectionsInit") };
}

export function consolesView(ctx) {
  // This console's own row stands out.
  const { model, grid } = liveList(ctx, { init: "AdminConnectionsInit", update: "AdminConnectionsUpdate", emptyText: "No consoles",
    cellClass: (col, v, r) => (r.key === ctx.conn.sessionID ? "own-row" : "") });
  const info = el("span", { class: "muted" });
  count(model, info, "consoles");
  const need = () => { const s = model.selectedKeys(); if (!s.length) ctx.note("Select a console first", "error"); return s.length ? s : null; };
  const tools = [
    button("Message\u2026", async () => {
      const s = need(); if (!s) return;
      const v = await formDialog({ title: "Message to " + s.join(", "), ok: "Send", fields: [{ name: "Message", label: "Message", type: "textarea", rows: 4 }], validate: (v) => (v.Message.trim() ? "" : "Write a message") });
      if (v) ctx.send("AdminConnectionsMessage", { Message: v.Message, Connections: s });
    }),
    button("Log out", async () => {
      const s = need(); if (!s) return;
      if (await confirmDialog("Log out consoles", "Tell " + s.join(", ") + " to log out?", { ok: "Log out", danger: true }))
        ctx.send("AdminConnectionsTerminate", { Connections: s }, "Asked " + s.join(", ") + " to log out");
    }, { class: "danger" }),
  ];
  const view = el("section", { class: "view" }, el("div", { class: "toolbar" }, tools, el("span", { class: "tb-fill" }), filterBox(model, "Filter consoles" + keyHint(" ( / )")), info), grid.el);
  return { el: view, init: () => ctx.send("AdminConnectionsInit") };
}
