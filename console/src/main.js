// Entry of the console bundle: the page calls window.admin once the fragment is in place.
import { startConsole } from "./app.js";

window.admin = function admin() {
  const root = document.getElementById("cx");
  if (!root || root.dataset.started) return;
  root.dataset.started = "1";
  document.getElementById("client_div").classList.add("cx-ready");
  window.pcConsole = startConsole(root, window.params || {});
};
