// Where the seats sit around the oval. The table is drawn on a fixed stage (kStage) that
// the window scales to its size; seat places are spread round an ellipse clockwise from
// the bottom centre, and the rotation turns the seats over the places so a player can have
// his own seat at the bottom.

export const kStage = { width: 900, height: 600 };
export const kFelt = { left: 50, top: 70, width: 800, height: 440 };

const kCentre = { x: kFelt.left + kFelt.width / 2, y: kFelt.top + kFelt.height / 2 };
const kSeatRadius = { x: 405, y: 245 };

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
export function seatPoint(place, seats) {
  const a = angleOf(place, seats);
  return {
    x: Math.round(kCentre.x + kSeatRadius.x * Math.cos(a)),
    y: Math.round(kCentre.y + kSeatRadius.y * Math.sin(a)),
  };
}

// A point on the way from the table's centre to a place: fraction 0 is the centre, 1 the
// seat. Bets sit at about 0.55, the dealer button a little off that line.
export function towardSeat(place, seats, fraction, sideways = 0) {
  const a = angleOf(place, seats);
  const x = kCentre.x + kSeatRadius.x * fraction * Math.cos(a) - sideways * Math.sin(a);
  const y = kCentre.y + kSeatRadius.y * fraction * Math.sin(a) + sideways * Math.cos(a);
  return { x: Math.round(x), y: Math.round(y) };
}

export function centre() {
  return { x: kCentre.x, y: kCentre.y };
}

// Scale that fits the stage into a box, never above 1.5.
export function fitScale(width, height) {
  if (width <= 0 || height <= 0) return 1;
  return Math.min(width / kStage.width, height / kStage.height, 1.5);
}
