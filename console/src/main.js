// Entry of the console bundle: the page calls window.admin once the fragment is in place.
import { startConsole } from "./app.js";

// The page's wrapper fixes a desktop viewport; the console lays itself out for any width,
// a phone's too. Set as the bundle loads, before the first layout.
const viewport = document.getElementById("viewport");
if (viewport) viewport.setAttribute("content", "width=device-width, initial-scale=1, viewport-fit=cover");

window.admin = function admin() {
  const root = document.getElementById("cx");
  if (!root || root.dataset.started) return;
  root.dataset.started = "1";
  document.getElementById("client_div").classList.add("cx-ready");
  window.pcConsole = startConsole(root, window.params || {});
};
