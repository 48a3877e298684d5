// The table window as players meet it on a phone and at the desk: every seat tappable, the
// action bar on screen at his turn in both orientations, the pot apart from the bets, no
// selection after a double-click, the tab strip below the top bar, the buy-in dialog's
// refusals, and the pre-action boxes gone once he leaves his seat.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, viewports } from "./support/server.mjs";
import { playerPage, openTable, sit, shot, win, sleep, click, shownButtons } from "./support/table-play.mjs";
import { closeDialogs } from "./support/player.mjs";

let server, browser;
const common = { BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "60", Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2" };
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  for (const p of ["Flo", "Gus"]) await server.createAccount(p, "secret-" + p, { Balance: "2000" });
  await server.createRingGame("Six Max", { ...common, Seats: "6" });
  await server.createRingGame("Full Ten", { ...common, Seats: "10" });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

// The seats whose centre does not hit the seat itself (something lies over it).
async function coveredSeats(who, table) {
  return win(who, table).locator(".zt-seat").evaluateAll((seats) => seats.filter((s) => {
    const r = s.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return !hit || hit.closest(".zt-seat") !== s;
  }).map((s) => s.getAttribute("data-seat")));
}

const inside = (r, vp) => r.left >= 0 && r.top >= 0 && r.right <= vp.width + 0.5 && r.bottom <= vp.height + 0.5;
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test("on a phone in portrait every seat of a six- and a ten-seat table can be tapped", async () => {
  const flo = await playerPage(browser, server, "Flo", viewports.phone);
  for (const [table, seats] of [["Six Max", 6], ["Full Ten", 10]]) {
    await openTable(flo, table);
    await flo.page.waitForFunction(([t, n]) => document.querySelectorAll(`.zt-window[data-table="${t}"] .zt-seat`).length === n, [table, seats], { timeout: 15000 });
    await sleep(300);
    assert.deepEqual(await coveredSeats(flo, table), [], table);
    await shot(flo, "phone-seats-" + seats);
    await win(flo, table).locator(".zt-i-close").click();
    await win(flo, table).waitFor({ state: "detached" });
  }
  assert.deepEqual(flo.errors, []);
  await flo.context.close();
});

test("the buy-in refuses an amount outside the table's limits with the reason, and keeps the dialog", async () => {
  const gus = await playerPage(browser, server, "Gus");
  const table = "Six Max";
  await openTable(gus, table);
  const w = win(gus, table);
  await w.locator('.zt-seat[data-seat="2"] .zt-sit').click();
  const dialog = w.locator(".zt-dialog.zt-buyin");
  await dialog.waitFor();
  const cases = [
    ["500", "Maximum buy-in at this table is 200"],
    ["10", "Minimum buy-in at this table is 40"],
    ["lots", "Invalid amount"],
    ["0", "Invalid amount"],
  ];
  for (const [typed, why] of cases) {
    await dialog.locator('[data-field="amount"]').fill(typed);
    await dialog.locator(".zt-btn-primary").click();
    assert.equal(await dialog.locator(".zt-error").textContent(), why, typed);
    assert.ok(await dialog.locator('[data-field="amount"]').evaluate((e) => e.classList.contains("zt-invalid")), typed);
  }
  await shot(gus, "buyin-refused");
  await dialog.locator('[data-field="amount"]').fill("150");
  await dialog.locator(".zt-btn-primary").click();
  await w.locator('.zt-seat[data-seat="2"] .zt-stack').filter({ hasText: "150" }).waitFor({ timeout: 15000 });
  assert.deepEqual(gus.errors, []);
  await gus.context.close();
});

test("a hand on a phone: action bar on screen both ways, pot apart from bets, no selection, boxes cleared, tabs below the bar", async () => {
  const table = "Six Max";
  const flo = await playerPage(browser, server, "Flo", viewports.phone);
  const gus = await playerPage(browser, server, "Gus");
  await openTable(flo, table);
  await openTable(gus, table);
  await sit(flo, table, 4, 100);
  // Gus may still sit at seat 2 from the buy-in test; otherwise he sits there now.
  if (!(await win(gus, table).locator('.zt-seat[data-seat="2"] .zt-name').count())) await sit(gus, table, 2, 100);

  // Until Flo has her turn, Gus checks or calls and both skip any wait for the big blind.
  const turn = async () => {
    const end = Date.now() + 90000;
    while (Date.now() < end) {
      const names = await shownButtons(flo, table);
      if (names.includes("Fold")) return names;
      if (names.includes("Start") || names.includes("Ready")) await click(flo, table, names.includes("Start") ? "Start" : "Ready").catch(() => {});
      const his = await shownButtons(gus, table);
      const pick = ["Start", "Ready", "Check", "Call"].find((b) => his.includes(b));
      if (pick) await click(gus, table, pick).catch(() => {});
      await sleep(200);
    }
    throw new Error("Flo's turn did not come");
  };
  await turn();
  const fw = win(flo, table);
  for (const vp of [viewports.phone, viewports.phoneLandscape]) {
    await flo.page.setViewportSize(vp);
    await sleep(400);
    const bars = await fw.locator(".zt-act").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    assert.ok(bars.length > 0);
    for (const r of bars) assert.ok(inside(r, vp), "action button outside " + JSON.stringify([vp, r]));
    await shot(flo, "phone-turn-" + vp.width + "x" + vp.height);
  }
  await flo.page.setViewportSize(viewports.phone);
  await sleep(300);

  // Blinds are in front of the two seats; the pot's label never lies over a bet's.
  const total = await fw.locator(".zt-total").boundingBox().catch(() => null);
  const bets = await fw.locator(".zt-bet").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()).filter((r) => r.width > 0));
  if (total) for (const b of bets) assert.ok(!overlap({ left: total.x, top: total.y, right: total.x + total.width, bottom: total.y + total.height }, b), "pot over a bet " + JSON.stringify([total, b]));

  // A double-click on the table's texts (the hand helper included) selects nothing, in the
  // window or beyond it.
  for (const part of [".zt-helper", ".zt-controls", ".zt-hand", '.zt-seat[data-seat="4"] .zt-name']) {
    await flo.page.evaluate(() => window.getSelection().removeAllRanges());
    await fw.locator(part).first().dblclick({ force: true });
    assert.equal(await flo.page.evaluate(() => String(window.getSelection())), "", part);
  }
  await closeDialogs(flo.page); // a click on a name opens the player's profile

  // The lobby over the open table: its tab strip lies below the client's top bar.
  await flo.page.locator(".zt-lobbytab").click();
  await sleep(300);
  const bar = await flo.page.locator(".zr-topbar").boundingBox();
  const strip = await flo.page.locator(".zt-strip").boundingBox();
  assert.ok(strip.y >= bar.y + bar.height - 0.5, "strip under the top bar " + JSON.stringify([bar, strip]));
  await shot(flo, "phone-lobby-over-table");
  await flo.page.locator(".zt-striptab:not(.zt-lobbytab)").first().click();

  // Both check or call until Gus is to act before Flo in a round (she then has the
  // pre-action boxes); she ticks one and leaves her seat: the boxes go with it. Boxes seen
  // while Gus is not to act may be the moment between her click and her next turn, so
  // they count only during his turn, which nobody ends for him.
  const pre = fw.locator(".zt-preactions input").first();
  const waitPre = Date.now() + 90000;
  for (;;) {
    if (Date.now() > waitPre) throw new Error("no pre-action boxes while Gus acts");
    const his = await shownButtons(gus, table);
    if (his.some((b) => ["Check", "Call", "Fold"].includes(b))) {
      await sleep(600);
      if ((await pre.count()) && (await shownButtons(gus, table)).length) break;
    }
    const names = await shownButtons(flo, table);
    const pick = ["Check", "Call"].find((b) => names.includes(b));
    if (pick) await click(flo, table, pick).catch(() => {});
    const hisPick = ["Start", "Ready", "Check", "Call"].find((b) => his.includes(b));
    if (hisPick) await click(gus, table, hisPick).catch(() => {});
    await sleep(200);
  }
  await pre.check();
  await shot(flo, "phone-pre-action");
  await fw.locator(".zt-i-leave").click();
  await fw.locator(".zt-dialog .zt-btn-primary").click();
  const gone = Date.now() + 60000;
  while (Date.now() < gone && (await fw.locator('.zt-seat[data-seat="4"] .zt-name').count())) {
    const his = await shownButtons(gus, table);
    const pick = ["Check", "Call", "Fold"].find((b) => his.includes(b));
    if (pick) await click(gus, table, pick).catch(() => {});
    await sleep(200);
  }
  assert.equal(await fw.locator('.zt-seat[data-seat="4"] .zt-name').count(), 0, "Flo left");
  assert.equal(await fw.locator(".zt-preactions").count(), 0, "pre-action boxes after leaving");
  await shot(flo, "phone-after-leaving");
  assert.deepEqual([...flo.errors, ...gus.errors], []);
  await flo.context.close();
  await gus.context.close();
});
