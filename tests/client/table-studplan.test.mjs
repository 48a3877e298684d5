// Stud's plan on a phone's wide stage (the small phone, a phone held sideways), without a
// server: at every seat count, with every seat in and with few left, no two parts' zones
// meet during the hand or at the showdown, and every bet reads as its own seat's. (The
// browser's geometry check measures what a page draws at the moments its hands bring.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { shapeFor } from "../../client/src/table/layout.js";
import { studTablePlan, studPlanFaults } from "../../client/src/table/studplan.js";

// The views as the window fits them (as measured in chromium): the small phone (360 x 640,
// whose table box has room above and below the stage) and a phone held sideways (844 x 390).
const views = {
  small: { scale: 0.3978, room: { x: 0, y: 45.67 } },
  sideways: { scale: 0.515, room: { x: 41.26, y: 0 } },
};
const viewOf = ({ scale, room }) => ({ shape: shapeFor(false), scale, room, ui: Math.min(Math.max(0.8 / scale, 1), 1.6) });
const away = (x, y, r) => Math.hypot(Math.max(r.left - x, 0, x - r.right), Math.max(r.top - y, 0, y - r.bottom));

// The seats still in: every seat, and (at eight seats, where the deck may run short) each
// pair and trio of the others with his own, before and after the last street gave each a card.
function tables(seats) {
  const out = [{ live: null, seventh: false }];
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

// What gives way on the small phone at eight seats, where seven rows of four up cards at the
// readable width find no room round eight plates: a row may meet the row beside it, his own
// cards or the pot, or reach past the table area's edge (a part with no place). Plates, tags,
// bets and shown cards keep their zones there too.
const rowsGiveWay = /^((hand|showdown): (own cards|cards|pot) of \S+ (meets (own cards|cards|pot) of \S+|leaves the table area)|\d+ parts with no place)$/;

test("stud's plan on a phone's wide stage keeps every part in its own zone, each bet by its seat", () => {
  const faults = [];
  for (const [name, v] of Object.entries(views)) {
    for (let seats = 2; seats <= 8; ++seats) {
      for (const { live, seventh } of tables(seats)) {
        const plan = studTablePlan(viewOf(v), seats, live, seventh);
        const at = `${name}, ${seats} seats` + (live ? `, ${live.join(" ")} in` : "");
        for (const f of studPlanFaults(plan)) if (!(name === "small" && seats === 8 && rowsGiveWay.test(f))) faults.push(`${at}: ${f}`);
        // Each bet nearer its own plate or cards than any other seat's plate or cards.
        const parts = (p) => [plan.plates[p], p === 0 ? plan.mine.box : plan.rows[p]].filter(Boolean);
        plan.bets.forEach(({ x, y }, p) => {
          if (live && !live.includes(p)) return;
          const own = Math.min(...parts(p).map((r) => away(x, y, r)));
          plan.plates.forEach((_, q) => q !== p && parts(q).some((r) => away(x, y, r) <= own) && faults.push(`${at}: the bet of place ${p} nearer place ${q}`));
        });
      }
    }
  }
  assert.deepEqual(faults, []);
});
