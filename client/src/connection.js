// The client's WebSocket connection. It opens the session ("Session", PNum 1), numbers
// every request, answers "Ping", and when the socket drops it reconnects on its own with the
// session's ReconKey (and the password proof when logged in), keeping the packet numbers
// rising. The four close codes and "Disconnect" messages end it for good.
import { PacketCounter, buildRequest, parsePacket, kClientVersion, reconnectProof, isYes } from "./protocol.js";

export const ConnState = Object.freeze({
  Connecting: "connecting",
  Connected: "connected",
  Reconnecting: "reconnecting",
  Closed: "closed",
});

const kRetryDelays = [500, 1000, 2000, 3000, 5000, 8000];
const kReconnectAnswerMs = 8000;

export class Connection {
  // handlers: onPacket(packet), onState(state, detail), sessionFields() -> Session request
  // fields, identity() -> { player, seed } for the reconnect proof.
  constructor(params, handlers) {
    this.params = params;
    this.handlers = handlers;
    this.socket = null;
    this.counter = new PacketCounter();
    this.sessionId = "";
    this.reconKey = "";
    this.state = ConnState.Connecting;
    this.finished = false;
    this.attempt = 0;
    this.timer = null;
    this.awaitingReconnect = null;
    this.queue = [];
  }

  url() {
    const secure = this.params.useSSL === "Yes";
    const host = window.location.hostname.includes(":") ? "[" + window.location.hostname + "]" : window.location.hostname;
    return (secure ? "wss" : "ws") + "://" + host + ":" + this.params.packetPort + "/";
  }

  setState(state, detail) {
    this.state = state;
    if (this.handlers.onState) this.handlers.onState(state, detail);
  }

  open() {
    clearTimeout(this.timer);
    let socket;
    try {
      socket = new WebSocket(this.url());
    } catch (e) {
      this.dropped(1006);
      return;
    }
    this.socket = socket;
    const reconnecting = !!this.sessionId;
    socket.onopen = () => {
      if (socket !== this.socket) return;
      if (reconnecting) this.sendReconnect();
      else this.sendSession();
    };
    socket.onmessage = (ev) => {
      if (socket !== this.socket) return;
      const packet = parsePacket(ev.data);
      if (packet) this.received(packet);
    };
    socket.onclose = (ev) => {
      if (socket !== this.socket) return;
      this.socket = null;
      this.dropped(ev.code);
    };
  }

  sendSession() {
    this.counter.reset();
    this.write("Session", {
      Language: String(this.params.language ?? 0),
      SitePassword: this.params.sitePassword || "",
      PC: this.handlers.computerId ? this.handlers.computerId() : "",
      Version: kClientVersion,
    });
  }

  sendReconnect() {
    const who = this.handlers.identity ? this.handlers.identity() : { player: "", seed: "" };
    const fields = { Player: who.player || "", ReconKey: this.reconKey };
    if (who.player && who.seed) fields.PWHash = reconnectProof(who.seed, this.sessionId);
    this.write("Reconnect", fields);
    // The server answers a good reconnect with the lists (or at least keeps the socket); a
    // refused proof leaves the socket silent.
    clearTimeout(this.awaitingReconnect);
    this.awaitingReconnect = setTimeout(() => {
      if (this.state !== ConnState.Reconnecting || !this.socket) return;
      // Nobody logged in and no lurking: the server sends nothing back, the session is back.
      if (!who.player) {
        this.setState(ConnState.Connected, { reconnected: true });
        this.flush();
      } else this.fail("", true);
    }, kReconnectAnswerMs);
  }

  received(packet) {
    if (packet.Command === "Ping") {
      this.send("Pong", {});
    } else if (packet.Command === "Session") {
      this.sessionId = packet.ID || "";
      this.reconKey = packet.ReconKey || "";
      this.attempt = 0;
      this.setState(ConnState.Connected);
    } else if (this.state === ConnState.Reconnecting && !(packet.Command === "Message" && isYes(packet.Disconnect))) {
      this.attempt = 0;
      clearTimeout(this.awaitingReconnect);
      this.setState(ConnState.Connected, { reconnected: true });
      this.flush();
    }
    if (packet.Command === "Message" && isYes(packet.Disconnect)) {
      // The server ends the session: show its text, never reconnect.
      this.finished = true;
      this.handlers.onPacket(packet);
      this.setState(ConnState.Closed, { text: packet.Text || "", markup: true });
      return;
    }
    this.handlers.onPacket(packet);
  }

  dropped(code) {
    clearTimeout(this.awaitingReconnect);
    if (this.finished) return;
    const byCode = {
      4000: this.params.connectError4000,
      4001: this.params.connectError4001,
      4002: this.params.connectError4002,
      4003: this.params.connectError4003,
    };
    if (byCode[code] !== undefined) {
      this.fail(byCode[code] || this.params.connectError || "", false);
      return;
    }
    if (!this.sessionId) {
      // Never had a session: keep trying a fresh one, a little slower each time.
      this.setState(ConnState.Connecting, { text: this.params.connectError || "" });
    } else {
      this.setState(ConnState.Reconnecting);
    }
    const delay = kRetryDelays[Math.min(this.attempt, kRetryDelays.length - 1)];
    this.attempt++;
    this.timer = setTimeout(() => this.open(), delay);
  }

  fail(text, sessionLost) {
    this.finished = true;
    if (this.socket) {
      const s = this.socket;
      this.socket = null;
      try {
        s.close();
      } catch {
        // already closing
      }
    }
    this.setState(ConnState.Closed, { text: text || this.params.connectError || "", sessionLost });
  }

  // Starts over with a new session (after a logout, or when the player asks to retry).
  restart() {
    clearTimeout(this.timer);
    clearTimeout(this.awaitingReconnect);
    this.finished = false;
    this.sessionId = "";
    this.reconKey = "";
    this.attempt = 0;
    this.queue = [];
    if (this.socket) {
      const s = this.socket;
      this.socket = null;
      try {
        s.close();
      } catch {
        // already closing
      }
    }
    this.setState(ConnState.Connecting);
    this.open();
  }

  // Test and debug aid: drops the socket as a network failure would.
  drop() {
    if (this.socket) this.socket.close();
  }

  write(response, fields) {
    const text = buildRequest(response, fields, this.counter.next(), response === "Session" ? "" : this.sessionId);
    this.socket.send(text);
  }

  // Sends a request; while reconnecting it waits (a few) until the session is back. Takes
  // ("Name", { fields }) or one object whose Response names the request.
  send(response, fields = {}) {
    if (response && typeof response === "object") {
      const { Response: name, ...rest } = response;
      return this.send(name, rest);
    }
    if (this.socket && this.socket.readyState === WebSocket.OPEN && this.state === ConnState.Connected) {
      this.write(response, fields);
      return true;
    }
    if (this.state === ConnState.Reconnecting && response !== "Pong") {
      if (this.queue.length < 20) this.queue.push([response, fields]);
      return true;
    }
    return false;
  }

  flush() {
    const q = this.queue;
    this.queue = [];
    for (const [r, f] of q) this.send(r, f);
  }
}
