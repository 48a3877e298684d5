// The lobby against the real server: lists that follow the tables live, the selected
// table's detail, lobby chat between two players, and a connection that drops and comes
// back through a relay the test cuts.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, startRelay, launchBrowser, screenshot, viewports, closeLeftContexts } from "./support/server.mjs";
import { openClient, logIn, closeDialogs } from "./support/player.mjs";

let server, browser;
before(async () => {
  server = await startServer();
  await server.createRingGame("Main Street", {});
  await server.createAccount("alice", "alicepw1", { Balance: "2000" });
  await server.createAccount("bob", "bobpw123", { Balance: "2000" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

const rowNames = (page) => page.$$eval("#zr-game-list tbody tr", (rows) => rows.map((r) => r.dataset.id));

test("ring tables appear, change and go live; sorting and the filter work", async () => {
  const { page, context, errors } = await openClient(browser, server);
  await page.waitForSelector("#zr-game-list tr[data-id='Main Street']");
  // A table put online while the lobby is open arrives without a reload.
  await server.createRingGame("Alder Lane", {});
  await page.waitForSelector("#zr-game-list tr[data-id='Alder Lane']", { timeout: 10000 });
  assert.deepEqual(await rowNames(page), ["Alder Lane", "Main Street"]);
  // Sorting by name, then the other way round.
  await page.click("#zr-game-list th:first-child .zr-sort");
  assert.deepEqual(await rowNames(page), ["Main Street", "Alder Lane"]);
  await page.fill(".zr-search", "alder");
  assert.deepEqual(await rowNames(page), ["Alder Lane"]);
  await page.fill(".zr-search", "");
  // A table taken offline leaves the list.
  await server.api("RingGamesOffline", { Name: "Alder Lane" });
  await page.waitForSelector("#zr-game-list tr[data-id='Alder Lane']", { state: "detached", timeout: 10000 });
  // Selecting shows the table's detail; the info button shows the server's description.
  await page.click("#zr-game-list tr[data-id='Main Street']");
  await page.waitForSelector("#zr-detail .zr-detail-title:has-text('Main Street')");
  await page.click("#zr-detail button:has-text('Table Info')");
  await page.waitForSelector("#zr-table-info");
  assert.match(await page.textContent("#zr-table-info"), /Blinds/i);
  await screenshot(page, "table-info-desktop");
  await closeDialogs(page);
  await screenshot(page, "lobby-desktop");
  assert.deepEqual(errors, []);
  await context.close();
});

test("lobby chat reaches the other player as text, never as markup", async () => {
  const a = await openClient(browser, server);
  const b = await openClient(browser, server);
  await logIn(a.page, "alice", "alicepw1");
  await logIn(b.page, "bob", "bobpw123");
  await closeDialogs(a.page);
  await closeDialogs(b.page);
  // Each sees the other in the who-is-online list.
  await a.page.waitForSelector("#zr-logins li:has-text('bob')", { timeout: 10000 });
  await b.page.waitForSelector("#zr-logins li:has-text('alice')", { timeout: 10000 });
  const line = "hello <img src=x onerror=window.pwned=1> <b>table</b>";
  await a.page.fill("#zr-lobby-chat-input", line);
  await a.page.press("#zr-lobby-chat-input", "Enter");
  await b.page.waitForSelector("#zr-lobby-chat .zr-chat-line:has-text('hello')", { timeout: 10000 });
  const shown = await b.page.textContent("#zr-lobby-chat .zr-chat-line:last-child .zr-chat-text");
  assert.equal(shown, line);
  assert.equal(await b.page.$("#zr-lobby-chat img, #zr-lobby-chat b"), null);
  assert.equal(await b.page.evaluate(() => window.pwned), undefined);
  assert.match(await b.page.textContent("#zr-lobby-chat .zr-chat-line:last-child .zr-chat-name"), /alice/);
  await screenshot(b.page, "lobby-chat-desktop");
  // A logout takes the player off the other's list.
  await a.page.click("#zr-logout");
  await b.page.waitForSelector("#zr-logins li:has-text('alice')", { state: "detached", timeout: 10000 });
  await a.context.close();
  await b.context.close();
});

test("joining a table's list puts the player there; after logging out the lobby goes on as a guest", async () => {
  await server.createAccount("cleo", "cleopw12", { Balance: "2000" });
  const { page, context } = await openClient(browser, server);
  await logIn(page, "cleo", "cleopw12");
  await closeDialogs(page);
  await page.click("#zr-game-list tr[data-id='Main Street']");
  await page.click("#zr-join-wait");
  // With free seats the table offers one at once: cleo shows among the table's players
  // (or, for a moment, on its waiting list).
  await page.waitForSelector("#zr-detail :is(.zr-waitlist li, #zr-detail-players td):has-text('cleo')", { timeout: 10000 });
  // The seat offer opens the table with its buy-in; turn it down. It comes on the table's
  // next step, which a slow machine may take seconds to reach: wait for it, or a late offer
  // would cover the logout button.
  await (await page.waitForSelector(".zt-shade .zt-btn:not(.zt-btn-primary)", { timeout: 20000 })).click();
  // Logging out (confirming the activity warning when the server gives one) takes the
  // player off the table. Either the warning or the logged-out lobby follows the click.
  await page.click("#zr-logout");
  const warning = ".zr-overlay .zr-message:has-text('Main Street')";
  const next = await page.waitForSelector("#zr-login-button, " + warning, { timeout: 15000 });
  if (await next.evaluate((e) => e.classList.contains("zr-message"))) {
    await screenshot(page, "logout-warning-desktop");
    await page.click(".zr-overlay:last-child .zr-primary");
  }
  await page.waitForSelector("#zr-login-button", { timeout: 10000 });
  // The new (lurking) session follows the lists: cleo leaves the who-is-online list.
  await page.waitForSelector("#zr-logins li:has-text('cleo')", { state: "detached", timeout: 10000 });
  await context.close();
});

test("a dropped connection comes back on its own, still logged in, same session", async () => {
  const relay = await startRelay(server.wsPort);
  try {
    const { page, context, errors } = await openClient(browser, server, { packetPort: relay.port });
    await logIn(page, "alice", "alicepw1");
    await closeDialogs(page);
    const before = await page.evaluate(() => ({ id: window.pokerClient.conn.sessionId, pnum: window.pokerClient.conn.counter.last }));
    // Cut it and keep refusing: the client says it is reconnecting.
    relay.cut({ refuse: true });
    await page.waitForSelector("#zr-banner:not([hidden])", { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.pokerClient.conn.state), "reconnecting");
    await screenshot(page, "reconnecting-desktop");
    // The network is back: same session, still logged in, packet numbers kept rising.
    relay.restore();
    await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected", null, { timeout: 20000 });
    await page.waitForSelector("#zr-banner", { state: "hidden" });
    const after = await page.evaluate(() => ({ id: window.pokerClient.conn.sessionId, pnum: window.pokerClient.conn.counter.last, player: window.pokerClient.player }));
    assert.equal(after.id, before.id);
    assert.equal(after.player, "alice");
    assert.ok(after.pnum > before.pnum);
    // The session works: a chat line goes out and comes back.
    await page.fill("#zr-lobby-chat-input", "back again");
    await page.press("#zr-lobby-chat-input", "Enter");
    await page.waitForSelector("#zr-lobby-chat .zr-chat-line:has-text('back again')", { timeout: 10000 });
    // A second cut without refusing reconnects at once.
    relay.cut();
    await page.waitForFunction(() => window.pokerClient?.conn?.state === "reconnecting", null, { timeout: 5000 });
    await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected", null, { timeout: 20000 });
    assert.equal(await page.evaluate(() => window.pokerClient.conn.sessionId), before.id);
    assert.deepEqual(errors.filter((e) => !/WebSocket/i.test(e)), []);
    await context.close();
  } finally {
    await relay.close();
  }
});

test("a session the server no longer knows shows its message and a new session starts, not a loop", async () => {
  const relay = await startRelay(server.wsPort);
  try {
    const { page, context } = await openClient(browser, server, { packetPort: relay.port });
    // Pretend the session is gone: reconnect with an ID the server never gave.
    await page.evaluate(() => { window.pokerClient.conn.sessionId = "7FFFFFFF"; });
    relay.cut();
    await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected" && window.pokerClient.conn.sessionId !== "7FFFFFFF", null, { timeout: 30000 });
    await page.locator(".zr-overlay", { hasText: /expired/i }).waitFor({ timeout: 15000 });
    assert.equal(await page.locator("#zr-connection-lost").count(), 0);
    await page.waitForFunction(() => document.getAnimations().length === 0);
    await screenshot(page, "session-expired-desktop");
    await context.close();
  } finally {
    await relay.close();
  }
});

test("phone-size lobby and login dialog", async () => {
  for (const [name, viewport] of [["phone", viewports.phone], ["phone-landscape", viewports.phoneLandscape]]) {
    const { page, context, errors } = await openClient(browser, server, { viewport });
    await page.waitForSelector("#zr-game-list tr[data-id='Main Street']");
    // Nothing sticks out sideways.
    const overflow = await page.evaluate(() => document.getElementById("zr-app").scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${name}: ${overflow}px too wide`);
    // The buy-in column stays on a phone.
    assert.ok(await page.locator("#zr-game-list tr[data-id='Main Street'] td").nth(3).isVisible(), `${name}: buy-in column`);
    await screenshot(page, `lobby-${name}`);
    await page.click("#zr-login-button");
    await page.waitForSelector("#zr-login");
    await screenshot(page, `login-${name}`);
    await page.fill("#zr-login-name", "bob");
    await page.fill("#zr-login-password", "bobpw123");
    await page.click("#zr-login .zr-primary");
    await page.waitForSelector("#zr-user-chip");
    await closeDialogs(page);
    await page.click("#zr-game-list tr[data-id='Main Street']");
    await page.click("#zr-menu-account");
    await screenshot(page, `account-menu-open-${name}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
  const { page, context } = await openClient(browser, server, { viewport: viewports.desktop });
  await page.click("#zr-login-button");
  await screenshot(page, "login-desktop");
  await closeDialogs(page);
  await logIn(page, "bob", "bobpw123");
  await closeDialogs(page);
  await page.click("#zr-menu-account");
  await screenshot(page, "account-menu-open-desktop");
  await page.keyboard.press("Escape");
  // A table open and the lobby brought back over it: the floating tab strip leaves the
  // lobby chat's send button free.
  await page.evaluate(() => window.poker.tables.open("Main Street", "R", ""));
  await page.waitForSelector(".zt-window[data-table='Main Street']");
  await page.click(".zt-lobbytab");
  const send = page.locator(".zr-chat-form button").last();
  const hit = await send.evaluate((b) => {
    const r = b.getBoundingClientRect();
    const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return e === b || b.contains(e) ? "" : (e ? e.className : "nothing");
  });
  await screenshot(page, "lobby-over-table-desktop");
  assert.equal(hit, "", "the chat's send button is covered");
  await context.close();
});
