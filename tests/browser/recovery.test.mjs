// Codes by e-mail: no mail server here, so the mail fails, but the server keeps the code;
// the test reads it through the API as the player would read the mail.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, freePort, closeLeftContexts } from "./support/server.mjs";
import { openClient, logIn, closeDialogs } from "./support/player.mjs";

let server, browser;
before(async () => {
  // The mail server is a loopback port nobody listens on: every mail fails at once.
  const smtpPort = await freePort();
  server = await startServer({ settings: { AllowPasswordRecovery: "Yes", ValidateEmails: "Yes", SMTPHost: "127.0.0.1", SMTPPort: String(smtpPort), SMTPFrom: "room@example.org" } });
  await server.createAccount("Hana", "old-pass", { Balance: "100" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

const pendingCode = async (player) => (await server.apiText("AccountsGet", { Player: player })).ValCode;

test("password reset with the mailed code sets the new password", async () => {
  const { page, context, errors } = await openClient(browser, server);
  await page.click("#zr-login-button");
  await page.fill("#zr-login-name", "Hana");
  await page.click("#zr-login button:has-text('Reset Password')");
  await page.waitForSelector("#zr-reset");
  let code = "";
  for (let i = 0; i < 50 && !code; i++) {
    code = await pendingCode("Hana");
    if (!code) await page.waitForTimeout(200);
  }
  assert.match(code, /^P[0-9A-F]{8}$/);
  await page.waitForSelector(".zr-overlay:not(:has(#zr-reset)) .zr-message", { timeout: 15000 });
  // The mail failure message sits over the dialog; close it, keep the reset dialog.
  await page.locator(".zr-overlay:not(:has(#zr-reset)) .zr-dialog-x").click();
  await page.fill("#zr-reset-code", code.toLowerCase());
  await page.fill("#zr-reset-pw1", "new-pass");
  await page.fill("#zr-reset-pw2", "new-pass");
  await screenshot(page, "password-reset-desktop");
  await page.click("#zr-reset .zr-primary");
  await page.waitForSelector("#zr-user-chip", { timeout: 15000 });
  assert.equal(await pendingCode("Hana"), "");
  await closeDialogs(page);
  await page.click("#zr-logout");
  await page.waitForSelector("#zr-login-button", { timeout: 15000 });
  await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected");
  await logIn(page, "Hana", "new-pass");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a new account on a validating site logs in with the mailed code", async () => {
  const { page, context } = await openClient(browser, server);
  await page.click("#zr-create-button");
  await page.fill("#zr-acct-player", "Ivo");
  await page.fill("#zr-acct-pw1", "ivo-pass");
  await page.fill("#zr-acct-pw2", "ivo-pass");
  await page.fill("#zr-acct-email", "ivo@example.org");
  await page.click("#zr-account-form .zr-primary");
  // The login dialog comes up with the code field.
  await page.waitForSelector("#zr-login #zr-login-valcode", { timeout: 15000 });
  let code = "";
  for (let i = 0; i < 50 && !code; i++) {
    code = await pendingCode("Ivo");
    if (!code) await page.waitForTimeout(200);
  }
  assert.match(code, /^[0-9A-F]{8}$/);
  await closeDialogs(page);
  // Without the code the server refuses and says why.
  await page.click("#zr-login-button");
  await page.fill("#zr-login-name", "Ivo");
  await page.fill("#zr-login-password", "ivo-pass");
  await page.click("#zr-login .zr-primary");
  await page.waitForSelector("#zr-login .zr-dialog-error:not([hidden])", { timeout: 15000 });
  await screenshot(page, "login-validation-desktop");
  await page.fill("#zr-login-valcode", code);
  await page.click("#zr-login .zr-primary");
  await page.waitForSelector("#zr-user-chip", { timeout: 15000 });
  await context.close();
});
