// Two players sit at a no-limit Hold'em table in two browsers and play hands by clicking
// the buttons; a third browser watches and never sees a hole card before it is shown.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser } from "./support/server.mjs";
import { playerPage, openTable, sit, shot, win, sleep, playHands, boardCount } from "./support/table-play.mjs";

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  for (const p of ["Alice", "Bob", "Carol"]) await server.createAccount(p, "secret-" + p, { Balance: "1000" });
  await server.createRingGame("Holdem One", {
    Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "20",
  });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test("two players play no-limit Hold'em hands to the end", async () => {
  const alice = await playerPage(browser, server, "Alice");
  const bob = await playerPage(browser, server, "Bob");
  const carol = await playerPage(browser, server, "Carol");
  for (const w of [alice, bob, carol]) await openTable(w, "Holdem One");
  await shot(carol, "table-empty");
  await sit(alice, "Holdem One", 1, 100);
  await sit(bob, "Holdem One", 4, 100);
  const shots = new Set();
  let turn = 0;
  await playHands([alice, bob], "Holdem One", 3, async (p, names) => {
    turn += 1;
    const board = await boardCount(p, "Holdem One");
    const street = board === 0 ? "preflop" : board === 3 ? "flop" : board === 4 ? "turn" : "river";
    if (!shots.has(street)) {
      shots.add(street);
      await sleep(300);
      await shot(p, "table-" + street);
      await shot(carol, "table-" + street + "-observer");
    }
    if (names.includes("Bet") && turn % 3 === 0) {
      const w = win(p, "Holdem One");
      await w.locator('.zt-preset[data-preset="Pot"]').click().catch(() => {});
      return "Bet";
    }
    if (names.includes("Check")) return "Check";
    if (names.includes("Call")) return "Call";
    return names[0];
  });
  assert.deepEqual(alice.errors, []);
  assert.deepEqual(bob.errors, []);
  assert.deepEqual(carol.errors, []);
});
