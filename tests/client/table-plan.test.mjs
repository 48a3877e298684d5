// The table's plan for every view and seat count, without a server: no two parts' zones meet,
// each bet reads as its own seat's, and the board's band stays clear of his own cards. (The
// browser's geometry check measures what a page draws at the moments its hands bring.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { tablePlan, sharedPlan, planFaults, showdownZones, showdownPlaces } from "../../client/src/table/plan.js";
import { readableCardWidth } from "../../client/src/table/cards.js";
import { views, viewOf, handSizes, seatCounts } from "./tableviews.mjs";

const away = (x, y, r) => Math.hypot(Math.max(r.left - x, 0, x - r.right), Math.max(r.top - y, 0, y - r.bottom));
const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The pots a row is planned for: the small phone gives way at eight and ten seats, where the
// middle side seats' bets need the room beside the pot.
const leastPots = (view, seats, cards) => (view !== "small" || (seats !== 8 && seats !== 10) ? 3 : seats === 10 && cards === 2 ? 1 : 2);

test("every view and seat count has a plan in which no two zones meet", () => {
  const faults = [];
  for (const [name, v] of Object.entries(views)) {
    for (const cards of handSizes) {
      for (const seats of seatCounts) {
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
        // The pots' zone holds a row of the main pot and side pots, each as wide as a bet: three
        // but on the small phone's crowded tables (a row of more is drawn smaller inside it).
        const pots = leastPots(name, seats, cards);
        const betW = plan.betHalf.x * 2;
        if (plan.potChips.right - plan.potChips.left < pots * betW - 0.5) faults.push(`${at}: the pots' zone holds fewer than ${pots} pots`);
      }
    }
  }
  assert.deepEqual(faults, []);
});

// The showdown's zones where five and six cards crowd a phone's wide stage, every seat but
// his own showing (one of them the winner): no zone meets another or the board, the pot and
// his own cards and plate, each lies in the table area and holds its hand at the readable
// card size with its owner's name's line touching it (nearer its own hand than any other
// name); hands give way only where every zone is taken, and only losing ones.

test("the hands shown on a phone's wide stage lie in zones apart, and only losing ones give way", () => {
  const faults = [];
  const gapOf = (a, b) => Math.max(a.left - b.right, b.left - a.right, a.top - b.bottom, b.top - a.bottom, 0);
  for (const name of ["small", "sideways"]) {
    const v = views[name];
    for (const cards of [5, 6]) {
      for (let seats = 4; seats <= 10; ++seats) {
        const plan = tablePlan(viewOf(v), seats, cards);
        const w = readableCardWidth(v.scale);
        const h = Math.round((w * 112) / 80);
        const fixed = [plan.board, plan.pot, plan.mine, plan.plates[0]];
        const view = { area: plan.area, w, h, nameH: Math.ceil(16 / v.scale), gap: Math.ceil(4 / v.scale), fixed };
        const zones = showdownZones(view, cards);
        const at = `${name}, ${cards} cards, ${seats} seats`;
        zones.forEach((z, i) => {
          const { hand, name: line, all } = z;
          if (all.left < plan.area.left || all.right > plan.area.right || all.top < plan.area.top || all.bottom > plan.area.bottom) faults.push(`${at}: zone ${i} leaves the area`);
          if (fixed.some((f) => meets(all, f))) faults.push(`${at}: zone ${i} meets the board, the pot or his own`);
          zones.slice(i + 1).forEach((o, j) => gapOf(all, o.all) < view.gap && faults.push(`${at}: zones ${i} and ${i + 1 + j} meet`));
          if (hand.right - hand.left !== hand.cols * (w + 2) - 2 || hand.bottom - hand.top !== Math.ceil(cards / hand.cols) * (h + 2) - 2) faults.push(`${at}: zone ${i} not at the readable size`);
          if (gapOf(hand, line) > 1) faults.push(`${at}: zone ${i}'s name apart from its hand`);
        });
        const plates = {};
        const shows = [];
        for (let p = 1; p < seats; ++p) {
          plates[p] = plan.plates[p];
          shows.push({ s: p, count: cards, pt: plan.points[p], won: p === seats - 1 });
        }
        const got = showdownPlaces(zones, plates, shows);
        if (got.aside.length && Object.keys(got.hands).length < zones.length) faults.push(`${at}: hands given way with zones left`);
        if (got.aside.includes(seats - 1)) faults.push(`${at}: the winner given way`);
        for (const [s, hand] of Object.entries(got.hands)) {
          const own = gapOf(got.names[s], hand);
          for (const [o, line] of Object.entries(got.names)) if (o !== s && gapOf(line, hand) <= own) faults.push(`${at}: seat ${s}'s hand nearer seat ${o}'s name`);
        }
      }
    }
  }
  assert.deepEqual(faults, []);
});

// Windows of one view (a player at several tables) share one plan, which none of them may
// change; another view, seat count or hand size has its own, and only the latest few are kept.
test("windows of one view share one plan", () => {
  const small = viewOf(views.small);
  const plan = sharedPlan(small, 10, 2);
  assert.equal(sharedPlan({ ...small, room: { ...small.room } }, 10, 2), plan);
  assert.deepEqual(plan, tablePlan(small, 10, 2));
  for (const [view, seats, cards] of [[small, 9, 2], [small, 10, 4], [viewOf(views.sideways), 10, 2]]) assert.notEqual(sharedPlan(view, seats, cards), plan);
  assert.throws(() => {
    plan.betPoints[3].x += 1;
  }, TypeError);
  // Eight others made since: made anew.
  for (const v of Object.values(views)) for (const cards of [4, 5]) sharedPlan(viewOf(v), 2, cards);
  const again = sharedPlan(small, 10, 2);
  assert.notEqual(again, plan);
  assert.deepEqual(again, plan);
});
