import { test } from "node:test";
import assert from "node:assert/strict";
import { formatNumber, formatMoney, parseAmount, formatUtcTime } from "../../client/src/format.js";
import { setLanguagePacket, t, tOr, bare } from "../../client/src/texts.js";

test("amounts show grouped with the player's decimal mark", () => {
  const cases = [
    [1234.5, true, "1,234.50"],
    [1234.5, false, "1.234,50"],
    [1000000, true, "1,000,000"],
    ["2000", true, "2,000"],
    [0, true, "0"],
    [-1500.25, true, "-1,500.25"],
    [0.05, false, "0,05"],
    ["0.1000", true, "0.10"],
    [12.3456, true, "12.3456"],
    ["", true, ""],
    ["n/a", true, "n/a"],
  ];
  for (const [v, usa, want] of cases) assert.equal(formatNumber(v, usa), want, `${v} ${usa}`);
});

test("money goes into the currency mask", () => {
  assert.equal(formatMoney(1500, "$%1%"), "$1,500");
  assert.equal(formatMoney(2.5, "%1% EUR", false), "2,50 EUR");
  assert.equal(formatMoney(10, ""), "10");
  assert.equal(formatMoney(10, "no placeholder"), "10");
});

test("typed amounts read in either format; junk is NaN", () => {
  const cases = [
    ["1,234.50", true, 1234.5],
    ["1.234,50", false, 1234.5],
    [" 25 ", true, 25],
    ["0.5", true, 0.5],
    ["abc", true, NaN],
    ["", true, NaN],
    ["1.2.3", true, NaN],
    ["-5", true, -5],
    ["12.", true, 12],
    [".5", true, 0.5],
    ["12,", false, 12],
    [".", true, NaN],
    ["-", true, NaN],
    ["1-2", true, NaN],
  ];
  for (const [text, usa, want] of cases) {
    const got = parseAmount(text, usa);
    if (Number.isNaN(want)) assert.ok(Number.isNaN(got), text);
    else assert.equal(got, want, text);
  }
});

test("server UTC times show in local time", () => {
  const d = new Date(Date.UTC(2026, 0, 2, 15, 4, 0));
  const pad = (n) => String(n).padStart(2, "0");
  assert.equal(formatUtcTime("2026-01-02 15:04:00"), pad(d.getHours()) + ":" + pad(d.getMinutes()));
  assert.match(formatUtcTime("2026-01-02 15:04:00", true), /^\d{1,2}:\d{2} (am|pm)$/);
  assert.equal(formatUtcTime("garbage"), "garbage");
});

test("texts come from the Language packet with placeholders filled", () => {
  setLanguagePacket({ Command: "Language", Language: 2, Languages: 3, FontFamily: "Arial", TransferPrompt: "Transfer %1% chips to %2% (%3% from %4%) ?", LoginName: "Player name:", Empty: "" });
  assert.equal(t("TransferPrompt", "5", "bob", "Bob B", "Paris"), "Transfer 5 chips to bob (Bob B from Paris) ?");
  assert.equal(t("Missing"), "Missing");
  assert.equal(tOr("Empty", "fallback"), "fallback");
  assert.equal(t("Command"), "Command", "packet fields are not texts");
  assert.equal(bare(t("LoginName")), "Player name");
  assert.equal(bare("Log In..."), "Log In");
});
