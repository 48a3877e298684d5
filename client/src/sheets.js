// The image sheets served by the server (see resources/README.md for their layouts):
// cards (53 frames of 80 x 112: code 1..52 as 2c 2d 2h 2s 3c ... As, frame 52 the back),
// chips (20 frames of 40 x 40, smallest value first) and avatars (square frames).
import { el } from "./dom.js";

export const kCardWidth = 80;
export const kCardHeight = 112;
export const kCardBack = 53;
const kRanks = "23456789TJQKA";
const kSuits = "cdhs";

// Card code (1..52) from a name like "As" or "Td"; 0 when it is not a card.
export function cardCode(name) {
  const r = kRanks.indexOf(String(name).charAt(0).toUpperCase());
  const s = kSuits.indexOf(String(name).charAt(1).toLowerCase());
  return r < 0 || s < 0 ? 0 : r * 4 + s + 1;
}

export function cardName(code) {
  if (!(code >= 1 && code <= 52)) return "";
  return kRanks[Math.floor((code - 1) / 4)] + kSuits[(code - 1) % 4];
}

// A card element: code 1..52, or 53 (or anything else) for the back; deck 1..4; scale 1 is
// the sheet's own size.
export function cardElement(code, { deck = 1, scale = 1, crc = "" } = {}) {
  const frame = code >= 1 && code <= 52 ? code - 1 : kCardBack - 1;
  const w = kCardWidth * scale, h = kCardHeight * scale;
  return el("span", {
    class: "zr-card",
    "aria-label": cardName(code) || "card",
    style: {
      width: w + "px",
      height: h + "px",
      backgroundImage: `url("Image?Name=Cards${deck}${crc ? "&Crc=" + crc : ""}")`,
      backgroundSize: `${53 * w}px ${h}px`,
      backgroundPosition: `${-frame * w}px 0px`,
    },
  });
}

// A chip of sheet frame 0..19 at a size in pixels.
export function chipElement(frame, size = 40) {
  const f = Math.max(0, Math.min(19, frame | 0));
  return el("span", {
    class: "zr-chip",
    style: {
      width: size + "px",
      height: size + "px",
      backgroundImage: 'url("Image?Name=Chips")',
      backgroundSize: `${20 * size}px ${size}px`,
      backgroundPosition: `${-f * size}px 0px`,
    },
  });
}

// Avatar n (1-based) of a sheet holding `count` avatars, at a size in pixels.
export function avatarElement(n, count, size = 48) {
  const f = Math.max(0, Math.min(count - 1, (n | 0) - 1));
  return el("span", {
    class: "zr-avatar",
    style: {
      width: size + "px",
      height: size + "px",
      backgroundImage: 'url("Image?Name=Avatars")',
      backgroundSize: `${count * size}px ${size}px`,
      backgroundPosition: `${-f * size}px 0px`,
    },
  });
}
