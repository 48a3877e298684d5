// How long the flop games' table plan takes to work out, in ms of CPU, for every view, seat
// count and hand size, each plan made once in one fresh process:
//   node bench/table-plan.mjs [tree]
// prints each view's slowest plan and the slowest of all. Given two trees, it runs them in
// fresh processes by turns, `rounds` of each (default 5), prints per tree the slowest plan by its
// median over the rounds and the slowest single time, and then compares the two trees' plans part by part:
//   node bench/table-plan.mjs OLD NEW [rounds]
// (a tree is a folder holding client/src/table; make an old one with
// `mkdir /tmp/old && git archive <commit> client | tar -x -C /tmp/old`). It exits 1 where any
// part of any plan differs.
import { resolve } from "node:path";
import { pathToFileURL, fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";
import { isDeepStrictEqual } from "node:util";
import { views, viewOf, handSizes, seatCounts } from "../tests/client/tableviews.mjs";

const self = fileURLToPath(import.meta.url);
const args = process.argv.slice(2);

// One tree's plans in this process: each plan's CPU time by name, and (`keep`) the plans.
async function planAll(tree, keep) {
  const { tablePlan } = await import(pathToFileURL(`${tree}/client/src/table/plan.js`).href);
  const { shapeFor } = await import(pathToFileURL(`${tree}/client/src/table/layout.js`).href);
  const ms = {};
  const plans = {};
  for (const [name, v] of Object.entries(views)) {
    const view = viewOf(v, shapeFor);
    for (const cards of handSizes) {
      for (const seats of seatCounts) {
        const at = `${name} ${cards} cards ${seats} seats`;
        const t0 = process.cpuUsage();
        const plan = tablePlan(view, seats, cards);
        const t = process.cpuUsage(t0);
        ms[at] = (t.user + t.system) / 1000;
        if (keep) plans[at] = plan;
      }
    }
  }
  return { ms, plans };
}

const slowestOf = (ms) => Object.entries(ms).reduce((a, b) => (b[1] > a[1] ? b : a));
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const round = (x) => Math.round(x);

if (args[0] === "--child") {
  process.stdout.write(JSON.stringify(await planAll(resolve(args[1]), args[2] === "keep")));
} else if (args.length < 2) {
  const { ms } = await planAll(resolve(args[0] ?? fileURLToPath(new URL("..", import.meta.url))), false);
  const out = Object.keys(views).map((name) => {
    const [at, t] = slowestOf(Object.fromEntries(Object.entries(ms).filter(([k]) => k.startsWith(`${name} `))));
    return `${name} ${round(t)} (${at.slice(name.length + 1)})`;
  });
  const [at, t] = slowestOf(ms);
  console.log(`${out.join(" | ")} | slowest ${round(t)} (${at})`);
} else {
  const trees = [resolve(args[0]), resolve(args[1])];
  const rounds = Number(args[2] ?? 5);
  const child = (tree, keep) => JSON.parse(execFileSync(process.execPath, [self, "--child", tree, keep ? "keep" : ""], { maxBuffer: 1 << 28 }).toString());
  const times = trees.map(() => ({}));
  const plans = [];
  for (let r = 0; r < rounds; ++r) {
    trees.forEach((tree, i) => {
      const got = child(tree, r === 0);
      if (r === 0) plans[i] = got.plans;
      for (const [at, t] of Object.entries(got.ms)) (times[i][at] ??= []).push(t);
      const [at, t] = slowestOf(got.ms);
      console.log(`round ${r + 1} ${i ? "new" : "old"}: slowest ${round(t)} ms (${at})`);
    });
  }
  // Per plan its median over the rounds: the slowest of those, and the slowest single time.
  trees.forEach((tree, i) => {
    const [at, t] = slowestOf(Object.fromEntries(Object.entries(times[i]).map(([k, xs]) => [k, median(xs)])));
    const worst = Math.max(...Object.values(times[i]).flat());
    console.log(`${i ? "new" : "old"} ${tree}: slowest plan by median ${round(t)} ms (${at}), slowest single ${round(worst)} ms`);
  });
  const differ = [];
  for (const [at, plan] of Object.entries(plans[0])) {
    const other = plans[1][at];
    for (const part of new Set([...Object.keys(plan), ...Object.keys(other ?? {})])) {
      if (!other || !isDeepStrictEqual(plan[part], other[part])) differ.push(`${at}: ${part}`);
    }
  }
  console.log(differ.length ? `plans differ:\n${differ.join("\n")}` : `${Object.keys(plans[0]).length} plans the same part by part`);
  process.exitCode = differ.length ? 1 : 0;
}
