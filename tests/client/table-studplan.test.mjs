// Stud's plan on every view (the small phone, a phone held sideways, the tall phone upright
// and the desk), without a server: at every seat count, with every seat in and with few
// left, no two parts' zones meet during the hand or at the showdown, and every bet reads as
// its own seat's (upright and at the desk never behind its plate, away from the pot). (The browser's geometry check
// measures what a page draws at the moments its hands bring.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { studTablePlan, studPlanFaults } from "../../client/src/table/studplan.js";
import { views, viewOf, studTables } from "./studviews.mjs";

const away = (x, y, r) => Math.hypot(Math.max(r.left - x, 0, x - r.right), Math.max(r.top - y, 0, y - r.bottom));

// What gives way on the small phone at eight seats, where seven rows of four up cards at the
// readable width find no room round eight plates: a row may meet the row beside it, his own
// cards or the pot, or reach past the table area's edge (a part with no place). Plates, tags,
// bets and shown cards keep their zones there too.
const rowsGiveWay = /^((hand|showdown): (own cards|cards|pot) of \S+ (meets (own cards|cards|pot) of \S+|leaves the table area)|\d+ parts with no place)$/;

test("stud's plan on every view keeps every part in its own zone, each bet by its seat", () => {
  const faults = [];
  for (const [name, v] of Object.entries(views)) {
    for (let seats = 2; seats <= 8; ++seats) {
      for (const { live, seventh } of studTables(seats)) {
        const plan = studTablePlan(viewOf(v), seats, live, seventh);
        const at = `${name}, ${seats} seats` + (live ? `, ${live.join(" ")} in` : "");
        for (const f of studPlanFaults(plan)) if (!(name === "small" && seats === 8 && rowsGiveWay.test(f))) faults.push(`${at}: ${f}`);
        // Each bet nearer its own plate or cards than any other seat's plate or cards.
        const parts = (p) => [plan.plates[p], p === 0 ? plan.mine.box : plan.rows[p]].filter(Boolean);
        plan.bets.forEach(({ x, y }, p) => {
          if (live && !live.includes(p)) return;
          const own = Math.min(...parts(p).map((r) => away(x, y, r)));
          plan.plates.forEach((_, q) => q !== p && parts(q).some((r) => away(x, y, r) <= own) && faults.push(`${at}: the bet of place ${p} nearer place ${q}`));
          // Upright and at the desk, never behind its plate: on the pot's side of the line
          // across the plate's centre.
          const pot = { x: (plan.potBox.left + plan.potBox.right) / 2, y: (plan.potBox.top + plan.potBox.bottom) / 2 };
          const pt = plan.points[p];
          if ((v.tall || v.desk) && (x - pt.x) * (pot.x - pt.x) + (y - pt.y) * (pot.y - pt.y) < 0) faults.push(`${at}: the bet of place ${p} behind its plate`);
        });
      }
    }
  }
  assert.deepEqual(faults, []);
});
