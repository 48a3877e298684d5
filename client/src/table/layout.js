// Where the seats sit around the oval. The table is drawn on a fixed stage that the window
// scales to its size: a wide stage for a desktop window and a tall one (the oval turned on
// its side) for a phone held upright. Seat places are spread round an ellipse clockwise from
// the bottom centre, and the rotation turns the seats over the places so a player can have
// his own seat at the bottom.

const kWide = {
  portrait: false,
  stage: { width: 900, height: 600 },
  felt: { left: 50, top: 70, width: 800, height: 440 },
  radius: { x: 405, y: 245 },
};
const kTall = {
  portrait: true,
  stage: { width: 600, height: 1040 },
  // The felt is drawn 920 x 440 and turned a quarter round its centre.
  felt: { left: -160, top: 300, width: 920, height: 440 },
  radius: { x: 212, y: 440 },
};

export function shapeFor(portrait) {
  return portrait ? kTall : kWide;
}

// The tall stage suits a box clearly higher than wide.
export function wantsPortrait(width, height) {
  return height > width * 1.2;
}

function centreOf(shape) {
  return { x: shape.stage.width / 2, y: shape.felt.top + shape.felt.height / 2 };
}

// The place (0 = bottom centre, then clockwise) where a seat is drawn.
export function seatPlace(seat, seats, rotation) {
  if (seats < 1) return 0;
  return ((((seat - 1 + rotation) % seats) + seats) % seats);
}

// The rotation that puts `seat` on the bottom place.
export function rotationFor(seat, seats) {
  if (seats < 1 || seat < 1) return 0;
  return (seats - (seat - 1)) % seats;
}

function angleOf(place, seats) {
  return Math.PI / 2 + (2 * Math.PI * place) / seats;
}

// Centre of the seat plate of a place, on the stage. `half` (a plate's half width, drawn)
// keeps a wide stage's plates inside it: a phone draws them large.
export function seatPoint(place, seats, shape = kWide, half = 0) {
  if (shape.portrait) return tallPoint(place, seats, shape);
  const pt = towardSeat(place, seats, 1, 0, shape);
  if (half > 0) pt.x = Math.round(Math.min(Math.max(pt.x, half + 2), shape.stage.width - half - 2));
  return pt;
}

// The seats down one long side of the tall stage: the places from the bottom one to the
// top one go up its left side and come down its right side.
function perSide(seats) {
  return Math.max(Math.floor((seats - 1) / 2), 0);
}

const kLoneSideRise = 180;
// With a seat at the top, less: its cards hang toward theirs.
const kLoneSideRiseUnderTop = 100;
const kMiddleSideRise = 120;
// Half the upright dealer button's height, drawn.
const kTallButton = 17;
const kOwnBetBelowMiddle = 150;

// On the tall stage the seats stand in two columns down the long sides, evenly apart, with
// one at the bottom (his place) and, for an even count, one at the top: a spread by angle
// would crowd them at the ends, where the oval is narrow.
function tallPoint(place, seats, shape) {
  const c = centreOf(shape);
  const k = perSide(seats);
  if (place === 0) return { x: c.x, y: c.y + shape.radius.y };
  const left = place <= k;
  if (!left && place < seats - k) return { x: c.x, y: c.y - shape.radius.y };
  const i = left ? place - 1 : seats - 1 - place; // 0: the lowest of its side
  const span = shape.radius.y * Math.min(0.25 * k, 0.75);
  // A single side seat stands above the board, which it would cover level with it.
  let y = k > 1 ? c.y + span - (i * 2 * span) / (k - 1) : c.y - (seats === 3 ? kLoneSideRise : kLoneSideRiseUnderTop);
  // Three to a side, the middle pair stands above the board too.
  if (k === 3 && i === 1) y = c.y - kMiddleSideRise;
  return { x: Math.round(c.x + (left ? -1 : 1) * shape.radius.x), y: Math.round(y) };
}

// Where a seat's bet lies on the tall stage: beside a side seat's plate toward the middle
// (the ends of a long column a little toward the centre, clear of the end seats' cards),
// between the board and the top or bottom seat.
// `fanTop` is the top of his own stud cards, or of four to six hole cards (else 0): every bet stays above them,
// those that would reach them in one line just above, the side seats' a little further out
// with his own between.
export function tallBetPoint(place, seats, shape = kTall, fanTop = 0) {
  const c = centreOf(shape);
  const pt = tallPoint(place, seats, shape);
  const k = perSide(seats);
  const line = fanTop - 34;
  // From five seats the lowest side seats' bets stand beside the board's column: his own
  // stands lower, and the top seat's higher, clear of them when the amounts are wide.
  // From seven seats on his cards stand higher (the others' are small): his bet lies above
  // them, between the board and the lowest side seats' bets.
  if (pt.x === c.x) {
    const y = pt.y > c.y && k >= 3 ? c.y + kOwnBetBelowMiddle : Math.round(c.y + (pt.y - c.y) * (pt.y > c.y ? (k >= 2 ? 0.6 : 0.45) : k === 2 ? 0.35 : 0.45));
    return { x: c.x, y: fanTop ? Math.min(y, line) : y };
  }
  const atEnd = k >= 3 && Math.abs(pt.y - c.y) > shape.radius.y * 0.6;
  // The lowest pair moves further up, clear of his own cards at the bottom.
  const shift = pt.y > c.y ? 140 : 70;
  const y = Math.round(pt.y + (atEnd ? Math.sign(c.y - pt.y) * shift : 0));
  // (Of two such on one side, the higher one stands a line above.)
  const i = pt.x < c.x ? place - 1 : seats - 1 - place;
  if (fanTop && y > line - 40) return { x: Math.round(c.x + Math.sign(pt.x - c.x) * 92), y: line - (i > 0 ? 40 : 0) };
  return { x: Math.round(c.x + Math.sign(pt.x - c.x) * 72), y };
}

// Where a seat's dealer button lies on the tall stage: 40 from its bet toward the middle,
// or on the bet's far side where that would meet "Total" (a side seat level with the pot)
// or the board (a side seat just below it). The lowest seat of a long column puts it below
// its bet and toward the rail, clear of the cards the seat above shows at the showdown and
// of his own cards.
export function tallDealerPoint(place, seats, shape = kTall, board = null, fanTop = 0) {
  const c = centreOf(shape);
  const pt = tallPoint(place, seats, shape);
  const b = tallBetPoint(place, seats, shape, fanTop);
  // A bet moved into the line above his cards keeps its button beside it toward the rail, or
  // above it, or beyond the board's end where those meet the board or another bet.
  if (fanTop && pt.x !== c.x && (b.y === fanTop - 34 || b.y === fanTop - 74)) {
    const meets = (d, o, w, h) => Math.abs(d.x - o.x) < kTallButton + w && Math.abs(d.y - o.y) < kTallButton + h;
    const bets = Array.from({ length: seats }, (_, o) => (o === place ? null : tallBetPoint(o, seats, shape, fanTop))).filter(Boolean);
    const clear = (d) => !(board && d.x + kTallButton > board.left && d.x - kTallButton < board.right && d.y + kTallButton > board.top && d.y - kTallButton < board.bottom) && !bets.some((o) => meets(d, o, 34, 16));
    const out = Math.sign(pt.x - c.x);
    const ways = [{ x: b.x + out * 40, y: b.y }, { x: b.x, y: b.y - 36 }, { x: b.x + out * 40, y: b.y - 36 }];
    if (board) ways.push({ x: Math.round(out < 0 ? board.left - kTallButton - 4 : board.right + kTallButton + 4), y: b.y });
    return ways.find(clear) || ways[0];
  }
  const toward = b.y > c.y ? -40 : 40;
  if (pt.x === c.x) return { x: b.x, y: b.y + toward };
  if (perSide(seats) >= 3 && pt.y > c.y + shape.radius.y * 0.6) return { x: b.x + Math.sign(pt.x - c.x) * 40, y: b.y + 40 };
  const total = c.y - 66; // the middle of "Total", drawn at the pot's top
  const atPot = Math.abs(b.y + toward - total) < 54;
  const y = b.y + toward;
  const atBoard = !!board && b.x + kTallButton > board.left && b.x - kTallButton < board.right && y + kTallButton > board.top && y - kTallButton < board.bottom;
  // Below the board it keeps clear of the lower seat's bet too.
  return { x: b.x, y: b.y + (atBoard ? -toward : atPot ? -1.1 * toward : toward) };
}

// The plate (124 x 56, drawn at `ui`) and the cards of a seat on a phone's wide stage: the
// others' small cards peek out 0.6 of their height beyond the plate's edge; his own (the
// bottom place) stand large above it.
export const kPhonePlate = { width: 124, height: 56 };
export const kPeek = 0.6;

// The others' cards on a phone's wide stage are drawn at this share of the common size.
export const kPeekScale = 0.72;

// Whether a place on a phone's wide stage is of the upper row (its cards hang below its plate).
export function wideUpper(pt, shape = kWide) {
  return pt.y < centreOf(shape).y - shape.radius.y * 0.5;
}

// The room a seat's cards take at the desk (the widest, a four-card hand, fanned during the
// hand or laid open at the showdown): above the plate, below it for the top row.
export function deskHandBox(place, seats, shape = kWide) {
  const pt = seatPoint(place, seats, shape);
  const top = pt.y < centreOf(shape).y - shape.radius.y * 0.8;
  return top ? { left: pt.x - 70, right: pt.x + 70, top: pt.y + 28, bottom: pt.y + 94 } : { left: pt.x - 70, right: pt.x + 70, top: pt.y - 76, bottom: pt.y - 16 };
}

// Where a seat's dealer button lies at the desk: on its way to the centre and across it
// (clockwise); from nine seats on nearer that way, clear of the hands the seats beside show,
// and the other way across where the next seat's cards would lie over it.
export function deskDealerPoint(place, seats, shape = kWide) {
  const across = seats >= 9 ? 70 : 96;
  const d = towardSeat(place, seats, 0.6, across, shape);
  const b = deskHandBox((place + 1) % seats, seats, shape);
  // His own cards (the bottom place's) lie edge to edge, wider and higher.
  if ((place + 1) % seats === 0) Object.assign(b, { left: b.left - 20, right: b.right + 20, top: b.top - 16 });
  const meets = d.x + 14 > b.left && d.x - 14 < b.right && d.y + 14 > b.top && d.y - 14 < b.bottom;
  return meets ? towardSeat(place, seats, 0.6, -across, shape) : d;
}

// A point on the way from the table's centre to a place: fraction 0 is the centre, 1 the
// seat; `sideways` moves it across that line (clockwise positive).
export function towardSeat(place, seats, fraction, sideways = 0, shape = kWide) {
  const a = angleOf(place, seats);
  const c = centreOf(shape);
  const x = c.x + shape.radius.x * fraction * Math.cos(a) - sideways * Math.sin(a);
  const y = c.y + shape.radius.y * fraction * Math.sin(a) + sideways * Math.cos(a);
  return { x: Math.round(x), y: Math.round(y) };
}

export function centre(shape = kWide) {
  return centreOf(shape);
}

// Scale that fits the stage into a box, never above 1.5.
export function fitScale(width, height, shape = kWide) {
  if (width <= 0 || height <= 0) return 1;
  return Math.min(width / shape.stage.width, height / shape.stage.height, 1.5);
}

// Puts an element of the stage at a point of it (its style sheet centres it there or not).
export function place(e, x, y) {
  e.style.left = x + "px";
  e.style.top = y + "px";
}

// Stud on a phone's wide stage: every card a player may read is drawn at the readable width
// `w`, edge to edge, so each seat's cards need a place of their own. Worked out once for the
// whole table, the same on every street (each row has room for all its cards from the
// start), in stage pixels:
// - `mine`: his own cards above his plate, in one line, or two or three where one would meet
//   the seats beside;
// - `rows[place]`: another seat's row, its up cards edge to edge (in one line or two by two)
//   after slivers of its down cards, along its plate, clear of every plate, tag, row, his
//   cards and the card dealt to all when the deck runs short;
// - `lines[place]`: where its down cards lie when shown at the showdown, over its own plate;
// - `pot` and `bets[place]`: the free points nearest their usual places;
// - `points[place]`, `tagAbove[place]`: the seats (the lowest side seats may move into the
//   bottom corners, the highest into the top ones) and whose tag stands over its plate;
// - `misses`: how many parts found no place (0 when the plan fits).
// `room` is the table box's room beyond each side of the stage, in stage pixels (`x` left and
// right, `y` above and below): the seats, rows and shown cards may use it, as they are still
// inside the table area. `live` (the places whose seats hold cards) and `seventh` (whether a
// seat holds a seventh card of its own) let a table whose deck may run short hold seven cards
// a seat once it cannot.
const studPlans = new Map();

// `map`'s entry for `key`, made by `make` the first time; a map of plans holds at most `cap`
// (a window resized step by step makes a plan a size): the one used longest ago goes first.
export function remembered(map, key, make, cap = 64) {
  let value = map.get(key);
  if (value === undefined) value = make();
  else map.delete(key);
  map.set(key, value);
  if (map.size > cap) map.delete(map.keys().next().value);
  return value;
}

// The spots tried for each row (`studRowSpots`) and those of them clear of what is fixed near
// it, kept while one plan is worked out.
const rowSpots = new Map();
export function studWidePlan(seats, shape, ui, scale, w, room = { x: 0, y: 0 }, live = null, seventh = false) {
  const key = [seats, shape.portrait, ui.toFixed(3), scale.toFixed(3), w, room.x, room.y].join();
  const full = remembered(studPlans, key, () => planStudWide(seats, shape, ui, scale, w, room));
  // Up to the sixth street at most 48 cards are dealt: four or fewer still in each get a
  // seventh card of their own; more get theirs where the deck still holds one for each.
  if (full.cards === 7 || !live || (live.length > 4 && !seventh)) return full;
  const few = key + "/" + live.join(" ");
  return remembered(studPlans, few, () => ({ ...planStudFew(full, live, seats, shape, ui, scale, w), few: live.join(" ") }));
}

// A bet's chip column on a phone's wide stage, drawn at the stage's own scale: as high as the
// bet's box is at least.
const kBetChipsHigh = 40;

// A row's slivers of down cards: the share of a card that shows.
export const kStudSliver = 0.25;

// Where the room runs short (the small phone from five seats), first the down cards' slivers
// give way (their count is the street's), then the lowest side seats move down into the
// stage's bottom corners, their tags over their plates, then the highest side seats move up
// into the top corners too.
function planStudWide(seats, shape, ui, scale, w, room) {
  rowSpots.clear();
  if (seats < 1) {
    // No seats yet (before the table's first state): the pot where it always stands.
    const c = centreOf(shape);
    return { w, h: Math.round((w * 112) / 80), gap: 2, sliver: 0, downs: 3, cards: 7, mine: null, rows: [], lines: [], bets: [], points: [], tagAbove: [], pot: { x: c.x, y: c.y - 110 } };
  }
  // Failing all, the plan that leaves the fewest things out of place. Only where the stage
  // alone has no plan, the box's room round it is used too (the small phone from seven
  // seats), first with the pot placed before the rows, then as it is.
  let least = null;
  const none = { x: 0, y: 0 };
  const ways = [[none, false]];
  if (room.x > 0 || room.y > 0) ways.push([room, true], [room, false]);
  for (const [within, potFirst] of ways) {
    for (const mineLines of [0, 2, 3]) {
      for (const corners of [0, 1, 2]) {
        for (const slivers of [true, false]) {
          // A plan that cannot leave fewer parts out of place than the least so far stops early.
          const plan = planStudWideAs(seats, shape, ui, scale, w, within, slivers, corners, mineLines, least ? least.misses : Infinity, potFirst, null, room);
          if (!plan.misses) return plan;
          if (!least || plan.misses < least.misses) least = plan;
        }
      }
    }
  }
  return least;
}

// With few left at a table planned for six cards a seat: seven, the seats, slivers and the
// rows of those still in kept where they stand (so nothing he has read moves), his own cards
// and the shown ones placed anew round them; where that finds no place, their rows too.
function planStudFew(full, live, seats, shape, ui, scale, w) {
  rowSpots.clear();
  const keep = { plan: full, live };
  let least = null;
  for (const fresh of [false, true]) {
    for (const mineLines of [0, 2, 3]) {
      for (const potFirst of [false, true]) {
        const plan = planStudWideAs(seats, shape, ui, scale, w, full.room, full.sliver > 0, 0, mineLines, least ? least.misses : Infinity, potFirst, { ...keep, fresh }, full.areaRoom);
        if (!plan.misses) return plan;
        if (!least || plan.misses < least.misses) least = plan;
      }
    }
  }
  return least;
}

function planStudWideAs(seats, shape, ui, scale, w, room, slivers, corners, mineLines, limit, potFirst = false, keep = null, areaRoom = room) {
  const c = centreOf(shape);
  const h = Math.round((w * 112) / 80);
  const W = shape.stage.width;
  const H = shape.stage.height;
  const px = (kPhonePlate.width / 2) * ui;
  const py = (kPhonePlate.height / 2) * ui;
  const text = Math.max(13, 11.5 / scale);
  // A bet: its chips (a column as high as `kBetChipsHigh`) and amount.
  const betHalf = { x: (28 + 1.6 * text) / 2, y: Math.max(kBetChipsHigh / 2, 0.7 * text) };
  // The action tag hangs from the plate's edge, 3 px (drawn at ui) over it: a line of its text
  // and its border. The seat's own row may lie under the tag's lower part, whose text it
  // leaves readable, not another seat's.
  const tag = Math.ceil(1.2 * text);
  const ownTag = Math.ceil(14 * ui);
  const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  // The table area: the stage and the box's room round it.
  const X0 = -room.x;
  const Y0 = -room.y;
  const X1 = W + room.x;
  const Y1 = H + room.y;
  const inside = (b) => b.left >= X0 && b.top >= Y0 && b.right <= X1 && b.bottom <= Y1;
  const rect = (left, top, width, height) => ({ left, top, right: left + width, bottom: top + height });
  // With eight seats the deck runs short on the last street when many are still in: one card
  // is dealt to all, on the board's last place.
  const cards = seats >= 8 && !keep ? 6 : 7;
  const gap = 2;
  const sliver = slivers ? Math.round(kStudSliver * w) : 0;
  const downs = cards === 7 ? 3 : 2;
  const points = keep ? keep.plan.points.map((pt) => ({ ...pt })) : Array.from({ length: seats }, (_, p) => seatPoint(p, seats, shape, px));
  // The places whose rows and shown cards are planned.
  const holds = (p) => !keep || keep.live.includes(p);
  // The lowest side seats (below the middle, beside his own) into the bottom corners.
  const tagAbove = keep ? keep.plan.tagAbove : points.map((pt, p) => corners && p > 0 && pt.y > c.y && Math.abs(pt.x - c.x) > px);
  // Then the highest seat of each side into the top corner above it (one a corner: at seven
  // seats two seats a side stand above the middle).
  const upper = points.map((pt, p) => corners > 1 && p > 0 && pt.y < c.y - py && Math.abs(pt.x - c.x) > px);
  const highest = points.map((pt, p) => upper[p] && !points.some((o, q) => upper[q] && o.x < c.x === pt.x < c.x && o.y < pt.y));
  points.forEach((pt, p) => {
    if (tagAbove[p]) {
      pt.x = Math.round(pt.x < c.x ? X0 + px + 2 : X1 - px - 2);
      pt.y = Math.round(Y1 - py - 2);
    } else if (highest[p]) {
      // This leaves the top seat's row room beside or under its plate.
      pt.x = Math.round(pt.x < c.x ? X0 + px + 2 : X1 - px - 2);
      pt.y = Math.round(Y0 + py + 2);
    }
  });
  const plates = points.map((pt) => rect(pt.x - px, pt.y - py, 2 * px, 2 * py));
  // The tag, centred under (or over) the plate, as wide as the widest ("Bring in").
  const tagHalf = Math.min(px, 2.6 * text);
  // His own beside his plate, toward the right, where under it would leave the table area.
  const tagBeside = points[0].y + py + tag > H + areaRoom.y;
  const tags = points.map((pt, p) => (p === 0 && tagBeside ? rect(pt.x + px + 4, pt.y - tag / 2, 2 * tagHalf, tag) : rect(pt.x - tagHalf, tagAbove[p] ? pt.y - py - tag : pt.y + py, 2 * tagHalf, tag)));
  const fixed = [...plates, ...tags];
  if (cards < 7) {
    const bw = w + 3;
    const x = c.x - (5 * bw) / 2 + 4 * bw;
    fixed.push(rect(x, c.y + 6 - h / 2, bw, h));
  }
  // A row in one line, or its up cards two by two beside its slivers where one line finds
  // no room.
  const shapes = [
    { lines: 1, width: downs * sliver + 4 * (w + gap) - gap, height: h },
    { lines: 2, width: downs * sliver + 2 * (w + gap) - gap, height: 2 * h + gap },
  ];
  // The rows kept from the plan for six cards (one sliver longer where it has slivers).
  const kept = [];
  if (keep && !keep.fresh) {
    for (const p of keep.live) {
      const r = keep.plan.rows[p];
      if (p > 0 && r) kept[p] = { ...rect(r.left, r.top, shapes[r.lines - 1].width, shapes[r.lines - 1].height), lines: r.lines };
    }
  }
  // His own: one line above his plate if it is clear of the seats beside, else two or three
  // (or as many as `mineLines` asks).
  const me = points[0];
  const mineIn = (n) => {
    const per = Math.ceil(cards / n);
    const width = per * (w + gap) - gap;
    return { box: rect(me.x - width / 2, me.y - py - n * (h + gap), width, n * (h + gap) - gap), perLine: per };
  };
  const mine = mineLines ? mineIn(mineLines) : [1, 2, 3].map(mineIn).find((m) => ![...fixed, ...kept.filter(Boolean)].some((b) => meets(b, m.box))) || mineIn(2);
  const taken = [...fixed, mine.box];
  const bounds = [X0, Y0, X1, Y1];
  // Where the rows would take the pot's every place, the pot first, the rows round it; with
  // few left it stays where it stood if it can.
  const at = keep && !potFirst && keep.plan.pot;
  const pot = potFirst
    ? studPotPlace(taken, { shape, text, bounds })
    : at && inside(studPotAt(at.x, at.y, text)) && !taken.some((o) => meets(o, studPotAt(at.x, at.y, text))) ? at : null;
  if (pot) taken.push(studPotAt(pot.x, pot.y, text));
  // Each row's places: every spot on a 10-px grid inside the table area where it lies along its
  // own plate (at most a gap away, under its tag), clear of everything fixed; those nearest
  // the plate's side toward the middle first. A kept row has its own place only.
  const near = 3 * gap + 4;
  const candidates = [];
  for (let p = 1; p < seats; ++p) {
    if (!holds(p)) continue;
    if (kept[p]) {
      candidates[p] = inside(kept[p]) && !taken.some((o) => o !== tags[p] && meets(o, kept[p])) ? [kept[p]] : [];
      continue;
    }
    const pt = points[p];
    // Along the plate and its tag.
    const plate = { left: plates[p].left, right: plates[p].right, top: tagAbove[p] ? plates[p].top - ownTag : plates[p].top, bottom: tagAbove[p] ? plates[p].bottom : plates[p].bottom + ownTag };
    // Only what lies within reach of the spots tried.
    const reachX = near + Math.max(...shapes.map((u) => u.width));
    const reachY = near + Math.max(...shapes.map((u) => u.height));
    const reach = { left: plate.left - reachX, right: plate.right + reachX, top: plate.top - reachY, bottom: plate.bottom + reachY };
    const others = taken.filter((o) => o !== tags[p] && meets(o, reach));
    // The spots round a plate, nearest first, are the same for every way of the plan that
    // leaves the plate where it stands: worked out once, then only tried against what is fixed.
    const spotsKey = [pt.x, pt.y, plate.left, plate.top, plate.right, plate.bottom, c.x, c.y, px, py, ...bounds, ...shapes.flatMap((u) => [u.width, u.height])].join();
    if (!rowSpots.has(spotsKey)) rowSpots.set(spotsKey, studRowSpots(pt, plate, shapes, { c, px, py, near, bounds, rect }));
    // Those clear of what is fixed near it, the same for the ways that differ only far from it.
    const clearKey = spotsKey + others.map((o) => `/${o.left},${o.top},${o.right},${o.bottom}`).join("");
    if (!rowSpots.has(clearKey)) {
      const clear = [];
      for (const b of rowSpots.get(spotsKey)) {
        let hit = false;
        for (let n = 0; n < others.length && !hit; ++n) hit = meets(others[n], b);
        if (!hit) clear.push(b);
      }
      rowSpots.set(clearKey, clear);
    }
    candidates[p] = rowSpots.get(clearKey);
  }
  // The first choice under which every row is clear of the others and the pot, the bets and
  // the shown down cards all find a place round them, the seats with the fewest places chosen
  // first (a bounded search; where there is none, the choice that leaves the fewest parts out
  // of place, or each seat's first place clear of those chosen before it).
  const rows = [];
  const order = Array.from({ length: seats - 1 }, (_, k) => k + 1).filter(holds).sort((u, v) => candidates[u].length - candidates[v].length);
  const finish = (chosen, most) => finishStudWide(chosen, most, pot, { seats, shape, w, h, gap, sliver, text, betHalf, downs, points, plates, tags, taken, mine, meets, rect, bounds, holds });
  let budget = 20000;
  let tries = 12;
  let best = null;
  const search = (k) => {
    if (k === order.length) {
      const rest = finish(rows, Math.min(limit, best ? best.misses : Infinity));
      if (!best || rest.misses < best.misses) best = { ...rest, rows: rows.slice() };
      return !rest.misses || --tries < 0;
    }
    const p = order[k];
    for (const b of candidates[p]) {
      if (--budget < 0) return false;
      let clear = true;
      for (let j = 0; j < k && clear; ++j) clear = !meets(rows[order[j]], b);
      if (!clear) continue;
      rows[p] = b;
      if (search(k + 1)) return true;
    }
    return false;
  };
  search(0);
  if (!best) {
    let misses = 0;
    for (const [k, p] of order.entries()) {
      const plate = plates[p];
      rows[p] = candidates[p].find((b) => !order.slice(0, k).some((q) => meets(rows[q], b)));
      if (!rows[p]) misses += 1;
      rows[p] ??= { ...rect(plate.left, plate.bottom + gap, shapes[0].width, h), lines: 1 };
    }
    const rest = finish(rows, limit - misses);
    best = { ...rest, misses: rest.misses + misses, rows };
  }
  // (What the plan's zones are made of: see studplan.js.)
  const shared = cards < 7 ? fixed[fixed.length - 1] : null;
  const potBox = best.pot ? studPotAt(best.pot.x, best.pot.y, text) : null;
  return { w, h, gap, sliver, cards, downs, mine, rows: best.rows, lines: best.lines, bets: best.bets, points, tagAbove, misses: best.misses, pot: best.pot, room, tag, ownTag, plates, tags, shared, potBox, betHalf, areaRoom, tagBeside };
}

// A row's spots round its plate `pt` (its box `plate`, with its tag) in each of its `shapes`:
// every spot on a 10-px grid inside the table area that lies along the plate (at most `near`
// away), nearest the plate's side toward the middle first, one line before two.
function studRowSpots(pt, plate, shapes, { c, px, py, near, bounds, rect }) {
  const [X0, Y0, X1, Y1] = bounds;
  const len = Math.hypot(c.x - pt.x, c.y - pt.y) || 1;
  const spots = [];
  for (const shape of shapes) {
    const { width, height } = shape;
    const want = { x: pt.x + ((c.x - pt.x) / len) * (px + width / 2), y: pt.y + ((c.y - pt.y) / len) * (py + height / 2) };
    // Only the grid's points near enough the plate (multiples of 10 from the stage's corner).
    const fromX = Math.max(Math.ceil(X0 / 10) * 10, Math.ceil((plate.left - near - width) / 10) * 10);
    const fromY = Math.max(Math.ceil(Y0 / 10) * 10, Math.ceil((plate.top - near - height) / 10) * 10);
    for (let x = fromX; x + width <= X1 && x <= plate.right + near; x += 10) {
      for (let y = fromY; y + height <= Y1 && y <= plate.bottom + near; y += 10) {
        const dx = Math.max(plate.left - (x + width), x - plate.right, 0);
        const dy = Math.max(plate.top - (y + height), y - plate.bottom, 0);
        if (Math.max(dx, dy) > near || (x < plate.right && plate.left < x + width && y < plate.bottom && plate.top < y + height)) continue;
        spots.push({ b: { ...rect(x, y, width, height), lines: shape.lines }, d: shape.lines * 1000 + Math.hypot(x + width / 2 - want.x, y + height / 2 - want.y) });
      }
    }
  }
  return spots.sort((u, v) => u.d - v.d).map((u) => u.b);
}

// How far the point (x, y) lies from the box `r` (0 inside it). (Of the squares: the same to
// the last bit where the box is straight ahead, and several times quicker than Math.hypot,
// which the plans call for every point they try.)
export function boxAway(x, y, r) {
  const ex = Math.max(r.left - x, 0, x - r.right);
  const ey = Math.max(r.top - y, 0, y - r.bottom);
  return Math.sqrt(ex * ex + ey * ey);
}

// How far the point (x, y) lies from the nearest of `boxes`.
function distanceTo(boxes, x, y) {
  let d = Infinity;
  for (let n = 0; n < boxes.length; ++n) d = Math.min(d, boxAway(x, y, boxes[n]));
  return d;
}

// The bets' grid of the plan being tried (`finishStudWide`): one array, cleared for each try
// (a plan is tried hundreds of times, and a fresh array each time costs more than the work).
const betGrid = {
  cells: new Uint8Array(0),
  take(size) {
    if (size > this.cells.length) this.cells = new Uint8Array(size);
    return this.cells.fill(0, 0, size);
  },
};

// The places a pot and a shown hand's down cards are tried at, nearest first, by size.
const lineOffsets = new Map();
const potPlaces = new Map();

// The pot ("Total" over the pots' chips, its top at the point).
const studPotAt = (x, y, text) => ({ left: x - 3.1 * text, right: x + 3.1 * text, top: y, bottom: y + 3 * text });

// Whether a box of `boxes` meets the one from (left, top) to (right, bottom). A plan tries many
// thousands of places: none is made an object to be tried, and the hottest loops spell this
// out themselves (a number handed to a call that is not inlined is boxed, and the collector's
// work then outweighs the plan's).
function meetsAny(boxes, left, top, right, bottom) {
  for (let n = 0; n < boxes.length; ++n) {
    const o = boxes[n];
    if (o.left < right && left < o.right && o.top < bottom && top < o.bottom) return true;
  }
  return false;
}

// The pot's point in the middle, or nearest it clear of `taken` in the table area; null where
// there is none.
function studPotPlace(taken, { shape, text, bounds }) {
  const c = centreOf(shape);
  // The places tried nearest first, so the first clear one ends the search.
  const potKey = [shape.stage.width, shape.stage.height, text, ...bounds].join();
  if (!potPlaces.has(potKey)) {
    const spots = [];
    for (let dx = -300; dx <= 300; dx += 20) {
      for (let y = Math.max(60, bounds[1]); y <= bounds[3] - 3 * text; y += 10) spots.push({ x: c.x + dx, y, d: Math.hypot(dx, y - (c.y - 110)) });
    }
    potPlaces.set(potKey, spots.sort((u, v) => u.d - v.d));
  }
  const [X0, Y0, X1, Y1] = bounds;
  const half = 3.1 * text;
  for (const spot of potPlaces.get(potKey)) {
    const { x, y } = spot;
    if (x - half >= X0 && y >= Y0 && x + half <= X1 && y + 3 * text <= Y1 && !meetsAny(taken, x - half, y, x + half, y + 3 * text)) return spot;
  }
  return null;
}

// The rest of a stud plan round its rows: the pot (unless `given`, placed before the rows),
// the bets and the down cards shown at the showdown, and how many of them found no place;
// once that reaches `most`, only the count.
function finishStudWide(rows, most, given, { seats, shape, w, h, gap, sliver, text, betHalf, downs, points, plates, tags, taken: fixed, mine, meets, rect, bounds, holds }) {
  const c = centreOf(shape);
  const W = shape.stage.width;
  const H = shape.stage.height;
  let misses = 0;
  const taken = [...fixed, ...rows.slice(1).filter(Boolean)];
  const potAt = (x, y) => studPotAt(x, y, text);
  let pot = given || studPotPlace(taken, { shape, text, bounds });
  if (!pot && ++misses >= most) return { misses };
  pot ??= { x: c.x, y: c.y - 110 };
  taken.push(potAt(pot.x, pot.y));
  // A bet at the point clear of everything nearest a third of the way from its seat to the
  // middle, of those that read as its seat's: nearer its own plate or cards than any other
  // seat's plate or row (by a few pixels: a drawn box is not the planned one to the pixel).
  // Its own row counts only as far as third street draws it (its slivers and first up card),
  // another's as the whole row. Where no such point is clear, the nearest clear one, counted
  // out of place.
  const bw = 2 * betHalf.x;
  const bh = 2 * betHalf.y;
  const early = (p) => {
    if (p === 0) return rect(mine.box.left, mine.box.top, Math.min(3, mine.perLine) * (w + gap) - gap, h);
    return rows[p] ? rect(rows[p].left, rows[p].top, downs * sliver + w, h) : null;
  };
  const ownParts = Array.from({ length: seats }, (_, p) => [plates[p], ...(holds(p) && early(p) ? [early(p)] : [])]);
  const otherParts = Array.from({ length: seats }, (_, p) => [plates[p], ...(p === 0 ? [mine.box] : rows[p] ? [rows[p]] : [])]);
  // The points of a 10-px grid over the table area (whole pixels, so the box tried is the one
  // drawn). A seat whose bet has no point of its own visits every point, and a plan is tried
  // many times, so what a point's bet box meets is marked once per plan.
  const x0 = Math.ceil(bounds[0] + bw / 2);
  const y0 = Math.ceil(bounds[1] + bh / 2);
  const nx = Math.floor((bounds[2] - bw / 2 - x0) / 10);
  const ny = Math.floor((bounds[3] - bh / 2 - y0) / 10);
  // Which points' bet boxes meet something taken: each box marks the points it rules out.
  const blocked = betGrid.take((nx + 1) * (ny + 1));
  for (const o of taken) {
    const is = [];
    const js = [];
    for (let i = Math.max(Math.floor((o.left - bw / 2 - x0) / 10) - 1, 0); i <= Math.min(Math.ceil((o.right + bw / 2 - x0) / 10) + 1, nx); ++i) {
      const left = x0 + 10 * i - bw / 2;
      if (o.left < left + bw && left < o.right) is.push(i);
    }
    for (let j = Math.max(Math.floor((o.top - bh / 2 - y0) / 10) - 1, 0); j <= Math.min(Math.ceil((o.bottom + bh / 2 - y0) / 10) + 1, ny); ++j) {
      const top = y0 + 10 * j - bh / 2;
      if (o.top < top + bh && top < o.bottom) js.push(j);
    }
    for (const i of is) for (const j of js) blocked[i * (ny + 1) + j] = 1;
  }
  const betBoxes = [];
  // Every other seat's parts, those of the seats nearest first.
  const othersOf = points.map((pt, p) => {
    const by = (q) => Math.hypot(points[q].x - pt.x, points[q].y - pt.y);
    return points.map((_, q) => q).filter((q) => q !== p).sort((u, v) => by(u) - by(v)).flatMap((q) => otherParts[q]);
  });
  // The blocks of 4 x 4 grid points none of which can read as seat `p`'s: at the block's middle
  // another seat's parts are nearer than its own by 41 px or more. Its points lie at most
  // 15 x sqrt 2 < 21.3 px from the middle, and each distance changes by no more than that, so
  // at none of them is another seat's parts' distance more than 4 px beyond its own.
  const blocksY = (ny >> 2) + 1;
  const blocksNotOwned = (p) => {
    const out = new Uint8Array(((nx >> 2) + 1) * blocksY);
    for (let bi = 0; bi <= nx >> 2; ++bi) {
      for (let bj = 0; bj < blocksY; ++bj) {
        const x = x0 + 10 * (4 * bi + 1.5);
        const y = y0 + 10 * (4 * bj + 1.5);
        out[bi * blocksY + bj] = distanceTo(ownParts[p], x, y) - distanceTo(othersOf[p], x, y) >= 41 ? 1 : 0;
      }
    }
    return out;
  };
  // The grid point nearest `want` (of equally near ones, the leftmost, then the highest) whose
  // bet box is clear and, for a seat `p` (not -1), reads as its own; null where there is none.
  // Tried in rings round the point nearest `want` until no nearer one is left: the same point
  // a scan of the whole grid finds, at a fraction of the cost.
  const nearest = (want, p) => {
    const ci = Math.min(Math.max(Math.round((want.x - x0) / 10), 0), nx);
    const cj = Math.min(Math.max(Math.round((want.y - y0) / 10), 0), ny);
    let bx = 0;
    let by = 0;
    let bd = Infinity;
    let none = null;
    for (let r = 0; r <= Math.max(nx, ny); ++r) {
      if (10 * r - 5 > bd) break;
      // Where the nearest rings hold no point of the seat's own, the rest is likely to hold none
      // either: the blocks of the grid where none can be are left out from here on.
      if (p >= 0 && r === 4 && bd === Infinity) none = blocksNotOwned(p);
      for (let i = Math.max(ci - r, 0); i <= Math.min(ci + r, nx); ++i) {
        // The ring's points in this column: all of its side columns, the top and bottom of others.
        const step = Math.abs(i - ci) === r ? 1 : 2 * r;
        for (let j = cj - r; j <= Math.min(cj + r, ny); j += step) {
          if (j < 0 || (none && none[(i >> 2) * blocksY + (j >> 2)])) continue;
          const x = x0 + 10 * i;
          const y = y0 + 10 * j;
          const d = Math.hypot(x - want.x, y - want.y);
          if (d > bd || (d === bd && (x > bx || (x === bx && y > by)))) continue;
          const k = i * (ny + 1) + j;
          const left = x - bw / 2;
          const top = y - bh / 2;
          const right = left + bw;
          const bottom = top + bh;
          if (blocked[k]) continue;
          let hit = false;
          for (let n = 0; n < betBoxes.length; ++n) {
            const o = betBoxes[n];
            hit ||= o.left < right && left < o.right && o.top < bottom && top < o.bottom;
          }
          if (hit) continue;
          if (p >= 0) {
            // Its own seat's parts nearer than every other seat's by more than 4 px (the seats
            // nearest it tried first: one of them is most often the nearer).
            const own = distanceTo(ownParts[p], x, y);
            let mine = true;
            for (let n = 0; n < othersOf[p].length && mine; ++n) {
              const o = othersOf[p][n];
              const ex = Math.max(o.left - x, 0, x - o.right);
              const ey = Math.max(o.top - y, 0, y - o.bottom);
              mine = Math.sqrt(ex * ex + ey * ey) > own + 4;
            }
            if (!mine) continue;
          }
          bx = x;
          by = y;
          bd = d;
        }
      }
    }
    return bd < Infinity ? { x: bx, y: by, box: rect(bx - bw / 2, by - bh / 2, bw, bh) } : null;
  };
  const bets = [];
  for (let p = 0; p < seats; ++p) {
    const pt = points[p];
    const want = { x: pt.x + (c.x - pt.x) / 3, y: pt.y + (c.y - pt.y) / 3 };
    let best = nearest(want, p);
    if (!best && ++misses >= most) return { misses };
    best ??= nearest(want, -1);
    best ??= { x: Math.round(want.x), y: Math.round(want.y), box: rect(want.x - bw / 2, want.y - bh / 2, bw, bh) };
    bets[p] = { x: best.x, y: best.y };
    betBoxes.push(best.box);
  }
  // At the showdown a seat's down cards turn up in a line over its own plate (its name and
  // stack give way), clear of every other seat's cards and plate and of its own row.
  // In one line, or two over one where one line finds no room.
  const lineShapes = [
    { per: downs, width: downs * (w + gap) - gap, height: h },
    { per: 2, width: 2 * w + gap, height: 2 * h + gap },
  ];
  // The offsets from the plate's centre tried, nearest first (one line before two), worked
  // out once for the card size.
  const key = [w, h, downs].join();
  // Each shape's offsets form a grid (`xs` by `ys`); each offset names its place in it.
  if (!lineOffsets.has(key)) {
    const offsets = [];
    const grids = lineShapes.map((ls, k) => {
      const xs = [];
      const ys = [];
      for (let dx = -1.5 * ls.width; dx <= 1.5 * ls.width; dx += 10) xs.push(dx);
      for (let dy = -1.5 * ls.height; dy <= 1.5 * ls.height; dy += 10) ys.push(dy);
      xs.forEach((dx, n) => ys.forEach((dy, m) => offsets.push({ k, n, m, d: k * 1000 + Math.hypot(dx, dy) })));
      return { xs, ys };
    });
    lineOffsets.set(key, { offsets: offsets.sort((u, v) => u.d - v.d), grids });
  }
  const { offsets, grids } = lineOffsets.get(key);
  const reachX = 2 * Math.max(...lineShapes.map((ls) => ls.width)) + 1;
  const reachY = 2 * Math.max(...lineShapes.map((ls) => ls.height)) + 1;
  const lines = [];
  for (let p = 1; p < seats; ++p) {
    if (!holds(p)) continue;
    const pt = points[p];
    // Only what lies within reach of the places tried.
    const reach = rect(pt.x - reachX, pt.y - reachY, 2 * reachX, 2 * reachY);
    const others = [...plates.filter((_, q) => q !== p), ...tags.filter((_, q) => q !== p), mine.box, potAt(pot.x, pot.y), ...rows.filter(Boolean), ...lines.filter(Boolean)].filter((o) => meets(o, reach));
    // The nearest offsets are tried one by one (most often one of them is clear). Past them,
    // the boxes of a shape's grid that a box of `others` meets (those whose column and row
    // both meet it) are marked, and the offsets left tried by a look-up.
    const [X0, Y0, X1, Y1] = bounds;
    const clearAt = (left, top, ls) => {
      if (left < X0 || top < Y0 || left + ls.width > X1 || top + ls.height > Y1) return false;
      for (let n = 0; n < others.length; ++n) {
        const o = others[n];
        if (o.left < left + ls.width && left < o.right && o.top < top + ls.height && top < o.bottom) return false;
      }
      return true;
    };
    const open = [];
    const shutOf = (k) => {
      const { width, height } = lineShapes[k];
      const lefts = grids[k].xs.map((dx) => Math.round(pt.x - width / 2 + dx));
      const tops = grids[k].ys.map((dy) => Math.round(pt.y - height / 2 + dy));
      const shut = new Uint8Array(lefts.length * tops.length);
      const across = new Uint8Array(lefts.length);
      // Beyond the table area's edges, as boxes that rule out what reaches past them.
      const edges = [
        { left: -Infinity, right: X0, top: -Infinity, bottom: Infinity },
        { left: X1, right: Infinity, top: -Infinity, bottom: Infinity },
        { left: -Infinity, right: Infinity, top: -Infinity, bottom: Y0 },
        { left: -Infinity, right: Infinity, top: Y1, bottom: Infinity },
      ];
      const down = new Uint8Array(tops.length);
      for (const o of [...edges, ...others]) {
        for (let n = 0; n < lefts.length; ++n) across[n] = o.left < lefts[n] + width && lefts[n] < o.right ? 1 : 0;
        for (let m = 0; m < tops.length; ++m) down[m] = o.top < tops[m] + height && tops[m] < o.bottom ? 1 : 0;
        for (let n = 0; n < lefts.length; ++n) if (across[n]) for (let m = 0; m < tops.length; ++m) if (down[m]) shut[n * tops.length + m] = 1;
      }
      return { lefts, tops, shut };
    };
    let best = null;
    for (let at = 0; at < offsets.length && !best; ++at) {
      const { k, n, m } = offsets[at];
      const ls = lineShapes[k];
      let left;
      let top;
      if (at < 64) {
        left = Math.round(pt.x - ls.width / 2 + grids[k].xs[n]);
        top = Math.round(pt.y - ls.height / 2 + grids[k].ys[m]);
        if (!clearAt(left, top, ls)) continue;
      } else {
        open[k] ??= shutOf(k);
        if (open[k].shut[n * open[k].tops.length + m]) continue;
        left = open[k].lefts[n];
        top = open[k].tops[m];
      }
      best = { ...rect(left, top, ls.width, ls.height), per: ls.per };
    }
    if (!best && ++misses >= most) return { misses };
    const ls = lineShapes[0];
    lines[p] = best ?? { ...rect(Math.min(Math.max(pt.x - ls.width / 2, 0), W - ls.width), Math.min(Math.max(pt.y - h / 2, 0), H - h), ls.width, h), per: ls.per };
  }
  return { lines, bets, misses, pot: { x: pot.x, y: pot.y } };
}
