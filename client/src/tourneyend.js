// The end of a tournament for the player: when he leaves a tournament table's seat, the
// tournament's player list says whether he is out (a finished player's Rank is his place),
// and its information lines give the prize of that place ("Place #n:", already in his
// language) and, for paid tickets, the ticket. The dealer's chat line is never read.
import { app } from "./app.js";
import { el } from "./dom.js";
import { t } from "./texts.js";
import { isYes } from "./protocol.js";
import { openDialog } from "./dialogs.js";

const kTableSuffix = " - Table ";
let seatedAt = new Set(); // "T" entries of the sitting list seen last
const askedPlayers = new Map(); // tournament -> true while its player list is awaited
const askedInfo = new Map(); // tournament -> place while its information is awaited
const noticed = new Set(); // tournaments whose end was shown for the present run
const running = new Map(); // tournament -> its lobby row's Running, while he sits there
// Tournaments whose seat he left without the player list showing him out yet: the table
// may say so before the tournament does, so each later change of the lobby row asks again.
const pending = new Set();

// The tournament of a sitting-list entry: "TCup" (or a table's "TCup - Table 2"); "" for a
// ring table's entry.
export function tournamentOfEntry(entry) {
  const s = String(entry);
  if (!s.startsWith("T")) return "";
  const m = /^(.*) - Table \d+$/.exec(s.slice(1));
  return m ? m[1] : s.slice(1);
}

// The player's finishing place from a tournament's "PlayerInfo": his Rank once his chips read
// "Finished"; 0 while he is still in (or was never in).
export function finishedPlace(players, me) {
  const i = listIndex(players, me);
  if (i < 0 || String(players.Chips?.[i]) !== "Finished") return 0;
  return Number(players.Rank?.[i]) || 0;
}

function listIndex(players, me) {
  const who = String(me).toLowerCase();
  return (Array.isArray(players.Player) ? players.Player : []).findIndex((n) => String(n).toLowerCase() === who);
}

const listed = (players, me) => listIndex(players, me) >= 0;

// The prize and ticket of a place from the information lines. The site's words for "Place
// #n:" are not among the client's texts, so a place line is known by its shape: a caption
// of words holding the number n alone, its value aligned after two or more blanks. The paid
// places come first; the tickets follow in a later block (blocks end at empty lines). The
// game rotation's "  1:" and the levels' "1   10/20" have no words and never match.
export function placeAward(lines, place) {
  const number = new RegExp("(^|[^0-9])" + place + "([^0-9]|$)");
  let label = "", prize = "", ticket = "", block = 0, prizeBlock = -1;
  for (const raw of Array.isArray(lines) ? lines : []) {
    const line = String(raw).trim();
    if (!line) {
      block += 1;
      continue;
    }
    const m = /^(.*?\S)\s{2,}(\S.*)$/.exec(line);
    if (!m || !/\p{L}/u.test(m[1]) || !number.test(m[1])) continue;
    if (prizeBlock < 0) {
      prizeBlock = block;
      label = m[1];
      prize = m[2].trim();
    } else if (block > prizeBlock && !ticket) {
      ticket = m[2].trim();
    }
  }
  return { label, prize, ticket };
}

function askPlayers(trny) {
  askedPlayers.set(trny, true);
  app.request("GameSelected", { Table: trny, Type: "T", SnG: sitAndGo(trny) ? "Yes" : "No" });
}

export function attachTourneyEnd() {
  app.on("TablesSitting", (p) => {
    const now = new Set((Array.isArray(p.Tables) ? p.Tables : []).map(String).filter((e) => tournamentOfEntry(e)));
    for (const entry of now) {
      const trny = tournamentOfEntry(entry);
      if ([...seatedAt].some((e) => tournamentOfEntry(e) === trny)) continue;
      noticed.delete(trny);
      pending.delete(trny);
      running.set(trny, isYes(lobbyRow(trny)?.Running));
    }
    for (const entry of seatedAt) {
      if (now.has(entry)) continue;
      const trny = tournamentOfEntry(entry);
      // A move to another table of the same tournament is no end.
      if ([...now].some((e) => tournamentOfEntry(e) === trny)) continue;
      running.delete(trny);
      if (noticed.has(trny)) continue;
      pending.add(trny);
      askPlayers(trny);
    }
    seatedAt = now;
  });
  // Those still seated when the run ends (the winner, and all who went out in its last hand)
  // leave their seats only when the tournament resets, and the reset clears its results: they
  // ask as soon as the lobby row stops reading Running.
  app.on("TournamentLobby", () => queueMicrotask(() => {
    for (const entry of seatedAt) {
      const trny = tournamentOfEntry(entry);
      const row = lobbyRow(trny);
      if (!row) continue;
      const was = running.get(trny);
      running.set(trny, isYes(row.Running));
      if (was && !isYes(row.Running) && !noticed.has(trny) && !askedPlayers.has(trny)) askPlayers(trny);
    }
    for (const trny of pending) if (!askedPlayers.has(trny)) askPlayers(trny);
  }));
  app.on("PlayerInfo", (p) => {
    const trny = String(p.Table);
    if (String(p.Type) !== "T") return;
    const asked = askedPlayers.delete(trny);
    if (!asked && !pending.has(trny)) return;
    // The lobby's own selection was replaced by this look-up: it asks for its game again.
    if (asked) app.emit("reselect");
    const place = finishedPlace(p, app.player);
    if (!place) {
      // Not in the list at all: the run was reset, or he never played it.
      if (!listed(p, app.player)) pending.delete(trny);
      return;
    }
    pending.delete(trny);
    noticed.add(trny);
    askedInfo.set(trny, place);
    app.request("TableInfo", { Table: trny, Type: "T" });
  });
  app.on("@logout", () => {
    sessionNo += 1;
    seatedAt = new Set();
    noticed.clear();
    running.clear();
    pending.clear();
    askedPlayers.clear();
    askedInfo.clear();
  });
}

function lobbyRow(trny) {
  return (app.tournamentRows || []).find((r) => String(r.ID) === trny);
}

function sitAndGo(trny) {
  const row = lobbyRow(trny);
  return row ? isYes(row.SnG) : false;
}

// Called by the lobby for every "TableInfo": true when it answered the end notice's question
// (the lobby then shows no information window).
export function takeEndNotice(p) {
  const table = String(p.Table || "");
  const trny = table.endsWith(kTableSuffix + "1") ? table.slice(0, -(kTableSuffix.length + 1)) : table;
  if (!askedInfo.has(trny)) return false;
  const place = askedInfo.get(trny);
  askedInfo.delete(trny);
  afterShowdown(trny, () => showEndNotice(trny, place, p.Line));
  return true;
}

// His end notice waits while one of the tournament's table windows still shows the result of
// the hand that ended his run (the window's `afterResult`), so it never covers that showdown.
let sessionNo = 0; // a logout drops a notice still waiting

function afterShowdown(trny, show) {
  const session = sessionNo;
  const shown = () => session === sessionNo && show();
  const win = [...(app.tables?.windows?.values() || [])]
    .find((w) => w.type === "T" && tournamentOfEntry("T" + w.table) === trny && w.model.results.length > 0);
  if (win) win.afterResult(shown);
  else shown();
}

function showEndNotice(trny, place, lines) {
  const { label, prize, ticket } = placeAward(lines, place);
  const rows = [el("tr", { class: "zr-end-place" }, el("th", { text: label || t("ChopPlace") + " #" + place + ":" }), el("td", { text: prize || "\u2014" }))];
  if (ticket) rows.push(el("tr", { class: "zr-end-ticket" }, el("th", { text: "\ud83c\udfab" }), el("td", { text: ticket })));
  openDialog({
    title: trny, id: "zr-trny-end",
    body: [el("p", { class: "zr-note", text: t("GameFinished") }), el("table", { class: "zr-info" }, el("tbody", {}, rows))],
    buttons: [{ label: t("DialogOK"), primary: true }],
  });
}
