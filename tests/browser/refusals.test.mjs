// Refusals before any login: the site's close codes and a site password.
import { test, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, closeLeftContexts } from "./support/server.mjs";

const servers = [];
let browser;
after(async () => {
  await browser?.close();
  for (const s of servers) await s.stop();
});
beforeEach(() => closeLeftContexts(browser));

test("a full site closes with its code's text and the client does not retry", async () => {
  const server = await startServer({ settings: { MaxSessions: "0" } });
  servers.push(server);
  browser = browser || (await launchBrowser());
  const context = await browser.newContext();
  const page = await context.newPage();
  let sockets = 0;
  page.on("websocket", () => sockets++);
  await page.goto(server.url);
  await page.waitForSelector("#zr-connection-lost", { timeout: 15000 });
  assert.match(await page.textContent("#zr-connection-lost"), /Exceeded Max Sessions/i);
  assert.doesNotMatch(await page.textContent("#zr-connection-lost"), /ConnectTitle|ConnectRetry/);
  await screenshot(page, "refused-full-desktop");
  await page.waitForTimeout(2500);
  assert.equal(sockets, 1);
  assert.equal(await page.evaluate(() => window.pokerClient.conn.state), "closed");
  await context.close();
});

test("a private site: the page's site password opens the session", async () => {
  const server = await startServer({ settings: { SitePassword: "let me in" } });
  servers.push(server);
  browser = browser || (await launchBrowser());
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(server.url + "?SitePassword=" + encodeURIComponent("let me in"));
  await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected", null, { timeout: 15000 });
  assert.ok(await page.evaluate(() => window.pokerClient.session.ID));
  await context.close();
});
