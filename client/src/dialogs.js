// Dialogs and floating windows inside the client area. A dialog is modal over the whole
// client; a window (lobby panels, table windows) floats, can be dragged by its title bar
// and raised, and fills the screen on a phone.
import { el, markup, clear } from "./dom.js";
import { t, bare } from "./texts.js";

let host = null;
let zTop = 10;

// The element dialogs and windows are put in (set once by the app).
export function setDialogHost(node) {
  host = node;
}

export function dialogHost() {
  return host || document.body;
}

const openDialogs = [];

// openDialog({ title, body, buttons: [{ label, primary, cancel, onClick }], onClose, id, wide, notice })
// A button's onClick may return false (or a promise of false) to keep the dialog open. A
// `notice` holds nothing typed: it gives way when his tournament table opens.
export function openDialog({ title, body, buttons, onClose, id, wide, className, notice = false }) {
  const bodyNode = el("div", { class: "zr-dialog-body" }, body);
  const buttonBar = el("div", { class: "zr-dialog-buttons" });
  const closeX = el("button", { class: "zr-icon-button zr-dialog-x", type: "button", "aria-label": t("DialogCancel"), text: "\u00d7" });
  const box = el("div", { class: "zr-dialog" + (wide ? " zr-dialog-wide" : "") + (className ? " " + className : ""), role: "dialog", "aria-modal": "true", id },
    el("div", { class: "zr-dialog-title" }, el("span", { class: "zr-dialog-caption", text: title }), closeX),
    bodyNode, buttonBar);
  const overlay = el("div", { class: "zr-overlay" }, box);
  let closed = false;
  const dlg = {
    root: box,
    body: bodyNode,
    notice,
    close(result) {
      if (closed) return;
      closed = true;
      overlay.remove();
      const i = openDialogs.indexOf(dlg);
      if (i >= 0) openDialogs.splice(i, 1);
      if (onClose) onClose(result);
    },
    get closed() {
      return closed;
    },
    setError(text) {
      let e = box.querySelector(".zr-dialog-error");
      if (!e) {
        e = el("div", { class: "zr-dialog-error", role: "alert" });
        bodyNode.append(e);
      }
      clear(e).append(markup(text));
      e.hidden = !text;
    },
    setBusy(busy) {
      for (const b of buttonBar.querySelectorAll("button")) b.disabled = busy;
      box.classList.toggle("zr-busy", busy);
    },
  };
  const list = buttons && buttons.length ? buttons : [{ label: t("DialogOK"), primary: true }];
  for (const b of list) {
    const btn = el("button", { type: "button", class: "zr-button" + (b.primary ? " zr-primary" : ""), text: b.label });
    btn.addEventListener("click", async () => {
      const r = b.onClick ? await b.onClick(dlg) : undefined;
      if (r !== false) dlg.close(b.cancel ? null : (b.value ?? true));
    });
    if (b.primary) dlg.primaryButton = btn;
    buttonBar.append(btn);
  }
  closeX.addEventListener("click", () => dlg.close(null));
  box.addEventListener("keydown", (e) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      dlg.close(null);
    } else if (e.key === "Enter" && dlg.primaryButton && e.target.tagName === "INPUT") {
      e.preventDefault();
      dlg.primaryButton.click();
    }
  });
  overlay.style.zIndex = String(1000 + openDialogs.length);
  dialogHost().append(overlay);
  openDialogs.push(dlg);
  const first = box.querySelector("input:not([type=hidden]):not([disabled]), select, textarea") || dlg.primaryButton;
  // The focus comes once the dialog is drawn, unless he has already moved into it (a quick tap,
  // a password manager): a late focus would send the rest of his typing to the first field.
  if (first) setTimeout(() => box.contains(document.activeElement) || first.focus(), 0);
  return dlg;
}

export function closeAllDialogs() {
  for (const d of openDialogs.slice()) d.close(null);
}

// Closes the messages and questions (as cancelled), keeping forms with what was typed.
export function closeNotices() {
  for (const d of openDialogs.slice()) if (d.notice) d.close(null);
}

// A server message (its markup kept) with one OK button.
export function messageBox(title, text, { id } = {}) {
  return new Promise((resolve) => {
    openDialog({ title: title || t("DialogMessage"), id, notice: true, body: el("div", { class: "zr-message" }, markup(text)), onClose: () => resolve() });
  });
}

// Yes/No question; resolves true for OK.
export function confirmBox(title, text, { okLabel, id } = {}) {
  return new Promise((resolve) => {
    openDialog({
      title: title || t("DialogConfirm"),
      id,
      notice: true,
      body: el("div", { class: "zr-message" }, markup(text)),
      buttons: [
        { label: okLabel || t("DialogOK"), primary: true, value: true },
        { label: t("DialogCancel"), cancel: true },
      ],
      onClose: (r) => resolve(r === true),
    });
  });
}

// A labelled form row; `input` is any control. The label text loses a trailing colon.
export function field(label, input, desc) {
  const id = input.id || "zr-f-" + Math.random().toString(36).slice(2, 9);
  input.id = id;
  return el("div", { class: "zr-field" },
    el("label", { for: id, text: bare(label) }),
    input,
    desc ? el("div", { class: "zr-field-desc", text: desc }) : null);
}

export function input(attrs) {
  return el("input", { type: "text", class: "zr-input", autocomplete: "off", ...attrs });
}

export function select(options, value, attrs) {
  const s = el("select", { class: "zr-input", ...attrs });
  for (const [v, label] of options) s.append(el("option", { value: v, text: label, selected: String(v) === String(value) }));
  return s;
}

// ---- floating windows -----------------------------------------------------------------

// new FloatingWindow({ id, title, className, width, height, onClose }); .body is the content
// element; .setTitle(text); .raise(); .close(). On narrow screens it fills the client area.
export class FloatingWindow {
  constructor({ id, title, className, width = 800, height = 520, onClose, closable = true }) {
    this.onClose = onClose;
    this.caption = el("span", { class: "zr-window-caption", text: title || "" });
    this.buttons = el("div", { class: "zr-window-buttons" });
    if (closable) {
      this.buttons.append(el("button", { type: "button", class: "zr-icon-button", "aria-label": t("DialogCancel"), text: "\u00d7", onclick: () => this.close() }));
    }
    this.titleBar = el("div", { class: "zr-window-title" }, this.caption, this.buttons);
    this.body = el("div", { class: "zr-window-body" });
    this.root = el("section", { class: "zr-window" + (className ? " " + className : ""), id }, this.titleBar, this.body);
    const area = dialogHost().getBoundingClientRect();
    const w = Math.min(width, area.width - 16), h = Math.min(height, area.height - 16);
    Object.assign(this.root.style, {
      width: w + "px", height: h + "px",
      left: Math.max(8, (area.width - w) / 2 + (FloatingWindow.cascade % 5) * 24) + "px",
      top: Math.max(8, (area.height - h) / 2 + (FloatingWindow.cascade % 5) * 24) + "px",
    });
    FloatingWindow.cascade++;
    this.root.addEventListener("pointerdown", () => this.raise());
    this.dragging(this.titleBar);
    dialogHost().append(this.root);
    this.raise();
  }

  setTitle(text) {
    this.caption.textContent = text;
  }

  raise() {
    this.root.style.zIndex = String(++zTop);
  }

  close() {
    if (!this.root.isConnected) return;
    this.root.remove();
    if (this.onClose) this.onClose();
  }

  dragging(handle) {
    handle.addEventListener("pointerdown", (e) => {
      if (e.target.closest("button") || window.innerWidth < 700) return;
      const startX = e.clientX, startY = e.clientY;
      const left = this.root.offsetLeft, top = this.root.offsetTop;
      const move = (ev) => {
        this.root.style.left = Math.max(0, left + ev.clientX - startX) + "px";
        this.root.style.top = Math.max(0, top + ev.clientY - startY) + "px";
      };
      const up = () => {
        window.removeEventListener("pointermove", move);
        window.removeEventListener("pointerup", up);
      };
      window.addEventListener("pointermove", move);
      window.addEventListener("pointerup", up);
    });
  }
}
FloatingWindow.cascade = 0;
