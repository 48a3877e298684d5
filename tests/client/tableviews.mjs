// The views the flop games' table plan is checked and timed on (tests/client/table-plan.test.mjs,
// bench/table-plan.mjs), as the window fits them (as measured in chromium): the small phone
// (360 x 640, whose table box is too low for the tall stage), a phone held sideways (844 x 390)
// and upright (390 x 844), and the desk (1366 x 800).
import { shapeFor } from "../../client/src/table/layout.js";

export const views = {
  small: { scale: 0.3978, room: { x: 0, y: 45.67 }, phone: true },
  sideways: { scale: 0.515, room: { x: 41.26, y: 0 }, phone: true },
  upright: { scale: 0.4606, room: { x: 121.21, y: 0 }, phone: true, tall: true },
  desk: { scale: 0.9417, room: { x: 130.88, y: 0 }, phone: false },
};
// `shapes`: the shape of a stage by whether it is tall (another tree's, to time that tree).
export const viewOf = ({ scale, room, phone, tall }, shapes = shapeFor) => ({ shape: shapes(!!tall), phone, scale, room, ui: Math.min(Math.max(0.8 / scale, 1), 1.6) });

// The hand sizes of the flop games, and their seat counts.
export const handSizes = [2, 4, 5, 6];
export const seatCounts = Array.from({ length: 9 }, (_, i) => i + 2);
