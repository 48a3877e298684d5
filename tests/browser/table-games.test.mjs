// A stud hand and an Omaha hi-lo hand played to the end in two browsers; then one player
// with several tables open at once, and a table on a phone-sized screen; a stud table watched
// on a phone held sideways.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, viewports, closeLeftContexts } from "./support/server.mjs";
import { playerPage, openTable, sit, shot, win, sleep, playHands, waitButtons, click, shownButtons } from "./support/table-play.mjs";
import { startBots } from "./support/bots.mjs";

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  for (const p of ["Dora", "Eve", "Fay", "Watched1", "Watched2", "Watched3"]) await server.createAccount(p, "secret-" + p, { Balance: "2000" });
  const common = { Seats: "8", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "20" };
  await server.createRingGame("Stud Eight", { ...common, Game: "Limit Stud", SmallBet: "2", BigBet: "4", Ante: "1", BringIn: "1" });
  await server.createRingGame("Omaha Split", { ...common, Seats: "10", Game: "Pot Limit Omaha Hi-Lo", SmallBlind: "1", BigBlind: "2" });
  await server.createRingGame("Holdem Phone", { ...common, Seats: "9", Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2" });
  await server.createRingGame("Stud Watched", { ...common, Seats: "3", StartMin: "3", TurnClock: "120", Game: "Limit Stud", SmallBet: "2", BigBet: "4", Ante: "1", BringIn: "1" });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

const passive = async (p, names) => (names.includes("Check") ? "Check" : names.includes("Call") ? "Call" : names.includes("Bring") ? "Bring" : names[0]);

async function playOne(table, game) {
  const dora = await playerPage(browser, server, "Dora");
  const eve = await playerPage(browser, server, "Eve");
  await openTable(dora, table);
  await openTable(eve, table);
  if (game === "stud") {
    // Both hold a reserved seat before either buys in: Eve's reservation tells every viewer
    // his own status, and Dora, buying in, is no visitor. Stud sends a seated player no
    // table message of its own, so a hint would stay all hand.
    for (const [p, seat] of [[dora, 2], [eve, 6]]) {
      await win(p, table).locator(`.zt-seat[data-seat="${seat}"] .zt-sit`).click();
      await win(p, table).locator(".zt-dialog.zt-buyin").waitFor({ timeout: 15000 });
    }
    for (const [p, seat] of [[dora, 2], [eve, 6]]) {
      const w = win(p, table);
      await w.locator('.zt-dialog.zt-buyin [data-field="amount"]').fill("100");
      await w.locator(".zt-dialog.zt-buyin .zt-btn-primary").click();
      await w.locator(`.zt-seat[data-seat="${seat}"] .zt-name`).waitFor({ timeout: 15000 });
    }
    await sleep(300);
    for (const p of [dora, eve]) assert.equal(await win(p, table).locator(".zt-tablemsg").textContent(), "", p.player + " keeps a visitor's hint");
  } else {
    await sit(dora, table, 2, 100);
    await sit(eve, table, 6, 100);
  }
  let shotStreet = false;
  let awarded = 0;
  await playHands([dora, eve], table, 1, async (p, names) => {
    if (!shotStreet && game === "stud") {
      // Third street: two down cards and one up card in front of each player.
      const cards = await win(p, table).locator(".zt-seat .zt-card").count();
      if (cards >= 6) {
        shotStreet = true;
        await shot(p, game + "-third-street");
        // His own two down cards are face up to him and drawn apart from his up card.
        const own = await win(p, table).locator(".zt-mycards .zt-card").evaluateAll((els) => els.map((e) => [e.classList.contains("zt-downcard"), getComputedStyle(e).boxShadow]));
        assert.deepEqual(own.map(([down]) => down), [true, true, false], game);
        assert.notEqual(own[0][1], own[2][1], "a down card looks like the up card");
      }
    }
    return passive(p, names);
  }, null, async (p, pk) => {
    if (p !== dora || pk.Command !== "PotAward") return;
    awarded += 1;
    if (awarded === 1) {
      await sleep(600);
      await shot(dora, game + "-showdown");
    }
  });
  assert.ok(awarded >= 1, "a pot was awarded");
  // Both leave, so the next test starts with no seat of theirs left at this table (a turn
  // here would bring the table to the front over the one that test is using).
  for (const p of [dora, eve]) {
    await win(p, table).locator(".zt-i-leave").click();
    await win(p, table).locator(".zt-dialog .zt-btn-primary").click();
  }
  const left = Date.now() + 30000;
  while (Date.now() < left && (await win(dora, table).locator(".zt-seat .zt-name").count()) > 0) {
    for (const p of [dora, eve]) {
      const names = await shownButtons(p, table);
      const pick = ["Check", "Call", "Fold"].find((b) => names.includes(b));
      if (pick) await click(p, table, pick).catch(() => {});
    }
    await sleep(300);
  }
  assert.equal(await win(dora, table).locator(".zt-seat .zt-name").count(), 0, "both left " + table);
  const errors = [...dora.errors, ...eve.errors];
  await dora.context.close();
  await eve.context.close();
  return errors;
}

test("a stud hand and an Omaha hi-lo hand play to the end", async () => {
  assert.deepEqual(await playOne("Stud Eight", "stud"), []);
  assert.deepEqual(await playOne("Omaha Split", "omaha-hilo"), []);
});

test("several tables at once, and a table on a phone", async () => {
  const dora = await playerPage(browser, server, "Dora");
  for (const t of ["Stud Eight", "Omaha Split", "Holdem Phone"]) await openTable(dora, t);
  await sit(dora, "Holdem Phone", 3, 100);
  await sleep(500);
  assert.equal(await dora.page.locator(".zt-window").count(), 3);
  // The three windows are tiled side by side without covering each other.
  const boxes = await dora.page.locator(".zt-window").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length; ++j) {
      const a = boxes[i], b = boxes[j];
      const overlap = a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
      assert.ok(!overlap, "windows " + i + " and " + j + " overlap");
    }
  await shot(dora, "tables-three");
  // Cascaded, a window moves by its title bar; tiled again, they line up.
  await dora.page.locator('.zt-arrangebtn[data-arrange="cascade"]').click();
  const first = win(dora, "Stud Eight");
  const before = await first.boundingBox();
  const grip = await first.locator(".zt-title").boundingBox();
  await dora.page.mouse.move(grip.x + 10, grip.y + 8);
  await dora.page.mouse.down();
  await dora.page.mouse.move(grip.x + 210, grip.y + 128, { steps: 5 });
  await dora.page.mouse.up();
  const moved = await first.boundingBox();
  assert.ok(Math.abs(moved.x - before.x - 200) < 4 && Math.abs(moved.y - before.y - 120) < 4, "dragged " + JSON.stringify([before, moved]));
  await shot(dora, "tables-cascade");
  await dora.page.locator('.zt-arrangebtn[data-arrange="tile"]').click();

  const eve = await playerPage(browser, server, "Eve", viewports.phone);
  await openTable(eve, "Holdem Phone");
  await sit(eve, "Holdem Phone", 7, 100);
  // Both skip the wait for the big blind (where asked); Dora calls; then Eve's turn comes
  // with the betting buttons.
  const end = Date.now() + 60000;
  let names = [];
  while (Date.now() < end) {
    names = await shownButtons(eve, "Holdem Phone");
    if (names.includes("Fold")) break;
    if (names.includes("Start")) await click(eve, "Holdem Phone", "Start").catch(() => {});
    const mine = await shownButtons(dora, "Holdem Phone");
    for (const b of ["Start", "Call", "Check"])
      if (mine.includes(b)) {
        await click(dora, "Holdem Phone", b).catch(() => {});
        break;
      }
    await sleep(200);
  }
  assert.ok(names.includes("Fold"), "Eve's betting buttons: " + names);
  // On a phone the table fills the screen and the buttons are big enough to tap: measured
  // at once, while her turn lasts (on a loaded machine the pause and the screenshot below
  // can outlast the table's turn clock, which takes the buttons away).
  const box = await win(eve, "Holdem Phone").boundingBox();
  assert.ok(box.width >= viewports.phone.width - 2, "the window fills the width");
  const buttons = await win(eve, "Holdem Phone").locator(".zt-act").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().height));
  for (const h of buttons) assert.ok(h >= 44, "button height " + h);
  await sleep(600);
  await shot(eve, "holdem-phone");
  // The lobby tab hides the tables and a table tab brings them back.
  await eve.page.locator(".zt-lobbytab").click();
  assert.equal(await win(eve, "Holdem Phone").isVisible(), false);
  await eve.page.locator(".zt-lobbytab").click();
  assert.equal(await win(eve, "Holdem Phone").isVisible(), true);
  // Add chips: up to the table's maximum, bought between hands.
  const hp = win(dora, "Holdem Phone");
  await hp.locator(".zt-i-chips").click();
  await hp.locator('.zt-dialog input[type="radio"]').nth(1).check();
  await shot(dora, "add-chips");
  await hp.locator(".zt-dialog .zt-btn-primary").click();
  const topped = Date.now() + 60000;
  let stack = "";
  while (Date.now() < topped && (stack = await hp.locator('.zt-seat[data-seat="3"] .zt-stack').textContent()) !== "200") {
    for (const p of [dora, eve]) {
      const names = await shownButtons(p, "Holdem Phone");
      const pick = ["Check", "Call", "Start", "Ready"].find((b) => names.includes(b));
      if (pick) await click(p, "Holdem Phone", pick).catch(() => {});
    }
    await sleep(300);
  }
  assert.equal(stack, "200");
  assert.deepEqual([...dora.errors, ...eve.errors], []);
});

// A viewer holds no seat, so seat 1 is drawn at the bottom place, where a player's own cards
// lie: its cards are laid out there as his would be, and every seat's show.
test("a stud table watched on a phone held sideways shows every seat's cards", async () => {
  const fay = await playerPage(browser, server, "Fay", viewports.phoneLandscape);
  await openTable(fay, "Stud Watched");
  const bots = await startBots(browser, server, "Stud Watched", [1, 2, 3].map((seat) => ({ player: "Watched" + seat, seat, raiser: seat === 1 })));
  try {
    await bots.release();
    const dealt = await fay.page.waitForFunction(() => {
      const seats = [...document.querySelectorAll('.zt-window[data-table="Stud Watched"] .zt-seat')];
      return seats.length === 3 && seats.every((s) => s.querySelectorAll(".zt-hand-cards .zt-card").length >= 3);
    }, null, { timeout: 30000, polling: 100 }).then(() => true, () => false);
    assert.ok(dealt, "every seat's cards drawn; page errors: " + fay.errors.join("\n"));
    await shot(fay, "stud-watched-sideways");
    assert.deepEqual(fay.errors, []);
  } finally {
    await bots.close();
    await fay.context.close();
  }
});
