// Dialogs, the activity list and the toasts: every action of the operator is answered here.
import { el, clear, button, touchScreen } from "./dom.js";

// ---- activity --------------------------------------------------------------------------

export class Activity {
  constructor(listEl, toastEl) {
    this.listEl = listEl;
    this.toastEl = toastEl;
    this.count = 0;
  }

  // kind: info | ok | error | sent
  note(text, kind = "info", { toast = true } = {}) {
    const lines = Array.isArray(text) ? text : String(text).split(/\r\n|\r|\n/);
    const clean = lines.filter((l, i) => l !== "" || (i > 0 && i < lines.length - 1));
    const t = new Date();
    const stamp = t.toTimeString().slice(0, 8);
    const row = el("div", { class: "act-row act-" + kind }, el("span", { class: "act-time", text: stamp }),
      el("span", { class: "act-text" }, clean.map((l, i) => [i ? el("br") : null, l])));
    this.listEl.prepend(row);
    while (this.listEl.childElementCount > 200) this.listEl.lastElementChild.remove();
    this.count++;
    if (toast) this.toast(clean, kind);
  }

  toast(lines, kind) {
    const item = el("div", { class: "toast toast-" + kind, role: "status" },
      lines.slice(0, 12).map((l, i) => [i ? el("br") : null, l]));
    item.addEventListener("click", () => item.remove());
    this.toastEl.appendChild(item);
    while (this.toastEl.childElementCount > 4) this.toastEl.firstElementChild.remove();
    setTimeout(() => item.classList.add("toast-out"), kind === "error" ? 9000 : 5000);
    setTimeout(() => item.remove(), kind === "error" ? 9600 : 5600);
  }
}

// ---- dialogs ---------------------------------------------------------------------------

let layer = null;
const stack = [];

export function setDialogLayer(node) { layer = node; }

export function topDialog() { return stack[stack.length - 1] || null; }

// A modal dialog. Enter in a one-line field presses the default button, Escape cancels.
// buttons: [{label, value, primary, danger}]; onButton(value, dlg) returning false keeps it open.
export function openDialog({ title, body, buttons = [{ label: "Close", value: null }], onButton, wide, className }) {
  const prev = document.activeElement;
  const box = el("div", { class: "dlg" + (wide ? " dlg-wide" : "") + (className ? " " + className : ""), role: "dialog", "aria-modal": "true", "aria-label": title });
  const foot = el("div", { class: "dlg-foot" });
  const content = el("div", { class: "dlg-body" });
  const dlg = {
    el: box, body: content,
    close(value) {
      const i = stack.indexOf(dlg);
      if (i >= 0) stack.splice(i, 1);
      shade.remove();
      if (dlg.onClose) dlg.onClose(value);
      if (prev && prev.focus) prev.focus();
    },
    press(value) {
      if (onButton && onButton(value, dlg) === false) return;
      dlg.close(value);
    },
    setBody(nodes) { clear(content); content.append(...[].concat(nodes)); },
    error(text) {
      let e = box.querySelector(".dlg-error");
      if (!e) { e = el("div", { class: "dlg-error", role: "alert" }); foot.prepend(e); }
      e.textContent = text || "";
    },
  };
  for (const b of buttons) {
    foot.appendChild(button(b.label, () => dlg.press(b.value),
      { class: (b.primary ? "primary" : "") + (b.danger ? " danger" : ""), "data-value": String(b.value) }));
  }
  box.append(el("div", { class: "dlg-head" }, el("span", { text: title }),
    button("\u00d7", () => dlg.press(null), { class: "dlg-x", "aria-label": "Close", tabindex: "-1" })), content, foot);
  if (body) dlg.setBody(body);
  const shade = el("div", { class: "shade" }, box);
  box.addEventListener("keydown", (e) => {
    if (e.key === "Escape") { e.preventDefault(); e.stopPropagation(); dlg.press(null); }
    else if (e.key === "Enter" && !e.shiftKey && e.target.tagName === "INPUT" && !["checkbox", "search", "color"].includes(e.target.type)) {
      const primary = buttons.find((b) => b.primary);
      if (primary) { e.preventDefault(); dlg.press(primary.value); }
    } else if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
      const primary = buttons.find((b) => b.primary);
      if (primary) { e.preventDefault(); dlg.press(primary.value); }
    }
  });
  (layer || document.body).appendChild(shade);
  stack.push(dlg);
  // On a touch screen a focused field would bring up the keyboard over the dialog: the box
  // itself takes the focus (Escape still reaches it) until a field is tapped.
  box.tabIndex = -1;
  setTimeout(() => {
    const first = touchScreen() ? box : box.querySelector("[autofocus], .dlg-body input:not([type=hidden]):not([disabled]), .dlg-body textarea, .dlg-body select, .dlg-foot button.primary, .dlg-foot button");
    if (first) first.focus({ preventScroll: true });
  }, 0);
  return dlg;
}

// A form of labelled fields; resolves with the values, or null when cancelled.
// fields: [{name, label, type: text|password|textarea|select|checkbox|number, value, options, help}]
export function formDialog({ title, fields, ok = "OK", validate, wide, intro }) {
  return new Promise((resolve) => {
    const inputs = {};
    const rows = fields.map((f) => {
      let input;
      if (f.type === "textarea") input = el("textarea", { rows: f.rows || 6, value: f.value ?? "", spellcheck: "false" });
      else if (f.type === "select") {
        input = el("select", null, (f.options || []).map((o) => {
          const [v, l] = Array.isArray(o) ? o : [o, o];
          return el("option", { value: v, text: l });
        }));
        input.value = f.value ?? "";
      } else if (f.type === "checkbox") input = el("input", { type: "checkbox", checked: !!f.value });
      else input = el("input", { type: f.type || "text", value: f.value ?? "", autocomplete: f.type === "password" ? "new-password" : "off", spellcheck: "false" });
      input.name = f.name;
      if (f.placeholder) input.placeholder = f.placeholder;
      inputs[f.name] = input;
      const label = el("label", { class: "form-row" + (f.type === "checkbox" ? " form-check" : "") },
        el("span", { class: "form-label", text: f.label }), input,
        f.help ? el("span", { class: "form-help", text: f.help }) : null);
      return label;
    });
    const read = () => {
      const v = {};
      for (const [k, input] of Object.entries(inputs)) v[k] = input.type === "checkbox" ? input.checked : input.value;
      return v;
    };
    openDialog({
      title, wide,
      body: [intro ? el("p", { class: "form-intro", text: intro }) : null, el("div", { class: "form" }, rows)].filter(Boolean),
      buttons: [{ label: "Cancel", value: null }, { label: ok, value: "ok", primary: true }],
      onButton(value, dlg) {
        if (value !== "ok") { resolve(null); return true; }
        const v = read();
        const err = validate ? validate(v) : "";
        if (err) { dlg.error(err); return false; }
        resolve(v);
        return true;
      },
    });
  });
}

export function confirmDialog(title, text, { ok = "OK", danger = false } = {}) {
  return new Promise((resolve) => {
    openDialog({
      title, body: el("p", { class: "confirm-text", text }),
      buttons: [{ label: "Cancel", value: false }, { label: ok, value: true, primary: true, danger }],
      onButton(v) { resolve(!!v); },
    });
  });
}

export function messageDialog(title, lines) {
  openDialog({
    title, body: el("div", { class: "msg-lines" }, [].concat(lines).map((l) => el("div", { text: l || "\u00a0" }))),
    buttons: [{ label: "OK", value: null, primary: true }],
  });
}

// A button that opens a short list of actions: arrows move, Enter runs, Escape closes.
// items: [value, label, run]
export function menuButton(label, items, { title } = {}) {
  const list = el("div", { class: "menu-list", role: "menu" });
  const wrap = el("span", { class: "menu-wrap" });
  const btn = button(label + " \u25be", () => (list.hidden ? open() : close()), { class: "menu-btn", "aria-haspopup": "menu", title });
  for (const [value, text, run] of items) {
    list.appendChild(button(text, () => { close(); run(); }, { class: "menu-item", role: "menuitem", dataset: { value } }));
  }
  list.hidden = true;
  const outside = (e) => { if (!wrap.contains(e.target)) close(); };
  function open() {
    list.hidden = false;
    place();
    document.addEventListener("mousedown", outside, true);
    if (!touchScreen()) list.firstChild && list.firstChild.focus();
  }
  // The list opens under its button, moved left as far as it takes to stay inside the screen,
  // and above the button when there is more room there than below.
  function place() {
    Object.assign(list.style, { left: "", right: "", top: "", bottom: "", maxWidth: "", maxHeight: "" });
    const edge = 4;
    const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    const r = list.getBoundingClientRect();
    const b = btn.getBoundingClientRect();
    if (r.width > width - 2 * edge) list.style.maxWidth = width - 2 * edge + "px";
    const w = Math.min(r.width, width - 2 * edge);
    const left = Math.max(edge, Math.min(r.left, width - edge - w));
    if (left !== r.left) list.style.left = left - wrap.getBoundingClientRect().left + "px";
    const below = height - b.bottom - edge, above = b.top - edge;
    if (r.height > below && above > below) {
      list.style.top = "auto";
      list.style.bottom = "calc(100% + 2px)";
      if (r.height > above) list.style.maxHeight = above + "px";
    } else if (r.height > below) list.style.maxHeight = below + "px";
  }
  function close() {
    if (list.hidden) return;
    list.hidden = true;
    document.removeEventListener("mousedown", outside, true);
  }
  wrap.addEventListener("keydown", (e) => {
    const items = [...list.children];
    const i = items.indexOf(document.activeElement);
    if (e.key === "Escape" && !list.hidden) { e.preventDefault(); e.stopPropagation(); close(); btn.focus(); }
    else if (e.key === "ArrowDown") { e.preventDefault(); if (list.hidden) open(); else items[(i + 1) % items.length].focus(); }
    else if (e.key === "ArrowUp" && !list.hidden) { e.preventDefault(); items[(i - 1 + items.length) % items.length].focus(); }
  });
  wrap.append(btn, list);
  return wrap;
}
