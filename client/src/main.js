// Entry module of the player client. The build bundles it (esbuild, a classic script) as
// the PokerMinJs resource; the start page calls the global function `poker` once the
// client's HTML fragment is in place, with its start values in the globals `params` and
// `pset`.
import { app } from "./app.js";
import { Connection, ConnState } from "./connection.js";
import { el, clear, markup } from "./dom.js";
import { setLanguagePacket, t, tOr, bare, language, hasText } from "./texts.js";
import { sha256Hex } from "./crypto.js";
import { setDialogHost, openDialog, messageBox, closeAllDialogs, closeNotices } from "./dialogs.js";
import { dropdown } from "./menu.js";
import { buildLobby } from "./lobby.js";
import { attachTourneyEnd } from "./tourneyend.js";
import { formatMoney } from "./format.js";
import { isYes } from "./protocol.js";
import { randomHex } from "./crypto.js";
import * as account from "./account.js";
import { playSound } from "./sounds.js";
import { attachTables } from "./table/index.js";

const ui = {};

// One id per browser profile, so two browsers on one machine are two computers.
function computerId() {
  try {
    let id = window.localStorage.getItem("zrPC");
    if (!id) {
      id = randomHex(8);
      window.localStorage.setItem("zrPC", id);
    }
    return id;
  } catch {
    return "";
  }
}

function loadLocalSettings() {
  try {
    return JSON.parse(localStorage.getItem("zrSettings") || "{}") || {};
  } catch {
    return {};
  }
}

// ---- resume after a reload -------------------------------------------------------------

// A reload takes the logged-in session over with "Reconnect" instead of a new login. The tab
// keeps what that needs, written as the page goes and taken back (removed) as it loads, so a
// tab duplicated from a live page finds nothing and starts its own session. Never the
// password; the seed unmasks the hole cards and proves the reconnect.
const kResumeKey = "zrResume";
let lastLanguage = null;
let pendingTables = [];

function saveResume() {
  try {
    if (!app.player || !app.conn || app.conn.state === ConnState.Closed || !app.conn.sessionId) return;
    const tables = app.tables && app.tables.windows ? [...app.tables.windows.values()].map((w) => ({ Table: w.table, Type: w.type })) : [];
    window.sessionStorage.setItem(kResumeKey, JSON.stringify({ ...app.conn.snapshot(), asked: String(app.params.language ?? ""), login: app.login, seed: app.seed, session: app.session, language: lastLanguage, tables }));
  } catch {
    // no storage: the reload asks for the login
  }
}

function clearResume() {
  try {
    window.sessionStorage.removeItem(kResumeKey);
  } catch {
    // no storage
  }
}

function takeResume() {
  try {
    const kept = JSON.parse(window.sessionStorage.getItem(kResumeKey) || "null");
    clearResume();
    if (kept && kept.id && kept.login && kept.login.Player && kept.session && kept.language) return kept;
  } catch {
    clearResume();
  }
  return null;
}

// Back in the session the page had: its texts, look and login as they were; the server
// sends the lists and "RefreshTables" (which reopens the tables) once it takes the reconnect.
function resume(kept, conn) {
  autoTried = true;
  app.dispatch(kept.language);
  app.dispatch(kept.session);
  app.seed = kept.seed || "";
  app.login = kept.login;
  pendingTables = Array.isArray(kept.tables) ? kept.tables : [];
  conn.resume(kept);
  renderTop();
  app.emit("login", { Player: app.player });
}

// The session is gone and a new one is on its way: the page is logged out, and once the new
// session is there the login asks for the password with the name filled in. On a page
// nobody has used for a while (an idle session expires so) the new session waits until he
// is back: the server's words show at once, the login once he has read them.
let loginAfterRestart = null;
function sessionLost(text, held) {
  const player = app.player;
  clearResume();
  pendingTables = [];
  if (app.tables && app.tables.closeAll) app.tables.closeAll();
  closeAllDialogs();
  app.login = null;
  app.lastBalance = null;
  app.seed = "";
  app.sitting = [];
  app.waiting = [];
  app.emit("logout", {});
  renderTop();
  loginAfterRestart = { player, error: held ? "" : text };
  if (held) messageBox(t("DialogMessage"), text, { id: "zr-session-ended" });
}

// When the player last used the page (a key, a tap, a click, the wheel).
const kAwayMs = 60000;
let lastInput = Date.now();
function watchInput() {
  const seen = () => { lastInput = Date.now(); };
  for (const type of ["pointerdown", "keydown", "wheel", "touchstart"]) window.addEventListener(type, seen, { capture: true, passive: true });
}

// For the connection: after a session ended by the server, the opening of the new one runs
// at once on a page in use, and on a page left alone at the player's next key or tap.
function holdRestart() {
  if (Date.now() - lastInput < kAwayMs) return null;
  return (open) => {
    const types = ["pointerdown", "keydown", "touchstart"];
    const back = () => {
      for (const type of types) window.removeEventListener(type, back, { capture: true });
      open();
    };
    for (const type of types) window.addEventListener(type, back, { capture: true, passive: true });
  };
}

// ---- frame ----------------------------------------------------------------------------

function buildFrame() {
  const area = document.getElementById("client_div") || document.body;
  // The page's wrapper fixes a desktop viewport; the client lays itself out for any width.
  const vp = document.getElementById("viewport");
  if (vp) vp.setAttribute("content", "width=device-width, initial-scale=1, viewport-fit=cover");
  const splash = document.getElementById("connect_panel");
  // Until the site's first answer the splash stays and the room behind it is hidden (it has
  // no captions yet).
  ui.root = el("div", { class: "zr zr-app zr-nosession", id: "zr-app" });
  ui.status = el("span", { class: "zr-status", id: "zr-conn-state", role: "status" });
  ui.site = el("span", { class: "zr-site", id: "zr-site" });
  ui.menus = el("nav", { class: "zr-menus", "aria-label": "menu" });
  ui.user = el("div", { class: "zr-user", id: "zr-user" });
  ui.top = el("header", { class: "zr-topbar" }, el("div", { class: "zr-brand" }, el("span", { class: "zr-logo-mark" }), ui.site), ui.menus, el("div", { class: "zr-top-right" }, ui.status, ui.user));
  ui.main = el("main", { class: "zr-main" });
  ui.banner = el("div", { class: "zr-banner", id: "zr-banner", hidden: true, role: "alert" });
  ui.root.append(ui.top, ui.banner, ui.main);
  area.append(ui.root);
  if (splash) ui.splash = splash;
  setDialogHost(ui.root);
  buildMenus();
  buildLobby(ui.main);
  attachTourneyEnd();
  showSitePanels(area);
}

// The site's own panels around the game area ("top_div" and the others, each with the
// site's HTML), which the page hides and sizes: each shows at its size when that is not 0,
// the top and bottom ones while the window is at least the site's minimum height tall, the
// left and right ones while it is at least its minimum width wide; the game area takes the
// room of every panel not shown.
function showSitePanels(area) {
  if (area.id !== "client_div") return;
  const sides = [["top", "height"], ["left", "width"], ["right", "width"], ["bottom", "height"]];
  const panels = [];
  for (const [side, dim] of sides) {
    const div = document.getElementById(side + "_div");
    const size = div ? Math.max(0, parseFloat(getComputedStyle(div)[dim]) || 0) : 0;
    panels.push({ side, div, size });
  }
  if (!panels.some((p) => p.size > 0)) return;
  const minWidth = Number(app.params.minWidth) || 0, minHeight = Number(app.params.minHeight) || 0;
  const place = () => {
    const wide = window.innerWidth >= minWidth, tall = window.innerHeight >= minHeight;
    const room = {};
    for (const p of panels) {
      const shown = p.size > 0 && (p.side === "top" || p.side === "bottom" ? tall : wide);
      room[p.side] = shown ? p.size : 0;
      if (p.div) p.div.style.display = shown ? "block" : "none";
    }
    for (const p of panels) {
      if (p.div && (p.side === "left" || p.side === "right")) Object.assign(p.div.style, { top: room.top + "px", bottom: room.bottom + "px" });
    }
    Object.assign(area.style, { top: room.top + "px", left: room.left + "px", right: room.right + "px", bottom: room.bottom + "px" });
  };
  place();
  window.addEventListener("resize", place);
}

function buildMenus() {
  const item = (label, onClick, opts = {}) => ({ label, onClick, ...opts });
  const logged = () => !!app.player;
  const yes = (f) => app.yes(f);
  const menus = [
    ["LobbyMenuAccount", "zr-menu-account", () => [
      !logged() ? item(t("LobbyMenuAccountLogin"), () => account.showLogin(), { id: "zr-mi-login" }) : item(t("LobbyMenuAccountLogout"), () => account.logOut(), { id: "zr-mi-logout" }),
      !logged() && yes("NewAccounts") ? item(t("LobbyMenuAccountCreate"), () => account.showAccountForm(false), { id: "zr-mi-create" }) : null,
      logged() && yes("AccountChanges") ? item(t("LobbyMenuAccountChange"), () => account.showAccountForm(true), { id: "zr-mi-change" }) : null,
      { separator: true },
      item(t("LobbyMenuAccountBalance"), () => account.showBalance(), { disabled: !logged(), id: "zr-mi-balance" }),
      yes("TicketsMenu") ? item(t("LobbyMenuAccountTickets"), () => app.request("Tickets", {}), { disabled: !logged(), id: "zr-mi-tickets" }) : null,
      yes("PermissionsMenu") ? item(t("LobbyMenuAccountPerm"), () => app.request("Permissions", {}), { disabled: !logged(), id: "zr-mi-perm" }) : null,
      ...currencyItems("ChipTransfers", "LobbyMenuAccountTransfer", (p) => account.showTransfer(p), "zr-mi-transfer", logged()),
      ...currencyItems("BalanceResets", "LobbyMenuAccountRequest", (p) => account.requestChips(p), "zr-mi-reset", logged()),
      yes("CanSuspend") ? item(t("LobbyMenuAccountSuspend"), () => account.showSuspend(), { disabled: !logged(), id: "zr-mi-suspend" }) : null,
      app.session?.AccountURL ? item(t("LobbyMenuAccountCustom"), () => account.openSiteUrl(app.session.AccountURL, app.player)) : null,
    ]],
    ["LobbyMenuOptions", "zr-menu-options", () => [
      item(document.fullscreenElement ? t("LobbyMenuOptionsNoFullScreen") : t("LobbyMenuOptionsFullScreen"), toggleFullscreen),
      (language().count > 0) ? item(t("LobbyMenuOptionsLanguage"), () => account.showLanguage(), { id: "zr-mi-language" }) : null,
      item(t("LobbyMenuOptionsDisplay"), () => account.showDisplaySettings(), { id: "zr-mi-display" }),
      item(t("LobbyMenuOptionsSound"), () => account.showSounds(), { id: "zr-mi-sound" }),
      { separator: true },
      item(t("LobbyMenuOptionsSearch"), () => account.showPlayerSearch(), { id: "zr-mi-search" }),
      item(t("LobbyMenuOptionsNotes"), () => account.showNotes(), { disabled: !logged(), id: "zr-mi-notes" }),
    ]],
    ["LobbyMenuHelp", "zr-menu-help", () => [
      item(t("LobbyMenuHelpNews"), () => app.request("News", {}), { id: "zr-mi-news" }),
      item(t("LobbyMenuHelpFAQ"), () => app.request("FAQ", {}), { id: "zr-mi-faq" }),
      item(t("H6Caption"), () => account.showSixPlusRules()),
      item(t("LobbyMenuHelpContact"), () => account.showContact(), { id: "zr-mi-contact" }),
      !isYes(app.session?.RemoveAbout) ? item(t("LobbyMenuHelpAbout"), () => account.showAbout()) : null,
    ]],
  ];
  ui.menuObjs = [];
  for (const [key, id, items] of menus) {
    const m = dropdown(t(key), items, { id });
    m.key = key;
    ui.menuObjs.push(m);
    ui.menus.append(m.root);
  }
}


function currencyItems(flag, key, fn, id, logged) {
  const one = app.yes(flag), two = app.yes(flag + "2");
  if (!one && !two) return [];
  if (!two) return [{ label: t(key), onClick: () => fn(true), disabled: !logged, id }];
  const out = [];
  if (one) out.push({ label: t(key) + ": " + bare(t(key + "1")), onClick: () => fn(true), disabled: !logged, id: id + "1" });
  out.push({ label: t(key) + ": " + bare(t(key + "2")), onClick: () => fn(false), disabled: !logged, id: id + "2" });
  return out;
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
}

function renderTop() {
  for (const m of ui.menuObjs || []) m.setLabel(t(m.key));
  ui.site.textContent = app.session?.Site || "";
  clear(ui.user);
  if (app.player) {
    ui.user.append(
      el("button", { type: "button", class: "zr-user-chip", id: "zr-user-chip", title: t("LobbyMenuAccountBalance"), onclick: () => account.showBalance() },
        el("span", { class: "zr-user-name", text: app.player }), ui.balance = el("span", { class: "zr-user-balance", id: "zr-user-balance" })),
      el("button", { type: "button", class: "zr-button zr-small", id: "zr-logout", text: t("LobbyButtonLogout"), onclick: () => account.logOut() }));
  } else {
    ui.user.append(el("button", { type: "button", class: "zr-button zr-primary zr-small", id: "zr-login-button", text: t("LobbyButtonLogin"), onclick: () => account.showLogin() }));
    if (app.yes("NewAccounts")) ui.user.append(el("button", { type: "button", class: "zr-button zr-small zr-hide-phone", id: "zr-create-button", text: bare(t("LobbyMenuAccountCreate")), onclick: () => account.showAccountForm(false) }));
  }
  if (app.player) showBalanceChip();
  if (app.session?.Site) document.title = app.session.Site;
}

function applyLook(s) {
  const map = {
    "--zr-bg": s.BackgroundColor, "--zr-window": s.WindowColor, "--zr-window-text": s.WindowTextColor,
    "--zr-button": s.ButtonColor, "--zr-button-border": s.ButtonBorderColor, "--zr-button-text": s.ButtonTextColor,
    "--zr-button-disabled": s.ButtonDisabledColor, "--zr-list": s.ListColor, "--zr-list-text": s.ListTextColor, "--zr-list-disabled": s.ListDisabledColor,
  };
  for (const [k, v] of Object.entries(map)) if (/^#[0-9a-fA-F]{3,8}$/.test(String(v || ""))) ui.root.style.setProperty(k, v);
  const p = app.params;
  if (p.fontFamily) ui.root.style.setProperty("--zr-font", p.fontFamily + ", system-ui, sans-serif");
  // The page's look settings: the buttons' corner radius (a CSS length), the table banners'
  // shift up or down (pixels, -100 to 100) and gradients or a flat look.
  const radius = String(p.buttonRadius ?? "").trim();
  const radiusOk = /^\d+(\.\d+)?(px|em|rem|%)?$/.test(radius);
  if (radiusOk) ui.root.style.setProperty("--zr-button-radius", /\d$/.test(radius) ? radius + "px" : radius);
  ui.root.classList.toggle("zr-radius", radiusOk);
  const shift = Number(p.bannerOfs);
  if (Number.isFinite(shift)) ui.root.style.setProperty("--zr-banner-shift", Math.max(-100, Math.min(100, shift)) + "px");
  ui.root.classList.toggle("zr-flat", p.gradients !== undefined && !isYes(p.gradients));
  applyFontSize();
}

function applyFontSize() {
  const p = app.params;
  const size = { Small: p.fontSmall, Normal: p.fontNormal, Large: p.fontLarge }[app.setting("FontSize") || "Normal"];
  if (Number(size) > 0) ui.root.style.setProperty("--zr-font-size", Math.max(11, Math.min(22, Number(size) + 3)) + "px");
  else ui.root.style.removeProperty("--zr-font-size");
  const asked = String(app.params.guiMode || "").toLowerCase();
  const mode = app.setting("Interface") || (asked === "mobile" ? "Mobile" : asked === "desktop" ? "Desktop" : "Auto");
  ui.root.classList.toggle("zr-force-mobile", mode === "Mobile");
  ui.root.classList.toggle("zr-force-desktop", mode === "Desktop");
}

// ---- connection state -----------------------------------------------------------------

function onState(state, detail = {}) {
  ui.root.dataset.conn = state;
  if (ui.splash) {
    const text = document.getElementById("connect_text");
    if (text) {
      text.textContent = detail.text || app.params.connectMsg || "";
      text.style.color = detail.text ? "#b3261e" : app.params.connectTextColor || "";
    }
  }
  ui.status.className = "zr-status zr-status-" + state;
  const label = { connecting: app.params.connectMsg, connected: "", reconnecting: app.params.connectMsg, closed: app.params.connectError }[state] || "";
  ui.status.textContent = state === ConnState.Connected ? "\u25cf" : "\u25cf " + (label || "");
  ui.status.title = state === ConnState.Connected ? t("ConnectTitle") + ": OK" : label || "";
  if (state === ConnState.Reconnecting || (state === ConnState.Connecting && detail.text)) {
    showBanner(el("span", { class: "zr-spinner" }), " ", t("ConnectTitle") + ": " + (app.params.connectMsg || ""));
  } else if (state === ConnState.Connected) {
    hideBanner();
    if (ui.splash) {
      ui.splash.remove();
      ui.splash = null;
    }
    const area = document.getElementById("client_div");
    if (area) area.style.backgroundImage = "none";
    // The server answers "Reconnect" with the lists and the tables but no balance: ask at
    // once with the poll's own request rather than leave the chip empty for a minute.
    if (detail.reconnected && app.player) app.request("Balance", {});
  } else if (state === ConnState.Closed) {
    hideBanner();
    closeAllDialogs();
    if (app.tables && app.tables.closeAll) app.tables.closeAll();
    app.login = null;
    app.seed = "";
    app.emit("logout", {});
    renderTop();
    // Refused before any session (a changed site password, say): the player may give the
    // site password again with the retry.
    const sitePw = !app.session && detail.markup ? el("input", { type: "password", class: "zr-input", id: "zr-site-password", "aria-label": t("PasswordTitle") }) : null;
    // Refused before any session there are no texts yet: the page's title and a symbol.
    openDialog({
      title: tOr("ConnectTitle", document.title), id: "zr-connection-lost",
      body: [el("div", { class: "zr-message" }, markup(detail.text || app.params.connectError || "")), sitePw ? el("div", { class: "zr-field" }, el("label", { text: t("PasswordTitle") }), sitePw) : null],
      buttons: [{ label: tOr("ConnectRetry", "\u21bb"), primary: true, onClick: () => {
        if (sitePw && sitePw.value) {
          const u = new URL(window.location.href);
          u.searchParams.set("SitePassword", sitePw.value);
          window.location.href = u.toString();
        } else window.location.reload();
      } }],
    });
  }
}

function showBalanceChip() {
  if (ui.balance && app.lastBalance) ui.balance.textContent = formatMoney(app.lastBalance.Available, app.mask(true), app.decimalUSA);
}

function showBanner(...parts) {
  clear(ui.banner).append(...parts);
  ui.banner.hidden = false;
}

function hideBanner() {
  ui.banner.hidden = true;
}

// ---- packets --------------------------------------------------------------------------

function registerHandlers() {
  app.on("Language", (p) => {
    lastLanguage = p;
    setLanguagePacket(p);
    if (p.FontFamily) ui.root.style.setProperty("--zr-font", p.FontFamily + ", system-ui, sans-serif");
    app.emit("texts", {});
    renderTop();
  });
  app.on("Session", (p) => {
    app.session = p;
    ui.root.classList.remove("zr-nosession");
    ui.root.dataset.session = p.ID || "";
    applyLook(p);
    renderTop();
    app.emit("texts", {});
    if (loginAfterRestart) {
      const { player, error } = loginAfterRestart;
      loginAfterRestart = null;
      if (player) account.showLogin({ player, error });
      else if (error) messageBox(t("DialogMessage"), error);
    } else autoLogin();
  });
  app.on("RefreshTables", () => {
    const reopen = pendingTables;
    pendingTables = [];
    for (const w of reopen) app.emit("openTable", { Table: w.Table, Type: w.Type, Password: "" });
  });
  app.on("Login", (p) => {
    if (p.Status !== "Ok") return;
    app.login = p;
    closeLoginDialogs();
    renderTop();
    app.emit("login", { Player: p.Player });
    refreshBalance();
  });
  app.on("PlayerSettings", (p) => {
    let stored = p.Settings;
    if (typeof stored === "string") {
      try { stored = JSON.parse(stored); } catch { stored = {}; }
    }
    if (stored && typeof stored === "object") {
      for (const [k, v] of Object.entries(stored)) app.settings[k] = typeof v === "string" ? v : String(v);
    }
    applyFontSize();
    app.emit("settings", {});
  });
  app.on("PlayerNotes", (p) => {
    app.notes.clear();
    const subjects = Array.isArray(p.Subject) ? p.Subject : [];
    subjects.forEach((s, i) => app.notes.set(String(s).toLowerCase(), { Subject: String(s), Color: String(p.Color?.[i] ?? "0"), Chat: String(p.Chat?.[i] ?? "Yes"), Note: String(p.Note?.[i] ?? "") }));
    app.emit("notes", {});
  });
  // Someone else arriving in the room (a change packet, not the whole list).
  app.on("Logins", (p) => {
    if (p.Clear === "Yes" || !app.player) return;
    if ((p.Player || []).some((n) => String(n).toLowerCase() !== app.player.toLowerCase())) playSound("login");
  });
  // A seat taken or left moves chips between the account and the table: the chip follows.
  app.on("TablesSitting", (p) => {
    app.sitting = Array.isArray(p.Tables) ? p.Tables.map(String) : [];
    if (app.player) refreshBalance();
  });
  app.on("TablesWaiting", (p) => { app.waiting = Array.isArray(p.Tables) ? p.Tables.map(String) : []; });
  app.on("Permissions", (p) => { if (app.login) app.login.Permissions = p.Permissions; });
  app.on("News", (p) => messageBox(t("NewsTitle"), p.Text || "", { id: "zr-news" }));
  app.on("FAQ", (p) => messageBox(t("FAQTitle"), p.Text || "", { id: "zr-faq" }));
  app.on("Message", (p) => {
    // Messages for a table window are the table's; disconnect messages end the session
    // (the connection shows them).
    if (p.Table || isYes(p.Disconnect)) return;
    messageBox(p.Title || t("DialogMessage"), p.Text || "");
    if (app.player) refreshBalance();
  });
  app.on("MessageAddon", (p) => { if (!p.Table) messageBox(p.Title || t("DialogMessage"), p.Text || ""); });
  app.on("Balance", (p) => {
    app.lastBalance = p;
    showBalanceChip();
  });
  app.on("@loggingOut", () => {
    // The session ends with the logout: its tables go too, and nothing is kept for a reload.
    clearResume();
    pendingTables = [];
    if (app.tables && app.tables.closeAll) app.tables.closeAll();
    app.login = null;
    app.lastBalance = null;
    app.seed = "";
    app.notes.clear();
    app.sitting = [];
    app.waiting = [];
    closeAllDialogs();
    app.emit("logout", {});
    renderTop();
    app.conn.restart();
  });
  app.on("@settings", () => { renderTop(); });
  app.on("@notes", () => app.emit("settings", {}));
  app.on("@startCode", (p) => account.showStartCode(p.Table, p.Type));
  // The lobby asks for a table; the table windows open it (or, without them, the request
  // goes out and the server's "OpenTable" answer is theirs to show).
  app.on("@openTable", (p) => {
    if (app.tables && app.tables.open) app.tables.open(p.Table, p.Type, p.Password || "");
    else app.request("OpenTable", { Table: p.Table, Type: p.Type, Password: p.Password || "" });
  });
  app.on("@profile", (p) => account.showProfile(p.Player));
  app.on("@waitList", (p) => joinList(p));
  app.on("RegisterRequest", (p) => account.showRegister(p, { nextRun: nextRunTable !== "" && nextRunTable === String(p.Table) }));
}

// Joining a ring table's waiting list or a tournament: a password-protected game asks for
// its password first; a tournament shows its terms ("RegisterRequest") before it registers,
// saying so when the registration is for the run after the one under way.
let nextRunTable = "";
async function joinList(p) {
  if (!p.Join) {
    app.request("Unregister", { Table: p.Table, Type: p.Type });
    return;
  }
  if (p.Type !== "R") {
    nextRunTable = p.NextRun ? String(p.Table) : "";
    app.request("RegisterRequest", { Table: p.Table, Type: "T" });
    return;
  }
  let password = "";
  if (p.Password) {
    password = await account.askPassword(p.Table);
    if (password === null) return;
  }
  app.request("Register", { Table: p.Table, Type: "R", Password: password });
}

function closeLoginDialogs() {
  for (const id of ["zr-login", "zr-reset"]) {
    const d = document.getElementById(id);
    if (d) d.closest(".zr-overlay")?.remove();
  }
}

let balanceTimer = null;
function refreshBalance() {
  clearTimeout(balanceTimer);
  balanceTimer = setTimeout(() => { if (app.player) app.request("Balance", {}); }, 300);
}

let autoTried = false;
async function autoLogin() {
  if (autoTried) return;
  autoTried = true;
  const p = app.params;
  if (p.loginName && p.sessionKey) {
    const r = await account.logInWithKey(p.loginName, p.sessionKey);
    if (r && r.Status !== "Ok") account.showLogin({ player: p.loginName, error: r.Text || "" });
  } else if (p.loginName && p.loginPassword) {
    const r = await account.logIn(p.loginName, p.loginPassword);
    if (r.Status !== "Ok") account.showLogin({ player: p.loginName, error: r.Text || "" });
  } else if (String(app.session?.Lurking || "Yes").toLowerCase() === "no") {
    account.showLogin();
  }
  // A link that names a table opens it (the table windows answer "@openTable").
  if (p.tableName) app.emit("openTable", { Table: p.tableName, Type: p.tableType || "R", Password: p.tablePassword || "", Delimiter: p.tableDelimiter || "" });
}

// ---- table windows --------------------------------------------------------------------

// What the table windows get from the rest of the client: attach them with
// `app.tables = attach(tableClient())`, where the attached object answers handle(packet)
// (true for a table window's packet, which the lobby then never sees) and open(table, type,
// password).
export function tableClient() {
  return {
    send: (fields) => app.request(fields.Response, Object.fromEntries(Object.entries(fields).filter(([k]) => k !== "Response"))),
    me: () => app.player,
    seed: () => app.seed,
    text: (key) => (hasText(key) ? t(key) : undefined),
    settings: () => ({ ...app.pset, ...app.settings }),
    saveSettings: (changes) => {
      Object.assign(app.settings, changes);
      if (app.player) app.request("PlayerSettings", { Settings: JSON.stringify(changes) });
      app.emit("settings", {});
    },
    digest: (text) => sha256Hex(text),
    // The money in the top bar is asked for after what changes it, never on a timer (a
    // request counts as an action and would keep an idle page's session alive): chips
    // added, the end of a hand he was dealt into (once, never for a hand he sits out), the
    // lobby shown again.
    onChipsAdded: () => { if (app.player) refreshBalance(); },
    onHandEnd: () => { if (app.player) refreshBalance(); },
    onLobbyShown: () => { if (app.player) refreshBalance(); },
    // The lobby's messages (a registration's confirmation) must not stay modal over the
    // Ready button of the tournament table that opens for him.
    onTourneyTable: () => closeNotices(),
    container: ui.main,
  };
}

// Older hooks on the entry function, for tools and tests that drive the client directly.
function exposeOnEntry(conn) {
  const entry = window.poker;
  entry.connection = conn;
  entry.loginWithKey = (player, key) => account.logInWithKey(player, key);
  for (const [name, get] of [["player", () => app.player], ["seed", () => app.seed], ["session", () => app.session], ["tables", () => app.tables]]) {
    Object.defineProperty(entry, name, { get, configurable: true });
  }
}

// ---- entry ----------------------------------------------------------------------------

function poker() {
  app.params = (typeof params === "object" && params) || {};
  app.pset = (typeof pset === "object" && pset) || {};
  app.settings = { ...loadLocalSettings() };
  buildFrame();
  registerHandlers();
  const conn = new Connection(app.params, {
    onPacket: (packet) => app.dispatch(packet),
    onState,
    computerId,
    identity: () => ({ player: app.player, seed: app.seed }),
    onSessionLost: sessionLost,
    holdRestart,
  });
  watchInput();
  app.conn = conn;
  app.tables = attachTables(tableClient());
  exposeOnEntry(conn);
  onState(ConnState.Connecting);
  const kept = takeResume();
  // The language is fixed when a session is made: a page asking for another one (the
  // language menu reloads it) starts a new session and asks for the password again.
  if (kept && kept.asked === String(app.params.language ?? "")) resume(kept, conn);
  else if (kept) loginAfterRestart = { player: kept.login.Player, error: "" };
  window.addEventListener("pagehide", saveResume);
  conn.open();
}

app.account = account;
window.poker = poker;
// Tests and the table windows reach the client's state through here.
window.pokerClient = app;
