// How long stud's wide-stage plan takes to work out, in ms, for each seat count on the small
// phone and a phone held sideways (the views of tests/client/table-studplan.test.mjs): every
// seat in, and at eight seats the slowest of the sets of two and three others left. Each run
// starts a fresh process, as a page does; compare builds by alternating runs:
//   node bench/stud-plan.mjs [folder of layout.js and cards.js, default client/src/table]
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

const dir = pathToFileURL(resolve(process.argv[2] ?? new URL("../client/src/table", import.meta.url).pathname)).href;
const { shapeFor, studWidePlan } = await import(`${dir}/layout.js`);
const { readableCardWidth } = await import(`${dir}/cards.js`);
const views = {
  small: { scale: 0.3978, room: { x: 0, y: 45.67 } },
  sideways: { scale: 0.515, room: { x: 41.26, y: 0 } },
};
function fewLeft(seats) {
  const out = [];
  if (seats < 8) return out;
  const others = Array.from({ length: seats - 1 }, (_, i) => i + 1);
  for (const a of others) {
    for (const b of others.filter((x) => x > a)) {
      out.push({ live: [0, a, b], seventh: false });
      for (const c of others.filter((x) => x > b)) out.push({ live: [0, a, b, c], seventh: true });
    }
  }
  return out;
}
const out = [];
let worst = 0;
for (const [name, v] of Object.entries(views)) {
  const ui = Math.min(Math.max(0.8 / v.scale, 1), 1.6);
  const plan = (seats, live, seventh) => {
    const t0 = performance.now();
    studWidePlan(seats, shapeFor(false), ui, v.scale, readableCardWidth(v.scale), v.room, live, seventh);
    return performance.now() - t0;
  };
  const parts = [];
  for (let seats = 2; seats <= 8; ++seats) {
    const all = plan(seats, null, false);
    const few = Math.max(0, ...fewLeft(seats).map(({ live, seventh }) => plan(seats, live, seventh)));
    worst = Math.max(worst, all, few);
    parts.push(`${seats}:${Math.round(all)}` + (few ? `/${Math.round(few)}` : ""));
  }
  out.push(`${name} ${parts.join(" ")}`);
}
console.log(`${out.join(" | ")} | slowest ${Math.round(worst)}`);
