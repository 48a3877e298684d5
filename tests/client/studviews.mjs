// The views stud's plan is checked and timed on, and the sets of seats still in
// (tests/client/table-studplan.test.mjs, bench/stud-plan.mjs).
import { shapeFor } from "../../client/src/table/layout.js";

// The views as the window fits them (as measured in chromium): the small phone (360 x 640,
// whose table box has room above and below the stage), a phone held sideways (844 x 390),
// the tall phone upright (390 x 844, room beside the stage) and the desk (1366 x 800).
export const views = {
  small: { scale: 0.3978, room: { x: 0, y: 45.67 } },
  sideways: { scale: 0.515, room: { x: 41.26, y: 0 } },
  upright: { scale: 0.4606, room: { x: 121.21, y: 0 }, tall: true },
  desk: { scale: 0.9417, room: { x: 130.88, y: 0 }, desk: true },
};
export const viewOf = ({ scale, room, tall = false, desk = false }) => ({
  shape: shapeFor(tall), scale, room, phone: !desk, ui: Math.min(Math.max(0.8 / scale, 1), 1.6),
});

// The seats still in: every seat, and (at eight seats, where the deck may run short) each
// pair and trio of the others with his own, before and after the last street gave each a card.
export function studTables(seats) {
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
