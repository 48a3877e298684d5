// The client's one WebSocket connection: one flat JSON object per text frame, each request
// numbered by "PNum" (1 for the first) and, once the server gave one, carrying the session
// "ID".
export class Connection {
  constructor(params, handlers) {
    this.params = params;
    this.handlers = handlers;
    this.socket = null;
    this.pnum = 0;
    this.sessionId = "";
  }

  url() {
    const scheme = this.params.useSSL === "Yes" ? "wss" : "ws";
    return scheme + "://" + window.location.hostname + ":" + this.params.packetPort + "/";
  }

  open() {
    let socket;
    try {
      socket = new WebSocket(this.url());
    } catch (e) {
      this.handlers.onClose(0);
      return;
    }
    this.socket = socket;
    socket.onopen = () => this.handlers.onOpen();
    socket.onmessage = (ev) => {
      let packet;
      try {
        packet = JSON.parse(ev.data);
      } catch (e) {
        return;
      }
      if (packet.Command === "Session" && packet.ID) this.sessionId = packet.ID;
      this.handlers.onPacket(packet);
    };
    socket.onclose = (ev) => this.handlers.onClose(ev.code);
  }

  send(fields) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) return false;
    this.pnum += 1;
    const packet = Object.assign({}, fields, { PNum: String(this.pnum) });
    if (this.sessionId) packet.ID = this.sessionId;
    this.socket.send(JSON.stringify(packet));
    return true;
  }
}
