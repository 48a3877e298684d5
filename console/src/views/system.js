// The machine side: version, threads, database upkeep and the server's files.
import { el, clear, button } from "../dom.js";
import { browseServer } from "../files.js";

const DATABASES = ["Accounts.db", "AdminData.db", "Blacklist.db", "EMailLists.db", "Language.db", "PlayerData.db", "RingGames.db", "System.db", "Tournaments.db"];

export function systemView(ctx) {
  const infoBody = el("tbody");
  const threadBody = el("tbody");
  const threadCount = el("span", { class: "muted" });
  const checks = DATABASES.map((d) => ({ d, c: el("input", { type: "checkbox", checked: true }) }));
  ctx.conn.on("ServerInfo", (p) => {
    clear(infoBody);
    for (const [k, v] of Object.entries(p)) if (k !== "Command" && k !== "SessionID") infoBody.appendChild(el("tr", null, el("th", { text: k }), el("td", { text: String(v) })));
  });
  ctx.conn.on("SystemThreads", (p) => {
    clear(threadBody);
    const ids = p.ID || [];
    ids.forEach((id, i) => threadBody.appendChild(el("tr", null, el("td", { class: "num", text: id }), el("td", { text: (p.Name || [])[i] || "" }))));
    threadCount.textContent = ids.length + " threads";
  });
  const view = el("section", { class: "view view-system" },
    el("div", { class: "sys-grid" },
      el("div", { class: "panel" }, el("div", { class: "panel-head", text: "Server" }), el("table", { class: "grid kv" }, infoBody),
        el("div", { class: "toolbar" },
          button("Browse server files\u2026", () => browseServer(ctx, { title: "Server files", mode: "download" })),
          button("Refresh", () => ctx.send("ServerInfo")))),
      el("div", { class: "panel" }, el("div", { class: "panel-head", text: "Compact databases" }),
        el("div", { class: "db-list" }, checks.map(({ d, c }) => el("label", { class: "check" }, c, d))),
        el("div", { class: "toolbar" }, button("Compact selected", () => {
          const list = checks.filter((x) => x.c.checked).map((x) => x.d);
          if (!list.length) { ctx.note("Choose at least one database", "error"); return; }
          ctx.send("VacuumDatabases", { Databases: list }, "Compacting " + list.length + " databases\u2026");
        }, { class: "primary" }))),
      el("div", { class: "panel span2" }, el("div", { class: "panel-head" }, "Threads ", threadCount),
        el("div", { class: "toolbar" }, button("Refresh threads", () => ctx.send("SystemThreads"))),
        el("div", { class: "grid-wrap" }, el("table", { class: "grid" }, el("thead", null, el("tr", null, el("th", { class: "num", text: "ID" }), el("th", { text: "Name" }))), threadBody)))));
  return { el: view, init: () => { ctx.send("ServerInfo"); ctx.send("SystemThreads"); } };
}
