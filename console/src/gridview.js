// A table over a GridModel: click a header to sort, click a row to select (Ctrl/Shift for
// several), double-click or Enter to open, arrows to move, the filter box to narrow down.
import { el, clear, throttleFrame } from "./dom.js";

const WINDOW_FROM = 300;
const MARGIN = 30;

export class GridView {
  constructor(model, { onOpen, onSelect, cellClass, emptyText = "Nothing to show", keyLabel } = {}) {
    this.model = model;
    this.onOpen = onOpen;
    this.onSelect = onSelect;
    this.cellClass = cellClass;
    this.emptyText = emptyText;
    this.keyLabel = keyLabel;
    this.anchor = null;
    this.table = el("table", { class: "grid" });
    this.thead = el("thead");
    this.tbody = el("tbody");
    this.table.append(this.thead, this.tbody);
    this.el = el("div", { class: "grid-wrap", tabindex: "0" }, this.table);
    this.el.addEventListener("keydown", (e) => this.key(e));
    this.render = throttleFrame(() => this.draw());
    this.rowH = 24;
    this.windowed = false;
    model.onChange(() => this.render());
    // Long lists draw only the rows in sight (and a margin); scrolling draws the rest.
    this.el.addEventListener("scroll", () => { if (this.windowed) this.render(); });
    this.render();
  }

  visibleColumns() {
    const cols = this.model.columns.filter((c) => c.show);
    return cols.length ? cols : this.model.columns;
  }

  draw() {
    const cols = this.visibleColumns();
    const { column, desc } = this.model.sort;
    const head = el("tr", null, cols.map((c) => el("th", {
      class: (c.num ? "num" : "") + (column === c.name ? (desc ? " sort-desc" : " sort-asc") : ""),
      style: { width: c.width + "px", minWidth: Math.min(c.width, 60) + "px" },
      title: "Sort by " + (c.label || c.name),
      onclick: () => this.model.setSort(c.name),
    }, c.label || c.name)));
    clear(this.thead).appendChild(head);
    const rows = this.model.view();
    this.shown = rows;
    const body = document.createDocumentFragment();
    const span = String(Math.max(1, cols.length));
    if (!rows.length) {
      body.appendChild(el("tr", { class: "grid-empty" }, el("td", { colspan: span, text: this.model.size ? "No row matches the filter" : this.model.loaded ? this.emptyText : "Waiting for the server\u2026" })));
    }
    let first = 0, last = rows.length;
    this.windowed = rows.length > WINDOW_FROM;
    if (this.windowed) {
      const inSight = Math.ceil((this.el.clientHeight || 800) / this.rowH);
      first = Math.max(0, Math.floor(this.el.scrollTop / this.rowH) - MARGIN);
      last = Math.min(rows.length, first + inSight + 2 * MARGIN);
      first = Math.max(0, Math.min(first, last - inSight - 2 * MARGIN));
      if (first > 0) body.appendChild(el("tr", { class: "grid-spacer" }, el("td", { colspan: span, style: { height: first * this.rowH + "px" } })));
    }
    for (const r of rows.slice(first, last)) {
      const tr = el("tr", { class: this.model.selected.has(r.key) ? "sel" : "", dataset: { key: r.key } },
        cols.map((c) => {
          const v = r.cells[c.name] ?? "";
          const extra = this.cellClass ? this.cellClass(c.name, v, r) : "";
          return el("td", { class: (c.num ? "num" : "") + (v === "?" ? " hidden-value" : "") + (extra ? " " + extra : ""), text: v, title: v.length > 24 ? v : null });
        }));
      tr.addEventListener("mousedown", (e) => this.click(e, r.key));
      tr.addEventListener("dblclick", () => this.onOpen && this.onOpen(r.key));
      body.appendChild(tr);
    }
    if (this.windowed && last < rows.length) body.appendChild(el("tr", { class: "grid-spacer" }, el("td", { colspan: span, style: { height: (rows.length - last) * this.rowH + "px" } })));
    clear(this.tbody).appendChild(body);
    const sample = this.tbody.querySelector("tr[data-key]");
    if (sample && sample.offsetHeight > 0) this.rowH = sample.offsetHeight;
  }

  // Scrolls so that row i of the shown rows is in sight, drawn or not.
  reveal(i) {
    const head = this.thead.offsetHeight || 0;
    const top = i * this.rowH;
    if (top < this.el.scrollTop) this.el.scrollTop = top;
    else if (top + this.rowH > this.el.scrollTop + this.el.clientHeight - head) this.el.scrollTop = top + this.rowH - this.el.clientHeight + head;
  }

  click(e, key) {
    if (e.button !== 0) return;
    if (e.shiftKey && this.anchor !== null) {
      const keys = this.shown.map((r) => r.key);
      const a = keys.indexOf(this.anchor), b = keys.indexOf(key);
      if (a >= 0 && b >= 0) {
        if (!e.ctrlKey && !e.metaKey) this.model.selected.clear();
        for (let i = Math.min(a, b); i <= Math.max(a, b); i++) this.model.selected.add(keys[i]);
        this.model.changed();
      }
    } else {
      this.model.select(key, { toggle: e.ctrlKey || e.metaKey });
      this.anchor = key;
    }
    if (this.onSelect) this.onSelect(this.model.selectedKeys());
  }

  key(e) {
    const keys = (this.shown || []).map((r) => r.key);
    if (!keys.length) return;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const sel = this.model.selectedKeys();
      const cur = sel.length ? keys.indexOf(this.anchor ?? sel[sel.length - 1]) : -1;
      const next = Math.max(0, Math.min(keys.length - 1, cur + (e.key === "ArrowDown" ? 1 : -1)));
      if (e.shiftKey) this.model.selected.add(keys[next]); else this.model.selected.clear(), this.model.selected.add(keys[next]);
      this.anchor = keys[next];
      this.model.changed();
      if (this.onSelect) this.onSelect(this.model.selectedKeys());
      this.reveal(next);
    } else if (e.key === "Escape" && this.model.selected.size) {
      e.preventDefault();
      this.model.clearSelection();
      if (this.onSelect) this.onSelect([]);
    } else if (e.key === "Enter") {
      e.preventDefault();
      const sel = this.model.selectedKeys();
      if (sel.length && this.onOpen) this.onOpen(sel[0]);
    } else if (e.key === "a" && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      for (const k of keys) this.model.selected.add(k);
      this.model.changed();
      if (this.onSelect) this.onSelect(this.model.selectedKeys());
    }
  }
}


// The filter box that goes with a grid.
export function filterBox(model, placeholder = "Filter") {
  const input = el("input", { type: "search", class: "filter", placeholder, "aria-label": placeholder, spellcheck: "false" });
  input.addEventListener("input", () => model.setFilter(input.value));
  input.addEventListener("keydown", (e) => { if (e.key === "Escape") { input.value = ""; model.setFilter(""); } });
  return input;
}
