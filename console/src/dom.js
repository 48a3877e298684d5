// The console's DOM helpers. Elements are built by the player client's `el`, so both apps
// put server values in the same way: as text (textContent, attribute values), never as
// markup; player names, chat, notes and debug texts reach these views.
import { el, clear } from "../../client/src/dom.js";

export { el, clear };

// A touch screen without a pointer that hovers: no keyboard until a field is tapped, and no
// talk of keys.
export function touchScreen() {
  return typeof matchMedia === "function" && matchMedia("(hover: none) and (pointer: coarse)").matches;
}

// A hint about keys, or nothing on a touch screen.
export function keyHint(text) {
  return touchScreen() ? "" : text;
}

export function button(label, onclick, props = {}) {
  return el("button", { type: "button", ...props, onclick }, label);
}

// Runs fn at most once per animation frame, with the latest call.
export function throttleFrame(fn) {
  let queued = false;
  return () => {
    if (queued) return;
    queued = true;
    (globalThis.requestAnimationFrame || ((f) => setTimeout(f, 16)))(() => { queued = false; fn(); });
  };
}

// Debug information arrives as an object or a text; either way it is shown as text.
export function asText(v) {
  if (v === undefined || v === null) return "";
  if (typeof v === "string") return v;
  try { return JSON.stringify(v, null, 2); } catch (e) { return String(v); }
}

export function formatKB(kb) {
  const n = Number(kb);
  if (!(n >= 0)) return String(kb ?? "");
  if (n >= 1048576) return (n / 1048576).toFixed(1) + " GB";
  if (n >= 1024) return (n / 1024).toFixed(0) + " MB";
  return n + " KB";
}
