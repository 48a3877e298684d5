import { test } from "node:test";
import assert from "node:assert/strict";
import { GridModel, initRows, LogBuffer, splitLogLine, compareCells } from "../../console/src/gridmodel.js";

function ringModel() {
  const m = new GridModel({ keyColumn: "Name" });
  m.setColumns(["Name", "Status", "Seats"], ["No", "No", "Yes"], ["Yes", "Yes", "No"], ["200", "", "80"]);
  m.load(initRows({ Count: 2, Values1: ["Alpha", "Offline", "9"], Values2: ["Beta", "Playing: 3", "6"] }));
  return m;
}
const snapshot = (m) => m.view().map((r) => [r.key, r.cells.Status, r.cells.Seats]);

test("columns come from the parallel arrays", () => {
  const m = ringModel();
  assert.deepEqual(m.columns.map((c) => [c.name, c.num, c.show, c.width]),
    [["Name", false, true, 200], ["Status", false, true, 125], ["Seats", true, false, 80]]);
  assert.deepEqual(m.fieldsText(), ["Name|Yes|200", "Status|Yes|125", "Seats|No|80"]);
});

test("pushes merge into the list", () => {
  const cases = [
    { name: "Add appends", pushes: [{ action: "Add", key: "Gamma", cells: { Name: "Gamma", Status: "Offline", Seats: "10" } }],
      want: [["Alpha", "Offline", "9"], ["Beta", "Playing: 3", "6"], ["Gamma", "Offline", "10"]] },
    { name: "Ref replaces the row in place", pushes: [{ action: "Ref", key: "Alpha", cells: { Name: "Alpha", Status: "Playing: 2", Seats: "9" } }],
      want: [["Alpha", "Playing: 2", "9"], ["Beta", "Playing: 3", "6"]] },
    { name: "Ref naming some columns keeps the rest", pushes: [{ action: "Ref", key: "Beta", cells: { Status: "Paused: 3" } }],
      want: [["Alpha", "Offline", "9"], ["Beta", "Paused: 3", "6"]] },
    { name: "Ref of an unknown row adds it", pushes: [{ action: "Ref", key: "Zed", cells: { Name: "Zed", Status: "Offline", Seats: "2" } }],
      want: [["Alpha", "Offline", "9"], ["Beta", "Playing: 3", "6"], ["Zed", "Offline", "2"]] },
    { name: "Add of a known row does not duplicate it", pushes: [{ action: "Add", key: "Beta", cells: { Name: "Beta", Status: "Offline", Seats: "6" } }],
      want: [["Alpha", "Offline", "9"], ["Beta", "Offline", "6"]] },
    { name: "Del removes; Del of an unknown row is ignored", pushes: [{ action: "Del", key: "Alpha" }, { action: "Del", key: "Nobody" }],
      want: [["Beta", "Playing: 3", "6"]] },
    { name: "array values follow the column order", pushes: [{ action: "Ref", key: "Alpha", cells: ["Alpha", "Waiting: 1/2", "9"] }],
      want: [["Alpha", "Waiting: 1/2", "9"], ["Beta", "Playing: 3", "6"]] },
    { name: "unknown actions change nothing", pushes: [{ action: "Refresh", key: "Alpha", cells: { Status: "x" } }],
      want: [["Alpha", "Offline", "9"], ["Beta", "Playing: 3", "6"]] },
  ];
  for (const c of cases) {
    const m = ringModel();
    for (const p of c.pushes) m.apply(p);
    assert.deepEqual(snapshot(m), c.want, c.name);
  }
});

test("Pause holds pushes back and Resume applies them in order, redrawing once", () => {
  const m = ringModel();
  let redraws = 0;
  m.onChange(() => redraws++);
  m.apply({ action: "Pause", key: "*" });
  m.apply({ action: "Ref", key: "Alpha", cells: { Status: "Playing: 1" } });
  m.apply({ action: "Del", key: "Beta" });
  m.apply({ action: "Add", key: "Beta", cells: { Name: "Beta", Status: "Offline", Seats: "6" } });
  assert.deepEqual(snapshot(m), [["Alpha", "Offline", "9"], ["Beta", "Playing: 3", "6"]], "nothing shows while paused");
  assert.equal(redraws, 0);
  m.apply({ action: "Resume", key: "*" });
  assert.deepEqual(snapshot(m), [["Alpha", "Playing: 1", "9"], ["Beta", "Offline", "6"]]);
  assert.equal(redraws, 1);
  m.apply({ action: "Ref", key: "Alpha", cells: { Status: "Offline" } });
  assert.equal(m.rows.get("Alpha").cells.Status, "Offline", "after Resume pushes apply at once");
});

test("a new Init list replaces rows, ends a pause and keeps only selections that still exist", () => {
  const m = ringModel();
  m.select("Alpha");
  m.select("Beta", { toggle: true });
  m.apply({ action: "Pause", key: "*" });
  m.load(initRows({ Count: 1, Values1: ["Beta", "Offline", "6"] }));
  assert.deepEqual(m.selectedKeys(), ["Beta"]);
  assert.equal(m.paused, false);
  m.apply({ action: "Del", key: "Beta" });
  assert.deepEqual(m.selectedKeys(), [], "a deleted row leaves the selection");
});

test("sorting treats amounts and counts as numbers, filtering looks at shown columns", () => {
  const m = new GridModel({ keyColumn: "Player" });
  m.setColumns(["Player", "Balance", "Secret"], ["No", "Yes", "No"], ["Yes", "Yes", "No"]);
  m.load(initRows({ Count: 4, Values1: ["bob", "1,200.00", "x"], Values2: ["Al", "95.50", "findme"], Values3: ["cy", "?", "x"], Values4: ["Dee", "-3.00", "x"] }));
  m.setSort("Balance");
  assert.deepEqual(m.view().map((r) => r.key), ["Dee", "Al", "bob", "cy"], "unreadable values sort last");
  m.setSort("Balance");
  assert.deepEqual(m.view().map((r) => r.key), ["cy", "bob", "Al", "Dee"]);
  m.setSort("Player");
  assert.deepEqual(m.view().map((r) => r.key), ["Al", "bob", "cy", "Dee"], "names sort without regard to case");
  m.setFilter("findme");
  assert.deepEqual(m.view().map((r) => r.key), [], "hidden columns are not searched");
  m.setFilter("1,2");
  assert.deepEqual(m.view().map((r) => r.key), ["bob"]);
  assert.equal(compareCells("Playing: 10", "Playing: 9", true) > 0, true);
});

test("rows without a readable key column keep distinct keys", () => {
  const m = new GridModel({ keyColumn: "Name" });
  m.setColumns(["Name"]);
  m.load(initRows({ Count: 2, Values1: ["?"], Values2: ["?"] }));
  assert.equal(m.size, 2);
});

test("log buffer keeps the newest lines up to its limit", () => {
  const b = new LogBuffer(3);
  const seen = [];
  b.onChange((_, e) => seen.push(e.dropped ?? "reset"));
  b.load(["1", "2", "3", "4"]);
  assert.deepEqual(b.lines, ["2", "3", "4"]);
  b.add("5");
  assert.deepEqual(b.lines, ["3", "4", "5"]);
  b.setMax(2);
  assert.deepEqual(b.lines, ["4", "5"]);
  b.setMax(0);
  assert.equal(b.max, 2, "a zero limit from the server is ignored");
  assert.deepEqual(seen, ["reset", 1, 1]);
  // Lines keep their numbers while older ones drop away, so a view can remove exactly those.
  assert.equal(b.base, 3);
  b.add("6");
  assert.deepEqual([b.base, b.lines], [4, ["5", "6"]]);
  b.load(["x"]);
  assert.equal(b.base, 0);
});

test("log lines split into time, category and text; the text may hold bars", () => {
  const cases = [
    ["2026-01-02 10:11|Admin|ServerStart from A-00000001 (Administrator)", true, ["2026-01-02 10:11", "Admin", "ServerStart from A-00000001 (Administrator)"]],
    ["2026-01-02 10:11|Chat|a|b|c", true, ["2026-01-02 10:11", "Chat", "a|b|c"]],
    ["2026-01-02 10:11|Something failed|badly", false, ["2026-01-02 10:11", "", "Something failed|badly"]],
    ["no bars at all", true, ["", "", "no bars at all"]],
  ];
  for (const [line, cat, want] of cases) {
    const l = splitLogLine(line, cat);
    assert.deepEqual([l.date, l.category, l.text], want, line);
  }
});
