// Idle sessions expire: with MaxIdleMinutes 1 a logged-in page left alone answers none of
// the server's keep-alive pings and asks for nothing on a timer, so the sweep ends its
// session with the server's words; the page then waits for the player before it opens a new
// session. A seated player left alone at the same time answers the ping of his turn (the
// table's disconnect protection depends on it) and is not expired.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, closeLeftContexts } from "./support/server.mjs";
import { playerPage, openTable, sit, waitPacket, sleep } from "./support/table-play.mjs";
import { startBots } from "./support/bots.mjs";

const T = "Idle Table";
let server, browser;
before(async () => {
  server = await startServer({ settings: { MaxIdleMinutes: "1" } });
  await server.createRingGame(T, { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "12", TurnWarning: "5", DisconBank: "30" });
  for (const p of ["Idler", "Sitter", "BotOne", "BotTwo"]) await server.createAccount(p, "secret-" + p, { Balance: "1000" });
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
