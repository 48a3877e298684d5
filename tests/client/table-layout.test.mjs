// Where the tall stage of a phone held upright puts the dealer button: for every seat count
// and every dealer, clear of "Total", the board and every seat's bet. (The browser's geometry check
// measures the seats that happen to deal in its hands; this takes every one.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { shapeFor, centre, tallBetPoint, tallDealerPoint, deskDealerPoint, deskHandBox, towardSeat } from "../../client/src/table/layout.js";
import { readableCardWidth } from "../../client/src/table/cards.js";

const tall = shapeFor(true);
// Drawn sizes on the stage, a little larger than measured: the button is 34 across, a bet's
// chips and a short amount 56 x 40, "Total" 156 x 37 with its top 84 above the centre.
const kButton = 17;
const c = centre(tall);
const total = { left: c.x - 78, right: c.x + 78, top: c.y - 84, bottom: c.y - 47 };
const boxAt = (p, hw, hh) => ({ left: p.x - hw, right: p.x + hw, top: p.y - hh, bottom: p.y + hh });
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The board as the window draws it upright on a phone: its cards at the readable width of
// the stage's scale, 2 apart, a little below the centre (less so from nine seats).
function tallBoard(seats, scale) {
  const bw = Math.max(54, readableCardWidth(scale));
  const bh = Math.round((bw * 112) / 80);
  const y = c.y + (seats >= 9 ? 28 : 34);
  return { left: c.x - (5 * (bw + 2)) / 2, right: c.x + (5 * (bw + 2)) / 2, top: y - bh / 2, bottom: y + bh / 2 };
}

test("upright, the dealer button lies clear of Total, the board and every bet, at every seat count", () => {
  const faults = [];
  for (const scale of [0.46, 0.4]) {
    for (let seats = 2; seats <= 10; ++seats) {
      const bets = Array.from({ length: seats }, (_, p) => boxAt(tallBetPoint(p, seats, tall), 28, 20));
      const board = tallBoard(seats, scale);
      for (let place = 0; place < seats; ++place) {
        const button = boxAt(tallDealerPoint(place, seats, tall, board), kButton, kButton);
        if (overlap(button, total)) faults.push(`${seats} seats, place ${place}: over Total`);
        if (overlap(button, board)) faults.push(`${seats} seats, place ${place}, scale ${scale}: over the board`);
        bets.forEach((b, p) => overlap(button, b) && faults.push(`${seats} seats, place ${place}: over the bet of place ${p}`));
      }
    }
  }
  assert.deepEqual(faults, []);
});

// At the desk the button of every seat at nine and ten seats lies clear of the next seats'
// cards (the widest hands, fanned or shown), of every bet and of "Total".
test("at the desk, the dealer button lies clear of the hands beside it, every bet and Total", () => {
  const wide = shapeFor(false);
  const w = centre(wide);
  const totalDesk = { left: w.x - 80, right: w.x + 80, top: w.y - 115, bottom: w.y - 80 };
  const faults = [];
  for (let seats = 2; seats <= 10; ++seats) {
    for (let place = 0; place < seats; ++place) {
      const button = boxAt(deskDealerPoint(place, seats, wide), 14, 14);
      if (overlap(button, totalDesk)) faults.push(`${seats} seats, place ${place}: over Total`);
      for (let q = 0; q < seats; ++q) {
        if (q !== place && overlap(button, deskHandBox(q, seats, wide))) faults.push(`${seats} seats, place ${place}: over the cards of place ${q}`);
        if (overlap(button, boxAt(towardSeat(q, seats, 0.5, 0, wide), 45, 20))) faults.push(`${seats} seats, place ${place}: over the bet of place ${q}`);
      }
    }
  }
  assert.deepEqual(faults, []);
});

// Upright, no two seats' bets meet, even with two-digit amounts beside their chips (80 x 40),
// and his own lies above his cards (measured on a phone: from 752 down, and from 828 at five
// and six seats, where they keep the common size).
test("upright, the bets of every two seats lie apart and his own clear of his cards at every seat count", () => {
  const faults = [];
  for (let seats = 2; seats <= 10; ++seats) {
    const bets = Array.from({ length: seats }, (_, p) => boxAt(tallBetPoint(p, seats, tall), 40, 20));
    bets.forEach((a, p) => bets.forEach((b, q) => q > p && overlap(a, b) && faults.push(`${seats} seats: places ${p} and ${q}`)));
    if (bets[0].bottom > (seats === 5 || seats === 6 ? 828 : 752)) faults.push(`${seats} seats: his bet over his cards`);
  }
  assert.deepEqual(faults, []);
});
