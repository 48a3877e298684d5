// The admin console on an upright phone (390x844, touch, 3x) against the real server: the
// page lays itself out for the device's width, the login, the overview's tiles and every
// view fit the page, no text is below 11 CSS px, every control a finger meets is at least
// 40x40, a view or a row editor opens without putting the focus (and the phone's keyboard)
// in a field, menus open inside the screen and nothing talks of keys. Screenshots of the
// login, every view, the ring games' menus and a row editor are saved.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startServer, launchBrowser, screenshot, watchPageErrors, programPath, viewports, closeLeftContexts } from "./support/server.mjs";

const ADMIN_PW = "phone-admin-pw";
const VIEWS = ["overview", "ring", "trny", "accounts", "players", "consoles", "logs", "blacklist", "mail", "settings", "languages", "rights", "system"];
let server, browser;

before(async () => {
  server = await startServer();
  await server.process.stop();
  execFileSync(programPath, ["--set-admin-password", "--registry", server.registry], { input: ADMIN_PW + "\n" });
  server.process.start();
  const end = Date.now() + 20000;
  for (;;) {
    try { if ((await fetch(server.url)).status === 200) break; } catch { /* starting */ }
    if (Date.now() > end) throw new Error("server did not come back:\n" + server.output());
    await new Promise((r) => setTimeout(r, 100));
  }
  // Something in the lists, so that rows and their cells are measured too.
  await server.createAccount("Petra", "secret-petra", { Balance: "250" });
  await server.createRingGame("Phone Table", { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2" });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

// What the page shows that breaks the rules, measured in CSS px: text below 11 px, controls
// below 40x40 (a check box counts by the label that carries it), anything reaching past the
// page's width, and the page wider than the screen.
function phoneFaults() {
  const faults = [];
  const shown = (e) => {
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return false;
    for (let n = e; n; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.display === "none" || s.visibility === "hidden") return false;
    }
    return true;
  };
  const name = (e) => e.tagName.toLowerCase() + (e.id ? "#" + e.id : "") + (e.className && typeof e.className === "string" ? "." + e.className.trim().split(/\s+/).join(".") : "") +
    " \"" + (e.textContent || e.value || e.placeholder || "").trim().slice(0, 30) + "\"";
  const root = document.getElementById("cx");
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width + 1) faults.push("page scrolls sideways: " + document.documentElement.scrollWidth + " > " + width);
  // Text: every element with its own text node.
  for (const e of root.querySelectorAll("*")) {
    if (!shown(e)) continue;
    const own = [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    const field = /^(INPUT|SELECT|TEXTAREA|BUTTON)$/.test(e.tagName);
    if (!own && !field) continue;
    const size = parseFloat(getComputedStyle(e).fontSize);
    if (size < 11) faults.push("text " + size + "px: " + name(e));
  }
  // Controls a finger meets. Inside a scrolled list only what lies in its visible part counts.
  for (const e of root.querySelectorAll("button, select, input, textarea, a[href], .nav-item")) {
    if (!shown(e)) continue;
    let box = e;
    if (e.type === "checkbox" || e.type === "radio") box = e.closest("label") || e;
    const r = box.getBoundingClientRect();
    if (r.width < 39.5 || r.height < 39.5) faults.push("control " + Math.round(r.width) + "x" + Math.round(r.height) + ": " + name(box));
  }
  // Nothing reaches past the page but the content of the lists made to scroll sideways
  // (grids, the view strip, the settings' group strip).
  for (const e of root.querySelectorAll("*")) {
    if (!shown(e)) continue;
    const r = e.getBoundingClientRect();
    if (r.right <= width + 1 && r.left >= -1) continue;
    if (e.parentElement && e.parentElement.closest(".grid-wrap, .nav, .set-groups")) continue;
    faults.push("past the page (" + Math.round(r.left) + ".." + Math.round(r.right) + "): " + name(e));
  }
  return [...new Set(faults)];
}

test("an administrator on an upright phone logs in and reads every view", async () => {
  const context = await browser.newContext({ viewport: viewports.phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  try {
    await page.goto(server.url + "admin");
    await page.locator("#login-button").waitFor();
    assert.match(await page.evaluate(() => document.getElementById("viewport").content), /width=device-width/);
    assert.equal(await page.evaluate(() => window.innerWidth), 390, "the page is as wide as the phone");
    await screenshot(page, "console-phone-login");
    const faults = {};
    const login = await page.evaluate(phoneFaults);
    if (login.length) faults.login = login;

    await page.locator("#login-user").fill("administrator");
    await page.locator("#login-password").fill(ADMIN_PW);
    await page.locator("#login-button").tap();
    await page.waitForSelector("body.logged-in", { timeout: 15000 });
    await page.locator(".card[data-card=Running] .card-value", { hasText: "Online" }).waitFor({ state: "attached", timeout: 15000 });

    for (const id of VIEWS) {
      await page.locator(`.nav-item[data-view="${id}"]`).tap();
      await page.locator(`.nav-item.active[data-view="${id}"]`).waitFor();
      await page.waitForTimeout(400);
      const focus = await page.evaluate(() => {
        const a = document.activeElement;
        return a && a !== document.body ? a.tagName + "." + a.className : "";
      });
      assert.doesNotMatch(focus, /^(INPUT|TEXTAREA|SELECT)/, id + " opens with the focus in " + focus);
      await screenshot(page, "console-phone-" + id);
      const f = await page.evaluate(phoneFaults);
      if (f.length) faults[id] = f;
    }
    // No talk of keys on a touch screen: not in the lists' feet, help lines or placeholders.
    const keyTalk = await page.evaluate(() => [...document.querySelectorAll("#cx *")]
      .map((e) => [...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join("") + " " + (e.placeholder || ""))
      .filter((t) => /Enter edits|Insert adds|Ctrl|\( \/ \)|\(or Enter\)|Enter or double-click/.test(t)));
    if (keyTalk.length) faults["key hints"] = keyTalk;

    // The ring games' menus open inside the screen, every item whole.
    await page.locator('.nav-item[data-view="ring"]').tap();
    for (const label of ["Action", "File"]) {
      const wrap = page.locator(".view-ring .menu-wrap", { has: page.locator("button.menu-btn", { hasText: label }) });
      await wrap.locator("button.menu-btn").tap();
      await wrap.locator(".menu-list:not([hidden])").waitFor();
      await screenshot(page, "console-phone-ring-menu-" + label.toLowerCase());
      const items = await wrap.locator(".menu-item").evaluateAll((els) => els.map((e) => {
        const r = e.getBoundingClientRect();
        return { text: e.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom, cut: e.scrollWidth > e.clientWidth + 1 };
      }));
      const focus = await page.evaluate(() => document.activeElement?.className || "");
      const f = await page.evaluate(phoneFaults);
      for (const i of items) {
        if (!(i.left >= 0 && i.right <= 390 && i.top >= 0 && i.bottom <= 844) || i.cut) f.push("\"" + i.text + "\" not whole inside the screen " + JSON.stringify(i));
      }
      if (/menu-item/.test(focus)) f.push("a tapped menu puts the focus on its first item");
      if (f.length) faults["ring-menu-" + label] = f;
      await wrap.locator("button.menu-btn").tap();
    }

    // A row editor opens without the focus (and so the keyboard) in one of its fields.
    await page.locator(".view-ring .grid tr", { hasText: "Phone Table" }).first().tap();
    await page.locator(".view-ring .toolbar button", { hasText: /^Edit$/ }).tap();
    await page.locator(".dlg.row-editor").waitFor({ timeout: 10000 });
    await page.waitForTimeout(400);
    const editorFocus = await page.evaluate(() => document.activeElement.tagName + "." + document.activeElement.className);
    if (/^(INPUT|TEXTAREA|SELECT)/.test(editorFocus)) faults["row editor"] = ["opens with the focus in " + editorFocus];
    await screenshot(page, "console-phone-row-editor");
    await page.locator(".dlg.row-editor .dlg-x").tap();

    // Every overview tile whole inside the page.
    await page.locator('.nav-item[data-view="overview"]').tap();
    const tiles = await page.locator(".cards .card").evaluateAll((els) => els.map((e) => {
      const r = e.getBoundingClientRect();
      const v = e.querySelector(".card-value");
      return { card: e.dataset.card, left: r.left, right: r.right, clipped: v.scrollWidth > v.clientWidth + 1 };
    }));
    assert.ok(tiles.length > 0);
    for (const t of tiles) {
      assert.ok(t.left >= 0 && t.right <= 390, "tile " + t.card + " inside the page");
      assert.equal(t.clipped, false, "tile " + t.card + " shows its whole value");
    }
    assert.deepEqual(faults, {});
    assert.deepEqual(errors.filter((e) => !/WebSocket/.test(e)), []);
  } finally {
    await context.close();
  }
});
