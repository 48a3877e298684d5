// The machine side: version, threads, database upkeep and the server's files.
import { h, clear, button } from "../dom.js";
import { browseServer } from "../files.js";

const DATABASES = ["Accounts.db", "AdminData.db", "Blacklist.db", "EMailLists.db", "Language.db", "PlayerData.db", "RingGames.db", "System.db", "Tournaments.db"];

export function systemView(ctx) {
  const infoBody = h("tbody");
  const threadBody = h("tbody");
  const threadCount = h("span", { class: "muted" });
  const checks = DATABASES.map((d) => ({ d, c: h("input", { type: "checkbox", checked: true }) }));
  ctx.conn.on("ServerInfo", (p) => {
    clear(infoBody);
    for (const [k, v] of Object.entries(p)) if (k !== "Command" && k !== "SessionID") infoBody.appendChild(h("tr", null, h("th", { text: k }), h("td", { text: String(v) })));
  });
  ctx.conn.on("SystemThreads", (p) => {
    clear(threadBody);
    const ids = p.ID || [];
    ids.forEach((id, i) => threadBody.appendChild(h("tr", null, h("td", { class: "num", text: id }), h("td", { text: (p.Name || [])[i] || "" }))));
    threadCount.textContent = ids.length + " threads";
  });
  const el = h("section", { class: "view view-system" },
    h("div", { class: "sys-grid" },
      h("div", { class: "panel" }, h("div", { class: "panel-head", text: "Server" }), h("table", { class: "grid kv" }, infoBody),
        h("div", { class: "toolbar" },
          button("Browse server files\u2026", () => browseServer(ctx, { title: "Server files", mode: "download" })),
          button("Refresh", () => ctx.send("ServerInfo")))),
      h("div", { class: "panel" }, h("div", { class: "panel-head", text: "Compact databases" }),
        h("div", { class: "db-list" }, checks.map(({ d, c }) => h("label", { class: "check" }, c, d))),
        h("div", { class: "toolbar" }, button("Compact selected", () => {
          const list = checks.filter((x) => x.c.checked).map((x) => x.d);
          if (!list.length) { ctx.note("Choose at least one database", "error"); return; }
          ctx.send("VacuumDatabases", { Databases: list }, "Compacting " + list.length + " databases\u2026");
        }, { class: "primary" }))),
      h("div", { class: "panel span2" }, h("div", { class: "panel-head" }, "Threads ", threadCount),
        h("div", { class: "toolbar" }, button("Refresh threads", () => ctx.send("SystemThreads"))),
        h("div", { class: "grid-wrap" }, h("table", { class: "grid" }, h("thead", null, h("tr", null, h("th", { class: "num", text: "ID" }), h("th", { text: "Name" }))), threadBody)))));
  return { el, init: () => { ctx.send("ServerInfo"); ctx.send("SystemThreads"); } };
}
