// Two players sit at a no-limit Hold'em table in two browsers and play hands by clicking
// the buttons (check, bet with the raise control, call, fold); a third browser watches and
// never sees a hole card before it is shown; a seated player's browser closes mid-hand and
// comes back; afterwards the players leave and the account balances add up.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { startServer, launchBrowser, closeLeftContexts } from "./support/server.mjs";
import { closeDialogs } from "./support/player.mjs";
import { playerPage, openTable, sit, shot, win, sleep, playHands, boardCount, shownButtons } from "./support/table-play.mjs";

const T = "Holdem One";
const T2 = "Holdem Two";
let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  for (const p of ["Alice", "Bob", "Carol"]) await server.createAccount(p, "secret-" + p, { Balance: "1000" });
  // The test looks at each turn (a screenshot at each new street, the raise control) before
  // it clicks; on a loaded machine that took over 20 s, and the server then acted for him.
  // The clock leaves room for that: no check here waits for it.
  for (const name of [T, T2]) {
    await server.createRingGame(name, {
      Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "120",
    });
  }
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

async function balance(player) {
  const r = await server.api("AccountsGet", { Player: player });
  return parseFloat(r.Balance);
}

// Face-up cards the page shows at the seats (data-card 1..52).
async function faceUpSeatCards(who) {
  return win(who, T).locator(".zt-seat .zt-card").evaluateAll((els) =>
    els.map((e) => +e.getAttribute("data-card")).filter((c) => c >= 1 && c <= 52));
}

test("two players play no-limit Hold'em hands to the end while a third watches", async () => {
  const alice = await playerPage(browser, server, "Alice");
  let bob = await playerPage(browser, server, "Bob");
  const carol = await playerPage(browser, server, "Carol");
  for (const w of [alice, bob, carol]) await openTable(w, T);
  await shot(carol, "table-empty");
  await sit(alice, T, 1, 100, "holdem-buyin");
  await sit(bob, T, 4, 150);
  // The seat shows the name from the reservation on; the buy-in follows on the table thread.
  const paid = Date.now() + 10000;
  while (Date.now() < paid && ((await balance("Alice")) !== 900 || (await balance("Bob")) !== 850)) await sleep(200);
  assert.equal(await balance("Alice"), 900);
  assert.equal(await balance("Bob"), 850);
  // The account chip at the top follows the buy-in.
  await alice.page.locator("#zr-user-balance", { hasText: "900" }).waitFor({ timeout: 10000 });

  // A double click on a seat's plate opens the player's profile.
  await win(carol, T).locator('.zt-seat[data-seat="4"] .zt-plate').dblclick();
  await carol.page.waitForSelector("#zr-profile", { timeout: 10000 });
  await closeDialogs(carol.page);

  const players = [alice, bob];
  const seated = [alice, bob];
  const shots = new Set();
  const clicked = new Set();
  let turns = 0;
  let reconnected = false;
  let showdowns = 0;
  let hand = 0;
  await playHands(players, T, 4, async (p, names) => {
    turns += 1;
    const board = await boardCount(p, T);
    const street = board === 0 ? "preflop" : board === 3 ? "flop" : board === 4 ? "turn" : "river";
    if (!shots.has(street)) {
      shots.add(street);
      await sleep(400);
      await shot(p, "holdem-" + street);
      await shot(carol, "holdem-" + street + "-observer");
    }
    // The observer sees no hole card while nobody has shown.
    assert.deepEqual(await faceUpSeatCards(carol), [], "observer at " + street);
    const w = win(p, T);
    // Hand 3: the small blind folds at once.
    if (hand === 3 && street === "preflop" && names.includes("Fold") && names.includes("Call")) {
      clicked.add("Fold");
      return "Fold";
    }
    if (names.includes("Bet") && !clicked.has("Bet")) {
      // Bet with the pot preset, then type an amount into the box.
      await w.locator('.zt-preset[data-preset="Pot"]').click();
      await w.locator(".zt-amount").fill("5");
      await w.locator(".zt-amount").dispatchEvent("input");
      const label = await w.locator('.zt-act[data-button="Bet"]').textContent();
      assert.match(label, /5/);
      clicked.add("Bet");
      return "Bet";
    }
    if (names.includes("Raise") && !clicked.has("Raise") && street === "preflop") {
      await w.locator('.zt-preset[data-preset="3bb"]').click();
      clicked.add("Raise");
      return "Raise";
    }
    if (names.includes("Check")) {
      clicked.add("Check");
      return "Check";
    }
    if (names.includes("Call")) {
      if (!clicked.has("key C")) {
        // The keyboard: C checks or calls at the table in front.
        const from = p.sent.length;
        await win(p, T).locator(".zt-titlebar").click();
        await p.page.keyboard.press("c");
        const called = () => p.sent.slice(from).some((k) => k.Response === "Button" && k.Button === "Call");
        for (const end = Date.now() + 10000; !called() && Date.now() < end;) await sleep(100);
        assert.ok(called(), "the key C called");
        clicked.add("key C");
        return null;
      }
      clicked.add("Call");
      return "Call";
    }
    return names[0];
  }, async (p, name) => {
    // Hand 2, on the flop: Bob's browser goes away and a new one logs in.
    if (!reconnected && hand === 2 && name !== "Fold" && (await boardCount(p, T)) === 3) {
      reconnected = true;
      await bob.context.close();
      await sleep(1500);
      bob = await playerPage(browser, server, "Bob");
      players[1] = bob;
      seated.push(bob);
      await win(bob, T).locator('.zt-seat[data-seat="4"] .zt-name').waitFor({ timeout: 15000 });
      await shot(bob, "holdem-reconnected");
    }
  }, async (p, pk) => {
    if (p !== alice) return;
    if (pk.Command === "TableHeader") hand += 1;
    if (pk.Command === "PotAward" && pk.Mask1 !== undefined || pk.Command === "PotAward" && pk.Mask4 !== undefined) {
      showdowns += 1;
      if (showdowns === 1) {
        await sleep(700);
        await shot(alice, "holdem-showdown");
        await shot(carol, "holdem-showdown-observer");
      }
    }
  });
  assert.ok(reconnected, "the reconnect happened mid-hand");
  for (const b of ["Fold", "Check", "Call", "Bet", "Raise", "key C"]) assert.ok(clicked.has(b), b + " was clicked");
  // Each click reached the server, the raise at the preset's 3 big blinds and the bet at
  // the amount typed into the box.
  const sent = seated.flatMap((p) => p.sent).filter((k) => k.Response === "Button" && k.Table === T);
  for (const [b, amount] of [["Fold"], ["Check"], ["Call"], ["Bet", "5"], ["Raise", "6"]])
    assert.ok(sent.some((k) => k.Button === b && (amount === undefined || k.Amount === amount)), b + " was sent: " + JSON.stringify(sent));

  // The hand history, the table information and the replay of the last hand.
  const aw = win(alice, T);
  await aw.locator(".zt-tab", { hasText: "History" }).click();
  await aw.locator(".zt-historyline").first().waitFor({ timeout: 5000 });
  assert.ok((await aw.locator(".zt-historyline").count()) > 5, "the history pane lists the hand");
  await shot(alice, "holdem-history");
  await aw.locator(".zt-tab", { hasText: "General" }).click();
  await aw.locator(".zt-infolines").waitFor({ timeout: 5000 });
  assert.match(await aw.locator(".zt-infolines").textContent(), /Holdem One/);
  await aw.locator(".zt-tab", { hasText: "Chat" }).click();
  await aw.locator(".zt-i-replay").click();
  await aw.locator(".zt-replay").waitFor({ timeout: 5000 });
  assert.match(await aw.locator(".zt-replay").textContent(), /Alice/);
  await shot(alice, "holdem-replay");
  await aw.locator(".zt-replay .zt-btn-primary").click();
  // Chat at the table reaches the others as text.
  await aw.locator(".zt-chatinput").fill("nice <b>hand</b>");
  await aw.locator(".zt-chatinput").press("Enter");
  await win(carol, T).locator(".zt-chatline", { hasText: "nice <b>hand</b>" }).waitFor({ timeout: 10000 });

  // Both leave their seats through the table menu; every chip goes back to the accounts.
  for (const p of [alice, bob]) {
    await win(p, T).locator(".zt-i-leave").click();
    await win(p, T).locator(".zt-dialog .zt-btn-primary").click();
  }
  const end = Date.now() + 30000;
  while (Date.now() < end && (await balance("Alice")) + (await balance("Bob")) !== 2000) await sleep(300);
  assert.equal((await balance("Alice")) + (await balance("Bob")), 2000);
  assert.equal(await balance("Carol"), 1000);
  // Accounts.db holds the same once its writer has run.
  const stored = () => {
    const out = execFileSync("sqlite3", ["-readonly", "-cmd", ".timeout 10000", path.join(server.dataFolder, "Accounts.db"),
      "SELECT Player, Balance FROM Players WHERE Player IN ('Alice','Bob','Carol') ORDER BY Player"]).toString();
    return Object.fromEntries(out.trim().split("\n").map((l) => l.split("|")).map(([p, b]) => [p, parseFloat(b)]));
  };
  const written = Date.now() + 30000;
  let db = stored();
  while (Date.now() < written && db.Alice + db.Bob !== 2000) {
    await sleep(500);
    db = stored();
  }
  assert.equal(db.Alice + db.Bob, 2000, JSON.stringify(db));
  assert.equal(db.Carol, 1000);
  for (const p of [alice, bob, carol]) assert.deepEqual(p.errors, [], p.player);
});

test("the account chip follows chips added at the table", async () => {
  const carol = await playerPage(browser, server, "Carol");
  await openTable(carol, T2);
  await sit(carol, T2, 2, 100);
  await carol.page.locator("#zr-user-balance", { hasText: "900" }).waitFor({ timeout: 10000 });
  // Alone at the table no hand runs: Add Chips (the maximum) is booked at once, and the chip
  // shows it well before the lobby's own minute poll.
  await win(carol, T2).locator(".zt-i-chips").click();
  await win(carol, T2).locator(".zt-dialog .zt-btn-primary").click();
  await carol.page.locator("#zr-user-balance", { hasText: "800" }).waitFor({ timeout: 10000 });
  assert.equal(await balance("Carol"), 800);
  await win(carol, T2).locator(".zt-i-leave").click();
  await win(carol, T2).locator(".zt-dialog .zt-btn-primary").click();
  await carol.page.locator("#zr-user-balance", { hasText: "1,000" }).or(carol.page.locator("#zr-user-balance", { hasText: "1000" })).waitFor({ timeout: 10000 });
  assert.equal(await balance("Carol"), 1000);
  assert.deepEqual(carol.errors, []);
});
