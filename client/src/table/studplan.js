// Stud's plan on every view: the seats, rows, his own cards, the pot, the bets and the down
// cards shown at the showdown, worked out once for the view and the seats still holding cards
// (on a phone's wide stage by layout.js `studWidePlan`, upright and at the desk here), and the
// zones each part owns, in stage units, so that what meets what can be checked without a page.
// A bet lies where it reads as its own seat's (nearer its own plate or cards than any other
// seat's plate or row); bets and shown down cards are never on the table at once (the bets are
// gathered before the cards turn up), so the hand's zones and the showdown's are two sets.
import { studWidePlan, centre, seatPoint, remembered, boxAway } from "./layout.js";
import { planFaults, betsApart, meets, box } from "./plan.js";
import { readableCardWidth } from "./cards.js";

const zonesOf = new WeakMap();
const stagePlans = new Map();

// The view as the window fits it (`shape`, `scale`, `ui`, the box's `room` round the stage);
// `live`: the places whose seats hold cards, `seventh`: whether the last street gave each seat
// a card of its own (see `studWidePlan`). The plan with its `hand` and `showdown` zones.
// Upright (the tall stage) and at the desk (`phone` false) the plan is `studStagePlan`'s; `own`:
// his own cards lie in their box at the bottom (he is seated there).
export function studTablePlan({ shape, scale, ui, room = { x: 0, y: 0 }, phone = true, own = true }, seats, live = null, seventh = false) {
  if (shape.portrait || !phone) {
    // The bets stand where they stand with every seat in (a bet never moves when a seat
    // folds); only the zones of the cards still held change.
    const at = (cards) => [shape.portrait, scale, ui, room.x, room.y, seats, cards, own].join();
    const kept = (key, make) => remembered(stagePlans, key, make);
    const full = kept(at(""), () => studStagePlan({ shape, scale, ui, room }, seats, null, shape.portrait && own));
    if (!live) return full;
    return kept(at(live.join(" ")), () => studStagePlan({ shape, scale, ui, room }, seats, live, shape.portrait && own, full));
  }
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

// ---- Stud upright (the tall stage) and at the desk -------------------------------------

// The widest word an action tag shows in stud ("Bring In"), in characters.
const kTagChars = 8;
// The widest "Total" planned for ("Total: 152"), in characters.
const kTotalChars = 10;
// The widest amount a bet is planned for, in characters.
const kAmountChars = 5;

// Upright, the width from the rail that a shown two-card hand takes under a side seat's plate.
export const kShownRail = 134;

// The upright view as stud draws it: the stage's `shape`, `scale`, the plates' `ui`, the
// box's `spare` room beside the stage (whole stage units), the seat count and whether his own
// cards lie in their box at the bottom (`own`: he is seated there).
// Every card is drawn at the width its rank can be read at. The modern decks draw the suit
// at the bottom right, so a card covers no more of the one before it than the margin beyond
// that suit; a down card still hidden is a sliver of its back.
export function studCards(scale) {
  const w = readableCardWidth(scale);
  return { w, h: Math.round((w * 112) / 80), step: Math.ceil(w * 0.93), sliver: Math.round(w * 0.22) };
}

// The widest row another seat shows during a hand: three down cards' slivers and four up cards.
export function studRowWidth(t) {
  const { w, step, sliver } = studCards(t.scale);
  return 3 * sliver + 3 * step + w;
}

// The width of a hand of two rows of four and three (his own from five seats, a shown one).
export function studShownWidth(t) {
  const { w, step } = studCards(t.scale);
  return 3 * step + w;
}

// Whether a side place stands level with the bottom seat's cards (the lowest of a side, from
// five seats) or with the top seat's shown hand (the highest, at four, six and eight seats).
function studBeside(seats, p) {
  const k = Math.floor((seats - 1) / 2);
  const lowest = p === 1 || p === seats - 1;
  const highest = p === k || p === seats - k;
  return (seats >= 5 && lowest) || (seats >= 4 && seats % 2 === 0 && highest);
}

// Half the width of the middle column's cards beside such a place: his two rows, or another
// bottom seat's row (a watcher's view, or the seats turned), or the top seat's shown hand, or
// (up to six seats) its row under its plate.
function studMiddle(t, p) {
  const k = Math.floor((t.seats - 1) / 2);
  const lowest = p === 1 || p === t.seats - 1;
  const highest = p === k || p === t.seats - k;
  const row = (lowest && !t.own) || (highest && t.seats < 7) ? studRowWidth(t) : 0;
  return Math.max(studShownWidth(t), row) / 2;
}

// The scale of his own plate, which leaves the corners beside it to the lowest side seats'
// hands shown under their plates (two rows from the rail in), and from seven seats, where
// those seats stand level with it, to their tags.
function studMyPlate(t) {
  const corner = studShownWidth(t) + 6 - t.spare;
  const low = t.seats >= 7 ? studTallSeat(t, 1) : null;
  const tag = low ? studTallTag(t, low.pt, Math.min(t.ui, low.fit)).right + 4 : 0;
  return Math.min(t.ui, (t.shape.stage.width - 2 * Math.max(corner, kShownRail, tag)) / 216);
}

// A seat's action tag upright, a line of its widest word hanging under its plate (at `pt`,
// drawn at `k`), or beside it for his own.
function studTallTag(t, pt, k, beside = false) {
  const f = Math.max(16, 11.5 / (t.scale * k)) * k;
  const w = 0.6 * f * kTagChars + 18 * k;
  const h = 1.2 * f + 2 * k;
  const side = pt.x !== centre(t.shape).x;
  const plate = { right: pt.x + (side ? 88 : 108) * k, bottom: pt.y + 38 * k };
  if (beside) return { left: plate.right + 4 * k, right: plate.right + 4 * k + w, top: pt.y - h / 2, bottom: pt.y + h / 2 };
  return { left: pt.x - w / 2, right: pt.x + w / 2, top: plate.bottom - 3 * k, bottom: plate.bottom - 3 * k + h };
}

// His own seven: one row up to four seats; from five, where the lowest side seats stand
// beside it, two rows of four and three. It takes the same room from third street on, so no
// card moves or shrinks as the hand goes on.
export function studFanBox(t) {
  const { w, h, step } = studCards(t.scale);
  const c = centre(t.shape);
  const perRow = t.seats >= 5 ? 4 : 7;
  const rows = Math.ceil(7 / perRow);
  const width = (perRow - 1) * step + w;
  const plate = 38 * studMyPlate(t);
  // A down card stands raised: the rows lie apart by more than that.
  const bottom = Math.round(c.y + t.shape.radius.y - plate - 4);
  return { left: c.x - width / 2, right: c.x + width / 2, top: bottom - rows * h - (rows - 1) * 12, bottom, perRow };
}

// A seat's plate upright: its point and the fit its plate is drawn at (the plate's scale is
// the smaller of that and `ui`). A side seat's plate that would meet the cards of the middle
// column (his two rows, or the top seat's shown hand) moves toward the rail, into the box's
// room beside the stage, and narrows where that leaves too little; the top seat's at eight
// seats keeps its row beside it, narrowing to leave it the room up to the box's edge; his own
// leaves the corners to the lowest side seats' hands.
export function studTallSeat(t, p) {
  const { shape, ui, spare, seats } = t;
  const W = shape.stage.width;
  const c = centre(shape);
  const at = seatPoint(p, seats, shape);
  const side = at.x !== c.x;
  const room = side ? 2 * at.x - 8 : at.y > c.y ? W - 2 * kShownRail : W - 8;
  let fit = Math.min(room, 2 * (W - at.x) - 8) / (side ? 176 : 216);
  let pt = at;
  if (side && studBeside(seats, p)) {
    const d = studMiddle(t, p) + 2 - (Math.abs(at.x - c.x) - 88 * Math.min(ui, fit));
    pt = { x: at.x + Math.sign(at.x - c.x) * Math.min(Math.max(d, 0), spare), y: at.y };
    fit = Math.min(fit, (Math.abs(pt.x - c.x) - studMiddle(t, p) - 2) / 88);
  }
  if (!side && pt.y < c.y && seats >= 7) fit = Math.max(Math.min(fit, (W + spare - 10 - studRowWidth(t) - pt.x) / 108), 0.6);
  if (!side && pt.y > c.y) fit = Math.min(fit, studMyPlate(t));
  return { pt, fit, side };
}

// Where another seat's cards lie upright (`width` x `height` as its cards are drawn, the plate
// at `pt` drawn at `plate`): during the hand one row from the rail in (the box's room beside
// the stage too), under a side seat's plate in the upper half and over it in the lower; the
// top seat's under its plate, or at seven and eight seats beside it. Shown at the showdown, in
// the same place; at seven and eight seats there is no room round the plates, so they lie
// over the seat's own plate, whose name and stack give way until the next hand. The left and
// top of the box.
export function studRowAt(t, p, pt, plate, width, height, showdown) {
  const { h } = studCards(t.scale);
  const c = centre(t.shape);
  const H = t.shape.stage.height;
  const side = pt.x !== c.x;
  const bottom = !side && pt.y > c.y;
  const under = pt.y + 58 * plate + 4;
  const over = showdown && t.seats >= 7 && !bottom;
  let x = side ? (pt.x < c.x ? 4 - t.spare : t.shape.stage.width + t.spare - 4 - width) : c.x - width / 2;
  let y = over ? (side ? studOverTop(t, p, height) : pt.y - height / 2) : side && pt.y > c.y && !showdown ? pt.y - 38 * plate - 2 - h : under;
  // The bottom seat's (seen by a watcher, or with the seats turned) stand above its plate.
  if (bottom) y = pt.y - 38 * plate - 4 - height;
  if (!side && !bottom && !showdown && t.seats >= 7) {
    x = pt.x + 108 * plate + 6;
    y = pt.y - h / 2;
  }
  // A shown down card stands raised by 8.
  return { left: x, top: Math.min(Math.max(y, 10), H - 2 - height), over };
}

// The top of a side seat's hand shown over its plate (seven and eight seats): centred on the
// plate, but above his own cards and above the hand of the seat below it in its column, a
// shown down card's raise apart.
function studOverTop(t, p, height) {
  const n = t.seats;
  const c = centre(t.shape);
  const pt = seatPoint(p, n, t.shape);
  let y = pt.y - height / 2;
  if (pt.y > c.y) y = Math.min(y, studFanBox(t).bottom - height);
  const q = pt.x < c.x ? p - 1 : p + 1;
  const below = seatPoint(q % n, n, t.shape);
  if (below.x === pt.x) y = Math.min(y, studOverTop(t, q % n, height) - 12 - height);
  return y;
}

// Stud upright or at the desk: the plates, tags and cards where the seats draw them (upright
// as `studTallSeat` and `studRowAt` place them, at the desk as the seats' style sheet hangs
// them), the pot, the card dealt to all at eight seats, the down cards shown at the showdown,
// and every bet: each seat's on the line from its plate toward the pot, clear of every zone,
// nearer its own plate or the cards it holds on third street than any other seat's plate or
// cards. `own`: his own cards lie in their box at the bottom (upright).
// `full`: the plan with every seat in, whose bets a plan with fewer in keeps.
function studStagePlan({ shape, scale, ui, room = { x: 0, y: 0 } }, seats, live, own, full = null) {
  const c = centre(shape);
  const W = shape.stage.width;
  const area = { left: -room.x, top: -room.y, right: W + room.x, bottom: shape.stage.height + room.y };
  const holds = (p) => !live || live.includes(p);
  const tall = shape.portrait;
  const t = { shape, scale, ui, spare: Math.floor(room.x), seats, own };
  const points = [];
  const plates = [];
  const tags = [];
  // During the hand: the cards each seat holds (the widest row), and those it holds on third
  // street; at the showdown, its shown hand.
  const rows = [];
  const early = [];
  const lines = [];
  let mine = null;
  // A bet: its chips and amount (upright drawn at the stage's own scale, its amount large
  // enough to read; at the desk at `ui`).
  const amount = tall ? Math.max(17, 11.5 / scale) : 13 * ui;
  const chips = (3 * 20 + 2) * (tall ? 1 : ui);
  const betHalf = { x: (chips + 4 + 0.6 * amount * kAmountChars + 14) / 2, y: Math.max(40 * (tall ? 1 : ui), 1.25 * amount + 4) / 2 };
  if (tall) {
    const { w, h, step, sliver } = studCards(scale);
    for (let p = 0; p < seats; ++p) {
      const { pt, fit, side } = studTallSeat(t, p);
      const k = Math.min(ui, fit);
      points.push(pt);
      plates.push(box(pt.x, pt.y, (side ? 88 : 108) * k, 38 * k));
      tags.push(studTallTag(t, pt, k, p === 0 && own));
      if (p === 0 && own) {
        // (A down card stands raised by 8.)
        const f0 = studFanBox(t);
        mine = { box: { left: f0.left, right: f0.right, top: f0.top - 8, bottom: f0.bottom } };
        rows.push(mine.box);
        early.push({ left: f0.left, right: f0.left + 2 * step + w, top: f0.top - 8, bottom: f0.top + h });
        lines.push(null);
        continue;
      }
      const row = (width, height, shown) => {
        const at = studRowAt(t, p, pt, k, width, height, shown);
        return { left: at.left, right: at.left + width, top: at.top - (shown ? 8 : 0), bottom: at.top + height };
      };
      // (A right-hand seat's row grows from the rail in: its third street's cards lie at the rail.)
      rows.push(row(studRowWidth(t), h, false));
      early.push(row(2 * sliver + w, h, false));
      lines.push(row(studShownWidth(t), 2 * h + 12, true));
    }
  } else {
    // At the desk every row lies open, its cards at the readable width or the width its fan
    // would take, above the plate (below it for the top row), scaled by `ui` round its edge
    // nearer the plate; shown at the showdown wholly clear of it.
    const readable = readableCardWidth(scale);
    const cardsOf = (n) => {
      const w = Math.max(readable, Math.floor(((n - 1) * 25 + 40 - 2 * (n - 1)) / n));
      return { w, h: Math.round((w * 112) / 80), width: (n - 1) * (w + 2) + w };
    };
    for (let p = 0; p < seats; ++p) {
      const pt = seatPoint(p, seats, shape);
      points.push(pt);
      plates.push(box(pt.x, pt.y, 84 * ui, 28 * ui));
      const top = pt.y < c.y - shape.radius.y * 0.8;
      const f = Math.max(11, 11.5 / (scale * ui)) * ui;
      const tw = 0.6 * f * kTagChars + 18 * ui;
      const th = 1.2 * f + 2 * ui;
      tags.push(top ? { left: pt.x - tw / 2, right: pt.x + tw / 2, top: plates[p].top + 3 * ui - th, bottom: plates[p].top + 3 * ui } : { left: pt.x - tw / 2, right: pt.x + tw / 2, top: plates[p].bottom - 3 * ui, bottom: plates[p].bottom - 3 * ui + th });
      // A hand's box: `y0`..`y1` below the seat's point before its scale, round the origin `oy`.
      const hand = (n, y0, y1, oy, raised) => {
        const { width } = cardsOf(n);
        const ox = pt.x + width / 2;
        const sx = (x) => ox + ui * (x - ox);
        const sy = (y) => pt.y + oy + ui * (y - oy);
        return { left: sx(pt.x - width / 2), right: sx(pt.x + width / 2), top: sy(y0) - (raised ? 8 * ui : 0), bottom: sy(y1) };
      };
      const { h } = cardsOf(7);
      const h3 = cardsOf(3).h;
      // (His own down cards stand raised all hand, every seat's at the showdown.)
      if (top) {
        rows.push(hand(7, 28 + 0.1 * h, 28 + 1.1 * h, 28, p === 0));
        early.push(hand(3, 28 + 0.1 * h3, 28 + 1.1 * h3, 28, p === 0));
        lines.push(hand(7, 30, 30 + h, 28, true));
      } else {
        rows.push(hand(7, -28 - 0.8 * h, -28 + 0.2 * h, -28 + h, p === 0));
        early.push(hand(3, -28 - 0.8 * h3, -28 + 0.2 * h3, -28 + h3, p === 0));
        lines.push(hand(7, -30 - h, -30, -30, true));
      }
    }
    mine = { box: rows[0] };
  }
  // The pot: "Total" over the pots' chips and amounts, its top at the point (upright drawn at
  // the stage's own scale, at the desk at `ui` round its top).
  const potY = c.y - (tall ? 84 : 110);
  const total = tall ? Math.max(17, 11.5 / scale) : 14 * ui;
  const potHalf = Math.max(0.3 * total * kTotalChars + 17 * (tall ? 1 : ui), betHalf.x);
  const potBox = { left: c.x - potHalf, right: c.x + potHalf, top: potY, bottom: potY + 1.2 * total + 8 + 6 * (tall ? 1 : ui) + 2 * betHalf.y };
  const potPoint = { x: c.x, y: (potBox.top + potBox.bottom) / 2 };
  // The card dealt to all at eight seats: alone upright, on the board's row at the desk.
  let shared = null;
  if (seats >= 8) {
    const bw = tall ? Math.max(54, readableCardWidth(scale)) : 50;
    const bh = Math.round((bw * 112) / 80);
    const y = tall ? c.y + 56 : c.y + 6;
    shared = tall ? box(c.x, y, bw / 2, bh / 2) : box(c.x, y, (5 * (bw + 6)) / 2, bh / 2);
  }
  const fixed = [potBox, ...(shared ? [shared] : []), ...plates, ...tags, ...rows];
  const bets = full ? { list: full.bets, misses: full.misses } : placeBets({ seats, points, plates, rows, early, fixed, area, potPoint, betHalf });
  const zones = { hand: [], showdown: [] };
  const common = [{ owner: "pot", kind: "pot", r: potBox }, ...(shared ? [{ owner: "board", kind: "board", r: shared }] : [])];
  for (let p = 0; p < seats; ++p) {
    common.push({ owner: p, kind: "plate", r: plates[p] }, { owner: p, kind: "tag", r: tags[p] });
    if (p === 0 && own) common.push({ owner: 0, kind: "own cards", r: rows[0] });
  }
  zones.hand.push(...common);
  // His own tag beside his plate gives way to the hand the seat on his right shows there.
  const tagYields = own && !!lines[seats - 1] && meets(tags[0], lines[seats - 1]);
  zones.showdown.push(...common.filter((z) => !(tagYields && z.owner === 0 && z.kind === "tag")));
  for (let p = 0; p < seats; ++p) {
    if (!holds(p) || (p === 0 && own)) continue;
    zones.hand.push({ owner: p, kind: "cards", r: rows[p] });
    zones.showdown.push({ owner: p, kind: "shown", r: lines[p] });
  }
  bets.list.forEach((b, p) => zones.hand.push({ owner: p, kind: "bet", r: box(b.x, b.y, betHalf.x, betHalf.y) }));
  return { points, plates, tags, rows, lines, mine, bets: bets.list, misses: bets.misses, pot: { x: c.x, y: potY }, potBox, shared, betHalf, area, tagYields, ...zones };
}

// Each seat's bet: of the points clear of every zone in `fixed` and inside the `area` that lie
// nearer its own plate or third street's cards (`early`) than any other seat's plate or cards,
// those nearest the line from its plate toward the pot and nearest its own parts first,
// chosen together so that no two meet (`betsApart`). A seat whose bet finds no such point is
// counted out of place (`misses`).
function placeBets({ seats, points, plates, rows, early, fixed, area, potPoint, betHalf }) {
  const candidates = [];
  for (let p = 0; p < seats; ++p) {
    const pt = points[p];
    const dx = potPoint.x - pt.x;
    const dy = potPoint.y - pt.y;
    const len = Math.hypot(dx, dy) || 1;
    const own = [plates[p], early[p]];
    const others = [];
    for (let q = 0; q < seats; ++q) if (q !== p) others.push(plates[q], rows[q]);
    const r0 = own.reduce((a, r) => ({ left: Math.min(a.left, r.left), right: Math.max(a.right, r.right), top: Math.min(a.top, r.top), bottom: Math.max(a.bottom, r.bottom) }));
    const reach = { x: 2 * betHalf.x + 60, y: 2 * betHalf.y + 80 };
    const scan = { left: r0.left - reach.x - betHalf.x, right: r0.right + reach.x + betHalf.x, top: r0.top - reach.y - betHalf.y, bottom: r0.bottom + reach.y + betHalf.y };
    const near = fixed.filter((f) => meets(scan, f, 1));
    const list = [];
    for (let x = Math.round(r0.left - reach.x); x <= r0.right + reach.x; x += 4) {
      if (x - betHalf.x < area.left + 2 || x + betHalf.x > area.right - 2) continue;
      const across = near.filter((f) => x - betHalf.x < f.right + 1 && f.left < x + betHalf.x + 1);
      for (let y = Math.round(r0.top - reach.y); y <= r0.bottom + reach.y; y += 4) {
        const top = y - betHalf.y;
        const bottom = y + betHalf.y;
        if (top < area.top + 2 || bottom > area.bottom - 2) continue;
        if (across.some((f) => top < f.bottom + 1 && f.top < bottom + 1)) continue;
        const d = Math.min(...own.map((r) => boxAway(x, y, r)));
        // (With a margin: a drawn box is not the planned one to the pixel.)
        if (others.some((r) => boxAway(x, y, r) <= d + 6)) continue;
        // Never behind its plate, away from the pot.
        const along = ((x - pt.x) * dx + (y - pt.y) * dy) / len;
        if (along < 0) continue;
        const off = Math.abs((x - pt.x) * dy - (y - pt.y) * dx) / len;
        list.push({ x, y, b: box(x, y, betHalf.x, betHalf.y), cost: off + d });
      }
    }
    list.sort((u, v) => u.cost - v.cost);
    // The best few, a few apart.
    const kept = [];
    for (const q of list) {
      if (kept.length >= 40) break;
      if (!kept.some((o) => Math.abs(o.x - q.x) < 12 && Math.abs(o.y - q.y) < 8)) kept.push(q);
    }
    candidates.push(kept);
  }
  const best = betsApart(candidates);
  let misses = 0;
  const list = points.map((pt, p) => {
    const at = best?.at[p];
    if (at) return { x: at.x, y: at.y };
    misses += 1;
    return { x: Math.round((pt.x + potPoint.x) / 2), y: Math.round((pt.y + potPoint.y) / 2) };
  });
  return { list, misses };
}
