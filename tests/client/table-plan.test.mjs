// The table's plan for every view and seat count, without a server: no two parts' zones meet,
// each bet reads as its own seat's, and the board's band stays clear of his own cards. (The
// browser's geometry check measures what a page draws at the moments its hands bring.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { shapeFor } from "../../client/src/table/layout.js";
import { tablePlan, planFaults } from "../../client/src/table/plan.js";

// The views as the window fits them (as measured in chromium): the small phone (360 x 640, whose table box is too low
// for the tall stage), a phone held sideways (844 x 390) and upright (390 x 844), and the desk
// (1366 x 800).
const views = {
  small: { scale: 0.3978, room: { x: 0, y: 45.67 }, phone: true },
  sideways: { scale: 0.515, room: { x: 41.26, y: 0 }, phone: true },
  upright: { scale: 0.4606, room: { x: 121.21, y: 0 }, phone: true, tall: true },
  desk: { scale: 0.9417, room: { x: 130.88, y: 0 }, phone: false },
};
const viewOf = ({ scale, room, phone, tall }) => ({ shape: shapeFor(!!tall), phone, scale, room, ui: Math.min(Math.max(0.8 / scale, 1), 1.6) });
const away = (x, y, r) => Math.hypot(Math.max(r.left - x, 0, x - r.right), Math.max(r.top - y, 0, y - r.bottom));
const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test("every view and seat count has a plan in which no two zones meet", () => {
  const faults = [];
  for (const [name, v] of Object.entries(views)) {
    for (const cards of [2, 4, 5, 6]) {
      for (let seats = 2; seats <= 10; ++seats) {
        const plan = tablePlan(viewOf(v), seats, cards);
        const at = `${name}, ${cards} cards, ${seats} seats`;
        for (const f of planFaults(plan)) faults.push(`${at}: ${f}`);
        // Each bet nearer its own plate or cards than any other seat's plate.
        plan.betPoints.forEach(({ x, y }, p) => {
          const own = Math.min(away(x, y, plan.plates[p]), plan.hands[p] ? away(x, y, plan.hands[p]) : Infinity);
          plan.plates.forEach((r, q) => q !== p && away(x, y, r) <= own && faults.push(`${at}: the bet of place ${p} nearer the plate of place ${q}`));
        });
        if (meets(plan.board, plan.mine)) faults.push(`${at}: his cards over the board's band`);
        if (!(plan.pot.bottom <= plan.board.top)) faults.push(`${at}: the pot not above the board`);
      }
    }
  }
  assert.deepEqual(faults, []);
});
