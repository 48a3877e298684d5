// Stud's plan on a phone's wide stage (the small phone and a phone held sideways): the seats,
// rows, his own cards, the pot, the bets and the down cards shown at the showdown, worked out
// once for the view and the seats still holding cards (layout.js `studWidePlan`), and the
// zones each part owns, in stage units, so that what meets what can be checked without a page.
// A bet lies where it reads as its own seat's (nearer its own plate or cards than any other
// seat's plate or row); bets and shown down cards are never on the table at once (the bets are
// gathered before the cards turn up), so the hand's zones and the showdown's are two sets.
import { studWidePlan } from "./layout.js";
import { planFaults } from "./plan.js";
import { readableCardWidth } from "./cards.js";

const zonesOf = new WeakMap();

// The view as the window fits it (`shape`, `scale`, `ui`, the box's `room` round the stage);
// `live`: the places whose seats hold cards, `seventh`: whether the last street gave each seat
// a card of its own (see `studWidePlan`). The plan with its `hand` and `showdown` zones.
export function studTablePlan({ shape, scale, ui, room = { x: 0, y: 0 } }, seats, live = null, seventh = false) {
  const plan = studWidePlan(seats, shape, ui, scale, readableCardWidth(scale), room, live, seventh);
  if (!zonesOf.has(plan)) zonesOf.set(plan, studZones(plan, live));
  const { width: W, height: H } = shape.stage;
  return { ...plan, ...zonesOf.get(plan), area: { left: -room.x, top: -room.y, right: W + room.x, bottom: H + room.y } };
}

function studZones(plan, live) {
  if (!plan.plates) return { hand: [], showdown: [] };
  const holds = (p) => !live || live.includes(p);
  const common = [];
  if (plan.potBox) common.push({ owner: "pot", kind: "pot", r: plan.potBox });
  if (plan.shared) common.push({ owner: "board", kind: "board", r: plan.shared });
  const bets = [];
  const shown = [];
  plan.plates.forEach((plate, p) => {
    common.push({ owner: p, kind: "plate", r: plate }, { owner: p, kind: "tag", r: plan.tags[p] });
    if (p === 0) common.push({ owner: 0, kind: "own cards", r: plan.mine.box });
    else if (holds(p) && plan.rows[p]) common.push({ owner: p, kind: "cards", r: plan.rows[p] });
    if (holds(p) && plan.lines[p]) shown.push({ owner: p, kind: "shown", r: plan.lines[p] });
    const b = plan.bets[p];
    if (b && holds(p)) bets.push({ owner: p, kind: "bet", r: { left: b.x - plan.betHalf.x, right: b.x + plan.betHalf.x, top: b.y - plan.betHalf.y, bottom: b.y + plan.betHalf.y } });
  });
  return { hand: [...common, ...bets], showdown: [...common, ...shown] };
}

// Where two zones of different owners meet, a bet meets its own seat's parts, or a zone leaves
// the table area, during the hand or at the showdown: empty where the plan holds. (A seat's
// shown down cards lie over its own plate and tag, whose texts give way.)
export function studPlanFaults(plan) {
  const out = new Set();
  for (const [when, zones] of [["hand", plan.hand], ["showdown", plan.showdown]]) {
    for (const f of planFaults({ zones, area: plan.area, misses: 0, wide: false })) out.add(`${when}: ${f}`);
  }
  if (plan.misses) out.add(`${plan.misses} parts with no place`);
  return [...out];
}
