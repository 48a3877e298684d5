// Helpers of the table browser tests: a player's browser context logged in through a
// one-time session key, table windows opened, buttons clicked, and the packets each page
// received kept for the assertions.
import { screenshot } from "./server.mjs";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A page for one player. Every WebSocket text frame the page receives is kept, parsed, in
// `packets`; those it sends in `sent`. `touch` gives the page a touch screen.
export async function playerPage(browser, server, player, viewport = { width: 1366, height: 800 }, { packetPort, touch = false } = {}) {
  const context = await browser.newContext({ viewport, hasTouch: touch });
  const page = await context.newPage();
  if (packetPort) {
    // The WebSocket through a relay the test can cut (see startRelay).
    await page.addInitScript((port) => {
      document.addEventListener("DOMContentLoaded", () => { window.params.packetPort = port; });
    }, packetPort);
  }
  const packets = [];
  const sent = [];
  page.on("websocket", (ws) => {
    ws.on("framesent", (f) => {
      try {
        sent.push(JSON.parse(f.payload));
      } catch {
        // not a packet
      }
    });
    ws.on("framereceived", (f) => {
      try {
        packets.push(JSON.parse(f.payload));
      } catch {
        // not a packet
      }
    });
  });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e && e.stack ? e.stack : e)));
  await page.goto(server.url);
  await page.waitForFunction(() => window.poker && window.poker.connection && window.poker.connection.sessionId, null, { timeout: 15000 });
  const who = { context, page, packets, sent, errors, player };
  if (player) await login(who, server);
  return who;
}

// Logs the page in with a session key from the API (the key is also the hole-card seed).
export async function login(who, server) {
  const { SessionKey } = await server.api("AccountsSessionKey", { Player: who.player });
  const start = who.packets.length;
  await who.page.evaluate(([player, key]) => {
    if (window.poker.loginWithKey) return window.poker.loginWithKey(player, key);
    window.poker.loginAs = player;
    window.poker.seed = key;
    window.poker.connection.send({ Response: "Login", Player: player, SessionKey: key });
  }, [who.player, SessionKey]);
  await waitPacket(who, (p) => p.Command === "Login", start);
  await who.page.waitForFunction((p) => window.poker.player === p || (window.poker.state && window.poker.state.player === p), who.player, { timeout: 10000 });
}

export async function waitPacket(who, pred, from = 0, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    for (let i = from; i < who.packets.length; ++i) if (pred(who.packets[i])) return who.packets[i];
    if (Date.now() > end) throw new Error(who.player + ": timed out waiting for a packet");
    await sleep(50);
  }
}

export async function openTable(who, table, type = "R") {
  await who.page.evaluate(([t, y]) => window.poker.tables.open(t, y, ""), [table, type]);
  // Idle, the window is drawn 0.3 s after the ask; three files side by side on two busy cores
  // have taken over 15 s.
  await who.page.waitForSelector(`.zt-window[data-table="${table}"] .zt-seat`, { state: "attached", timeout: 40000 });
}

export function win(who, table) {
  return who.page.locator(`.zt-window[data-table="${table}"]`);
}

// Takes the seat, accepts the buy-in invitation with the given amount.
export async function sit(who, table, seat, buyIn, shotName) {
  const w = win(who, table);
  await w.locator(`.zt-seat[data-seat="${seat}"] .zt-sit`).click();
  const dialog = w.locator(".zt-dialog.zt-buyin");
  try {
    await dialog.waitFor({ timeout: 15000 });
  } catch (e) {
    const seen = who.packets.filter((p) => ["Message", "Invite", "Reserve", "BadPassword"].includes(p.Command)).slice(-5);
    const dialogs = await w.locator(".zt-dialog").allTextContents();
    // What hides the dialog, if anything (nothing: it stood drawn while the wait missed it).
    const shown = await who.page.evaluate((t) => {
      const d = document.querySelector(`.zt-window[data-table="${t}"] .zt-dialog`);
      const chain = [];
      for (let e = d; e && e !== document.body; e = e.parentElement) {
        const s = getComputedStyle(e);
        const r = e.getBoundingClientRect();
        if (s.display === "none" || s.visibility !== "visible" || !r.width || !r.height) chain.push(`${e.className}: ${s.display} ${s.visibility} ${Math.round(r.width)}x${Math.round(r.height)}`);
      }
      return chain;
    }, table).catch((x) => String(x));
    await screenshot(who.page, `sit-failed-${who.player}`).catch(() => {});
    throw new Error(e.message + "\npackets: " + JSON.stringify(seen) + "\ndialogs: " + JSON.stringify(dialogs) + "\nhidden by: " + JSON.stringify(shown));
  }
  if (buyIn !== undefined) await dialog.locator('[data-field="amount"]').fill(String(buyIn));
  if (shotName) await screenshot(who.page, shotName);
  await dialog.locator(".zt-btn-primary").click();
  await w.locator(`.zt-seat[data-seat="${seat}"] .zt-name`).waitFor({ timeout: 15000 });
}

// Waits until this player's window shows action buttons; answers their server names.
export async function waitButtons(who, table, timeout = 30000) {
  const w = win(who, table);
  try {
    await w.locator(".zt-act").first().waitFor({ timeout });
  } catch (e) {
    await screenshot(who.page, "failed-wait-" + who.player);
    const state = await who.page.evaluate(() => [...document.querySelectorAll(".zt-window")].map((x) => x.getAttribute("data-table") + ":" + x.style.cssText + " dialogs=" + x.querySelectorAll(".zt-dialog").length));
    throw new Error(e.message + "\n" + state.join("\n"));
  }
  return w.locator(".zt-act").evaluateAll((els) => els.map((e) => e.getAttribute("data-button")));
}

// Clicks a button the window shows; the buttons may go away at any moment (the turn ends),
// so the wait is short.
export async function click(who, table, button) {
  await win(who, table).locator(`.zt-act[data-button="${button}"]`).first().click({ timeout: 2000 });
}

export async function shot(who, name) {
  return screenshot(who.page, name);
}

// The buttons a player's window shows now (their server names), [] when none.
export async function shownButtons(who, table) {
  return win(who, table).locator(".zt-act").evaluateAll((els) => els.map((e) => e.getAttribute("data-button")));
}

export async function boardCount(who, table) {
  return win(who, table).locator(".zt-board .zt-card").count();
}

// Clicks the button `choose` picked for this turn. On a loaded machine the click's short
// wait can run out while the button is still there: it is tried again, so `choose` is never
// handed the same turn twice. Answers false when the button went without the click (the
// page closed, or the turn ended).
async function clickPick(who, table, pick) {
  for (;;) {
    if (who.page.isClosed()) return false;
    try {
      await click(who, table, pick);
      return true;
    } catch {
      // still shown: the page was slow
    }
    if (!(await shownButtons(who, table).catch(() => [])).includes(pick)) return false;
  }
}

// Plays until `hands` hands have ended at the table: each turn the `choose` function picks
// a button from those shown (and may set the raise amount first). Answers the number of
// hands finished. A hand ends with the full table packet that clears the board. A hand that
// does not end within four minutes fails the play (the time counts per hand, so a slow
// machine only makes the play longer).
export async function playHands(players, table, hands, choose, onStep, onPacket) {
  let handsSeen = 0;
  const headers = new Map(players.map((p) => [p, p.packets.length]));
  let end = Date.now() + 240000;
  let lastHand = "";
  let finished = 0;
  while (finished < hands) {
    if (Date.now() > end) throw new Error("hand " + (finished + 1) + " of " + hands + " did not finish in time");
    // A new "TableHeader" means the previous hand is over.
    for (const p of players) {
      for (let i = headers.get(p) ?? 0; i < p.packets.length; ++i) {
        const pk = p.packets[i];
        if (onPacket && pk.Table === table) await onPacket(p, pk);
        if (pk.Command === "TableHeader" && pk.Table === table && pk.Hand !== lastHand) {
          if (lastHand) {
            finished += 1;
            end = Date.now() + 240000;
          }
          lastHand = pk.Hand;
          handsSeen += 1;
        }
      }
      headers.set(p, p.packets.length);
    }
    let acted = false;
    for (const p of players) {
      if (p.page.isClosed()) continue;
      const names = await shownButtons(p, table).catch(() => []);
      if (!names.length) continue;
      const pick = await choose(p, names);
      if (!pick) continue;
      if (onStep) await onStep(p, pick);
      await clickPick(p, table, pick);
      acted = true;
    }
    if (!acted) await sleep(150);
  }
  return handsSeen;
}

// Installed in a person's page (`page.evaluate(autoPlay, table)`): answers "Start", "Ready"
// and "Show" as they come, and once freed (`window.zrAutoPlay.free()`) checks, calls or
// brings in at once, as the bots do. In the hand named by `window.zrAutoPlay.foldIn(hand)`
// he folds instead, and mucks a pot nobody contested.
export function autoPlay(table) {
  const w = document.querySelector(`.zt-window[data-table="${table}"]`);
  const bar = w.querySelector(".zt-actions");
  let free = false;
  let foldHand = null;
  const folding = () => foldHand !== null && window.poker.tables.windows.get("R" + table)?.model.hand === foldHand;
  const act = () => {
    const shown = [...bar.querySelectorAll(".zt-act")].map((e) => e.getAttribute("data-button"));
    const fold = folding();
    const pick = ["Start", "Ready"].find((b) => shown.includes(b)) ||
      (fold && ["Muck", "Fold"].find((b) => shown.includes(b))) ||
      (shown.includes("Show") && "Show") ||
      (free && ["Check", "Call", "Bring"].find((b) => shown.includes(b)));
    if (pick) bar.querySelector(`.zt-act[data-button="${pick}"]`).click();
  };
  new MutationObserver(act).observe(bar, { childList: true, subtree: true });
  window.zrAutoPlay = {
    free: () => {
      free = true;
      act();
    },
    foldIn: (hand) => {
      foldHand = hand;
      act();
    },
  };
  act();
}
