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
export function tallBetPoint(place, seats, shape = kTall) {
  const c = centreOf(shape);
  const pt = tallPoint(place, seats, shape);
  const k = perSide(seats);
  // From five seats the lowest side seats' bets stand beside the board's column: his own
  // stands lower, and the top seat's higher, clear of them when the amounts are wide.
  // From seven seats on his cards stand higher (the others' are small): his bet lies above
  // them, between the board and the lowest side seats' bets.
  if (pt.x === c.x && pt.y > c.y && k >= 3) return { x: c.x, y: c.y + kOwnBetBelowMiddle };
  if (pt.x === c.x) return { x: c.x, y: Math.round(c.y + (pt.y - c.y) * (pt.y > c.y ? (k >= 2 ? 0.6 : 0.45) : k === 2 ? 0.35 : 0.45)) };
  const atEnd = k >= 3 && Math.abs(pt.y - c.y) > shape.radius.y * 0.6;
  // The lowest pair moves further up, clear of his own cards at the bottom.
  const shift = pt.y > c.y ? 140 : 70;
  return { x: Math.round(c.x + Math.sign(pt.x - c.x) * 72), y: Math.round(pt.y + (atEnd ? Math.sign(c.y - pt.y) * shift : 0)) };
}

// Where a seat's dealer button lies on the tall stage: 40 from its bet toward the middle,
// or on the bet's far side where that would meet "Total" (a side seat level with the pot)
// or the board (a side seat just below it). The lowest seat of a long column puts it below
// its bet and toward the rail, clear of the cards the seat above shows at the showdown and
// of his own cards.
export function tallDealerPoint(place, seats, shape = kTall, board = null) {
  const c = centreOf(shape);
  const pt = tallPoint(place, seats, shape);
  const b = tallBetPoint(place, seats, shape);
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

// A stud seat of the upper row shows its cards whole below its plate, since the up cards'
// ranks stand at their tops: a stud card (40 wide at the common size) is this high there.
const kStudPeekHeight = Math.round((Math.round(40 * kPeekScale) * 112) / 80);

// Whether a place on a phone's wide stage is of the upper row (its cards hang below its plate).
export function wideUpper(pt, shape = kWide) {
  return pt.y < centreOf(shape).y - shape.radius.y * 0.5;
}

// Where a seat's bet lies on a phone's wide stage: on the way to the centre, just past the
// seat's plate and cards, so that neither covers it.
export function wideBetPoint(place, seats, ui, shape = kWide, cardHeight = 50, stud = false) {
  const c = centreOf(shape);
  const pt = seatPoint(place, seats, shape, (kPhonePlate.width / 2) * ui);
  const dx = c.x - pt.x;
  const dy = c.y - pt.y;
  const len = Math.hypot(dx, dy) || 1;
  const halfPlateY = (kPhonePlate.height / 2) * ui;
  const cardsY = place === 0 ? 14 + 70 * ui : stud && wideUpper(pt, shape) ? kStudPeekHeight : kPeek * cardHeight;
  const hx = (kPhonePlate.width / 2) * ui + 50;
  const hy = halfPlateY + cardsY + 24;
  const d = Math.min(Math.abs(dx) > 0.5 ? hx / (Math.abs(dx) / len) : Infinity, Math.abs(dy) > 0.5 ? hy / (Math.abs(dy) / len) : Infinity);
  const along = Math.min(d, len * 0.75);
  // At nine and ten seats the seats beside his own stand close to his cards: their bets
  // keep out of his fan's way.
  const out = seats >= 9 && (place === 1 || place === seats - 1) ? -Math.sign(dx) * 20 : 0;
  return { x: Math.round(pt.x + (dx / len) * along + out), y: Math.round(pt.y + (dy / len) * along) };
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
