import { test } from "node:test";
import assert from "node:assert/strict";
import "./support.mjs";
import { app } from "../../client/src/app.js";
import { attachTourneyEnd, finishedPlace, placeAward, tournamentOfEntry } from "../../client/src/tourneyend.js";

const sent = [];
app.conn = { send: (command, fields) => sent.push(command + " " + fields.Table) };
app.login = { Player: "Ann" };
attachTourneyEnd();

const tick = () => new Promise((r) => setTimeout(r, 0));
const sitting = (...tables) => app.dispatch({ Command: "TablesSitting", Tables: tables });
const row = async (running) => {
  app.tournamentRows = [{ ID: "Cup", SnG: "No", Running: running }];
  app.dispatch({ Command: "TournamentLobby" });
  await tick();
};
const players = (chips) => app.dispatch({ Command: "PlayerInfo", Table: "Cup", Type: "T", Player: chips.length ? ["Cid", "Ann"] : [], Chips: chips, Rank: [1, 2] });

// Each step: sitting list, lobby row, or player list; then what the client asked since.
const cases = [
  {
    name: "out in the middle of the run: asks when he leaves his seat, once",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["sit"], ["players", [900, "Finished"]], ["row", "No"]],
    asked: ["GameSelected Cup", "TableInfo Cup"],
  },
  {
    name: "still seated when the run ends: asks when the row stops running, not again when the seat goes",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["row", "No"], ["players", ["Finished", "Finished"]], ["sit"]],
    asked: ["GameSelected Cup", "TableInfo Cup"],
  },
  {
    name: "a pause is no end: the seat's going later still asks",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["row", "No"], ["players", [900, 600]], ["row", "Yes"], ["sit"], ["players", [1500, "Finished"]]],
    asked: ["GameSelected Cup", "GameSelected Cup", "TableInfo Cup"],
  },
  {
    name: "the seat goes before the list shows him out: the next row change asks again",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["sit"], ["players", [1500, 900]], ["row", "Yes"], ["players", [2400, "Finished"]]],
    asked: ["GameSelected Cup", "GameSelected Cup", "TableInfo Cup"],
  },
  {
    name: "... or a list sent for the lobby shows it",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["sit"], ["players", [1500, 900]], ["players", [2400, "Finished"]]],
    asked: ["GameSelected Cup", "TableInfo Cup"],
  },
  {
    name: "... and once the run is reset, no more questions",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["sit"], ["players", [1500, 900]], ["row", "No"], ["players", []], ["row", "No"]],
    asked: ["GameSelected Cup", "GameSelected Cup"],
  },
  {
    name: "a move to another table is no end",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["sit", "TCup - Table 2"]],
    asked: [],
  },
  {
    name: "the next run is noticed again",
    steps: [["row", "Yes"], ["sit", "TCup - Table 1"], ["row", "No"], ["players", ["Finished", "Finished"]], ["sit"],
      ["row", "Yes"], ["sit", "TCup - Table 1"], ["sit"], ["players", [900, "Finished"]]],
    asked: ["GameSelected Cup", "TableInfo Cup", "GameSelected Cup", "TableInfo Cup"],
  },
];

test("the end notice asks for the player list once per run, also for those seated at the end", async (t) => {
  for (const c of cases) {
    await t.test(c.name, async () => {
      app.emit("logout", {});
      sent.length = 0;
      for (const [kind, arg] of c.steps) {
        if (kind === "row") await row(arg);
        else if (kind === "sit") sitting(...(arg ? [arg] : []));
        else players(arg);
      }
      assert.deepEqual(sent, c.asked);
    });
  }
});

test("entries, places and prizes", () => {
  assert.equal(tournamentOfEntry("TCup - Table 12"), "Cup");
  assert.equal(tournamentOfEntry("TCup"), "Cup");
  assert.equal(tournamentOfEntry("RMain"), "");
  assert.equal(finishedPlace({ Player: ["Cid", "ANN"], Chips: [10, "Finished"], Rank: [1, 2] }, "ann"), 2);
  assert.equal(finishedPlace({ Player: ["Cid", "Ann"], Chips: [10, 5], Rank: [1, 2] }, "Ann"), 0);
  const lines = ["Level duration:         10 minutes", "", "Place #1:               30", "Place #2:               12", "", "Place #1:               Ticket Cup"];
  assert.deepEqual(placeAward(lines, 1), { label: "Place #1:", prize: "30", ticket: "Ticket Cup" });
  assert.deepEqual(placeAward(lines, 2), { label: "Place #2:", prize: "12", ticket: "" });
  assert.deepEqual(placeAward(lines, 3), { label: "", prize: "", ticket: "" });
});
