import { test } from "node:test";
import assert from "node:assert/strict";
import { serverSha256Hex } from "./support.mjs";
import { sha256Hex } from "../../client/src/crypto.js";
import { unmaskCards, unmaskHelper } from "../../client/src/table/mask.js";
import {
  PacketCounter, buildRequest, parsePacket, passwordHash, loginProof, reconnectProof,
  mergeList, mergeLogins, sortRows, kRingColumns,
} from "../../client/src/protocol.js";

test("SHA-256 matches the server's form for ASCII, UTF-8 and empty texts", () => {
  const cases = [
    ["", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"],
    ["abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"],
    ["Zoë ♠ 日本", serverSha256Hex("Zoë ♠ 日本")],
    ["x".repeat(1000), serverSha256Hex("x".repeat(1000))],
  ];
  for (const [text, want] of cases) assert.equal(sha256Hex(text), want, JSON.stringify(text).slice(0, 30));
});

test("password hash and login proof satisfy the server's check", () => {
  for (const password of ["secret1", "pässwörd ♣", "", "a-b-c"]) {
    const stored = passwordHash(password, "1A2B3C4D");
    const [salt, hash] = [stored.slice(0, stored.indexOf("-")), stored.slice(stored.indexOf("-") + 1)];
    assert.equal(salt, "1A2B3C4D");
    assert.equal(hash, serverSha256Hex(serverSha256Hex(password + salt)));
    // The login: the server hashes the proof once and compares with the stored hash part.
    const proof = loginProof(password, salt, "DEADBEEF");
    assert.equal(serverSha256Hex(proof.Hash), hash);
    // NextHash is a fresh stored form under the new salt, and a proof for it works next time.
    assert.ok(proof.NextHash.startsWith("DEADBEEF-"));
    const next = loginProof(password, "DEADBEEF");
    assert.equal(serverSha256Hex(next.Hash), proof.NextHash.slice(9));
  }
  // A wrong password does not pass.
  const stored = passwordHash("right", "00000000");
  assert.notEqual(serverSha256Hex(loginProof("wrong", "00000000").Hash), stored.slice(9));
  // Salts are drawn fresh when not given.
  assert.match(passwordHash("x"), /^[0-9A-F]{8}-[0-9A-F]{64}$/);
  assert.notEqual(passwordHash("x"), passwordHash("x"));
});

test("reconnect proof is SHA256(seed + session ID)", () => {
  assert.equal(reconnectProof("1A2B3C4D-ABC", "00000007"), serverSha256Hex("1A2B3C4D-ABC00000007"));
});

test("requests carry string values, a rising PNum and the session ID once known", () => {
  const c = new PacketCounter();
  const first = JSON.parse(buildRequest("Session", { Language: 0, Version: "7.29", Skip: undefined }, c.next(), ""));
  assert.deepEqual(first, { Response: "Session", Language: "0", Version: "7.29", PNum: "1" });
  const second = JSON.parse(buildRequest("Transfer", { Primary: true, Amount: 12.5 }, c.next(), "00000001"));
  assert.deepEqual(second, { Response: "Transfer", Primary: "Yes", Amount: "12.5", PNum: "2", ID: "00000001" });
  // A caller cannot spoof PNum or ID through its fields.
  const spoof = JSON.parse(buildRequest("Chat", { PNum: "99", ID: "X" }, c.next(), "00000001"));
  assert.equal(spoof.PNum, "3");
  assert.equal(spoof.ID, "00000001");
  c.reset();
  assert.equal(c.next(), 1);
});

test("only JSON objects with a Command are packets", () => {
  const cases = [
    ['{"Command":"Ping","Pong":"Yes"}', { Command: "Ping", Pong: "Yes" }],
    ["[1,2]", null],
    ["null", null],
    ['{"Text":"no command"}', null],
    ["{broken", null],
    ['"Command"', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(parsePacket(text), want, text);
});

test("masked cards and ranks come back with the seed and salt", async () => {
  const seed = "0BADF00D-" + "A".repeat(64);
  const salt = "0123456789ABCDEF";
  const digest = serverSha256Hex(seed + salt);
  const cards = [1, 52, 17, 0, 33, 26];
  const masked = { Command: "ECards", Salt: salt };
  cards.forEach((c, i) => { masked["Card" + (i + 1)] = (c ^ parseInt(digest.substr(i * 2, 2), 16)).toString(16).toUpperCase().padStart(2, "0"); });
  const shown = (p) => [1, 2, 3, 4, 5, 6].map((i) => p["Card" + i]);
  assert.deepEqual(shown(await unmaskCards(masked, seed, sha256Hex)), cards);
  // A different seed does not reveal them.
  assert.notDeepEqual(shown(await unmaskCards(masked, seed + "x", sha256Hex)), cards);
  const rank = 0x00abcdef;
  const key = parseInt(digest.substr(0, 8), 16);
  const maskedRank = ((rank ^ key) >>> 0).toString(16).toUpperCase().padStart(8, "0");
  const helper = await unmaskHelper({ Command: "HandHelper", HRank: maskedRank, HSalt: salt, LRank: maskedRank, LSalt: salt }, seed, sha256Hex);
  assert.equal(helper.HRank, rank);
  assert.equal(helper.LRank, rank);
});

function ringPacket(clear, rows) {
  const p = { Command: "RingGameLobby", Clear: clear ? "Yes" : "No", Count: rows.length };
  for (const c of kRingColumns) p[c] = rows.map((r) => r[c] ?? "");
  return p;
}

test("lobby lists: Clear replaces, partial packets update and append by name", () => {
  let list = mergeList([], ringPacket(true, [{ ID: "Alpha", Players: 2 }, { ID: "Beta", Players: 0 }]), kRingColumns);
  assert.deepEqual(list.map((r) => [r.ID, r.Players]), [["Alpha", 2], ["Beta", 0]]);
  // A change of one table, named in other letter case, and a new table.
  list = mergeList(list, ringPacket(false, [{ ID: "beta", Players: 5 }, { ID: "Gamma", Players: 1 }]), kRingColumns);
  assert.deepEqual(list.map((r) => [r.ID, r.Players]), [["Alpha", 2], ["beta", 5], ["Gamma", 1]]);
  // The whole list again drops the tables no longer in it.
  list = mergeList(list, ringPacket(true, [{ ID: "Gamma", Players: 3 }]), kRingColumns);
  assert.deepEqual(list.map((r) => [r.ID, r.Players]), [["Gamma", 3]]);
  // Count 0 with empty arrays empties it.
  assert.deepEqual(mergeList(list, ringPacket(true, []), kRingColumns), []);
});

test("who is online: full list, then removals and arrivals", () => {
  const full = { Command: "Logins", Clear: "Yes", Total: 2, Player: ["ann", "bob"], RealName: ["", ""], Location: ["X", "Y"], Login: ["2026-01-01 10:00:00", "2026-01-01 10:05:00"] };
  let list = mergeLogins([], full);
  assert.deepEqual(list.map((r) => r.Player), ["ann", "bob"]);
  // bob leaves and comes back in the same batch, cy arrives, ANN leaves (case ignored).
  list = mergeLogins(list, { Command: "Logins", Remove: ["bob", "ANN"], Total: 2, Player: ["bob", "cy"], RealName: ["", ""], Location: ["Z", ""], Login: ["t1", "t2"] });
  assert.deepEqual(list.map((r) => [r.Player, r.Location]), [["bob", "Z"], ["cy", ""]]);
});

test("rows sort by numbers numerically and by texts without case", () => {
  const rows = [{ ID: "table 10", n: 10 }, { ID: "Table 9", n: 9 }, { ID: "alpha", n: 100 }];
  assert.deepEqual(sortRows(rows, "ID").map((r) => r.ID), ["alpha", "Table 9", "table 10"]);
  assert.deepEqual(sortRows(rows, "n", true).map((r) => r.n), [100, 10, 9]);
});
