// Rights profiles: which areas, features and fields a profile may read or change.
import { h, clear, button } from "../dom.js";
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
  const list = h("div", { class: "mail-names" });
  const tabs = h("div", { class: "tabs" });
  const body = h("tbody");
  const search = h("input", { type: "search", class: "filter", placeholder: "Find a right", spellcheck: "false" });
  const title = h("div", { class: "panel-head" });
  const saveBtn = button("Save profile", () => save(), { class: "primary" });
  function drawList() {
    clear(list);
    for (const p of profiles) list.appendChild(h("div", { class: "mail-name" + (p === current ? " sel" : ""), text: p, onclick: () => choose(p) }));
    if (!profiles.length) list.appendChild(h("div", { class: "muted pad", text: "No profiles yet" }));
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
      const sel = h("select", { "aria-label": label }, LEVELS.map(([v, l]) => h("option", { value: v, text: l })));
      sel.value = r[key] || "";
      sel.addEventListener("change", () => { if (sel.value) r[key] = sel.value; else delete r[key]; rights.set(current, r); mark(); });
      body.appendChild(h("tr", null, h("td", { text: label }), h("td", { class: "muted", text: key }), h("td", null, sel)));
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
  const el = h("section", { class: "view view-rights" },
    h("div", { class: "toolbar" },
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
      h("span", { class: "tb-fill" }), h("span", { class: "muted", text: "Changes apply when an account next logs in." })),
    h("div", { class: "mail-body" }, h("div", { class: "panel" }, h("div", { class: "panel-head", text: "Profiles" }), list),
      h("div", { class: "panel grow" }, title, h("div", { class: "toolbar" }, tabs, search, h("span", { class: "tb-fill" }),
        button("All none", () => setAll(""), { class: "small" }), button("All read", () => setAll("Read"), { class: "small" }), button("All read & write", () => setAll("ReadWrite"), { class: "small" })),
        h("div", { class: "grid-wrap" }, h("table", { class: "grid" }, h("thead", null, h("tr", null, h("th", { text: "Right" }), h("th", { text: "Key" }), h("th", { text: "Level" }))), body)))));
  return { el, init: () => { ctx.send("AdminRightsInit"); ctx.send("AdminRightsProfiles"); } };
}
