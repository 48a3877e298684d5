// The avatar sheet served by the server (see resources/README.md for its layout): square
// frames side by side. Cards are drawn by the table windows (table/view.js over
// table/cards.js).
import { el } from "./dom.js";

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
