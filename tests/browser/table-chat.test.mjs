// The table chat on a phone (upright, sideways and a small phone), where the pane is folded
// away until its icon opens it over the table: it opens at its newest line, his own line
// sent shows at once, and new lines follow unless he has scrolled up to read.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, viewports, screenshot, closeLeftContexts } from "./support/server.mjs";
import { playerPage, openTable, win, waitPacket } from "./support/table-play.mjs";

const T = "Chatty Table";
const phones = { portrait: viewports.phone, landscape: viewports.phoneLandscape, small: { width: 360, height: 640 } };
const reader = { portrait: "ChatUpright", landscape: "ChatSideway", small: "ChatSmall" };
let server, browser;
before(async () => {
  server = await startServer();
  await server.createRingGame(T, { Game: "No Limit Hold'em", Seats: "6", SmallBlind: "1", BigBlind: "2" });
  for (const p of ["Talker", ...Object.values(reader)]) await server.createAccount(p, "secret-" + p, { Balance: "500" });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

// Where the pane stands: how far its end lies below what it shows, whether it has lines to
// scroll, and whether the last line is wholly in view.
function paneState(table) {
  const pane = document.querySelector(`.zt-window[data-table="${table}"] .zt-pane`);
  const lines = pane.querySelectorAll(".zt-chatline");
  const last = lines[lines.length - 1];
  const p = pane.getBoundingClientRect();
  const r = last ? last.getBoundingClientRect() : null;
  return {
    shown: p.height > 0,
    below: Math.round(pane.scrollHeight - pane.clientHeight - pane.scrollTop),
    scrolls: pane.scrollHeight > pane.clientHeight + 40,
    top: pane.scrollTop,
    last: last ? last.textContent : "",
    lastInView: !!r && r.top >= p.top - 1 && r.bottom <= p.bottom + 1,
  };
}

test("the phone chat pane opens at its newest line and follows new lines", async () => {
  const talker = await playerPage(browser, server, "Talker");
  await openTable(talker, T);
  const say = async (from, to, tag) => {
    for (let i = from; i <= to; ++i) {
      await talker.page.evaluate(([t, text]) => window.pokerClient.request("Chat", { Table: t, Type: "R", Text: text }), [T, `${tag} line ${i}`]);
    }
  };
  const faults = [];
  for (const [view, viewport] of Object.entries(phones)) {
    const me = await playerPage(browser, server, reader[view], viewport);
    await openTable(me, T);
    const w = win(me, T);
    // Lines come while the pane is folded away.
    await say(1, 40, view);
    await waitPacket(me, (p) => p.Command === "Chat" && p.Text === `${view} line 40`);
    await w.locator(".zt-i-chat").click();
    await w.locator(".zt-pane .zt-chatline", { hasText: `${view} line 40` }).waitFor();
    await me.page.waitForTimeout(300);
    let s = await me.page.evaluate(paneState, T);
    assert.ok(s.shown && s.scrolls, `${view}: the pane opens with more lines than it shows ${JSON.stringify(s)}`);
    if (!(s.below <= 2 && s.lastInView)) faults.push(`${view}: opened away from its newest line ${JSON.stringify(s)}`);
    await screenshot(me.page, `table-chat-open-${view}`);

    // His own line, sent from the pane.
    const mine = `hello from ${view}`;
    await w.locator(".zt-chatinput").fill(mine);
    await w.locator(".zt-chatsend").click();
    await w.locator(".zt-pane .zt-chatline", { hasText: mine }).waitFor({ timeout: 10000 });
    await me.page.waitForTimeout(300);
    s = await me.page.evaluate(paneState, T);
    if (!(s.below <= 2 && s.lastInView && s.last.includes(mine))) faults.push(`${view}: his own line sent is out of view ${JSON.stringify(s)}`);
    await screenshot(me.page, `table-chat-sent-${view}`);

    // Others' lines follow.
    await say(41, 45, view);
    await w.locator(".zt-pane .zt-chatline", { hasText: `${view} line 45` }).waitFor({ timeout: 10000 });
    await me.page.waitForTimeout(300);
    s = await me.page.evaluate(paneState, T);
    if (!(s.below <= 2 && s.lastInView)) faults.push(`${view}: a new line is out of view ${JSON.stringify(s)}`);

    // Scrolled up to read: new lines leave him where he is.
    await w.locator(".zt-pane").evaluate((pane) => { pane.scrollTop = 0; });
    await me.page.waitForTimeout(200);
    await say(46, 50, view);
    await w.locator(".zt-pane .zt-chatline", { hasText: `${view} line 50` }).waitFor({ timeout: 10000 });
    await me.page.waitForTimeout(300);
    s = await me.page.evaluate(paneState, T);
    if (s.top !== 0) faults.push(`${view}: a new line pulled him from where he reads ${JSON.stringify(s)}`);
    await me.context.close();
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(talker.errors, []);
});
