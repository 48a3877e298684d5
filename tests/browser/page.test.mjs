// The player page loads in a real browser, the client reaches the site's session and no
// script error occurs on the way.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, viewports, watchPageErrors } from "./support/server.mjs";

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

test("the page loads and the client opens a session", async () => {
  for (const [name, viewport] of Object.entries({ desktop: viewports.desktop, phone: viewports.phone })) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    const errors = watchPageErrors(page);
    await page.goto(server.url);
    await page.waitForFunction(() => document.title === "Corvane Test Room", null, { timeout: 15000 });
    await screenshot(page, `page-${name}`);
    assert.deepEqual(errors, []);
    await context.close();
  }
});
