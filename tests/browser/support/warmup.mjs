// Run by scripts/browser-tests before the first test file: starts the program once on a new
// data folder and opens the player page once in chromium, so that what is cold on a fresh
// machine (the program's and chromium's files read from disk for the first time, their
// first start-up work, chromium's font cache) is paid here, outside any test's time-out.
// Waits for readiness only, however long a slow machine takes, and prints where the time
// went.
import { startServer, launchBrowser } from "./server.mjs";
import { openClient } from "./player.mjs";

const seconds = (ms) => (ms / 1000).toFixed(1) + " s";
let server, browser;
const parts = [];
try {
  let t = Date.now();
  server = await startServer({ patient: true });
  parts.push(["program's first start", Date.now() - t]);
  t = Date.now();
  browser = await launchBrowser();
  parts.push(["chromium's launch", Date.now() - t]);
  for (const pass of ["first page", "second page"]) {
    const timings = [];
    t = Date.now();
    const { context } = await openClient(browser, server, { timings, patient: true });
    parts.push([pass, Date.now() - t, timings]);
    await context.close();
  }
} finally {
  await browser?.close();
  await server?.stop();
}
console.log(
  "browser warm-up: " +
    parts
      .map(([what, ms, steps]) =>
        `${what} ${seconds(ms)}` + (steps ? ` (${steps.map(([s, m]) => `${s} ${seconds(m)}`).join(", ")})` : ""),
      )
      .join("; "),
);
