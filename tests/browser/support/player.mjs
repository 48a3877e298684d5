// Page helpers for driving the player client: open it (optionally with its WebSocket sent
// through a relay), log in through the dialog, wait for the lobby.
import { screenshot, viewports, watchPageErrors } from "./server.mjs";

// A new browser context (its own profile: own localStorage, so its own computer id) with
// the client open and its session started. `packetPort` replaces the WebSocket port the
// page hands the client (a relay from startRelay).
// `timings`, an array, receives [step, milliseconds] of each wait; `patient` waits without
// a time limit (the warm-up before the tests).
export async function openClient(browser, server, { viewport = viewports.desktop, packetPort, query = "", timings, patient = false } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  if (packetPort) {
    // The page's inline script sets params; the client reads them only after the page has
    // loaded its fragment, so the port is replaced once the document is parsed. (Serving a
    // rewritten page instead would make chromium treat it as a public page and block its
    // socket to loopback.)
    await page.addInitScript((port) => {
      document.addEventListener("DOMContentLoaded", () => { window.params.packetPort = port; });
    }, packetPort);
  }
  await page.goto(server.url + query, patient ? { timeout: 0 } : {});
  // Each step waits for the one thing it names, so a slow machine's time shows where it went.
  const steps = [
    ["the client to start", () => window.pokerClient && window.pokerClient.conn],
    ["the page's socket to open", () => window.pokerClient.conn.socket && window.pokerClient.conn.socket.readyState === 1],
    ["the session", () => window.pokerClient.session && window.pokerClient.conn.state === "connected"],
  ];
  for (const [what, ready] of steps) {
    const start = Date.now();
    try {
      await page.waitForFunction(ready, null, { timeout: patient ? 0 : 15000 });
    } catch (e) {
      throw new Error(`openClient: waited ${Date.now() - start} ms for ${what}: ${e.message}`);
    }
    if (timings) timings.push([what, Date.now() - start]);
  }
  return { context, page, errors };
}

// A log-in that does not end with the player's chip fails with what the client sent and heard
// from the click on (milliseconds since it), its connection's state and the dialog's error, and
// leaves build/screenshots/login-timeout-<player>.png: a time-out alone says nothing of where
// the log-in stopped.
export async function logIn(page, player, password) {
  await page.click("#zr-login-button");
  await page.fill("#zr-login-name", player);
  await page.fill("#zr-login-password", password);
  await page.evaluate(() => {
    const app = window.pokerClient;
    const start = performance.now();
    const at = () => Math.round(performance.now() - start);
    const trace = [];
    const off = app.on("*", (p) => {
      trace.push(`${at()} < ${p.Command}${p.Status ? " " + p.Status : ""}`);
    });
    const conn = app.conn;
    const send = conn.send;
    conn.send = function (response, fields) {
      const ok = send.call(this, response, fields);
      if (typeof response === "string")
        trace.push(`${at()} > ${response}${ok ? "" : " (dropped)"} [${this.state}]`);
      return ok;
    };
    window.zrLoginTrace = { trace, stop: () => { off(); conn.send = send; } };
  });
  try {
    await page.click("#zr-login .zr-primary");
    await page.waitForSelector("#zr-user-chip", { timeout: 15000 });
  } catch (e) {
    const seen = await page
      .evaluate(() => ({
        state: window.pokerClient.conn.state,
        trace: window.zrLoginTrace.trace,
        error: document.querySelector("#zr-login .zr-dialog-error")?.textContent ?? "",
      }))
      .catch((why) => ({ state: "?", trace: [], error: String(why) }));
    const shot = await screenshot(page, "login-timeout-" + player).catch(() => "no screenshot");
    const traffic = seen.trace.join(", ") || "none";
    throw new Error(
      `logIn(${player}): ${e.message.split("\n")[0]}; connection ${seen.state}; ` +
        `dialog error "${seen.error}"; traffic since the click: ${traffic}; ${shot}`,
    );
  } finally {
    await page.evaluate(() => window.zrLoginTrace?.stop()).catch(() => {});
  }
}

export async function menu(page, menuId, itemId) {
  await page.click("#" + menuId);
  await page.click("#" + itemId);
}

// The text of the newest open dialog's message area.
export async function dialogText(page, id) {
  const sel = id ? `#${id} .zr-dialog-body` : ".zr-overlay .zr-dialog-body";
  await page.waitForSelector(sel, { timeout: 15000 });
  return page.locator(sel).last().textContent();
}

// Closes every open dialog, the top one first.
export async function closeDialogs(page) {
  for (let i = 0; i < 20; i++) {
    const all = await page.$$(".zr-overlay .zr-dialog-x");
    if (!all.length) return;
    await all[all.length - 1].click();
  }
}
