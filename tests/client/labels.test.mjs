import { test } from "node:test";
import assert from "node:assert/strict";
import { parseLabels, labelsNote } from "../../client/src/account.js";

const ten = (...names) => Array.from({ length: 10 }, (_, i) => names[i] || "");

test("the colour labels read from the array the API writes and from the older '|' text", () => {
  const cases = [
    ['["","Fish","","Shark"]', ten("Fish", "", "Shark")],
    ['["","a","b","c","d","e","f","g","h","i","j"]', ten(..."abcdefghij")],
    ["Fish||Shark", ten("Fish", "", "Shark")],
    ["[Fish]|Shark", ten("[Fish]", "Shark")],
    ['["",1,"x"]', ten("", "x")],
    ["", ten()],
  ];
  for (const [note, want] of cases) assert.deepEqual(parseLabels(note), want, note);
});

test("the colour labels are written as that array and read back as typed", () => {
  assert.equal(labelsNote(ten("Fish", "", " Shark ")), '["","Fish","","Shark","","","","","","",""]');
  assert.equal(labelsNote(ten()), "", "no names: the note goes");
  const odd = ten('say "hi"', "a|b", "back\\slash", "Ünï");
  assert.deepEqual(parseLabels(labelsNote(odd)), odd);
  // Names that escape to more than a note holds are shortened, never cut into broken JSON.
  const quotes = ten(...Array(10).fill('"'.repeat(20)));
  const note = labelsNote(quotes);
  assert.ok(note.length <= 250, String(note.length));
  assert.ok(parseLabels(note).every((n) => /^"+$/.test(n) && n.length >= 10));
});
