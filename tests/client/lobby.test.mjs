import { test } from "node:test";
import assert from "node:assert/strict";
import "./support.mjs";
import { filterRows, gameKind } from "../../client/src/lobby.js";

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
