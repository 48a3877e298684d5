// The console's shell: login, navigation, the status bar, the activity list and the
// connection state. Views are built on first use and re-ask for their lists after a drop.
import { el, clear, button, formatKB, touchScreen } from "./dom.js";
import { Connection, messageText } from "./connection.js";
import { Activity, setDialogLayer, openDialog, formDialog, confirmDialog, messageDialog, topDialog } from "./ui.js";
import { classifyMessage } from "./messages.js";
import { overviewView } from "./views/overview.js";
import { objectView, RING, TRNY, ACCT } from "./views/objects.js";
import { connectionsView, consolesView } from "./views/connections.js";
import { logsView } from "./views/logs.js";
import { blacklistView, mailView } from "./views/lists.js";
import { settingsView } from "./views/settings.js";
import { languagesView } from "./views/languages.js";
import { rightsView } from "./views/rights.js";
import { systemView } from "./views/system.js";

const VIEWS = [
  { id: "overview", title: "Overview", key: "o", make: overviewView },
  { id: "ring", title: "Ring games", key: "r", make: (ctx) => objectView(ctx, RING) },
  { id: "trny", title: "Tournaments", key: "t", make: (ctx) => objectView(ctx, TRNY) },
  { id: "accounts", title: "Accounts", key: "a", make: (ctx) => objectView(ctx, ACCT) },
  { id: "players", title: "Players online", key: "p", make: connectionsView },
  { id: "consoles", title: "Consoles", key: "c", make: consolesView },
  { id: "logs", title: "Logs", key: "l", make: logsView },
  { id: "blacklist", title: "Blacklist", key: "b", make: blacklistView },
  { id: "mail", title: "E-mail lists", key: "m", make: mailView },
  { id: "settings", title: "Settings", key: "s", make: settingsView },
  { id: "languages", title: "Languages", key: "g", make: languagesView },
  { id: "rights", title: "Rights", key: "h", make: rightsView },
  { id: "system", title: "System", key: "y", make: systemView },
];

export function startConsole(root, params) {
  const scheme = params.useSSL === "Yes" ? "wss://" : "ws://";
  // An IPv6 host already comes in brackets from the browser.
  const host = location.hostname.includes(":") && !location.hostname.startsWith("[") ? "[" + location.hostname + "]" : location.hostname;
  const conn = new Connection({
    url: scheme + host + ":" + params.wsPort + "/admin",
    storage: globalThis.sessionStorage || null,
  });

  // ---- layout ----------------------------------------------------------------------------
  const loginUser = el("input", { type: "text", id: "login-user", autocomplete: "username", value: "Administrator", spellcheck: "false" });
  const loginPass = el("input", { type: "password", id: "login-password", autocomplete: "current-password" });
  const loginMsg = el("div", { class: "login-msg", role: "alert" });
  const loginBtn = el("button", { type: "submit", class: "primary", id: "login-button" }, "Log in");
  const loginForm = el("form", { class: "login-box", autocomplete: "on" },
    el("div", { class: "login-title" }, el("img", { src: "AdminImage?Name=MobileIcon", alt: "" }), el("span", { text: "Poker Corvane Admin" })),
    el("label", null, el("span", { text: "User name" }), loginUser),
    el("label", null, el("span", { text: "Password" }), loginPass),
    loginMsg, loginBtn);
  const loginScreen = el("div", { class: "login-screen" }, loginForm);

  const nav = el("nav", { class: "nav", "aria-label": "Views" });
  const main = el("main", { class: "main" });
  const activityList = el("div", { class: "act-list" });
  const toasts = el("div", { class: "toasts", "aria-live": "polite" });
  const connDot = el("span", { class: "conn-dot" });
  const connText = el("span", { class: "conn-text" });
  const statusCells = {};
  const statusBar = el("footer", { class: "statusbar" },
    el("span", { class: "sb-conn" }, connDot, connText),
    ["Server", "Logins", "Seats", "Ring", "Trny", "CPU", "Memory", "Threads", "Up"].map((k) => {
      statusCells[k] = el("b");
      return el("span", { class: "sb-item", title: k }, k + " ", statusCells[k]);
    }),
    el("span", { class: "sb-problem", role: "alert", hidden: true }),
    el("span", { class: "sb-fill" }),
    el("span", { class: "sb-user" }));
  const serverBtn = button("Start server", () => toggleServer(), { class: "primary", id: "server-toggle" });
  const head = el("header", { class: "topbar" },
    el("span", { class: "brand" }, el("img", { src: "AdminImage?Name=MobileIcon", alt: "" }), "Poker Corvane Admin"),
    el("span", { class: "view-title" }),
    el("span", { class: "top-fill" }),
    serverBtn,
    button("Lobby message\u2026", () => lobbyMessage(), { id: "lobby-message" }),
    button("Activity", () => document.body.classList.toggle("show-activity"), { title: "Show what was done (Alt+Z); ? lists the keys" }),
    button("Log out", () => logout(), { id: "logout" }));
  const activityPane = el("aside", { class: "activity", "aria-label": "Activity" },
    el("div", { class: "pane-head" }, el("span", { text: "Activity" }), button("\u00d7", () => document.body.classList.remove("show-activity"), { class: "dlg-x" })),
    activityList);
  const shell = el("div", { class: "shell" }, head, el("div", { class: "body" }, nav, main, activityPane), statusBar);
  const banner = el("div", { class: "banner", role: "status" });
  const dialogs = el("div", { class: "dialogs" });
  clear(root).append(loginScreen, shell, banner, toasts, dialogs);
  setDialogLayer(dialogs);
  const activity = new Activity(activityList, toasts);

  // ---- context for the views -------------------------------------------------------------
  const ctx = {
    conn,
    user: "",
    running: false,
    logMax: 500,
    status: {},
    note: (text, kind, opt) => activity.note(text, kind, opt),
    send(command, fields = {}, done) {
      const r = conn.send(command, fields);
      if (r === "held") activity.note((done || command) + " (held until the connection is back)", "info");
      else if (r === "dropped") activity.note("Not connected: " + (done || command) + " was not sent", "error");
      else if (done) activity.note(done, "sent");
      return r;
    },
    // Routes the next AdminMessage to a waiting dialog instead of a toast.
    expectMessage: null,
    statusListeners: new Set(),
    onStatus(fn) { this.statusListeners.add(fn); },
    dialogs: { openDialog, formDialog, confirmDialog, messageDialog },
    show: (id) => showView(id),
  };

  // ---- views -------------------------------------------------------------------------------
  const built = new Map();
  let currentView = null;
  for (const v of VIEWS) {
    const a = el("a", { href: "#" + v.id, class: "nav-item", dataset: { view: v.id }, title: v.title + " (Alt+" + v.key.toUpperCase() + ")" },
      el("span", { text: v.title }), el("kbd", { text: v.key.toUpperCase() }));
    a.addEventListener("click", (e) => { e.preventDefault(); showView(v.id); });
    nav.appendChild(a);
  }

  function showView(id) {
    const def = VIEWS.find((v) => v.id === id) || VIEWS[0];
    if (currentView === def.id && built.has(def.id)) return;
    if (currentView && built.has(currentView)) {
      const cur = built.get(currentView);
      cur.el.hidden = true;
      if (cur.hide) cur.hide();
    }
    let view = built.get(def.id);
    if (!view) {
      view = def.make(ctx);
      built.set(def.id, view);
      main.appendChild(view.el);
      if (view.init) view.init();
    }
    view.el.hidden = false;
    if (view.show) view.show();
    currentView = def.id;
    for (const a of nav.children) a.classList.toggle("active", a.dataset.view === def.id);
    head.querySelector(".view-title").textContent = def.title;
    ctx.viewTitle = def.title;
    retitle();
    if (location.hash !== "#" + def.id) history.replaceState(null, "", "#" + def.id);
    // Keys work in a view at once; on a touch screen the focus would bring up the keyboard.
    const focus = touchScreen() ? null : view.el.querySelector(".grid-wrap, input.filter");
    if (focus && !topDialog()) focus.focus({ preventScroll: true });
  }

  // ---- server packets ----------------------------------------------------------------------
  conn.on("AdminMessage", (p) => {
    const text = messageText(p.Message);
    // Another administrator's message is a dialog of its own, never a dialog's answer.
    if (text.startsWith("Message from ")) {
      messageDialog("Message", text.split("\n"));
      activity.note(text, "info", { toast: false });
      return;
    }
    if (ctx.expectMessage) {
      const f = ctx.expectMessage;
      ctx.expectMessage = null;
      if (f(text) === true) return;
    }
    const kind = classifyMessage(text);
    if (!ctx.user) { loginMsg.textContent = text; loginReady(); return; }
    const lines = text.split("\n");
    activity.note(text, kind);
    if (lines.length > 6) messageDialog(kind === "error" ? "Server reply" : "Result", lines);
  });

  conn.on("StatusUpdate", (p) => {
    ctx.status = p;
    ctx.running = p.Running === "Yes";
    statusCells.Server.textContent = ctx.running ? "Online" : "Offline";
    statusCells.Server.className = ctx.running ? "on" : "off";
    statusCells.Logins.textContent = p.Logins ?? "";
    statusCells.Seats.textContent = p.FilledSeats ?? "";
    statusCells.Ring.textContent = p.RunningRing ?? "";
    statusCells.Trny.textContent = p.RunningTrny ?? "";
    statusCells.CPU.textContent = Number(p.CPU).toFixed(1) + "%";
    statusCells.Memory.textContent = formatKB(p.Memory);
    statusCells.Threads.textContent = p.Threads ?? "";
    statusCells.Up.textContent = p.UpTime ?? "";
    // A log the server cannot write: said here for as long as it lasts.
    const problem = statusBar.querySelector(".sb-problem");
    problem.textContent = p.LogProblem || "";
    problem.hidden = !p.LogProblem;
    serverBtn.textContent = ctx.running ? "Stop server" : "Start server";
    serverBtn.classList.toggle("danger", ctx.running);
    serverBtn.classList.toggle("primary", !ctx.running);
    serverBtn.disabled = false;
    retitle();
    for (const fn of ctx.statusListeners) fn(p);
  });

  conn.on("ServerInfo", (p) => {
    ctx.serverInfo = p;
    if (Number(p.LogMax) > 0) ctx.logMax = Number(p.LogMax);
  });

  conn.on("ConnectionsDebug", (p) => {
    openDialog({ title: "Debug information of " + (p.ID || "?"), wide: true,
      body: el("pre", { class: "debug-text", text: typeof p.Info === "string" ? p.Info : JSON.stringify(p.Info, null, 2) }),
      buttons: [{ label: "Close", value: null, primary: true }] });
  });

  conn.onState((state, info) => {
    document.body.dataset.conn = state;
    connDot.className = "conn-dot conn-" + state;
    connText.textContent = { online: "Connected", reconnecting: "Reconnecting\u2026", connecting: "Connecting\u2026", out: "Not connected" }[state];
    if (state === "online") {
      banner.textContent = "";
      banner.classList.remove("show");
      if (info.fresh || !ctx.user) enter(info);
      else if (info.resumed) {
        activity.note("Connection restored", "ok");
        resync();
      }
    } else if (state === "reconnecting" && ctx.user) {
      banner.textContent = "Connection lost \u2014 reconnecting\u2026 Your commands are kept and sent when it is back.";
      banner.classList.add("show");
    } else if (state === "out") {
      banner.classList.remove("show");
      loginReady();
      if (ctx.user) leave(info.message);
      else if (info.message) loginMsg.textContent = info.message;
    }
  });

  // The tab's title tells the view and whether the game server runs, also from another tab.
  const baseTitle = document.title;
  function retitle() {
    const state = ctx.status.Running ? (ctx.running ? "Online" : "Offline") : "";
    document.title = [ctx.viewTitle, state].filter(Boolean).join(" \u00b7 ") + (ctx.viewTitle ? " \u2014 " : "") + baseTitle;
  }

  function enter(info) {
    ctx.user = conn.user;
    document.body.classList.add("logged-in");
    statusBar.querySelector(".sb-user").textContent = conn.user + " \u00b7 " + conn.sessionID;
    loginMsg.textContent = "";
    loginReady();
    conn.send("ServerInfo");
    conn.send("StatusUpdate");
    activity.note("Logged in as " + conn.user, "ok", { toast: false });
    if (info.resumed) resync();
    const first = (location.hash || "").slice(1);
    currentView = null;
    showView(VIEWS.some((v) => v.id === first) ? first : "overview");
  }

  function resync() {
    conn.send("ServerInfo");
    conn.send("StatusUpdate");
    for (const v of built.values()) if (v.init) v.init();
  }

  function leave(message) {
    ctx.user = "";
    document.body.classList.remove("logged-in");
    for (const v of built.values()) { v.el.remove(); if (v.destroy) v.destroy(); }
    built.clear();
    currentView = null;
    ctx.viewTitle = "";
    document.title = baseTitle;
    loginMsg.textContent = message || "";
    loginPass.value = "";
    loginPass.focus();
  }

  function logout() {
    conn.logout();
  }

  loginForm.addEventListener("submit", (e) => {
    e.preventDefault();
    const user = loginUser.value.trim();
    if (!user) { loginMsg.textContent = "Enter a user name"; return; }
    loginMsg.textContent = "";
    loginBtn.disabled = true;
    loginBtn.textContent = "Logging in\u2026";
    const pw = loginPass.value;
    loginPass.value = "";
    conn.login(user, pw);
    setTimeout(loginReady, 8000);
  });

  function loginReady() {
    loginBtn.disabled = false;
    loginBtn.textContent = "Log in";
  }

  async function toggleServer() {
    if (ctx.running) {
      const ok = await confirmDialog("Stop the game server", "Stop the game server? Players can no longer play until it is started again.", { ok: "Stop server", danger: true });
      if (!ok) return;
      serverBtn.disabled = true;
      ctx.send("ServerStop", {}, "Stopping the game server\u2026");
    } else {
      serverBtn.disabled = true;
      ctx.send("ServerStart", {}, "Starting the game server\u2026");
    }
    setTimeout(() => { serverBtn.disabled = false; }, 3000);
  }

  async function lobbyMessage() {
    const v = await formDialog({ title: "Message to the lobby chat", ok: "Send",
      fields: [{ name: "Message", label: "Message", type: "textarea", rows: 3 }],
      validate: (v) => (v.Message.trim() ? "" : "Write a message") });
    if (v) ctx.send("LobbyMessage", { Message: v.Message });
  }

  document.addEventListener("keydown", (e) => {
    if (!ctx.user) return;
    if (e.altKey && !e.ctrlKey && !e.metaKey && !topDialog()) {
      const k = e.key.toLowerCase();
      if (k === "z") { e.preventDefault(); document.body.classList.toggle("show-activity"); return; }
      const v = VIEWS.find((x) => x.key === k);
      if (v) { e.preventDefault(); showView(v.id); }
    } else if (e.key === "?" && !topDialog() && !/INPUT|TEXTAREA|SELECT/.test(document.activeElement.tagName)) {
      e.preventDefault();
      messageDialog("Keyboard", [
        "Alt + the letter beside a view: open that view",
        "/ : filter the view's list",
        "Arrow keys: move in a list (Shift to select several), Ctrl+A selects all, Escape clears",
        "Enter: edit the selected row \u00b7 Insert: add \u00b7 Delete: remove",
        "In a dialog: Enter or Ctrl+Enter saves, Escape cancels",
        "Alt+Z: the list of everything done in this console",
      ]);
    } else if (e.key === "/" && !topDialog() && !/INPUT|TEXTAREA|SELECT/.test(document.activeElement.tagName)) {
      const f = currentView && built.get(currentView).el.querySelector("input.filter");
      if (f) { e.preventDefault(); f.focus(); f.select(); }
    }
  });

  // A reloaded tab picks its session up again.
  if (!conn.resume()) loginPass.focus();
  return { conn, ctx };
}

