// The table's plan: for one view (the stage's shape, its scale and the plates' size) and one
// seat count and hand size, the zones each part of the table owns, in stage units. Each seat
// owns its plate, its cards, its action tag and its bet, which lies on the line from its plate
// toward the pot; his own cards and the board each own a band, and the pot its place above
// the board. Nothing is placed into a zone another part owns: a content that does not fit its
// zone is drawn smaller or cut inside it. The plan is made once for a view, a seat count and a
// hand size (a change of any makes a new one), never from what a page has drawn.
import { centre, seatPoint, deskHandBox, kPhonePlate, kPeek, kPeekScale, wideUpper, remembered, boxAway } from "./layout.js";
import { readableCardWidth } from "./cards.js";

// The least share of their height a seat's small backs peek out from its plate by.
const kLeastPeek = 0.4;
// The widest amount a bet is planned for ("19.22", "1,250"), in characters.
const kAmountChars = 5;
// The share of their size the plates are drawn at on a crowded wide stage.
export const kCrowdedPlate = 0.85;
// A bet's and the pot's chips: columns 20 wide and 40 high, up to three (on a phone's wide
// stage overlapping but for a sliver).
const kChipColumn = { width: 20, height: 40 };

// Whether two boxes overlap, or come within `gap` of each other.
export const meets = (a, b, gap = 0) => a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap && b.top < a.bottom + gap;
// The box of half-width `hw` and half-height `hh` round (x, y).
export const box = (x, y, hw, hh) => ({ left: x - hw, right: x + hw, top: y - hh, bottom: y + hh });

// The view as the window fits it: `shape` (layout.js), whether the page is a phone's, the
// stage's `scale`, the plates' and cards' `ui` and the box's `room` beyond each side of the
// stage (stage units).
// `seats`: the seat count; `cards`: each seat's hole cards (2 to 6).
export function tablePlan(view, seats, cards) {
  // The pots' zone holds a row of three pots (the main pot and two side pots) where the seats
  // leave it the room, else two, else one (a row of more is drawn smaller inside it). On a
  // wide stage (a phone's and the desk's) the board may come down toward his cards, which
  // leaves the top seat's bet room above the pot. The first way that leaves no fault, else
  // the fewest.
  // (The tries share each seat's bet points where what they depend on is the same: most
  // seats lie far from the pot and the board, which are all that a try moves. A try that
  // leaves some bet no point at all is let go before its bets are chosen; only where every
  // try has a fault are they all made whole, to take the fewest.)
  const memo = new Map();
  const tries = [3, 2, 1].flatMap((pots) => (!view.shape.portrait ? [0, 8, 14, 20] : [0]).map((lower) => ({ pots, lower })));
  // (A try made whole the first time is not made again.)
  const made = [];
  for (const { pots, lower } of tries) {
    const plan = planFor(view, seats, cards, lower, pots, memo, true);
    const faults = plan && planFaults(plan).length;
    if (plan && !faults) return plan;
    made.push(plan && { plan, faults });
  }
  let best = null;
  tries.forEach(({ pots, lower }, i) => {
    const plan = made[i]?.plan ?? planFor(view, seats, cards, lower, pots, memo);
    const faults = made[i]?.faults ?? planFaults(plan).length;
    if (!best || faults < best.faults) best = { plan, faults };
  });
  return best.plan;
}

// The plans made, by view, seat count and hand size: the windows of one view (a player at
// several tables) share one, made once. A plan is frozen: a window that changed its plan
// would change every other's. The latest few are kept.
const kKeptPlans = 8;
const madePlans = new Map();

// The key of a plan: what it is made from.
export function planKey({ shape, phone, scale, ui, room = { x: 0, y: 0 } }, seats, cards) {
  return [shape.portrait, phone, scale, ui, room.x, room.y, seats, cards].join();
}

// `tablePlan`'s plan for the key, made where no window has made it yet.
export function sharedPlan(view, seats, cards) {
  return remembered(madePlans, planKey(view, seats, cards), () => frozen(tablePlan(view, seats, cards)), kKeptPlans);
}

function frozen(x) {
  if (x && typeof x === "object" && !Object.isFrozen(x)) {
    Object.freeze(x);
    for (const v of Object.values(x)) frozen(v);
  }
  return x;
}

function planFor({ shape, phone, scale, ui, room = { x: 0, y: 0 } }, seats, cards, lower, pots, memo = new Map(), quick = false) {
  const wide = phone && !shape.portrait;
  const c = centre(shape);
  const W = shape.stage.width;
  const area = { left: -room.x, top: -room.y, right: W + room.x, bottom: shape.stage.height + room.y };
  const readable = phone ? readableCardWidth(scale) : 0;
  // At ten seats with four cards or more a phone's wide stage draws the plates smaller
  // (their names are cut sooner; a tap shows a name whole): else the bets of the seats
  // beside his line of cards and the top seat's find no room.
  const plateUi = wide && seats >= 10 && cards >= 4 ? kCrowdedPlate * ui : ui;

  const plates = [];
  const points = [];
  const scales = [];
  for (let p = 0; p < seats; ++p) {
    const { pt, k, hw, hh } = plateOf(p);
    points.push(pt);
    scales.push(k);
    plates.push(box(pt.x, pt.y, hw, hh));
  }

  // His own cards' band: above his plate, in one line (two upright where one is too wide).
  let ownCards = null;
  const mine = ownBand();

  // The board's band: one row of five at the readable width, a little below the centre
  // upright (less so from nine seats).
  const bw = Math.max(shape.portrait ? 54 : 50, readable);
  const bh = Math.round((bw * 112) / 80);
  const bgap = bw <= 60 ? 6 : shape.portrait ? 2 : 3;
  let boardY = shape.portrait ? c.y + (seats >= 9 ? 28 : 34) : c.y + 6;
  // On a phone's wide stage it comes down toward his cards, leaving the top seat's bet room
  // above the pot.
  if (lower) boardY += Math.min(Math.max(Math.floor(0.6 * (mine.top - 4 - (boardY + bh / 2))), 0), lower);
  const board = { left: c.x - (5 * (bw + bgap)) / 2, right: c.x + (5 * (bw + bgap)) / 2, top: boardY - bh / 2, bottom: boardY + bh / 2 };

  // Amounts: "Total" and a bet's amount, in stage units.
  const amount = phone ? Math.max(shape.portrait ? 17 : 13, 11.5 / scale) : 13 * ui;
  const chips = (wide ? kChipColumn.width + 8 : 3 * kChipColumn.width + 2) * (phone ? 1 : ui);
  const betHalf = { x: (chips + 4 + 0.6 * amount * kAmountChars + 14) / 2, y: Math.max(kChipColumn.height * (phone ? 1 : ui), 1.25 * amount + 4) / 2 };

  // The pot: "Total" (a line of "Total: 1,250.50") over the pots' chips and amount, its
  // bottom clear above the board.
  const chipsH = kChipColumn.height * (phone ? 1 : ui);
  const totalH = 1.2 * amount + 8;
  const totalW = 0.62 * amount * 14 + 34;
  // The pots' row, the main pot and side pots side by side, a pot as wide as a bet (on a
  // phone's wide stage its chip columns overlap as a bet's, 8 apart, else 16): `pots` of them.
  const potGap = (wide ? 8 : 16) * (phone ? 1 : ui);
  const potsW = pots * 2 * betHalf.x + (pots - 1) * potGap;
  const potChips = { left: c.x - potsW / 2, right: c.x + potsW / 2, top: board.top - 4 - chipsH, bottom: board.top - 4 };
  const total = { left: c.x - totalW / 2, right: c.x + totalW / 2, top: potChips.top - 6 - totalH, bottom: potChips.top - 6 };
  const pot = { left: Math.min(total.left, potChips.left), right: Math.max(total.right, potChips.right), top: total.top, bottom: potChips.bottom };
  const potPoint = { x: c.x, y: (total.top + potChips.bottom) / 2 };

  // The other seats' cards and action tags.
  const hands = [];
  const tags = [];
  for (let p = 0; p < seats; ++p) hands.push(p === 0 ? mine : handOf(p));
  // Upright, the hand a side seat shows at the showdown: under its plate from the rail, below
  // its own tag (over the plate where that would meet the board or his cards; seats.js draws
  // it so). No other seat's tag enters it.
  const shown = points.map((pt, p) => shownBand(p));
  // Each tag at the first of its places clear of the other seats' plates and cards, the
  // board, the pot and the tags placed before it; where none is, its usual place cut short
  // (a tag's word is cut with "…" as a name is) clear of the board.
  const within = (r) => r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom;
  // (His own last: it gives way.)
  for (const p of [...Array.from({ length: seats - 1 }, (_, i) => i + 1), 0]) {
    const others = [board, total, potChips, ...tags.filter(Boolean)];
    // (His own tag gives way at the showdown where a hand shown meets it: seats.js.)
    for (let q = 0; q < seats; ++q) if (q !== p) others.push(plates[q], ...[hands[q], p ? shown[q] : null].filter(Boolean));
    const ways = tagWays(p);
    // (A few units apart: a tag drawn a little taller than planned that met the small backs
    // of the seat below slid them along their plate toward a bet, which then lay nearer them.)
    let at = ways.find((r) => within(r) && !others.some((o) => meets(r, o, 4)));
    // His own tag, which tells him only what he did, gives way where it finds no place.
    if (!at && p === 0) {
      tags[p] = null;
      continue;
    }
    if (!at) {
      at = { ...(ways.find(within) || ways[0]) };
      if (meets(at, board)) {
        if (points[p].x < c.x) at.right = Math.min(at.right, board.left - 2);
        else at.left = Math.max(at.left, board.right + 2);
      }
    }
    tags[p] = at;
  }
  // On a phone's wide stage a seat's small backs that a tag beside still meets (the seats
  // stand close one above the other) peek out less, so much as keeps them clear (by a few
  // units more: a tag is drawn a little taller than planned).
  const peeks = points.map(() => kPeek);
  if (wide) {
    for (let q = 1; q < seats; ++q) {
      const h = hands[q].bottom - hands[q].top;
      const edge = (kPhonePlate.height / 2) * plateUi;
      const upper = wideUpper(points[q], shape);
      for (const t of tags) {
        if (!t || t === tags[q] || !meets(t, hands[q], 8)) continue;
        const seen = upper ? t.top - 8 - (points[q].y + edge) : points[q].y - edge - (t.bottom + 8);
        peeks[q] = Math.max(Math.min(peeks[q], seen / h), kLeastPeek);
        const top = upper ? points[q].y + edge - (1 - peeks[q]) * h : points[q].y - edge - peeks[q] * h;
        hands[q] = { ...hands[q], top, bottom: top + h };
      }
    }
  }

  // Each bet toward the pot from its plate: of the points clear of every zone (its own plate,
  // cards and tag too) that lie nearer its own plate or cards than any other seat's plate or
  // cards, those nearest the line from its plate to the pot and nearest the plate first. The
  // bets are chosen together (a bounded search, the seats with the fewest points first) so
  // that no two meet.
  const fixedFor = (p) => {
    const out = [board, total, potChips];
    // (At the desk a few pixels round the room the cards take, fanned or shown.)
    const pad = phone ? 0 : 8;
    for (let q = 0; q < seats; ++q) {
      out.push(plates[q], ...(tags[q] ? [tags[q]] : []));
      const d = q === p ? 0 : pad;
      if (hands[q]) out.push({ left: hands[q].left - d, right: hands[q].right + d, top: hands[q].top - d, bottom: hands[q].bottom + d });
    }
    return out;
  };
  const candidates = [];
  // `quick`: null where some seat's bet has no point.
  // (The seat the last try found none for first: the next likely finds none either.)
  if (quick) {
    for (const p of [memo.none ?? 0, ...Array.from({ length: seats }, (_, q) => q)]) {
      if (pointsOf(p, true).length) continue;
      memo.none = p;
      return null;
    }
  }
  for (let p = 0; p < seats; ++p) {
    // The best few, a few apart (else they would all lie in one corner).
    const kept = [];
    for (const q of pointsOf(p, false)) {
      if (kept.length >= 60) break;
      let near = false;
      for (let i = 0; i < kept.length && !near; ++i) near = Math.abs(kept[i].x - q.x) < 12 && Math.abs(kept[i].y - q.y) < 8;
      if (near) continue;
      // (Its box only now: most points are never kept.)
      q.b ??= box(q.x, q.y, betHalf.x, betHalf.y);
      kept.push(q);
    }
    candidates.push(kept);
  }
  // The points a seat's bet may take, best first (`first`: only the first found).
  function pointsOf(p, first) {
    const pt = points[p];
    const dx = potPoint.x - pt.x;
    const dy = potPoint.y - pt.y;
    const len = Math.hypot(dx, dy) || 1;
    const own = [plates[p], ...(hands[p] ? [hands[p]] : [])];
    const reach = { x: 2 * betHalf.x + 40, y: 2 * betHalf.y + 60 };
    const list = [];
    const r0 = own.reduce((a, r) => ({ left: Math.min(a.left, r.left), right: Math.max(a.right, r.right), top: Math.min(a.top, r.top), bottom: Math.max(a.bottom, r.bottom) }));
    // Only the zones a bet within reach can meet.
    const scan = { left: Math.round(r0.left - reach.x) - betHalf.x, right: r0.right + reach.x + betHalf.x, top: Math.round(r0.top - reach.y) - betHalf.y, bottom: r0.bottom + reach.y + betHalf.y };
    const fixed = fixedFor(p).filter((f) => meets(scan, f, 1));
    const key = JSON.stringify([p, potPoint, fixed, hands]);
    if (memo.has(key)) return memo.get(key);
    const rivals = [];
    for (let q = 0; q < seats; ++q) if (q !== p) rivals.push(plates[q], ...(hands[q] ? [hands[q]] : []));
    for (let x = Math.round(r0.left - reach.x); x <= r0.right + reach.x; x += 8) {
      // Per column the zones it crosses, then per point only their heights: a seat's reach
      // holds some thousands of points, few of them free.
      const col = box(x, 0, betHalf.x, 0);
      if (col.left < area.left + 2 || col.right > area.right - 2) continue;
      const across = fixed.filter((f) => col.left < f.right + 1 && f.left < col.right + 1);
      // The other seats' plates and cards, and how far across from this column each lies.
      const rivalsX = rivals.map((r) => Math.max(r.left - x, 0, x - r.right));
      const y0 = Math.round(r0.top - reach.y);
      // (From the first point inside the area's top.)
      let y1 = Math.max(y0, y0 + 2 * (Math.ceil((area.top + 2 + betHalf.y - y0) / 2) - 1));
      while (y1 - betHalf.y < area.top + 2) y1 += 2;
      for (let y = y1; y <= r0.bottom + reach.y; y += 2) {
        const top = y - betHalf.y;
        const bottom = y + betHalf.y;
        if (top < area.top + 2) continue;
        if (bottom > area.bottom - 2) break;
        let f = null;
        for (let i = 0; i < across.length && !f; ++i) if (top < across[i].bottom + 1 && across[i].top < bottom + 1) f = across[i];
        if (f) {
          // Every point down to the first clear of its bottom meets it: the last of those next.
          let next = Math.max(y0 + 2 * (Math.ceil((f.bottom + 1 + betHalf.y - y0) / 2) - 1), y + 2);
          while (next - betHalf.y < f.bottom + 1) next += 2;
          y = next - 2;
          continue;
        }
        const d = hands[p] ? Math.min(boxAway(x, y, plates[p]), boxAway(x, y, hands[p])) : boxAway(x, y, plates[p]);
        // (With a margin: a drawn box is not the planned one to the pixel.)
        // (A zone further across than that cannot be nearer, by a unit to spare for rounding.)
        let nearer = false;
        for (let i = 0; i < rivals.length && !nearer; ++i) nearer = rivalsX[i] <= d + 6 && boxAway(x, y, rivals[i]) <= d + 5;
        if (nearer) continue;
        const along = ((x - pt.x) * dx + (y - pt.y) * dy) / len;
        const off = Math.abs((x - pt.x) * dy - (y - pt.y) * dx) / len;
        list.push({ x, y, cost: off + d + (along < 0 ? 4 * -along : 0) });
        if (first) return list;
      }
    }
    memo.set(key, list.sort((u, v) => u.cost - v.cost));
    return list;
  }
  const best = betsApart(candidates);
  let misses = 0;
  const bets = [];
  const betPoints = [];
  for (let p = 0; p < seats; ++p) {
    let at = best?.at[p];
    if (!at) {
      misses += 1;
      const x = Math.round((points[p].x + potPoint.x) / 2);
      const y = Math.round((points[p].y + potPoint.y) / 2);
      at = { x, y, b: box(x, y, betHalf.x, betHalf.y) };
    }
    bets.push(at.b);
    betPoints.push({ x: at.x, y: at.y });
  }

  // Where fewer than three pots fit, the pots' zone takes what room the bets and tags beside
  // it leave (a crowded row is drawn compact there: `render` in view.js).
  const most = (3 * 2 * betHalf.x + 2 * potGap) / 2;
  let half = most;
  for (const r of [...plates, ...bets, ...tags.filter(Boolean), ...hands.filter(Boolean)]) {
    if (r.top >= potChips.bottom || r.bottom <= potChips.top) continue;
    half = Math.min(half, r.left >= c.x ? r.left - 4 - c.x : r.right <= c.x ? c.x - 4 - r.right : half);
  }
  if (half > (potChips.right - potChips.left) / 2) {
    Object.assign(potChips, { left: c.x - half, right: c.x + half });
    Object.assign(pot, { left: Math.min(total.left, potChips.left), right: Math.max(total.right, potChips.right) });
  }

  const zones = [
    { owner: "board", kind: "board", r: board },
    { owner: "pot", kind: "total", r: total },
    { owner: "pot", kind: "pot", r: potChips },
  ];
  for (let p = 0; p < seats; ++p) {
    zones.push({ owner: p, kind: "plate", r: plates[p] }, { owner: p, kind: "bet", r: bets[p] });
    if (tags[p]) zones.push({ owner: p, kind: "tag", r: tags[p] });
    if (hands[p]) zones.push({ owner: p, kind: p === 0 ? "own cards" : "cards", r: hands[p] });
  }
  return { pots, shown, ownCards, peeks, wide, plateUi, scales, area, board, pot, total, potChips, potPoint, mine, points, plates, hands, tags, bets, betPoints, betHalf, zones, misses };

  // A seat's plate: its centre, its drawn scale and half sizes.
  function plateOf(p) {
    if (wide) {
      const half = (kPhonePlate.width / 2) * plateUi;
      let pt = seatPoint(p, seats, shape, half);
      // The seats beside his own keep their plates clear of his line of cards.
      if (seats >= 4 && (p === 1 || p === seats - 1)) {
        const line = cards * (readable + 2) - 2;
        const far = Math.max(Math.floor(c.x - line / 2 - 6 - half), Math.ceil(half + 2));
        pt = { x: pt.x < c.x ? Math.min(pt.x, far) : Math.max(pt.x, W - far), y: pt.y };
        // From nine seats they stand as low as the table area lets them (the small phone's
        // box has room below the stage), leaving the middle side seats' bets room below
        // their plates.
        if (seats >= 9) pt.y = Math.max(pt.y, Math.floor(area.bottom - (kPhonePlate.height / 2) * plateUi - 2));
      }
      return { pt, k: plateUi, hw: half, hh: (kPhonePlate.height / 2) * plateUi };
    }
    const pt = seatPoint(p, seats, shape);
    if (shape.portrait) {
      const side = pt.x !== c.x;
      const room = side ? 2 * pt.x - 8 : pt.y > c.y ? W - 2 * 134 : W - 8;
      const k = Math.min(ui, Math.min(room, 2 * (W - pt.x) - 8) / (side ? 176 : 216));
      return { pt, k, hw: (side ? 88 : 108) * k, hh: 38 * k };
    }
    return { pt, k: ui, hw: 84 * ui, hh: 28 * ui };
  }

  // His own cards (a phone draws them so: ownHandSize in seats.js).
  function ownBand() {
    const n = cards;
    const base = n > 4 ? 38 : n > 2 ? 42 : 50;
    const pt = points[0];
    if (!phone) {
      const fan = (n - 1) * (n > 4 ? 22 : n > 2 ? 27 : 34) + base;
      const h = Math.round((base * 112) / 80);
      return { left: pt.x - (fan / 2) * ui, right: pt.x + (fan / 2) * ui, top: plates[0].top - h * ui, bottom: plates[0].top + 14 * ui };
    }
    const lowSides = seats <= 6 && seats >= 5;
    const big = shape.portrait && !lowSides ? 1.3 : 1;
    const overlap = (n > 4 ? 22 : n > 2 ? 27 : 34) * big * (n > 2 ? (shape.portrait ? 0.85 : 0.75) : 1);
    const fan = (n - 1) * overlap + base * big;
    const drawn = shape.portrait ? Math.min(ui, 248 / fan) : ui;
    const roomFor = shape.portrait ? 248 : W - 40;
    // On the wide stage always one line (the seats beside make way): two would reach the
    // board's band.
    let cols = n;
    if (n * (readable + 2) - 2 > roomFor && shape.portrait) cols = Math.ceil(n / 2);
    const within = Math.floor((Math.min(roomFor, fan * drawn) + 2) / cols) - 2;
    const w = Math.max(readable, Math.min(within, Math.round(base * big * drawn)));
    const h = Math.round((w * 112) / 80);
    const width = cols * (w + 2) - 2;
    const height = Math.ceil(n / cols) * (h + 2) - 2;
    ownCards = { w, h, cols, width, height };
    const bottom = pt.y - (shape.portrait ? 38 * ui : kPhonePlate.height / 2 * plateUi) - 3;
    return { left: pt.x - width / 2, right: pt.x + width / 2, top: bottom - height, bottom };
  }

  // Another seat's cards while the hand is played: small backs peeking out from its plate on
  // a phone's wide stage, small backs against it upright from five seats (four for four
  // cards and more), a fan above or below it else.
  function handOf(p) {
    const n = cards;
    const pt = points[p];
    const base = n > 4 ? 38 : n > 2 ? 42 : 50;
    const ov = n > 4 ? 22 : n > 2 ? 27 : 34;
    if (wide) {
      const w = Math.round(base * kPeekScale);
      const h = Math.round((w * 112) / 80);
      const width = (n - 1) * Math.round(ov * kPeekScale) + w;
      const edge = (kPhonePlate.height / 2) * plateUi;
      const top = wideUpper(pt, shape) ? pt.y + edge - (1 - kPeek) * h : pt.y - edge - kPeek * h;
      return { left: pt.x - width / 2, right: pt.x + width / 2, top, bottom: top + h };
    }
    if (shape.portrait) {
      const k = scales[p];
      const mini = seats >= (n > 2 ? 4 : 5);
      const big = mini ? 0.5 : 1.3;
      const w = Math.round(base * big);
      const h = Math.round((w * 112) / 80);
      const width = (n - 1) * Math.round(ov * big * (mini ? 0.7 : 1)) + w;
      if (mini) {
        const top = pt.x === c.x && pt.y < c.y ? pt.y + 38 * k : pt.y - 38 * k - h;
        return { left: pt.x - width / 2, right: pt.x + width / 2, top, bottom: top + h };
      }
      // A fan hangs 38 from the plate's centre, drawn at the window's scale round its edge
      // nearer the plate after its own shift (table.css): at a scale above one it lies
      // toward the left, and further from the plate.
      const below = pt.y < c.y - shape.radius.y * 0.8 || (pt.x !== c.x && pt.y > c.y && pt.y < c.y + shape.radius.y * 0.9);
      // (Kept inside the box as drawn: keepHandsIn in seats.js.)
      const top = below ? pt.y + 38 + 0.1 * ui * h : pt.y - 38 + h - 1.8 * ui * h;
      const left = pt.x + width / 2 - ui * width;
      const dx = Math.max(area.left + 1 - left, 0) || Math.min(area.right - 1 - (left + ui * width), 0);
      return { left: left + dx, right: left + dx + ui * width, top, bottom: top + ui * h };
    }
    // At the desk as wide as its own fan (two cards are far narrower than four: a bet planned
    // beside four would stand apart from two), as high as the room the cards take.
    // (Six cards, a little wider than the room, are kept to it: their seats' neighbours' fans
    // leave no more.) A fan hangs 28 from the plate's centre, four fifths of it above that
    // line, or below it from a tenth down for the top row.
    const b = deskHandBox(p, seats, shape);
    const half = Math.min(((n - 1) * ov + base) / 2, (b.right - b.left) / 2) * ui;
    const h = Math.round((base * 112) / 80) * ui;
    const low = b.top > pt.y;
    return { left: pt.x - half, right: pt.x + half, top: low ? b.top : Math.min(b.top, pt.y - 28 * ui - 0.8 * h), bottom: low ? Math.max(b.bottom, pt.y + 28 * ui + 1.1 * h) : Math.max(b.bottom, pt.y - 28 * ui + 0.2 * h) };
  }

  // Upright, a side seat's hand shown at the showdown (four cards and fewer: more lie in the
  // showdown's columns from seven seats), at the readable card size.
  function shownBand(p) {
    const pt = points[p];
    if (!phone || !shape.portrait || !p || pt.x === c.x || cards > 4) return null;
    const k = scales[p];
    const w = readableCardWidth(scale);
    const h = Math.round((w * 112) / 80);
    const width = cards * (w + 2) - 2;
    const x0 = pt.x < c.x ? 0 : W - width;
    const under = { left: x0, right: x0 + width, top: pt.y + 38 * k + 34, bottom: pt.y + 38 * k + 34 + h };
    const his = { left: c.x - 124, right: c.x + 124, top: c.y + shape.radius.y - 200, bottom: shape.stage.height };
    if (!meets(under, board) && !meets(under, his)) return under;
    return { ...under, top: pt.y - 38 * k - 4 - h, bottom: pt.y - 38 * k - 4 };
  }

  // A seat's action tag, a line of its widest word under its plate (over it where its cards
  // hang below; beside it for his own and the top seat upright).
  function tagWays(p) {
    const k = scales[p];
    const pt = points[p];
    const plate = plates[p];
    const f = (phone ? Math.max(shape.portrait ? 16 : 11, 11.5 / (scale * k)) : Math.max(11, 11.5 / (scale * k))) * k;
    const w = 0.6 * f * 5 + 18 * k;
    const h = 1.15 * f + 2 * k;
    const right = { left: plate.right + 4, right: plate.right + 4 + w, top: pt.y - h / 2, bottom: pt.y + h / 2 };
    const left = { left: plate.left - 4 - w, right: plate.left - 4, top: pt.y - h / 2, bottom: pt.y + h / 2 };
    const under = { left: pt.x - w / 2, right: pt.x + w / 2, top: plate.bottom - 3 * k, bottom: plate.bottom - 3 * k + h };
    const over = { left: pt.x - w / 2, right: pt.x + w / 2, top: plate.top + 3 * k - h, bottom: plate.top + 3 * k };
    // His own upright, and the top seat's, stand beside the plate; the others under it, or
    // over it where their cards hang below (upright the lower side seats').
    if (shape.portrait && (p === 0 || (pt.x === c.x && pt.y < c.y))) return [right, left];
    if (wide && p === 0) {
      // Beside his cards where under and beside his plate find no room.
      const m = { top: mine.bottom - h, bottom: mine.bottom };
      return [under, right, left, { ...m, left: mine.right + 4, right: mine.right + 4 + w }, { ...m, left: mine.left - 4 - w, right: mine.left - 4 }];
    }
    if (wide && pt.x === c.x) return [right, left, under];
    const above = shape.portrait ? pt.x !== c.x && pt.y > c.y && pt.y < c.y + shape.radius.y * 0.9 : !phone && pt.y < c.y - shape.radius.y * 0.8;
    // Upright a side seat's tag may stand beside its plate toward the rail, where the box
    // leaves room.
    const rail = shape.portrait ? [pt.x < c.x ? left : right] : [];
    return above ? [over, under, ...rail] : [under, over, ...rail];
  }
}

// Each seat's bet of its `candidates` (points `{ x, y, b, cost }`, best first) so that no two
// bets' boxes `b` meet: a bounded search, the seats with the fewest points first, that takes
// the least summed cost; a seat left no point counts as out of place (its entry null).
export function betsApart(candidates) {
  const seats = candidates.length;
  const chosen = [];
  const order = Array.from({ length: seats }, (_, p) => p).sort((u, v) => candidates[u].length - candidates[v].length);
  let budget = 50000;
  let best = null;
  // Per point, how many of the bets chosen so far it meets (it is free where none), and per
  // seat how many of its points are free: the search keeps them as it chooses and takes back,
  // so that no step compares a point with every bet chosen. A point's clashes with the points
  // of the seats after it in the order are found the first time it is chosen.
  const rank = [];
  order.forEach((p, k) => (rank[p] = k));
  const blocked = candidates.map((list) => new Uint8Array(list.length));
  const free = candidates.map((list) => list.length);
  const clashes = candidates.map(() => []);
  // (The box round all of a seat's points: one that does not meet it meets none of them.)
  const reachOf = candidates.map((list) => list.length ? { left: Math.min(...list.map((q) => q.b.left)), right: Math.max(...list.map((q) => q.b.right)), top: Math.min(...list.map((q) => q.b.top)), bottom: Math.max(...list.map((q) => q.b.bottom)) } : null);
  const clashesOf = (p, i) => {
    const a = candidates[p][i].b;
    const out = [];
    for (let k = rank[p] + 1; k < seats; ++k) {
      const s = order[k];
      if (reachOf[s] && meets(a, reachOf[s], 3)) candidates[s].forEach((q, j) => meets(a, q.b, 3) && out.push(s, j));
    }
    return out;
  };
  const choose = (p, i, d) => {
    const list = (clashes[p][i] ??= clashesOf(p, i));
    for (let t = 0; t < list.length; t += 2) {
      const s = list[t];
      const j = list[t + 1];
      if (d > 0 ? blocked[s][j]++ === 0 : --blocked[s][j] === 0) free[s] -= d;
    }
  };
  const search = (k, cost) => {
    if (best && cost >= best.cost) return;
    if (k === order.length) {
      best = { cost, at: chosen.slice() };
      return;
    }
    const p = order[k];
    // A seat with no point left counts as out of place, the rest placed round it.
    if (!free[p]) {
      chosen[p] = null;
      search(k + 1, cost + 1e6);
      return;
    }
    const list = candidates[p];
    for (let i = 0; i < list.length; ++i) {
      if (--budget < 0) return;
      if (blocked[p][i]) continue;
      chosen[p] = list[i];
      choose(p, i, 1);
      search(k + 1, cost + list[i].cost);
      choose(p, i, -1);
      if (best && budget < 25000) return;
    }
  };
  search(0, 0);
  return best;
}

// Where two zones of different owners meet (a seat's own zones may touch: its cards hang
// from its plate, its tag over its edge), or a seat's bet meets its own plate, cards or tag:
// a list of such pairs, empty where the plan holds.
export function planFaults(plan) {
  const out = [];
  const { zones } = plan;
  if (plan.misses) out.push(`${plan.misses} bets with no place`);
  for (let i = 0; i < zones.length; ++i) {
    for (let j = i + 1; j < zones.length; ++j) {
      const a = zones[i];
      const b = zones[j];
      const own = a.owner === b.owner;
      if (own && a.kind !== "bet" && b.kind !== "bet") continue;
      if (meets(a.r, b.r)) out.push(`${a.kind} of ${a.owner} meets ${b.kind} of ${b.owner}`);
    }
  }
  // Upright, no seat's tag over another's hand shown at the showdown (his own gives way there).
  plan.shown?.forEach((r, p) => r && plan.tags.forEach((t, q) => q && q !== p && t && meets(r, t) && out.push(`tag of ${q} meets shown hand of ${p}`)));
  for (const z of zones) {
    const a = plan.area;
    if (z.r.left < a.left || z.r.top < a.top || z.r.right > a.right || z.r.bottom > a.bottom) out.push(`${z.kind} of ${z.owner} leaves the table area`);
  }
  return out;
}

// The showdown's part of the plan on a phone's wide stage, where the hands shown cannot each
// lie over their own plates (five and six cards from four seats on the small phone): zones
// for shown hands, each a hand's cards in one line or two with its owner's name's line right
// under them, as wide as the hand (a longer name is cut with "…"). They are packed from the
// table area's top and sides, clear of the board, the pot, his own cards and plate and of each
// other, in one line where that fits. `view`: the table `area`, the card size `w` x `h`, a
// name's line `nameH`, the least `gap` between zones and the `fixed` zones; `count`: the
// cards in a hand. Each zone's `hand` (with its `cols`), `name` and the whole (`all`).
export function showdownZones({ area, w, h, nameH, gap, fixed }, count) {
  const shapes = [...new Set([count, Math.ceil(count / 2), Math.ceil(count / 3)])].map((cols) => ({ cols, bw: cols * (w + 2) - 2, bh: Math.ceil(count / cols) * (h + 2) - 2 }));
  const free = (r, taken) => r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom &&
    !fixed.some((f) => meets(r, f, gap)) && !taken.some((t) => meets(r, t.all, gap));
  let best = [];
  const lines = (zones) => zones.reduce((n, z) => n + Math.ceil(count / z.hand.cols), 0);
  // In each order of the shapes the first fit from the top down, the area's edges first at
  // each height; the most zones, then the fewest lines.
  const orders = shapes.flatMap((a) => shapes.filter((b) => b !== a).flatMap((b) => [[a, b, ...shapes.filter((c) => c !== a && c !== b)]]));
  for (const order of orders.length ? orders : [shapes]) {
    const zones = [];
    for (let top = Math.ceil(area.top); top <= area.bottom; top += 4) {
      const lefts = new Set();
      for (const { bw } of order) lefts.add(Math.ceil(area.left)).add(Math.floor(area.right - bw));
      for (let l = Math.ceil(area.left); l <= area.right; l += 8) lefts.add(l);
      for (const left of lefts) {
        for (const { cols, bw, bh } of order) {
          const all = { left, right: left + bw, top, bottom: top + bh + 1 + nameH };
          if (!free(all, zones)) continue;
          zones.push({ all, hand: { left, right: left + bw, top, bottom: top + bh, cols }, name: { left, right: left + bw, top: top + bh + 1, bottom: all.bottom } });
          break;
        }
      }
    }
    if (zones.length > best.length || (zones.length === best.length && lines(zones) < lines(best))) best = zones;
  }
  return best;
}

// Which seat's hand lies in which of those zones at a showdown: the winners first, each seat
// the nearest zone to its plate left (a zone over a plate that stays in sight last); where
// there are more hands than zones (eight five-card hands on the small phone), the losing
// hands left over give way: they are listed in words beside the result. `plates`: each other
// seat's plate by seat; `shows`: the seats that show (`s`, their plate's point `pt`, `won`).
// The hands' and names' zones by seat, the seats whose plates make way and those listed aside.
export function showdownPlaces(zones, plates, shows) {
  const showing = new Set(shows.map((x) => String(x.s)));
  const stay = Object.entries(plates).filter(([s]) => !showing.has(s)).map(([, r]) => r);
  const cost = (x, z) => Math.hypot((z.hand.left + z.hand.right) / 2 - x.pt.x, (z.hand.top + z.hand.bottom) / 2 - x.pt.y) + (stay.some((p) => meets(z.all, p)) ? 1e5 : 0);
  const hands = {};
  const names = {};
  const used = new Set();
  for (const group of [shows.filter((x) => x.won), shows.filter((x) => !x.won)]) {
    const left = new Set(group);
    while (left.size && used.size < zones.length) {
      let best = null;
      for (const x of left) {
        zones.forEach((z, i) => {
          if (used.has(i)) return;
          const c = cost(x, z);
          if (!best || c < best.c) best = { x, i, c };
        });
      }
      used.add(best.i);
      left.delete(best.x);
      hands[best.x.s] = zones[best.i].hand;
      names[best.x.s] = zones[best.i].name;
    }
  }
  const aside = shows.filter((x) => !hands[x.s]).map((x) => x.s);
  const hidden = Object.entries(plates).filter(([, r]) => [...used].some((i) => meets(zones[i].all, r))).map(([s]) => Number(s));
  return { hands, names, hidden, aside };
}
