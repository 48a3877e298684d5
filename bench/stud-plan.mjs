// How long stud's wide-stage plan takes to work out, in ms, for each seat count on the small
// phone and a phone held sideways (the views the node test checks): every seat in, and at
// eight seats the slowest of the sets of two and three others left. Each run starts a fresh
// process, as a page does; compare two trees by alternating runs:
//   node bench/stud-plan.mjs [folder holding client/src/table, default this tree]
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { views, viewOf, studTables } from "../tests/client/studviews.mjs";

const tree = resolve(process.argv[2] ?? new URL("..", import.meta.url).pathname);
const { studWidePlan } = await import(pathToFileURL(`${tree}/client/src/table/layout.js`).href);
const { readableCardWidth } = await import(pathToFileURL(`${tree}/client/src/table/cards.js`).href);
const out = [];
let slowest = 0;
for (const [name, v] of Object.entries(views)) {
  const { shape, scale, room, ui } = viewOf(v);
  const parts = [];
  for (let seats = 2; seats <= 8; ++seats) {
    const ms = studTables(seats).map(({ live, seventh }) => {
      const t0 = performance.now();
      studWidePlan(seats, shape, ui, scale, readableCardWidth(scale), room, live, seventh);
      return performance.now() - t0;
    });
    const few = Math.max(0, ...ms.slice(1));
    slowest = Math.max(slowest, ...ms);
    parts.push(`${seats}:${Math.round(ms[0])}` + (ms.length > 1 ? `/${Math.round(few)}` : ""));
  }
  out.push(`${name} ${parts.join(" ")}`);
}
console.log(`${out.join(" | ")} | slowest ${Math.round(slowest)}`);
