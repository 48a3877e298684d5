// Measures what the table page costs chromium while bots play a ten-seat table, for two
// builds of the program side by side (each serves its own embedded client): a measuring
// tool, never run by the tests.
//
//   node tests/browser/tools/table-cpu.mjs --a BUILD --b BUILD [--rounds 4] [--hands 6]
//        [--skip 1] [--game "Pot Limit Omaha"] [--seats 10]
//
// BUILD is a build tree (its src/service/main/pokercorvane7) or a program. Each round plays
// both, A first in odd rounds and B first in even ones (A B B A A B ...: on a shared machine
// whose load climbs through the run, the build always played second would pay for the
// climb), each on a fresh server on loopback: a ring table of `seats` seats, two pages
// seated at it (a small phone, 360x640 with a touch screen, and a desk, 1366x800), bots in
// the other seats (one raises each hand, the rest call). Both pages check, call and show.
// After `skip` hands, chromium's own task time of each page (the DevTools Performance
// metrics in thread time: the page's main thread's CPU, not the wall clock) is read at the
// start of a hand and again `hands` hands later. Prints per round and view the milliseconds
// a hand (all tasks, script, layout, style) and B/A, then each view's median B/A.
// Chromium's raster and compositor threads are not in the figures. Exits 1 when a page
// reported an error.
import os from "node:os";
import fs from "node:fs";
import path from "node:path";
import { startServer, launchBrowser } from "../support/server.mjs";
import { playerPage, openTable, sit, waitPacket, autoPlay } from "../support/table-play.mjs";
import { startBots } from "../support/bots.mjs";

const args = process.argv.slice(2);
const option = (name, def) => {
  const i = args.indexOf("--" + name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : def;
};
const count = (name, def, min) => {
  const n = Number(option(name, String(def)));
  if (!Number.isInteger(n) || n < min) {
    console.error(`table-cpu: --${name} takes a whole number of at least ${min}`);
    process.exit(2);
  }
  return n;
};
const program = (name) => {
  const given = option(name, "");
  if (!given) {
    console.error("usage: table-cpu.mjs --a BUILD --b BUILD [--rounds N] [--hands N] [--skip N] [--game NAME] [--seats N]");
    process.exit(2);
  }
  const file = fs.existsSync(given) && fs.statSync(given).isDirectory() ? path.join(given, "src/service/main/pokercorvane7") : given;
  if (!fs.existsSync(file)) {
    console.error(`table-cpu: --${name}: no program at ${file}`);
    process.exit(2);
  }
  return path.resolve(file);
};
const builds = { A: program("a"), B: program("b") };
const rounds = count("rounds", 4, 1);
const hands = count("hands", 6, 1);
const skip = count("skip", 1, 0);
const seats = count("seats", 10, 3);
const game = option("game", "Pot Limit Omaha");

const views = [
  { id: "small", label: "small phone 360x640 touch", viewport: { width: 360, height: 640 }, touch: true, seat: 1 },
  { id: "desk", label: "desk 1366x800", viewport: { width: 1366, height: 800 }, seat: 1 + Math.floor(seats / 2) },
];
const metrics = [
  ["task", "TaskDuration"],
  ["script", "ScriptDuration"],
  ["layout", "LayoutDuration"],
  ["style", "RecalcStyleDuration"],
];

async function readMetrics(cdp) {
  const { metrics: all } = await cdp.send("Performance.getMetrics");
  const by = Object.fromEntries(all.map((m) => [m.name, m.value]));
  return Object.fromEntries(metrics.map(([key, name]) => [key, by[name] * 1000]));
}

// One build's play: a fresh server, the table, the two pages and the bots; answers each
// view's milliseconds a hand and the seconds a hand took.
async function measure(browser, programFile, table) {
  const server = await startServer({ program: programFile });
  const opened = [];
  let bots = null;
  try {
    // Stud and razz bet by ante, bring-in and fixed bets instead of blinds.
    const stakes = /Stud|Razz/.test(game) ? { Ante: "1", BringIn: "1", SmallBet: "2", BigBet: "4" } : { SmallBlind: "1", BigBlind: "2" };
    await server.createRingGame(table, {
      Game: game, ...stakes, Seats: String(seats), StartMin: String(seats),
      BuyInMin: "100", BuyInMax: "10000", BuyInDef: "1000", TurnClock: "120",
    });
    const names = Array.from({ length: seats }, (_, i) => `Seat${i + 1}Player`);
    await Promise.all(names.map((n) => server.createAccount(n, "secret-" + n, { Balance: "100000" })));
    for (const v of views) {
      const who = await playerPage(browser, server, names[v.seat - 1], v.viewport, { touch: v.touch });
      opened.push({ view: v, who });
      await openTable(who, table);
      await sit(who, table, v.seat, 1000);
      who.cdp = await who.context.newCDPSession(who.page);
      await who.cdp.send("Performance.enable", { timeDomain: "threadTicks" });
    }
    const taken = views.map((v) => v.seat);
    const botSeats = names.map((n, i) => ({ player: n, seat: i + 1 })).filter((b) => !taken.includes(b.seat));
    bots = await startBots(browser, server, table, botSeats.map((b, i) => ({ ...b, raiser: i === 0 })));
    // The pages play from inside (a watcher on their action bars), so that nothing of the
    // tool's own asks runs on the measured threads; the hands are counted from the small
    // phone's packets.
    const players = opened.map((o) => o.who);
    for (const w of players) await w.page.evaluate(autoPlay, table);
    for (const w of players) await w.page.evaluate(() => window.zrAutoPlay.free());
    await bots.release();
    const counter = players[0];
    let seen = counter.packets.length;
    let hand = "";
    let from = null;
    let t0 = 0;
    for (let started = 0; started <= skip + hands; ) {
      const header = await waitPacket(counter, (p) => p.Command === "TableHeader" && p.Table === table && p.Hand && p.Hand !== hand, seen, 240000);
      seen = counter.packets.indexOf(header) + 1;
      hand = header.Hand;
      started += 1;
      if (started === skip + 1) {
        from = await Promise.all(players.map((w) => readMetrics(w.cdp)));
        t0 = Date.now();
      }
    }
    const to = await Promise.all(players.map((w) => readMetrics(w.cdp)));
    const seconds = (Date.now() - t0) / 1000 / hands;
    const errors = players.flatMap((w) => w.errors.map((e) => w.player + ": " + e)).concat(bots.errors);
    const perView = {};
    opened.forEach((o, i) => {
      perView[o.view.id] = Object.fromEntries(metrics.map(([key]) => [key, (to[i][key] - from[i][key]) / hands]));
    });
    return { perView, seconds, errors };
  } finally {
    await bots?.close().catch(() => {});
    for (const o of opened) await o.who.context.close().catch(() => {});
    await server.stop();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (v) => v.toFixed(1);
const load = () => os.loadavg()[0].toFixed(1);

console.log(`table-cpu: ${game}, ${seats} seats, ${rounds} rounds of A and B alternating (A B B A ...), ${hands} hands each after ${skip}`);
console.log(`  A ${builds.A}\n  B ${builds.B}`);
const browser = await launchBrowser();
const ratios = Object.fromEntries(views.map((v) => [v.id, Object.fromEntries(metrics.map(([key]) => [key, []]))]));
const errors = [];
try {
  for (let r = 1; r <= rounds; ++r) {
    const got = {};
    for (const which of r % 2 ? ["A", "B"] : ["B", "A"]) {
      const loadBefore = load();
      got[which] = await measure(browser, builds[which], `CPU Table ${r}${which}`);
      errors.push(...got[which].errors.map((e) => `round ${r} ${which}: ${e}`));
      console.log(`round ${r} ${which}: ${got[which].seconds.toFixed(1)} s a hand, load ${loadBefore}-${load()}`);
    }
    for (const v of views) {
      const [a, b] = [got.A.perView[v.id], got.B.perView[v.id]];
      const parts = metrics.map(([key]) => {
        const ratio = b[key] / a[key];
        ratios[v.id][key].push(ratio);
        return `${key} ${ms(a[key])}/${ms(b[key])} (${ratio.toFixed(3)})`;
      });
      console.log(`  ${v.label}, ms a hand A/B (B/A): ${parts.join(", ")}`);
    }
  }
} finally {
  await browser.close();
}
console.log(`median B/A over ${rounds} rounds:`);
for (const v of views)
  console.log(`  ${v.label}: ` + metrics.map(([key]) => `${key} ${median(ratios[v.id][key]).toFixed(3)}`).join(", "));
if (errors.length) {
  console.error("page errors:\n" + errors.join("\n"));
  process.exitCode = 1;
}
