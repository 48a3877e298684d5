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
  stage: { width: 600, height: 900 },
  // The felt is drawn 800 x 440 and turned a quarter round its centre.
  felt: { left: -100, top: 230, width: 800, height: 440 },
  radius: { x: 212, y: 372 },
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

// Centre of the seat plate of a place, on the stage.
export function seatPoint(place, seats, shape = kWide) {
  return towardSeat(place, seats, 1, 0, shape);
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
