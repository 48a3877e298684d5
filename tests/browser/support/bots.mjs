// Scripted players over the program's own WebSocket protocol, run inside one chromium page
// without the client (node has no WebSocket client here): each logs in with a session key, opens the table,
// takes its seat with the default buy-in and then plays by a fixed script - "Start" and
// "Ready" once let go, check, call or bring in, show at the showdown, and the one marked
// `raiser` raises the minimum once a hand on the first round, a `folder` folds where it may
// (every bot does, and mucks an uncontested pot, in the hand given to `foldIn`), one with a `buyIn` buys in that much and is bought back up to it after every hand. For a tournament each registers
// instead and plays the table the server seats it at (type "T"), whose name it learns from
// the server's "OpenTable".

// Starts the bots; resolves when every one holds its seat. `bots`: [{ player, seat, raiser, buyIn }]
// at the ring table `table`, or [{ player, raiser }] registered for the tournament
// `tournament`; answers the tournament table's name as `table`.
export async function startBots(browser, server, table, bots, { tournament = "" } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  // A page of the program's own origin (the server refuses sockets from any other), without
  // the player client.
  await page.goto(server.url + "Image?Name=Chips");
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const keyed = [];
  for (const b of bots) keyed.push({ ...b, key: (await server.api("AccountsSessionKey", { Player: b.player })).SessionKey });
  await page.evaluate(
    ([url, ringTable, tournament, bots]) => {
      window.botsGo = false;
      window.botsFoldHand = null;
      window.botsTable = ringTable;
      window.botsSaid = {};
      window.botsSeated = 0;
      window.botsProblems = [];
      for (const bot of bots) {
        const ws = new WebSocket(url);
        let id = "";
        let pnum = 0;
        let raisedHand = "";
        let hand = "";
        let waiting = null; // a "Start" or "Ready" held until the bots are let go
        let table = ringTable;
        const type = tournament ? "T" : "R";
        const said = (window.botsSaid[bot.player] = []); // the server's messages, for a failed registration
        const send = (response, fields = {}) => {
          const out = { Response: response, ...fields, PNum: String(++pnum) };
          if (id) out.ID = id;
          ws.send(JSON.stringify(out));
        };
        const atTable = (response, fields = {}) => send(response, { Table: table, Type: type, ...fields });
        const click = (button, amount = "") => atTable("Button", { Button: button, Amount: amount });
        bot.release = () => {
          if (waiting) click(waiting);
          waiting = null;
        };
        ws.onopen = () => send("Session", { Language: "0", SitePassword: "", PC: "bot-" + bot.player, Version: "7.29" });
        ws.onmessage = (ev) => {
          const p = JSON.parse(ev.data);
          if (p.Command === "Ping") send("Pong");
          else if (p.Command === "Session") {
            id = p.ID;
            send("Login", { Player: bot.player, SessionKey: bot.key });
          } else if (p.Command === "Login") {
            if (p.Result && p.Result !== "Ok" && p.Result !== "Yes") window.botsProblems.push(bot.player + " login: " + ev.data);
            if (tournament) {
              send("Register", { Table: tournament, Type: "T" });
            } else {
              send("OpenTable", { Table: table, Type: "R", Password: "" });
              atTable("RequestSeat", { Seat: String(bot.seat), Password: "" });
            }
          } else if (p.Command === "Message") {
            said.push(p.Text);
          } else if (tournament && !table && p.Command === "OpenTable" && p.Type === "T" && String(p.Table).startsWith(tournament + " - ")) {
            // Seated by the tournament's start: the server opens its table.
            table = p.Table;
            window.botsTable = table;
          } else if (p.Table !== table) {
            // another table's news
          } else if (p.Command === "Invite") {
            atTable("RSVP", { BuyIn: bot.buyIn || p.DefBuyIn || p.MaxBuyIn, AutoRebuy: bot.buyIn ? "Yes" : "No" });
          } else if (p.Command === "TableHeader") {
            hand = p.Hand || "";
          } else if (p.Command === "Table") {
            const names = Array.isArray(p.Player) ? p.Player : [];
            if (!bot.seated && (tournament ? names.includes(bot.player) : names[bot.seat - 1] === bot.player)) {
              bot.seated = true;
              window.botsSeated += 1;
            }
          } else if (p.Command === "Buttons") {
            const shown = [p.Button1, p.Button2, p.Button3, p.Button4].filter(Boolean);
            const folding = hand !== "" && hand === window.botsFoldHand;
            if (p.Button2 === "Start" || p.Button2 === "Ready") {
              if (window.botsGo) click(p.Button2);
              else waiting = p.Button2;
            } else if (folding && shown.includes("Muck")) {
              click("Muck");
            } else if ((bot.folder || folding) && shown.includes("Fold")) {
              click("Fold");
            } else if (bot.raiser && raisedHand !== hand && p.Button3 === "Raise" && String(p.Preflop) === "Yes") {
              raisedHand = hand;
              click("Raise", String(p.MinRaise));
            } else {
              const pick = ["Check", "Call", "Bring", "Show"].find((b) => shown.includes(b));
              if (pick) click(pick, pick === "Call" ? String(p.Call) : pick === "Bring" ? String(p.BringIn) : "");
            }
          }
        };
      }
      window.releaseBots = () => {
        window.botsGo = true;
        for (const bot of bots) bot.release();
      };
    },
    [`ws://127.0.0.1:${server.wsPort}/`, tournament ? "" : table, tournament, keyed],
  );
  const seated = await page.waitForFunction((n) => window.botsSeated === n || window.botsProblems.length, keyed.length, { timeout: 30000 })
    .then(() => true, () => false);
  const problems = await page.evaluate(() => window.botsProblems);
  if (!seated) problems.push("not every bot was seated; the server said: " + JSON.stringify(await page.evaluate(() => window.botsSaid)));
  if (problems.length) {
    await context.close();
    throw new Error(problems.join("\n"));
  }
  return {
    table: await page.evaluate(() => window.botsTable),
    errors,
    release: () => page.evaluate(() => window.releaseBots()),
    // Every bot folds from its next turn in that hand (named as the table header names it).
    foldIn: (hand) => page.evaluate((h) => (window.botsFoldHand = h), hand),
    close: () => context.close(),
  };
}
