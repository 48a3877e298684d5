// The client speaks the session's language: captions come from the texts the server sends
// for the chosen slot, and the language dialog switches slots.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, closeLeftContexts } from "./support/server.mjs";
import { openClient, menu, logIn } from "./support/player.mjs";

let server, browser;
before(async () => {
  server = await startServer({
    settings: { Language1: "Yes", Language2: "Yes" },
    languageTexts: {
      1: { Language1: "English", Language2: "Español", LobbyCaptionRingGames: "Cash Tables" },
      2: { Language1: "English", Language2: "Español", LobbyCaptionRingGames: "Mesas", LobbyButtonLogin: "Entrar", LobbyMenuOptions: "Opciones" },
    },
  });
  await server.createRingGame("Plaza", {});
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

test("captions follow the language slot, and the dialog switches it", async () => {
  const { page, context, errors } = await openClient(browser, server, { query: "?Language=2" });
  await page.waitForSelector(".zr-tab:has-text('Mesas')");
  assert.equal(await page.textContent("#zr-login-button"), "Entrar");
  assert.equal(await page.textContent("#zr-menu-options"), "Opciones");
  await screenshot(page, "lobby-language-2");
  await menu(page, "zr-menu-options", "zr-mi-language");
  await page.waitForSelector("#zr-language button:has-text('English')");
  await Promise.all([page.waitForNavigation(), page.click("#zr-language button:has-text('English')")]);
  await page.waitForSelector(".zr-tab:has-text('Cash Tables')", { timeout: 15000 });
  assert.deepEqual(errors, []);
  await context.close();
});

test("a logged-in player switching language is warned, then gets a new session in it and the login with his name", async () => {
  await server.createAccount("Nora", "secret-Nora");
  const { page, context, errors } = await openClient(browser, server, { query: "?Language=1" });
  await logIn(page, "Nora", "secret-Nora");
  const before = await page.evaluate(() => window.pokerClient.conn.sessionId);
  await menu(page, "zr-menu-options", "zr-mi-language");
  await page.waitForSelector("#zr-language button:has-text('Español')");
  // He is warned first: cancelling keeps the page and the session.
  await page.click("#zr-language button:has-text('Español')");
  await page.waitForSelector("#zr-language-warning");
  assert.match(await page.textContent("#zr-language-warning .zr-dialog-body"), /reloads.*password/);
  await screenshot(page, "language-warning");
  await page.click("#zr-language-warning .zr-dialog-x");
  assert.equal(await page.evaluate(() => window.pokerClient.conn.sessionId), before);
  assert.equal(await page.evaluate(() => window.pokerClient.player), "Nora");
  await page.click("#zr-language button:has-text('Español')");
  await page.waitForSelector("#zr-language-warning");
  await Promise.all([page.waitForNavigation(), page.click("#zr-language-warning .zr-primary")]);
  await page.waitForSelector(".zr-tab:has-text('Mesas')", { timeout: 15000 });
  await page.locator("#zr-login-name").waitFor({ state: "visible", timeout: 15000 });
  assert.equal(await page.locator("#zr-login-name").inputValue(), "Nora");
  assert.notEqual(await page.evaluate(() => window.pokerClient.conn.sessionId), before, "not the session made in the old language");
  assert.deepEqual(errors, []);
  await context.close();
});
