// The table as drawn at every seat count of a two-card, a four-card and a seven-card game,
// measured on phones held upright (390x844), sideways (844x390) and a small phone (360x640),
// and at the desk at a showdown: real full tables (scripted bots over WebSocket, the phone
// players in chromium, names at the longest allowed length), at each phone player's turn,
// between his turns with bets out, at a flop with the pot gathered, and at the showdown; every
// page at a ring table of ten seats also with the button at every seat; ten seats playing for
// cents; two sit-and-go tables of hold'em, started as a tournament starts (the server seats
// everybody where it draws); and stud at eight seats also with only two and three players
// left at the showdown. Fails when a name, stack, bet, "Total", a pot's amount or
// control is not what lies at its centre, an action tag, banner, the table message, the rake
// line or a tournament's level is not wholly uncovered (the level not in one line), a tag lies
// over a name or stack, "Total" or a pot's amount over the board's row, a tournament without
// rebuys shows the add-chips icon, a name cut short on a phone is not shown whole by a tap on
// it (readable, taking no taps, at his turn clear of his cards), the phone's chat pane opened
// after he sent a line is not at its newest line, the hand's number is not shown whole and
// uncovered, a card lies over another seat's plate, name, stack, bet or cards, a shown card, a
// stud up card, one of his own cards at any moment (or a board card) has its rank or suit
// index covered or its rank drawn below 9 px, a board card lies under a plate, a bet or the
// button, two bets meet, a bet lies nearer another seat than its own (or nearer another
// seat's plate than its own plate and cards), the dealer button
// is covered or lies over "Total", a bet, his own
// cards, a shown hand or another seat's cards, a seat's part leaves the table area or anything
// leaves the screen, his cards or the table area change between his turn
// and not, his stud cards change size from street to street, a text (the button's letter
// too) is drawn below 11 px on a phone (a tag at the desk too), or a control's tap target is
// below 40x40 px there, or at a phone's showdown a shown hand has no name tag of its owner
// touching its cards (or within 4 px), or no result line names a winner (each readable,
// wholly uncovered and over no card), or, at any showdown on any view, the result is not
// there or a line of it (a line a pot) is cut, covered or outside the table window, or a pot's
// winner is not named in it (a table of seven plays side pots at every hand for that); and
// where five or six hole cards at seven seats or more, or stud at eight, crowd the small phone
// and the sideways one, when a board card's corner is covered, or at the showdown "Total"
// is not there, or it or a pot's amount is not wholly uncovered and readable; and there (but
// stud) when two shown hands meet (their cards less than 2 px apart), an owner's name on a
// shown hand is broken inside a word, cut without a tap showing it whole, or lies no nearer
// its hand than another seat's name (a hand's or a plate's), or a hand given way is not
// listed under the result with its owner's name whole, readable and uncovered.
// ZR_GEOMETRY_ONLY (a pattern over "<game> <seats>") runs some tables only; ZR_GEOMETRY_TRACE
// prints when each moment was measured, and every 10 s each page's hand, whose turn it is and
// its buttons (a table that stalls shows where); ZR_GEOMETRY_SHOWDOWNS measures each page at
// that many showdowns, as the table's time allows, for faults only some deals show;
// ZR_GEOMETRY_DUMP names a folder where each moment with a problem leaves what the page drew.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startServer, launchBrowser, viewports, screenshot } from "./support/server.mjs";
import { playerPage, openTable, sit, win, sleep, waitPacket, autoPlay } from "./support/table-play.mjs";
import { closeDialogs } from "./support/player.mjs";
import { startBots } from "./support/bots.mjs";

const phones = {
  portrait: viewports.phone,
  landscape: viewports.phoneLandscape,
  small: { width: 360, height: 640 },
};
const desktop = { desktop: viewports.desktop };
// Ten seats play for cents, the widest amounts side by side ("19.22" at every seat that calls).
const cents = { SmallBlind: "9.61", BigBlind: "19.22" };
const games = [
  { id: "holdem", max: 10, fields: { Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2" }, cents },
  { id: "omaha", max: 10, fields: { Game: "Pot Limit Omaha", SmallBlind: "1", BigBlind: "2" }, cents },
  { id: "stud", max: 8, fields: { Game: "Limit Stud", SmallBet: "2", BigBet: "4", Ante: "1", BringIn: "1" } },
];
// One table per game and seat count; the three phones sit at it (the two-seat table puts the
// small phone's measure on the upright page), and the largest tables seat a desk player too.
const cases = games.flatMap((g) =>
  Array.from({ length: g.max - 1 }, (_, i) => {
    const seats = i + 2;
    const people = seats >= 3
      ? [{ views: ["portrait"] }, { views: ["landscape"] }, { views: ["small"] }]
      : [{ views: ["portrait", "small"] }, { views: ["landscape"] }];
    if (seats === g.max) people.push({ views: ["desktop"] });
    return { game: g, seats, people };
  }),
);
// Stud at eight seats with only two and three players left at the showdown (the bots but the
// first fold): the small phone with the upright one, and the three phones.
cases.push(...[[2, ["small", "portrait"]], [3, ["small", "portrait", "landscape"]]].map(([left, views]) => ({
  game: games[2], seats: 8, left, people: views.map((v) => ({ views: [v] })),
})));
// Sit-and-go tables draw in the same window what a ring table does not: the level and its
// clock, the resign button and no rake. A short-handed and a full one, each with the three
// phones and a desk player; the server seats everybody.
const sitAndGo = { id: "sng", sng: true, fields: { Game: "No Limit Hold'em" } };
cases.push(...[6, 10].map((seats) => ({
  game: sitAndGo,
  seats,
  people: [{ views: ["portrait"] }, { views: ["landscape"] }, { views: ["small"] }, { views: ["desktop"] }],
})));
// Side pots at every showdown: two bots buy in short (2 and 3, bought back up after each hand)
// and go all in against the raiser's 4, so each hand has a main pot and two side pots, whose
// winners the result line gives whole on every view.
const sidePots = { id: "sidepots", fields: { Game: "No Limit Hold'em", SmallBlind: "1", BigBlind: "2" }, buyInMin: "2", shortStacks: ["2", "3"] };
cases.push({
  game: sidePots,
  seats: 7,
  people: [{ views: ["small"] }, { views: ["portrait"] }, { views: ["landscape"] }, { views: ["desktop"] }],
});
// His own hand of five and six cards: Omaha-5, Omaha-6 and Courchevel (whose first board card
// lies open from the deal), each with the three phones and a desk page; Omaha-6 at seven seats
// and Courchevel at nine too, where his cards and the shown hands crowd the small phone most.
const ownHands = [
  { game: { id: "omaha5", fields: { Game: "Pot Limit Omaha-5", SmallBlind: "1", BigBlind: "2" } }, seats: [4] },
  { game: { id: "omaha6", fields: { Game: "Pot Limit Omaha-6", SmallBlind: "1", BigBlind: "2" } }, seats: [3, 7] },
  { game: { id: "cour", fields: { Game: "Pot Limit Courchevel", SmallBlind: "1", BigBlind: "2" } }, seats: [5, 9] },
];
cases.push(...ownHands.flatMap(({ game, seats }) => seats.map((n) => ({
  game,
  seats: n,
  people: n >= 4
    ? [{ views: ["portrait"] }, { views: ["landscape"] }, { views: ["small"] }, { views: ["desktop"] }]
    : [{ views: ["portrait", "small"] }, { views: ["landscape"] }, { views: ["desktop"] }],
}))));
// Names of the longest allowed length, in wide letters, one set per table (a name logged in
// twice would log out its first page).
const nameOf = (table, who) => (table.replace(/[^a-z0-9]/g, "") + who).toUpperCase().padStart(12, "W");

let server, browser;
// A showdown stands this long before the next deal. The room's two seconds can pass on a busy
// machine before a page has drawn it and been looked at: a ten-seat sit-and-go, a minute a
// hand there, then never had its showdown measured.
const showdownSeconds = 6;
before(async () => {
  // A sit-and-go deals its first hand the least time after seating that the room allows.
  server = await startServer({ settings: { TourneyStartSeconds: "10", ShowdownSeconds: String(showdownSeconds) } });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

// Everything measured on one page at one moment. Parts that let taps through are measured as
// if they took them (they are drawn over the rest all the same).
function measure({ table, phone, me, showdown, flop, stud, turn, tournament, crowded }) {
  const w = document.querySelector(`.zt-window[data-table="${table}"]`);
  // The moment may have passed since the look that found it (on a busy machine the next hand
  // can be dealt in between, or the hands turned up before the flop's measure): it is taken
  // again when it next comes.
  const won = w.querySelector(".zt-seat.zt-winner");
  if (showdown && !(won && w.querySelectorAll(".zt-seat .zt-hand-cards").length >= 2)) return { problems: [], gone: true };
  const othersShown = w.querySelector(`.zt-seat:not([data-seat="${me}"]) .zt-hand-cards.zt-open`);
  if (flop && (won || othersShown || w.querySelectorAll(".zt-board .zt-card").length < 3)) return { problems: [], gone: true };
  const style = document.createElement("style");
  // Chips and cards in flight (a deal, bets gathered, a pot pushed to its winner) pass over
  // things for a moment: a flight that began after the page settled is not measured.
  style.textContent = ".zt-stage *, .zt-controls *, .zt-titlebar * { pointer-events: auto !important; }" +
    " .zt-stage .zt-flying, .zt-stage .zt-flying * { pointer-events: none !important; }";
  document.head.appendChild(style);
  const out = { problems: [] };
  const bad = (what) => out.problems.push(what);
  const vw = window.innerWidth;
  const vh = window.innerHeight;
  const box = (e) => e.getBoundingClientRect();
  const shown = (e) => {
    const r = box(e);
    return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== "hidden";
  };
  const round = (r) => [r.left, r.top, r.width, r.height].map((v) => Math.round(v * 10) / 10);
  const overlap = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  const area = box(w.querySelector(".zt-stagebox"));
  out.area = round(area);
  // On a phone's wide stage a hand shown at the showdown lies over its own seat's plate; so
  // does a stud hand shown upright at seven and eight seats.
  const wide = phone && !w.classList.contains("zt-portrait");
  const studOver = phone && stud && !wide && w.querySelectorAll(".zt-seat").length >= 7;
  // (Never over a stud up card, though: its seat's down cards turn up clear of its row.)
  const ownShown = (e, hit) => (wide || studOver) && showdown && hit.closest(".zt-hand-cards.zt-open") && hit.closest(".zt-seat") === e.closest(".zt-seat") &&
    !(stud && e.classList.contains("zt-card") && !e.classList.contains("zt-downcard") && hit.closest(".zt-downcard"));
  const topmost = (name, e) => {
    const r = box(e);
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || (hit !== e && !e.contains(hit) && !ownShown(e, hit))) {
      const seat = hit && hit.closest(".zt-seat");
      bad(`${name} under ${hit ? hit.className + (seat ? " of seat " + seat.dataset.seat : "") : "nothing"}`);
    }
  };
  const onScreen = (name, e) => {
    const r = box(e);
    if (r.left < -0.5 || r.top < -0.5 || r.right > vw + 0.5 || r.bottom > vh + 0.5) bad(`${name} off screen ${JSON.stringify(round(r))}`);
  };
  const inArea = (name, e) => {
    const r = box(e);
    if (r.left < area.left - 0.5 || r.top < area.top - 0.5 || r.right > area.right + 0.5 || r.bottom > area.bottom + 0.5)
      bad(`${name} leaves the table area ${JSON.stringify(round(r))} of ${JSON.stringify(round(area))}`);
  };
  // The drawn size of a text: its font size times every transform and scale above it.
  const textPx = (e) => parseFloat(getComputedStyle(e).fontSize) * (e.offsetHeight ? box(e).height / e.offsetHeight : 1);
  const readable = (name, e) => {
    const px = textPx(e);
    if (phone && px < 11 - 0.05) bad(`${name} drawn at ${px.toFixed(1)} px`);
  };
  // Whether nothing lies over a box of the screen (a grid of points inside it): names what
  // does, or "" when it is wholly uncovered.
  const coverOf = (e, r) => {
    for (const fx of [0.1, 0.5, 0.9]) {
      for (const fy of [0.1, 0.5, 0.9]) {
        const hit = document.elementFromPoint(r.left + r.width * fx, r.top + r.height * fy);
        if (hit === e || (hit && (e.contains(hit) || ownShown(e, hit)))) continue;
        if (!hit) return "the screen's edge";
        const seat = hit.closest(".zt-seat");
        return (hit.className || hit.tagName) + (seat ? " of seat " + seat.dataset.seat : "");
      }
    }
    return "";
  };
  const uncovered = (name, e) => {
    const under = coverOf(e, box(e));
    if (under) bad(`${name} under ${under}`);
  };
  // A card's rank and suit index, as boxes in shares of the card: the modern decks draw the
  // rank large at the top left and the suit at the bottom right, the classic ones both in
  // the top left corner. The rank glyph's height is a share of the card's.
  const sheet = /Cards(\d)/.exec(w.querySelector(".zt-card")?.style.backgroundImage || "");
  const deck = sheet ? Number(sheet[1]) : 1;
  const modern = deck === 1 || deck === 3;
  const ranks = "23456789TJQKA";
  const indexOf = (card) => {
    const ten = (card - 1) >> 2 === 8;
    return modern
      ? { rank: [0.1, 0.08, ten ? 0.64 : 0.5, 0.34], suit: [0.48, 0.57, 0.91, 0.92], glyph: ten ? 0.22 : 0.26 }
      : { rank: [0.04, 0.07, 0.24, 0.19], suit: [0.06, 0.23, 0.22, 0.33], glyph: 0.115 };
  };
  const cardName = (c) => ranks[(Number(c.dataset.card) - 1) >> 2] + "cdhs"[(Number(c.dataset.card) - 1) & 3];
  // Every rank and suit index wholly uncovered, the rank drawn at least 9 px tall.
  const cardReadable = (name, c) => {
    const card = Number(c.dataset.card);
    if (!(card >= 1 && card <= 52)) return;
    const r = box(c);
    const ix = indexOf(card);
    const label = `${name} (${cardName(c)})`;
    const glyph = r.height * ix.glyph;
    if (glyph < 9 - 0.05) bad(`${label} rank drawn ${glyph.toFixed(1)} px tall`);
    for (const part of ["rank", "suit"]) {
      const [x0, y0, x1, y1] = ix[part];
      const under = coverOf(c, { left: r.left + r.width * x0, top: r.top + r.height * y0, width: r.width * (x1 - x0), height: r.height * (y1 - y0) });
      if (under) bad(`${label} ${part} under ${under}`);
    }
  };

  // Each seat's parts.
  const seatParts = new Map();
  for (const s of w.querySelectorAll(".zt-seat")) {
    const n = s.dataset.seat;
    const parts = [];
    const add = (kind, e) => e && shown(e) && parts.push({ kind, e, name: `seat ${n} ${kind}` });
    add("plate", s.querySelector(".zt-plate"));
    add("name", s.querySelector(".zt-name"));
    add("stack", s.querySelector(".zt-stack"));
    s.querySelectorAll(".zt-hand-cards .zt-card").forEach((c, i) => add("card " + (i + 1), c));
    add("bet", w.querySelector(`.zt-bet[data-seat="${n}"]`));
    add("tag", s.querySelector(".zt-action"));
    seatParts.set(n, parts);
  }
  // What a text's own glyphs take of its box (a name or stack line is as wide as its plate,
  // and a name cut short runs on past it unseen).
  const textBox = (e) => {
    const range = document.createRange();
    range.selectNodeContents(e);
    const t = range.getBoundingClientRect();
    const r = box(e);
    return { left: Math.max(t.left, r.left), right: Math.min(t.right, r.right), top: Math.max(t.top, r.top), bottom: Math.min(t.bottom, r.bottom) };
  };
  for (const [n, parts] of seatParts) {
    for (const p of parts) {
      onScreen(p.name, p.e);
      inArea(p.name, p.e);
      if (["name", "stack", "bet"].includes(p.kind)) topmost(p.name, p.e);
      if (p.kind === "name" || p.kind === "stack" || p.kind === "tag") readable(p.name, p.e);
      if (p.kind === "tag") {
        uncovered(`${p.name} "${p.e.textContent}"`, p.e);
        // Clear of every name and stack, its own seat's too; at the desk too drawn at 11 px.
        for (const [m, others] of seatParts) {
          for (const o of others) {
            if ((o.kind === "name" || o.kind === "stack") && overlap(box(p.e), textBox(o.e))) bad(`${p.name} "${p.e.textContent}" over seat ${m} ${o.kind}`);
          }
        }
        if (!phone && textPx(p.e) < 11 - 0.05) bad(`${p.name} drawn at ${textPx(p.e).toFixed(1)} px`);
      }
      // At the showdown every other seat's shown hand, and in stud every up card all hand long
      // (his own too: his fan of hidden cards he reads as dealt).
      if (p.kind.startsWith("card") && ((showdown && n !== String(me)) || stud)) cardReadable(p.name, p.e);
      if (p.kind === "bet") readable(p.name + " amount", p.e.querySelector(".zt-chipamount"));
      if (p.kind === "name" && p.e.scrollWidth > p.e.clientWidth + 1 && p.e.title !== p.e.textContent)
        bad(`${p.name} cut without the whole name in its title`);
    }
    // A seat's cards over another seat's parts.
    for (const c of parts.filter((p) => p.kind.startsWith("card"))) {
      for (const [m, others] of seatParts) {
        if (m === n) continue;
        for (const o of others) if (overlap(box(c.e), box(o.e))) bad(`${c.name} over seat ${m} ${o.kind}`);
      }
    }
  }
  // The board: never under a plate, a stack or the dealer button, its indexes uncovered.
  const covers = [...w.querySelectorAll(".zt-seat .zt-plate, .zt-bet, .zt-dealer")].filter(shown);
  w.querySelectorAll(".zt-board .zt-card").forEach((c, i) => {
    if (!shown(c)) return;
    const name = `board card ${i + 1}`;
    for (const o of covers) {
      if (!overlap(box(c), box(o))) continue;
      const seat = o.dataset.seat || o.closest(".zt-seat")?.dataset.seat;
      bad(`${name} under ${o.classList.contains("zt-plate") ? "the plate" : o.classList.contains("zt-bet") ? "the bet" : "the dealer button"} of seat ${seat}`);
    }
    cardReadable(name, c);
  });
  // Where his five or six cards, or stud's rows, crowd a phone's wide stage: every board
  // card's four corners uncovered (his own cards once lay over the middle ones), and at the
  // showdown "Total" and every pot's amount wholly uncovered (the shown hands once lay over
  // them).
  if (crowded) {
    w.querySelectorAll(".zt-board .zt-card").forEach((c, i) => {
      if (!shown(c)) return;
      const r = box(c);
      for (const [x, y] of [[r.left + 2, r.top + 2], [r.right - 2, r.top + 2], [r.left + 2, r.bottom - 2], [r.right - 2, r.bottom - 2]]) {
        const hit = document.elementFromPoint(x, y);
        if (hit && (hit === c || c.contains(hit))) continue;
        const seat = hit?.closest(".zt-seat");
        bad(`board card ${i + 1} (${cardName(c)}) corner under ${hit ? hit.className + (seat ? " of seat " + seat.dataset.seat : "") : "the screen's edge"}`);
        break;
      }
    });
    if (showdown) {
      for (const e of w.querySelectorAll(".zt-total, .zt-pots .zt-chipamount")) {
        if (!shown(e)) continue;
        uncovered(`the pot's "${e.textContent}" at the showdown`, e);
        readable(`the pot's "${e.textContent}" at the showdown`, e);
        onScreen(`the pot's "${e.textContent}" at the showdown`, e);
      }
      if (![...w.querySelectorAll(".zt-total")].some(shown)) bad("no pot total at the showdown");
      // (Stud's rows of two seats may touch at eight seats: its plan finds no room else.)
      if (!stud) shownHandsApart();
    }
  }
  // Whose each shown hand is where they crowd: no two hands meet (their cards 2 px apart at
  // least), and each owner's name lies whole (on one line, never broken inside a word; a
  // name cut with "…" keeps the whole in its title, and a tap shows it whole) and nearer its
  // own hand than any other seat's name, on a hand or on a plate. A hand given way is listed
  // under the result: its owner's name whole and its cards, readable and uncovered.
  function shownHandsApart() {
    for (const s of w.querySelectorAll(".zt-seat.zt-shownaside")) {
      const line = w.querySelector(`.zt-shownline[data-seat="${s.dataset.seat}"]`);
      const owner = s.querySelector(".zt-name")?.title;
      if (!line || !shown(line)) bad(`seat ${s.dataset.seat}'s hand given way and listed nowhere`);
      else {
        const name = line.querySelector(".zt-shownname");
        if (name.textContent !== owner || name.scrollWidth > name.clientWidth + 1) bad(`seat ${s.dataset.seat}'s hand listed as "${name.textContent}", not ${owner} whole`);
        if (line.querySelectorAll("[class^='zt-shown-']").length < 5) bad(`seat ${s.dataset.seat}'s hand listed with ${line.querySelectorAll("[class^='zt-shown-']").length} cards`);
        uncovered(`seat ${s.dataset.seat}'s hand listed`, line);
        onScreen(`seat ${s.dataset.seat}'s hand listed`, line);
        readable(`seat ${s.dataset.seat}'s hand listed`, line);
      }
    }
    const hands = [];
    for (const s of w.querySelectorAll(".zt-seat")) {
      if (s.dataset.seat === String(me)) continue;
      const faces = [...s.querySelectorAll(".zt-hand-cards .zt-card")].filter((c) => shown(c) && Number(c.dataset.card) >= 1 && Number(c.dataset.card) <= 52);
      if (!faces.some((c) => !stud || c.classList.contains("zt-downcard"))) continue;
      const tag = [...s.querySelectorAll(".zt-handname")].find(shown);
      hands.push({ seat: s.dataset.seat, cards: faces.map(box), tag, owner: s.querySelector(".zt-name")?.title });
    }
    const gap = (a, b) => Math.max(a.left - b.right, b.left - a.right, a.top - b.bottom, b.top - a.bottom, 0);
    const apart = (r, cards) => Math.min(...cards.map((c) => gap(r, c)));
    hands.forEach((a, i) => hands.slice(i + 1).forEach((b) => {
      const d = Math.min(...a.cards.map((c) => apart(c, b.cards)));
      if (d < 2) bad(`seat ${a.seat}'s shown hand meets seat ${b.seat}'s (${d.toFixed(1)} px apart)`);
    }));
    // The other names a player may take for a hand's owner: the other hands' and the plates'
    // in sight.
    const sized = (r) => ({ ...r, width: r.right - r.left, height: r.bottom - r.top });
    const plateNames = [...w.querySelectorAll(".zt-seat .zt-name")].filter((e) => shown(e) && !coverOf(e, sized(textBox(e))));
    for (const h of hands) {
      if (!h.tag) continue;
      const t = h.tag;
      if (t.scrollWidth > t.clientWidth + 1) {
        if (t.title !== h.owner) bad(`seat ${h.seat}'s shown hand's name cut without the whole name in its title`);
        const r = box(t);
        const x = r.left + r.width / 2;
        const y = r.top + r.height / 2;
        for (const type of ["pointerdown", "pointerup", "click"]) t.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));
        const tip = [...w.querySelectorAll(".zt-nametip")].find((e) => shown(e) && e.textContent === h.owner);
        if (!tip) bad(`seat ${h.seat}'s shown hand's name cut, and a tap shows it nowhere whole`);
        else {
          onScreen(`seat ${h.seat}'s shown hand's name shown whole`, tip);
          tip.remove();
        }
      }
      // Broken inside a word: two letters side by side in the text on two lines.
      const text = t.firstChild;
      if (text && text.nodeType === 3) {
        const range = document.createRange();
        let last = null;
        for (let k = 0; k < text.length; ++k) {
          range.setStart(text, k);
          range.setEnd(text, k + 1);
          const r = range.getBoundingClientRect();
          const ch = text.data[k];
          if (last && r.width > 0 && r.top >= last.bottom - 1 && !/\s/.test(ch) && !/\s/.test(last.ch)) {
            bad(`seat ${h.seat}'s shown hand's name "${text.data}" broken inside a word`);
            break;
          }
          if (r.width > 0) last = { bottom: r.bottom, ch };
        }
      }
      const own = apart(textBox(t), h.cards);
      for (const o of hands) {
        if (o === h || !o.tag) continue;
        if (apart(textBox(o.tag), h.cards) <= own) bad(`seat ${h.seat}'s shown hand nearer seat ${o.seat}'s name than its own`);
      }
      for (const e of plateNames) {
        const seat = e.closest(".zt-seat").dataset.seat;
        if (seat !== h.seat && apart(textBox(e), h.cards) <= own) bad(`seat ${h.seat}'s shown hand nearer seat ${seat}'s plate name than its own name`);
      }
    }
  }
  // The pot's labels (the total and each pot's amount) clear of the board, its empty places
  // too (the cards to come), each pot's amount on top.
  const boardCards = [...w.querySelectorAll(".zt-board .zt-card, .zt-board .zt-slot")].filter(shown);
  for (const e of w.querySelectorAll(".zt-total, .zt-pots .zt-chipamount")) {
    if (!shown(e)) continue;
    const name = e.classList.contains("zt-total") ? "Total" : `pot ${e.closest("[data-pot]")?.dataset.pot} amount "${e.textContent}"`;
    if (name !== "Total") topmost(name, e);
    boardCards.forEach((c, i) => overlap(box(e), box(c)) && bad(`${name} under board card ${i + 1}`));
  }
  const total = w.querySelector(".zt-total");
  if (total && shown(total)) {
    topmost("Total", total);
    onScreen("Total", total);
    inArea("Total", total);
    readable("Total", total);
  }
  // Bets apart: neither their chips nor their amounts meet ("19.2219.22").
  const bets = [...w.querySelectorAll(".zt-bet")].filter(shown);
  const betBoxes = (e) => [e, e.querySelector(".zt-chipamount")].filter((x) => x && shown(x)).map(box);
  bets.forEach((a, i) => bets.slice(i + 1).forEach((b) => {
    if (betBoxes(a).some((x) => betBoxes(b).some((y) => overlap(x, y))))
      bad(`seat ${a.dataset.seat} bet "${a.textContent}" meets seat ${b.dataset.seat} bet "${b.textContent}"`);
  }));
  // Each bet reads as its own seat's: its centre nearer its seat (the plate or its cards)
  // than any other seat.
  const away = (x, y, r) => Math.hypot(Math.max(r.left - x, 0, x - r.right), Math.max(r.top - y, 0, y - r.bottom));
  const seatAway = (x, y, parts) => Math.min(...parts.filter((p) => p.kind === "plate" || p.kind.startsWith("card")).map((p) => away(x, y, box(p.e))));
  for (const b of bets) {
    const r = box(b);
    const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
    const d = seatAway(x, y, seatParts.get(b.dataset.seat) || []);
    for (const [m, parts] of seatParts) {
      if (m !== b.dataset.seat && seatAway(x, y, parts) < d) bad(`seat ${b.dataset.seat} bet "${b.textContent}" nearer seat ${m} than its own`);
    }
  }
  // And measured by the other seats' plates alone: a bet that stands apart from its own plate
  // and cards, nearer a plate beside, reads as that seat's.
  const plateAway = (x, y, parts) => Math.min(...parts.filter((p) => p.kind === "plate").map((p) => away(x, y, box(p.e))));
  for (const b of bets) {
    const r = box(b);
    const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
    const d = seatAway(x, y, seatParts.get(b.dataset.seat) || []);
    for (const [m, parts] of seatParts) {
      if (m !== b.dataset.seat && plateAway(x, y, parts) < d) bad(`seat ${b.dataset.seat} bet "${b.textContent}" nearer seat ${m}'s plate than its own plate and cards`);
    }
  }
  // The dealer button: wholly uncovered, clear of "Total", of every bet, of his own cards, of
  // every shown hand and of the other seats' cards (only the dealer's own backs may meet it).
  for (const dealer of w.querySelectorAll(".zt-dealer")) {
    if (!shown(dealer)) continue;
    const name = `seat ${dealer.dataset.seat} dealer button`;
    onScreen(name, dealer);
    inArea(name, dealer);
    const d = box(dealer);
    // A round button takes taps (and is seen) inside its circle: the square within it.
    const inner = { left: d.left + d.width * 0.15, top: d.top + d.height * 0.15, width: d.width * 0.7, height: d.height * 0.7 };
    const under = coverOf(dealer, inner);
    if (under) bad(`${name} under ${under}`);
    if (total && shown(total) && overlap(d, box(total))) bad(`${name} over Total`);
    for (const [n, parts] of seatParts) {
      for (const p of parts) {
        const card = p.kind.startsWith("card");
        const open = card && (n === String(me) || p.e.closest(".zt-hand-cards.zt-open"));
        const theirs = p.kind === "bet" || (card && (n !== dealer.dataset.seat || open));
        if (theirs && overlap(d, box(p.e))) bad(`${name} over seat ${n} ${p.kind}`);
      }
    }
  }
  // The dealer button's letter is read as names are.
  for (const dealer of w.querySelectorAll(".zt-dealer")) if (shown(dealer)) readable(`seat ${dealer.dataset.seat} dealer button letter`, dealer);
  for (const b of w.querySelectorAll(".zt-banner")) {
    if (!b.textContent.trim() || !shown(b)) continue;
    uncovered(`banner "${b.textContent}"`, b);
    onScreen(`banner "${b.textContent}"`, b);
    readable(`banner "${b.textContent}"`, b);
  }
  // The table's message, the rake line and a tournament's level with its clock.
  for (const [what, e] of [["table message", w.querySelector(".zt-tablemsg")], ["rake line", w.querySelector(".zt-rake")], ["level", w.querySelector(".zt-level")]]) {
    if (!e || !e.textContent.trim() || !shown(e)) continue;
    const name = `${what} "${e.textContent}"`;
    uncovered(name, e);
    const range = document.createRange();
    range.selectNodeContents(e);
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.bottom))).size;
    if (lines > 1) bad(`${name} in ${lines} lines`);
    onScreen(name, e);
    readable(name, e);
  }
  // The hand's number, at every moment measured (each lies in a hand): shown whole, readable
  // and uncovered.
  const handNo = w.querySelector(".zt-hand");
  if (!handNo || !shown(handNo) || !/#./.test(handNo.textContent)) bad("hand number not shown");
  else {
    const name = `hand number "${handNo.textContent}"`;
    if (handNo.scrollWidth > handNo.clientWidth + 1) bad(`${name} cut to ${handNo.clientWidth} of ${handNo.scrollWidth} px`);
    uncovered(name, handNo);
    onScreen(name, handNo);
    readable(name, handNo);
  }
  // At a phone's showdown whose each shown hand is, and who won with what: every hand shown by
  // another seat carries its owner's name beside it, and the result line under the table
  // names a winner; each readable, wholly uncovered, inside the screen and over no card.
  if (phone && showdown) {
    const cards = [...w.querySelectorAll(".zt-card")].filter(shown);
    const overCard = (name, e) => {
      const c = cards.find((k) => overlap(box(e), box(k)));
      if (c) bad(`${name} over card ${cardName(c)} of ${c.closest(".zt-seat") ? "seat " + c.closest(".zt-seat").dataset.seat : "the board"}`);
    };
    const clear = (name, e) => {
      uncovered(name, e);
      onScreen(name, e);
      readable(name, e);
      overCard(name, e);
    };
    for (const s of w.querySelectorAll(".zt-seat")) {
      if (s.dataset.seat === String(me)) continue;
      const hand = s.querySelector(".zt-hand-cards");
      const faces = hand ? [...hand.querySelectorAll(".zt-card")].filter((c) => Number(c.dataset.card) >= 1 && Number(c.dataset.card) <= 52) : [];
      if (!faces.some((c) => !stud || c.classList.contains("zt-downcard"))) continue;
      const owner = s.querySelector(".zt-name")?.title;
      const tag = [...hand.querySelectorAll(".zt-handname")].find((e) => shown(e) && e.textContent === owner);
      if (!tag) bad(`seat ${s.dataset.seat}'s shown hand names nobody`);
      else {
        clear(`seat ${s.dataset.seat}'s shown hand's name`, tag);
        // Read as that hand's: touching one of its cards, or a few px from one.
        const t = box(tag);
        const apart = (c) => Math.max(t.left - c.right, c.left - t.right, t.top - c.bottom, c.top - t.bottom, 0);
        const gap = Math.min(...faces.map((c) => apart(box(c))));
        if (gap > 4) bad(`seat ${s.dataset.seat}'s shown hand's name ${Math.round(gap)} px away from its cards`);
      }
    }
    const result = w.querySelector(".zt-result");
    const winners = [...w.querySelectorAll(".zt-seat.zt-winner .zt-name")].map((e) => e.title);
    if (!result || !shown(result) || !winners.some((n) => result.textContent.includes(n))) bad(`no result line names a winner (${winners.join(", ")})`);
    else clear(`result line "${result.textContent}"`, result);
  }
  // Controls: the action bar's and the window's own buttons; a box by its label.
  const controls = [...w.querySelectorAll(".zt-act, .zt-preset, .zt-step, .zt-amount, .zt-slider, .zt-small, .zt-icon, .zt-box")]
    .filter((e) => shown(e) && !e.closest(".zt-side, .zt-dialogs"));
  for (const e of controls) {
    const label = e.getAttribute("data-button") || e.getAttribute("aria-label") || e.textContent.trim() || e.className;
    const name = `control "${label}"`;
    topmost(name, e);
    onScreen(name, e);
    const r = box(e);
    if (phone && (r.width < 40 - 0.5 || r.height < 40 - 0.5)) bad(`${name} tap target ${Math.round(r.width)}x${Math.round(r.height)} px`);
  }
  // His own hand at every moment, on every view: each card's rank and suit index wholly
  // uncovered (by his plate or another card too), the rank drawn at least 9 px tall. (Stud's
  // are read above, all hand long.)
  if (!stud) w.querySelectorAll(`.zt-seat[data-seat="${me}"] .zt-hand-cards .zt-card`).forEach((c, i) => shown(c) && cardReadable(`his own card ${i + 1}`, c));
  // Chips are added at a ring table only: a tournament without rebuys draws no "$".
  const addChips = w.querySelector(".zt-i-chips");
  if (tournament && addChips && shown(addChips)) bad(`control "${addChips.getAttribute("aria-label")}" at a tournament without rebuys`);
  // On a phone a name cut short is read whole by a tap on it: shown at once, readable, on the
  // screen, taking no tap meant for what lies under it, and at his turn clear of his cards.
  if (phone) {
    const own = [...w.querySelectorAll(`.zt-seat[data-seat="${me}"] .zt-hand-cards .zt-card`)].filter(shown);
    for (const [n, parts] of seatParts) {
      const p = parts.find((q) => q.kind === "name");
      if (!p || p.e.scrollWidth <= p.e.clientWidth + 1) continue;
      const r = box(p.e);
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      const hit = document.elementFromPoint(x, y);
      if (!hit || !hit.closest(".zt-plate")) continue;
      for (const type of ["pointerdown", "pointerup", "click"]) hit.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y }));
      const tip = [...w.querySelectorAll(".zt-nametip")].find((e) => shown(e) && e.textContent === p.e.textContent);
      if (!tip) {
        bad(`${p.name} "${p.e.textContent}" cut, and a tap shows it nowhere whole`);
        continue;
      }
      onScreen(`${p.name} shown whole`, tip);
      readable(`${p.name} shown whole`, tip);
      if (getComputedStyle(tip).pointerEvents !== "none") bad(`${p.name} shown whole takes taps`);
      if (turn) own.forEach((c, i) => overlap(box(tip), box(c)) && bad(`${p.name} shown whole over his own card ${i + 1}`));
      tip.remove();
    }
  }
  const mine = w.querySelector(`.zt-seat[data-seat="${me}"] .zt-hand-cards .zt-card`);
  out.cards = mine ? round(box(mine)).slice(2) : null;
  out.cardCount = mine ? w.querySelectorAll(`.zt-seat[data-seat="${me}"] .zt-hand-cards .zt-card`).length : 0;
  style.remove();
  return out;
}

// The hand's result at a showdown, on every view: each line the dealer gave it (a line a pot
// awarded) shown whole inside the table window and the screen, clipped by no box that holds it,
// cut by no ellipsis and uncovered, and every pot's winner named in it.
function measureResult({ table, type }) {
  const win = window.poker.tables.windows.get(type + table);
  const w = win?.root;
  if (!w || !w.querySelector(".zt-seat.zt-winner")) return [];
  const problems = [];
  const lines = win.model.results.filter((l) => l.player === win.t("ReservedDealer")).map((l) => l.text);
  const winners = [...new Set(win.model.awards.flatMap((a) => a.winners.map((x) => win.model.seats[x.seat]?.player).filter(Boolean)))];
  const result = w.querySelector(".zt-result");
  const r = result?.getBoundingClientRect();
  if (!result || !r.width || !r.height || getComputedStyle(result).visibility === "hidden") return [`no result line for ${win.model.awards.length} pots (${lines.join(" | ")})`];
  for (const name of winners) if (!lines.some((l) => l.startsWith(name + " "))) problems.push(`the result names no pot of winner ${name}`);
  // The boxes a text must lie in: the window, the screen and every box above it that clips.
  const clips = (e) => {
    const out = [w.getBoundingClientRect(), { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }];
    for (let a = e; a && a !== document.body; a = a.parentElement) {
      const cs = getComputedStyle(a);
      if (cs.overflowX !== "visible" || cs.overflowY !== "visible" || cs.webkitLineClamp !== "none") out.push(a.getBoundingClientRect());
    }
    return out;
  };
  const walker = document.createTreeWalker(result, NodeFilter.SHOW_TEXT);
  const texts = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n);
  for (const line of lines) {
    const node = texts.find((n) => n.data.includes(line));
    if (!node) {
      problems.push(`result line "${line}" not drawn (drawn: "${result.textContent}")`);
      continue;
    }
    const range = document.createRange();
    range.setStart(node, node.data.indexOf(line));
    range.setEnd(node, node.data.indexOf(line) + line.length);
    const boxes = clips(node.parentElement);
    for (const t of range.getClientRects()) {
      if (t.width < 1) continue;
      const out = boxes.find((b) => t.left < b.left - 0.5 || t.top < b.top - 0.5 || t.right > b.right + 0.5 || t.bottom > b.bottom + 0.5);
      const hit = document.elementFromPoint(t.left + t.width / 2, t.top + t.height / 2);
      if (out) problems.push(`result line "${line}" cut: a line of it at ${Math.round(t.left)},${Math.round(t.top)} outside ${[out.left, out.top, out.right, out.bottom].map(Math.round)}`);
      else if (!hit || !result.contains(hit)) problems.push(`result line "${line}" under ${hit ? hit.className || hit.tagName : "nothing"}`);
      if (out || !hit || !result.contains(hit)) break;
    }
    const holder = node.parentElement;
    if (getComputedStyle(holder).textOverflow === "ellipsis" && holder.scrollWidth > holder.clientWidth + 1) problems.push(`result line "${line}" cut with an ellipsis`);
  }
  return problems;
}

// Waits until nothing moves on the page (deals, chips, transitions) but the turn clock's bar.
async function settle(page) {
  await page.waitForFunction(
    () => document.getAnimations().filter((a) => {
      const t = a.effect && a.effect.target;
      const endless = a.effect && a.effect.getComputedTiming().endTime === Infinity;
      return a.playState === "running" && !endless && !(t && t.closest && t.closest(".zt-clock"));
    }).length === 0,
    null,
    { timeout: 5000, polling: 100 },
  ).catch(() => {});
  await sleep(150);
}

// The people's pages, kept from table to table by one queue's worker (a page's start-up and
// log-in are a good part of a table's time): one a viewport, each its own person. A page that
// failed at a table is dropped, and a new person takes over, so that no seat or window of the
// failed one follows him. The pages start one after another: all at once, at the start of the
// run, they can keep a busy machine past a start-up's time limit.
function crew(id) {
  const kept = new Map();
  let people = 0;
  let starting = Promise.resolve();
  return {
    async page(view) {
      if (!kept.has(view)) {
        const name = nameOf("w" + id, "p" + people++);
        const made = starting.then(() => server.createAccount(name, "secret-" + name, { Balance: "100000" }))
          .then(() => playerPage(browser, server, name, phones[view] || desktop[view]));
        starting = made.catch(() => {});
        made.catch(() => kept.delete(view));
        kept.set(view, made);
      }
      return kept.get(view);
    },
    // Leaves the table and closes its window; the page is ready for the next one.
    async leave(view, who, table, type) {
      try {
        await who.page.evaluate(([t, y]) => {
          const w = window.poker.tables.windows.get(y + t);
          if (w && y === "R") w.send("LeaveSeat");
          window.poker.tables.close(t, y);
        }, [table, type]);
        await who.page.waitForSelector(".zt-window", { state: "detached", timeout: 5000 });
      } catch {
        await this.drop(view, who);
      }
    },
    async drop(view, who) {
      kept.delete(view);
      await who.context.close().catch(() => {});
    },
    async close() {
      for (const p of kept.values()) await (await p.catch(() => null))?.context.close().catch(() => {});
    },
  };
}

// A ring table: made to start with every seat taken; the people sit at seats spread round
// it, the bots take the rest. Answers the bots.
async function seatAtRing(table, seats, game, pages, left = 0) {
  const fields = seats === 10 ? { ...game.fields, ...game.cents } : game.fields;
  await server.createRingGame(table, { ...fields, Seats: String(seats), StartMin: String(seats), BuyInMin: game.buyInMin || "100", BuyInMax: "10000", BuyInDef: "1000", TurnClock: "120" });
  pages.forEach((p, i) => (p.seat = 1 + Math.floor((i * seats) / pages.length)));
  const taken = pages.map((p) => p.seat);
  const bots = [];
  for (let s = 1, b = 0; s <= seats; ++s) {
    if (!taken.includes(s)) bots.push({ player: nameOf(table, "b" + b++), seat: s, raiser: b === 1, folder: left > 0 && pages.length + b > left, buyIn: game.shortStacks?.[b - 2] });
  }
  await Promise.all(bots.map((b) => server.createAccount(b.player, "secret-" + b.player, { Balance: "100000" })));
  await Promise.all(pages.map(async (p) => {
    await openTable(p.who, table);
    await sit(p.who, table, p.seat, 1000);
  }));
  return startBots(browser, server, table, bots);
}

// A sit-and-go of one table that starts when full: the people register from their lobbies,
// the bots after them, and the last entry starts it; the server seats everybody and opens
// its table. Answers the bots, whose `table` names it.
async function seatAtSitAndGo(tournament, seats, game, pages) {
  await server.api("TournamentsAdd", {
    Name: tournament, ...game.fields, Seats: String(seats), MaxEntrants: String(seats), StartFull: "Yes",
    BuyIn: "10", EntryFee: "0", Chips: "1500", TurnClock: "120", TurnWarning: "10",
  });
  await server.api("TournamentsOnline", { Name: tournament });
  const bots = Array.from({ length: seats - pages.length }, (_, b) => ({ player: nameOf(tournament, "b" + b), raiser: b === 0 }));
  await Promise.all(bots.map((b) => server.createAccount(b.player, "secret-" + b.player, { Balance: "100000" })));
  await Promise.all(pages.map(async (p) => {
    const from = p.who.packets.length;
    await p.who.page.evaluate((t) => window.pokerClient.request("Register", { Table: t, Type: "T" }), tournament);
    await waitPacket(p.who, (q) => q.Command === "Message" && /registered/.test(q.Text || ""), from);
  }));
  const botRun = await startBots(browser, server, "", bots, { tournament });
  await Promise.all(pages.map(async (p) => {
    await p.who.page.waitForSelector(`.zt-window[data-table="${botRun.table}"] .zt-seat .zt-name`, { timeout: 15000 });
    await p.who.page.waitForFunction((t) => window.poker.tables.windows.get("T" + t)?.model.mySeat() > 0, botRun.table, { timeout: 15000 });
    p.seat = await p.who.page.evaluate((t) => window.poker.tables.windows.get("T" + t).model.mySeat(), botRun.table);
    // The registration's confirmation gives way to the table.
    await closeDialogs(p.who.page);
  }));
  return botRun;
}

async function runCase({ game, seats, people, left }, team) {
  const name = `${game.id} ${seats}` + (left ? ` of ${left}` : "");
  const label = `${game.id} at ${seats} seats` + (left ? `, ${left} left` : "");
  const shotName = `geometry-${game.id}-${seats}` + (left ? `-of-${left}` : "");
  const type = game.sng ? "T" : "R";
  let table = name;
  const t0 = Date.now();
  const pages = [];
  let botRun = null;
  let failed = true;
  const problems = [];
  try {
    const started = await Promise.allSettled(people.map((p) => team.page(p.views[0])));
    for (const [i, p] of people.entries()) {
      const who = started[i].value;
      if (who) pages.push({ ...p, who, seen: {}, errorsFrom: who.errors.length });
    }
    for (const r of started) if (r.status === "rejected") throw r.reason;
    botRun = await (game.sng ? seatAtSitAndGo : seatAtRing)(name, seats, game, pages, left);
    table = botRun.table;
    await botRun.release();

    // Screenshots one at a time: pages measured side by side would otherwise all ask the
    // browser for a frame at once, which on a busy machine can take longer than a screenshot
    // may.
    let shots = Promise.resolve();
    const shoot = (page, name) => {
      const taken = shots.then(() => screenshot(page, name));
      shots = taken.catch(() => {});
      return taken;
    };
    // One page's measures at each of its viewports not yet measured at the moment; a second
    // viewport is taken in turn.
    const measureAt = async (p, moment, again = false) => {
      for (const v of p.views) {
        if (p.seen[v + " " + moment] && !again) continue;
        const vp = phones[v] || desktop[v];
        if (p.views.length > 1) {
          await p.who.page.setViewportSize(vp);
          await sleep(300);
        }
        await settle(p.who.page);
        // A showdown that ended while the page settled is measured at the next one.
        if (moment === "showdown" && !atShowdown(await look(p))) continue;
        if (moment === "flop" && !atFlop(await look(p))) continue;
        // A hand played out while the page settled may have reached its showdown, measured as such.
        if (moment.startsWith("dealer ") && atShowdown(await look(p))) continue;
        const m = await p.who.page.evaluate(measure, {
          table, phone: !!phones[v], me: p.seat, showdown: moment === "showdown", flop: moment === "flop", stud: game.id === "stud", turn: moment === "turn", tournament: !!game.sng,
          crowded: (v === "small" || v === "landscape") && ((["omaha5", "omaha6", "cour"].includes(game.id) && seats >= 7) || (game.id === "stud" && seats === 8)),
        });
        if (m.gone) continue;
        if (moment === "showdown") m.problems.push(...await p.who.page.evaluate(measureResult, { table, type }));
        await shoot(p.who.page, `${shotName}-${v}-${moment}`);
        for (const q of m.problems) problems.push(`${label}, ${v} ${vp.width}x${vp.height}, ${moment}${again ? " " + p.shows : ""}: ${q}`);
        if (again && m.problems.length) await screenshot(p.who.page, `${shotName}-${v}-showdown-${p.shows}`);
        if (process.env.ZR_GEOMETRY_DUMP && m.problems.length) await dumpMoment(p.who.page, table, `${shotName}-${v}-${moment}`, m.problems);
        p.seen[v + " " + moment] = m;
        if (process.env.ZR_GEOMETRY_TRACE) console.log(label, v, "seat " + p.seat, moment, ((Date.now() - t0) / 1000).toFixed(1) + " s");
      }
      if (p.views.length > 1) await p.who.page.setViewportSize(phones[p.views[0]] || desktop[p.views[0]]);
    };
    // What one page shows now, read in one call: its buttons, the seats that won, the hands on
    // the table, his own cards and the bets out.
    const look = (p) =>
      p.who.page.evaluate(([table, seat, type]) => {
        const w = document.querySelector(`.zt-window[data-table="${table}"]`);
        const all = (sel) => (w ? w.querySelectorAll(sel).length : 0);
        const model = window.poker.tables.windows.get(type + table)?.model;
        const seats = model?.seats || [];
        return {
          hand: model?.hand || "",
          turn: model?.turn || 0,
          seated: seats.map((x, i) => (x && x.player ? String(i) : "")).filter(Boolean),
          cents: !!w && [...w.querySelectorAll(".zt-bet")].some((b) => /\.\d\d/.test(b.textContent)),
          buttons: w ? [...w.querySelectorAll(".zt-act")].map((e) => e.getAttribute("data-button")) : [],
          won: all(".zt-seat.zt-winner"),
          hands: all(".zt-seat .zt-hand-cards"),
          mine: all(`.zt-seat[data-seat="${seat}"] .zt-hand-cards .zt-card`),
          bets: all(".zt-bet"),
          board: all(".zt-board .zt-card"),
          pots: all(".zt-pots [data-pot]"),
          awards: model?.awards.length || 0,
          dealer: w?.querySelector(".zt-dealer")?.dataset.seat || "",
          // His first card's drawn size.
          size: (() => {
            const c = w?.querySelector(`.zt-seat[data-seat="${seat}"] .zt-hand-cards .zt-card`);
            const r = c?.getBoundingClientRect();
            return r ? [Math.round(r.width * 10) / 10, Math.round(r.height * 10) / 10] : null;
          })(),
        };
      }, [table, p.seat, type]).catch(() => ({ hand: "", turn: 0, seated: [], cents: false, buttons: [], won: 0, hands: 0, mine: 0, bets: 0, board: 0, pots: 0, awards: 0, dealer: "", size: null }));
    // Measured only in a hand dealt to every seat (a seat that sat down during one waits), with
    // the blinds or bets out.
    const holdsWithBets = (s) => s.hands >= (left || seats) && s.mine > 0 && s.bets > 0;
    // (At the side-pot table once its side pots and the main pot are all awarded.)
    const atShowdown = (s) => s.won && s.hands >= 2 && (!game.shortStacks || (s.awards >= 2 && s.pots === 0));
    // A flop with the pot gathered above it (a board game's only: stud places its pot apart).
    const flops = game.id !== "stud";
    const atFlop = (s) => s.board >= 3 && s.pots > 0 && !s.won;
    const seenAll = (p, moment) => p.views.every((v) => p.seen[v + " " + moment]);
    // At a ring table of ten seats, where the bets crowd round the board most, every page is
    // measured with the button at every seat, as the hands move it round (a round costs a hand
    // a seat, too long for every table; elsewhere, and at a sit-and-go, whose rising blinds
    // would end it before, the button is measured where it lies at each moment).
    const rounds = game.id !== "stud" && !game.sng && seats >= 10;
    const dealersLeft = (p) => (rounds ? (p.seated || []).filter((d) => !seenAll(p, "dealer " + d)) : []);
    // More showdowns where asked: deals differ in which hands are shown and who wins.
    const extra = Number(process.env.ZR_GEOMETRY_SHOWDOWNS) || 1;
    const moreShows = (p) => seenAll(p, "showdown") && (p.shows || 1) < extra && !p.waitNext;
    const doneButDealers = (p) => (p.shows || 1) >= extra && seenAll(p, "showdown") && seenAll(p, "turn") && seenAll(p, "between") && (!flops || seenAll(p, "flop"));
    const done = (p) => doneButDealers(p) && dealersLeft(p).length === 0;
    // Once the button is all a hand is still measured for, everybody folds in it as soon as
    // every page has been measured with the button where it lies: the hand ends at once,
    // with no street or showdown left to wait for (a round of the button costs a hand a seat).
    let foldedHand = "";
    // A person's own page plays his turns as soon as nothing more is measured at them: once he
    // was measured at his turn and every other phone player between turns (who is measured
    // only while someone holds his turn). Until then the loop below plays them, after the
    // measures. "Start", "Ready" and "Show" the page always answers at once.
    await Promise.all(pages.map((p) => p.who.page.evaluate(autoPlay, table)));
    const free = (p) => seenAll(p, "turn") && pages.every((q) => q === p || seenAll(q, "between"));
    const freeNow = async () => {
      for (const p of pages) {
        if (p.free || !free(p)) continue;
        p.free = true;
        await p.who.page.evaluate(() => window.zrAutoPlay.free()).catch(() => {});
      }
    };
    await freeNow();
    // A round of the button at ten seats takes most of that; a position missed takes another.
    const end = Date.now() + 420000 + (rounds ? 60000 * seats : 0);
    let traced = 0;
    while (!pages.every(done)) {
      if (Date.now() > end && extra > 1 && pages.every((p) => done({ ...p, shows: extra }))) break;
      if (Date.now() > end) throw new Error(`${label}: not every moment came: ` + JSON.stringify(pages.map((p) => Object.keys(p.seen))));
      const now = await Promise.all(pages.map(look));
      if (process.env.ZR_GEOMETRY_TRACE && Date.now() - traced > 10000) {
        traced = Date.now();
        console.log(label, "state", ((Date.now() - t0) / 1000).toFixed(1) + " s", JSON.stringify(pages.map((p, i) => ({ seat: p.seat, free: !!p.free, shown: now[i].buttons, hand: now[i].hand, turn: now[i].turn }))));
      }
      // His stud cards' size on every street.
      pages.forEach((p, i) => {
        if (game.id === "stud" && now[i].size && now[i].mine >= 3) (p.studSizes ??= {})[now[i].mine] = now[i].size;
      });
      pages.forEach((p, i) => {
        if (now[i].seated.length) p.seated = now[i].seated;
        if (now[i].cents) p.cents = true;
      });
      await Promise.all(pages.map(async (p, i) => {
        const d = now[i].dealer;
        // (Bets are out only until the first street's end, often too short for every page.)
        if (rounds && d && !seenAll(p, "dealer " + d) && now[i].hands === seats && now[i].mine > 0 && !atShowdown(now[i])) await measureAt(p, "dealer " + d);
      }));
      const hand = now[0].hand;
      if (rounds && hand && hand !== foldedHand && pages.every((p, i) => now[i].hand === hand && now[i].dealer && seenAll(p, "dealer " + now[i].dealer) && doneButDealers(p))) {
        foldedHand = hand;
        await botRun.foldIn(hand);
        await Promise.all(pages.map((p) => p.who.page.evaluate((h) => window.zrAutoPlay.foldIn(h), hand).catch(() => {})));
      }
      if (flops) await Promise.all(pages.map((p, i) => !seenAll(p, "flop") && atFlop(now[i]) && measureAt(p, "flop")));
      const acting = pages.findIndex((p, i) => !p.free && now[i].buttons.some((b) => ["Fold", "Check", "Call", "Bring"].includes(b)));
      // A showdown: some seat has won, while cards still lie on the table. (A losing hand may
      // be mucked, his own too.) It lasts only a moment, and each page draws it when its own
      // packets come: once one page shows it, every page is measured as soon as it does.
      pages.forEach((p, i) => {
        if (!atShowdown(now[i])) p.waitNext = false;
      });
      if (pages.some((p, i) => (!seenAll(p, "showdown") || moreShows(p)) && atShowdown(now[i]))) {
        await Promise.all(pages.map(async (p, i) => {
          const again = moreShows(p);
          if (seenAll(p, "showdown") && !again) return;
          const shows = atShowdown(now[i]) || await p.who.page.waitForFunction((t) => {
            const w = document.querySelector(`.zt-window[data-table="${t}"]`);
            return w && w.querySelector(".zt-seat.zt-winner") && w.querySelectorAll(".zt-seat .zt-hand-cards").length >= 2;
          }, table, { timeout: showdownSeconds * 1000, polling: 50 }).then(() => true, () => false);
          if (!shows) return;
          if (again) p.shows = (p.shows || 1) + 1;
          await measureAt(p, "showdown", again);
          p.waitNext = true;
        }));
      }
      if (acting >= 0) {
        // While one phone player is to act, nobody else moves: the others holding cards are
        // between turns, with the blinds or bets out; each page is measured at once.
        const p = pages[acting];
        await Promise.all(pages.map(async (q) => {
          const moment = q === p ? "turn" : "between";
          if (!seenAll(q, moment) && holdsWithBets(await look(q))) await measureAt(q, moment);
        }));
        const names = (await look(p)).buttons;
        const pick = ["Check", "Call", "Bring"].find((b) => names.includes(b));
        if (pick) await win(p.who, table).locator(`.zt-act[data-button="${pick}"]`).first().click({ timeout: 2000 }).catch(() => {});
        await freeNow();
      }
      await sleep(150);
    }
    if (extra > 1) console.log(label + ": showdowns measured " + pages.map((p) => `${p.views.join("+")} ${p.shows || 1}`).join(", "));
    // The phone's chat pane, opened after he sent a line, stands at its newest line.
    for (const p of pages.filter((q) => phones[q.views[0]])) {
      const said = `chat from ${p.views[0]} at ${label}`;
      const w = win(p.who, table);
      await w.locator(".zt-i-chat").click();
      await w.locator(".zt-chatinput").fill(said);
      await w.locator(".zt-chatsend").click();
      await w.locator(".zt-pane .zt-chatline", { hasText: said }).waitFor({ timeout: 10000 });
      await sleep(300);
      const s = await w.locator(".zt-pane").evaluate((pane) => {
        const lines = pane.querySelectorAll(".zt-chatline");
        const r = lines[lines.length - 1].getBoundingClientRect();
        const b = pane.getBoundingClientRect();
        return { below: Math.round(pane.scrollHeight - pane.clientHeight - pane.scrollTop), inView: r.top >= b.top - 1 && r.bottom <= b.bottom + 1 };
      });
      await shoot(p.who.page, `${shotName}-${p.views[0]}-chat`);
      if (!(s.below <= 2 && s.inView)) problems.push(`${label}, ${p.views[0]}: the chat pane away from his line sent ${JSON.stringify(s)}`);
      await w.evaluate((e) => e.classList.remove("zt-sideopen"));
    }
    // His cards and the table area as between turns, at his turn.
    for (const p of pages) {
      for (const v of p.views) {
        const a = p.seen[v + " between"];
        const b = p.seen[v + " turn"];
        const far = (x, y) => !x || !y || x.some((n, i) => Math.abs(n - y[i]) > 1);
        if (far(a.area, b.area)) problems.push(`${label}, ${v}: table area ${JSON.stringify(a.area)} between turns, ${JSON.stringify(b.area)} at his turn`);
        if (far(a.cards, b.cards)) problems.push(`${label}, ${v}: his cards ${JSON.stringify(a.cards)} between turns, ${JSON.stringify(b.cards)} at his turn`);
      }
    }
    // The tables that play for cents showed such bets.
    if (game.cents && seats === 10 && !pages.some((p) => p.cents)) problems.push(`${label}: no bet in cents was seen`);
    // His stud cards keep one size from third street to seventh.
    for (const p of pages) {
      const sizes = Object.entries(p.studSizes || {});
      if (sizes.some(([, s]) => Math.abs(s[0] - sizes[0][1][0]) > 1 || Math.abs(s[1] - sizes[0][1][1]) > 1))
        problems.push(`${label}, ${p.views[0]}: his stud cards by street ${sizes.map(([n, s]) => `${n} cards ${s.join("x")}`).join(", ")}`);
    }
    for (const p of pages) for (const e of p.who.errors.slice(p.errorsFrom)) problems.push(`${label}, ${p.views.join("+")}: page error ${e}`);
    failed = false;
  } finally {
    // A sit-and-go ends at once, its entries refunded, so its table stops dealing.
    if (game.sng) await server.api("TournamentsOffline", { Name: name, Now: "Yes" }).catch(() => (failed = true));
    for (const p of pages) await (failed ? team.drop(p.views[0], p.who) : team.leave(p.views[0], p.who, table, type));
    await botRun?.close().catch(() => {});
  }
  return problems;
}

// A moment with a problem, kept for finding its cause: a screenshot taken at once, and every
// part of the table window with its box, style and text.
async function dumpMoment(page, table, name, problems) {
  const file = path.join(process.env.ZR_GEOMETRY_DUMP, `${name}-${Date.now()}`);
  await page.screenshot({ path: file + ".png" });
  const parts = await page.evaluate((t) => [...document.querySelectorAll(`.zt-window[data-table="${t}"] *`)].map((e) => {
    const r = e.getBoundingClientRect();
    return {
      seat: e.closest("[data-seat]")?.getAttribute("data-seat"),
      cls: typeof e.className === "string" ? e.className : "",
      style: e.getAttribute("style"),
      text: e.children.length ? "" : e.textContent.slice(0, 40),
      box: [r.left, r.top, r.width, r.height].map((x) => Math.round(x * 10) / 10),
    };
  }), table);
  fs.writeFileSync(file + ".json", JSON.stringify({ problems, parts }));
}

// Tables run a few at a time, one for every two jobs, at least two and at most six: a table's
// four pages, drawing each deal and action the bots make at once, keep over a core busy, and
// with a table for every job (and the other files beside it) frames came so late that a
// page drew its buy-in dialog 18 s before a wait for it saw it. A subtest starts only when
// one before it has ended.
const jobs = Number(process.env.ZR_JOBS) || os.availableParallelism();
const tablesAtOnce = Number(process.env.ZR_GEOMETRY_TABLES) || Math.min(6, Math.max(2, Math.floor(jobs / 2)));
// Tables with a fault still open: their problems are reported, not counted as a failure.
const known = {};
test("every part of the table is readable, tappable and uncovered at every seat count, on phones and at the desk", { concurrency: tablesAtOnce }, async (t) => {
  const only = process.env.ZR_GEOMETRY_ONLY ? new RegExp(process.env.ZR_GEOMETRY_ONLY) : null;
  // The longest tables first, so that the queue ends evenly: the most seats, and among equals
  // stud, whose hands have the most streets.
  const key = (c) => `${c.game.id} ${c.seats}` + (c.left ? ` of ${c.left}` : "");
  const queue = cases.filter((c) => !only || only.test(key(c)))
    .sort((a, b) => b.seats - a.seats || (b.game.id === "stud") - (a.game.id === "stud"));
  const worker = async (id) => {
    const team = crew(id);
    try {
      while (queue.length) {
        const c = queue.shift();
        const todo = known[key(c)];
        await t.test(`${c.game.id} at ${c.seats} seats` + (c.left ? `, ${c.left} left` : ""), todo ? { todo } : {}, async () => {
          const problems = await runCase(c, team);
          assert.ok(problems.length === 0, problems.join("\n"));
        });
      }
    } finally {
      await team.close();
    }
  };
  await Promise.all(Array.from({ length: tablesAtOnce }, (_, id) => worker(id)));
});
