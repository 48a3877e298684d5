// The first screen: the room at a glance, live.
import { el, formatKB } from "../dom.js";
import { logStore, logTable } from "./logs.js";

export function overviewView(ctx) {
  const store = logStore(ctx);
  const cards = {};
  const card = (key, label) => {
    cards[key] = el("div", { class: "card-value", text: "\u2013" });
    return el("div", { class: "card", dataset: { card: key } }, el("div", { class: "card-label", text: label }), cards[key]);
  };
  const grid = el("div", { class: "cards" },
    card("Running", "Game server"), card("Logins", "Players logged in"), card("FilledSeats", "Seats filled"),
    card("RunningRing", "Ring tables running"), card("RunningTrny", "Tournaments running"),
    card("CPU", "CPU"), card("Memory", "Memory"), card("Threads", "Threads"), card("UpTime", "Up time"));
  const update = (p) => {
    cards.Running.textContent = p.Running === "Yes" ? "Online" : "Offline";
    cards.Running.parentNode.classList.toggle("card-on", p.Running === "Yes");
    cards.Running.parentNode.classList.toggle("card-off", p.Running !== "Yes");
    for (const k of ["Logins", "FilledSeats", "RunningRing", "RunningTrny", "Threads", "UpTime"]) cards[k].textContent = p[k] ?? "";
    cards.CPU.textContent = Number(p.CPU).toFixed(1) + "%";
    cards.Memory.textContent = formatKB(p.Memory);
  };
  ctx.onStatus(update);
  if (ctx.status.Running) update(ctx.status);
  const events = logTable(store.events, { withCategory: true, max: 200, follow: () => true });
  const errors = logTable(store.errors, { withCategory: false, max: 100, follow: () => true });
  const view = el("section", { class: "view view-overview" }, grid,
    el("div", { class: "split2" },
      el("div", { class: "panel" }, el("div", { class: "panel-head", text: "Latest events" }), events.el),
      el("div", { class: "panel" }, el("div", { class: "panel-head", text: "Latest errors" }), errors.el)));
  // Lines that came while another view was shown: start at the newest.
  const toEnd = () => requestAnimationFrame(() => { for (const t of [events, errors]) t.el.scrollTop = t.el.scrollHeight; });
  return { el: view, init: () => store.init(), show: toEnd };
}
