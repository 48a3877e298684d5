import { test } from "node:test";
import assert from "node:assert/strict";
import {
  propEditor, settingEditor, rakeToAmounts, amountsToRake, blindsToLines, linesToBlinds, validBlinds,
  payoutToLines, linesToPayout, mixToSet, setToMix, listToLines, linesToList, checkValue, dateToInput, inputToDate, splitPick,
} from "../../console/src/editors.js";

test("every property type has its editor", () => {
  const table = {
    ptStr: "text", ptMemo: "memo", ptInt: "int", ptCur: "currency", ptPick: "pick", ptMix: "mix", ptDate: "date",
    ptRake: "rake", ptBlinds: "blinds", ptPayout: "payout", ptColor: "color", ptHash: "hash", ptFile: "file", ptAP: "profile",
  };
  for (const [type, kind] of Object.entries(table)) assert.equal(propEditor(type), kind, type);
  assert.equal(propEditor("?"), "text", "an unknown type is edited as text");
});

test("every setting edit type has its editor", () => {
  const table = [
    ["Bool", {}, "bool"], ["Color", {}, "color"], ["Currency", {}, "currency"], ["File", {}, "file"], ["Folder", {}, "folder"],
    ["Graphic", {}, "graphic"], ["Hash", {}, "hash"], ["Lookup", {}, "lookup"], ["Memo", {}, "memo"], ["Memo", { isList: true }, "list"],
    ["None", {}, "none"], ["Pick", {}, "pick"], ["Text", {}, "text"], ["Text", { isList: true }, "text"],
  ];
  for (const [type, opt, kind] of table) assert.equal(settingEditor(type, opt), kind, type + JSON.stringify(opt));
});

test("rake tables expand to nine amounts and fold back to the server's short form", () => {
  const cases = [
    ["5,5,3", ["5", "5", "3", "3", "3", "3", "3", "3", "3"], "5,5,3"],
    ["0.25", Array(9).fill("0.25"), "0.25"],
    ["", Array(9).fill("0"), "0"],
    ["1,2,3,4,5,6,7,8,9", ["1", "2", "3", "4", "5", "6", "7", "8", "9"], "1,2,3,4,5,6,7,8,9"],
    ["1.00,1,2", ["1.00", "1", "2", "2", "2", "2", "2", "2", "2"], "1.00,1,2"],
  ];
  for (const [text, amounts, back] of cases) {
    assert.deepEqual(rakeToAmounts(text), amounts, text);
    assert.equal(amountsToRake(amounts), back, text);
  }
  assert.equal(amountsToRake(["1.00", "1", "1", "2", "2", "2", "2", "2", "2.00"]), "1.00,1,1,2", "equal amounts in another spelling fold too");
});

test("structures: one level or range a line in the editor", () => {
  assert.equal(blindsToLines("10/20/0, 15/30/0"), "10/20/0\n15/30/0");
  assert.equal(linesToBlinds("10/20/0\r\n\n 15/30/0 \n"), "10/20/0, 15/30/0");
  assert.equal(payoutToLines("1-4, 100.00|5-7, 65.00, 35.00"), "1-4, 100.00\n5-7, 65.00, 35.00");
  assert.equal(linesToPayout("1-4, 100.00\n\n5-7, 65.00, 35.00\n"), "1-4, 100.00|5-7, 65.00, 35.00");
  for (const [t, ok] of [["10/20/0, 15/30/5", true], ["", false], ["10/20", false], ["10/20/0,15/30/0", false], ["a/b/c", false]])
    assert.equal(validBlinds(t), ok, t);
});

test("mixed-game lists keep the pick list's order", () => {
  const pick = "Limit Hold'em|Pot Limit Omaha|Razz";
  assert.deepEqual([...mixToSet("Razz, Limit Hold'em")], ["Razz", "Limit Hold'em"]);
  assert.equal(setToMix(new Set(["Razz", "Limit Hold'em"]), pick), "Limit Hold'em,Razz");
  assert.deepEqual(splitPick(""), []);
  assert.deepEqual(splitPick(["a", "b"]), ["a", "b"]);
});

test("list settings: comma lists and line lists both edit one entry a line", () => {
  assert.equal(listToLines("10.0.0.1, 192.168.*", true), "10.0.0.1\n192.168.*");
  assert.equal(linesToList("10.0.0.1\n\n192.168.* \n", true), "10.0.0.1, 192.168.*");
  assert.equal(listToLines("damn\r\nheck", false), "damn\nheck");
  assert.equal(linesToList("damn\nheck\n", false), "damn\r\nheck");
});

test("values are checked before they are sent", () => {
  const cases = [
    ["int", "12", true], ["int", "-3", true], ["int", "1.5", false], ["int", "", false],
    ["currency", "1,000.50", true], ["currency", "5", true], ["currency", "1.234", false], ["currency", "abc", false],
    ["date", "2026-12-31 23:59", true], ["date", "0000-00-00 00:00", true], ["date", "2026-12-31", false],
    ["color", "#A0b1C2", true], ["color", "", true], ["color", "red", false],
    ["blinds", "10/20/0", true], ["blinds", "10-20", false],
    ["text", "anything <b>", true],
  ];
  for (const [kind, v, ok] of cases) assert.equal(checkValue(kind, v) === "", ok, kind + " " + JSON.stringify(v));
});

test("date texts and the browser's date-time input", () => {
  assert.equal(dateToInput("2026-05-06 07:08"), "2026-05-06T07:08");
  assert.equal(dateToInput("0000-00-00 00:00"), "");
  assert.equal(inputToDate("2026-05-06T07:08"), "2026-05-06 07:08");
  assert.equal(inputToDate(""), "0000-00-00 00:00");
});
