// The client's captions: every text by its key, in the session's language, as the server
// sent them in the "Language" packet. "%1%", "%2%" ... are filled in order.
const texts = new Map();
let languageSlot = 0;
let languageCount = 0;
const listeners = new Set();

export function setLanguagePacket(packet) {
  texts.clear();
  for (const [k, v] of Object.entries(packet)) {
    if (k === "Command" || k === "Language" || k === "Languages" || k === "FontFamily") continue;
    if (typeof v === "string") texts.set(k, v);
  }
  languageSlot = Number(packet.Language) || 0;
  languageCount = Number(packet.Languages) || 0;
  for (const fn of listeners) fn();
}

export function onTextsChanged(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

export function hasText(key) {
  return texts.has(key);
}

// The text of a key with its placeholders filled; a missing key shows the fallback (or the
// key) so a gap is visible but harmless.
export function t(key, ...args) {
  let s = texts.has(key) ? texts.get(key) : key;
  return fill(s, args);
}

// Like t, for a key that may be missing: the fallback text instead of the key.
export function tOr(key, fallback, ...args) {
  return fill(texts.has(key) && texts.get(key) !== "" ? texts.get(key) : fallback, args);
}

export function fill(s, args) {
  args.forEach((a, i) => {
    s = s.split("%" + (i + 1) + "%").join(String(a));
  });
  return s;
}

// Menu captions end in "..." or a colon in some texts; the buttons and headers want them
// without.
export function bare(text) {
  return String(text).replace(/\.\.\.$|\u2026$/, "").replace(/:$/, "").trim();
}

export function language() {
  return { slot: languageSlot, count: languageCount };
}
