// Idle sessions expire: with MaxIdleMinutes 1 a logged-in page left alone answers none of
// the server's keep-alive pings and asks for nothing on a timer, so the sweep ends its
// session with the server's words; the page then waits for the player before it opens a new
// session. A seated player left alone at the same time answers the ping of his turn (the
// table's disconnect protection depends on it) and is not expired. A player who sits out at
// a table where the others play on asks for nothing either, and expires the same way.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, closeLeftContexts } from "./support/server.mjs";
import { playerPage, openTable, sit, waitPacket, sleep, win, shownButtons, click } from "./support/table-play.mjs";
import { startBots } from "./support/bots.mjs";

const T = "Idle Table";
const T2 = "Sit-out Table";
let server, browser;
before(async () => {
  server = await startServer({ settings: { MaxIdleMinutes: "1" } });
  await server.createRingGame(T, { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "12", TurnWarning: "5", DisconBank: "30" });
  await server.createRingGame(T2, { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "12", TurnWarning: "5", DisconBank: "30", SitoutMinutes: "30" });
  for (const p of ["Idler", "Sitter", "BotOne", "BotTwo", "Outsider", "BotThree", "BotFour"]) await server.createAccount(p, "secret-" + p, { Balance: "1000" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

test("an idle page's session expires with the server's words; a seated player in his turn stays", async () => {
  const sitter = await playerPage(browser, server, "Sitter");
  await openTable(sitter, T);
  await sit(sitter, T, 1, 100);
  const bots = await startBots(browser, server, T, [{ player: "BotOne", seat: 3 }, { player: "BotTwo", seat: 5 }]);
  await bots.release();
  const sitterSession = await sitter.page.evaluate(() => window.poker.connection.sessionId);

  const idler = await playerPage(browser, server, "Idler");
  let sockets = 0;
  idler.page.on("websocket", () => sockets++);
  const idlerSession = await idler.page.evaluate(() => window.poker.connection.sessionId);
  // What the login brings along (the balance, the lobby's first selection) is sent by now.
  await sleep(5000);
  const quietFrom = idler.sent.length;
  // Nothing more is done on either page. The sweep runs once a minute: the idle page is
  // expired between one and two minutes after its last request.
  const expired = await waitPacket(idler, (p) => p.Command === "Message" && p.Disconnect === "Yes", 0, 150000);
  assert.match(expired.Text, /Session expired/);
  await idler.page.locator("#zr-session-ended .zr-message", { hasText: "Session expired" }).waitFor({ timeout: 10000 });
  await screenshot(idler.page, "session-expired-desktop");
  // Since then it sent nothing: no answer to a keep-alive ping, no balance on a timer.
  assert.deepEqual(idler.sent.slice(quietFrom).map((p) => p.Response), [], "the idle page's requests");
  assert.ok(!idler.sent.some((p) => p.Response === "Pong"), "no keep-alive ping answered");
  assert.ok(idler.packets.some((p) => p.Command === "Ping" && p.Pong === "No"), "the server pinged the idle page");

  // The page waits for its player before it opens a new session.
  await sleep(3000);
  assert.equal(sockets, 0, "no new session while nobody is there");
  await idler.page.locator("#zr-session-ended .zr-button").first().click();
  await idler.page.waitForFunction((old) => window.poker.connection.sessionId && window.poker.connection.sessionId !== old, idlerSession, { timeout: 15000 });
  await idler.page.locator("#zr-login-name").waitFor({ timeout: 15000 });
  assert.equal(await idler.page.locator("#zr-login-name").inputValue(), "Idler");

  // The seated player: his turns' pings answered, no disconnect protection, still there.
  const asked = sitter.packets.filter((p) => p.Command === "Ping" && p.Pong === "Yes").length;
  const answered = sitter.sent.filter((p) => p.Response === "Pong").length;
  assert.ok(asked > 0, "the table pinged the seated player in his turn");
  assert.equal(answered, asked, "every ping of his turns answered, no keep-alive ping");
  assert.ok(!sitter.packets.some((p) => p.Command === "Message" && p.Disconnect === "Yes"), "the seated player was not expired");
  assert.ok(!sitter.packets.some((p) => p.Command === "Chat" && /Disconnect protection/i.test(p.Text || "")), "no disconnect protection for an answering client");
  assert.equal(await sitter.page.evaluate(() => window.poker.connection.sessionId), sitterSession);
  assert.equal(await sitter.page.evaluate(() => window.poker.connection.state), "connected");
  assert.deepEqual(idler.errors, []);
  assert.deepEqual(sitter.errors, []);
  await bots.close();
});

test("a player who sits out asks for his balance no more and expires; a hand he plays asks once", async () => {
  const out = await playerPage(browser, server, "Outsider");
  await openTable(out, T2);
  await sit(out, T2, 1, 100);
  const bots = await startBots(browser, server, T2, [{ player: "BotThree", seat: 3 }, { player: "BotFour", seat: 5 }]);
  await bots.release();
  const dealtToMe = (p) => p.Command === "Deal" && p.Table === T2 && String(p.Seats).includes("1");
  // He plays one hand: "Start" where the window offers it, then folds at his turn and ticks
  // "sit out next hand".
  let deal = -1;
  for (const until = Date.now() + 90000; deal < 0 && Date.now() < until; await sleep(200)) {
    if ((await shownButtons(out, T2)).includes("Start")) await click(out, T2, "Start").catch(() => {});
    deal = out.packets.findIndex(dealtToMe);
  }
  assert.ok(deal >= 0, "he was dealt a hand");
  const sentAtDeal = out.sent.length;
  const box = win(out, T2).locator('[data-box="SitHand"]');
  for (const until = Date.now() + 60000; Date.now() < until; await sleep(200)) {
    if (!(await box.isChecked().catch(() => true))) await box.check().catch(() => {});
    const buttons = await shownButtons(out, T2);
    if (buttons.includes("Fold")) await click(out, T2, "Fold").catch(() => {});
    else if (buttons.includes("Check")) await click(out, T2, "Check").catch(() => {});
    if (out.packets.slice(deal).some((p) => p.Command === "Replay" && p.Table === T2)) break;
  }
  const replay = out.packets.findIndex((p, i) => i > deal && p.Command === "Replay" && p.Table === T2);
  assert.ok(replay > deal, "his hand ended");
  await sleep(3000);
  const quietFrom = out.sent.length;
  const balances = out.sent.slice(sentAtDeal, quietFrom).filter((p) => p.Response === "Balance").length;
  assert.equal(balances, 1, "one balance request for the hand he was dealt into");
  const packetsFrom = out.packets.length;

  // Sitting out while the others play on: nothing sent, and the sweep ends his session.
  const expired = await waitPacket(out, (p) => p.Command === "Message" && p.Disconnect === "Yes", packetsFrom, 150000);
  assert.match(expired.Text, /Session expired/);
  const later = out.packets.slice(packetsFrom);
  assert.ok(later.filter((p) => p.Command === "Replay" && p.Table === T2).length >= 2, "hands went on while he sat out");
  assert.ok(!later.some(dealtToMe), "he was dealt no hand while sitting out");
  assert.deepEqual(out.sent.slice(quietFrom).map((p) => p.Response), [], "the sitting-out page's requests");
  assert.deepEqual(out.errors, []);
  await bots.close();
});
