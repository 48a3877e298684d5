// How long stud's plan takes to work out, in ms, for each seat count on every view the node
// test checks (the small phone and a phone held sideways by the wide stage's plan, the tall
// phone upright and the desk by the plan round what their seats draw): every seat in, and at
// eight seats the slowest of the sets of two and three others left; then each view's worst.
// Each run starts a fresh process, as a page does; compare two trees by alternating runs:
//   node bench/stud-plan.mjs [folder holding client/src/table, default this tree]
// (A tree without a plan upright and at the desk times the phone's wide stage only.)
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { views, viewOf, studTables } from "../tests/client/studviews.mjs";

const tree = resolve(process.argv[2] ?? new URL("..", import.meta.url).pathname);
const { studWidePlan } = await import(pathToFileURL(`${tree}/client/src/table/layout.js`).href);
const { readableCardWidth } = await import(pathToFileURL(`${tree}/client/src/table/cards.js`).href);
const { studTablePlan, studTallSeat } = await import(pathToFileURL(`${tree}/client/src/table/studplan.js`).href);
const out = [];
const worst = [];
for (const [name, v] of Object.entries(views)) {
  const view = viewOf(v);
  const { shape, scale, room, ui } = view;
  const wide = !v.tall && !v.desk;
  if (!wide && !studTallSeat) continue;
  const parts = [];
  let slowest = 0;
  for (let seats = 2; seats <= 8; ++seats) {
    const ms = studTables(seats).map(({ live, seventh }) => {
      const t0 = performance.now();
      if (wide) studWidePlan(seats, shape, ui, scale, readableCardWidth(scale), room, live, seventh);
      else studTablePlan(view, seats, live, seventh);
      return performance.now() - t0;
    });
    const few = Math.max(0, ...ms.slice(1));
    slowest = Math.max(slowest, ...ms);
    parts.push(`${seats}:${Math.round(ms[0])}` + (ms.length > 1 ? `/${Math.round(few)}` : ""));
  }
  out.push(`${name} ${parts.join(" ")}`);
  worst.push(`${name} ${Math.round(slowest)}`);
}
console.log(`${out.join(" | ")} | worst ${worst.join(", ")}`);
