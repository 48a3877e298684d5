// The event and error logs: the server's recent lines, then every new line as it is
// written, capped at the server's LogMax so a long-open console stays fast.
import { el, clear, button, throttleFrame } from "../dom.js";
import { LogBuffer, splitLogLine } from "../gridmodel.js";
import { browseServer } from "../files.js";

// One pair of buffers per console, shared by the overview and the logs view.
export function logStore(ctx) {
  if (ctx.logs) return ctx.logs;
  const events = new LogBuffer(ctx.logMax);
  const errors = new LogBuffer(ctx.logMax);
  ctx.conn.on("ServerInfo", () => { events.setMax(ctx.logMax); errors.setMax(ctx.logMax); });
  ctx.conn.on("EventLogInit", (p) => { events.setMax(ctx.logMax); events.load(p.Log || []); });
  ctx.conn.on("ErrorLogInit", (p) => { errors.setMax(ctx.logMax); errors.load(p.Log || []); });
  ctx.conn.on("EventLogAdd", (p) => events.add(p.Log));
  ctx.conn.on("ErrorLogAdd", (p) => errors.add(p.Log));
  ctx.logs = {
    events, errors,
    last: 0,
    init() {
      // The overview and the logs view share these lists: one request serves both.
      const now = Date.now();
      if (now - this.last < 1000) return;
      this.last = now;
      ctx.send("EventLogInit");
      ctx.send("ErrorLogInit");
    },
  };
  return ctx.logs;
}

// A table of log lines. New lines are appended and dropped ones removed one by one, so a
// busy log with thousands of lines stays cheap; a filter change or a new list redraws.
export function logTable(buffer, { withCategory, filter, max = Infinity, follow }) {
  const body = el("tbody");
  const table = el("table", { class: "grid log-grid" },
    el("thead", null, el("tr", null, el("th", { class: "col-time", text: "Time" }),
      withCategory ? el("th", { class: "col-cat", text: "Category" }) : null, el("th", { text: "Text" }))), body);
  const wrap = el("div", { class: "grid-wrap log-wrap", tabindex: "0" }, table);
  const empty = el("tr", { class: "grid-empty" }, el("td", { colspan: withCategory ? "3" : "2", text: "No lines" }));
  const row = (line, n) => {
    const l = splitLogLine(line, withCategory);
    return el("tr", { class: withCategory ? "cat-" + l.category.toLowerCase().replace(/[^a-z]/g, "") : "", dataset: { n: String(n) } },
      el("td", { class: "col-time", text: l.date }), withCategory ? el("td", { class: "col-cat", text: l.category }) : null,
      el("td", { class: "log-text", text: l.text }));
  };
  const matches = (line) => !filter || filter(line);
  const atEnd = () => wrap.scrollHeight - wrap.scrollTop - wrap.clientHeight < 40;
  const settle = (stick) => {
    if (!body.firstChild) body.appendChild(empty);
    else if (empty.parentNode && body.childElementCount > 1) empty.remove();
    if (stick) wrap.scrollTop = wrap.scrollHeight;
  };
  const redraw = () => {
    const lines = buffer.lines.map((l, i) => [l, buffer.base + i]).filter(([l]) => matches(l));
    const shown = lines.slice(Math.max(0, lines.length - max));
    clear(body).append(...shown.map(([l, n]) => row(l, n)));
    settle(true);
  };
  // Changes made while the table is hidden wait for the next redraw.
  let pending = [];
  const flush = throttleFrame(() => {
    const stick = follow() && atEnd();
    if (pending.some((e) => e.reset)) { pending = []; redraw(); return; }
    for (const e of pending) if (e.added !== undefined && matches(e.added)) body.appendChild(row(e.added, e.n));
    pending = [];
    while (body.firstChild && body.firstChild !== empty && Number(body.firstChild.dataset.n) < buffer.base) body.firstChild.remove();
    while (body.childElementCount > max) body.firstChild.remove();
    settle(stick);
  });
  // A line's number is fixed when it arrives; several may wait for one frame.
  buffer.onChange((b, e) => { pending.push({ ...e, n: b.base + b.lines.length - 1 }); flush(); });
  redraw();
  return { el: wrap, redraw };
}

export function logsView(ctx) {
  const store = logStore(ctx);
  let tab = "events";
  const search = el("input", { type: "search", class: "filter", placeholder: "Filter lines", spellcheck: "false" });
  const category = el("select", { "aria-label": "Category" }, el("option", { value: "", text: "All categories" }));
  const follow = el("input", { type: "checkbox", checked: true });
  const count = el("span", { class: "muted" });
  const filterFn = (line) => {
    const f = search.value.trim().toLowerCase();
    if (f && !String(line).toLowerCase().includes(f)) return false;
    if (tab === "events" && category.value) return splitLogLine(line, true).category === category.value;
    return true;
  };
  const ev = logTable(store.events, { withCategory: true, filter: filterFn, follow: () => follow.checked });
  const er = logTable(store.errors, { withCategory: false, filter: filterFn, follow: () => follow.checked });
  const tabs = el("div", { class: "tabs" },
    button("Events", () => setTab("events"), { class: "tab active", dataset: { tab: "events" } }),
    button("Errors", () => setTab("errors"), { class: "tab", dataset: { tab: "errors" } }));
  const redraw = () => { ev.redraw(); er.redraw(); updateCount(); };
  search.addEventListener("input", redraw);
  category.addEventListener("change", redraw);
  function setTab(t) {
    tab = t;
    for (const b of tabs.children) b.classList.toggle("active", b.dataset.tab === t);
    ev.el.hidden = t !== "events";
    er.el.hidden = t !== "errors";
    category.hidden = t !== "events";
    redraw();
  }
  function updateCount() {
    const b = tab === "events" ? store.events : store.errors;
    count.textContent = b.lines.length + " lines (keeps the last " + b.max + ")";
    const cats = new Set(store.events.lines.map((l) => splitLogLine(l, true).category));
    const have = new Set([...category.options].map((o) => o.value));
    for (const c of [...cats].sort()) if (c && !have.has(c)) category.appendChild(el("option", { value: c, text: c }));
  }
  store.events.onChange(updateCount);
  store.errors.onChange(updateCount);
  const view = el("section", { class: "view view-logs" },
    el("div", { class: "toolbar" }, tabs, search, category,
      el("label", { class: "check" }, follow, "Follow new lines"),
      button("Clear view", () => { (tab === "events" ? store.events : store.errors).load([]); }),
      button("Download log file\u2026", () => browseServer(ctx, { title: "Download a file from the server", mode: "download" }), { id: "download-log" }),
      el("span", { class: "tb-fill" }), count),
    ev.el, er.el);
  er.el.hidden = true;
  return { el: view, init: () => store.init(), show: redraw };
}
