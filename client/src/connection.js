// The client's WebSocket connection. It opens the session ("Session", PNum 1), numbers
// every request, answers the pings that ask for an answer, and when the socket drops it reconnects on its own with the
// session's ReconKey (and the password proof when logged in), keeping the packet numbers
// rising. A reconnect the server does not take (its session is gone, or its ID now names
// another session after a restart) is never tried again: a new session starts instead, as
// after the server ends a session. The four close codes and refusals of a new session end
// it for good.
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
  // fields, identity() -> { player, seed } for the reconnect proof, onSessionLost(text,
  // held) when a new session replaces the lost one, holdRestart() optional: a function that
  // takes the opening of that new session and runs it when the player is back (held), or
  // nothing to open it at once.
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
    this.resumeSent = false;
  }

  // Takes over a session kept from before a page reload: the next open sends "Reconnect".
  resume({ id, reconKey, pnum }) {
    this.sessionId = id;
    this.reconKey = reconKey;
    this.counter.last = pnum;
    this.setState(ConnState.Reconnecting);
  }

  // What a reload needs to take the session over (the counter as it stands).
  snapshot() {
    return { id: this.sessionId, reconKey: this.reconKey, pnum: this.counter.last };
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
    this.resumeSent = true;
    // The server answers a good reconnect with the lists (or at least keeps the socket); a
    // refused proof leaves the socket silent.
    clearTimeout(this.awaitingReconnect);
    this.awaitingReconnect = setTimeout(() => {
      if (this.state !== ConnState.Reconnecting || !this.socket) return;
      // Nobody logged in and no lurking: the server sends nothing back, the session is back.
      if (!who.player) {
        this.resumeSent = false;
        this.setState(ConnState.Connected, { reconnected: true });
        this.flush();
      } else this.startOver("");
    }, kReconnectAnswerMs);
  }

  received(packet) {
    if (packet.Command === "Ping") {
      // A table asks "Pong":"Yes" in a player's turn to learn that he is still there. The
      // keep-alive ("Pong":"No") gets no answer: an answer counts as an action, and a page
      // left alone would then never expire.
      if (isYes(packet.Pong)) this.send("Pong", {});
    } else if (packet.Command === "Session") {
      this.sessionId = packet.ID || "";
      this.reconKey = packet.ReconKey || "";
      this.attempt = 0;
      this.setState(ConnState.Connected);
    } else if (this.state === ConnState.Reconnecting && !(packet.Command === "Message" && isYes(packet.Disconnect))) {
      this.attempt = 0;
      this.resumeSent = false;
      clearTimeout(this.awaitingReconnect);
      this.setState(ConnState.Connected, { reconnected: true });
      this.flush();
    }
    if (packet.Command === "Message" && isYes(packet.Disconnect)) {
      if (this.sessionId) {
        // An existing session ended (stopped server, gone after a restart, logged in
        // elsewhere): a new one starts, the page tells why.
        this.startOver(packet.Text || "");
        return;
      }
      // A new session refused: show the server's text, never reconnect.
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
    if (this.resumeSent) {
      // The server closed the socket without taking the reconnect: the proof failed.
      this.startOver("");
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

  // The session is lost: a new one starts with the back-off, and the page hears why. A page
  // nobody uses (its session expired for that) opens the new one only when he is back: a
  // new session at once would only expire in its turn, again and again.
  startOver(text) {
    const hold = text && this.handlers.holdRestart ? this.handlers.holdRestart() : null;
    if (hold) {
      this.restart({ open: false });
      hold(() => { if (!this.socket && this.state === ConnState.Connecting) this.open(); });
    } else this.restart({ delay: kRetryDelays[Math.min(this.attempt, kRetryDelays.length - 1)] });
    this.attempt++;
    if (this.handlers.onSessionLost) this.handlers.onSessionLost(text, !!hold);
  }

  // Starts over with a new session (after a logout, or when the player asks to retry).
  restart({ delay = 0, open = true } = {}) {
    clearTimeout(this.timer);
    clearTimeout(this.awaitingReconnect);
    this.finished = false;
    this.sessionId = "";
    this.reconKey = "";
    if (!delay) this.attempt = 0;
    this.resumeSent = false;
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
    if (!open) return;
    if (delay) this.timer = setTimeout(() => this.open(), delay);
    else this.open();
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
