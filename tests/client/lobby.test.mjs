import { test } from "node:test";
import assert from "node:assert/strict";
import "./support.mjs";
import { filterRows, gameKind, registerChoice, regText } from "../../client/src/lobby.js";

// Game names are in the player's language; the index into the server's game list is not.
const rows = [
  { ID: "Oak", Game: "NL Texas", GameIndex: 2, Players: 9, Seats: 9, Primary: "Yes" },
  { ID: "Elm", Game: "PL O8", GameIndex: 12, Players: 0, Seats: 6, Primary: "Yes" },
  { ID: "Ash", Game: "Stud", GameIndex: 40, Players: 3, Seats: 8, Primary: "No" },
  { ID: "Fir", Game: "Razz", GameIndex: 39, Players: 2, Seats: 8, Primary: "Yes" },
  { ID: "Yew", Game: "HORSE", GameIndex: 42, Players: 4, Seats: 8, Primary: "Yes" },
];

test("game index gives family and limit", () => {
  const cases = [
    [0, "holdem", "fl"], [2, "holdem", "nl"], [3, "holdem", "cl"],
    [4, "holdem", "pl"], [5, "holdem", "nl"], [6, "holdem", "cl"], // 6+ Hold'em: no fixed limit
    [7, "omaha", "fl"], [9, "omaha", "nl"], [12, "omahahilo", "pl"],
    [16, "omahax", "pl"], [21, "omahaxhilo", "nl"], [25, "omahax", "nl"], [30, "omahaxhilo", "cl"],
    [33, "other", "nl"], [38, "other", "cl"],
    [39, "razz", "fl"], [40, "stud", "fl"], [41, "studhilo", "fl"], [42, "mixed", ""], [43, "mixed", ""],
    [44, "other", ""], [-1, "other", ""], ["x", "other", ""],
  ];
  for (const [i, family, limit] of cases) assert.deepEqual(gameKind(i), { family, limit }, String(i));
});
const none = { text: "", family: "", limit: "", hideFull: false, hideEmpty: false, currency: "" };

test("lobby filter by text, game family, limit, seats and currency", () => {
  const cases = [
    [{}, ["Oak", "Elm", "Ash", "Fir", "Yew"]],
    [{ text: "el" }, ["Elm"]],
    [{ text: "o8" }, ["Elm"]],
    [{ family: "holdem" }, ["Oak"]],
    [{ family: "omahahilo" }, ["Elm"]],
    [{ family: "omaha" }, []],
    [{ family: "stud" }, ["Ash"]],
    [{ family: "mixed" }, ["Yew"]],
    [{ limit: "nl" }, ["Oak"]],
    [{ limit: "pl" }, ["Elm"]],
    [{ limit: "fl" }, ["Ash", "Fir"]],
    [{ hideFull: true }, ["Elm", "Ash", "Fir", "Yew"]],
    [{ hideEmpty: true }, ["Oak", "Ash", "Fir", "Yew"]],
    [{ hideFull: true, hideEmpty: true, family: "holdem" }, []],
    [{ currency: "2" }, ["Ash"]],
    [{ currency: "1" }, ["Oak", "Elm", "Fir", "Yew"]],
  ];
  for (const [f, want] of cases) {
    assert.deepEqual(filterRows(rows, { ...none, ...f }, "R").map((r) => r.ID), want, JSON.stringify(f));
  }
  // Seat filters are for ring tables only.
  assert.equal(filterRows(rows, { ...none, hideFull: true }, "T").length, rows.length);
});

test("tournament register button: never for the running field, Late Register only while open", () => {
  const field = { Player: ["Ann", "Bob", "Cid"], Chips: [2400, 600, "Finished"], Rank: [1, 2, 3] };
  const before = { Player: [], Chips: [] };
  const late = { LateReg: "Yes" }, shut = { LateReg: "No" };
  const [reg, late_, unreg] = ["LobbyButtonTrnyRegister", "LobbyButtonTrnyRegLate", "LobbyButtonTrnyUnregister"];
  const cases = [
    ["registering, lists not there yet", { running: false, players: null, wait: null }, reg, false],
    ["registering", { running: false, players: before, wait: shut }, reg, false],
    ["registered", { waiting: true, running: false }, unreg, false],
    ["registered for the next run while one runs", { waiting: true, players: field, wait: shut }, unreg, false],
    ["seated during late registration", { players: field, wait: late, me: "ann" }, "", false],
    ["seated after it", { players: field, wait: shut, me: "Bob" }, "", false],
    ["seated by late registration, not yet listed", { players: field, wait: late, me: "Fay", seated: true }, "", false],
    ["seated while the run is starting", { running: false, players: field, wait: late, me: "Ann" }, "", false],
    ["out of the field, late registration open", { players: field, wait: late, me: "Cid" }, late_, false],
    ["a stranger, late registration open", { players: field, wait: late }, late_, false],
    ["a stranger, late registration shut: the next run", { players: field, wait: shut }, reg, true],
    ["a stranger while the run is starting", { running: false, players: field, wait: shut }, reg, true],
    ["removed as a no-show", { players: { Player: ["Dee"], Chips: ["Removed"] }, wait: shut, me: "Dee" }, reg, true],
    ["running, lists not there yet", { players: null, wait: late }, "", false],
    ["running, registration list not there yet", { players: field, wait: null }, "", false],
  ];
  for (const [name, given, key, nextRun] of cases)
    assert.deepEqual(registerChoice({ waiting: false, running: true, me: "Eve", ...given }), { key, nextRun }, name);
});

test("a tournament row counts registrations, and from its start the players remaining", () => {
  const cases = [
    [{ Reg: 2, Max: 3, Starts: "@ starts with 2 regs", Running: "No" }, "2 / 3"],
    [{ Reg: 5, Max: 0, Starts: "@ manual start", Running: "No" }, "5"],
    [{ Reg: 0, Max: 3, Starts: "Playing: 2/3", Running: "Yes" }, "2 / 3"],
    [{ Reg: 1, Max: 9, Starts: "*Playing: 7/20", Running: "Yes" }, "7 / 20"],
    [{ Reg: 0, Max: 3, Starts: "Paused", Running: "No" }, "0 / 3"],
    [{ Reg: 0, Max: 4, Starts: "Starting: 2", Running: "No" }, "2 / 2"],
    [{ Reg: 0, Max: 4, Starts: "Playing: 3/4", Running: "No" }, "3 / 4"],
    [{ Reg: 0, Max: 3, Starts: "Playing", Running: "Yes" }, "0 / 3"],
  ];
  for (const [row, want] of cases) assert.equal(regText(row), want, JSON.stringify(row));
});
