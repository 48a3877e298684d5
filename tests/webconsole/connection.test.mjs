import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import "../client/support.mjs";
import { Connection } from "../../console/src/connection.js";
import { classifyMessage } from "../../console/src/messages.js";

const hex = (t) => createHash("sha256").update(t).digest("hex").toUpperCase();

// A scripted socket and hand-driven timers: the test plays the server.
function harness() {
  const sockets = [];
  class FakeWS {
    constructor(url) { this.url = url; this.readyState = 0; this.sent = []; sockets.push(this); }
    send(t) { this.sent.push(JSON.parse(t)); }
    close() { this.readyState = 3; }
    open() { this.readyState = 1; this.onopen && this.onopen(); }
    reply(obj) { this.onmessage && this.onmessage({ data: JSON.stringify(obj) }); }
    drop() { this.readyState = 3; this.onclose && this.onclose(); }
  }
  let now = 0;
  const timers = new Map();
  let next = 1;
  const clock = {
    set: (f, ms) => { const id = next++; timers.set(id, { f, at: now + ms }); return id; },
    clear: (id) => timers.delete(id),
    advance(ms) {
      now += ms;
      for (const [id, t] of [...timers].sort((a, b) => a[1].at - b[1].at)) if (t.at <= now && timers.has(id)) { timers.delete(id); t.f(); }
    },
  };
  const store = new Map();
  const storage = { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)), removeItem: (k) => store.delete(k) };
  const conn = new Connection({ url: "ws://h:1/admin", WebSocketImpl: FakeWS, storage, timers: clock, random: () => new Uint32Array([7]) });
  const states = [];
  conn.onState((s, info) => states.push([s, info.message ?? ""]));
  return { conn, sockets, clock, store, states, last: () => sockets[sockets.length - 1] };
}

function loggedIn() {
  const t = harness();
  t.conn.login("admin", "pw");
  t.last().open();
  t.last().reply({ Command: "AdminLoginSalt", SessionID: "A-00000001", UserName: "Administrator", Salt: "CAFEBABE" });
  t.last().reply({ Command: "AdminLogin", UserName: "Administrator", Token: "TOKEN1" });
  return t;
}

test("login asks for the salt, proves the password and keeps only the token, in this tab", () => {
  const t = loggedIn();
  const [req, login] = t.last().sent;
  assert.deepEqual(req, { Command: "AdminLoginRequest", UserName: "admin", SessionID: "" });
  assert.equal(login.Command, "AdminLogin");
  assert.equal(login.SessionID, "A-00000001");
  assert.equal(login.UserName, "Administrator", "the server's spelling of the name is used");
  assert.equal(login.Hash, hex("pwCAFEBABE"));
  assert.equal(login.NextHash, "00000007-" + hex(hex("pw00000007")));
  assert.equal(t.conn.password, null, "the password is forgotten once used");
  assert.equal(t.conn.state, "online");
  assert.deepEqual(JSON.parse(t.store.get("pcConsoleResume")), { user: "Administrator", token: "TOKEN1" });
  assert.ok(![...t.store.values()].some((v) => v.includes("pw")), "no password material is stored");
  t.conn.send("SystemInit");
  assert.deepEqual(t.last().sent.at(-1), { Command: "SystemInit", SessionID: "A-00000001" });
});

test("a dropped line reconnects with the token and sends what was held meanwhile, in order", () => {
  const t = loggedIn();
  t.last().drop();
  assert.equal(t.conn.state, "reconnecting");
  assert.equal(t.conn.send("LobbyMessage", { Message: "one" }), "held");
  assert.equal(t.conn.send("BlacklistInit"), "held");
  t.clock.advance(400);
  assert.equal(t.sockets.length, 2, "a new socket after the first delay");
  t.last().drop();                       // the server is still down
  t.clock.advance(799);
  assert.equal(t.sockets.length, 2, "the delay grows");
  t.clock.advance(1);
  assert.equal(t.sockets.length, 3);
  t.last().open();
  assert.deepEqual(t.last().sent, [{ Command: "AdminReconnect", UserName: "Administrator", Hash: "TOKEN1" }]);
  t.last().reply({ Command: "AdminReconnect", SessionID: "A-00000009", UserName: "Administrator" });
  assert.equal(t.conn.state, "online");
  assert.deepEqual(t.last().sent.slice(1), [
    { Command: "LobbyMessage", Message: "one", SessionID: "A-00000009" },
    { Command: "BlacklistInit", SessionID: "A-00000009" },
  ]);
  t.clock.advance(10000);
  assert.equal(t.conn.state, "online", "an answered reconnect is not timed out");
});

test("an unanswered reconnect ends at the login screen instead of retrying forever", () => {
  const t = loggedIn();
  t.last().drop();
  t.clock.advance(400);
  t.last().open();
  t.clock.advance(6000);
  assert.equal(t.conn.state, "out");
  assert.match(t.states.at(-1)[1], /log in again/);
  assert.equal(t.store.has("pcConsoleResume"), false);
  const before = t.sockets.length;
  t.clock.advance(60000);
  assert.equal(t.sockets.length, before, "no further attempts");
  assert.equal(t.conn.send("SystemInit"), "dropped");
});

test("a silent line counts as dropped", () => {
  const t = loggedIn();
  t.clock.advance(49000);
  t.last().reply({ Command: "Ping" });
  t.clock.advance(49000);
  assert.equal(t.conn.state, "online", "pings keep it alive");
  t.clock.advance(2000);
  assert.equal(t.conn.state, "reconnecting");
});

test("the server's logout ends the session and forgets the token", () => {
  const t = loggedIn();
  t.last().reply({ Command: "AdminLogout", Message: "Session exceeded idle timeout limit" });
  assert.equal(t.conn.state, "out");
  assert.deepEqual(t.states.at(-1), ["out", "Session exceeded idle timeout limit"]);
  assert.equal(t.store.has("pcConsoleResume"), false);
  t.clock.advance(60000);
  assert.equal(t.sockets.length, 1, "no reconnect after a logout");
});

test("a reloaded tab resumes from this tab's storage", () => {
  const t = harness();
  assert.equal(t.conn.resume(), false, "nothing to resume");
  t.store.set("pcConsoleResume", JSON.stringify({ user: "Ann", token: "T2" }));
  assert.equal(t.conn.resume(), true);
  t.last().open();
  assert.deepEqual(t.last().sent, [{ Command: "AdminReconnect", UserName: "Ann", Hash: "T2" }]);
});

test("malformed frames are ignored", () => {
  const t = loggedIn();
  const got = [];
  t.conn.on("*", (p) => got.push(p.Command));
  t.last().onmessage({ data: "not json" });
  t.last().onmessage({ data: "[1,2]" });
  t.last().onmessage({ data: "{\"Command\":5}" });
  t.last().reply({ Command: "StatusUpdate" });
  assert.deepEqual(got, ["StatusUpdate"]);
});

test("reply texts are classed as results, refusals or both", () => {
  const cases = [
    ["Message broadcast to lobby chat", "ok"],
    ["Ring games deleted: 1", "ok"],
    ["Error: No message specified", "error"],
    ["You do not have write access to the Blacklist feature", "error"],
    ["Ring games deleted: 1\nRing games not found: 1", "warn"],
    ["Emails sent: 1\nError: relay refused", "warn"],
    ["", "info"],
  ];
  for (const [text, kind] of cases) assert.equal(classifyMessage(text), kind, text);
});
