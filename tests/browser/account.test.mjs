// The account side of the player client against the real server: a new account made in the
// dialog, logout and login, the account menu's dialogs, a chip transfer, display settings
// that survive a new login.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, viewports, closeLeftContexts } from "./support/server.mjs";
import { openClient, logIn, menu, dialogText, closeDialogs } from "./support/player.mjs";

let server, browser;
before(async () => {
  server = await startServer({ settings: { AllowTransfers: "Yes", BalanceStarting: "500", AllowSuspend: "Yes", AllowBalanceResets: "Yes", BalanceReset: "60", SiteNews: "Welcome to the room\nGood luck", SiteNewsShow: "No" } });
  await server.createRingGame("Harbour Lights", {});
  await server.createAccount("Bobby", "bobpass1", { Balance: "300" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

async function balanceOf(player) {
  const r = await server.apiText("AccountsGet", { Player: player });
  return Number(r.Balance);
}

test("create an account in the dialog, log out, log in again", async () => {
  const { page, context, errors } = await openClient(browser, server);
  await screenshot(page, "lobby-lurker-desktop");
  await page.click("#zr-create-button");
  // The name field stops at 12 characters and says so with its counter.
  assert.equal(await page.textContent("#zr-acct-player-count"), "0 / 12");
  await page.locator("#zr-acct-player").pressSequentially("Carlotta-Maria-Long");
  assert.equal(await page.locator("#zr-acct-player").inputValue(), "Carlotta-Mar");
  assert.equal(await page.textContent("#zr-acct-player-count"), "12 / 12");
  await page.fill("#zr-acct-player", "Carla");
  assert.equal(await page.textContent("#zr-acct-player-count"), "5 / 12");
  // The counter sits right under the name field, not a form cell away.
  const [box, count] = await Promise.all(["#zr-acct-player", "#zr-acct-player-count"].map((s) => page.locator(s).boundingBox()));
  const gap = count.y - (box.y + box.height);
  assert.ok(gap >= -1 && gap < 12 && count.x < box.x + box.width && count.x + count.width > box.x, "counter " + JSON.stringify([box, count]));
  await page.fill("#zr-acct-pw1", "carla-pw");
  await page.fill("#zr-acct-pw2", "carla-pw");
  await page.fill("#zr-acct-email", "carla@example.org");
  if (await page.$("#zr-acct-location")) await page.fill("#zr-acct-location", "Lisbon");
  await screenshot(page, "account-new-desktop");
  await page.click("#zr-account-form .zr-primary");
  // The client logs the new player straight in.
  await page.waitForSelector("#zr-user-chip", { timeout: 15000 });
  assert.equal(await page.textContent(".zr-user-name"), "Carla");
  assert.equal(await balanceOf("Carla"), 500);
  await closeDialogs(page);
  await page.waitForSelector("#zr-logins li:has-text('Carla')");

  // A wrong password is refused with the server's text and leaves the dialog open.
  await page.click("#zr-logout");
  await page.waitForSelector("#zr-login-button", { timeout: 15000 });
  await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected");
  // A field he moves into before the dialog's own focus comes keeps the focus, and with it
  // the rest of his typing.
  const focused = await page.evaluate(async () => {
    document.querySelector("#zr-login-button").click();
    document.querySelector("#zr-login-password").focus();
    await new Promise((r) => setTimeout(r, 50));
    return document.activeElement.id;
  });
  assert.equal(focused, "zr-login-password");
  await page.fill("#zr-login-name", "Carla");
  await page.fill("#zr-login-password", "not-it");
  await page.click("#zr-login .zr-primary");
  await page.waitForSelector("#zr-login .zr-dialog-error:not([hidden])", { timeout: 15000 });
  assert.match(await page.textContent("#zr-login .zr-dialog-error"), /password/i);
  await screenshot(page, "login-error-desktop");
  await page.fill("#zr-login-password", "carla-pw");
  await page.click("#zr-login .zr-primary");
  await page.waitForSelector("#zr-user-chip", { timeout: 15000 });
  // The password proof rotated the stored hash: a second login with the same password works.
  await closeDialogs(page);
  await page.click("#zr-logout");
  await page.waitForSelector("#zr-login-button", { timeout: 15000 });
  await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected");
  await logIn(page, "carla", "carla-pw");
  assert.equal(await page.textContent(".zr-user-name"), "Carla");
  assert.deepEqual(errors, []);
  await context.close();
});

test("an existing name is refused by the new-account dialog", async () => {
  const { page, context } = await openClient(browser, server);
  await page.click("#zr-create-button");
  await page.fill("#zr-acct-player", "bobby");
  await page.fill("#zr-acct-pw1", "x1234567");
  await page.fill("#zr-acct-pw2", "x1234567");
  await page.fill("#zr-acct-email", "other@example.org");
  await page.click("#zr-account-form .zr-primary");
  await page.waitForSelector("#zr-account-form .zr-dialog-error:not([hidden])");
  assert.match(await page.textContent("#zr-account-form .zr-dialog-error"), /bobby/i);
  // Mismatched passwords never reach the server.
  await page.fill("#zr-acct-pw2", "different");
  await page.click("#zr-account-form .zr-primary");
  assert.match(await page.textContent("#zr-account-form .zr-dialog-error"), /match/i);
  await context.close();
});

test("transfer chips with confirmation; both balances move", async () => {
  await server.createAccount("Dana", "danapass", { Balance: "1000" });
  const dana = await openClient(browser, server);
  const bob = await openClient(browser, server);
  await logIn(dana.page, "Dana", "danapass");
  await logIn(bob.page, "Bobby", "bobpass1");
  await closeDialogs(dana.page);
  await closeDialogs(bob.page);
  await menu(dana.page, "zr-menu-account", "zr-mi-transfer");
  await dana.page.fill("#zr-transfer-recipient", "Bobby");
  await dana.page.fill("#zr-transfer-amount", "250");
  await screenshot(dana.page, "transfer-desktop");
  await dana.page.click("#zr-transfer .zr-primary");
  // The server's prompt names the amount and the recipient.
  await dana.page.waitForSelector(".zr-overlay .zr-message:has-text('250'):has-text('Bobby')", { timeout: 15000 });
  await dana.page.locator(".zr-overlay .zr-primary").last().click();
  await dana.page.waitForSelector(".zr-overlay .zr-message:has-text('complete')", { timeout: 15000 });
  // The recipient is told.
  await bob.page.waitForSelector(".zr-overlay .zr-message:has-text('Dana')", { timeout: 15000 });
  assert.equal(await balanceOf("Dana"), 750);
  assert.equal(await balanceOf("Bobby"), 550);
  // Too much is refused and nothing moves.
  await closeDialogs(dana.page);
  await menu(dana.page, "zr-menu-account", "zr-mi-transfer");
  await dana.page.fill("#zr-transfer-recipient", "Bobby");
  await dana.page.fill("#zr-transfer-amount", "5000");
  await dana.page.click("#zr-transfer .zr-primary");
  await dana.page.waitForSelector(".zr-overlay .zr-message:has-text('exceeds')", { timeout: 15000 });
  assert.equal(await balanceOf("Dana"), 750);
  await dana.context.close();
  await bob.context.close();
});

test("account menu dialogs: balance, transactions, permissions, suspension, notes, search, news", async () => {
  await server.createAccount("Evan", "evanpass", { Balance: "1234.5" });
  for (const [name, viewport] of [["desktop", viewports.desktop], ["phone", viewports.phone]]) {
    const { page, context, errors } = await openClient(browser, server, { viewport });
    await logIn(page, "Evan", "evanpass");
    // The site news, from the help menu.
    await closeDialogs(page);
    await menu(page, "zr-menu-help", "zr-mi-news");
    assert.match(await dialogText(page, "zr-news"), /Welcome to the room/);
    // The server's line breaks arrive as markup and show as breaks.
    assert.ok(await page.$("#zr-news .zr-message br"));
    await closeDialogs(page);
    await page.click("#zr-menu-account");
    await screenshot(page, `account-menu-${name}`);
    await page.click("#zr-mi-balance");
    const bal = await dialogText(page, "zr-balance");
    assert.match(bal, /1,234\.50/);
    await screenshot(page, `balance-${name}`);
    await page.click("#zr-balance .zr-dialog-buttons .zr-button:not(.zr-primary)");
    await page.waitForSelector("#zr-trans-table tbody tr", { timeout: 15000 });
    assert.match(await page.textContent("#zr-trans-table"), /1,234\.50/);
    await screenshot(page, `transactions-${name}`);
    await closeDialogs(page);

    await menu(page, "zr-menu-account", "zr-mi-perm");
    assert.match(await dialogText(page), /permission/i);
    await closeDialogs(page);

    await menu(page, "zr-menu-options", "zr-mi-search");
    await page.fill("#zr-search-name", "Evan");
    await page.click("#zr-search .zr-primary");
    assert.match(await dialogText(page), /Evan/);
    await closeDialogs(page);

    await menu(page, "zr-menu-options", "zr-mi-notes");
    await page.click("#zr-notes .zr-dialog-buttons .zr-button >> nth=0");
    await page.fill("#zr-note-player", "Bobby");
    await page.click("#zr-note-colors .zr-note-c3");
    await page.fill("#zr-note-text", "Bluffs <b>often</b>");
    await screenshot(page, `note-${name}`);
    await page.click("#zr-note .zr-primary");
    await closeDialogs(page);
    assert.deepEqual(errors, [], name);
    await context.close();
  }
  // The note was stored: the next login sends it back, its text shown as typed.
  const { page, context } = await openClient(browser, server);
  await logIn(page, "Evan", "evanpass");
  await closeDialogs(page);
  await page.waitForFunction(() => window.pokerClient.notes.has("bobby"));
  await menu(page, "zr-menu-options", "zr-mi-notes");
  assert.match(await page.textContent("#zr-notes .zr-note-text"), /Bluffs <b>often<\/b>/);
  await closeDialogs(page);

  // Self-suspension: the next login is refused with the server's text.
  await menu(page, "zr-menu-account", "zr-mi-suspend");
  await page.fill("#zr-suspend-minutes", "30");
  await screenshot(page, "suspend-desktop");
  await page.click("#zr-suspend .zr-primary");
  assert.match(await dialogText(page), /Suspension/i);
  await closeDialogs(page);
  await page.click("#zr-logout");
  await page.waitForSelector("#zr-login-button", { timeout: 15000 });
  await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected");
  await page.click("#zr-login-button");
  await page.fill("#zr-login-name", "Evan");
  await page.fill("#zr-login-password", "evanpass");
  await page.click("#zr-login .zr-primary");
  await page.waitForSelector("#zr-login .zr-dialog-error:not([hidden])", { timeout: 15000 });
  assert.match(await page.textContent("#zr-login .zr-dialog-error"), /suspended/i);
  await screenshot(page, "login-suspended-desktop");
  await context.close();
});

test("display settings are stored for the player and apply at the next login", async () => {
  await server.createAccount("Fern", "fernpass", { Balance: "1234.5" });
  const first = await openClient(browser, server);
  await logIn(first.page, "Fern", "fernpass");
  await closeDialogs(first.page);
  await menu(first.page, "zr-menu-options", "zr-mi-display");
  await first.page.selectOption("#zr-set-number", "No");
  await screenshot(first.page, "display-settings-desktop");
  await first.page.click("#zr-display .zr-primary");
  await first.page.waitForFunction(() => /1\.234,50/.test(document.querySelector("#zr-user-balance").textContent), null, { timeout: 15000 });
  await first.context.close();
  // A new browser profile: the setting comes from the server with the login.
  const second = await openClient(browser, server);
  await logIn(second.page, "Fern", "fernpass");
  await second.page.waitForFunction(() => /1\.234,50/.test(document.querySelector("#zr-user-balance").textContent), null, { timeout: 15000 });
  await second.context.close();
});

test("a session key handed over by the page logs in once", async () => {
  await server.createAccount("Gus", "guspass1", { Balance: "100" });
  const { SessionKey: key } = await server.api("AccountsSessionKey", { Player: "Gus" });
  assert.ok(key);
  const query = `?LoginName=Gus&SessionKey=${encodeURIComponent(key)}`;
  const first = await openClient(browser, server, { query });
  await first.page.waitForSelector("#zr-user-chip", { timeout: 15000 });
  assert.equal(await first.page.textContent(".zr-user-name"), "Gus");
  await first.context.close();
  // The key is spent: the same address shows the refusal in the login dialog.
  const second = await openClient(browser, server, { query });
  await second.page.waitForSelector("#zr-login .zr-dialog-error:not([hidden])", { timeout: 15000 });
  assert.match(await second.page.textContent("#zr-login .zr-dialog-error"), /invalid or expired/i);
  await second.context.close();
});

test("server texts keep their markup but a name in them stays text", async () => {
  const { page, context } = await openClient(browser, server);
  await page.click("#zr-login-button");
  await page.fill("#zr-login-name", "<img src=x>");
  await page.fill("#zr-login-password", "whatever");
  await page.click("#zr-login .zr-primary");
  await page.waitForSelector("#zr-login .zr-dialog-error:not([hidden])", { timeout: 15000 });
  assert.match(await page.textContent("#zr-login .zr-dialog-error"), /<img src=x>/);
  assert.equal(await page.$("#zr-login .zr-dialog-error img"), null);
  await context.close();
});

test("requesting more chips resets a low balance once per interval", async () => {
  await server.createAccount("Jade", "jadepass", { Balance: "20" });
  const { page, context } = await openClient(browser, server);
  await logIn(page, "Jade", "jadepass");
  await closeDialogs(page);
  // The account was just made (its last reset is now): refused with the interval.
  await page.click("#zr-menu-account");
  await page.click("#zr-mi-reset");
  await page.waitForSelector(".zr-overlay .zr-message:has-text('Hours')", { timeout: 15000 });
  assert.equal(await balanceOf("Jade"), 20);
  await closeDialogs(page);
  // Long after the last reset: the balance goes back to the starting balance.
  await server.api("AccountsEdit", { Player: "Jade", LastReset: "2000-01-01 00:00" });
  await page.click("#zr-menu-account");
  await page.click("#zr-mi-reset");
  await page.waitForSelector(".zr-overlay .zr-message:has-text('500')", { timeout: 15000 });
  assert.equal(await balanceOf("Jade"), 500);
  await page.waitForFunction(() => /500/.test(document.querySelector("#zr-user-balance").textContent), null, { timeout: 15000 });
  await context.close();
});

test("colour labels named in the client come back from the API, and the API's reach the client", async () => {
  await server.createAccount("Lena", "lenapass");
  const apiLabels = async () => (await server.api("AccountsNotes", { Action: "get", Player: "Lena" })).Label;
  const editorLabels = async (page) => {
    await menu(page, "zr-menu-options", "zr-mi-notes");
    await page.click("#zr-notes .zr-dialog-buttons .zr-button >> nth=1");
    await page.waitForSelector("#zr-note-labels");
    const names = await page.$$eval("#zr-note-labels input", (els) => els.map((e) => e.value));
    await closeDialogs(page);
    return names;
  };
  const ten = (...names) => Array.from({ length: 10 }, (_, i) => names[i] || "");
  const { page, context } = await openClient(browser, server);
  // The notes come with the login.
  const loginAgain = async () => {
    await page.click("#zr-logout");
    await page.waitForSelector("#zr-login-button", { timeout: 15000 });
    await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected");
    await logIn(page, "Lena", "lenapass");
    await closeDialogs(page);
    await page.waitForFunction(() => window.pokerClient.notes.has("*labels*"), null, { timeout: 15000 });
  };
  await logIn(page, "Lena", "lenapass");
  await closeDialogs(page);
  // Named in the client's label editor.
  await menu(page, "zr-menu-options", "zr-mi-notes");
  await page.click("#zr-notes .zr-dialog-buttons .zr-button >> nth=1");
  await page.fill("#zr-label-1", "Fish");
  await page.fill("#zr-label-3", 'Shark, "big" | loose');
  await page.click("#zr-note-labels .zr-primary");
  await closeDialogs(page);
  const typed = ["Fish", "", 'Shark, "big" | loose'];
  for (const end = Date.now() + 10000; JSON.stringify(await apiLabels()) !== JSON.stringify(ten(...typed)) && Date.now() < end; ) await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(await apiLabels(), ten(...typed), "the API reads the client's labels");

  // Set through the API: the client's editor shows them after the next login.
  const data = { Player: "Lena", Count: 0, Label: ["Nit", "Maniac"], Subject: [], Color: [], Chat: [], Note: [] };
  await server.api("AccountsNotes", { Action: "set", Player: "Lena", Encrypted: "No", Data: JSON.stringify(data) });
  await loginAgain();
  assert.deepEqual(await editorLabels(page), ten("Nit", "Maniac"), "the client reads the API's labels");

  // The "|" text earlier clients saved reads the same in the API and in the client.
  await page.evaluate(() => window.pokerClient.request("PlayerNote", { Subject: "*labels*", Color: "0", Chat: "Yes", Note: "Old||Kept" }));
  for (const end = Date.now() + 10000; (await apiLabels())[0] !== "Old" && Date.now() < end; ) await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual(await apiLabels(), ten("Old", "", "Kept"));
  await loginAgain();
  assert.deepEqual(await editorLabels(page), ten("Old", "", "Kept"));
  await context.close();
});
