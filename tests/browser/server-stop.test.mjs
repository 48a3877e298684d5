// A stop of the server with players seated: the pages hear why, close, and get nothing after
// the server's close frame (the protocol forbids it, and chromium fails the socket with a
// console error when it comes), stop after stop.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, closeLeftContexts } from "./support/server.mjs";
import { login, openTable, sit, sleep } from "./support/table-play.mjs";

const T = "Stop Table";
let server, browser;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  for (const p of ["Ola", "Pia"]) await server.createAccount(p, "secret-" + p, { Balance: "1000" });
  await server.createRingGame(T, { Seats: "6", BuyInMin: "40", BuyInMax: "200", BuyInDef: "100", Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2" });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});
beforeEach(() => closeLeftContexts(browser));

// A logged-in page whose socket frames are logged as chromium's network layer sees them.
async function seatedPage(player, seat) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 800 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  const frames = [];
  const packets = [];
  cdp.on("Network.webSocketFrameReceived", (e) => {
    frames.push({ id: e.requestId, kind: "frame", opcode: e.response.opcode, data: e.response.payloadData });
    try {
      packets.push(JSON.parse(e.response.payloadData));
    } catch {
      // not a packet
    }
  });
  cdp.on("Network.webSocketFrameError", (e) => frames.push({ id: e.requestId, kind: "error", data: e.errorMessage }));
  cdp.on("Network.webSocketClosed", (e) => frames.push({ id: e.requestId, kind: "closed" }));
  await cdp.send("Network.enable");
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
  await page.goto(server.url);
  await page.waitForFunction(() => window.poker && window.poker.connection && window.poker.connection.sessionId, null, { timeout: 15000 });
  const who = { context, page, packets, errors, frames, player };
  await login(who, server);
  await openTable(who, T);
  await sit(who, T, seat, 100);
  return who;
}

async function restart() {
  server.process.start();
  const end = Date.now() + 30000;
  while (Date.now() < end && !(await fetch(server.url).then((r) => r.status === 200).catch(() => false))) await sleep(200);
}

test("at a stop seated pages get no frame after the close, stop after stop", async () => {
  for (let round = 1; round <= 3; ++round) {
    if (round > 1) await restart();
    const pages = [await seatedPage("Ola", 2), await seatedPage("Pia", 5)];
    // A hand under way: the stop unseats both from a live table.
    await pages[0].page.locator(".zt-seat .zt-card").first().waitFor({ timeout: 30000 });
    await server.process.stop();
    for (const who of pages) {
      // The socket that was seated: the one the kill message came on (the page then tries
      // new ones, which the stopped server refuses).
      const end = Date.now() + 15000;
      let kill;
      while (Date.now() < end && !(kill = who.frames.find((f) => f.opcode === 1 && /"Disconnect":"Yes"/.test(f.data)))) await sleep(100);
      assert.ok(kill, `round ${round}, ${who.player}: the kill message`);
      const mine = () => who.frames.filter((f) => f.id === kill.id);
      while (Date.now() < end && !mine().some((f) => f.kind === "closed")) await sleep(100);
      await sleep(300);
      const frames = mine();
      const closed = frames.findIndex((f) => f.kind === "closed" || f.opcode === 8);
      assert.ok(closed >= 0, `round ${round}, ${who.player}: the socket closed`);
      assert.deepEqual(frames.slice(closed + 1), [], `round ${round}, ${who.player}: frames after the close`);
      assert.deepEqual(frames.filter((f) => f.kind === "error"), [], `round ${round}, ${who.player}`);
      // The page's new sockets to the stopping server fail at their handshake, and a card
      // image still loading meets the stopping server's 503; nothing else may be logged.
      const errors = who.errors.filter(
        (e) => !/ERR_CONNECTION_REFUSED|before receiving a handshake response|status of 503/.test(e),
      );
      assert.deepEqual(errors, [], `round ${round}, ${who.player}`);
    }
    for (const who of pages) await who.context.close();
  }
});
