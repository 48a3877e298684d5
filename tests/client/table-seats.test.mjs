// Where a phone's wide stage puts the hands shown at the showdown and the plates beside his
// own cards: worked out for every seat count and every seat showing, where the browser's
// geometry check sees only the seats that happen to show in its hands.
import { test } from "node:test";
import assert from "node:assert/strict";
import { shapeFor, seatPlace, rotationFor, kPhonePlate } from "../../client/src/table/layout.js";
import { tablePlan } from "../../client/src/table/plan.js";
import { holeCardCount } from "../../client/src/table/model.js";
import { showdownColumns, widePoint, wideShownPlace, spotBox, ownHandBox } from "../../client/src/table/seats.js";

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const show = (r) => [r.left, r.top, r.right, r.bottom].map(Math.round).join(",");

// The phones' wide stages as drawn: the small phone held upright (its table box 358 x 275),
// and a phone held sideways; and the tall stage of a phone held upright (390 x 844).
const views = {
  small: { scale: 0.3978, room: { x: 0, y: 45.67 } },
  sideways: { scale: 0.433, room: { x: 0, y: 0 } },
  portrait: { scale: 0.46, room: { x: 124, y: 0 }, tall: true },
};

// A window at a table where he sits at seat 1 and every other seat shows its cards.
function windowAt(game, seats, view) {
  const { scale, room, tall } = views[view];
  const shape = shapeFor(!!tall);
  const count = holeCardCount(game);
  const model = {
    seatCount: seats,
    game,
    isStud: () => false,
    mySeat: () => 1,
    seats: Array.from({ length: seats + 1 }, (_, s) => (s ? { player: "P" + s } : null)),
    visibleCards: (s) => Array.from({ length: count }, (_, i) => ((s * 7 + i * 3) % 52) + 1),
  };
  // The table's plan as the window makes it, and the board where the plan puts it.
  const ui = Math.min(Math.max(0.8 / scale, 1), 1.6);
  const plan = tablePlan({ shape, phone: true, scale, ui, room }, seats, count);
  return {
    model, shape, scale, phone: true, ui,
    boxRoom: () => room, boardBox: () => plan.board, rotationNow: () => rotationFor(1, seats), plan: () => plan,
  };
}

test("on a phone's wide stage the plates beside his own stand clear of his line of cards", () => {
  for (const view of ["small", "sideways"]) {
    for (const game of ["holdem", "omaha"]) {
      for (let seats = 4; seats <= 10; ++seats) {
        const win = windowAt(game, seats, view);
        const own = ownHandBox(win);
        const half = (kPhonePlate.width / 2) * win.ui;
        const edge = (kPhonePlate.height / 2) * win.ui;
        for (const p of [1, seats - 1]) {
          const pt = widePoint(win, p, seats);
          const plate = { left: pt.x - half, right: pt.x + half, top: pt.y - edge, bottom: pt.y + edge };
          assert.ok(!overlap(plate, own), `${game} at ${seats} seats, ${view}: place ${p}'s plate ${show(plate)} meets his cards ${show(own)}`);
        }
      }
    }
  }
});

test("on the small phone the columns of shown four-card hands meet no other hand, his cards or the board", () => {
  for (const seats of [8, 9, 10]) {
    const win = windowAt("omaha", seats, "small");
    const cols = showdownColumns(win);
    const { width: W, height: H } = win.shape.stage;
    const room = win.boxRoom();
    const hands = Object.entries(cols.hands);
    assert.equal(hands.length, seats - 1, `${seats} seats: every other seat's hand placed`);
    const parts = [["his cards", ownHandBox(win)], ["the board", win.boardBox()]];
    for (const [i, [s, box]] of hands.entries()) {
      const name = `${seats} seats, seat ${s}'s hand ${show(box)}`;
      assert.ok(box.left >= -room.x && box.right <= W + room.x && box.top >= -room.y && box.bottom <= H + room.y, `${name} leaves the table area`);
      for (const [what, r] of [...parts, ...hands.slice(i + 1).map(([o, r]) => [`seat ${o}'s hand`, r])]) assert.ok(!overlap(box, r), `${name} meets ${what} ${show(r)}`);
      // The room a pair's name is kept leaves every hand's cards clear (a hand laid three and
      // one leaves the corner beside its lone card empty).
      const h = (box.bottom - box.top - 2) / 2;
      const w = (box.right - box.left + 2) / 3 - 2;
      const lone = box.flip ? { ...box, left: box.right - w } : { ...box, right: box.left + w };
      const cards = box.cols > 2 ? [{ ...box, bottom: box.top + h }, { ...lone, top: box.bottom - h }] : [box];
      for (const r of cols.names) assert.ok(cards.every((c) => !overlap(c, r)), `${name} lies in a name's room ${show(r)}`);
    }
  }
});

test("on a phone's wide stage, and upright from seven seats, shown hands of four to six cards meet neither each other, his cards nor the board", () => {
  const cases = [
    ["omaha6", 3, "small"],
    ["omaha6", 3, "sideways"],
    ["omaha6", 4, "small"],
    ["omaha6", 5, "small"],
    ["omaha6", 6, "small"],
    ["omaha5", 4, "small"],
    ["omaha5", 4, "sideways"],
    ["omaha", 6, "small"],
    ["omaha", 7, "sideways"],
    ["omaha5", 7, "portrait"],
    ["omaha5", 8, "portrait"],
    ["omaha6", 7, "portrait"],
    ["omaha6", 8, "portrait"],
  ];
  for (const [game, seats, view] of cases) {
    const win = windowAt(game, seats, view);
    const count = holeCardCount(game);
    const own = ownHandBox(win);
    const rot = win.rotationNow();
    // Where laid over their own plates they would meet, the hands are placed together; on
    // the small phone those that find no zone are listed aside.
    const cols = showdownColumns(win);
    const together = cols?.hands;
    const boxes = [];
    for (let s = 2; s <= seats; ++s) {
      if (cols?.aside?.includes(s)) continue;
      const at = together ? together[s] : spotBox(wideShownPlace(win, s, widePoint(win, seatPlace(s, seats, rot), seats), count));
      boxes.push([s, at]);
    }
    if (cols?.aside?.length) assert.ok(view === "small", `${game} at ${seats} seats, ${view}: hands listed aside`);
    const { width: W, height: H } = win.shape.stage;
    const room = win.boxRoom();
    boxes.forEach(([s, a], i) => {
      const name = `${game} at ${seats} seats, ${view}: seat ${s}'s hand ${a && show(a)}`;
      assert.ok(a && a.left >= -room.x && a.right <= W + room.x && a.top >= -room.y && a.bottom <= H + room.y, `${name} leaves the table area`);
      assert.ok(!overlap(a, own), `${name} meets his cards ${show(own)}`);
      assert.ok(!overlap(a, win.boardBox()), `${name} meets the board ${show(win.boardBox())}`);
      for (const [o, b] of boxes.slice(i + 1)) assert.ok(!overlap(a, b), `${name} meets seat ${o}'s ${show(b)}`);
    });
  }
});
