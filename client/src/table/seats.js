// The table window's seats: each seat's plate (avatar, name, stack, action and clock), its
// cards, and the dealer button and bets in front of it. Each function takes the TableWindow.
import { el } from "../dom.js";
import { kActions } from "./model.js";
import { kCardBack, kNoCard, isFaceUp, readableCardWidth } from "./cards.js";
import { seatPlace, seatPoint, tallDealerPoint, deskDealerPoint, centre, place, kPhonePlate, kPeek, kPeekScale, wideUpper } from "./layout.js";

// Upright, the width from the rail that a shown two-card hand takes under a side seat's plate.
const kShownRail = 134;

// The seats are rebuilt only when what they show changed, so a click on a seat is never
// lost to a redraw in the middle of it.
export function renderSeats(win) {
  const m = win.model;
  const n = m.seatCount;
  const rot = win.rotationNow();
  const mine = m.mySeat();
  win.betLayer.textContent = "";
  const old = win.seatEls || {};
  const oldSigs = win.seatSigs || {};
  win.seatEls = {};
  win.seatSigs = {};
  const keep = new Set();
  for (let s = 1; s <= n; ++s) {
    const seat = m.seats[s];
    const p = seatPlace(s, n, rot);
    const wide = win.phone && !win.shape.portrait;
    const pt = seatPoint(p, n, win.shape, wide ? (kPhonePlate.width / 2) * win.ui : 0);
    const sig = seatSignature(win, s, p, n, mine);
    let box = old[s];
    if (!box || oldSigs[s] !== sig) {
      const fresh = buildSeat(win, s, p, pt, mine);
      if (box && box.parentNode === win.seatLayer) win.seatLayer.replaceChild(fresh, box);
      else win.seatLayer.appendChild(fresh);
      box = fresh;
    }
    win.seatEls[s] = box;
    win.seatSigs[s] = sig;
    keep.add(box);
    if (s === m.dealer && !m.isStud() && seat.player) {
      const b = wide ? win.betPoint(p, n) : null;
      let d = win.shape.portrait ? tallDealerPoint(p, n, win.shape, win.boardBox()) : deskDealerPoint(p, n, win.shape);
      // On a phone's wide stage the button stands across the way from seat to bet (the seats
      // beside his own put it on his side, away from the next seat's bet).
      // It takes the other side, or further out, where that one would lie on the board,
      // "Total", a bet, another plate or cards.
      if (wide) {
        const len = Math.hypot(b.x - pt.x, b.y - pt.y) || 1;
        const side = n >= 9 && p === n - 1 ? -56 : 56;
        const at = (k) => ({ x: Math.round(b.x - ((b.y - pt.y) / len) * k), y: Math.round(b.y + ((b.x - pt.x) / len) * k) });
        const r = 0.875 * Math.max(14, 11.5 / win.scale) + 2;
        const board = win.boardBox();
        // The other seats' small cards, which peek out beyond their plates (see buildSeat).
        const edge = (kPhonePlate.height / 2) * win.ui;
        const peekH = Math.round((Math.round(50 * kPeekScale) * 112) / 80);
        const peekAt = (o) => {
          const q = seatPoint(o, n, win.shape, (kPhonePlate.width / 2) * win.ui);
          return { x: q.x, y: q.y + (wideUpper(q, win.shape) ? 1 : -1) * (edge + (kPeek - 0.5) * peekH) };
        };
        const c = centre(win.shape);
        // His own cards stand large above his plate.
        const mePt = seatPoint(0, n, win.shape, (kPhonePlate.width / 2) * win.ui);
        const betW = Math.max(36, 28 * win.ui);
        const betH = Math.max(22, 14 * win.ui);
        const clear = (q, own = false) => {
          const hits = (o, hx, hy) => Math.abs(q.x - o.x) < r + hx && Math.abs(q.y - o.y) < r + hy;
          if (q.x + r > board.left && q.x - r < board.right && q.y + r > board.top && q.y - r < board.bottom) return false;
          if (q.x - r < 0 || q.y - r < 0 || q.x + r > win.shape.stage.width || q.y + r > win.shape.stage.height) return false;
          if (hits({ x: c.x, y: c.y - 110 + 12 * win.ui }, 50 * win.ui, 12 * win.ui)) return false;
          // Its own bet: a place straight across from it is clear, one on the slant is not.
          if (hits(b, 24, 22)) return false;
          for (let o = 0; o < n; ++o) if (o !== p && hits(win.betPoint(o, n), betW, betH)) return false;
          for (let o = 1; o < n; ++o) if (o !== p && hits(peekAt(o), 32, peekH / 2)) return false;
          if (p !== 0 && hits({ x: mePt.x, y: mePt.y - edge - 35 * win.ui }, 45 * win.ui, 35 * win.ui)) return false;
          for (let o = 0; o < n; ++o) if ((own || o !== p) && hits(seatPoint(o, n, win.shape, (kPhonePlate.width / 2) * win.ui), (kPhonePlate.width / 2) * win.ui, edge)) return false;
          return true;
        };
        const back = (k) => ({ x: Math.round(b.x - ((b.x - pt.x) / len) * k), y: Math.round(b.y - ((b.y - pt.y) / len) * k) });
        const across = (q, k) => ({ x: Math.round(q.x - ((b.y - pt.y) / len) * k), y: Math.round(q.y + ((b.x - pt.x) / len) * k) });
        const tries = [at(side), at(-side), at(side * 1.5), at(-side * 1.5), across(back(40), side), across(back(40), -side)];
        for (const k of [2, 2.5]) tries.push(at(side * k), at(-side * k), across(back(40), side * k), across(back(40), -side * k));
        d = tries.find((q) => clear(q));
        // A crowded table (nine and ten seats on the small phone): the nearest clear point
        // round the bet, clear of the bet and its own plate too.
        for (let k = 8; !d && k <= 160; k += 8) {
          for (let i = -k; i <= k && !d; i += 8) {
            for (const q of [{ x: b.x + i, y: b.y - k }, { x: b.x + i, y: b.y + k }, { x: b.x - k, y: b.y + i }, { x: b.x + k, y: b.y + i }]) {
              if ((Math.abs(q.x - b.x) >= r + betW || Math.abs(q.y - b.y) >= r + betH) && clear(q, true)) {
                d = q;
                break;
              }
            }
          }
        }
        d = d || at(side);
      }
      const btn = el("div", { class: "zt-dealer", text: "D" });
      btn.setAttribute("data-seat", String(s));
      place(btn, d.x, d.y);
      win.betLayer.appendChild(btn);
    }
    if (seat.bet > 0) {
      const b = win.betPoint(p, n);
      const stack = win.chipStackEl(seat.bet, win.fmt(seat.bet));
      stack.classList.add("zt-bet");
      // A right-hand seat's amount comes first, away from its plate.
      if (win.shape.portrait && b.x > centre(win.shape).x) stack.classList.add("zt-bet-right");
      stack.setAttribute("data-seat", String(s));
      place(stack, b.x, b.y);
      win.betLayer.appendChild(stack);
    }
  }
  for (const child of [...win.seatLayer.children]) if (!keep.has(child)) child.remove();
  // Upright his own tag stands beside his plate, where the seat to his right shows its hand
  // at the showdown: there the tag, which tells a finished round, gives way.
  const me = mine && win.seatEls[mine];
  const right = win.seatEls[mine === 1 ? n : mine - 1];
  if (me) me.classList.toggle("zt-tagyields", !!(win.shape.portrait && right && right !== me && right.querySelector(".zt-hand-cards.zt-open-down")));
}

function seatSignature(win, s, p, n, mine) {
  const m = win.model;
  const seat = m.seats[s];
  return JSON.stringify([
    p, n, win.shape.portrait, mine, s === mine && m.myFolded, m.visibleCards(s), seat.player, seat.chips,
    seat.action, seat.away, seat.won, seat.mask, seat.twice && m.runItTwiceTable, seat.avatar, seat.location,
    seat.title, seat.level, seat.time, win.setting("Deck", "1"), win.setting("DealFaceDown", "No"),
    win.flippedHand === m.myCardsHand, m.message, m.isStud(), win.phone, win.ui, Math.round(win.scale * 100),
    m.seats.some((x) => x && x.bet > 0),
  ]);
}

function buildSeat(win, s, p, pt, mine) {
  const m = win.model;
  const seat = m.seats[s];
  const box = el("div", { class: "zt-seat" });
  const wide = win.phone && !win.shape.portrait;
  if (wide) box.classList.add("zt-phoneseat");
  box.setAttribute("data-seat", String(s));
  place(box, pt.x, pt.y);
  // On the tall stage the side seats lie near its edges: their plates shrink to the room
  // between the seat and the edge (the style sheet takes the smaller of this and --zt-ui).
  const side = win.shape.portrait && pt.x !== centre(win.shape).x;
  if (side) box.classList.add("zt-sideseat");
  // The bottom seat's leaves the corners to the lowest side seats' hands shown under theirs.
  const room = side ? 2 * pt.x - 8 : pt.y > centre(win.shape).y ? win.shape.stage.width - 2 * kShownRail : win.shape.stage.width - 8;
  const fit = Math.min(room, 2 * (win.shape.stage.width - pt.x) - 8) / (side ? 176 : 216);
  if (win.shape.portrait) box.style.setProperty("--zt-fit", String(fit));
  if (!seat.player) {
    box.classList.add("zt-empty");
    if (!mine) {
      const b = el("button", { class: "zt-sit", text: win.t("TableCaptionTable") + " " + s });
      b.type = "button";
      b.textContent = "+";
      b.title = win.model.message || "";
      b.setAttribute("aria-label", "Seat " + s);
      b.addEventListener("click", () => {
        win.lastSeatAsked = s;
        win.send("RequestSeat", { Seat: String(s), Password: win.password || "" });
      });
      box.appendChild(b);
    } else {
      box.appendChild(el("div", { class: "zt-emptyplace" }));
    }
    return box;
  }
  const plate = el("div", { class: "zt-plate" });
  if (s === mine) box.classList.add("zt-me");
  if (s === m.turn) box.classList.add("zt-turn");
  if (seat.won > 0) box.classList.add("zt-winner");
  const action = kActions[seat.action] || "";
  if (action === "Sit" || action === "Wait" || seat.away) box.classList.add("zt-away");
  if (action === "Reserved") box.classList.add("zt-reserved");
  const avatar = el("div", { class: "zt-avatar" });
  const count = Math.max(parseInt(win.setting("AvatarCount", "64"), 10) || 64, 1);
  const a = Math.min(Math.max(seat.avatar, 1), count);
  avatar.style.backgroundPosition = -(a - 1) * (win.shape.portrait ? 64 : 48) + "px 0px";
  plate.appendChild(avatar);
  const text = el("div", { class: "zt-plate-text" });
  // A long name is cut with an ellipsis: the whole of it stays in its title.
  text.appendChild(el("div", { class: "zt-name", text: seat.player, title: seat.player }));
  const chipsLine = el("div", { class: "zt-stack", text: win.fmt(seat.chips) });
  text.appendChild(chipsLine);
  plate.appendChild(text);
  const act = el("div", { class: "zt-action" });
  act.setAttribute("data-seat", String(s));
  plate.appendChild(act);
  const clock = el("div", { class: "zt-clock" });
  clock.appendChild(el("div", { class: "zt-clockbar" }));
  plate.appendChild(clock);
  plate.title = seatTooltip(win, s);
  // A double click (or a double tap) on a plate opens the player's profile and notes.
  if (win.ctx.openProfile) plate.addEventListener("dblclick", () => win.ctx.openProfile(seat.player));
  box.appendChild(plate);
  if (seat.twice && m.runItTwiceTable) box.appendChild(el("div", { class: "zt-twice-icon" }));
  // Cards sit above the plate (below it for the top row).
  let cards = m.visibleCards(s);
  const faceDown = s === mine && win.setting("DealFaceDown", "No") === "Yes" && win.flippedHand !== m.myCardsHand;
  if (faceDown) cards = cards.map((c, i) => (isFaceUp(c) && isFaceUp(m.myCards[i]) && c === m.myCards[i] ? kCardBack : c));
  const lit = m.highlight(s);
  const held = cards.map((c, i) => ({ c, i })).filter((x) => x.c !== kNoCard);
  if (held.length) {
    const hand = el("div", { class: "zt-hand-cards" });
    const stud = m.isStud();
    if (stud && win.shape.portrait && s !== mine) {
      studRow(win, hand, held, lit, seat, pt);
      box.appendChild(hand);
      return box;
    }
    // On the tall stage, from five seats on (four for four-card games), the other seats' cards
    // are drawn small against their plates until they are shown at the showdown.
    const shown = held.some((x) => isFaceUp(x.c) && (!stud || x.i === 0 || x.i === 1 || x.i === 6));
    // Shown only once the bets are gathered (a hand shown with bets out stays small).
    const crowded = win.shape.portrait && m.seatCount >= (held.length > 2 ? 4 : 5) && s !== mine;
    const betsOut = m.seats.some((x) => x && x.bet > 0);
    const mini = crowded && !(shown && !betsOut);
    // A phone's wide stage: the others' cards are small and peek out from behind the plate.
    const peek = wide && s !== mine;
    // At five and six seats the lowest side seats stand level with the top of his own cards:
    // there his own keep the common size, below their plates and bets.
    const lowSides = m.seatCount <= 6 && m.seatCount >= 5;
    const big = mini ? 0.5 : peek ? kPeekScale : win.shape.portrait && !(s === mine && lowSides) ? 1.3 : 1;
    let w = Math.round((stud ? 40 : held.length > 4 ? 38 : held.length > 2 ? 42 : 50) * big);
    // His own four or more cards on the tall stage close up a little, clear of the seats beside;
    // on a phone's wide stage a four-card hand closes up more, between the bets of the seats
    // beside his.
    const wideFour = wide && s === mine && held.length > 2 && !stud;
    const tight = mini ? 0.7 : win.shape.portrait && s === mine && held.length > 2 ? 0.85 : wideFour ? 0.75 : 1;
    let overlap = Math.round((stud ? 25 : held.length > 4 ? 22 : held.length > 2 ? 27 : 34) * big * tight);
    // Another seat's hand shown at the showdown lies edge to edge, every card's rank and suit
    // in sight, at least at the size its rank can be read at; at the desk in the width its
    // fan took. At the desk every stud row lies so all hand long, his own too.
    const open = (s !== mine && !stud && !mini && shown) || (stud && !win.phone);
    if (open) {
      const fan = (held.length - 1) * overlap + w;
      w = Math.max(readableCardWidth(win.scale), win.phone ? 0 : Math.floor((fan - 2 * (held.length - 1)) / held.length));
      overlap = w + 2;
    }
    const h = Math.round((w * 112) / 80);
    held.forEach((x, k) => {
      const down = stud && (x.i === 0 || x.i === 1 || x.i === 6);
      const c = win.cardEl(x.c, {
        width: w, height: h, lit: lit.cards[x.i], ghost: s === mine && m.myFolded,
        dim: seat.mask && !lit.cards[x.i],
      });
      c.style.left = k * overlap + "px";
      if (down && isFaceUp(x.c)) c.classList.add("zt-downcard");
      hand.appendChild(c);
    });
    // His own fan on the tall stage stays between the lowest side seats' plates.
    // Stud's is sized for all seven cards from third street on, so it keeps one size.
    const fanCards = stud ? 7 : held.length;
    if (s === mine && win.shape.portrait) hand.style.scale = "min(var(--zt-ui, 1), " + (248 / ((fanCards - 1) * overlap + w)).toFixed(3) + ")";
    // Scaled round its left edge, which the translation has put on the seat's centre line,
    // the fan stays centred over his plate (round its middle it would grow off to the left).
    if (s === mine && (win.shape.portrait || (wide && !stud))) hand.style.transformOrigin = "0 100%";
    if (s === mine) {
      // Deal face down: a click turns the cards up for this hand.
      hand.classList.add("zt-mycards");
      hand.addEventListener("click", () => {
        win.flippedHand = win.flippedHand === m.myCardsHand ? "" : m.myCardsHand;
        win.render();
      });
    }
    hand.style.width = (held.length - 1) * overlap + w + "px";
    hand.style.height = h + "px";
    box.appendChild(hand);
    // Upright, a shown hand lies under its plate, from the rail in: the facing seats' hands
    // never meet, and the board between them stays clear.
    if (open && win.shape.portrait) {
      const c = centre(win.shape);
      const half = (held.length * overlap - 2) / 2;
      const side = pt.x !== c.x;
      if (side) hand.style.left = (pt.x < c.x ? half - pt.x : win.shape.stage.width - half - pt.x) + "px";
      // A four-card hand reaches the board's column: over its plate where under it would
      // meet the board or his own cards.
      const plate = 38 * Math.min(win.ui, fit);
      const x0 = side && pt.x > c.x ? win.shape.stage.width - 2 * half : side ? 0 : pt.x - half;
      const under = { left: x0, right: x0 + 2 * half, top: pt.y + plate + 34, bottom: pt.y + plate + 34 + h };
      const board = win.boardBox();
      const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const his = { left: c.x - 124, right: c.x + 124, top: c.y + win.shape.radius.y - 200, bottom: win.shape.stage.height };
      const up = side && (meets(under, board) || meets(under, his));
      hand.classList.add("zt-open", up ? "zt-open-up" : "zt-open-down");
      return box;
    }
    if (mini) {
      hand.classList.add("zt-mini");
      // The top seat's lie below its plate: above it is the stage's edge.
      if (pt.x === centre(win.shape).x) hand.classList.add("zt-below");
      return box;
    }
    // On a phone's wide stage there is no room round the plates for hands that can be read:
    // a shown hand lies over its own seat's plate, kept inside the stage, until the next hand.
    if (peek && open) {
      const hw = (held.length * overlap - 2) / 2 + 2;
      const hh = h / 2 + 2;
      // A hand wider than the plate grows away from the middle, clear of the seat beside
      // toward it (the top and bottom seats' hands).
      const c = centre(win.shape);
      const grow = pt.x === c.x ? 0 : Math.sign(pt.x - c.x) * Math.max(0, hw - (kPhonePlate.width / 2) * win.ui);
      const x = Math.min(Math.max(pt.x + grow, hw), win.shape.stage.width - hw);
      // A side seat level with the board shows it beyond the board on its own side of the
      // middle, or on the other.
      const inside = (v) => Math.min(Math.max(v, hh), win.shape.stage.height - hh);
      const board = win.boardBox();
      const clear = (v) => x + hw <= board.left || x - hw >= board.right || v + hh <= board.top || v - hh >= board.bottom;
      const above = inside(board.top - 2 - hh);
      const below = inside(board.bottom + 2 + hh);
      const y = [inside(pt.y), ...(pt.y > c.y ? [below, above] : [above, below])].find(clear) ?? inside(pt.y);
      hand.classList.add("zt-open");
      hand.style.left = x - pt.x + "px";
      hand.style.top = y - pt.y + "px";
      return box;
    }
    // At the desk a shown hand stands wholly clear of its plate.
    if (open && !win.phone) hand.classList.add("zt-open-desk");
    if (peek) {
      hand.classList.add("zt-peek");
      const top = wideUpper(pt, win.shape);
      const edge = (kPhonePlate.height / 2) * win.ui;
      // A stud seat of the upper row shows its up cards' ranks: the cards hang whole.
      const by = top && stud ? 1 : kPeek;
      hand.style.top = (top ? edge - (1 - by) * h : -edge + (1 - kPeek) * h) + "px";
      if (top) {
        hand.classList.add("zt-below");
        box.classList.add("zt-top");
        // Its tag stands below the plate, clear of the window's edge, over the backs (stud's
        // up cards hang there whole, so its tag stays above).
        if (!stud) box.classList.add("zt-tagbelow");
      }
      return box;
    }
    // The top row's cards lie below its plates; on the tall stage the side seats of the
    // lower half also keep theirs toward the rail, away from their bets and the board.
    const cy = centre(win.shape).y;
    const ry = win.shape.radius.y;
    if (pt.y < cy - ry * 0.8 || (win.shape.portrait && pt.y > cy && pt.y < cy + ry * 0.9)) {
      hand.classList.add("zt-below");
      box.classList.add("zt-top");
    }
  }
  return box;
}

// Stud on the tall stage: another seat's cards in one row of small cards, its up cards apart
// so that every player can read their ranks and suits all hand long, its down cards slivers of
// backs beneath them; shown at the showdown, all seven close up to their ranks. A side seat's
// row lies under its plate toward the rail (over it in the lower half, clear of his own
// cards); an end seat's beside its plate.
function studRow(win, hand, held, lit, seat, pt) {
  const w = Math.round(28 * win.ui);
  const h = Math.round((w * 112) / 80);
  const isDown = (x) => x.i === 0 || x.i === 1 || x.i === 6;
  const showdown = held.some((x) => isDown(x) && isFaceUp(x.c));
  let left = 0;
  held.forEach((x, k) => {
    const back = !isFaceUp(x.c);
    const c = win.cardEl(x.c, { width: w, height: h, lit: lit.cards[x.i], dim: seat.mask && !lit.cards[x.i] });
    c.style.left = left + "px";
    c.style.zIndex = back ? "0" : "1";
    if (!back && isDown(x)) c.classList.add("zt-downcard");
    hand.appendChild(c);
    const next = held[k + 1];
    if (next) left += Math.round(back || !isFaceUp(next.c) ? 0.3 * w : showdown ? 0.55 * w : w + 2);
  });
  hand.style.width = left + w + "px";
  hand.style.height = h + "px";
  const c = centre(win.shape);
  hand.classList.add("zt-studrow");
  if (pt.x === c.x) hand.classList.add("zt-studrow-end");
  else hand.classList.add(pt.x < c.x ? "zt-studrow-left" : "zt-studrow-right", ...(pt.y > c.y ? ["zt-studrow-up"] : []));
}

function seatTooltip(win, s) {
  const seat = win.model.seats[s];
  const lines = [win.t("MouseOverSeat") + " " + s, seat.player];
  if (seat.location) lines.push(win.t("MouseOverFrom") + " " + seat.location);
  lines.push(win.t("MouseOverChips") + " " + win.fmt(seat.chips));
  if (seat.time) lines.push(win.t("MouseOverTimeBank") + " " + seat.time);
  if (seat.away) lines.push(win.t("MouseOverAway") + " " + seat.away);
  if (seat.title) lines.push(win.t("MouseOverTitle") + " " + seat.title);
  if (seat.level) lines.push(win.t("MouseOverLevel") + " " + seat.level);
  return lines.join("\n");
}
