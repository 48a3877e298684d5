// A player keeps his session across a page reload (back at his seat with his cards, no
// password typed), a duplicated tab starts its own session, and after the server process
// restarts the page connects again by itself without throwing out whoever holds its old
// session ID now.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, startRelay, closeLeftContexts } from "./support/server.mjs";
import { closeDialogs } from "./support/player.mjs";
import { playerPage, openTable, sit, shot, win, sleep, waitPacket, login } from "./support/table-play.mjs";

const T = "Resume Table";
let server, browser, relay;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  relay = await startRelay(server.wsPort);
  for (const p of ["Jade", "Kurt", "Lena", "Milo"]) await server.createAccount(p, "secret-" + p, { Balance: "500" });
  await server.createRingGame(T, { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", TurnClock: "120" });
});
after(async () => {
  await browser?.close();
  await relay?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

const sessionId = (who) => who.page.evaluate(() => window.poker.connection.sessionId);
const connected = (page) => page.waitForFunction(() => window.pokerClient?.conn?.state === "connected", null, { timeout: 30000 });

async function restartProcess() {
  await server.process.stop();
  server.process.start();
  const end = Date.now() + 30000;
  while (Date.now() < end && !(await fetch(server.url).then((r) => r.status === 200).catch(() => false))) await sleep(200);
}

async function holeCards(who, seat) {
  return win(who, T).locator(`.zt-seat[data-seat="${seat}"] .zt-card`).evaluateAll((els) =>
    els.map((e) => +e.getAttribute("data-card")).filter((c) => c >= 1 && c <= 52).length);
}

async function waitHoleCards(who, seat, count) {
  const end = Date.now() + 30000;
  while (Date.now() < end && (await holeCards(who, seat)) !== count) await sleep(200);
  return holeCards(who, seat);
}

test("a reload mid-hand is back at the seat with its cards; a duplicated tab starts fresh; logout keeps nothing", async () => {
  const jade = await playerPage(browser, server, "Jade");
  const kurt = await playerPage(browser, server, "Kurt");
  await openTable(jade, T);
  await openTable(kurt, T);
  await sit(jade, T, 2, 100);
  await sit(kurt, T, 5, 100);
  assert.equal(await waitHoleCards(jade, 2), 2, "Jade has her cards before the reload");
  const id = await sessionId(jade);

  const from = jade.packets.length;
  await jade.page.reload();
  await connected(jade.page);
  await waitPacket(jade, (p) => p.Command === "RefreshTables", from);
  // Her balance beside her name is back with the tables, not at the next minute's poll:
  // 500 less the 100 at the table.
  await jade.page.locator("#zr-user-balance", { hasText: /^400(\.00)?$/ }).waitFor({ timeout: 5000 });
  assert.equal(await sessionId(jade), id, "the same session");
  assert.equal(await jade.page.evaluate(() => window.pokerClient.player), "Jade");
  assert.equal(await waitHoleCards(jade, 2), 2, "her cards are shown again");
  assert.equal(await win(jade, T).locator('.zt-seat[data-seat="2"] .zt-name').textContent(), "Jade");
  assert.equal(await jade.page.locator("#zr-login").count(), 0, "no login asked");
  assert.equal(jade.packets.slice(from).some((p) => p.Command === "Message" && p.Disconnect === "Yes"), false);
  await shot(jade, "resume-after-reload");

  // A copy of the live tab's storage holds nothing to resume: its own session, no login.
  const [copy] = await Promise.all([jade.context.waitForEvent("page"), jade.page.evaluate(() => { window.open(location.href); })]);
  await copy.waitForFunction(() => window.poker && window.poker.connection && window.poker.connection.sessionId, null, { timeout: 15000 });
  await connected(copy);
  assert.notEqual(await copy.evaluate(() => window.poker.connection.sessionId), id);
  assert.equal(await copy.evaluate(() => window.pokerClient.player), "");
  await copy.close();
  await sleep(500);
  assert.equal(await jade.page.evaluate(() => window.pokerClient.player), "Jade", "the first tab keeps its session");
  assert.equal(await jade.page.evaluate(() => window.pokerClient.conn.state), "connected");

  // Nothing is kept past a logout: a reload after it is a fresh session.
  await jade.page.click("#zr-logout");
  // Seated, the logout asks first.
  await jade.page.locator(".zr-overlay .zr-primary").click({ timeout: 15000 });
  await jade.page.waitForFunction(() => !window.pokerClient.player && window.pokerClient?.conn?.state === "connected", null, { timeout: 15000 });
  await jade.page.reload();
  await jade.page.waitForFunction(() => window.poker && window.poker.connection && window.poker.connection.sessionId, null, { timeout: 15000 });
  assert.equal(await jade.page.evaluate(() => window.pokerClient.player), "");
  assert.equal(await jade.page.evaluate(() => sessionStorage.getItem("zrResume")), null);
  assert.deepEqual([...jade.errors, ...kurt.errors], []);
  await jade.context.close();
  await kurt.context.close();
});

test("after a process restart the page connects again, asks for the password with the name filled in, and throws nobody out", async () => {
  const lena = await playerPage(browser, server, "Lena", undefined, { packetPort: relay.port });
  const stale = await sessionId(lena);
  // The process dies under her without a word: her page only sees the socket go.
  relay.cut({ refuse: true });
  await restartProcess();

  // Session IDs start again: pages that connect now take the IDs up to her old one, the last
  // of them Milo's.
  const pages = [];
  let milo = null;
  for (;;) {
    const who = await playerPage(browser, server, "");
    pages.push(who);
    const id = await sessionId(who);
    if (id === stale) {
      milo = who;
      break;
    }
    assert.ok(pages.length < 200, "session IDs restart at the process start");
  }
  milo.player = "Milo";
  await login(milo, server);

  relay.restore();
  await lena.page.locator("#zr-login-name").waitFor({ state: "visible", timeout: 45000 });
  await lena.page.waitForFunction(() => document.getAnimations().length === 0);
  assert.equal(await lena.page.locator("#zr-login-name").inputValue(), "Lena");
  assert.notEqual(await sessionId(lena), stale, "a new session, not the stale one");
  await shot(lena, "login-after-restart");

  // Milo still holds the session and it answers.
  await sleep(1500);
  assert.equal(await milo.page.evaluate(() => window.pokerClient.conn.state), "connected");
  const from = milo.packets.length;
  await milo.page.evaluate(() => window.pokerClient.request("Balance", {}));
  await waitPacket(milo, (p) => p.Command === "Balance", from);
  assert.equal(milo.packets.some((p) => p.Command === "Message" && p.Disconnect === "Yes"), false, "Milo was not thrown out");

  await lena.page.fill("#zr-login-password", "secret-Lena");
  await lena.page.locator("#zr-login .zr-primary").click();
  await lena.page.waitForFunction(() => window.pokerClient.player === "Lena", null, { timeout: 15000 });

  // A stop the page hears about (the server ends its sessions as it goes) is ridden out the
  // same way: connecting again until the server is back, then the login with her name.
  await closeDialogs(lena.page);
  await restartProcess();
  await lena.page.locator("#zr-login-name").waitFor({ state: "visible", timeout: 60000 });
  assert.equal(await lena.page.locator("#zr-login-name").inputValue(), "Lena");
  assert.equal(await lena.page.evaluate(() => window.pokerClient.conn.state), "connected");
  assert.equal(await lena.page.evaluate(() => window.pokerClient.player), "");
  assert.deepEqual([...lena.errors, ...milo.errors], []);
  for (const p of pages) await p.context.close();
  await lena.context.close();
});

test("a player whose account logs in elsewhere sees \"Session expired\" alone and the login with his name", async () => {
  const first = await playerPage(browser, server, "Kurt");
  const second = await playerPage(browser, server, "Kurt");
  await first.page.locator("#zr-login-name").waitFor({ state: "visible", timeout: 45000 });
  await first.page.waitForFunction(() => document.getAnimations().length === 0);
  assert.equal(await first.page.locator("#zr-login-name").inputValue(), "Kurt");
  const shown = await first.page.evaluate(() => document.body.innerText);
  assert.match(shown, /Session expired/);
  const connectError = await first.page.evaluate(() => window.params.connectError);
  assert.ok(connectError && !shown.includes(connectError), "no connection error beside it");
  assert.equal(await first.page.locator("#zr-connection-lost").count(), 0);
  await shot(first, "session-expired-login");
  assert.equal(await second.page.evaluate(() => window.pokerClient.player), "Kurt");
  assert.deepEqual([...first.errors, ...second.errors], []);
  await first.context.close();
  await second.context.close();
});
