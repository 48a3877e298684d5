// A sit-and-go against the real server, played to its end in chromium: the lobby's register
// button for players in and out of the running field, during and after late registration,
// a seated player's Register refused without a charge, and the notice of the place and prize
// each player gets when he is out, which leaves the shown hands and the result of the hand
// that took his chips uncovered, as does the offer to enter again that comes with his bust.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, closeLeftContexts } from "./support/server.mjs";
import { playerPage, waitPacket, sleep, shownButtons, click, win } from "./support/table-play.mjs";
import { closeDialogs } from "./support/player.mjs";

const T = "Cup";
const table = T + " - Table 1";
let server, browser;
before(async () => {
  server = await startServer();
  // Starts as soon as two are registered; the third seat is late registration's.
  await server.api("TournamentsAdd", {
    Name: T, Seats: "3", MaxEntrants: "3", MinPlayers: "2", StartOnDemand: "Yes", LateRegMinutes: "10",
    BuyIn: "10", EntryFee: "0", StartingChips: "1000",
    // Long turns: nobody times out (and sits out) while the lobby is checked.
    TurnClock: "120", TurnWarning: "10",
  });
  await server.api("TournamentsOnline", { Name: T });
  for (const p of ["Ann", "Bob", "Cid", "Dee"]) await server.createAccount(p, p.toLowerCase() + "pw12", { Balance: "100" });
  // Starts when its four seats are taken.
  await server.api("TournamentsAdd", {
    Name: "Sprint", Seats: "4", MaxEntrants: "4", StartFull: "Yes", BuyIn: "10", EntryFee: "0", StartingChips: "1000",
    TurnClock: "120", TurnWarning: "10",
  });
  await server.api("TournamentsOnline", { Name: "Sprint" });
  for (const p of ["Eve", "Fay", "Gil", "Hob"]) await server.createAccount(p, p.toLowerCase() + "pw12", { Balance: "100" });
  // Open to late entries and one re-entry: a player out while it is open is offered another.
  await server.api("TournamentsAdd", {
    Name: "Again", Seats: "4", MaxEntrants: "4", MinPlayers: "2", StartOnDemand: "Yes", LateRegMinutes: "10", MaxReentries: "1",
    BuyIn: "10", EntryFee: "0", StartingChips: "1000", TurnClock: "120", TurnWarning: "10",
  });
  await server.api("TournamentsOnline", { Name: "Again" });
  for (const p of ["Ivy", "Jon"]) await server.createAccount(p, p.toLowerCase() + "pw12", { Balance: "100" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

const balance = async (player) => Number((await server.api("AccountsGet", { Player: player })).Balance);

// Shows the sit-and-go in the player's lobby, selected, and waits for its player and
// registration lists.
async function selectCup(who, name = T) {
  const from = who.packets.length;
  // The sit-and-go tab when the site has one (SitAndGoTab), else the tournaments'.
  const tab = (await who.page.locator(".zr-tab[data-tab='S']").count()) ? "S" : "T";
  await who.page.click(`.zr-tab[data-tab='${tab}']`);
  await who.page.click(`#zr-game-list tr[data-id='${name}']`);
  await waitPacket(who, (p) => p.Command === "Waiting" && p.Table === name, from);
  await waitPacket(who, (p) => p.Command === "PlayerInfo" && p.Table === name, from);
}

async function registerButton(who) {
  const b = who.page.locator("#zr-register");
  return (await b.count()) ? (await b.textContent()).trim() : "";
}

// Registers through the lobby's button and the terms dialog; answers whether the dialog
// said the registration is for the next run.
async function registerByButton(who, { confirm = true } = {}) {
  await who.page.click("#zr-register");
  await who.page.waitForSelector("#zr-trny-terms", { state: "visible" });
  const nextRun = (await who.page.locator("#zr-register-next-run").count()) > 0;
  await screenshot(who.page, "tournament-register-" + who.player + (nextRun ? "-next-run" : ""));
  await who.page.click(confirm ? "#zr-trny-terms .zr-primary" : "#zr-trny-terms .zr-dialog-x");
  return nextRun;
}

test("register buttons follow the running field and late registration; the end notice shows place and prize", async () => {
  const players = {};
  for (const name of ["Ann", "Bob", "Cid", "Dee"]) players[name] = await playerPage(browser, server, name);
  const all = Object.values(players);
  for (const who of all) await selectCup(who);

  // Before the start everybody is offered "Register", and the terms say nothing of a next run.
  assert.equal(await registerButton(players.Ann), "Register");
  assert.equal(await registerByButton(players.Ann), false);
  await waitPacket(players.Ann, (p) => p.Command === "TablesWaiting" && (p.Tables || []).includes("T" + T));
  await players.Bob.page.evaluate((trny) => window.pokerClient.request("Register", { Table: trny, Type: "T" }), T);
  for (const who of [players.Ann, players.Bob]) await waitPacket(who, (p) => p.Command === "OpenTable" && p.Table === table);

  // Under way, late registration open: the seated see no button, the others "Late Register".
  const shows = (who, want) => who.page.waitForFunction((w) => (document.querySelector("#zr-register")?.textContent.trim() || "") === w, want, { timeout: 15000 })
    .catch(async (e) => {
      const seen = who.packets.filter((p) => ["Waiting", "PlayerInfo", "TablesSitting"].includes(p.Command)).slice(-4);
      throw new Error(e.message + ": " + who.player + " shows '" + (await registerButton(who)) + "', not '" + want + "' " + JSON.stringify(seen));
    });
  await shows(players.Cid, "Late Register");
  await shows(players.Dee, "Late Register");
  await players.Ann.page.waitForSelector("#zr-detail-players :text('Ann')");
  assert.equal(await registerButton(players.Ann), "");
  assert.equal(await registerButton(players.Bob), "");
  assert.equal(await registerButton(players.Cid), "Late Register");
  await screenshot(players.Ann.page, "tournament-lobby-seated");

  // A seated player's Register (sent by hand) is refused with the server's text, and nothing
  // is charged.
  const before = await balance("Ann");
  const from = players.Ann.packets.length;
  await players.Ann.page.evaluate((trny) => window.pokerClient.request("Register", { Table: trny, Type: "T" }), T);
  const refusal = await waitPacket(players.Ann, (p) => p.Command === "Message" && /already seated/.test(p.Text || ""), from);
  assert.equal(refusal.Text, "You are already seated at " + T);
  assert.equal(await balance("Ann"), before);
  assert.equal(before, 90);

  // Cid takes the last seat by late registration, which closes it: Dee is offered the next run.
  assert.equal(await registerByButton(players.Cid), false);
  await waitPacket(players.Cid, (p) => p.Command === "OpenTable" && p.Table === table);
  await shows(players.Dee, "Register");
  await shows(players.Cid, "");
  assert.equal(await registerByButton(players.Dee, { confirm: false }), true);
  assert.equal(await balance("Dee"), 100);

  for (const who of all) await closeDialogs(who.page);

  // Everybody goes all in until one is left; each player out gets his notice.
  const seated = [players.Ann, players.Bob, players.Cid];
  for (const who of seated) await who.page.evaluate(watchBust);
  const end = Date.now() + 240000;
  const noticed = new Map();
  let runningRow = "";
  while (noticed.size < 3) {
    if (Date.now() > end) {
      for (const who of seated) await screenshot(who.page, "tournament-stuck-" + who.player);
      const seen = seated.map((who) => who.player + ": " + JSON.stringify(who.packets.filter((p) => ["TablesSitting", "PlayerInfo", "TableInfo", "Message"].includes(p.Command)).slice(-5)));
      throw new Error("the tournament did not end: " + [...noticed.keys()] + "\n" + seen.join("\n"));
    }
    // The running row counts the players remaining, not the emptied registrations.
    if (!runningRow && (await players.Dee.page.locator(`#zr-game-list tr[data-id='${T}'] .zr-badge-live`).count()))
      runningRow = await players.Dee.page.locator(`#zr-game-list tr[data-id='${T}'] td:nth-child(5)`).textContent();
    let acted = false;
    for (const who of seated) {
      if (!noticed.has(who.player) && (await who.page.locator("#zr-trny-end").count())) {
        noticed.set(who.player, await who.page.locator("#zr-trny-end .zr-end-place").evaluate((row) => [...row.children].map((c) => c.textContent.trim()).join(" ")));
        await screenshot(who.page, "tournament-end-" + who.player);
      }
      if (await allInStep(who, table)) acted = true;
    }
    if (!acted) await sleep(200);
  }
  // The two players out (and the winner, whose seat goes with the run's end) were each seen
  // leaving his seat with the result on the table, and for two seconds then (or until the
  // next deal) nothing lay over it or over a shown hand.
  const busts = [];
  for (const who of seated) busts.push(...(await who.page.evaluate(() => window.zrBusts)).map((b) => ({ player: who.player, ...b })));
  assert.ok(busts.length >= 2, JSON.stringify(busts));
  assert.deepEqual(busts.filter((b) => !b.looks || b.problems.length), []);
  assert.match(runningRow, /^[123] \/ 3$/);
  const results = await server.api("TournamentsResults", { Name: T }, { allowError: true });
  const places = [...noticed.values()].sort();
  assert.deepEqual(places.map((p) => p.slice(0, 9)), ["Place #1:", "Place #2:", "Place #3:"], JSON.stringify(results));
  // Three entries of 10: the winner's prize is the pool's share of his place, as the
  // server's information lines give it.
  assert.match(places[0], /^Place #1: \S*\d/);
  // The prizes add up to the pool of three entries of 10.
  const prizes = places.map((p) => Number((/([0-9][0-9.,]*)$/.exec(p.slice(9)) || ["", "0"])[1].replace(/,/g, "")));
  assert.equal(prizes.reduce((a, b) => a + b, 0), 30, JSON.stringify(places));
  for (const who of all) assert.deepEqual(who.errors, []);
  for (const who of all) await who.context.close();
});

// One step of playing all in: "Ready" when asked, the whole stack at a raise or bet, else a
// call or check. Answers whether he acted.
async function allInStep(who, table) {
  const names = await shownButtons(who, table).catch(() => []);
  const pick = ["Ready", "Raise", "Bet", "Call", "Check"].find((n) => names.includes(n)) || "";
  if (!pick) return false;
  if (pick === "Raise" || pick === "Bet") {
    // The most the box takes is the whole stack.
    const box = who.page.locator(`.zt-window[data-table="${table}"] .zt-amount`);
    await box.fill("999999", { timeout: 2000 }).then(() => box.dispatchEvent("input")).catch(() => {});
  }
  await click(who, table, pick).catch(() => {});
  return true;
}

// Installed in a seated player's page: from the moment his tournament seat goes while the
// table still shows the result of the hand that took his chips, for two seconds (or until the
// next deal clears it) the result and every shown hand lie uncovered; each such moment is kept
// in `zrBusts` with what lay over them.
function watchBust() {
  window.zrBusts = [];
  const seated = new Map();
  setInterval(() => {
    for (const w of window.poker.tables.windows.values()) {
      const now = w.model.mySeat() > 0;
      const was = seated.get(w);
      seated.set(w, now);
      if (!was || now || !w.model.results.length) continue;
      const bust = { looks: 0, shownCards: 0, problems: [] };
      window.zrBusts.push(bust);
      const end = Date.now() + 2000;
      const look = () => {
        if (Date.now() > end || !w.model.results.length) return;
        bust.looks += 1;
        const say = (what) => bust.problems.includes(what) || bust.problems.push(what);
        const result = w.root.querySelector(".zt-result");
        if (!result || !result.getBoundingClientRect().height) say("no result shown");
        const cards = [...w.root.querySelectorAll(".zt-hand-cards.zt-open .zt-card")];
        bust.shownCards = Math.max(bust.shownCards, cards.length);
        for (const e of [result, ...cards]) {
          if (!e) continue;
          const r = e.getBoundingClientRect();
          if (!r.width || !r.height) continue;
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          if (hit !== e && !e.contains(hit)) say(`${e.className} under ${hit ? hit.className || hit.tagName : "nothing"}`);
        }
        setTimeout(look, 100);
      };
      look();
    }
  }, 100);
}

test("the offer to enter again that comes with his bust waits for the result of the hand that took his chips", async () => {
  const again = "Again - Table 1";
  const players = [];
  for (const name of ["Ivy", "Jon"]) {
    const who = await playerPage(browser, server, name);
    const from = who.packets.length;
    await who.page.evaluate(() => window.pokerClient.request("Register", { Table: "Again", Type: "T" }));
    await waitPacket(who, (p) => p.Command === "Message" && /registered/.test(p.Text || ""), from);
    players.push(who);
  }
  for (const who of players) {
    await waitPacket(who, (p) => p.Command === "OpenTable" && p.Table === again);
    await closeDialogs(who.page);
    await who.page.evaluate(watchBust);
  }
  // Both go all in until one is out.
  const offered = (who) => who.packets.some((p) => p.Command === "Message" && /Late registration is still available/.test(p.Text || ""));
  const end = Date.now() + 180000;
  while (!players.some(offered)) {
    assert.ok(Date.now() < end, "nobody was offered another entry");
    for (const who of players) await allInStep(who, again);
    await sleep(200);
  }
  const out = players.find(offered);
  // The offer is shown, once the result has stood.
  await win(out, again).locator(".zt-dialogs", { hasText: "Late registration is still available" }).waitFor({ timeout: 15000 });
  await screenshot(out.page, "tournament-reentry-offer");
  const busts = await out.page.evaluate(() => window.zrBusts);
  assert.ok(busts.length >= 1, JSON.stringify(busts));
  assert.deepEqual(busts.filter((b) => !b.looks || b.problems.length), []);
  for (const who of players) assert.deepEqual(who.errors, []);
  for (const who of players) await who.context.close();
});

test("a registration's confirmation left open gives way to the table: the Ready button can be pressed", async () => {
  const players = [];
  for (const name of ["Eve", "Fay", "Gil", "Hob"]) {
    const who = await playerPage(browser, server, name);
    await selectCup(who, "Sprint");
    const from = who.packets.length;
    await registerByButton(who);
    // The confirmation is left open (the last one's may give way at once to the start).
    await waitPacket(who, (p) => p.Command === "Message" && /You are registered for Sprint/.test(p.Text || ""), from);
    if (players.length < 3) await who.page.locator(".zr-overlay .zr-dialog-body", { hasText: "You are registered for Sprint" }).waitFor({ timeout: 15000 });
    players.push(who);
  }
  const sprintTable = "Sprint - Table 1";
  for (const who of players) {
    const ready = who.page.locator(`.zt-window[data-table="${sprintTable}"] .zt-act[data-button="Ready"]`);
    await ready.waitFor({ timeout: 30000 });
    const hit = await ready.evaluate((b) => {
      const r = b.getBoundingClientRect();
      const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return e === b || b.contains(e) ? "" : (e ? e.className : "nothing");
    });
    await screenshot(who.page, "tournament-ready-" + who.player);
    assert.equal(hit, "", who.player + ": the Ready button is covered");
    await ready.click({ timeout: 2000 });
  }
  for (const who of players) assert.deepEqual(who.errors, []);
  for (const who of players) await who.context.close();
});
