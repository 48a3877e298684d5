// The player page loads in a real browser, the client reaches the site's session and no
// script error occurs on the way.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, screenshot, viewports, watchPageErrors, closeLeftContexts } from "./support/server.mjs";

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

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

test("the site's own panels show around the game area at their sizes, within the minimum window", async () => {
  const site = await startServer({
    settings: {
      WebTopHTML: '<div id="site-top">Top of the site</div>', WebTopSize: "40",
      WebLeftHTML: '<div id="site-left">Left</div>', WebLeftSize: "100",
      WebRightHTML: '<div id="site-right">Right</div>', WebRightSize: "80",
      WebBottomHTML: '<div id="site-bottom">Bottom</div>', WebBottomSize: "30",
      WebMinWidth: "800", WebMinHeight: "600",
      ButtonRadius: "3px", ClientGradients: "No", TableBannerOffset: "12",
    },
  });
  try {
    await site.createRingGame("Panel Table", { Game: "No Limit Hold'em" });
    const rect = (sel) => {
      const e = document.querySelector(sel);
      if (!e || getComputedStyle(e).display === "none") return null;
      const r = e.getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom].map(Math.round);
    };
    // Each view: where each panel and the game area lie, as [left, top, right, bottom].
    const views = {
      desktop: { viewport: viewports.desktop, top: [0, 0, 1366, 40], left: [0, 40, 100, 770], right: [1286, 40, 1366, 770], bottom: [0, 770, 1366, 800], game: [100, 40, 1286, 770] },
      // Narrower than the minimum width: no side panels.
      phone: { viewport: viewports.phone, top: [0, 0, 390, 40], left: null, right: null, bottom: [0, 814, 390, 844], game: [0, 40, 390, 814] },
      // Lower than the minimum height: no top and bottom panels.
      phoneLandscape: { viewport: viewports.phoneLandscape, top: null, left: [0, 0, 100, 390], right: [764, 0, 844, 390], bottom: null, game: [100, 0, 764, 390] },
    };
    for (const [name, want] of Object.entries(views)) {
      const context = await browser.newContext({ viewport: want.viewport });
      const page = await context.newPage();
      const errors = watchPageErrors(page);
      await page.goto(site.url);
      await page.waitForFunction(() => window.pokerClient?.conn?.state === "connected", null, { timeout: 15000 });
      await page.locator("#zr-login-button").waitFor();
      const got = {};
      for (const side of ["top", "left", "right", "bottom"]) got[side] = await page.evaluate(rect, `#${side}_div`);
      got.game = await page.evaluate(rect, "#client_div");
      const { viewport, ...places } = want;
      assert.deepEqual(got, places, name);
      if (want.top) assert.equal(await page.locator("#site-top").isVisible(), true);
      await screenshot(page, `site-panels-${name}`);
      if (name === "desktop") {
        // The look settings the page hands over: square-ish buttons, a flat look, the
        // table banners moved down.
        const look = await page.evaluate(() => {
          const b = getComputedStyle(document.getElementById("zr-login-button"));
          const bar = getComputedStyle(document.querySelector(".zr-topbar"));
          return { radius: b.borderTopLeftRadius, image: b.backgroundImage, bar: bar.backgroundImage, barShown: bar.backgroundColor !== "rgba(0, 0, 0, 0)" };
        });
        assert.deepEqual(look, { radius: "3px", image: "none", bar: "none", barShown: true });
        await page.evaluate(() => window.poker.tables.open("Panel Table", "R", ""));
        const banner = page.locator('.zt-window[data-table="Panel Table"] .zt-stage .zt-banner-left');
        await banner.waitFor({ state: "attached", timeout: 15000 });
        assert.equal(await banner.evaluate((e) => getComputedStyle(e).translate), "0px 12px");
      }
      assert.deepEqual(errors, [], name);
      await context.close();
    }
  } finally {
    await site.stop();
  }
});
