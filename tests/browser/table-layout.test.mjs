// The table window as players meet it on a phone and at the desk: every seat tappable, the
// action bar on screen at his turn in both orientations, the pot apart from the bets, no
// selection after a double-click, the tab strip below the top bar, the buy-in dialog's
// refusals, the rotate and settings dialogs, and the pre-action boxes gone once he leaves
// his seat.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, viewports, closeLeftContexts } from "./support/server.mjs";
import { playerPage, openTable, sit, shot, win, sleep, click, shownButtons } from "./support/table-play.mjs";
import { closeDialogs } from "./support/player.mjs";

let server, browser;
const common = { BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "60", Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2" };
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  for (const p of ["Flo", "Gus", "Hal", "Ivy"]) await server.createAccount(p, "secret-" + p, { Balance: "2000" });
  await server.createRingGame("Six Max", { ...common, Seats: "6" });
  await server.createRingGame("Full Ten", { ...common, Seats: "10" });
  await server.createRingGame("Turn Six", { ...common, Seats: "6" });
  await server.createRingGame("Turn Ten", { ...common, Seats: "10" });
  for (const n of [6, 9, 10]) await server.createRingGame("Watch " + n, { ...common, Seats: String(n) });
  await server.createAccount("Kim", "secret-Kim", { Balance: "120" });
  await server.createRingGame("Budget", { ...common, Seats: "6" });
  await server.createRingGame("Own Dialogs", { ...common, Seats: "6" });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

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

test("the buy-in refuses more than the balance with the balance as the reason, and sends nothing", async () => {
  const kim = await playerPage(browser, server, "Kim");
  const table = "Budget";
  await openTable(kim, table);
  const w = win(kim, table);
  await w.locator('.zt-seat[data-seat="3"] .zt-sit').click();
  const dialog = w.locator(".zt-dialog.zt-buyin");
  await dialog.waitFor();
  await dialog.locator('[data-field="amount"]').fill("180");
  await dialog.locator(".zt-btn-primary").click();
  assert.equal(await dialog.locator(".zt-error").textContent(), "Your current balance: 120");
  assert.ok(await dialog.locator('[data-field="amount"]').evaluate((e) => e.classList.contains("zt-invalid")));
  await sleep(500);
  assert.ok(await dialog.isVisible(), "the dialog stays open");
  assert.deepEqual(kim.sent.filter((p) => p.Response === "RSVP"), []);
  assert.equal(Number((await server.api("AccountsGet", { Player: "Kim" })).Balance), 120);
  await shot(kim, "buyin-above-balance");
  // The whole balance is taken.
  await dialog.locator('[data-field="amount"]').fill("120");
  await dialog.locator(".zt-btn-primary").click();
  await w.locator('.zt-seat[data-seat="3"] .zt-stack').filter({ hasText: "120" }).waitFor({ timeout: 15000 });
  assert.deepEqual(kim.errors, []);
  await kim.context.close();
});

test("the rotate dialog turns the seats, and the settings dialog keeps the deck chosen", async () => {
  const ivy = await playerPage(browser, server, "Ivy");
  const table = "Own Dialogs";
  await openTable(ivy, table);
  await sit(ivy, table, 2);
  const w = win(ivy, table);
  const dialog = w.locator(".zt-dialog");
  const seatAt = () => w.locator('.zt-seat[data-seat="2"]').evaluate((e) => {
    const r = e.getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top)];
  });
  const own = await seatAt();
  await w.locator(".zt-i-rotate").click();
  assert.equal(await dialog.locator(".zt-dialog-title").textContent(), "Rotate Seats");
  const status = await dialog.locator(".zt-dialog-body > div").first().textContent();
  await dialog.getByRole("button", { name: "Clockwise", exact: true }).click();
  assert.notEqual(await dialog.locator(".zt-dialog-body > div").first().textContent(), status);
  await shot(ivy, "table-rotate");
  await dialog.locator(".zt-btn-primary").click();
  await dialog.waitFor({ state: "detached" });
  assert.notDeepEqual(await seatAt(), own, "his seat moved off the bottom place");

  await w.locator(".zt-i-settings").click();
  assert.equal(await dialog.locator(".zt-dialog-title").textContent(), "Table Settings");
  await dialog.locator('input[name="zt-deck"]').nth(2).check();
  await shot(ivy, "table-settings");
  const from = ivy.sent.length;
  await dialog.locator(".zt-btn-primary").click();
  await dialog.waitFor({ state: "detached" });
  const saved = ivy.sent.slice(from).find((p) => p.Response === "PlayerSettings");
  assert.equal(saved && JSON.parse(saved.Settings).Deck, "3");
  // Opened again, the dialog shows the deck kept; Cancel sends nothing.
  await w.locator(".zt-i-settings").click();
  assert.ok(await dialog.locator('input[name="zt-deck"]').nth(2).isChecked());
  const again = ivy.sent.length;
  await dialog.locator(".zt-btn", { hasText: "Cancel" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.deepEqual(ivy.sent.slice(again).filter((p) => p.Response === "PlayerSettings"), []);
  assert.deepEqual(ivy.errors, []);
  await ivy.context.close();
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
  // Each of his turns where her boxes are not due (she has acted in the round) costs the 15 s
  // below: the guard allows a few hands of them.
  const waitPre = Date.now() + 240000;
  for (;;) {
    if (Date.now() > waitPre) throw new Error("no pre-action boxes while Gus acts");
    const his = await shownButtons(gus, table);
    if (his.some((b) => ["Check", "Call", "Fold"].includes(b))) {
      // His turn lasts up to the 60-s clock: her page, slow on a busy machine, is given 15 s of it.
      await pre.waitFor({ state: "attached", timeout: 15000 }).catch(() => {});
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

// His own cards and the stage as drawn now, for each landscape size in turn.
const landscapes = [viewports.phoneLandscape, { width: 740, height: 360 }];
async function drawnSizes(who, table) {
  const out = [];
  for (const vp of landscapes) {
    await who.page.setViewportSize(vp);
    await sleep(400);
    const w = win(who, table);
    const stage = await w.locator(".zt-stage").evaluate((e) => e.getBoundingClientRect().toJSON());
    const card = await w.locator(".zt-seat.zt-me .zt-hand-cards .zt-card").first().evaluate((e) => e.getBoundingClientRect().toJSON());
    const bars = await w.locator(".zt-act").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    out.push({ vp, stage, card: { width: Math.round(card.width), height: Math.round(card.height) }, bars });
  }
  return out;
}

test("a phone held sideways keeps the table readable at his turn: stage half the height, his cards as between turns", async () => {
  for (const [table, seats, mine, his] of [["Turn Six", 6, 4, 1], ["Turn Ten", 10, 7, 2]]) {
    const hal = await playerPage(browser, server, "Hal", viewports.phoneLandscape);
    const ivy = await playerPage(browser, server, "Ivy");
    await openTable(hal, table);
    await openTable(ivy, table);
    await sit(hal, table, mine, 100);
    await sit(ivy, table, his, 100);
    // Hal's cards are measured once while Ivy is to act and he holds cards, then at his own
    // turn; Ivy checks or calls meanwhile.
    let between = null;
    let turn = null;
    const hasCards = () => win(hal, table).locator(".zt-seat.zt-me .zt-hand-cards .zt-card").count();
    const end = Date.now() + 90000;
    while (!turn) {
      if (Date.now() > end) throw new Error(table + ": no turn of Hal's after one of Ivy's");
      const mineNow = await shownButtons(hal, table);
      const hisNow = await shownButtons(ivy, table);
      if (mineNow.includes("Fold") && between) {
        turn = await drawnSizes(hal, table);
        for (const vp of landscapes) {
          await hal.page.setViewportSize(vp);
          await sleep(300);
          await shot(hal, `phone-turn-${seats}-seats-${vp.width}x${vp.height}`);
        }
        break;
      }
      if (hisNow.includes("Fold") && !between && (await hasCards())) {
        between = await drawnSizes(hal, table);
        await shot(hal, `phone-between-turns-${seats}-seats`);
      }
      const pick = ["Start", "Ready"].find((b) => mineNow.includes(b)) || (between || !mineNow.includes("Fold") ? "" : ["Check", "Call"].find((b) => mineNow.includes(b)));
      if (pick) await click(hal, table, pick).catch(() => {});
      const hisPick = ["Start", "Ready"].find((b) => hisNow.includes(b)) || (between ? ["Check", "Call"].find((b) => hisNow.includes(b)) : "");
      if (hisPick) await click(ivy, table, hisPick).catch(() => {});
      await sleep(200);
    }
    for (let i = 0; i < landscapes.length; ++i) {
      const { vp, stage, card, bars } = turn[i];
      const what = `${table} at ${vp.width}x${vp.height}: ` + JSON.stringify({ stage, card, before: between[i].card });
      assert.ok(stage.height >= vp.height / 2, "stage " + what);
      assert.deepEqual(card, between[i].card, "cards " + what);
      assert.ok(bars.length > 0, what);
      for (const r of bars) assert.ok(inside(r, vp), "action button outside " + JSON.stringify([vp, r]));
    }
    assert.deepEqual([...hal.errors, ...ivy.errors], []);
    await hal.context.close();
    await ivy.context.close();
  }
});

// A hand at a full table as the server streams it to a watcher: every seat holds two cards
// and has a bet in front of it, the flop and two pots lie in the middle, and the invitation
// to join still shows.
function fullTableStream(table, seats) {
  const names = ["Marguerite", "Bo", "Christopher", "Dee", "Evangeline", "Fitzgerald", "Gus", "Hannelore", "Ike", "Josephine"];
  const each = (f) => Array.from({ length: seats }, (_, i) => f(i));
  return [
    { Command: "TableMessage", Table: table, Type: "R", Text: "Click an empty seat to join this table" },
    { Command: "TableHeader", Table: table, Type: "R", Hand: "7-42" },
    { Command: "TableBanners", Table: table, Type: "R", Left: "NL Hold'em", Middle: "", Right: "1/2" },
    {
      Command: "Table", Table: table, Type: "R", Seats: seats, Dealer: 3, Turn: 5,
      Player: each((i) => names[i]), Avatar: each((i) => i + 1), Action: each(() => 0),
      Chips: each((i) => (i % 3 === 0 ? 12345.5 : 980 + i * 7)), Bet: each((i) => (i % 2 ? 1250 : 40 + i)),
      Card1: each((i) => 1 + 4 * i), Card2: each((i) => (i % 4 === 1 ? 53 : 2 + 4 * i)),
      Pot: [4800, 620], Total: 9000, Board: [45, 30, 7, 0, 0],
    },
  ];
}

// What lies over a part of the table: its centre must hit the part itself, and the part
// must be on screen. Texts that let taps through count too (they are drawn over the rest).
async function hiddenParts(page, table) {
  return page.evaluate((t) => {
    const w = document.querySelector(`.zt-window[data-table="${t}"]`);
    const style = document.createElement("style");
    style.textContent = ".zt-stage * { pointer-events: auto !important; }";
    document.head.appendChild(style);
    const vw = window.innerWidth, vh = window.innerHeight;
    const out = [];
    const parts = [...w.querySelectorAll(".zt-bet")].map((e) => ["bet " + e.dataset.seat, e])
      .concat([...w.querySelectorAll(".zt-plate")].map((e) => ["plate " + e.closest(".zt-seat").dataset.seat, e]))
      .concat([...w.querySelectorAll(".zt-pots [data-pot]")].map((e) => ["pot " + e.dataset.pot, e]))
      .concat([["total", w.querySelector(".zt-total")], ["close", w.querySelector(".zt-i-close")]]);
    for (const [name, e] of parts) {
      if (!e) {
        out.push(name + " missing");
        continue;
      }
      const r = e.getBoundingClientRect();
      if (r.left < -0.5 || r.top < -0.5 || r.right > vw + 0.5 || r.bottom > vh + 0.5) out.push(name + " off screen " + JSON.stringify(r));
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!hit || (hit !== e && !e.contains(hit))) out.push(name + " under " + (hit ? hit.className : "nothing"));
    }
    // The invitation to join never lies over a seat's plate or cards.
    const banner = w.querySelector(".zt-tablemsg");
    const b = banner.getBoundingClientRect();
    for (const e of w.querySelectorAll(".zt-plate, .zt-hand-cards, .zt-bet")) {
      const r = e.getBoundingClientRect();
      if (b.width && r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom) out.push("join banner over " + e.className);
    }
    style.remove();
    return out;
  }, table);
}

// Opens the watched table of `seats` seats and draws the made-up full table over it; the
// caller gives the server's packets back (`restoreHandle`) and closes it.
async function openFullTable(watcher, seats) {
  const table = "Watch " + seats;
  await openTable(watcher, table);
  await watcher.page.waitForFunction((t) => (document.querySelector(`.zt-window[data-table="${t}"] .zt-tablemsg`)?.textContent || "") !== "", table, { timeout: 15000 });
  // The rest of the server's opening packets for the empty table may still be on their way
  // (a loaded machine delays them past the banner): until the check is done, the page takes
  // only the made-up full table's packets for it.
  await watcher.page.evaluate(([t, packets]) => {
    const tables = window.poker.tables;
    const fromServer = tables.handle.bind(tables);
    tables.handle = (p) => (p.Table === t ? true : fromServer(p));
    tables.restoreHandle = () => { tables.handle = fromServer; };
    for (const p of packets) fromServer(p);
  }, [table, fullTableStream(table, seats)]);
  await watcher.page.waitForFunction(([t, n]) => document.querySelectorAll(`.zt-window[data-table="${t}"] .zt-bet`).length === n, [table, seats], { timeout: 15000 });
  await sleep(300);
  return table;
}

test("on a phone in portrait a full table shows every bet, plate, the pot and the close button", async () => {
  const watcher = await playerPage(browser, server, null, viewports.phone);
  for (const seats of [6, 9, 10]) {
    const table = await openFullTable(watcher, seats);
    await shot(watcher, "phone-full-table-" + seats);
    assert.deepEqual(await hiddenParts(watcher.page, table), [], table);
    await watcher.page.evaluate(() => window.poker.tables.restoreHandle());
    await win(watcher, table).locator(".zt-i-close").click();
    await win(watcher, table).waitFor({ state: "detached" });
  }
  assert.deepEqual(watcher.errors, []);
  await watcher.context.close();
});

// A main pot and a side pot where the seats leave the pots' row little room (the small
// phone at nine and ten seats, seated: Gus has a seat in the made-up table, so his action
// area takes the phone's height and the stage is the wide one): each pot's amount is drawn
// as large as the bets' amounts, and no pot lies over a bet.
test("side pots on a crowded phone table read as large as the bets and keep clear of them", async () => {
  for (const [vp, seats] of [[{ width: 360, height: 640 }, 10], [{ width: 360, height: 640 }, 9], [viewports.phone, 10], [viewports.phoneLandscape, 10]]) {
    // (A page each: his seat is only in the made-up table, whose window asks before it closes.)
    const watcher = await playerPage(browser, server, "Gus", vp);
    const table = await openFullTable(watcher, seats);
    await shot(watcher, `phone-side-pots-${vp.width}x${vp.height}-${seats}`);
    const { pots, bets } = await watcher.page.evaluate((t) => {
      const w = document.querySelector(`.zt-window[data-table="${t}"]`);
      const rect = (e) => e.getBoundingClientRect().toJSON();
      return {
        pots: [...w.querySelectorAll(".zt-pots [data-pot]")].map((e) => ({ all: rect(e), amount: rect(e.querySelector(".zt-chipamount")) })),
        bets: [...w.querySelectorAll(".zt-bet")].map((e) => ({ all: rect(e), amount: rect(e.querySelector(".zt-chipamount")) })),
      };
    }, table);
    const at = `${vp.width}x${vp.height}, ${seats} seats`;
    assert.equal(pots.length, 2, at);
    const least = Math.min(...bets.map((b) => b.amount.height));
    for (const p of pots) {
      assert.ok(p.amount.height >= least - 0.5, `${at}: a pot's amount ${p.amount.height} px high, the bets' ${least} px`);
      for (const b of bets) assert.ok(!overlap(p.all, b.all), `${at}: a pot over a bet ${JSON.stringify([p.all, b.all])}`);
    }
    assert.deepEqual(watcher.errors, [], at);
    await watcher.context.close();
  }
});

