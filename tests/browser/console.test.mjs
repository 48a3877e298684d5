// The admin console in Debian's chromium against the real server: login, live panels,
// commands that change the room, a second console that sees the changes, the file browser's
// download and a connection that drops and comes back. Screenshots of every view are saved.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { startServer, launchBrowser, screenshot, watchPageErrors, programPath, closeLeftContexts } from "./support/server.mjs";

const ADMIN_PW = "console-admin-pw";
const OPS_PW = "ops-secret-1";
let server, browser, admin, adminErrors;

async function restartWithAdminPassword(s) {
  await s.process.stop();
  execFileSync(programPath, ["--set-admin-password", "--registry", s.registry], { input: ADMIN_PW + "\n" });
  s.process.start();
  const end = Date.now() + 20000;
  for (;;) {
    try { if ((await fetch(s.url)).status === 200) return; } catch { /* starting */ }
    if (Date.now() > end) throw new Error("server did not come back:\n" + s.output());
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function openConsole(user, password, { viewport = { width: 1280, height: 800 }, setup } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  if (setup) await setup(page);
  await page.goto(server.url + "admin");
  await page.locator("#login-user").fill(user);
  await page.locator("#login-password").fill(password);
  await page.locator("#login-button").click();
  try {
    await page.waitForSelector("body.logged-in", { timeout: 15000 });
  } catch (e) {
    const why = await page.locator(".login-msg").textContent();
    await context.close();
    throw new Error(`${user} could not log in: "${why}"\n${server.output().slice(-3000)}`);
  }
  return { context, page, errors };
}

const view = (page, id) => page.locator(`.nav-item[data-view="${id}"]`).click();
const visible = (page) => page.locator(".view:not([hidden])");
// Closes every open dialog, the top one first, as its own close button does.
async function closeConsoleDialogs(page) {
  for (let i = 0; i < 20; i++) {
    const all = await page.$$(".shade .dlg-x");
    if (!all.length) return;
    await all[all.length - 1].click({ timeout: 5000 });
  }
}
// Escape as a person presses it: once the dialog has taken the focus (on its next task), so
// the key cannot reach the page under it first.
async function escapeDialog(page) {
  await page.waitForFunction(() => [...document.querySelectorAll(".dlg")].some((d) => d.contains(document.activeElement)));
  await page.keyboard.press("Escape");
}
async function toastText(page, re, timeout = 10000) {
  await page.locator(".act-list .act-text", { hasText: re }).first().waitFor({ state: "attached", timeout });
}

before(async () => {
  server = await startServer();
  await restartWithAdminPassword(server);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});
// A failed test leaves nothing behind for the next: other consoles closed, the shared
// console's dialogs closed.
beforeEach(async () => {
  await closeLeftContexts(browser, admin ? [admin.context] : []);
  if (admin) await closeConsoleDialogs(admin.page);
});

test("the administrator logs in; a wrong password is refused with the server's words", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(server.url + "admin");
  await screenshot(page, "console-login");
  await page.locator("#login-password").fill("wrong");
  await page.locator("#login-button").click();
  await page.locator(".login-msg", { hasText: "Password is incorrect" }).waitFor({ timeout: 10000 });
  await context.close();

  admin = await openConsole("administrator", ADMIN_PW);
  adminErrors = admin.errors;
  const page2 = admin.page;
  await page2.locator(".card[data-card=Running] .card-value", { hasText: "Online" }).waitFor({ timeout: 15000 });
  assert.equal(await page2.locator(".sb-user").textContent().then((t) => t.startsWith("Administrator")), true);
  assert.equal(await page2.evaluate(() => Object.keys(localStorage).length), 0, "nothing in lasting storage");
  await screenshot(page2, "console-overview");
});

test("status panels follow the game server as it stops and starts", async () => {
  const { page } = admin;
  await page.locator("#server-toggle", { hasText: "Stop server" }).click();
  await page.locator(".dlg button.primary", { hasText: "Stop server" }).click();
  await page.locator(".card[data-card=Running] .card-value", { hasText: "Offline" }).waitFor({ timeout: 20000 });
  await page.locator(".sb-item b.off", { hasText: "Offline" }).waitFor();
  await page.locator("#server-toggle", { hasText: "Start server" }).click();
  await page.locator(".card[data-card=Running] .card-value", { hasText: "Online" }).waitFor({ timeout: 20000 });
});

test("the event log grows live and a lobby message says what it did", async () => {
  const { page } = admin;
  await view(page, "logs");
  const rows = page.locator(".view-logs .log-wrap:not([hidden]) tbody tr");
  await rows.first().waitFor();
  const before = await rows.count();
  await page.locator("#lobby-message").click();
  await page.locator(".dlg textarea").fill("Welcome to <b>tonight</b>'s games");
  await page.locator(".dlg button.primary", { hasText: "Send" }).click();
  await toastText(page, /Message broadcast to lobby chat/);
  await page.waitForFunction((n) => document.querySelectorAll(".view-logs .log-wrap:not([hidden]) tbody tr").length > n, before, { timeout: 10000 });
  await page.locator(".view-logs td.log-text", { hasText: "LobbyMessage from" }).first().waitFor();
  await screenshot(page, "console-logs");
  // An empty message never leaves the page.
  await page.locator("#lobby-message").click();
  await page.locator(".dlg button.primary", { hasText: "Send" }).click();
  await page.locator(".dlg .dlg-error", { hasText: "Write a message" }).waitFor();
  await escapeDialog(page);
});

test("a rights profile made in the editor lets a player account in as a second console", async () => {
  const { page } = admin;
  await view(page, "rights");
  await page.locator(".view-rights .mail-names > *").first().waitFor();
  await page.locator(".view-rights button", { hasText: "New profile" }).click();
  await page.locator(".dlg input").fill("Ops");
  await page.locator(".dlg button.primary").click();
  for (const area of ["System", "Logs", "Accounts", "Connections"]) {
    await page.locator(".view-rights .tab", { hasText: area }).click();
    await page.locator(".view-rights button", { hasText: "All read & write" }).click();
  }
  await page.locator(".view-rights button", { hasText: "Save profile" }).click();
  await toastText(page, /Rights profile Ops saved/);
  await screenshot(page, "console-rights");
  await server.createAccount("OpsLead", OPS_PW, { AdminProfile: "Ops" });
  const ops = await openConsole("OpsLead", OPS_PW);
  try {
    await ops.page.locator(".sb-user", { hasText: "OpsLead" }).waitFor();
    await view(ops.page, "settings");
    await view(page, "settings");
    const row = (p, key) => p.locator(`.set-grid tr[data-key="${key}"] td.set-value`);
    await row(ops.page, "SiteName").waitFor();
    await page.locator(".view-settings input.filter").fill("SiteName");
    await page.locator('.set-grid tr[data-key="SiteName"]').dblclick();
    await page.locator(".dlg input[type=text]").fill("Corvane <b>Friday</b> & Co");
    await page.locator(".dlg input[type=text]").press("Enter");
    await page.locator(".dlg").waitFor({ state: "detached" });
    await toastText(page, /Site name/i);
    // The other console shows it without being touched, and as text.
    await row(ops.page, "SiteName").filter({ hasText: "Corvane <b>Friday</b> & Co" }).waitFor({ timeout: 10000 });
    // A memo setting: the list shows its summary, the editor the whole text.
    await page.locator(".view-settings input.filter").fill("SiteDescription");
    await page.locator('.set-grid tr[data-key="SiteDescription"]').dblclick();
    const description = "Friday freeroll at 20:00\nBring friends";
    await page.locator(".dlg textarea").fill(description);
    await page.locator(".dlg button.primary", { hasText: "Save" }).click();
    await page.locator(".dlg").waitFor({ state: "detached" });
    await row(ops.page, "SiteDescription").filter({ hasText: "Chars: " + description.length }).waitFor({ timeout: 10000 });
    await page.locator('.set-grid tr[data-key="SiteDescription"]').dblclick();
    assert.equal(await page.locator(".dlg textarea").inputValue(), description);
    await escapeDialog(page);
    await screenshot(page, "console-settings");
    // A setting kept in the service configuration answers with the server's reason.
    await page.locator(".view-settings input.filter").fill("HTTPPort");
    await page.locator('.set-grid tr[data-key="HTTPPort"]').dblclick();
    await toastText(page, /can only be changed in the service manager/);
    assert.equal(await page.locator(".dlg").count(), 0);
    // Console to console: a message arrives as a dialog, a termination logs the other out.
    await view(page, "consoles");
    const opsRow = visible(page).locator("tbody tr", { hasText: "OpsLead" });
    await opsRow.waitFor();
    await opsRow.click();
    await visible(page).locator("button", { hasText: "Message" }).click();
    await page.locator(".dlg textarea").fill("Please check table 4 <now>");
    await page.locator(".dlg button.primary", { hasText: "Send" }).click();
    await toastText(page, /Message sent/);
    await ops.page.locator(".dlg .msg-lines", { hasText: "Please check table 4 <now>" }).waitFor({ timeout: 10000 });
    assert.match(await ops.page.locator(".dlg .msg-lines").textContent(), /Message from Administrator:/);
    await screenshot(ops.page, "console-admin-message");
    await ops.page.keyboard.press("Enter");
    await visible(page).locator("button", { hasText: "Log out" }).click();
    await page.locator(".dlg button.primary", { hasText: "Log out" }).click();
    await ops.page.locator(".login-msg", { hasText: "Your session has been terminated by Administrator" }).waitFor({ timeout: 10000 });
    assert.equal(await ops.page.evaluate(() => sessionStorage.length), 0, "the resume token is gone");
    await opsRow.waitFor({ state: "detached", timeout: 10000 });
    assert.deepEqual(ops.errors, []);
  } finally {
    await ops.context.close();
  }
});

test("blacklist entries are added, shown live and removed", async () => {
  const { page } = admin;
  await view(page, "blacklist");
  await page.locator(".view:not([hidden]) button", { hasText: "Add\u2026" }).click();
  await page.locator('.dlg input[name="Player"]').fill("Cheater<img src=x>");
  await page.locator('.dlg input[name="IP"]').fill("10.9.8.7");
  await page.locator('.dlg input[name="Note"]').fill("chip dumping");
  await page.locator(".dlg button.primary", { hasText: "Add" }).click();
  const row = visible(page).locator("tbody tr", { hasText: "Cheater<img src=x>" });
  await row.waitFor({ timeout: 10000 });
  assert.equal(await page.locator(".grid img").count(), 0, "a name is never markup");
  await screenshot(page, "console-blacklist");
  await row.click();
  await visible(page).locator("button", { hasText: "Remove" }).click();
  await page.locator(".dlg button.primary", { hasText: "Remove" }).click();
  await row.waitFor({ state: "detached", timeout: 10000 });
});

test("a client text and an e-mail list are edited and shown back", async () => {
  const { page } = admin;
  await view(page, "languages");
  await page.locator(".view-lang input.filter").fill("DialogMessage");
  const row = page.locator('.lang-grid tr[data-key="DialogMessage"]');
  await row.waitFor({ timeout: 10000 });
  await row.locator("td.lang-cell").nth(1).dblclick();
  await page.locator('.dlg textarea[name="Value"]').fill("Nachricht");
  await page.locator(".dlg button.primary", { hasText: "Save" }).click();
  await row.locator("td.lang-cell").nth(1).filter({ hasText: "Nachricht" }).waitFor({ timeout: 10000 });
  // Language 1 goes to a file on the server and comes back into Language 2.
  await row.locator("td.lang-cell").nth(1).click();
  await visible(page).locator("button", { hasText: "Export" }).click();
  await page.locator(".dlg select").selectOption("1");
  await page.locator(".dlg button.primary", { hasText: "Choose file" }).click();
  await page.locator(".dlg.fb input[aria-label='File name']").waitFor({ timeout: 10000 });
  assert.equal(await page.locator(".dlg.fb input[aria-label='File name']").inputValue(), "Language1.xml");
  await page.locator(".dlg.fb button.primary", { hasText: "Save here" }).click();
  // Saved in the folder the browser listed (its full path), where the import looks for it.
  await toastText(page, /Language 1 settings saved to \/.*\/Language1\.xml/);
  await visible(page).locator("button", { hasText: "Import" }).click();
  await page.locator(".dlg select").selectOption("2");
  await page.locator(".dlg button.primary", { hasText: "Choose file" }).click();
  await page.locator(".dlg.fb tr[data-name='Language1.xml']").click({ timeout: 10000 });
  await page.locator(".dlg.fb button.primary", { hasText: "Choose" }).click();
  await toastText(page, /Language 2 settings imported/);
  await row.locator("td.lang-cell").nth(2).filter({ hasText: "Nachricht" }).waitFor({ timeout: 10000 });
  await screenshot(page, "console-languages");

  await view(page, "mail");
  await visible(page).locator("button", { hasText: "New list" }).click();
  await page.locator(".dlg input").fill("VIP players");
  await page.locator(".dlg button.primary").click();
  await page.locator(".mail-name", { hasText: "VIP players" }).click({ timeout: 10000 });
  await page.locator(".mail-addresses").fill("b@example.org\na@example.org");
  await visible(page).locator("button", { hasText: "Save addresses" }).click();
  await page.locator(".mail-name", { hasText: "VIP players  (2)" }).waitFor({ timeout: 10000 });
  assert.equal(await page.locator(".mail-addresses").inputValue(), "a@example.org\nb@example.org", "the server keeps lists sorted");
  await screenshot(page, "console-mail");
});

test("today's event log downloads through the server file browser", async () => {
  const { page } = admin;
  await view(page, "logs");
  await page.locator("#download-log").click();
  await page.locator(".fb-list tr[data-name=Logs]").dblclick({ timeout: 10000 });
  const file = page.locator(".fb-list tr.fb-file", { hasText: /^EventLog\d{4}-\d\d-\d\d\.txt/ }).first();
  await file.waitFor({ timeout: 10000 });
  await file.click();
  await screenshot(page, "console-file-browser");
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 10000 }), page.locator(".dlg button.primary", { hasText: "Download" }).click()]);
  const text = fs.readFileSync(await download.path(), "utf8");
  assert.match(text, /LobbyMessage from/);
});

test("a ring table is made in the editor, taken online and watched", async () => {
  const { page } = admin;
  await view(page, "ring");
  const grid = visible(page).locator(".grid-wrap").first();
  await grid.locator("td", { hasText: "No ring games yet" }).waitFor({ timeout: 10000 });
  await visible(page).locator("button", { hasText: "Add" }).first().click();
  const dlg = page.locator(".dlg.row-editor");
  await dlg.waitFor({ timeout: 10000 });
  const name = await dlg.locator('.row-field[data-key="GameID"] input').inputValue();
  assert.match(name, /^Ring Game #01$/, "the server proposes the first free name");
  await dlg.locator('.row-field[data-key="GameID"] input').fill("Main Street");
  await screenshot(page, "console-ring-editor");
  await dlg.locator("button.primary", { hasText: "Create" }).click();
  await dlg.waitFor({ state: "detached", timeout: 10000 });
  const row = grid.locator("tbody tr", { hasText: "Main Street" });
  await row.waitFor({ timeout: 10000 });
  await toastText(page, /Created ring game Main Street/);
  await row.click();
  await visible(page).locator(".menu-btn", { hasText: "Action" }).click();
  await screenshot(page, "console-ring-menu");
  await visible(page).locator(".menu-item", { hasText: /^Online$/ }).click();
  await row.locator("td", { hasText: /^(Waiting|Playing)/ }).waitFor({ timeout: 15000 });
  await visible(page).locator("button", { hasText: "Players" }).click();
  await page.locator(".live-panel .panel-head", { hasText: "Main Street" }).waitFor();
  await page.locator(".live-panel td", { hasText: "Nobody seated" }).waitFor({ timeout: 10000 });
  await screenshot(page, "console-ring-online");
  await visible(page).locator("button", { hasText: "Players" }).click();
});

test("a tournament is defined in the editor, cloned and deleted", async () => {
  const { page } = admin;
  await view(page, "trny");
  const grid = visible(page).locator(".grid-wrap").first();
  await grid.locator("td", { hasText: "No tournaments yet" }).waitFor({ timeout: 10000 });
  await visible(page).locator("button", { hasText: "Add" }).first().click();
  const dlg = page.locator(".dlg.row-editor");
  await dlg.waitFor({ timeout: 10000 });
  await dlg.locator('.row-field[data-key="GameID"] input').fill("Sunday Million");
  await dlg.locator('.row-field[data-key="Blinds"] textarea').fill("10/20/0\n15/30/0\n25/50/5");
  await screenshot(page, "console-trny-editor");
  await dlg.locator("button.primary", { hasText: "Create" }).click();
  await dlg.waitFor({ state: "detached", timeout: 10000 });
  const row = grid.locator("tbody tr", { hasText: "Sunday Million" });
  await row.waitFor({ timeout: 10000 });
  // Clone proposes a free name and keeps the blinds.
  await row.click();
  await visible(page).locator("button", { hasText: "Clone" }).click();
  await dlg.waitFor({ timeout: 10000 });
  assert.equal(await dlg.locator('.row-field[data-key="Blinds"] textarea').inputValue(), "10/20/0\n15/30/0\n25/50/5");
  const cloneName = await dlg.locator('.row-field[data-key="GameID"] input').inputValue();
  assert.match(cloneName, /^Tournament #01$/);
  await dlg.locator("button.primary", { hasText: "Create" }).click();
  await dlg.waitFor({ state: "detached", timeout: 10000 });
  const clone = grid.locator("tbody tr", { hasText: cloneName });
  await clone.waitFor({ timeout: 10000 });
  await clone.click();
  await grid.press("Delete");
  await page.locator(".dlg button.primary", { hasText: "Delete" }).click();
  await toastText(page, /Tournaments deleted: 1/);
  await clone.waitFor({ state: "detached", timeout: 10000 });
  await screenshot(page, "console-trny");
});

test("an account is created in the editor and credited", async () => {
  const { page } = admin;
  await view(page, "accounts");
  const grid = visible(page).locator(".grid-wrap").first();
  await grid.locator("tbody tr").first().waitFor({ timeout: 10000 });
  await visible(page).locator("button", { hasText: "Add" }).first().click();
  const dlg = page.locator(".dlg.row-editor");
  await dlg.waitFor({ timeout: 10000 });
  await dlg.locator('.row-field[data-key="Player"] input').fill("Zoe");
  await dlg.locator('.row-field[data-key="Email"] input').fill("zoe@example.org");
  await dlg.locator("button.primary", { hasText: "Create" }).click();
  await dlg.locator(".dlg-error").filter({ hasText: /\S/ }).waitFor({ timeout: 10000 });
  assert.equal(await dlg.locator(".dlg-error").textContent(), "No password specified");
  await dlg.locator('.row-field[data-key="PasswordHash"] input').fill("zoe-secret-9");
  await dlg.locator("button.primary", { hasText: "Create" }).click();
  await dlg.waitFor({ state: "detached", timeout: 10000 });
  const row = grid.locator("tbody tr", { hasText: "Zoe" });
  await row.waitFor({ timeout: 10000 });
  await row.click();
  await visible(page).locator("button", { hasText: "Balance\u2026" }).first().click();
  await page.locator('.dlg select[name="Action"]').selectOption("Inc");
  await page.locator('.dlg input[name="Amount"]').fill("250");
  await page.locator(".dlg button.primary", { hasText: "Apply" }).click();
  await toastText(page, /Accounts updated: 1/);
  await row.locator("td.num", { hasText: /^250(\.00)?$/ }).first().waitFor({ timeout: 10000 });
  await screenshot(page, "console-accounts");
  // The account can log in to the player side with the password set in the console.
  const r = await server.api("AccountsPassword", { Player: "Zoe", PW: "zoe-secret-9" });
  assert.equal(r.Verified, "Yes");
});

test("a player's connection shows up live, takes a message and is disconnected", async () => {
  const { page } = admin;
  await view(page, "players");
  const player = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const client = await player.newPage();
    await client.goto(server.url);
    const row = visible(page).locator("tbody tr[data-key]").first();
    await row.waitFor({ timeout: 15000 });
    const id = await row.getAttribute("data-key");
    await row.click();
    await visible(page).locator("button", { hasText: "Message" }).click();
    await page.locator(".dlg textarea").fill("Server restarts in 5 minutes");
    await page.locator(".dlg button.primary", { hasText: "Send" }).click();
    await toastText(page, /Message sent/);
    await screenshot(page, "console-players");
    await visible(page).locator("button", { hasText: "Disconnect" }).click();
    await page.locator(".dlg button.primary", { hasText: "Disconnect" }).click();
    await visible(page).locator(`tbody tr[data-key="${id}"]`).waitFor({ state: "detached", timeout: 15000 });
  } finally {
    await player.close();
  }
});

test("totals, house balances, transactions and database compaction answer in the console", async () => {
  const { page } = admin;
  await view(page, "accounts");
  const zoe = visible(page).locator("tbody tr", { hasText: "Zoe" });
  await zoe.click();
  await visible(page).locator("button", { hasText: "Totals" }).click();
  await toastText(page, /Selected players: 1/);
  await visible(page).locator(".menu-btn", { hasText: "More" }).click();
  await visible(page).locator(".menu-item", { hasText: "Transactions" }).click();
  await page.locator(".dlg button.primary", { hasText: "Show" }).click();
  await page.locator(".dlg td", { hasText: "Zoe" }).first().waitFor({ timeout: 10000 });
  await screenshot(page, "console-transactions");
  await escapeDialog(page);
  await visible(page).locator(".menu-btn", { hasText: "More" }).click();
  await visible(page).locator(".menu-item", { hasText: "House balances" }).click();
  const house = page.locator(".dlg.house-dlg");
  await house.locator("table.house th", { hasText: "Master" }).waitFor({ timeout: 10000 });
  // Crediting Zoe 250 was booked against the house Master balance.
  assert.match(await house.locator("table.house tr", { hasText: "Master" }).locator("td").textContent(), /-250/);
  await screenshot(page, "console-house");
  await house.locator("button", { hasText: "Close" }).click();
  await view(page, "system");
  await visible(page).locator("button", { hasText: "Compact selected" }).click();
  await page.locator(".dlg .msg-lines", { hasText: "Accounts.db successfully vacuumed" }).waitFor({ timeout: 20000 });
  await page.keyboard.press("Enter");
});

test("a dropped connection comes back by itself and delivers what was done meanwhile", async () => {
  let down = false;
  const links = [];
  const drop = await openConsole("OpsLead", OPS_PW, {
    setup: (p) => p.routeWebSocket(/\/admin$/, (ws) => {
      if (down) { ws.close(); return; }
      links.push({ ws, srv: ws.connectToServer() });
    }),
  });
  const { page } = drop;
  const headers = () => page.locator(".view-accounts thead th").allTextContents();
  try {
    // A column hidden before the drop stays hidden in the session behind the resumed console.
    await view(page, "accounts");
    await page.locator(".view-accounts thead th", { hasText: "Gender" }).waitFor({ timeout: 10000 });
    await visible(page).locator("button", { hasText: "Columns" }).click();
    await page.locator(".dlg .col-row label", { hasText: /^Gender$/ }).locator("input").uncheck();
    await page.locator(".dlg button.primary", { hasText: "Apply" }).click();
    await page.locator(".view-accounts thead th", { hasText: "Gender" }).waitFor({ state: "detached", timeout: 10000 });
    await view(page, "blacklist");
    await page.locator(".view:not([hidden]) .grid-wrap").waitFor();
    down = true;
    for (const l of links) { l.srv.close(); l.ws.close(); }
    await page.locator("body[data-conn=reconnecting]").waitFor({ timeout: 10000 });
    await page.locator(".banner.show").waitFor();
    await screenshot(page, "console-reconnecting");
    await page.locator(".view:not([hidden]) button", { hasText: "Add\u2026" }).click();
    await page.locator('.dlg input[name="Player"]').fill("HeldWhileDown");
    await page.locator(".dlg button.primary", { hasText: "Add" }).click();
    await toastText(page, /held until the connection is back/);
    down = false;
    await page.locator("body[data-conn=online]").waitFor({ timeout: 20000 });
    await toastText(page, /Connection restored/);
    await visible(page).locator("tbody tr", { hasText: "HeldWhileDown" }).waitFor({ timeout: 10000 });
    await view(page, "accounts");
    await page.locator(".view-accounts tbody tr", { hasText: "Zoe" }).waitFor({ timeout: 10000 });
    const after = await headers();
    assert.ok(after.includes("Player") && !after.includes("Gender"), after.join(","));
    // A reloaded tab resumes its session without asking for the password again.
    await page.reload();
    await page.waitForSelector("body.logged-in", { timeout: 15000 });
    await page.locator(".sb-user", { hasText: "OpsLead" }).waitFor();
    assert.deepEqual(drop.errors.filter((e) => !/WebSocket/.test(e)), []);
  } finally {
    await drop.context.close();
  }
});

test("a secret setting is kept by an empty field and cleared only by its own box", async () => {
  const { page } = admin;
  await server.api("SystemSet", { Property: "SitePassword", Value: "members only" });
  const stored = async () => (await server.api("SystemGet", { Property: "SitePassword" })).Value;
  assert.notEqual(await stored(), "");
  await view(page, "settings");
  await visible(page).locator("input.filter").fill("SitePassword");
  const row = page.locator('.set-grid tr[data-key="SitePassword"]');
  await row.dblclick({ timeout: 10000 });
  const dlg = page.locator(".dlg");
  await dlg.locator("#secret-clear").waitFor({ timeout: 10000 });
  assert.equal(await dlg.locator(".form-row input[type=text]").first().inputValue(), "", "the value never reaches the console");
  await dlg.locator("button.primary", { hasText: "Save" }).click();
  await dlg.waitFor({ state: "detached", timeout: 10000 });
  assert.notEqual(await stored(), "", "an empty field keeps the password");
  await row.dblclick();
  await dlg.locator("#secret-clear").check();
  await screenshot(page, "console-secret-clear");
  await dlg.locator("button.primary", { hasText: "Save" }).click();
  await dlg.waitFor({ state: "detached", timeout: 10000 });
  assert.equal(await stored(), "");
  await toastText(page, /Site password|SitePassword|is now empty/);
});

test("every view opens without a script error", async () => {
  const { page } = admin;
  for (const id of ["overview", "ring", "trny", "accounts", "players", "consoles", "logs", "blacklist", "mail", "settings", "languages", "rights", "system"]) {
    await view(page, id);
    await page.waitForTimeout(400);
    await screenshot(page, "console-view-" + id);
  }
  // Keyboard: Alt+S opens the settings, "/" goes to their filter.
  await page.keyboard.press("Alt+s");
  await page.locator(".nav-item.active[data-view=settings]").waitFor();
  await page.keyboard.press("/");
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains("filter")), true);
  assert.deepEqual(adminErrors.filter((e) => !/WebSocket/.test(e)), []);
});
