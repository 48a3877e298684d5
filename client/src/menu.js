// The top bar's drop-down menus: buttons that open a list of items; keyboard usable
// (Enter/Space/ArrowDown open, arrows move, Escape closes).
import { el, clear } from "./dom.js";

let openMenu = null;

function closeOpen() {
  if (openMenu) {
    openMenu.list.hidden = true;
    openMenu.button.setAttribute("aria-expanded", "false");
    openMenu = null;
  }
}

document.addEventListener("pointerdown", (e) => {
  if (openMenu && !openMenu.root.contains(e.target)) closeOpen();
});

// items(): [{ label, onClick, disabled, separator, id }] built when the menu opens, so the
// items follow the current state (logged in or not, site switches).
export function dropdown(label, items, { id } = {}) {
  const button = el("button", { type: "button", class: "zr-menu-button", "aria-haspopup": "menu", "aria-expanded": "false", id, text: label });
  const list = el("div", { class: "zr-menu-list", role: "menu", hidden: true });
  const root = el("div", { class: "zr-menu" }, button, list);
  const menu = { root, button, list };
  const focusItem = (d) => {
    const all = [...list.querySelectorAll("button:not([disabled])")];
    const i = all.indexOf(document.activeElement);
    const next = all[(i + d + all.length) % all.length];
    if (next) next.focus();
  };
  const open = () => {
    closeOpen();
    clear(list);
    for (const it of items()) {
      if (!it) continue;
      if (it.separator) {
        list.append(el("div", { class: "zr-menu-sep", role: "separator" }));
        continue;
      }
      list.append(el("button", { type: "button", role: "menuitem", class: "zr-menu-item", disabled: !!it.disabled, id: it.id, text: it.label,
        onclick: () => { closeOpen(); it.onClick(); } }));
    }
    list.hidden = false;
    button.setAttribute("aria-expanded", "true");
    openMenu = menu;
  };
  button.addEventListener("click", () => (openMenu === menu ? closeOpen() : open()));
  root.addEventListener("keydown", (e) => {
    if (e.key === "Escape") {
      closeOpen();
      button.focus();
    } else if (e.key === "ArrowDown") {
      e.preventDefault();
      if (openMenu !== menu) open();
      focusItem(1);
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      focusItem(-1);
    }
  });
  menu.setLabel = (text) => { button.textContent = text; };
  return menu;
}
