// The console's one WebSocket: logs in, keeps the session, comes back after a drop with the
// reconnect token of the login, and holds commands made while the line is down until it is
// back, so nothing the operator did is lost.
import { loginPacket } from "./proof.js";

const RESUME_KEY = "pcConsoleResume";
const SILENCE_MS = 50000;   // the server pings an idle console every 20 s
const ANSWER_MS = 6000;     // a refused reconnect is not answered at all
const OUTBOX_MAX = 500;

export class Connection {
  constructor({ url, WebSocketImpl = globalThis.WebSocket, storage = null,
                timers = { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t) },
                random } = {}) {
    this.url = url;
    this.WS = WebSocketImpl;
    this.storage = storage;
    this.timers = timers;
    this.random = random;
    this.ws = null;
    this.state = "out";        // out | connecting | online | reconnecting
    this.user = "";
    this.sessionID = "";
    this.token = "";
    this.password = null;
    this.outbox = [];
    this.handlers = new Map();
    this.stateListeners = new Set();
    this.attempts = 0;
    this.retryTimer = null;
    this.answerTimer = null;
    this.silenceTimer = null;
  }

  on(command, fn) {
    if (!this.handlers.has(command)) this.handlers.set(command, new Set());
    this.handlers.get(command).add(fn);
    return () => this.handlers.get(command).delete(fn);
  }

  onState(fn) { this.stateListeners.add(fn); return () => this.stateListeners.delete(fn); }

  setState(state, info = {}) {
    this.state = state;
    for (const fn of this.stateListeners) fn(state, info);
  }

  emit(packet) {
    const set = this.handlers.get(packet.Command);
    if (set) for (const fn of [...set]) fn(packet);
    const any = this.handlers.get("*");
    if (any) for (const fn of [...any]) fn(packet);
  }

  // ---- socket ------------------------------------------------------------------------

  open(onOpen) {
    this.dropSocket();
    const ws = new this.WS(this.url);
    this.ws = ws;
    ws.onopen = () => { if (this.ws === ws) { this.watch(); onOpen(); } };
    ws.onmessage = (e) => { if (this.ws === ws) this.receive(e.data); };
    ws.onclose = () => { if (this.ws === ws) this.closed(); };
    ws.onerror = () => {};
  }

  dropSocket() {
    const ws = this.ws;
    this.ws = null;
    this.timers.clear(this.silenceTimer);
    if (ws) {
      ws.onopen = ws.onmessage = ws.onclose = ws.onerror = null;
      try { ws.close(); } catch (e) { /* already gone */ }
    }
  }

  // A line that went quiet (a dead peer behind a router) is treated as dropped.
  watch() {
    this.timers.clear(this.silenceTimer);
    this.silenceTimer = this.timers.set(() => { if (this.ws) { this.dropSocket(); this.closed(); } }, SILENCE_MS);
  }

  write(obj) {
    if (!this.ws || this.ws.readyState !== 1) return false;
    this.ws.send(JSON.stringify(obj));
    return true;
  }

  receive(text) {
    this.watch();
    let p;
    try { p = JSON.parse(text); } catch (e) { return; }
    if (!p || typeof p.Command !== "string") return;
    switch (p.Command) {
      case "AdminLoginSalt":
        this.sessionID = p.SessionID;
        this.user = p.UserName;
        if (this.password !== null) {
          this.write({ ...loginPacket(p.UserName, this.password, p.Salt, this.random), SessionID: this.sessionID });
          this.password = null;
        }
        break;
      case "AdminLogin":
        this.user = p.UserName;
        this.token = p.Token || "";
        this.remember();
        this.attempts = 0;
        this.flush();
        this.setState("online", { fresh: true });
        break;
      case "AdminReconnect":
        this.timers.clear(this.answerTimer);
        this.sessionID = p.SessionID;
        this.user = p.UserName;
        this.attempts = 0;
        // What the operator did while the line was down goes first, then the views refresh.
        this.flush();
        this.setState("online", { resumed: true });
        break;
      case "AdminLogout":
        this.forget();
        this.dropSocket();
        this.setState("out", { message: messageText(p.Message) });
        break;
      default:
        break;
    }
    this.emit(p);
  }

  closed() {
    this.ws = null;
    this.timers.clear(this.silenceTimer);
    this.timers.clear(this.answerTimer);
    if ((this.state === "online" || this.state === "reconnecting") && this.token) {
      this.setState("reconnecting", { attempt: this.attempts });
      this.scheduleResume();
    } else if (this.state === "connecting") {
      this.password = null;
      this.setState("out", { message: "The server could not be reached." });
    }
  }

  scheduleResume() {
    this.timers.clear(this.retryTimer);
    const delay = Math.min(5000, 400 * 2 ** this.attempts);
    this.attempts++;
    this.retryTimer = this.timers.set(() => this.resume(), delay);
  }

  // ---- public --------------------------------------------------------------------------

  login(user, password) {
    this.forget();
    this.outbox = [];
    this.password = password;
    this.setState("connecting");
    const ask = () => this.write({ Command: "AdminLoginRequest", UserName: user, SessionID: this.sessionID });
    if (this.ws && this.ws.readyState === 1) ask(); else this.open(ask);
  }

  // Picks up a session after a drop or a page reload; false when there is nothing to resume.
  resume() {
    if (!this.token) this.recall();
    if (!this.token) return false;
    if (this.state !== "reconnecting") this.setState("reconnecting", { attempt: this.attempts });
    this.open(() => {
      this.write({ Command: "AdminReconnect", UserName: this.user, Hash: this.token });
      this.timers.clear(this.answerTimer);
      this.answerTimer = this.timers.set(() => {
        // A socket that opened but got no answer: the server no longer knows this login.
        this.forget();
        this.dropSocket();
        this.setState("out", { message: "The session could not be resumed; please log in again." });
      }, ANSWER_MS);
    });
    return true;
  }

  send(command, fields = {}) {
    const packet = { Command: command, ...fields };
    if (this.state === "online" && this.write({ ...packet, SessionID: this.sessionID })) return "sent";
    if (this.state === "out") return "dropped";
    if (this.outbox.length >= OUTBOX_MAX) this.outbox.shift();
    this.outbox.push(packet);
    return "held";
  }

  flush() {
    const held = this.outbox;
    this.outbox = [];
    for (const p of held) this.write({ ...p, SessionID: this.sessionID });
  }

  logout() {
    this.forget();
    this.outbox = [];
    this.timers.clear(this.retryTimer);
    this.dropSocket();
    this.setState("out", { message: "" });
  }

  // The token lives in this tab only (sessionStorage), never in lasting storage.
  remember() {
    if (!this.storage || !this.token) return;
    try { this.storage.setItem(RESUME_KEY, JSON.stringify({ user: this.user, token: this.token })); } catch (e) { /* private mode */ }
  }

  recall() {
    if (!this.storage) return;
    try {
      const v = JSON.parse(this.storage.getItem(RESUME_KEY) || "null");
      if (v && v.user && v.token) { this.user = v.user; this.token = v.token; }
    } catch (e) { /* unreadable: start afresh */ }
  }

  forget() {
    this.token = "";
    this.timers.clear(this.retryTimer);
    this.timers.clear(this.answerTimer);
    if (this.storage) try { this.storage.removeItem(RESUME_KEY); } catch (e) { /* ignore */ }
  }
}

export function messageText(m) {
  if (Array.isArray(m)) return m.join("\n");
  return m === undefined || m === null ? "" : String(m);
}
