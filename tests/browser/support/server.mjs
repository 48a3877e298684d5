// Test support for the browser tests: runs the optimised build's server on a temporary
// registry file and data folder with free loopback ports, drives it through its HTTP API,
// and starts Debian's chromium through Playwright's driver.
//
//   const server = await startServer();            // { httpPort, wsPort, url, dataFolder, ... }
//   await server.createAccount("alice", "secret1", { Balance: "1000" });
//   await server.createRingGame("Table 1", { Game: "No Limit Hold'em" });
//   const browser = await launchBrowser();
//   const page = await browser.newPage(); await page.goto(server.url);
//   await screenshot(page, "lobby-desktop");
//   await browser.close(); await server.stop();
import { spawn, execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
export const programPath =
  process.env.ZR_PROGRAM || path.join(repoRoot, "build/src/service/main/pokercorvane7");
export const screenshotDir = path.join(repoRoot, "build/screenshots");
export const chromiumPath = process.env.ZR_CHROMIUM || "/usr/bin/chromium";

// The API password every test server gets.
export const apiPassword = "browser-tests-api";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function sha256Upper(text) {
  return createHash("sha256").update(text, "utf8").digest("hex").toUpperCase();
}

// The stored form of the API password: salt "-" SHA256(SHA256(password + salt)), upper hex.
function apiHash(password) {
  const salt = randomBytes(4).toString("hex").toUpperCase();
  return salt + "-" + sha256Upper(sha256Upper(password + salt));
}

function sqlQuote(text) {
  return "'" + String(text).replace(/'/g, "''") + "'";
}

// Gives up after timeoutMs, or at once when the server process it waits on has ended.
async function waitFor(check, what, timeoutMs = 20000, proc = null) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await check()) return;
    } catch {
      // not yet
    }
    if (proc && proc.child && (proc.child.exitCode !== null || proc.child.signalCode))
      throw new Error(what + ": the server ended (" + (proc.child.exitCode ?? proc.child.signalCode) + ")\n" + proc.output);
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await sleep(100);
  }
}

class ServerProcess {
  constructor(registry, program) {
    this.registry = registry;
    this.program = program;
    this.child = null;
    this.output = "";
  }

  start(extraArgs = []) {
    this.child = spawn(this.program, ["--registry", this.registry, ...extraArgs], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    const keep = (chunk) => {
      this.output += chunk.toString();
      if (this.output.length > 200000) this.output = this.output.slice(-100000);
    };
    this.child.stdout.on("data", keep);
    this.child.stderr.on("data", keep);
    this.exited = new Promise((resolve) => this.child.on("exit", (code, sig) => resolve({ code, sig })));
    // A test process that dies takes its server along.
    const child = this.child;
    const reap = () => child.exitCode === null && child.kill("SIGKILL");
    process.once("exit", reap);
    this.child.on("exit", () => process.removeListener("exit", reap));
  }

  async stop() {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode) return;
    this.child.kill("SIGTERM");
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 15000);
    await this.exited;
    clearTimeout(timer);
  }
}

// Starts a server on a fresh temporary data folder. `settings` are extra system settings
// (name -> value) written before the game server starts; `languageTexts` client texts of
// the custom language slots ({ 2: { Key: "text" } }; switch the slots on with the settings
// Language1..Language5).
// `patient` waits for the program without a time limit for as long as it runs (the warm-up).
// `program` runs another build's program than the optimised tree's (a measure of two builds).
export async function startServer({ settings = {}, languageTexts = {}, patient = false, program = programPath } = {}) {
  if (!fs.existsSync(program))
    throw new Error("no server program at " + program + " (build the optimised tree first)");
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "zr-browser-"));
  const dataFolder = path.join(root, "data");
  fs.mkdirSync(dataFolder);
  const httpPort = await freePort();
  const wsPort = await freePort();
  const httpsPort = await freePort();
  const wssPort = await freePort();
  const registry = path.join(root, "registry.conf");
  fs.writeFileSync(
    registry,
    [
      `DataFolder=${dataFolder}`,
      `HTTPPort=${httpPort}`,
      `WSPort=${wsPort}`,
      `HTTPSPort=${httpsPort}`,
      `WSSPort=${wssPort}`,
      "SSL=No",
      "LocalIP=127.0.0.1",
      "",
    ].join("\n"),
  );

  // First run without the game server only to let the program create its stores.
  const first = new ServerProcess(registry, program);
  first.start(["ManualStart"]);
  const systemDb = path.join(dataFolder, "System.db");
  try {
    await waitFor(() => fs.existsSync(systemDb) && fs.existsSync(path.join(dataFolder, "Accounts.db")), "System.db",
                  patient ? Infinity : undefined, first);
    await sleep(300);
  } finally {
    await first.stop();
  }

  const all = {
    SiteName: "Corvane Test Room",
    AutoStart: "Yes",
    EnableAPI: "Yes",
    APIHash: apiHash(apiPassword),
    AllowDupePCs: "Yes",
    ...settings,
  };
  const sql = Object.entries(all)
    .map(([k, v]) => `REPLACE INTO Settings (Property, Value) VALUES(${sqlQuote(k)}, ${sqlQuote(v)});`)
    .join("\n");
  execFileSync("sqlite3", [systemDb], { input: sql });
  const langSql = [];
  for (const [slot, texts] of Object.entries(languageTexts)) {
    if (!(Number(slot) >= 1 && Number(slot) <= 5)) throw new Error("language slot " + slot);
    for (const [key, text] of Object.entries(texts))
      langSql.push(`UPDATE Language SET Lang${Number(slot)} = ${sqlQuote(text)} WHERE Property = ${sqlQuote(key)};`);
  }
  if (langSql.length) execFileSync("sqlite3", [path.join(dataFolder, "Language.db")], { input: langSql.join("\n") });

  const proc = new ServerProcess(registry, program);
  proc.start();
  const url = `http://127.0.0.1:${httpPort}/`;
  try {
    await waitFor(async () => {
      const res = await fetch(url);
      return res.status === 200;
    }, "the player page at " + url, patient ? Infinity : undefined, proc);
  } catch (e) {
    await proc.stop();
    throw new Error(e.message + "\nserver output:\n" + proc.output);
  }

  const server = {
    root,
    dataFolder,
    registry,
    httpPort,
    wsPort,
    url,
    process: proc,
    output: () => proc.output,
    // One API command; returns the parsed JSON reply and throws on "Error" unless asked not to.
    async api(command, params = {}, { allowError = false } = {}) {
      const body = new URLSearchParams({ Command: command, Password: apiPassword, JSON: "Yes", ...params });
      const res = await fetch(`http://127.0.0.1:${httpPort}/api`, { method: "POST", body });
      const text = await res.text();
      let reply;
      try {
        reply = JSON.parse(text);
      } catch {
        throw new Error(`API ${command}: not JSON: ${text}`);
      }
      if (reply.Result !== "Ok" && !allowError) throw new Error(`API ${command}: ${text}`);
      return reply;
    },
    // The same in the Name=Value reply form, as an object (for replies whose JSON form is
    // not usable).
    async apiText(command, params = {}) {
      const body = new URLSearchParams({ Command: command, Password: apiPassword, ...params });
      const res = await fetch(`http://127.0.0.1:${httpPort}/api`, { method: "POST", body });
      const out = {};
      for (const line of (await res.text()).split(/\r?\n/)) {
        const i = line.indexOf("=");
        if (i > 0) out[line.slice(0, i)] = line.slice(i + 1);
      }
      if (out.Result !== "Ok") throw new Error(`API ${command}: ${JSON.stringify(out)}`);
      return out;
    },
    async createAccount(player, password, fields = {}) {
      return server.api("AccountsAdd", {
        Player: player,
        PW: password,
        Location: "Testville",
        Email: `${player.toLowerCase()}@example.org`,
        ...fields,
      });
    },
    // A ring game, put online at once.
    async createRingGame(name, fields = {}) {
      await server.api("RingGamesAdd", { Name: name, ...fields });
      await server.api("RingGamesOnline", { Name: name });
    },
    async stop() {
      await proc.stop();
      if (!process.env.ZR_KEEP_DATA) fs.rmSync(root, { recursive: true, force: true });
    },
  };
  return server;
}

// A TCP relay between the browser and a local port that the test can cut at will: every
// connection open at the time is destroyed (the browser sees the socket drop without a
// close frame), and with `refuse` new ones are refused until `restore()`.
export async function startRelay(targetPort) {
  const sockets = new Set();
  let refusing = false;
  const srv = net.createServer((client) => {
    if (refusing) {
      client.destroy();
      return;
    }
    const upstream = net.connect(targetPort, "127.0.0.1");
    sockets.add(client);
    sockets.add(upstream);
    client.pipe(upstream);
    upstream.pipe(client);
    const done = () => {
      client.destroy();
      upstream.destroy();
      sockets.delete(client);
      sockets.delete(upstream);
    };
    client.on("error", done);
    upstream.on("error", done);
    client.on("close", done);
    upstream.on("close", done);
  });
  await new Promise((resolve) => srv.listen(0, "127.0.0.1", resolve));
  return {
    port: srv.address().port,
    get open() {
      return sockets.size / 2;
    },
    cut({ refuse = false } = {}) {
      refusing = refuse;
      for (const s of sockets) s.destroy();
      sockets.clear();
    },
    restore() {
      refusing = false;
    },
    close() {
      for (const s of sockets) s.destroy();
      return new Promise((resolve) => srv.close(resolve));
    },
  };
}

// Playwright's own --disable-features list (playwright-core 1.66). Chromium keeps only the last
// --disable-features switch, so ours replaces Playwright's with the two lists joined.
const playwrightDisabledFeatures = [
  "AvoidUnnecessaryBeforeUnloadCheckSync", "DestroyProfileOnBrowserClose", "HttpsUpgrades",
  "HttpsFirstBalancedModeAutoEnable", "LensOverlay", "MediaRouter", "PaintHolding",
  "SuppressFullscreenFromUnfocusedView", "ThirdPartyStoragePartitioning",
  "AvoidCorsURLLoaderRestartOnRedirect", "TcpPortRandomizationWin", "OptimizationHints",
  "NetworkTimeServiceQuerying", "AimEnabled", "PreconnectToSearch", "msForceBrowserSignIn",
  "msEdgeUpdateLaunchServicesPreferredVersion",
];
// Headless chromium gives every context a window whose address bar keeps two popup pages
// loaded, each its own renderer; nothing here types into an address bar, and they took about a
// fifth of chromium's CPU in the browser tests.
const ourDisabledFeatures = ["WebUIOmniboxPopup", "WebUIOmniboxAimPopup"];

// Debian's chromium, headless, with a fresh profile; never a downloaded browser. Playwright
// gives every launch its own new temporary --user-data-dir (and refuses one passed in), and
// each browser.newContext() is a separate profile with its own localStorage.
export async function launchBrowser() {
  const { chromium } = await import("playwright-core");
  const args = [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  const theirs = "--disable-features=" + playwrightDisabledFeatures.join(",");
  const joined = theirs + "," + ourDisabledFeatures.join(",");
  const launch = (merged) =>
    chromium.launch({
      executablePath: chromiumPath,
      headless: true,
      ignoreDefaultArgs: merged ? [theirs] : [],
      args: merged ? [...args, joined] : args,
    });
  const browser = await launch(true);
  // A Playwright with another list would keep its own switch next to ours and lose its
  // features: then the browser starts with Playwright's switch alone.
  const twice = (argv) => argv.filter((a) => a.startsWith("--disable-features=")).length > 1;
  if (!chromiumChildren().some(twice)) return browser;
  await browser.close();
  return launch(false);
}

// The command lines of the chromium processes this process started.
function chromiumChildren() {
  const out = [];
  for (const pid of fs.readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) !== process.pid) continue;
      out.push(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0"));
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

export const viewports = {
  desktop: { width: 1366, height: 800 },
  phone: { width: 390, height: 844 },
  phoneLandscape: { width: 844, height: 390 },
};

// Saves build/screenshots/<name>.png and returns its path.
export async function screenshot(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  const file = path.join(screenshotDir, name.replace(/[^A-Za-z0-9._-]/g, "_") + ".png");
  // A frame from a page among several on two busy cores has taken over Playwright's 30 s.
  await page.screenshot({ path: file, timeout: 90000 });
  return file;
}

// Collects the page's console errors and uncaught exceptions so a test can assert none.
export function watchPageErrors(page) {
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e && e.stack ? e.stack : e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  return errors;
}

// Each test starts clean: whatever a failed test left open (its pages, their dialogs, their
// sessions at the tables) is closed before the next test starts. `keep` names the contexts a
// file shares between its tests on purpose.
export async function closeLeftContexts(browser, keep = []) {
  if (!browser) return;
  for (const c of browser.contexts()) if (!keep.includes(c)) await c.close().catch(() => {});
}
