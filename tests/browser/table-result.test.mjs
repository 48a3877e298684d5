// The hand's result when pots are split many ways, as a seated player meets it on the three
// phones and at the desk (a narrow window too): every line the dealer gave (a line a pot and winner) drawn whole,
// inside the table window and the screen, uncovered, never below 11 px; all at once where
// the lines can fit (seven lines: five players split a side pot), else by scrolling the
// result's own box (54 lines: nine pots, the main one split ten ways); the result over none
// of his cards, the board or the buttons, and the banners and the hand's number under none
// of the title bar's icons. The showdown is made up in the page from the packets the server
// sends at one, so every run meets the same split.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, viewports } from "./support/server.mjs";
import { playerPage, openTable, shot, sleep } from "./support/table-play.mjs";

// A narrow desk window shows the result in the side pane its chat icon opens over the table.
const views = {
  desktop: { viewport: viewports.desktop },
  narrow: { viewport: { width: 820, height: 600 }, pane: true },
  small: { viewport: { width: 360, height: 640 } },
  portrait: { viewport: viewports.phone },
  landscape: { viewport: viewports.phoneLandscape },
};
const me = "Ulla";
// The others' names at the longest allowed length, in wide letters.
const nameOf = (s) => ("SPLIT" + s).padStart(12, "W");
const potName = (k) => (k === 1 ? "Main Pot" : "Side Pot " + (k - 1));

// The dealer's lines and awards, in his order (the last side pot first). Each pot: its number,
// its winners' seats and each one's share.
function showdown(table, seats, pots) {
  const each = (f) => Array.from({ length: seats }, (_, i) => f(i + 1));
  const player = (s) => (s === 1 ? me : nameOf(s));
  const packets = [
    { Command: "TableHeader", Table: table, Type: "R", Hand: "49-1" },
    { Command: "TableBanners", Table: table, Type: "R", Left: "NL Hold'em", Middle: "", Right: "1/2" },
    {
      Command: "Table", Table: table, Type: "R", Seats: seats, Dealer: 2, Turn: 0,
      Player: each(player), Avatar: each((s) => s), Action: each(() => 0), Chips: each(() => 0), Bet: each(() => 0),
      Card1: each((s) => 4 * s - 3), Card2: each((s) => 4 * s - 2), Board: [41, 45, 50, 3, 8],
      Pot: pots.map((p) => p.share * p.winners.length), Total: pots.reduce((a, p) => a + p.share * p.winners.length, 0),
    },
  ];
  const lines = [];
  for (const { pot, winners, share } of pots) {
    for (const s of winners) {
      const text = `${player(s)} ${winners.length > 1 ? "splits" : "wins"} ${potName(pot)} (${share}) with a Straight`;
      lines.push(text);
      packets.push({ Command: "Chat", Table: table, Type: "R", Player: "Dealer", Text: text });
    }
    packets.push({ Command: "PotAward", Table: table, Type: "R", Pot: pot, ...Object.fromEntries(winners.map((s) => ["Seat" + s, share])) });
  }
  return { packets, lines };
}

const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
const splits = [
  {
    id: "seven lines",
    table: "Split Seven",
    seats: 7,
    scrolls: false,
    pots: [{ pot: 3, winners: range(3, 7), share: 1 }, { pot: 2, winners: [2], share: 6 }, { pot: 1, winners: [2], share: 14 }],
  },
  {
    id: "nine pots, fifty-four lines",
    table: "Split Ten",
    seats: 10,
    scrolls: true,
    pots: range(1, 9).reverse().map((pot) => ({ pot, winners: range(pot === 1 ? 1 : pot, 10), share: 2 })),
  },
];

let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await server.createAccount(me, "secret-" + me, { Balance: "2000" });
  for (const s of splits) await server.createRingGame(s.table, { Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2", Seats: String(s.seats) });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

// What is wrong with the result as drawn; `scroll` lets each line be brought into the
// result's own box first. Answers the problems, the smallest line size and whether it scrolls.
function look({ table, lines, scroll }) {
  const w = document.querySelector(`.zt-window[data-table="${table}"]`);
  const result = w.querySelector(".zt-result");
  const box = (e) => e.getBoundingClientRect();
  const meets = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  const shown = (e) => box(e).width > 0 && getComputedStyle(e).visibility !== "hidden";
  const problems = [];
  if (!result || !shown(result)) return { problems: ["no result"], smallest: 0, scrolls: false };
  const parts = [
    ...[...w.querySelectorAll('.zt-seat[data-seat="1"] .zt-card')].map((e) => ["his card", e]),
    ...[...w.querySelectorAll(".zt-board .zt-card")].map((e) => ["a board card", e]),
    ...[...w.querySelectorAll(".zt-act")].map((e) => ["button " + e.textContent, e]),
  ];
  for (const [what, e] of parts) if (shown(e) && meets(box(result), box(e))) problems.push(`result over ${what}`);
  const icons = [...w.querySelectorAll(".zt-icon")].filter(shown);
  for (const e of w.querySelectorAll(".zt-banner, .zt-hand")) {
    if (!e.textContent || !shown(e)) continue;
    for (const i of icons) if (meets(box(e), box(i))) problems.push(`"${e.textContent}" under ${i.className}`);
  }
  const scrolls = result.scrollHeight > result.clientHeight + 1;
  if (scrolls && !scroll) problems.push(`the result scrolls (${result.scrollHeight} in ${result.clientHeight})`);
  const holders = [...result.querySelectorAll(".zt-resultline")];
  const sizes = [];
  for (const line of lines) {
    const holder = holders.find((e) => e.textContent === line);
    if (!holder) {
      problems.push(`"${line}" not drawn`);
      continue;
    }
    if (scrolls && scroll) result.scrollTop += box(holder).top - box(result).top - result.clientTop;
    sizes.push(parseFloat(getComputedStyle(holder).fontSize));
    const limits = [box(w), { left: 0, top: 0, right: innerWidth, bottom: innerHeight }, box(result)];
    const text = document.createRange();
    text.selectNodeContents(holder);
    for (const t of text.getClientRects()) {
      if (t.width < 1) continue;
      const out = limits.find((b) => t.left < b.left - 0.5 || t.top < b.top - 0.5 || t.right > b.right + 0.5 || t.bottom > b.bottom + 0.5);
      const hit = document.elementFromPoint(t.left + t.width / 2, t.top + t.height / 2);
      if (out) problems.push(`"${line}" cut: a line of it at ${[t.left, t.top, t.right, t.bottom].map(Math.round)} outside ${[out.left, out.top, out.right, out.bottom].map(Math.round)}`);
      else if (!hit || !holder.contains(hit)) problems.push(`"${line}" under ${hit ? hit.className || hit.tagName : "nothing"}`);
      if (out || !hit || !holder.contains(hit)) break;
    }
  }
  return { problems, smallest: Math.min(...sizes), scrolls };
}

for (const split of splits) {
  test(`a result of ${split.id} shows every line whole on every view`, async () => {
    const { packets, lines } = showdown(split.table, split.seats, split.pots);
    const faults = [];
    for (const [view, { viewport, pane }] of Object.entries(views)) {
      const ulla = await playerPage(browser, server, me, viewport);
      await openTable(ulla, split.table);
      // The server's own packets for the empty table are kept from the window while the
      // made-up showdown stands.
      await ulla.page.evaluate(([t, list]) => {
        const tables = window.poker.tables;
        const fromServer = tables.handle.bind(tables);
        tables.handle = (p) => (p.Table === t ? true : fromServer(p));
        for (const p of list) fromServer(p);
      }, [split.table, packets]);
      await ulla.page.waitForFunction(
        ([t, n]) => document.querySelectorAll(`.zt-window[data-table="${t}"] .zt-resultline`).length === n,
        [split.table, lines.length],
        { timeout: 15000 },
      );
      if (pane) await ulla.page.locator(`.zt-window[data-table="${split.table}"] .zt-i-chat`).click();
      await sleep(300);
      const seen = await ulla.page.evaluate(look, { table: split.table, lines, scroll: split.scrolls });
      faults.push(...seen.problems.map((p) => `${view}: ${p}`));
      if (seen.smallest < 11) faults.push(`${view}: a line drawn at ${seen.smallest} px`);
      console.log(`# ${split.id}, ${view}: lines at ${seen.smallest} px${seen.scrolls ? ", scrolling in its box" : ""}`);
      await ulla.page.evaluate((t) => {
        const r = document.querySelector(`.zt-window[data-table="${t}"] .zt-result`);
        if (r) r.scrollTop = 0;
      }, split.table);
      await shot(ulla, `result-${split.seats}-${view}`);
      faults.push(...ulla.errors.map((e) => `${view}: page error ${e}`));
      await ulla.context.close();
    }
    assert.deepEqual(faults, []);
  });
}
