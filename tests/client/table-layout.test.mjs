// Where the tall stage of a phone held upright puts the dealer button: for every seat count
// and every dealer, clear of "Total", the board and every seat's bet. (The browser's geometry check
// measures the seats that happen to deal in its hands; this takes every one.)
import { test } from "node:test";
import assert from "node:assert/strict";
import { shapeFor, centre, seatPoint, tallBetPoint, tallDealerPoint, deskDealerPoint, deskHandBox, towardSeat, studWidePlan } from "../../client/src/table/layout.js";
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

// Upright, no two seats' bets meet, even with two-digit amounts beside their chips (80 x 40);
// his own lies above his cards; in stud (up to eight seats) they all stay above the top of his own cards, wherever the
// card size puts it (his one row at the largest cards, his two rows at the smallest).
test("upright, the bets of every two seats lie apart and his own clear of his cards at every seat count", () => {
  const faults = [];
  for (const fanTop of [0, 680, 704, 807, 830]) {
    for (let seats = 2; seats <= (fanTop ? 8 : 10); ++seats) {
      const bets = Array.from({ length: seats }, (_, p) => boxAt(tallBetPoint(p, seats, tall, fanTop), 40, 20));
      const at = `${seats} seats${fanTop ? `, his stud cards from ${fanTop}` : ""}`;
      bets.forEach((a, p) => bets.forEach((b, q) => q > p && overlap(a, b) && faults.push(`${at}: places ${p} and ${q}`)));
      if (fanTop) bets.forEach((b, p) => b.bottom > fanTop && faults.push(`${at}: place ${p} over his cards`));
      // Measured on a phone: his cards from 752 down, and from 828 at five and six seats, where
      // they keep the common size.
      else if (bets[0].bottom > (seats === 5 || seats === 6 ? 828 : 752)) faults.push(`${at}: his bet over his cards`);
    }
  }
  assert.deepEqual(faults, []);
});

// Stud on a phone's wide stage (sideways 844x390, and the 360x640 phone): every seat's row of
// readable cards, its down cards turned up at the showdown, every bet and the pot each have a
// place of their own, large enough for all its cards, inside the table area (the stage and
// the box's room round it), at every seat count where the room suffices; and at eight seats
// with four or fewer still in (every choice of them), seven cards a seat, the seats where
// they stood.
test("stud on a phone's wide stage gives every row, shown hand, bet and the pot a place of its own", () => {
  const wide = shapeFor(false);
  const faults = [];
  // Each phone's table area: 506x309 sideways, 358x313 upright (stud is a fixed-limit game,
  // whose action area leaves the table more height).
  for (const [view, bw, bh] of [["sideways", 506, 309], ["small", 358, 313]]) {
    const scale = Math.min(bw / 900, bh / 600);
    const room = { x: Math.floor((bw / scale - 900) / 2), y: Math.floor((bh / scale - 600) / 2) };
    const ui = Math.min(Math.max(0.8 / scale, 1), 1.6);
    const text = Math.max(13, 11.5 / scale);
    const w = readableCardWidth(scale);
    const few = [];
    for (let m = 0; m < 128; ++m) {
      const live = [0, ...[1, 2, 3, 4, 5, 6, 7].filter((p) => m & (1 << (p - 1)))];
      if (live.length <= 4) few.push([8, live]);
    }
    for (const [seats, live] of [...[2, 3, 4, 5, 6, 7, 8].map((n) => [n, null]), ...few]) {
      const plan = studWidePlan(seats, wide, ui, scale, w, room, live);
      const at = `${view}, ${seats} seats` + (live ? ` with places ${live.join(",")} in` : "");
      if (plan.misses) faults.push(`${at}: ${plan.misses} parts without a place`);
      const holds = (p) => !live || live.includes(p);
      if (live) {
        if (plan.cards !== 7) faults.push(`${at}: ${plan.cards} cards a seat`);
        if (JSON.stringify(plan.points) !== JSON.stringify(studWidePlan(seats, wide, ui, scale, w, room).points)) faults.push(`${at}: a seat moved`);
      }
      // Room for every card: his own, each row's slivers and up cards, each shown line's downs.
      const lines = (b) => Math.round((b.bottom - b.top + plan.gap) / (plan.h + plan.gap));
      if (plan.mine.perLine * lines(plan.mine.box) < plan.cards) faults.push(`${at}: his cards hold ${plan.mine.perLine * lines(plan.mine.box)}`);
      for (let p = 1; p < seats; ++p) {
        if (!holds(p)) continue;
        const row = plan.rows[p];
        if (row.right - row.left < plan.downs * plan.sliver + (4 / row.lines) * (w + plan.gap) - plan.gap) faults.push(`${at}: row ${p} too short`);
        if (plan.lines[p].per * lines(plan.lines[p]) < plan.downs) faults.push(`${at}: shown ${p} holds ${plan.lines[p].per * lines(plan.lines[p])}`);
      }
      const plate = (p) => boxAt(plan.points[p], 62 * ui, 28 * ui);
      // A tag as drawn: a line of text and its border, 3 px into its plate. Its seat's own row
      // may lie under its lower part, clear of its text.
      const tagBox = (p, height, over) => {
        const pt = plan.points[p];
        const top = plan.tagAbove[p] ? pt.y - 28 * ui + over - height : pt.y + 28 * ui - over;
        return { left: pt.x - 2.6 * text, right: pt.x + 2.6 * text, top, bottom: top + height };
      };
      const tag = (p) => tagBox(p, 1.16 * text + 2 * ui, 3 * ui);
      for (let p = 1; p < seats; ++p) if (holds(p) && overlap(tagBox(p, 14 * ui, 0), plan.rows[p])) faults.push(`${at}: row ${p} over its own tag's text`);
      const pot = { left: plan.pot.x - 3 * text, right: plan.pot.x + 3 * text, top: plan.pot.y, bottom: plan.pot.y + 2.8 * text };
      const bet = (p) => boxAt(plan.bets[p], 14 + 0.8 * text, 0.7 * text);
      // During the hand: plates, tags, his cards, the rows, the bets and the pot.
      const hand = [["his cards", plan.mine.box], ["the pot", pot]];
      for (let p = 0; p < seats; ++p) hand.push([`plate ${p}`, plate(p)], [`bet ${p}`, bet(p)]);
      for (let p = 1; p < seats; ++p) hand.push([`tag ${p}`, tag(p)], ...(holds(p) ? [[`row ${p}`, plan.rows[p]]] : []));
      // At the showdown the bets are gathered and the down cards lie over their own plates.
      const showdown = hand.filter(([n]) => !n.startsWith("bet"));
      for (let p = 1; p < seats; ++p) if (holds(p)) showdown.push([`shown ${p}`, plan.lines[p]]);
      const own = (a, b) => a.split(" ")[1] === b.split(" ")[1] && ((/^(shown|plate|tag)/.test(a) && /^(shown|plate|tag)/.test(b)) || (/^(tag|row)/.test(a) && /^(tag|row)/.test(b)));
      for (const [moment, parts] of [["hand", hand], ["showdown", showdown]]) {
        for (const [i, [a, x]] of parts.entries()) {
          if (x.left < -room.x || x.top < -room.y || x.right > 900 + room.x || x.bottom > 600 + room.y) faults.push(`${at}, ${moment}: ${a} leaves the table area`);
          for (const [b, y] of parts.slice(i + 1)) if (!own(a, b) && overlap(x, y)) faults.push(`${at}, ${moment}: ${a} over ${b}`);
        }
      }
      // The seats stay in their order round the table: his own at the bottom.
      if (plan.points[0].y !== seatPoint(0, seats, wide, 62 * ui).y) faults.push(`${at}: his seat moved`);
    }
  }
  assert.deepEqual(faults, []);
});
