// The rows of one live list: filled by the view's Init answer, then kept current by the
// server's Add/Ref/Del pushes. "Pause" holds pushes back until "Resume", so a bulk change
// on the server redraws the list once instead of once per row.

export class GridModel {
  constructor({ keyColumn = null } = {}) {
    this.keyColumn = keyColumn;
    this.columns = [];     // {name, num, show, width}
    this.rows = new Map(); // key -> {key, cells: {column: text}}
    this.order = [];       // insertion order of keys
    this.paused = false;
    this.held = [];
    this.sort = { column: null, desc: false };
    this.filter = "";
    this.selected = new Set();
    this.listeners = new Set();
    this.version = 0;
    this.loaded = false;
  }

  onChange(fn) { this.listeners.add(fn); return () => this.listeners.delete(fn); }
  changed() { this.version++; for (const fn of this.listeners) fn(this); }

  // Columns from the parallel arrays the grid packets carry.
  setColumns(fields, numbers = [], show = [], widths = []) {
    this.columns = fields.map((name, i) => ({
      name,
      num: numbers[i] === "Yes",
      show: show.length ? show[i] !== "No" : true,
      width: Number(widths[i]) > 0 ? Number(widths[i]) : 125,
    }));
  }

  keyOf(cells, fallback) {
    if (this.keyColumn && cells[this.keyColumn] !== undefined && cells[this.keyColumn] !== "?")
      return cells[this.keyColumn];
    return fallback;
  }

  cellsFromArray(values) {
    const cells = {};
    this.columns.forEach((c, i) => { cells[c.name] = values[i] === undefined ? "" : String(values[i]); });
    return cells;
  }

  // The whole list, as an Init answer gives it; replaces what was there.
  load(list) {
    this.rows.clear();
    this.order = [];
    this.held = [];
    this.paused = false;
    list.forEach((entry, i) => {
      const cells = Array.isArray(entry.cells) ? this.cellsFromArray(entry.cells) : { ...entry.cells };
      const key = entry.key !== undefined ? entry.key : this.keyOf(cells, "#" + (i + 1));
      if (!this.rows.has(key)) this.order.push(key);
      this.rows.set(key, { key, cells });
    });
    for (const k of [...this.selected]) if (!this.rows.has(k)) this.selected.delete(k);
    this.loaded = true;
    this.changed();
  }

  // One push: {action, key, cells} where cells is an object or a column-ordered array.
  apply(push) {
    const action = push.action;
    if (action === "Pause") { this.paused = true; return; }
    if (action === "Resume") {
      this.paused = false;
      const held = this.held;
      this.held = [];
      for (const p of held) this.applyOne(p);
      this.changed();
      return;
    }
    if (this.paused) { this.held.push(push); return; }
    if (this.applyOne(push)) this.changed();
  }

  applyOne({ action, key, cells }) {
    if (action === "Del") {
      if (!this.rows.delete(key)) return false;
      this.order = this.order.filter((k) => k !== key);
      this.selected.delete(key);
      return true;
    }
    if (action !== "Add" && action !== "Ref") return false;
    const next = Array.isArray(cells) ? this.cellsFromArray(cells) : { ...(cells || {}) };
    const row = this.rows.get(key);
    if (row) {
      // A push that names only some columns keeps the others.
      row.cells = { ...row.cells, ...next };
    } else {
      this.rows.set(key, { key, cells: next });
      this.order.push(key);
    }
    return true;
  }

  get size() { return this.rows.size; }

  // The rows to show: filtered on the shown columns, then sorted.
  view() {
    let list = this.order.map((k) => this.rows.get(k));
    const f = this.filter.trim().toLowerCase();
    if (f) {
      const shown = this.columns.filter((c) => c.show).map((c) => c.name);
      const names = shown.length ? shown : Object.keys(list[0] ? list[0].cells : {});
      list = list.filter((r) => names.some((n) => String(r.cells[n] ?? "").toLowerCase().includes(f)) ||
                               String(r.key).toLowerCase().includes(f));
    }
    const { column, desc } = this.sort;
    if (column) {
      const col = this.columns.find((c) => c.name === column);
      const num = col ? col.num : false;
      list = list.slice().sort((a, b) => {
        const r = compareCells(a.cells[column], b.cells[column], num);
        return desc ? -r : r;
      });
    }
    return list;
  }

  setSort(column) {
    if (this.sort.column === column) this.sort.desc = !this.sort.desc;
    else this.sort = { column, desc: false };
    this.changed();
  }

  setFilter(text) { this.filter = text; this.changed(); }

  select(key, { toggle = false, only = true } = {}) {
    if (toggle) {
      if (this.selected.has(key)) this.selected.delete(key); else this.selected.add(key);
    } else {
      if (only) this.selected.clear();
      this.selected.add(key);
    }
    this.changed();
  }

  clearSelection() { this.selected.clear(); this.changed(); }
  selectedKeys() { return this.order.filter((k) => this.selected.has(k)); }

  // The layout as the grid commands want it back: "name|show|width" per column.
  fieldsText() {
    return this.columns.map((c) => `${c.name}|${c.show ? "Yes" : "No"}|${Math.round(c.width)}`);
  }
}

// Amounts come as "1,234.50", counts as "12", statuses as "Playing: 3".
export function numberOf(text) {
  const m = String(text ?? "").replace(/,/g, "").match(/-?\d+(\.\d+)?/);
  return m ? Number(m[0]) : NaN;
}

export function compareCells(a, b, numeric) {
  if (numeric) {
    const x = numberOf(a), y = numberOf(b);
    if (!Number.isNaN(x) || !Number.isNaN(y)) {
      if (Number.isNaN(x)) return 1;
      if (Number.isNaN(y)) return -1;
      if (x !== y) return x < y ? -1 : 1;
      return 0;
    }
  }
  return String(a ?? "").localeCompare(String(b ?? ""), undefined, { numeric: true, sensitivity: "base" });
}

// The rows of an Init answer: "Values1" .. "Values<Count>".
export function initRows(packet) {
  const n = Number(packet.Count) || 0;
  const rows = [];
  for (let i = 1; i <= n; i++) if (Array.isArray(packet["Values" + i])) rows.push({ cells: packet["Values" + i] });
  return rows;
}

// A capped list of log lines: the newest at the end, the oldest dropped past the limit.
// `base` counts the lines dropped since the last load, so line i is number base + i.
export class LogBuffer {
  constructor(max = 500) { this.max = max > 0 ? max : 500; this.lines = []; this.base = 0; this.listeners = new Set(); }
  onChange(fn) { this.listeners.add(fn); }
  setMax(max) { if (max > 0) { this.max = max; const dropped = this.trim(); if (dropped) this.emit({ dropped }); } }
  load(lines) { this.lines = lines.slice(); this.base = 0; this.trim(); this.emit({ reset: true }); }
  add(line) { this.lines.push(line); const dropped = this.trim(); this.emit({ added: line, dropped }); }
  trim() {
    const over = this.lines.length - this.max;
    if (over <= 0) return 0;
    this.lines.splice(0, over);
    this.base += over;
    return over;
  }
  emit(e) { for (const fn of this.listeners) fn(this, e); }
}

// "date|category|text" (events) or "date|text" (errors).
export function splitLogLine(line, withCategory) {
  const parts = String(line).split("|");
  if (withCategory && parts.length >= 3) return { date: parts[0], category: parts[1], text: parts.slice(2).join("|") };
  if (parts.length >= 2) return { date: parts[0], category: "", text: parts.slice(1).join("|") };
  return { date: "", category: "", text: String(line) };
}
