// Checks a room as a newcomer meets it after scripts/run's first run: the player page
// answers, the lobby lists an online table, and two people in two browsers (two computer
// ids) each make an account that holds the starting balance.
//
//   node tests/browser/support/first-room.mjs URL [--pid PID] [--balance 2,000]
//
// Waits for the page for as long as process PID lives (the server may still be making its
// stores); exits non-zero with the reason on the first check that fails.
import { launchBrowser } from "./server.mjs";
import { openClient } from "./player.mjs";

const args = process.argv.slice(2);
const url = args[0];
const option = (name, def) => {
  const i = args.indexOf(name);
  return i > 0 && i + 1 < args.length ? args[i + 1] : def;
};
const pid = Number(option("--pid", "0"));
const balance = option("--balance", "2,000");
if (!url) {
  console.error("usage: first-room.mjs URL [--pid PID] [--balance TEXT]");
  process.exit(2);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const alive = () => {
  if (!pid) return true;
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

async function waitForPage() {
  for (;;) {
    try {
      if ((await fetch(url)).status === 200) return;
    } catch {
      // not listening yet
    }
    if (!alive()) throw new Error("the server ended before " + url + " answered");
    await sleep(250);
  }
}

async function newcomer(browser, name) {
  const { page, context, errors } = await openClient(browser, { url });
  await page.waitForSelector("#zr-game-list tbody tr[data-id]");
  const tables = await page.$$eval("#zr-game-list tbody tr[data-id]", (rows) => rows.map((r) => r.dataset.id));
  if (!tables.length) throw new Error("the lobby lists no online table");
  await page.click("#zr-create-button");
  await page.fill("#zr-acct-player", name);
  await page.fill("#zr-acct-pw1", name + "-pw-1");
  await page.fill("#zr-acct-pw2", name + "-pw-1");
  await page.fill("#zr-acct-email", name.toLowerCase() + "@example.org");
  if (await page.$("#zr-acct-location")) await page.fill("#zr-acct-location", "Lisbon");
  await page.click("#zr-account-form .zr-primary");
  await page.waitForSelector("#zr-user-chip");
  await page.waitForFunction((want) => (document.querySelector("#zr-user-balance")?.textContent || "").includes(want), balance);
  if (errors.length) throw new Error("page errors: " + errors.join("\n"));
  console.log(`${name}: account made, balance ${await page.textContent("#zr-user-balance")}; tables: ${tables.join(", ")}`);
  return context;
}

let browser;
try {
  await waitForPage();
  browser = await launchBrowser();
  const contexts = [await newcomer(browser, "Newcomer1"), await newcomer(browser, "Newcomer2")];
  for (const c of contexts) await c.close();
} catch (e) {
  console.error("first room check failed: " + (e && e.stack ? e.stack : e));
  process.exitCode = 1;
} finally {
  await browser?.close();
}
