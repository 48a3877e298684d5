// The console against a scripted console socket: the page comes from the real server, the
// WebSocket is answered by the test, so every property type's editor, the exact packets the
// console sends and pushes the real server cannot be made to send on cue can be checked.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { startServer, launchBrowser, screenshot, watchPageErrors, closeLeftContexts } from "./support/server.mjs";

async function until(check, ms = 5000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}
const hex = (t) => createHash("sha256").update(t).digest("hex").toUpperCase();
let server, browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

const ROWS = [
  ["GameID", "Name", "Ring Game #03", "Yes", "ptStr", "", "unique table name"],
  ["Creator", "Creator", "Administrator", "No", "ptStr", "", "who made it"],
  ["Description", "Description", "Line one", "Yes", "ptMemo", "", ""],
  ["Seats", "Seats", "10", "Yes", "ptInt", "", ""],
  ["SmallBlind", "Small blind", "1.00", "Yes", "ptCur", "", ""],
  ["Game", "Game", "Limit Hold'em", "Yes", "ptPick", "Limit Hold'em|No Limit Hold'em|Pot Limit Omaha", ""],
  ["MixedList", "Mixed games", "", "Yes", "ptMix", "Limit Hold'em|Pot Limit Omaha|Razz", ""],
  ["ResetTime", "Reset time", "0000-00-00 00:00", "Yes", "ptDate", "", ""],
  ["RakePercent", "Rake percent", "5", "Yes", "ptRake", "", ""],
  ["Blinds", "Blinds", "10/20/0, 15/30/0", "Yes", "ptBlinds", "", ""],
  ["Payout", "Payout", "1-4, 100.00", "Yes", "ptPayout", "", ""],
  ["TextColor", "Text colour", "", "Yes", "ptColor", "", ""],
  ["PasswordHash", "Password", "", "Yes", "ptHash", "", ""],
  ["TableGraphic", "Table graphic", "", "Yes", "ptFile", "", ""],
  ["AdminProfile", "Admin profile", "", "Yes", "ptAP", "Ops|Support", ""],
  ["Secret", "Secret field", "?", "No", "ptStr", "", "hidden from this administrator"],
];
const column = (i) => ROWS.map((r) => r[i]);

// Settings of every edit type: key, type, stored value, extra fields of the edit dialog.
const SETTINGS = [
  ["AutoStart", "Bool", "Yes", {}],
  ["ChatColorAdmin", "Color", "#FF0000", {}],
  ["StartBalance", "Currency", "1000.00", {}],
  ["SSLKey", "File", "", {}],
  ["BackupFolder", "Folder", "", {}],
  ["MobileIcon", "Graphic", "", {}],
  ["APIHash", "Hash", "", {}],
  ["InternetURL", "Lookup", "", {}],
  ["SiteNews", "Memo", "line 1\r\nline 2", { IsList: "No", CommaSep: "No" }],
  ["APIWhitelist", "Memo", "10.0.0.1, 10.0.0.2", { IsList: "Yes", CommaSep: "Yes" }],
  ["ChatFilter", "Memo", "darn\r\nheck", { IsList: "Yes", CommaSep: "No" }],
  ["PSPreFlopButton1", "Pick", "3bb", { Pick: ["Min", "2\u00bdbb", "3bb", "Pot", "Max"] }],
  ["SiteName", "Text", "Room", {}],
];

// The scripted server. `sent` collects what the console sent, by command.
function scriptedConsole(page) {
  const sent = [];
  let socket;
  const push = (obj) => socket.send(JSON.stringify(obj));
  return page.routeWebSocket(/\/admin$/, (ws) => {
    socket = ws;
    ws.onMessage((text) => {
      const p = JSON.parse(text);
      sent.push(p);
      switch (p.Command) {
        case "AdminLoginRequest":
          return push({ Command: "AdminLoginSalt", SessionID: "A-00000001", UserName: "Administrator", Salt: "1234ABCD" });
        case "AdminLogin":
          return push({ Command: "AdminLogin", UserName: "Administrator", Token: "T" });
        case "ServerInfo":
          return push({ Command: "ServerInfo", SessionID: "A-00000001", Version: "7.29", Is64Bit: "Yes", LogMax: 5 });
        case "EventLogInit":
          return push({ Command: "EventLogInit", Count: 3, Log: ["2026-01-01 10:00|System|one", "2026-01-01 10:00|System|two", "2026-01-01 10:00|Admin|three <b>x</b>"] });
        case "SystemInit":
          return push({ Command: "SystemInit", Count: SETTINGS.length + 1, Key: ["", ...SETTINGS.map((x) => x[0])], Value: ["", ...SETTINGS.map((x) => x[2])],
            Desc: ["Test group", ...SETTINGS.map((x) => x[0] + " label")], Help: ["", ...SETTINGS.map(() => "help")],
            LiveEdit: ["Yes", ...SETTINGS.map(() => "Yes")], SMEdit: ["Yes", ...SETTINGS.map(() => "Yes")], Rights: ["Yes", ...SETTINGS.map(() => "Yes")] });
        case "SystemEditRequest": {
          const [key, type, value, extra] = SETTINGS.find((x) => x[0] === p.Key);
          return push({ Command: "SystemEdit", Key: key, Desc: key + " label", Value: value, Type: type, ...extra });
        }
        case "SystemEdit":
          return push({ Command: "SystemUpdate", Key: p.Key, Value: p.Value });
        case "AccountsInit": {
          const rows = {};
          for (let i = 1; i <= 5000; i++) rows["Values" + i] = ["Player" + String(i).padStart(4, "0"), String(i * 10), "No"];
          return push({ Command: "AccountsInit", Fields: ["Player", "Balance", "Online"], Numbers: ["No", "Yes", "No"], Show: ["Yes", "Yes", "Yes"], Widths: [200, 100, 80],
            Custom: ["", "", "", "", ""], ...rows, Count: 5000 });
        }
        case "RingGamesInit":
          return push({ Command: "RingGamesInit", Fields: ["Name", "Status", "Seats"], Numbers: ["No", "No", "Yes"], Show: ["Yes", "Yes", "Yes"], Widths: [200, 150, 80],
            Values1: ["Alpha <b>bold</b>", "Offline", "9"], Values2: ["Beta", "Playing: 3", "6"], Count: 2 });
        case "RingGamesEditRequest":
          return push({ Command: "RingGamesEditRequest", Action: p.Action, ...(p.Action === "Edit" ? { Tables: p.Tables } : {}), Online: "No",
            Key: column(0), Prop: column(1), Val: column(2), Edit: column(3), Type: column(4), Pick: column(5), Help: column(6) });
        case "RingGamesEdit":
          if (p.Values[p.Keys.indexOf("Seats")] === "99") return push({ Command: "AdminMessage", Message: ["Seats must be 2 to 10"] });
          push({ Command: "RingGamesEditOk" });
          return push({ Command: "RingGamesUpdate", GameID: p.Values[0], Action: "Add", Values: { Name: p.Values[0], Status: "Offline", Seats: p.Values[p.Keys.indexOf("Seats")] } });
        default:
          return undefined;
      }
    });
  }).then(() => ({ sent, push: (o) => push(o) }));
}

test("the ring-game grid and the row editor: every property type, the packets sent", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  const srv = await scriptedConsole(page);
  await page.goto(server.url + "admin#ring");
  await page.locator("#login-password").fill("pw");
  await page.locator("#login-button").click();
  await page.waitForSelector("body.logged-in");
  const grid = page.locator(".view-ring .grid-wrap");
  await grid.locator("td", { hasText: "Alpha <b>bold</b>" }).waitFor();
  assert.equal(await page.locator(".view-ring td b").count(), 0, "names are text");

  // Live pushes: a table changes, one appears, one goes; Pause holds them back.
  srv.push({ Command: "RingGamesUpdate", GameID: "Beta", Action: "Pause" });
  srv.push({ Command: "RingGamesUpdate", GameID: "Beta", Action: "Ref", Values: { Name: "Beta", Status: "Paused: 3", Seats: "6" } });
  await page.waitForTimeout(200);
  assert.equal(await grid.locator("td", { hasText: "Paused: 3" }).count(), 0);
  srv.push({ Command: "RingGamesUpdate", GameID: "*", Action: "Resume" });
  await grid.locator("td", { hasText: "Paused: 3" }).waitFor();
  srv.push({ Command: "RingGamesUpdate", GameID: "Alpha <b>bold</b>", Action: "Del" });
  await grid.locator("td", { hasText: "Alpha" }).waitFor({ state: "detached" });

  // The editor for a new table.
  await page.locator(".view-ring button", { hasText: "Add" }).click();
  const dlg = page.locator(".dlg.row-editor");
  await dlg.waitFor();
  const field = (key) => dlg.locator(`.row-field[data-key="${key}"]`);
  const kinds = {
    Description: "textarea", Seats: "input[type=text]", Game: "select", MixedList: ".mix-box", RakePercent: ".rake-box",
    Blinds: "textarea", Payout: "textarea", TextColor: "input[type=color]", PasswordHash: "input[type=password]",
    TableGraphic: ".path-field", AdminProfile: "select",
  };
  for (const [key, sel] of Object.entries(kinds)) assert.equal(await field(key).locator(sel).count() > 0, true, key + " uses " + sel);
  assert.equal(await field("Creator").locator("input").isDisabled(), true, "rows without write access are locked");
  assert.deepEqual(await field("AdminProfile").locator("option").allTextContents(), ["(none)", "Ops", "Support"]);
  assert.equal(await field("Blinds").locator("textarea").inputValue(), "10/20/0\n15/30/0");
  await screenshot(page, "console-row-editor");

  // A value the console can tell is wrong never leaves the page.
  await field("ResetTime").locator("input").fill("tomorrow");
  await dlg.locator("button.primary").click();
  await dlg.locator(".dlg-error", { hasText: "YYYY-MM-DD HH:MM" }).waitFor();
  await field("ResetTime").locator("input").fill("2027-01-02 03:04");

  // A refusal from the server keeps the dialog open with its words.
  await field("Seats").locator("input").fill("99");
  await dlg.locator("button.primary").click();
  await dlg.locator(".dlg-error", { hasText: "Seats must be 2 to 10" }).waitFor();

  await field("Seats").locator("input").fill("6");
  await field("MixedList").locator("label", { hasText: "Razz" }).locator("input").check();
  await field("MixedList").locator("label", { hasText: "Limit Hold'em" }).locator("input").check();
  const rake = field("RakePercent").locator("input");
  await rake.nth(0).fill("3");
  await rake.nth(1).fill("4");
  await field("Blinds").locator("textarea").fill("5/10/0\n10/20/1\n");
  await field("Payout").locator("textarea").fill("1-4, 100.00\n5-7, 65.00, 35.00");
  await field("TextColor").locator("input.color-text").fill("#A1B2C3");
  await field("PasswordHash").locator("input").fill("hunter2");
  await field("AdminProfile").locator("select").selectOption("Support");
  await dlg.locator("button.primary").click();
  await dlg.waitFor({ state: "detached" });
  await grid.locator("td", { hasText: "Ring Game #03" }).waitFor();

  const edits = srv.sent.filter((p) => p.Command === "RingGamesEdit");
  const last = edits[edits.length - 1];
  const v = Object.fromEntries(last.Keys.map((k, i) => [k, last.Values[i]]));
  assert.equal(last.Action, "Add");
  assert.equal(last.SessionID, "A-00000001");
  assert.equal(v.Seats, "6");
  assert.equal(v.MixedList, "Limit Hold'em,Razz", "the pick list's order");
  assert.equal(v.RakePercent, "3,4,5", "nine amounts folded to the short form");
  assert.equal(v.Blinds, "5/10/0, 10/20/1");
  assert.equal(v.Payout, "1-4, 100.00|5-7, 65.00, 35.00");
  assert.equal(v.TextColor, "#A1B2C3");
  assert.equal(v.ResetTime, "2027-01-02 03:04");
  assert.equal(v.AdminProfile, "Support");
  assert.equal(v.Creator, "Administrator", "the creator row goes along although locked");
  assert.equal("Secret" in v, false, "an unreadable, untouched row is not sent");
  const [salt, hash] = v.PasswordHash.split("-");
  assert.match(salt, /^[0-9A-F]{8}$/);
  assert.equal(hash, hex(hex("hunter2" + salt)), "the password leaves only as a salted hash");
  assert.equal(JSON.stringify(srv.sent).includes("hunter2"), false);

  // Editing two tables sends only what was changed.
  await grid.locator("td", { hasText: "Beta" }).click();
  await grid.locator("td", { hasText: "Ring Game #03" }).click({ modifiers: ["Control"] });
  await page.locator(".view-ring button", { hasText: "Edit" }).click();
  await dlg.waitFor();
  await dlg.locator(".note", { hasText: "Only the fields you change" }).waitFor();
  await dlg.locator("button.primary").click();
  await dlg.locator(".dlg-error", { hasText: "Change at least one field" }).waitFor();
  await field("Game").locator("select").selectOption("Pot Limit Omaha");
  await dlg.locator("button.primary").click();
  await until(() => srv.sent.filter((p) => p.Command === "RingGamesEdit").length === edits.length + 1);
  const multi = srv.sent.filter((p) => p.Command === "RingGamesEdit").pop();
  assert.deepEqual([multi.Action, multi.Tables, multi.Keys, multi.Values], ["Edit", ["Beta", "Ring Game #03"], ["Game"], ["Pot Limit Omaha"]]);
  assert.deepEqual(errors, []);
  await context.close();
});

test("the event log keeps the server's LogMax newest lines as they stream in", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  const srv = await scriptedConsole(page);
  await page.goto(server.url + "admin#logs");
  await page.locator("#login-password").fill("pw");
  await page.locator("#login-button").click();
  await page.waitForSelector("body.logged-in");
  const texts = () => page.locator(".view-logs .log-wrap:not([hidden]) td.log-text").allTextContents();
  await page.locator(".view-logs td.log-text", { hasText: "three <b>x</b>" }).waitFor();
  assert.deepEqual(await texts(), ["one", "two", "three <b>x</b>"]);
  for (let i = 1; i <= 12; i++) srv.push({ Command: "EventLogAdd", Log: "2026-01-01 10:01|Chat|line " + i });
  await page.locator(".view-logs td.log-text", { hasText: "line 12" }).waitFor();
  assert.deepEqual(await texts(), ["line 8", "line 9", "line 10", "line 11", "line 12"]);
  // A filter redraws from the kept lines only.
  await page.locator(".view-logs input.filter").fill("line 1");
  await page.waitForFunction(() => document.querySelectorAll(".view-logs .log-wrap:not([hidden]) td.log-text").length === 3);
  assert.deepEqual(await texts(), ["line 10", "line 11", "line 12"]);
  srv.push({ Command: "EventLogAdd", Log: "2026-01-01 10:02|Chat|other" });
  srv.push({ Command: "EventLogAdd", Log: "2026-01-01 10:02|Chat|line 13" });
  srv.push({ Command: "EventLogAdd", Log: "2026-01-01 10:02|Chat|other again" });
  await page.locator(".view-logs td.log-text", { hasText: "line 13" }).waitFor();
  await page.waitForTimeout(100);
  assert.deepEqual(await texts(), ["line 11", "line 12", "line 13"], "line 10 has left the kept lines; the others are filtered out");
  assert.deepEqual(errors, []);
  await context.close();
});

test("the settings editor for every edit type sends the value text the server keeps", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  const srv = await scriptedConsole(page);
  await page.goto(server.url + "admin#settings");
  await page.locator("#login-password").fill("pw");
  await page.locator("#login-button").click();
  await page.waitForSelector("body.logged-in");
  const dlg = page.locator(".dlg");
  const open = async (key) => {
    await page.locator(`.set-grid tr[data-key="${key}"]`).dblclick();
    await dlg.waitFor();
  };
  const save = async (key) => {
    const before = srv.sent.filter((p) => p.Command === "SystemEdit").length;
    await dlg.locator("button.primary", { hasText: "Save" }).click();
    await dlg.waitFor({ state: "detached" });
    await until(() => srv.sent.filter((p) => p.Command === "SystemEdit").length > before);
    const sent = srv.sent.filter((p) => p.Command === "SystemEdit").pop();
    assert.equal(sent.Key, key);
    return sent.Value;
  };
  const cases = [
    ["AutoStart", async () => dlg.locator("select").selectOption("No"), "No"],
    ["ChatColorAdmin", async () => dlg.locator("input.color-text").fill("#00AA11"), "#00AA11"],
    ["StartBalance", async () => dlg.locator("input[type=text]").fill("2,500.50"), "2,500.50"],
    ["SSLKey", async () => dlg.locator(".path-field input").fill("/etc/ssl/key.pem"), "/etc/ssl/key.pem"],
    ["InternetURL", async () => dlg.locator("button", { hasText: "Look up" }).click(), "*Lookup*"],
    ["SiteNews", async () => dlg.locator("textarea").fill("new\nnews"), "new\nnews"],
    ["APIWhitelist", async () => {
      assert.equal(await dlg.locator("textarea").inputValue(), "10.0.0.1\n10.0.0.2", "a comma list edits one entry a line");
      await dlg.locator("textarea").fill("10.0.0.1\n\n192.168.1.*\n");
    }, "10.0.0.1, 192.168.1.*"],
    ["ChatFilter", async () => dlg.locator("textarea").fill("darn\nheck\ndang"), "darn\r\nheck\r\ndang"],
    ["PSPreFlopButton1", async () => {
      assert.deepEqual(await dlg.locator("option").allTextContents(), ["Min", "2\u00bdbb", "3bb", "Pot", "Max"]);
      await dlg.locator("select").selectOption("Pot");
    }, "Pot"],
    ["SiteName", async () => dlg.locator("input[type=text]").fill("Room <i>2</i>"), "Room <i>2</i>"],
  ];
  for (const [key, edit, want] of cases) {
    await open(key);
    await edit();
    assert.equal(await save(key), want, key);
    await page.locator(`.set-grid tr[data-key="${key}"] td.set-value`).filter({ hasText: want.split("\n")[0] }).waitFor();
  }
  // Values the console can tell are wrong stay in the dialog.
  await open("ChatColorAdmin");
  await dlg.locator("input.color-text").fill("red");
  await dlg.locator("button.primary").click();
  await dlg.locator(".dlg-error", { hasText: "#RRGGBB" }).waitFor();
  await page.keyboard.press("Escape");
  // A password setting: two entries that must agree; only the salted hash leaves the page.
  await open("APIHash");
  await dlg.locator("input[type=password]").nth(0).fill("api-pass");
  await dlg.locator("input[type=password]").nth(1).fill("api-pasz");
  await dlg.locator("button.primary").click();
  await dlg.locator(".dlg-error", { hasText: "differ" }).waitFor();
  await dlg.locator("input[type=password]").nth(1).fill("api-pass");
  await screenshot(page, "console-setting-hash");
  const stored = await save("APIHash");
  const [salt, hash] = stored.split("-");
  assert.equal(hash, hex(hex("api-pass" + salt)));
  assert.equal(JSON.stringify(srv.sent).includes("api-pass"), false);
  // Folder and graphic settings choose through the server's file browser.
  await open("BackupFolder");
  assert.equal(await dlg.locator(".path-field button", { hasText: "Browse" }).count(), 1);
  await page.keyboard.press("Escape");
  assert.deepEqual(errors, []);
  await context.close();
});

test("a grid of thousands of accounts draws only what is in sight and stays live", async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const errors = watchPageErrors(page);
  const srv = await scriptedConsole(page);
  await page.goto(server.url + "admin#accounts");
  await page.locator("#login-password").fill("pw");
  await page.locator("#login-button").click();
  await page.waitForSelector("body.logged-in");
  const grid = page.locator(".view-accounts .grid-wrap");
  await grid.locator("td", { hasText: "Player0001" }).waitFor();
  const drawn = () => grid.locator("tbody tr[data-key]").count();
  assert.ok(await drawn() < 200, "rows drawn: " + (await drawn()));
  await page.locator(".grid-foot", { hasText: "5000 accounts" }).waitFor();
  // Scrolling to the end draws the last rows; the scroll height covers every row.
  await grid.evaluate((el) => { el.scrollTop = el.scrollHeight; });
  await grid.locator("td", { hasText: "Player5000" }).waitFor();
  assert.ok(await drawn() < 200);
  // A push for a row out of sight is kept and shows when it comes into sight.
  srv.push({ Command: "AccountsUpdate", ID: "Player0002", Action: "Ref", Values: { Player: "Player0002", Balance: "777", Online: "Yes" } });
  await grid.evaluate((el) => { el.scrollTop = 0; });
  await grid.locator("tr[data-key=Player0002] td", { hasText: "777" }).waitFor();
  // Keyboard: the arrow keys walk past the drawn rows and keep the selection in sight.
  await grid.locator("tr[data-key=Player0001]").click();
  for (let i = 0; i < 120; i++) await grid.press("ArrowDown");
  await grid.locator("tr.sel[data-key=Player0121]").waitFor();
  assert.ok(await grid.locator("tr.sel[data-key=Player0121]").isVisible());
  await grid.press("Escape");
  await grid.locator("tr.sel").first().waitFor({ state: "detached" });
  // Sorting works on the whole list, numbers as numbers.
  await grid.locator("th", { hasText: "Balance" }).click();
  await grid.locator("th", { hasText: "Balance" }).click();
  await grid.evaluate((el) => { el.scrollTop = 0; });
  await grid.locator("tbody tr[data-key]").first().filter({ hasText: "Player5000" }).waitFor();
  assert.deepEqual(errors, []);
  await context.close();
});
