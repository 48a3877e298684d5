// A seated player's connection drops in the middle of a hand (the relay cuts it): the client
// reconnects, asks for its table again, gets its hole cards back and plays the hand out.
// A private table asks for its password before it opens and seats the player with it.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, startRelay, closeLeftContexts } from "./support/server.mjs";
import { playerPage, openTable, sit, shot, win, sleep, playHands, boardCount } from "./support/table-play.mjs";

const T = "Relay Table";
let server, browser, relay;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  relay = await startRelay(server.wsPort);
  for (const p of ["Gina", "Hugo", "Ivy"]) await server.createAccount(p, "secret-" + p, { Balance: "500" });
  await server.createRingGame("Private Room", { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", PW: "opensesame", Private: "Yes" });
  await server.createRingGame(T, { Game: "Pot Limit Omaha", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "25" });
});
after(async () => {
  await browser?.close();
  await relay?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

async function myFaceUpCards(who, seat) {
  return win(who, T).locator(`.zt-seat[data-seat="${seat}"] .zt-card`).evaluateAll((els) =>
    els.map((e) => +e.getAttribute("data-card")).filter((c) => c >= 1 && c <= 52).length);
}

test("a dropped connection mid-hand comes back to the same hand", async () => {
  const gina = await playerPage(browser, server, "Gina", undefined, { packetPort: relay.port });
  const hugo = await playerPage(browser, server, "Hugo");
  await openTable(gina, T);
  await openTable(hugo, T);
  await sit(gina, T, 2, 100);
  await sit(hugo, T, 5, 100);
  let cut = false;
  let back = false;
  await playHands([gina, hugo], T, 1, async (p, names) => {
    if (!cut && p === gina && (await boardCount(gina, T)) === 3) {
      assert.equal(await myFaceUpCards(gina, 2), 4, "Gina sees her four cards before the cut");
      cut = true;
      relay.cut();
      // The client notices, reconnects, and the table window is filled again.
      await gina.page.waitForFunction(() => window.pokerClient?.conn?.state !== "connected", null, { timeout: 15000 }).catch(() => {});
      await gina.page.waitForFunction(() => window.pokerClient?.conn?.state === "connected", null, { timeout: 30000 });
      const end = Date.now() + 20000;
      while (Date.now() < end && (await myFaceUpCards(gina, 2)) !== 4) await sleep(200);
      back = (await myFaceUpCards(gina, 2)) === 4;
      await shot(gina, "omaha-after-reconnect");
      return null;
    }
    return names.includes("Check") ? "Check" : names.includes("Call") ? "Call" : names[0];
  });
  assert.ok(cut, "the connection was cut on the flop");
  assert.ok(back, "the hole cards came back after the reconnect");
  assert.equal(await win(gina, T).count(), 1, "one window for the table");
  assert.deepEqual([...gina.errors, ...hugo.errors], []);
});

test("a private table asks for its password, opens with it and seats with it", async () => {
  const ivy = await playerPage(browser, server, "Ivy");
  await ivy.page.evaluate(() => window.poker.tables.open("Private Room", "R", ""));
  const w = win(ivy, "Private Room");
  const field = w.locator('.zt-dialog [data-field="password"]');
  await field.waitFor({ timeout: 10000 });
  await shot(ivy, "private-password");
  await field.fill("opensesame");
  await w.locator(".zt-dialog .zt-btn-primary").click();
  await w.locator('.zt-seat[data-seat="3"] .zt-sit').waitFor({ timeout: 10000 });
  await sit(ivy, "Private Room", 3, 60);
  assert.equal(await w.locator('.zt-seat[data-seat="3"] .zt-name').textContent(), "Ivy");
  assert.deepEqual(ivy.errors, []);
});
