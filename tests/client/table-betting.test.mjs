// The action buttons and raise control built from "Buttons" packets of each limit type, the
// presets, the rounding of typed amounts, and the pre-selected actions.
import { test } from "node:test";
import assert from "node:assert/strict";
import { actionControls, clampRaise, presetAmount, preActionButton, preActions } from "../../client/src/table/betting.js";
import { makeText } from "../../client/src/table/texts.js";
import { formatAmount, wireAmount } from "../../client/src/table/format.js";
import { parseAmount } from "../../client/src/format.js";

const text = makeText();
const base = {
  Button1: "", Button2: "", Button3: "", Button4: "", Preflop: false, BringIn: 0, Call: 0,
  MinRaise: 0, MaxRaise: 0, IncRaise: 0, Multiple: 0.01, BB: 0, Bet: 0, Pot: 0, TimeBank: 0,
};
const presets = { pre: ["3bb", "4bb", "5bb", "Pot"], post: ["33%", "50%", "67%", "Pot"] };

function controls(fields, limit) {
  return actionControls({ ...base, ...fields }, { text, format: (x) => formatAmount(x), limit, presets });
}

test("buttons and raise control per limit type", () => {
  const cases = [
    {
      name: "no limit, facing the big blind pre-flop",
      limit: "no",
      b: { Button1: "Fold", Button2: "Call", Button3: "Raise", Preflop: true, Call: 1, MinRaise: 4, MaxRaise: 100, IncRaise: 2, BB: 2, Bet: 1, Pot: 3 },
      labels: ["Fold", "Call 1", "Raise to 4"],
      raise: { min: 4, max: 100, step: 0.01, big: 2 },
      // 3bb, 4bb, 5bb, pot: bet 1 + call 1 + pot (3 + 1) = 6
      presets: [6, 8, 10, 6],
    },
    {
      name: "no limit, first to bet after the flop",
      limit: "no",
      b: { Button1: "Fold", Button2: "Check", Button3: "Bet", Call: 0, MinRaise: 2, MaxRaise: 98, IncRaise: 2, BB: 2, Bet: 0, Pot: 12 },
      labels: ["Fold", "Check", "Bet 2"],
      raise: { min: 2, max: 98, step: 0.01, big: 2 },
      presets: [3.96, 6, 8.04, 12],
    },
    {
      name: "no limit, a short stack can only go all in",
      limit: "no",
      b: { Button1: "Fold", Button2: "Call", Button3: "Raise", Call: 10, MinRaise: 14, MaxRaise: 14, IncRaise: 2, BB: 2, Bet: 0, Pot: 20 },
      labels: ["Fold", "Call 10", "Raise to 14"],
      raise: null,
    },
    {
      name: "pot limit: the pot preset is the maximum",
      limit: "pot",
      b: { Button1: "Fold", Button2: "Call", Button3: "Raise", Call: 4, MinRaise: 8, MaxRaise: 20, IncRaise: 2, BB: 2, Bet: 0, Pot: 12 },
      labels: ["Fold", "Call 4", "Raise to 8"],
      raise: { min: 8, max: 20, step: 0.01, big: 2 },
      // 33% of (12 + 4) above the call of 4 = 9.28; pot 4 + 12 + 4 = 20
      presets: [9.28, 12, 14.72, 20],
    },
    {
      name: "cap limit: the maximum stops at the cap",
      limit: "cap",
      b: { Button1: "Fold", Button2: "Check", Button3: "Bet", MinRaise: 2, MaxRaise: 30, IncRaise: 2, BB: 2, Pot: 50 },
      labels: ["Fold", "Check", "Bet 2"],
      raise: { min: 2, max: 30, step: 0.01, big: 2 },
      presets: [16.5, 25, 30, 30],
    },
    {
      name: "fixed limit: one set bet",
      limit: "fixed",
      b: { Button1: "Fold", Button2: "Call", Button3: "Raise", Call: 2, MinRaise: 4, MaxRaise: 4, Multiple: 0.01 },
      labels: ["Fold", "Call 2", "Raise to 4"],
      raise: null,
    },
    {
      name: "fixed limit stud with an open pair: small or big bet",
      limit: "fixed",
      b: { Button1: "Fold", Button2: "Check", Button3: "Bet", Button4: "Bet", MinRaise: 2, MaxRaise: 4, IncRaise: 2 },
      labels: ["Fold", "Check", "Bet 2", "Bet 4"],
      raise: null,
    },
    {
      name: "stud bring-in: bring in or complete",
      limit: "fixed",
      b: { Button1: "Bring", Button3: "Bet", BringIn: 1, MinRaise: 2, MaxRaise: 2, IncRaise: 0 },
      labels: ["Bring in 1", "Bet 2"],
      raise: null,
    },
    {
      name: "readiness prompt and the time bank",
      limit: "no",
      b: { Button1: "Wait", Button2: "Ready", TimeBank: 0 },
      labels: ["Wait for BB", "Ready"],
      raise: null,
    },
    {
      name: "show or muck, run it once or twice",
      limit: "no",
      b: { Button1: "Show", Button3: "Muck" },
      labels: ["Show", "Muck"],
      raise: null,
    },
  ];
  for (const c of cases) {
    const r = controls(c.b, c.limit);
    assert.deepEqual(r.buttons.map((b) => b.label), c.labels, c.name);
    if (!c.raise) {
      assert.equal(r.raise, null, c.name);
      continue;
    }
    assert.deepEqual({ min: r.raise.min, max: r.raise.max, step: r.raise.step, big: r.raise.big }, c.raise, c.name);
    assert.deepEqual(r.raise.presets.map((p) => p.amount), c.presets, c.name);
  }
});

test("the fixed-limit double bet buttons carry their own amounts", () => {
  const r = controls({ Button1: "Fold", Button2: "Check", Button3: "Bet", Button4: "Bet", MinRaise: 2, MaxRaise: 4 }, "fixed");
  assert.deepEqual(r.buttons.filter((b) => b.kind === "raise").map((b) => [b.slot, b.amount]), [[3, 2], [4, 4]]);
  const time = controls({ Button1: "Fold", Button2: "Call", Call: 5, TimeBank: 30 }, "no");
  assert.equal(time.timeBank, 30);
});

test("typed raise amounts are rounded to the chip and kept between minimum and maximum", () => {
  const raise = { min: 4, max: 97.5, step: 0.25 };
  const cases = [
    [3, 4], [4, 4], [10.3, 10.25], [10.26, 10.25], [97.4, 97.25], [97.5, 97.5], [500, 97.5],
    [NaN, 4], ["abc", 4],
  ];
  for (const [input, want] of cases) assert.equal(clampRaise(input, raise), want, String(input));
  // Whole-chip tables: 0.1 + 0.2 style drift never leaves a fraction.
  assert.equal(clampRaise(7.000000001, { min: 2, max: 100, step: 1 }), 7);
});

test("presets of the settings pick lists", () => {
  const b = { ...base, Call: 2, Bet: 2, Pot: 6, BB: 2, MinRaise: 6, MaxRaise: 200 };
  const cases = [["Min", 6], ["Max", 200], ["2½bb", 5], ["3½bb", 7], ["6bb", 12], ["Pot", 12], ["50%", 8], ["20%", 5.6], ["Huge", NaN]];
  for (const [p, want] of cases) {
    const got = presetAmount(p, b);
    if (Number.isNaN(want)) assert.ok(Number.isNaN(got), p);
    else assert.ok(Math.abs(got - want) < 1e-9, p + " gave " + got);
  }
});

test("a pre-selected action clicks only what still fits the turn", () => {
  const facing = (call) => ({ ...base, Button1: "Fold", Button2: "Call", Button3: "Raise", Call: call });
  const free = { ...base, Button1: "Fold", Button2: "Check", Button3: "Bet" };
  const cases = [
    ["CheckFold", 0, free, "Check"],
    ["CheckFold", 0, facing(4), "Fold"],
    ["Check", 0, free, "Check"],
    ["Check", 0, facing(4), ""],
    ["CallAnyCheck", 0, facing(40), "Call"],
    ["Fold", 4, facing(8), "Fold"],
    ["Fold", 4, free, "Check"],
    ["Call", 4, facing(4), "Call"],
    ["Call", 4, facing(12), ""],
    ["CallAny", 4, facing(12), "Call"],
    ["", 4, facing(4), ""],
  ];
  for (const [choice, armed, b, want] of cases) assert.equal(preActionButton(choice, armed, b), want, choice + " " + JSON.stringify(b.Call));
  assert.deepEqual(preActions(0), ["CheckFold", "Check", "CallAnyCheck"]);
  assert.deepEqual(preActions(3), ["Fold", "Call", "CallAny"]);
});

test("amounts are written and read with the player's decimal mark", () => {
  const cases = [
    [1234.5, true, "1,234.50"], [1234.5, false, "1.234,50"], [2, true, "2"], [0.05, true, "0.05"],
    [-3.1, true, "-3.10"], [1000000, true, "1,000,000"],
  ];
  for (const [v, usa, want] of cases) assert.equal(formatAmount(v, usa), want);
  assert.equal(parseAmount("1,234.50", true), 1234.5);
  assert.equal(parseAmount("1.234,50", false), 1234.5);
  assert.equal(parseAmount("12,5", false), 12.5);
  assert.ok(Number.isNaN(parseAmount("12x", true)));
  assert.ok(Number.isNaN(parseAmount("", true)));
  assert.equal(wireAmount(10.25), "10.25");
  assert.equal(wireAmount(10), "10");
  assert.equal(wireAmount(0.1 + 0.2), "0.30");
});
