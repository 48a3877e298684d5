// The table model fed the packets one player's browser received during a whole hand of each
// game family (recorded from the server at a two-player table, the player "Alice" in seat 2,
// "Bob" in seat 5, each bought in for 100).
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createHash } from "node:crypto";
import { fileURLToPath } from "node:url";
import { TableModel } from "../../client/src/table/model.js";
import { unmaskCards, unmaskHelper } from "../../client/src/table/mask.js";
import { cardFromText, cardText, kCardBack, isFaceUp } from "../../client/src/table/cards.js";
import { handValueText, helperText, lowValueText } from "../../client/src/table/hands.js";
import { makeText } from "../../client/src/table/texts.js";

const here = path.dirname(fileURLToPath(import.meta.url));
const digest = (t) => createHash("sha256").update(t, "utf8").digest("hex").toUpperCase();
const cards = (text) => text.split(" ").map(cardFromText);
const shown = (list) => list.filter((c) => c !== 0).map(cardText).join(" ");

function load(name) {
  return JSON.parse(fs.readFileSync(path.join(here, "table-streams", name + ".json"), "utf8"));
}

// Feeds the stream to a model for `me`; the hole-card packets are unmasked with the seed the
// way the window does it. `each` sees the model after every packet.
async function play(stream, me, each) {
  const model = new TableModel(stream.packets[0].Table, "R", { me, now: () => 0 });
  let last = null;
  for (const raw of stream.packets) {
    let p = raw;
    if (p.Command === "ECards" || p.Command === "HandHelper") {
      if (me !== stream.player) continue;
      p = p.Command === "ECards" ? await unmaskCards(p, stream.seed, digest) : await unmaskHelper(p, stream.seed, digest);
    }
    if (p.Command === "Table" && p === stream.packets[stream.packets.length - 1]) last = p;
    else model.apply(p);
    if (each) each(model, p);
  }
  return { model, last };
}

const cases = [
  {
    file: "holdem-nl", game: "holdem", mine: "Jc 9d", board: "6h Ts Qs Ks Kh",
    seat2: "Jc 9d", seat5: "4d 2h", winners: { 2: 12 }, result: "Alice wins Pot (12) with a Straight", lit: { seat: 2, board: [false, true, true, true, false], cards: [true, true] },
  },
  {
    file: "omaha-hilo", game: "omaha", mine: "Tc Jh 3h As", board: "6h Jd 4h 9d 3c",
    seat2: "Tc Jh 3h As", seat5: "6d Ad Qs Ac", winners: { 2: 8 }, result: "Alice wins Pot (8) with Two Pair", lit: { seat: 2, board: [false, true, false, true, true], cards: [false, true, true, false] },
  },
  {
    file: "stud-limit", game: "stud", mine: "3h 2h Tc", board: "",
    seat2: "3h 2h Ad Kh 4s Kd Tc", seat5: "9c 8h 7c 6s 5s Qd 3s", winners: { 5: 22 }, result: "Bob wins Pot (22) with a Straight",
    lit: { seat: 5, board: [false, false, false, false, false], cards: [true, true, true, true, true, false, false] },
  },
  {
    file: "razz-limit", game: "razz", mine: "3h Th Qs", board: "",
    seat2: "3h Th 2h 8c 9d 5s Qs", seat5: "7h 5c 2c 3c Jc Qd Jd", winners: { 2: 22 }, result: "Alice wins Pot (22) with 98532",
    lit: { seat: 2, board: [false, false, false, false, false], cards: [true, false, true, true, true, true, false] },
  },
  {
    file: "courchevel-pl", game: "omaha5", mine: "Kc Ad 8c 7h 4s", board: "Jc",
    seat2: "", seat5: "?? ?? ?? ?? ??", winners: { 5: 2 }, result: "Bob wins Pot (2)", lit: null,
  },
];

test("a whole hand of each game family ends in the right state", async () => {
  for (const c of cases) {
    const stream = load(c.file);
    let mineAtAward = "";
    const { model: m, last } = await play(stream, "Alice", (model, p) => {
      if (p.Command === "PotAward" && !mineAtAward) mineAtAward = shown(model.myCards);
    });
    const name = c.file;
    assert.equal(m.game, c.game, name);
    assert.equal(m.mySeat(), 2, name);
    assert.deepEqual([m.seats[2].player, m.seats[5].player], ["Alice", "Bob"], name);
    assert.equal(shown(m.board[0]), c.board, name);
    assert.equal(mineAtAward, c.mine, name);
    assert.equal(shown(m.seats[2].cards), c.seat2, name);
    assert.equal(shown(m.seats[5].cards), c.seat5, name);
    // Every pot went to its winner and no chip was made or lost.
    assert.deepEqual(m.pots, new Array(9).fill(0), name);
    const stacks = m.seats.reduce((a, s) => a + s.chips + s.bet, 0);
    assert.equal(Math.round(stacks * 100) / 100, 200, name);
    for (const [seat, amount] of Object.entries(c.winners)) assert.equal(m.seats[seat].won, amount, name);
    assert.equal(m.seats.filter((s) => s.won > 0).length, Object.keys(c.winners).length, name);
    if (c.lit) {
      const h = m.highlight(c.lit.seat);
      assert.deepEqual(h.board, c.lit.board, name);
      assert.deepEqual(h.cards.slice(0, c.lit.cards.length), c.lit.cards, name);
    }
    // The result as the dealer worded it (not the lines showing the hands, nor "No low hand
    // qualified"), kept after the table is cleared until the next deal.
    assert.deepEqual(m.resultLines("Dealer"), [c.result], name);
    // The full state that follows the hand clears the table for the next one.
    m.apply(last);
    assert.deepEqual(m.resultLines("Dealer"), [c.result], name);
    assert.equal(shown(m.board[0]), "", name);
    assert.equal(shown(m.myCards), "", name);
    assert.ok(!m.anyCards(), name);
    assert.deepEqual(m.awards, [], name);
    m.apply({ Command: "Deal", Seats: "25" });
    assert.deepEqual(m.resultLines("Dealer"), [], name);
  }
});

test("an observer never sees a hole card before the showdown shows it", async () => {
  for (const c of cases) {
    const stream = load(c.file);
    let showdown = false;
    await play(stream, "Carol", (m, p) => {
      if (p.Command === "Cards" && p.Card1 !== 0) showdown = true;
      if (showdown) return;
      for (let s = 1; s <= m.seatCount; ++s) {
        const v = m.visibleCards(s);
        // Face-down positions: every hole card, and in stud cards 1, 2 and 7.
        const down = m.isStud() ? [0, 1, 6] : [0, 1, 2, 3, 4, 5];
        for (const i of down) assert.ok(!isFaceUp(v[i]), `${c.file}: seat ${s} card ${i + 1} after ${p.Command}`);
      }
    });
  }
});

test("the player sees his own down cards and the others' stay face down", async () => {
  for (const c of cases) {
    const stream = load(c.file);
    let checked = false;
    await play(stream, "Alice", (m, p) => {
      if (p.Command !== "Deal" && p.Command !== "Street") return;
      const mine = m.visibleCards(2);
      const theirs = m.visibleCards(5);
      assert.equal(shown(mine.slice(0, 2)), c.mine.split(" ").slice(0, 2).join(" "), c.file + " after " + p.Command);
      assert.deepEqual(theirs.slice(0, 2), [kCardBack, kCardBack], c.file);
      checked = true;
    });
    assert.ok(checked, c.file);
  }
});

test("stud's seventh street: the player's last down card is his alone", async () => {
  for (const file of ["stud-limit", "razz-limit"]) {
    const stream = load(file);
    let seen = false;
    await play(stream, "Alice", (m, p) => {
      if (p.Command === "Street" && p.Street === 7) {
        assert.equal(m.seats[5].cards[6], kCardBack, file);
        seen = true;
      }
      if (seen && p.Command === "Buttons") {
        assert.ok(isFaceUp(m.visibleCards(2)[6]), file + ": the seventh card is shown to its owner");
      }
    });
    assert.ok(seen, file);
  }
});

test("the hand helper names the hand the packets describe", () => {
  const text = makeText();
  const cases = [
    [0x9edcba, false, "a Royal Flush"],
    [(9 << 20) | 0x54321, false, "a Straight Flush, Ace to Five"],
    [(8 << 20) | 0xdddd9, false, "Four of a Kind, Kings +9"],
    [(7 << 20) | 0xccc33, false, "a Full House, Queens full of Threes"],
    [(7 << 20) | 0xecb97, true, "a Flush, Ace high +QJ97"],
    [(6 << 20) | 0xccc33, true, "a Full House, Queens full of Threes"],
    [(5 << 20) | 0x98765, true, "a Straight, Ace to Nine"],
    [(3 << 20) | 0xbb775, false, "Two Pair, Jacks and Sevens +5"],
    [(2 << 20) | 0xee000, false, "a Pair of Aces"],
    [(2 << 20) | 0xeeb95, false, "a Pair of Aces +J95"],
    [(1 << 20) | 0xeb962, false, "High Card Ace +J962"],
  ];
  for (const [value, six, want] of cases) assert.equal(handValueText(value, six, text), want, value.toString(16));
  assert.equal(lowValueText(0x86421), "8642A");
  assert.equal(lowValueText(0xffffff), "");
  assert.equal(helperText({ high: (2 << 20) | 0xee000, low: 0x75321, sixPlus: false }, false, text), "Hi: a Pair of Aces  Lo: 7532A");
  assert.equal(helperText({ high: 0, low: 0x33d21, sixPlus: false }, true, text), "You have 33K2A", "razz shows its low");
});

// The top bar's balance is asked for when a hand of the player's ends: once per hand, for a
// player dealt in, however many pots he wins (each server request keeps his session alive).
test("the end of a hand is told once, and only to a player dealt into it", () => {
  const kinds = (events, kind) => events.filter((e) => e.kind === kind).length;
  for (const c of cases) {
    for (const [me, told] of [["Alice", 1], ["Bob", 1], ["Carol", 0]]) {
      const m = new TableModel("T", "R", { me, now: () => 0 });
      const events = [];
      for (const p of load(c.file).packets) if (p.Command !== "ECards" && p.Command !== "HandHelper") events.push(...m.apply(p));
      assert.equal(kinds(events, "myHandEnd"), told, `${c.file} as ${me}`);
      assert.equal(kinds(events, "chipsAdded"), 0, `${c.file} as ${me}: a pot won is no chips added`);
    }
    // A tournament hand moves no money of the account.
    const t = new TableModel("T", "T", { me: "Alice", now: () => 0 });
    const events = [];
    for (const p of load(c.file).packets) if (p.Command !== "ECards" && p.Command !== "HandHelper") events.push(...t.apply(p));
    assert.equal(kinds(events, "myHandEnd"), 0, `${c.file} at a tournament table`);
  }
  // Seated but sitting out: the hand dealt without him ends without a word; chips he adds
  // between hands are money from his account.
  const m = midHand();
  const events = [];
  for (const p of [
    { Command: "Deal", Seats: "3" },
    { Command: "PotAward", Pot: 1, Board: 1, Seat3: 60 },
    { Command: "Replay", Data: {} },
    { Command: "ActionChips", Seat: 1, Chips: 200, Time: 2000, Action1: "", Action2: "Rebuy" },
  ])
    events.push(...m.apply({ Table: "T", Type: "R", ...p }));
  assert.deepEqual(events.map((e) => e.kind).filter((k) => k !== "sound" && k !== "deal" && k !== "award"), ["chipsAdded"]);
});

// A two-seat table with bets out, the start of each case below.
function midHand() {
  const m = new TableModel("T", "R", { me: "Ann", now: () => 1000 });
  m.apply({
    Command: "Table", Table: "T", Type: "R", Seats: 3, Dealer: 1, Turn: 0, Game: "holdem", RunItTwice: "Yes",
    Player: ["Ann", "", "Ben"], Chips: [90, "", 80], Bet: [10, "", 20], Action: [0, "", 0], Pot: [30, 0, 0, 0, 0, 0, 0, 0, 0],
    Total: 60, Board: [0, 0, 0, 0, 0], Board2: [0, 0, 0, 0, 0], Card1: [53, "", 53], Card2: [53, "", 53],
  });
  return m;
}

test("event packets between full states", () => {
  const cases = [
    {
      name: "bets collected into a side pot",
      packets: [{ Command: "BetCollection", Pot: 2, Seat1: 10, Seat3: 10 }],
      check: (m) => {
        assert.deepEqual([m.seats[1].bet, m.seats[3].bet], [0, 10]);
        assert.deepEqual(m.pots.slice(0, 2), [30, 20]);
      },
    },
    {
      name: "rake taken from a pot",
      packets: [{ Command: "PotRake", Pot: 1, Value: 28.5, Total: 58.5, Rake: 1.5 }],
      check: (m) => assert.deepEqual([m.pots[0], m.total, m.rake], [28.5, 58.5, 1.5]),
    },
    {
      name: "a hand run twice fills the second board",
      packets: [
        { Command: "Flop", Stage: 1, Courchevel: "No", Board1: 1, Board2: 2, Board3: 3 },
        { Command: "Flop", Stage: 2, Courchevel: "No", Board1: 1, Board2: 2, Board3: 3 },
        { Command: "Turn", Stage: 2, Board4: 44 },
        { Command: "River", Stage: 2, Board5: 45 },
        { Command: "PotAward", Pot: 1, Board: 2, Seat3: 15 },
      ],
      check: (m) => {
        assert.equal(shown(m.board[0]), "2c 2d 2h");
        assert.equal(shown(m.board[1]), "2c 2d 2h Qs Kc");
        assert.equal(m.awards[0].board, 2);
        assert.equal(m.seats[3].won, 15);
        assert.equal(m.pots[0], 15);
      },
    },
    {
      // Cents that do not add up in binary: 0.10 + 0.20 collected, split high and low.
      name: "a hi-lo split empties its pot to the cent",
      packets: [
        { Command: "Table", Table: "T", Seats: 3, Player: ["Ann", "", "Ben"], Chips: [1, "", 1], Bet: [0.1, "", 0.2],
          Action: [0, "", 0], Pot: [0, 0, 0, 0, 0, 0, 0, 0, 0], Total: 0.3, Board: [0, 0, 0, 0, 0], Board2: [0, 0, 0, 0, 0] },
        { Command: "BetCollection", Pot: 1, Seat1: 0.1, Seat3: 0.2 },
        { Command: "PotAward", Pot: 1, Board: 1, Seat1: 0.15 },
        { Command: "PotAward", Pot: 1, Board: 1, Seat3: 0.08, Seat1: 0.07 },
      ],
      check: (m) => {
        assert.equal(m.pots[0], 0, "no pot label is left over");
        assert.equal(m.total, 0);
        assert.deepEqual([m.seats[1].won, m.seats[3].won].map((x) => Math.round(x * 100)), [22, 8]);
      },
    },
    {
      // Each pot's announcement in turn; a player's line worded like the dealer's is chat.
      name: "the result of a main and a side pot",
      packets: [
        { Command: "Table", Table: "T", Seats: 3, Player: ["Ann", "", "Ben"], Chips: [0, "", 50], Bet: [0, "", 0],
          Action: [0, "", 0], Pot: [40, 20, 0, 0, 0, 0, 0, 0, 0], Total: 60, Board: [0, 0, 0, 0, 0], Board2: [0, 0, 0, 0, 0] },
        { Command: "Chat", Player: "Dealer", Text: "Ann shows [Ah Ad] (a Pair of Aces)" },
        { Command: "Chat", Player: "Ben", Text: "Ben wins Side Pot (1000) with luck" },
        { Command: "Chat", Player: "Dealer", Text: "Ann wins Main Pot (40) with a Pair of Aces" },
        { Command: "PotAward", Pot: 1, Board: 1, Seat1: 40 },
        { Command: "Chat", Player: "Dealer", Text: "Ben wins Side Pot 1 (20.50) with a Pair of Kings" },
        { Command: "PotAward", Pot: 2, Board: 1, Seat3: 20 },
      ],
      check: (m) => assert.deepEqual(m.resultLines("Dealer"), ["Ann wins Main Pot (40) with a Pair of Aces", "Ben wins Side Pot 1 (20.50) with a Pair of Kings"]),
    },
    {
      name: "Courchevel's first board card before the betting",
      packets: [{ Command: "PreFlop", Board1: 52 }],
      check: (m) => assert.equal(shown(m.board[0]), "As"),
    },
    {
      name: "an action shows for its time, then the lasting one",
      packets: [{ Command: "ActionChips", Seat: 3, Chips: 60, Time: 2000, Action1: "All-in", Action2: "Raise", Sound: "Bet" }],
      check: (m, events) => {
        assert.equal(m.seats[3].chips, 60);
        assert.equal(m.seatActionText(3), "Raise");
        assert.equal(m.endFlashes(), false);
        m.now = () => 3500;
        assert.equal(m.seatActionText(3), "All-in");
        // Its end is told once, so that the table is drawn again around the lasting text.
        assert.deepEqual([m.endFlashes(), m.endFlashes(), m.seatActionText(3)], [true, false, "All-in"]);
        assert.deepEqual(events.filter((e) => e.kind === "sound").map((e) => e.name), ["bet"]);
      },
    },
    {
      name: "a passing action ending on the same word asks for no redraw",
      packets: [{ Command: "ActionChips", Seat: 2, Chips: 0, Time: 2000, Action1: "All-in", Action2: "All-in" }],
      check: (m) => {
        m.now = () => 3500;
        assert.deepEqual([m.endFlashes(), m.seatActionText(2)], [false, "All-in"]);
      },
    },
    {
      // Added chips are paid from the account: the client asks for its balance again.
      name: "chips added to the owner's stack, and only his",
      packets: [
        { Command: "ActionChips", Seat: 3, Chips: 200, Time: 2000, Action1: "", Action2: "Rebuy" },
        { Command: "ActionChips", Seat: 1, Chips: 80, Time: 2000, Action1: "Bet", Action2: "Bet" },
        { Command: "ActionChips", Seat: 1, Chips: 200, Time: 2000, Action1: "", Action2: "Rebuy" },
      ],
      check: (m, events) => assert.deepEqual(events.map((e) => e.kind), ["chipsAdded"]),
    },
    {
      name: "the clock after a warning counts down",
      packets: [{ Command: "HotSeat", Seat: 1 }, { Command: "TimeLeft", Seat: 1, Time: 10, Beep: "Yes" }],
      check: (m, events) => {
        assert.equal(m.turn, 1);
        assert.equal(m.secondsLeft(), 10);
        m.now = () => 4200;
        assert.equal(m.secondsLeft(), 7);
        assert.deepEqual(events.map((e) => e.kind), ["myturn", "sound"]);
      },
    },
    {
      name: "a seat reserved from the waiting list",
      packets: [{ Command: "Reserve", Player: "Cat", Seat: 2 }],
      check: (m) => assert.equal(m.seats[2].player, "Cat"),
    },
    {
      name: "the owner folds: his cards go grey, then clear at the next deal",
      packets: [{ Command: "FoldCards", Ghost: "Yes" }, { Command: "FoldCards", Ghost: "No" }],
      check: (m) => assert.deepEqual([m.myFolded, shown(m.myCards)], [false, ""]),
    },
    {
      name: "buttons, their clearing, and the pre-action amount",
      packets: [{ Command: "NextMove", Call: 10 }, { Command: "Buttons", Button1: "Fold", Button2: "Call", Call: 10 }, { Command: "Clear" }],
      check: (m) => assert.deepEqual([m.buttons, m.nextMove], [null, null]),
    },
    {
      name: "tournament: level clock, chop boxes and proposal, end-break vote",
      packets: [
        { Command: "LevelTimer", Level: 4, Timer: 300, Pause: "No" },
        { Command: "ICMChop", Seats: ["Yes", "No", "No"], Caption: "ICM Chop (1/2)" },
        { Command: "ICMChopCalc", Show: "Yes", Payouts: ["60", "40"], Players: ["Ann", "Ben"], Stacks: ["900", "100"], Chops: ["55.20", "44.80"] },
        { Command: "EndBreak", Caption: "End break early (1/2)" },
      ],
      check: (m) => {
        assert.deepEqual([m.levelTimer.level, m.levelTimer.seconds, m.levelTimer.pause], [4, 300, false]);
        assert.deepEqual(m.icmChop, { seats: [true, false, false], caption: "ICM Chop (1/2)" });
        assert.deepEqual(m.chopOffer.chops, ["55.20", "44.80"]);
        assert.equal(m.endBreak.caption, "End break early (1/2)");
        m.apply({ Command: "ICMChopCalc", Show: "No" });
        m.apply({ Command: "ICMChop", Seats: ["No", "No", "No"], Caption: "" });
        assert.deepEqual([m.chopOffer, m.icmChop], [null, null]);
      },
    },
    {
      name: "a packet for nothing the model knows changes nothing",
      packets: [{ Command: "Bet", Seat: 11, Bet: 5 }, { Command: "Cards", Seat: 0, Card1: 5 }, { Command: "NoSuchThing" }],
      check: (m) => assert.deepEqual([m.seats[1].bet, m.seats[3].bet, m.total], [10, 20, 60]),
    },
  ];
  for (const c of cases) {
    const m = midHand();
    const events = [];
    for (const p of c.packets) events.push(...m.apply({ Table: "T", Type: "R", ...p }));
    try {
      c.check(m, events);
    } catch (e) {
      e.message = c.name + ": " + e.message;
      throw e;
    }
  }
});

test("a seat's lasting action: the full state's until an action packet names one", () => {
  const text = makeText();
  const m = midHand();
  m.apply({ Command: "Table", Table: "T", Type: "R", Seats: 3, Player: ["Ann", "", "Ben"], Chips: [90, "", 80], Bet: [0, "", 0], Action: [16, "", 2] });
  assert.deepEqual([m.seatActionText(1, text), m.seatActionText(3, text)], ["Sitting Out", "All-in"]);
  m.apply({ Command: "ActionChips", Table: "T", Type: "R", Seat: 3, Chips: 80, Time: 0, Action1: "", Action2: "" });
  assert.equal(m.seatActionText(3, text), "");
  assert.equal(m.seatActionText(1, text), "Sitting Out");
});
