// Rights profiles: which areas, features and fields a profile may read or change.
import { el, clear, button } from "../dom.js";
import { formDialog, confirmDialog } from "../ui.js";

const AREAS = [["Sys", "System"], ["Ring", "Ring games"], ["Trny", "Tournaments"], ["Acct", "Accounts"], ["Conn", "Connections"], ["Log", "Logs"], ["Lang", "Languages"]];
const LEVELS = [["", "None"], ["Read", "Read"], ["ReadWrite", "Read & write"]];

export function rightsView(ctx) {
  let keys = {};               // area -> [{key, label}]
  let profiles = [];
  const rights = new Map();    // profile -> {key: value}
  let current = "";
  let area = "Sys";
  let dirty = false;
  const list = el("div", { class: "mail-names" });
  const tabs = el("div", { class: "tabs" });
  const body = el("tbody");
  const search = el("input", { type: "search", class: "filter", placeholder: "Find a right", spellcheck: "false" });
  const title = el("div", { class: "panel-head" });
  const saveBtn = button("Save profile", () => save(), { class: "primary" });
  function drawList() {
    clear(list);
    for (const p of profiles) list.appendChild(el("div", { class: "mail-name" + (p === current ? " sel" : ""), text: p, onclick: () => choose(p) }));
    if (!profiles.length) list.appendChild(el("div", { class: "muted pad", text: "No profiles yet" }));
  }
  function drawTabs() {
    clear(tabs);
    for (const [a, label] of AREAS) tabs.appendChild(button(label, () => { area = a; drawTabs(); drawTable(); }, { class: "tab" + (a === area ? " active" : "") }));
  }
  function drawTable() {
    clear(body);
    title.textContent = current ? "Profile " + current + (dirty ? " (changed)" : "") : "Choose or create a profile";
    saveBtn.disabled = !current;
    if (!current) return;
    const r = rights.get(current) || {};
    const f = search.value.trim().toLowerCase();
    for (const { key, label } of keys[area] || []) {
      if (f && !key.toLowerCase().includes(f) && !label.toLowerCase().includes(f)) continue;
      const sel = el("select", { "aria-label": label }, LEVELS.map(([v, l]) => el("option", { value: v, text: l })));
      sel.value = r[key] || "";
      sel.addEventListener("change", () => { if (sel.value) r[key] = sel.value; else delete r[key]; rights.set(current, r); mark(); });
      body.appendChild(el("tr", null, el("td", { text: label }), el("td", { class: "muted", text: key }), el("td", null, sel)));
    }
  }
  function mark() { dirty = true; title.textContent = "Profile " + current + " (changed)"; }
  function setAll(level) {
    const r = rights.get(current) || {};
    for (const { key } of keys[area] || []) { if (level) r[key] = level; else delete r[key]; }
    rights.set(current, r);
    mark();
    drawTable();
  }
  async function choose(p) {
    if (dirty && p !== current && !(await confirmDialog("Unsaved changes", "Drop the changes to " + current + "?", { ok: "Drop" }))) return;
    current = p; dirty = false; drawList(); drawTable();
  }
  function save() {
    if (!current) return;
    ctx.send("AdminRightsSet", { Profile: current, Rights: rights.get(current) || {} }, "Rights profile " + current + " saved");
    dirty = false;
    drawTable();
  }
  ctx.conn.on("AdminRightsInit", (p) => {
    keys = {};
    for (const [a] of AREAS) keys[a] = (p[a + "Key"] || []).map((k, i) => ({ key: k, label: (p[a + "Prop"] || [])[i] || k }));
    drawTable();
  });
  ctx.conn.on("AdminRightsProfiles", (p) => {
    profiles = p.Profiles || [];
    profiles.forEach((n, i) => { if (!(dirty && n === current)) rights.set(n, { ...(p["Rights" + i] || {}) }); });
    if (current && !profiles.includes(current) && !dirty) current = "";
    if (!current && profiles.length) current = profiles[0];
    drawList(); drawTable();
  });
  search.addEventListener("input", drawTable);
  drawTabs();
  const view = el("section", { class: "view view-rights" },
    el("div", { class: "toolbar" },
      button("New profile\u2026", async () => {
        const v = await formDialog({ title: "New rights profile", ok: "Create", fields: [{ name: "Name", label: "Profile name" }], validate: (v) => (v.Name.trim() ? (profiles.includes(v.Name.trim()) ? "That profile exists" : "") : "Name the profile") });
        if (!v) return;
        const n = v.Name.trim();
        profiles.push(n); rights.set(n, {}); current = n; dirty = true; drawList(); drawTable();
      }),
      saveBtn,
      button("Delete profile", async () => {
        if (current && await confirmDialog("Delete profile", "Delete the profile " + current + "? Accounts with it lose console access.", { ok: "Delete", danger: true })) {
          ctx.send("AdminRightsSet", { Profile: current, Rights: "" }, "Rights profile " + current + " deleted");
          profiles = profiles.filter((p) => p !== current); current = profiles[0] || ""; dirty = false; drawList(); drawTable();
        }
      }, { class: "danger" }),
      button("Reload", () => { dirty = false; ctx.send("AdminRightsProfiles"); }),
      el("span", { class: "tb-fill" }), el("span", { class: "muted", text: "Changes apply when an account next logs in." })),
    el("div", { class: "mail-body" }, el("div", { class: "panel" }, el("div", { class: "panel-head", text: "Profiles" }), list),
      el("div", { class: "panel grow" }, title, el("div", { class: "toolbar" }, tabs, search, el("span", { class: "tb-fill" }),
        button("All none", () => setAll(""), { class: "small" }), button("All read", () => setAll("Read"), { class: "small" }), button("All read & write", () => setAll("ReadWrite"), { class: "small" })),
        el("div", { class: "grid-wrap" }, el("table", { class: "grid" }, el("thead", null, el("tr", null, el("th", { text: "Right" }), el("th", { text: "Key" }), el("th", { text: "Level" }))), body)))));
  return { el: view, init: () => { ctx.send("AdminRightsInit"); ctx.send("AdminRightsProfiles"); } };
}
