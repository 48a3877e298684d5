// The lobby: the ring-game, tournament and sit-and-go lists with sorting and filters, the
// selected game's players and waiting list, who is online, lobby chat.
import { app } from "./app.js";
import { el, clear, markup } from "./dom.js";
import { t, tOr, bare } from "./texts.js";
import { mergeList, mergeLogins, sortRows, isYes, kRingColumns, kTournamentColumns } from "./protocol.js";
import { formatMoney, formatNumber, formatUtcTime, formatClock } from "./format.js";
import { openDialog } from "./dialogs.js";
import { takeEndNotice, tournamentOfEntry } from "./tourneyend.js";

const state = {
  tab: "R", // "R" ring, "T" tournaments, "S" sit & gos
  ring: [],
  trny: [],
  logins: [],
  selected: { R: "", T: "", S: "" },
  sort: { R: { col: "ID", desc: false }, T: { col: "ID", desc: false }, S: { col: "ID", desc: false } },
  filter: { text: "", family: "", limit: "", hideFull: false, hideEmpty: false, currency: "" },
  players: null, // last "PlayerInfo" for the selection
  wait: null, // last "Waiting" for the selection
};

const ui = {};

const money = (v, primary) => formatMoney(v, app.mask(primary), app.decimalUSA);
const primaryOf = (row) => isYes(row.Primary) || row.Primary === undefined;

// ---- building -------------------------------------------------------------------------

export function buildLobby(root) {
  ui.tabs = el("div", { class: "zr-tabs", role: "tablist" });
  ui.search = el("input", { type: "search", class: "zr-input zr-search", "aria-label": bare(t("LobbyButtonFilter")), placeholder: bare(t("LobbyButtonFilter")) + "\u2026", oninput: (e) => { state.filter.text = e.target.value; renderList(); } });
  ui.filterBtn = el("button", { type: "button", class: "zr-button zr-small", onclick: openFilter });
  ui.listHead = el("thead");
  ui.listBody = el("tbody");
  ui.empty = el("div", { class: "zr-empty" });
  ui.list = el("div", { class: "zr-list-scroll" }, el("table", { class: "zr-grid zr-games", id: "zr-game-list" }, ui.listHead, ui.listBody), ui.empty);
  ui.detailTitle = el("h3", { class: "zr-detail-title" });
  ui.detailActions = el("div", { class: "zr-detail-actions" });
  ui.players = el("div", { class: "zr-detail-players" });
  ui.waiting = el("div", { class: "zr-detail-waiting" });
  ui.detail = el("section", { class: "zr-card-panel zr-detail", id: "zr-detail", "aria-live": "polite" }, ui.detailTitle, ui.detailActions, el("div", { class: "zr-detail-lists" }, ui.players, ui.waiting));
  const games = el("section", { class: "zr-card-panel zr-games-panel" },
    el("div", { class: "zr-games-bar" }, ui.tabs, el("div", { class: "zr-games-tools" }, ui.search, ui.filterBtn)),
    ui.list);

  ui.loginsTitle = el("h3", { class: "zr-panel-title" });
  ui.loginsBody = el("ul", { class: "zr-logins", id: "zr-logins" });
  const logins = el("section", { class: "zr-card-panel zr-logins-panel" }, ui.loginsTitle, el("div", { class: "zr-list-scroll" }, ui.loginsBody));

  ui.chatTitle = el("h3", { class: "zr-panel-title" });
  ui.chatLines = el("div", { class: "zr-chat-lines", id: "zr-lobby-chat", role: "log", "aria-live": "polite" });
  ui.chatInput = el("input", { class: "zr-input", id: "zr-lobby-chat-input", maxlength: "250", autocomplete: "off" });
  ui.chatSend = el("button", { type: "submit", class: "zr-button zr-primary zr-small" });
  ui.chatForm = el("form", { class: "zr-chat-form", onsubmit: (e) => { e.preventDefault(); sendChat(); } }, ui.chatInput, ui.chatSend);
  const chat = el("section", { class: "zr-card-panel zr-chat-panel" }, ui.chatTitle, ui.chatLines, ui.chatForm);

  root.append(el("div", { class: "zr-lobby" }, el("div", { class: "zr-lobby-main" }, games, ui.detail), el("div", { class: "zr-lobby-side" }, logins, chat)));
  registerHandlers();
  renderAll();
}

function registerHandlers() {
  app.on("RingGameLobby", (p) => {
    state.ring = mergeList(state.ring, p, kRingColumns);
    renderTabs();
    if (state.tab === "R") renderList();
    if (state.tab === "R") renderDetail();
  });
  app.on("TournamentLobby", (p) => {
    state.trny = mergeList(state.trny, p, kTournamentColumns);
    app.tournamentRows = state.trny;
    renderTabs();
    if (state.tab !== "R") renderList();
  });
  app.on("Logins", (p) => {
    state.logins = mergeLogins(state.logins, p);
    renderLogins();
  });
  app.on("LobbyChat", (p) => addChatLine(p));
  app.on("PlayerInfo", (p) => {
    if (sameGame(p)) {
      state.players = p;
      renderDetail();
    }
  });
  app.on("Waiting", (p) => {
    if (sameGame(p)) {
      state.wait = p;
      renderDetail();
    }
  });
  app.on("TableInfo", (p) => {
    if (p.Target === "Lobby" && !takeEndNotice(p)) showTableInfo(p);
  });
  // A new session (after a logout or a retry) knows no selection yet: ask again.
  app.on("Session", () => {
    state.players = null;
    state.wait = null;
    if (currentSelection()) selectGame(currentSelection(), true);
  });
  app.on("@reselect", () => { if (currentSelection()) selectGame(currentSelection(), true); });
  app.on("@login", () => { renderAll(); });
  app.on("@logout", () => { renderAll(); });
  app.on("@settings", () => renderAll());
  app.on("@texts", () => renderAll());
  // The client's own handler stores the lists after this one runs.
  app.on("TablesWaiting", () => queueMicrotask(renderDetail));
  app.on("TablesSitting", () => queueMicrotask(renderDetail));
}

function sameGame(p) {
  const type = state.tab === "R" ? "R" : "T";
  return String(p.Type) === type && String(p.Table) === currentSelection();
}

function currentSelection() {
  return state.selected[state.tab];
}

// ---- lists ----------------------------------------------------------------------------

function tournaments(sng) {
  const split = String(app.params.sitAndGoTab || "Yes").toLowerCase() !== "no";
  return state.trny.filter((r) => !split || isYes(r.SnG) === sng);
}

function currentRows() {
  if (state.tab === "R") return state.ring;
  return tournaments(state.tab === "S");
}

function renderTabs() {
  clear(ui.tabs);
  const split = String(app.params.sitAndGoTab || "Yes").toLowerCase() !== "no";
  const tabs = [["R", t("LobbyCaptionRingGames"), state.ring.length], ["T", t("LobbyCaptionTournaments"), tournaments(false).length]];
  if (split) tabs.push(["S", t("LobbyCaptionSitnGos"), tournaments(true).length]);
  for (const [id, label, count] of tabs) {
    ui.tabs.append(el("button", {
      type: "button", role: "tab", class: "zr-tab" + (state.tab === id ? " zr-active" : ""), "aria-selected": String(state.tab === id), dataset: { tab: id },
      onclick: () => { state.tab = id; state.players = null; state.wait = null; renderAll(); if (currentSelection()) selectGame(currentSelection(), true); },
    }, label, el("span", { class: "zr-count", text: String(count) })));
  }
}

function columnsFor(tab) {
  if (tab === "R") {
    return [
      ["ID", t("LobbyColumnRingID"), (r) => gameName(r)],
      ["Game", t("LobbyColumnRingGame"), (r) => r.Game],
      ["StakesHi", t("LobbyColumnRingStakes"), (r) => stakes(r)],
      ["BuyinMax", t("LobbyColumnRingBuyIn"), (r) => money(r.BuyinMin, primaryOf(r)) + " \u2013 " + money(r.BuyinMax, primaryOf(r))],
      ["Players", t("LobbyColumnRingPlay"), (r) => seatsCell(r)],
      ["Waiting", t("LobbyColumnRingWait"), (r) => String(r.Waiting ?? 0), "zr-num zr-hide-phone"],
    ];
  }
  return [
    ["ID", tab === "S" ? t("LobbyColumnSnGID") : t("LobbyColumnTrnyID"), (r) => gameName(r)],
    ["Game", t("LobbyColumnTrnyGame"), (r) => r.Game],
    ["Buyin", t("LobbyColumnTrnyBuyIn"), (r) => buyIn(r)],
    ["TS", t("LobbyColumnTrnyTS"), (r) => String(r.TS ?? ""), "zr-num zr-hide-phone"],
    ["Reg", t("LobbyColumnTrnyReg"), (r) => regText(r), "zr-num"],
    ["Starts", t("LobbyColumnTrnyStarts"), (r) => startsText(r), "zr-hide-phone"],
  ];
}

function gameName(r) {
  const badges = [];
  const pw = String(r.Password || "No");
  if (pw.startsWith("Yes")) badges.push(el("span", { class: "zr-badge zr-badge-lock", title: t("PasswordTitle"), text: "\ud83d\udd12" }));
  else if (pw.startsWith("Perm")) badges.push(el("span", { class: "zr-badge", text: "\u2605" }));
  if (!primaryOf(r) && app.yes("Secondary")) badges.push(el("span", { class: "zr-badge zr-badge-2", text: "2" }));
  if (isYes(r.Running)) badges.push(el("span", { class: "zr-badge zr-badge-live", text: "\u25cf" }));
  return [el("span", { class: "zr-name", text: String(r.ID) }), ...badges];
}

// The registration column: the registrations and the field's size; once a run starts, the
// players remaining of its entrants from the run figures that end the status text
// ("Starting: 2", then "Playing: 2/3"), since the registrations were emptied at the start.
// The texts before a start begin with "@" (or are the word "Time").
export function regText(r) {
  const s = String(r.Starts ?? "");
  const run = !s.startsWith("@") && (/(\d+)\s*\/\s*(\d+)\s*$/.exec(s) || /:\s*()(\d+)\s*$/.exec(s));
  if (run) return (run[1] || run[2]) + " / " + run[2];
  return (r.Reg ?? 0) + (Number(r.Max) > 0 ? " / " + r.Max : "");
}

function stakes(r) {
  const p = primaryOf(r);
  let s = money(r.StakesLo, p) + " / " + money(r.StakesHi, p);
  if (Number(r.Ante) > 0) s += " (" + money(r.Ante, p) + ")";
  return s;
}

function seatsCell(r) {
  const seats = Number(r.Seats) || 0, players = Number(r.Players) || 0;
  const bar = el("span", { class: "zr-seatbar" });
  for (let i = 0; i < seats; i++) bar.append(el("i", { class: i < players ? "zr-on" : "" }));
  return [el("span", { class: "zr-num", text: players + " / " + seats }), bar];
}

function buyIn(r) {
  const p = primaryOf(r);
  if (!(Number(r.Buyin) > 0) && !(Number(r.EntryFee) > 0)) return money(0, p);
  return money(r.Buyin, p) + (Number(r.EntryFee) > 0 ? " + " + money(r.EntryFee, p) : "");
}

function startsText(r) {
  if (isYes(r.Running)) return bare(t("FilterRunning"));
  const s = String(r.Starts ?? "");
  if (/^\d{4}-\d{2}-\d{2}/.test(String(r.StartTime || ""))) return t("StatusStartsTime", formatUtcTime(r.StartTime, app.twelveHour, true));
  return s;
}

// The game's family and limit from its index in the server's game list (names are in the
// player's language, the index is not): ten flop families by four limits (6+ Hold'em has
// no fixed limit), then Razz, Stud, Stud Hi-Lo, Mixed, Mixed Choice.
const kFamilies = [["holdem", 4], ["holdem", 3], ["omaha", 4], ["omahahilo", 4], ["omahax", 4], ["omahaxhilo", 4],
  ["omahax", 4], ["omahaxhilo", 4], ["other", 4], ["other", 4]];
const kLimitsOf4 = ["fl", "pl", "nl", "cl"];

export function gameKind(index) {
  let i = Number(index);
  if (!Number.isInteger(i) || i < 0) return { family: "other", limit: "" };
  for (const [fam, n] of kFamilies) {
    if (i < n) return { family: fam, limit: n === 4 ? kLimitsOf4[i] : kLimitsOf4[i + 1] };
    i -= n;
  }
  return [{ family: "razz", limit: "fl" }, { family: "stud", limit: "fl" }, { family: "studhilo", limit: "fl" },
    { family: "mixed", limit: "" }, { family: "mixed", limit: "" }][i] || { family: "other", limit: "" };
}

export function filterRows(rows, f, tab) {
  const text = f.text.trim().toLowerCase();
  return rows.filter((r) => {
    if (text && !String(r.ID).toLowerCase().includes(text) && !String(r.Game).toLowerCase().includes(text)) return false;
    const kind = gameKind(r.GameIndex);
    if (f.family && kind.family !== f.family) return false;
    if (f.limit && kind.limit !== f.limit) return false;
    if (f.currency && (f.currency === "1") !== primaryOf(r)) return false;
    if (tab === "R") {
      if (f.hideFull && Number(r.Players) >= Number(r.Seats)) return false;
      if (f.hideEmpty && !(Number(r.Players) > 0)) return false;
    }
    return true;
  });
}

function filterActive() {
  const f = state.filter;
  return !!(f.family || f.limit || f.hideFull || f.hideEmpty || f.currency);
}

function renderList() {
  const tab = state.tab;
  const cols = columnsFor(tab);
  const sort = state.sort[tab];
  clear(ui.listHead);
  const tr = el("tr");
  for (const [key, label, , cls] of cols) {
    const active = sort.col === key;
    tr.append(el("th", { class: cls || "", "aria-sort": active ? (sort.desc ? "descending" : "ascending") : "none" },
      el("button", { type: "button", class: "zr-sort" + (active ? " zr-active" : ""), onclick: () => { sort.desc = active ? !sort.desc : false; sort.col = key; renderList(); } },
        label, active ? (sort.desc ? " \u25be" : " \u25b4") : "")));
  }
  ui.listHead.append(tr);
  let rows = filterRows(currentRows(), state.filter, tab);
  rows = sortRows(rows.map((r) => ({ ...r, _n: numericKey(r, sort.col) })), "_n", sort.desc);
  clear(ui.listBody);
  const sel = currentSelection();
  for (const r of rows) {
    const row = el("tr", {
      class: "zr-row" + (String(r.ID) === sel ? " zr-selected" : "") + (Number(r.Players) >= Number(r.Seats) && tab === "R" ? " zr-full" : ""),
      tabindex: "0", dataset: { id: String(r.ID) },
      onclick: () => selectGame(String(r.ID)),
      ondblclick: () => openGame(String(r.ID)),
      onkeydown: (e) => {
        if (e.key === "Enter") openGame(String(r.ID));
        else if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          const next = e.key === "ArrowDown" ? e.currentTarget.nextElementSibling : e.currentTarget.previousElementSibling;
          if (next) { next.focus(); selectGame(next.dataset.id); }
        }
      },
    });
    for (const [, , render, cls] of cols) row.append(el("td", { class: cls || "" }, render(r)));
    ui.listBody.append(row);
  }
  ui.empty.textContent = rows.length ? "" : (currentRows().length ? "\u2014" : emptyText());
  ui.empty.hidden = rows.length > 0;
  ui.filterBtn.textContent = bare(t("LobbyButtonFilter")) + (filterActive() ? " \u2022" : "");
  ui.filterBtn.classList.toggle("zr-active", filterActive());
}

function emptyText() {
  return state.tab === "R" ? t("LobbyCaptionNoRingGame") : state.tab === "S" ? t("LobbyCaptionNoSitnGo") : t("LobbyCaptionNoTournament");
}

function numericKey(r, col) {
  if (col === "StakesHi") return Number(r.StakesHi) || 0;
  if (["Players", "Waiting", "BuyinMax", "Buyin", "TS", "Reg", "Seats"].includes(col)) return Number(r[col]) || 0;
  return String(r[col] ?? "");
}

// ---- selection and detail --------------------------------------------------------------

function selectGame(id, force) {
  if (!id) return;
  if (currentSelection() === id && !force) return;
  state.selected[state.tab] = id;
  state.players = null;
  state.wait = null;
  for (const tr of ui.listBody.querySelectorAll("tr")) tr.classList.toggle("zr-selected", tr.dataset.id === id);
  app.request("GameSelected", { Table: id, Type: state.tab === "R" ? "R" : "T", SnG: state.tab === "S" ? "Yes" : "No" });
  renderDetail();
}

function selectedRow() {
  const id = currentSelection();
  return currentRows().find((r) => String(r.ID) === id);
}

// Opening a game's window belongs to the table windows; the lobby only asks for it.
function openGame(id) {
  if (!id) return;
  const type = state.tab === "R" ? "R" : "T";
  if (!app.player && String(app.session?.Lurking || "Yes").toLowerCase() === "no") {
    openDialog({ title: t("DialogMessage"), body: el("p", { text: type === "R" ? t("MessageRingGameLogin") : t("MessageTournamentLogin") }) });
    return;
  }
  app.emit("openTable", { Table: id, Type: type });
}

function renderDetail() {
  const row = selectedRow();
  clear(ui.detailTitle);
  clear(ui.detailActions);
  clear(ui.players);
  clear(ui.waiting);
  if (!row) {
    ui.detailTitle.textContent = t("LobbyCaptionSelect");
    ui.detail.classList.add("zr-detail-empty");
    return;
  }
  ui.detail.classList.remove("zr-detail-empty");
  const ring = state.tab === "R";
  ui.detailTitle.append(el("span", { class: "zr-name", text: String(row.ID) }), el("small", { text: " \u00b7 " + row.Game + (ring ? " \u00b7 " + stakes(row) : "") }));
  const type = ring ? "R" : "T";
  const entry = type + row.ID;
  const waiting = app.waiting.includes(entry), sitting = app.sitting.includes(entry);
  const btn = (label, fn, primary, id) => el("button", { type: "button", class: "zr-button zr-small" + (primary ? " zr-primary" : ""), onclick: fn, id }, label);
  if (ring) {
    ui.detailActions.append(btn(t("LobbyButtonRingObserve"), () => openGame(String(row.ID)), true, "zr-open-table"));
    if (app.player && !sitting) ui.detailActions.append(btn(waiting ? t("LobbyButtonRingUnjoin") : t("LobbyButtonRingJoin"), () => app.emit("waitList", { Table: String(row.ID), Type: "R", Join: !waiting, Password: String(row.Password || "").startsWith("Yes") }), false, "zr-join-wait"));
    ui.detailActions.append(btn(t("LobbyButtonRingInfo"), () => app.request("TableInfo", { Table: String(row.ID), Type: "R" })));
    if (isYes(row.StartCode) && app.player) ui.detailActions.append(btn(bare(t("StartCodeTitle")), () => app.emit("startCode", { Table: String(row.ID), Type: "R" })));
  } else {
    ui.detailActions.append(btn(t("LobbyButtonTrnyObserve"), () => openGame(String(row.ID)), true, "zr-open-table"));
    const reg = app.player ? registerChoice({ waiting, running: isYes(row.Running), players: state.players, wait: state.wait, me: app.player,
      seated: app.sitting.some((e) => tournamentOfEntry(e) === String(row.ID)) }) : { key: "" };
    if (reg.key) ui.detailActions.append(btn(t(reg.key), () => app.emit("waitList", { Table: String(row.ID), Type: "T", Join: !waiting, NextRun: reg.nextRun }), false, "zr-register"));
    ui.detailActions.append(btn(state.tab === "S" ? t("LobbyButtonSnGInfo") : t("LobbyButtonTrnyInfo"), () => app.request("TableInfo", { Table: String(row.ID), Type: "T" })));
  }
  // Players of the selection.
  const pl = state.players;
  const head = ring ? [t("LobbyColumnRingPlayer"), t("LobbyColumnRingChips")] : [t("LobbyColumnTrnyPlayer"), t("LobbyColumnTrnyChips")];
  const showNet = ring && String(app.params.showNetChips || "").toLowerCase() === "yes";
  if (showNet) head.push(t("LobbyColumnRingNet"));
  const tbody = el("tbody");
  const names = pl && Array.isArray(pl.Player) ? pl.Player : [];
  names.forEach((name, i) => {
    const tr = el("tr", {}, el("td", {}, noteDot(name), el("button", { type: "button", class: "zr-link zr-plain", text: String(name), onclick: () => app.emit("profile", { Player: String(name) }) })), el("td", { class: "zr-num", text: money(pl.Chips?.[i], primaryOf(row)) }));
    if (showNet) tr.append(el("td", { class: "zr-num", text: money(pl.Net?.[i], primaryOf(row)) }));
    tbody.append(tr);
  });
  ui.players.append(el("h4", { text: t("LobbyCaptionPlayers") }),
    names.length ? el("table", { class: "zr-grid zr-compact", id: "zr-detail-players" }, el("thead", {}, el("tr", {}, head.map((h) => el("th", { text: h })))), tbody)
      : el("p", { class: "zr-muted", text: "\u2014" }));
  const wl = state.wait && Array.isArray(state.wait.Wait) ? state.wait.Wait : [];
  ui.waiting.append(el("h4", { text: ring ? t("LobbyColumnRingWaiting") : t("LobbyColumnTrnyWaiting") }),
    wl.length ? el("ol", { class: "zr-waitlist" }, wl.map((n) => el("li", {}, noteDot(n), String(n)))) : el("p", { class: "zr-muted", text: "\u2014" }));
}

// The tournament's register button, as the key of its caption ("" for none), and whether
// it enters the next run. A player still in the running field (seated at one of its tables or
// listed with chips, also before the row reads Running) is offered nothing: a Register then would enter him in the next run
// and charge him for it. While a run is under way the button waits for the game's player and
// registration lists; "Late Register" only while the registration list says LateReg.
export function registerChoice({ waiting, running, players, wait, me, seated = false }) {
  if (waiting) return { key: "LobbyButtonTrnyUnregister", nextRun: false };
  // Seated at one of its tables (the player list may not name a late entrant yet).
  if (seated) return { key: "", nextRun: false };
  const inPlay = !!players && stillIn(players).length > 0;
  if (!players || !wait) return running ? { key: "", nextRun: false } : { key: "LobbyButtonTrnyRegister", nextRun: false };
  const who = String(me).toLowerCase();
  if (stillIn(players).some((name) => String(name).toLowerCase() === who)) return { key: "", nextRun: false };
  if (isYes(wait.LateReg)) return { key: "LobbyButtonTrnyRegLate", nextRun: false };
  return { key: "LobbyButtonTrnyRegister", nextRun: running || inPlay };
}

// The names a tournament's "PlayerInfo" lists as still in: the finished and removed show
// "Finished" or "Removed" in place of their chips.
function stillIn(players) {
  const names = Array.isArray(players.Player) ? players.Player : [];
  return names.filter((name, i) => !["Finished", "Removed"].includes(String(players.Chips?.[i])));
}

// ---- table info -----------------------------------------------------------------------

function showTableInfo(p) {
  const lines = Array.isArray(p.Line) ? p.Line : [];
  // The server aligns each "caption value" line with blanks; a line without a value is a
  // heading (the rake table's title).
  const rows = lines.map((line) => {
    const text = String(line);
    const m = /^(.*?\S)\s{2,}(\S.*)$/.exec(text) || /^(.*?):\s+(\S.*)$/.exec(text);
    return m ? el("tr", {}, el("th", { text: m[1].trim() }), el("td", { text: m[2].trim() })) : el("tr", {}, el("th", { colspan: "2", class: "zr-subhead", text: text.trim() }));
  });
  openDialog({
    title: String(p.Table || ""), id: "zr-table-info",
    body: [p.Desc ? el("p", { class: "zr-muted", text: String(p.Desc) }) : null, el("table", { class: "zr-info" }, el("tbody", {}, rows))],
  });
}

// ---- who is online --------------------------------------------------------------------

function noteDot(name) {
  const n = app.notes.get(String(name).toLowerCase());
  if (!n || !(Number(n.Color) > 0)) return null;
  return el("span", { class: "zr-note-dot zr-note-c" + Number(n.Color), title: n.Note || "" });
}

function renderLogins() {
  ui.loginsTitle.textContent = t("LobbyCaptionLogins") + " (" + state.logins.length + ")";
  clear(ui.loginsBody);
  const rows = sortRows(state.logins, "Player");
  for (const r of rows) {
    ui.loginsBody.append(el("li", { class: String(r.Player).toLowerCase() === app.player.toLowerCase() ? "zr-me" : "", tabindex: "0",
      onclick: () => app.emit("profile", { Player: String(r.Player) }), onkeydown: (e) => { if (e.key === "Enter") app.emit("profile", { Player: String(r.Player) }); } },
      noteDot(r.Player),
      el("span", { class: "zr-name", text: String(r.Player) }),
      r.Location ? el("span", { class: "zr-muted", text: String(r.Location) }) : null,
      el("span", { class: "zr-time", text: formatUtcTime(r.Login, app.twelveHour) })));
  }
}

// ---- lobby chat -----------------------------------------------------------------------

function sendChat() {
  const text = ui.chatInput.value.trim();
  if (!text) return;
  if (!app.player) {
    addSystemLine(t("MessageChatLogin"));
    return;
  }
  app.request("LobbyChat", { Text: text });
  ui.chatInput.value = "";
}

function addSystemLine(text) {
  ui.chatLines.append(el("div", { class: "zr-chat-line zr-chat-system" }, markup(text)));
  ui.chatLines.scrollTop = ui.chatLines.scrollHeight;
}

function addChatLine(p) {
  const name = String(p.Player ?? "");
  const note = app.notes.get(name.toLowerCase());
  if (note && String(note.Chat) === "No") {
    if (String(app.setting("ChatBlockAsterisk")).toLowerCase() === "no") return;
    p = { ...p, Text: "*".repeat(Math.min(12, String(p.Text || "").length)) };
  }
  const stamp = String(app.setting("LobbyChatTime")).toLowerCase() === "yes" ? el("span", { class: "zr-time", text: formatClock(new Date(), app.twelveHour) }) : null;
  const line = el("div", { class: "zr-chat-line" }, stamp,
    p.Title ? el("span", { class: "zr-chat-title", text: String(p.Title) }) : null,
    el("span", { class: "zr-chat-name", style: { color: safeColor(p.Color) }, text: name + ": " }),
    el("span", { class: "zr-chat-text", text: String(p.Text ?? "") }));
  const atEnd = ui.chatLines.scrollHeight - ui.chatLines.scrollTop - ui.chatLines.clientHeight < 40;
  ui.chatLines.append(line);
  while (ui.chatLines.childElementCount > 300) ui.chatLines.firstElementChild.remove();
  if (atEnd) ui.chatLines.scrollTop = ui.chatLines.scrollHeight;
}

export function safeColor(c) {
  return /^#[0-9a-fA-F]{3,8}$/.test(String(c || "")) ? String(c) : "";
}

// ---- filter ---------------------------------------------------------------------------

function openFilter() {
  const f = state.filter;
  const sel = (options, value) => {
    const s = el("select", { class: "zr-input" });
    for (const [v, l] of options) s.append(el("option", { value: v, text: l, selected: v === value }));
    return s;
  };
  const fam = sel([["", "\u2014"], ["holdem", t("FilterHoldem")], ["omaha", t("FilterOmaha")], ["omahahilo", t("FilterOmahaHiLo")],
    ["omahax", t("FilterOmahaX")], ["omahaxhilo", t("FilterOmahaXHiLo")], ["stud", t("FilterStud")], ["studhilo", t("FilterStudHiLo")],
    ["razz", t("FilterRazz")], ["mixed", t("FilterMixed")], ["other", t("FilterOther")]], f.family);
  const lim = sel([["", "\u2014"], ["nl", t("FilterNL")], ["pl", t("FilterPL")], ["fl", t("FilterFixed")], ["cl", t("FilterCL")]], f.limit);
  const cur = sel([["", "\u2014"], ["1", t("FilterPrimary")], ["2", t("FilterSecondary")]], f.currency);
  const full = el("input", { type: "checkbox", checked: f.hideFull });
  const empty = el("input", { type: "checkbox", checked: f.hideEmpty });
  const body = [
    row(t("FilterGame"), fam), row(t("FilterLimit"), lim),
    app.yes("Secondary") ? row(t("FilterCurrency"), cur) : null,
    el("label", { class: "zr-check" }, full, " " + bare(t("FilterFull")) + " \u2715"),
    el("label", { class: "zr-check" }, empty, " " + bare(t("FilterPlayers")) + " 0 \u2715"),
  ];
  openDialog({
    title: state.tab === "R" ? t("FilterTitleRing") : state.tab === "S" ? t("FilterTitleSitnGo") : t("FilterTitleTourney"),
    id: "zr-filter",
    body,
    buttons: [
      { label: t("DialogOK"), primary: true, onClick: () => { Object.assign(f, { family: fam.value, limit: lim.value, currency: cur.value, hideFull: full.checked, hideEmpty: empty.checked }); renderList(); } },
      { label: t("FilterReset"), onClick: () => { Object.assign(f, { family: "", limit: "", currency: "", hideFull: false, hideEmpty: false }); renderList(); } },
    ],
  });
  function row(label, control) {
    return el("label", { class: "zr-field" }, el("span", { text: bare(label) }), control);
  }
}

// ---- render all -----------------------------------------------------------------------

function renderAll() {
  if (!ui.tabs) return;
  renderTabs();
  renderList();
  renderDetail();
  renderLogins();
  ui.search.placeholder = bare(t("LobbyButtonFilter")) + "\u2026";
  ui.search.setAttribute("aria-label", bare(t("LobbyButtonFilter")));
  ui.chatTitle.textContent = t("LobbyCaptionChat");
  ui.chatSend.textContent = "\u27a4";
  ui.chatSend.setAttribute("aria-label", t("LobbyCaptionChat"));
  ui.chatInput.placeholder = app.player ? t("LobbyCaptionChat") + "\u2026" : t("MessageChatLogin");
  const lobbyChat = String(app.session?.LobbyChat || "Yes").toLowerCase() !== "no";
  ui.chatForm.hidden = !lobbyChat;
}

export function lobbyState() {
  return state;
}

export { formatNumber };
