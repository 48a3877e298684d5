// The table window's seats: each seat's plate (avatar, name, stack, action and clock), its
// cards, and the dealer button and bets in front of it. Each function takes the TableWindow.
import { el } from "../dom.js";
import { kActions, holeCardCount } from "./model.js";
import { kCardBack, kNoCard, isFaceUp, readableCardWidth, cardRank, cardSuit } from "./cards.js";
import { showdownZones, showdownPlaces } from "./plan.js";
import { kShownRail, studCards, studFanBox, studTallSeat, studRowAt } from "./studplan.js";
import { seatPlace, seatPoint, tallDealerPoint, deskDealerPoint, centre, place, kPhonePlate, kPeek, kPeekScale, wideUpper } from "./layout.js";

// The scale a phone's wide stage draws the plates at (the plan's, smaller at crowded tables).
const plateK = (win) => (win.phone && !win.shape.portrait && win.plan()?.plateUi) || win.ui;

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
  const later = [];
  win.showdownColumns = showdownColumns(win);
  for (let s = 1; s <= n; ++s) {
    const seat = m.seats[s];
    const p = seatPlace(s, n, rot);
    const wide = win.phone && !win.shape.portrait;
    // Stud on a phone's wide stage may move a seat to give its cards room.
    const pt = wide && m.isStud() ? { ...win.studPlan().points[p] } : wide ? widePoint(win, p, n) : seatPoint(p, n, win.shape);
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
    // The button is placed once every seat's cards lie where they are drawn.
    if (s === m.dealer && !m.isStud() && seat.player) later.push(() => {
      const b = wide ? win.betPoint(p) : null;
      let d = win.shape.portrait ? tallDealerPoint(p, n, win.shape, win.boardBox(), win.ownFanTop()) : deskDealerPoint(p, n, win.shape);
      // Upright, the bottom seat's button stands 40 above its bet, which his cards may raise.
      if (win.shape.portrait && p === 0) d = { x: d.x, y: Math.min(d.y, win.betPoint(p).y - 40) };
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
        const edge = (kPhonePlate.height / 2) * plateK(win);
        const peekH = Math.round((Math.round(50 * kPeekScale) * 112) / 80);
        const peekAt = (o) => {
          const q = widePoint(win, o, n);
          return { x: q.x, y: q.y + (wideUpper(q, win.shape) ? 1 : -1) * (edge + (kPeek - 0.5) * peekH) };
        };
        const c = centre(win.shape);
        // His own cards stand large above his plate.
        const mePt = seatPoint(0, n, win.shape, (kPhonePlate.width / 2) * plateK(win));
        // The places whose plates make way for the hands shown in columns.
        const madeWay = new Set((win.showdownColumns?.hidden || []).map((x) => seatPlace(x, n, rot)));
        const betW = Math.max(36, 28 * win.ui);
        const betH = Math.max(22, 14 * win.ui);
        const clear = (q, own = false) => {
          const hits = (o, hx, hy) => Math.abs(q.x - o.x) < r + hx && Math.abs(q.y - o.y) < r + hy;
          if (q.x + r > board.left && q.x - r < board.right && q.y + r > board.top && q.y - r < board.bottom) return false;
          if (q.x - r < 0 || q.y - r < 0 || q.x + r > win.shape.stage.width || q.y + r > win.shape.stage.height) return false;
          if (hits({ x: c.x, y: (win.potTop ?? c.y - 110) + 12 * win.ui }, 50 * win.ui, 12 * win.ui)) return false;
          // Its own bet: a place straight across from it is clear, one on the slant is not.
          if (hits(b, 24, 22)) return false;
          for (let o = 0; o < n; ++o) if (o !== p && hits(win.betPoint(o), betW, betH)) return false;
          for (let o = 1; o < n; ++o) if (o !== p && hits(peekAt(o), 32, peekH / 2)) return false;
          const his = ownHandBox(win);
          if (p !== 0 && his && q.x + r > his.left && q.x - r < his.right && q.y + r > his.top && q.y - r < his.bottom) return false;
          if (p !== 0 && !his && hits({ x: mePt.x, y: mePt.y - edge - 35 * win.ui }, 45 * win.ui, 35 * win.ui)) return false;
          // Nor on the hands shown over their plates at the showdown, nor on those shown in
          // columns on the small phone (whose plates make way).
          const over = Object.entries(win.seatEls).map(([o, e]) => {
            const hand = e.querySelector(".zt-hand-cards.zt-open");
            if (!hand || Number(o) === s) return null;
            const x = parseFloat(e.style.left) + parseFloat(hand.style.left || "0");
            const y = parseFloat(e.style.top) + parseFloat(hand.style.top || "0");
            const hw = parseFloat(hand.style.width) / 2;
            const hh = parseFloat(hand.style.height) / 2;
            return [o, { left: x - hw, right: x + hw, top: y - hh, bottom: y + hh }];
          }).filter(Boolean);
          const shown = [...Object.entries(win.showdownColumns?.hands || {}).filter(([o]) => Number(o) !== s), ...over, ...(win.showdownColumns?.names || []).map((x) => [0, x])];
          if (shown.some(([, h]) => q.x + r > h.left && q.x - r < h.right && q.y + r > h.top && q.y - r < h.bottom)) return false;
          for (let o = 0; o < n; ++o) if ((own || o !== p) && !madeWay.has(o) && hits(widePoint(win, o, n), (kPhonePlate.width / 2) * plateK(win), edge)) return false;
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
      clearButton(win, btn, d);
    });
    if (seat.bet > 0) {
      const b = win.betPoint(p);
      const stack = win.chipStackEl(seat.bet, win.fmt(seat.bet));
      stack.classList.add("zt-bet");
      // A right-hand seat's amount comes first, away from its plate.
      if (win.shape.portrait && b.x > centre(win.shape).x) stack.classList.add("zt-bet-right");
      stack.setAttribute("data-seat", String(s));
      place(stack, b.x, b.y);
      win.betLayer.appendChild(stack);
    }
  }
  keepHandsIn(win);
  for (const f of later) f();
  for (const child of [...win.seatLayer.children]) if (!keep.has(child)) child.remove();
  // Upright his own tag stands beside his plate, where the seat to his right shows its hand
  // at the showdown: there the tag, which tells a finished round, gives way (in stud where
  // the plan has them meet).
  const me = mine && win.seatEls[mine];
  const right = win.seatEls[mine === 1 ? n : mine - 1];
  const shows = m.isStud() ? win.studPlan().tagYields && ".zt-studrow .zt-downcard" : ".zt-hand-cards.zt-open-down";
  if (me) me.classList.toggle("zt-tagyields", !!(win.shape.portrait && right && right !== me && shows && right.querySelector(shows)));
}

// The drawn boxes of the stage's parts in stage units: the sums above cannot know how wide
// an amount or a hand is drawn. Null while the window is not drawn.
function stageRects(win) {
  const toStage = stageUnits(win);
  return toStage && ((e) => toStage(e.getBoundingClientRect()));
}

// A box as the page draws it, in stage units. Null while the window is not drawn.
function stageUnits(win) {
  const st = win.stage.getBoundingClientRect();
  const k = win.stage.offsetWidth ? st.width / win.stage.offsetWidth : 0;
  if (!(k > 0)) return null;
  return (r) => ({ left: (r.left - st.left) / k, top: (r.top - st.top) / k, right: (r.right - st.left) / k, bottom: (r.bottom - st.top) / k });
}

// Whether two boxes overlap, or come within gap of each other.
const meets = (a, b, gap = 0) => a.left < b.right + gap && b.left < a.right + gap && a.top < b.bottom + gap && b.top < a.bottom + gap;

// What the button must not lie under or over: the plates, every card, the board and "Total"
// (drawn, as they now stand).
function fixedParts(win, rectOf) {
  const parts = [];
  for (const e of Object.values(win.seatEls || {})) {
    for (const x of e.querySelectorAll(".zt-plate, .zt-hand-cards .zt-card")) parts.push(rectOf(x));
  }
  parts.push(win.boardBox());
  if (win.boardEl.childElementCount && win.boardEl.style.display !== "none") parts.push(rectOf(win.boardEl));
  const total = win.potEl.querySelector(".zt-total");
  if (total) parts.push(rectOf(total));
  return parts.filter((r) => r.right > r.left && r.bottom > r.top);
}

// The boxes of the action tags that show a text, measured with the text each shows from now
// (the live pass sets the same).
function tagRects(win, rectOf) {
  const out = [];
  for (const [o, e] of Object.entries(win.seatEls || {})) {
    const tag = e.querySelector(".zt-action");
    if (!tag) continue;
    tag.textContent = win.model.seatActionText(Number(o), (k) => win.t(k));
    if (tag.textContent.trim()) out.push(rectOf(tag));
  }
  return out;
}

// A fan of cards reaching past the table area's side (a side seat's six backs drawn large
// upright) moves in by what it reaches out.
function keepHandsIn(win) {
  const rectOf = stageRects(win);
  if (!rectOf) return;
  const room = win.boxRoom().x;
  const W = win.shape.stage.width;
  for (const e of Object.values(win.seatEls || {})) {
    const hand = e.querySelector(".zt-hand-cards");
    if (!hand || !hand.childElementCount) continue;
    const r = rectOf(hand);
    const dx = Math.max(-room + 1 - r.left, 0) || Math.min(W + room - 1 - r.right, 0);
    if (dx) hand.style.left = (parseFloat(hand.style.left) || 0) + dx + "px";
  }
}

// The button stays where it was put unless something lies on it or it on something a player
// reads (a bet, a plate, an action tag, the board, "Total", any seat's cards, its own too,
// which are drawn over it, and the boxes `extra`): then it takes the nearest clear point
// inside the stage, `reach` at most away. False where it found none.
function clearButton(win, btn, d, extra = [], reach = 240) {
  const rectOf = stageRects(win);
  if (!rectOf) return false;
  const parts = fixedParts(win, rectOf).concat(extra);
  for (const e of win.betLayer.querySelectorAll(".zt-bet")) parts.push(rectOf(e));
  parts.push(...tagRects(win, rectOf));
  // A shown hand's box, which lies over the button where it leaves a gap between its cards
  // (five cards laid three and two).
  for (const e of win.seatLayer.querySelectorAll(".zt-hand-cards.zt-open")) parts.push(rectOf(e));
  const b = rectOf(btn);
  const r = (b.right - b.left) / 2 + 2;
  const { width: W, height: H } = win.shape.stage;
  const clear = (q) => q.x - r >= 0 && q.y - r >= 0 && q.x + r <= W && q.y + r <= H && !parts.some((o) => meets({ left: q.x - r, right: q.x + r, top: q.y - r, bottom: q.y + r }, o));
  if (clear(d)) return true;
  for (let k = 4; k <= reach; k += 4) {
    for (let i = -k; i <= k; i += 4) {
      for (const q of [{ x: d.x + i, y: d.y - k }, { x: d.x + i, y: d.y + k }, { x: d.x - k, y: d.y + i }, { x: d.x + k, y: d.y + i }]) {
        if (clear(q)) {
          place(btn, q.x, q.y);
          return true;
        }
      }
    }
  }
  return false;
}

// Where the seats stand close one above the other (upright, and on a phone's wide stage), the
// small backs beside a plate may meet the tag hanging from the plate next to it, whose text
// (and width) changes between redraws. Such backs slide along their plate's edge, the least
// way clear of every other seat's tag and plate, the bets and the button, inside the stage;
// else they stay put.
export function clearMiniBacks(win) {
  const wide = win.phone && !win.shape.portrait;
  // (On the wide stage the plan keeps them clear: a slide toward the centre put them beside
  // the next seat's bet, which then read as theirs.)
  if (!win.shape.portrait && (!wide || win.plan())) return;
  const rectOf = stageRects(win);
  if (!rectOf) return;
  const seats = Object.entries(win.seatEls || {});
  const small = wide ? ".zt-phoneseat > .zt-hand-cards.zt-peek" : ".zt-sideseat > .zt-hand-cards.zt-mini";
  const minis = seats.map(([s, e]) => [s, e.querySelector(small)]).filter(([, h]) => h);
  if (!minis.length) return;
  const W = win.shape.stage.width;
  const still = [...win.betLayer.querySelectorAll(".zt-bet, .zt-dealer")].map(rectOf);
  for (const [s, hand] of minis) {
    // From where the seat put them (the last slide undone).
    const base = (parseFloat(hand.style.left) || 0) - (Number(hand.dataset.slid) || 0);
    hand.style.left = base + "px";
    hand.dataset.slid = "0";
    const r = rectOf(hand);
    const blocks = still.slice();
    for (const [o, e] of seats) {
      if (o === s) continue;
      const tag = e.querySelector(".zt-action");
      if (tag && tag.textContent.trim()) blocks.push(rectOf(tag));
      const plate = e.querySelector(".zt-plate");
      if (plate) blocks.push(rectOf(plate));
    }
    const at = (dx) => ({ left: r.left + dx, right: r.right + dx, top: r.top, bottom: r.bottom });
    if (!blocks.some((o) => meets(at(0), o, 1))) continue;
    // Toward the rail first, away from the bets.
    const out = parseFloat(win.seatEls[s].style.left) < centre(win.shape).x ? -1 : 1;
    for (let k = 2; k <= 120; k += 2) {
      const dx = [out * k, -out * k].find((x) => at(x).left >= 0 && at(x).right <= W && !blocks.some((o) => meets(at(x), o, 1)));
      if (dx !== undefined) {
        hand.style.left = base + dx + "px";
        hand.dataset.slid = String(dx);
        break;
      }
    }
  }
}

// A seat's plate drawn at the plan's size, and its tag in the plan's place for it (his own
// not drawn where the plan found it none). The tag hangs inside the plate, which is drawn
// scaled round its centre: the place is given in the plate's own pixels.
function plannedTag(win, box, act, p, pt) {
  const plan = win.plan();
  if (!plan) return;
  const k = plan.scales[p];
  if (plan.wide && plan.plateUi !== win.ui) box.style.setProperty("--zt-ui", String(plan.plateUi));
  const r = plan.tags[p];
  box.classList.toggle("zt-tagnone", !r);
  if (!r) return;
  const side = win.shape.portrait && pt.x !== centre(win.shape).x;
  const w = win.shape.portrait ? (side ? 176 : 216) : win.phone ? kPhonePlate.width : 168;
  const h = win.shape.portrait ? 76 : 56;
  // A place beside the plate holds the tag from its edge nearer the plate; one over or under
  // it, centred.
  // Over the plate, from its bottom edge; under it, from its top edge (a tag drawn taller
  // than planned grows away from the plate).
  const plate = plan.plates[p];
  const beside = r.left >= plate.right || r.right <= plate.left;
  const x = r.left >= plate.right ? r.left : r.right <= plate.left ? r.right : (r.left + r.right) / 2;
  act.style.left = (x - pt.x) / k + w / 2 + "px";
  const over = !beside && r.bottom <= pt.y;
  act.style.top = over ? "auto" : ((beside ? (r.top + r.bottom) / 2 : r.top) - pt.y) / k + h / 2 + "px";
  act.style.bottom = over ? h / 2 - (r.bottom - pt.y) / k + "px" : "auto";
  act.style.transform = (r.left >= plate.right ? "translateX(0)" : r.right <= plate.left ? "translateX(-100%)" : "translateX(-50%)") + (beside ? " translateY(-50%)" : "");
}

function seatSignature(win, s, p, n, mine) {
  const m = win.model;
  const seat = m.seats[s];
  return JSON.stringify([
    p, n, win.shape.portrait, mine, s === mine && m.myFolded, m.visibleCards(s), seat.player, seat.chips,
    seat.action, seat.away, seat.won, seat.mask, seat.twice && m.runItTwiceTable, seat.avatar, seat.location,
    seat.title, seat.level, seat.time, win.setting("Deck", "1"), win.setting("DealFaceDown", "No"),
    win.flippedHand === m.myCardsHand, m.message, m.isStud(), win.phone, win.ui, Math.round(win.scale * 100), win.spare, win.spareY,
    m.seats.some((x) => x && x.bet > 0), win.stageBox.clientWidth, win.showdownColumns,
    win.phone && !win.shape.portrait && m.isStud() && win.studPlan().few,
  ]);
}

function buildSeat(win, s, p, at, mine) {
  const m = win.model;
  const seat = m.seats[s];
  const box = el("div", { class: "zt-seat" });
  const wide = win.phone && !win.shape.portrait;
  if (wide) box.classList.add("zt-phoneseat");
  // A stud seat moved into a bottom corner shows its tag over its plate.
  if (wide && m.isStud() && win.studPlan().tagAbove[p]) box.classList.add("zt-top");
  // The bottom seat's beside its plate where under it would leave the table area.
  if (wide && m.isStud() && p === 0 && win.studPlan().tagBeside) box.classList.add("zt-tagbeside");
  box.setAttribute("data-seat", String(s));
  // On the tall stage the side seats lie near its edges: their plates shrink to the room
  // between the seat and the edge (the style sheet takes the smaller of this and --zt-ui).
  const side = win.shape.portrait && at.x !== centre(win.shape).x;
  if (side) box.classList.add("zt-sideseat");
  // The bottom seat's leaves the corners to the lowest side seats' hands shown under theirs.
  let room = side ? 2 * at.x - 8 : at.y > centre(win.shape).y ? win.shape.stage.width - 2 * kShownRail : win.shape.stage.width - 8;
  // Four-card hands shown along the rails: the end seats' plates leave them the corners, and
  // the top pair of side seats leaves the top seat's hand the room between them.
  const rails = railHand(win);
  // (Never narrower than a side seat's: a tall area no wider than the stage leaves no margin.)
  if (rails && !side) room = Math.min(room, Math.max(176, win.shape.stage.width - 2 * (rails.right + 4)));
  const c0 = centre(win.shape);
  if (rails && side && win.model.seatCount % 2 === 0 && at.y < c0.y - 0.6 * win.shape.radius.y) {
    room = Math.min(room, 2 * (c0.x - (rails.right - rails.left) / 2 - 4 - Math.min(at.x, win.shape.stage.width - at.x)));
  }
  let fit = Math.min(room, 2 * (win.shape.stage.width - at.x) - 8) / (side ? 176 : 216);
  // Stud upright places and fits its plates round its cards (studplan.js).
  const studSeat = m.isStud() && win.shape.portrait ? studTallSeat(studTallView(win), p) : null;
  const pt = studSeat ? studSeat.pt : at;
  if (studSeat) fit = studSeat.fit;
  place(box, pt.x, pt.y);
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
  const nameEl = el("div", { class: "zt-name", text: seat.player, title: seat.player });
  text.appendChild(nameEl);
  const chipsLine = el("div", { class: "zt-stack", text: win.fmt(seat.chips) });
  text.appendChild(chipsLine);
  plate.appendChild(text);
  const act = el("div", { class: "zt-action" });
  act.setAttribute("data-seat", String(s));
  plate.appendChild(act);
  plannedTag(win, box, act, p, pt);
  const clock = el("div", { class: "zt-clock" });
  clock.appendChild(el("div", { class: "zt-clockbar" }));
  plate.appendChild(clock);
  plate.title = seatTooltip(win, s);
  // A double click (or a double tap) on a plate opens the player's profile and notes.
  if (win.ctx.openProfile) plate.addEventListener("dblclick", () => win.ctx.openProfile(seat.player));
  if (win.phone) plate.addEventListener("click", () => showWholeName(win, nameEl));
  box.appendChild(plate);
  if (win.showdownColumns?.hidden.includes(s)) box.classList.add("zt-madeway");
  if (seat.twice && m.runItTwiceTable) box.appendChild(el("div", { class: "zt-twice-icon" }));
  // Cards sit above the plate (below it for the top row).
  let cards = m.visibleCards(s);
  const faceDown = s === mine && win.setting("DealFaceDown", "No") === "Yes" && win.flippedHand !== m.myCardsHand;
  if (faceDown) cards = cards.map((c, i) => (isFaceUp(c) && isFaceUp(m.myCards[i]) && c === m.myCards[i] ? kCardBack : c));
  const lit = m.highlight(s);
  const held = cards.map((c, i) => ({ c, i })).filter((x) => x.c !== kNoCard);
  // A hand given way at a crowded showdown is listed beside the result (see renderAside).
  if (win.showdownColumns?.aside?.includes(s)) {
    box.classList.add("zt-shownaside");
    return box;
  }
  if (held.length) {
    const hand = el("div", { class: "zt-hand-cards" });
    const stud = m.isStud();
    if (stud && win.shape.portrait) {
      if (s === mine && p === 0) studFan(win, hand, held, lit, seat, pt, m.myFolded);
      else studRow(win, hand, held, lit, seat, p, pt, Math.min(win.ui, fit));
      if (s === mine) flipOnClick(win, hand);
      box.appendChild(hand);
      return box;
    }
    if (stud && wide) {
      studWide(win, hand, held, lit, seat, p, pt, s === mine);
      box.appendChild(hand);
      return box;
    }
    if (s === mine && !stud) {
      ownHand(win, hand, held, lit, seat);
      flipOnClick(win, hand);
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
    if (s === mine && win.shape.portrait) hand.style.scale = "min(var(--zt-ui, 1), " + (248 / ((held.length - 1) * overlap + w)).toFixed(3) + ")";
    // Scaled round its left edge, which the translation has put on the seat's centre line,
    // the fan stays centred over his plate (round its middle it would grow off to the left).
    if (s === mine && (win.shape.portrait || (wide && !stud))) hand.style.transformOrigin = "0 100%";
    if (s === mine) flipOnClick(win, hand);
    hand.style.width = (held.length - 1) * overlap + w + "px";
    hand.style.height = h + "px";
    box.appendChild(hand);
    // Hands placed together (see showdownColumns) lie where they were placed.
    const spot = (peek || win.shape.portrait) && open && win.showdownColumns?.hands[s];
    if (spot) {
      const grid = spot.bottom - spot.top > h + 1;
      const cols = spot.cols || 2;
      if (grid) [...hand.children].forEach((e, k) => {
        const row = Math.floor(k / cols);
        e.style.left = (spot.flip && row > 0 ? cols - 1 - (k % cols) : k % cols) * overlap + "px";
        e.style.top = row * (h + 2) + "px";
      });
      // The box spans the first row only where the rest leaves room for the name beside it.
      const tall = spot.trio ? h : spot.bottom - spot.top;
      hand.style.width = spot.right - spot.left + "px";
      hand.style.height = tall + "px";
      hand.classList.add("zt-open");
      hand.classList.toggle("zt-trio", !!spot.trio);
      hand.style.left = (spot.left + spot.right) / 2 - pt.x + "px";
      hand.style.top = spot.top + tall / 2 - pt.y + "px";
      return box;
    }
    // Upright, a shown hand lies under its plate, from the rail in: the facing seats' hands
    // never meet, and the board between them stays clear.
    if (open && win.shape.portrait) {
      const c = centre(win.shape);
      const half = (held.length * overlap - 2) / 2;
      const side = pt.x !== c.x;
      // Four cards along the rails: from the table area's edge, above its plate over the
      // board, below it under the board; the board's row between them stays clear.
      if (side && rails && held.length === 4) {
        const x = rails.left + half;
        hand.style.left = (pt.x < c.x ? x - pt.x : win.shape.stage.width - x - pt.x) + "px";
        hand.classList.add("zt-open", pt.y < win.boardBox().top ? "zt-open-up" : "zt-open-down");
        return box;
      }
      // Five and six cards from both rails meet in the middle: they lie from the table area's
      // own edge (a tall phone's area is wider than the stage), 2 px in, where the two stand
      // apart there; else the right-hand seat's lies over its plate, the left-hand one's under.
      const W = win.shape.stage.width;
      const facing = side && held.length > 4 && 2 * held.length * overlap > W;
      const edge = 2 / win.scale - win.boxRoom().x;
      const apart = facing && 4 * half + 8 / win.scale <= W - 2 * edge;
      const from = apart ? edge : 0;
      if (side) hand.style.left = (pt.x < c.x ? from + half - pt.x : W - from - half - pt.x) + "px";
      // A four-card hand reaches the board's column: over its plate where under it would
      // meet the board or his own cards.
      const plate = 38 * Math.min(win.ui, fit);
      const x0 = side && pt.x > c.x ? W - from - 2 * half : side ? from : pt.x - half;
      const under = { left: x0, right: x0 + 2 * half, top: pt.y + plate + 34, bottom: pt.y + plate + 34 + h };
      const board = win.boardBox();
      const his = { left: c.x - 124, right: c.x + 124, top: c.y + win.shape.radius.y - 200, bottom: win.shape.stage.height };
      const up = side && (meets(under, board) || meets(under, his) || (facing && !apart && pt.x > c.x));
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
      const at = wideShownPlace(win, s, pt, held.length);
      if (at.cols < held.length) {
        [...hand.children].forEach((e, k) => {
          e.style.left = (k % at.cols) * overlap + "px";
          e.style.top = Math.floor(k / at.cols) * (h + 2) + "px";
        });
        hand.style.width = at.cols * overlap - 2 + "px";
        hand.style.height = Math.ceil(held.length / at.cols) * (h + 2) - 2 + "px";
      }
      hand.classList.add("zt-open");
      hand.style.left = at.x - pt.x + "px";
      hand.style.top = at.y - pt.y + "px";
      return box;
    }
    // At the desk a shown hand stands wholly clear of its plate.
    if (open && !win.phone) hand.classList.add("zt-open-desk");
    if (peek) {
      hand.classList.add("zt-peek");
      const top = wideUpper(pt, win.shape);
      const edge = (kPhonePlate.height / 2) * plateK(win);
      const seen = win.plan()?.peeks[p] ?? kPeek;
      hand.style.top = (top ? edge - (1 - seen) * h : -edge + (1 - seen) * h) + "px";
      if (top) {
        hand.classList.add("zt-below");
        box.classList.add("zt-top");
        // Its tag stands below the plate, clear of the window's edge, over the backs.
        box.classList.add("zt-tagbelow");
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

// Where a hand shown at the showdown lies on a phone's wide stage, over its own plate (at
// `pt`), its `count` cards at the readable width in `cols` columns: a hand wider than the
// plate grows away from the middle, clear of the seat beside toward it (the top and bottom
// seats' hands); a side seat level with the board shows it beyond the board on its own side
// of the middle, or on the other; `clear` where it meets neither the board nor (`mind`) his
// own cards. The centre, half sizes (with a margin of 2) and columns.
function wideShownSpot(win, pt, count, cols, mind) {
  const w = readableCardWidth(win.scale);
  const h = Math.round((w * 112) / 80);
  const c = centre(win.shape);
  const board = win.boardBox();
  const own = ownHandBox(win);
  const hw = (cols * (w + 2) - 2) / 2 + 2;
  const hh = (Math.ceil(count / cols) * (h + 2) - 2) / 2 + 2;
  const grow = pt.x === c.x ? 0 : Math.sign(pt.x - c.x) * Math.max(0, hw - (kPhonePlate.width / 2) * plateK(win));
  const x = Math.min(Math.max(pt.x + grow, hw), win.shape.stage.width - hw);
  const inside = (v) => Math.min(Math.max(v, hh), win.shape.stage.height - hh);
  const apart = (b, v) => !b || x + hw <= b.left || x - hw >= b.right || v + hh <= b.top || v - hh >= b.bottom;
  const above = inside(board.top - 2 - hh);
  const below = inside(board.bottom + 2 + hh);
  const y = [inside(pt.y), ...(pt.y > c.y ? [below, above] : [above, below])].find((v) => apart(board, v) && (!mind || apart(own, v)));
  return { x, y: y ?? inside(pt.y), hw, hh, cols, clear: y !== undefined && apart(own, y ?? 0) };
}

// Where seat `s` (at `pt`) shows its `count` cards on a phone's wide stage: in one line, but
// four or more cards that would meet his own lie two by two beside them, and a hand that in
// one line would meet another seat's shown hand (six cards from both sides) lies in two.
export function wideShownPlace(win, s, pt, count) {
  const line = wideShownSpot(win, pt, count, count, false);
  const crowded = otherShownLines(win, s).some((o) => meets(spotBox(line), o));
  const pair = (!line.clear || crowded) && count >= 4 ? wideShownSpot(win, pt, count, Math.ceil(count / 2), true) : null;
  return pair?.clear ? pair : line;
}

// The cards' box of such a spot (without its margin).
export const spotBox = (a) => ({ left: a.x - a.hw + 2, right: a.x + a.hw - 2, top: a.y - a.hh + 2, bottom: a.y + a.hh - 2 });

// The boxes the other seats' hands shown on a phone's wide stage take in one line.
function otherShownLines(win, s) {
  const m = win.model;
  const n = m.seatCount;
  const rot = win.rotationNow();
  const boxes = [];
  for (let o = 1; o <= n; ++o) {
    if (o === s || o === m.mySeat() || !m.seats[o]?.player) continue;
    const cards = m.visibleCards(o).filter((c) => c !== kNoCard);
    if (!cards.some(isFaceUp)) continue;
    boxes.push(spotBox(wideShownSpot(win, widePoint(win, seatPlace(o, n, rot), n), cards.length, cards.length, false)));
  }
  return boxes;
}

// His own hole cards (two to six) lie edge to edge above his plate, wholly clear of it, so
// that every rank and suit index can be read: the modern decks draw the suit at the bottom
// right, which a fan would cover. On a phone each card is drawn at least at the readable
// width (at the stage's own scale) and at most as large as the fan it replaced, within the
// width that fan took where the readable width leaves room; where one line would be wider
// than his room, they lie in two, the longer one on top.
function ownHand(win, hand, held, lit, seat) {
  const m = win.model;
  const { w, h, cols, width, height } = ownHandSize(win, held.length);
  held.forEach((x, k) => {
    const row = Math.floor(k / cols);
    const inRow = Math.min(cols, held.length - row * cols);
    const c = win.cardEl(x.c, { width: w, height: h, lit: lit.cards[x.i], ghost: m.myFolded, dim: seat.mask && !lit.cards[x.i] });
    c.style.left = (k % cols) * (w + 2) + ((cols - inRow) * (w + 2)) / 2 + "px";
    c.style.top = row * (h + 2) + "px";
    hand.appendChild(c);
  });
  if (win.phone) hand.style.scale = "1";
  hand.classList.add("zt-own");
  hand.style.width = width + "px";
  hand.style.height = height + "px";
}

// The card size and lines of his own `n` cards, and the box they take (in stage units on a
// phone; at the desk before the window's --zt-ui).
export function ownHandSize(win, n) {
  // A phone's as the plan lays them (one line at the readable width where it fits).
  if (win.phone) return win.plan().ownCards;
  const base = n > 4 ? 38 : n > 2 ? 42 : 50;
  const h = Math.round((base * 112) / 80);
  return { w: base, h, cols: n, width: n * (base + 2) - 2, height: h };
}

// The stage's box of his own cards on a phone (the bottom place's, for the game's count of
// hole cards: the plan's band), or null where the bottom seat shows no such hand.
export function ownHandBox(win) {
  const m = win.model;
  if (!win.phone || m.isStud() || !holeCardCount(m.game) || !m.mySeat()) return null;
  return win.plan().mine;
}

// A place's point on a phone's wide stage, its plate drawn large: the plan's (the seats
// beside his own keep their plates clear of his line of cards).
export function widePoint(win, p, n) {
  const plan = win.plan();
  return plan ? plan.points[p] : seatPoint(p, n, win.shape, (kPhonePlate.width / 2) * win.ui);
}

// Upright from seven seats on there is no room round the board for four-card hands shown
// at the showdown: the side seats' lie from the table area's own edge (on a tall phone wider
// than the stage), 2 px in. The stage's span of such a hand on the left.
function railHand(win) {
  const m = win.model;
  if (!win.shape.portrait || m.isStud() || holeCardCount(m.game) !== 4 || m.seatCount < 7) return null;
  const w = readableCardWidth(win.scale);
  const left = Math.round(2 / win.scale - win.boxRoom().x);
  return { left, right: left + 4 * (w + 2) - 2 };
}

// A phone's wide stage too narrow for three four-card hands side by side (the small upright
// phone) has no room from eight seats on for the hands shown at the showdown round the
// plates: they stand in a column down each side, from the table area's edge, two above the
// board's row and two below it, the upper of those two by two beside the board, clear of his
// own line of cards, and the lower just under that line (with three a side the top seat's
// takes the top row, between the columns; with four, two rows of two cards under the top of
// the area, and the rows stand closer to make room for the names; the upper of the two
// below lies three beside the board and the fourth under the outer). A plate such a hand
// lies over makes way until the next hand. The stage's box of each shown hand by seat, the
// seats whose plates make way, and the room left beside each hand laid two by two for its
// name; null where the hands fit round the plates.
export function showdownColumns(win) {
  const m = win.model;
  const n = m.seatCount;
  if (win.phone && !m.isStud() && holeCardCount(m.game) > 4 && (!win.shape.portrait || n >= 7)) return shownTogether(win);
  if (!win.phone || win.shape.portrait || m.isStud() || holeCardCount(m.game) !== 4 || n < 8) return null;
  const w = readableCardWidth(win.scale);
  const h = Math.round((w * 112) / 80);
  const width = 4 * (w + 2) - 2;
  if (3 * width <= win.shape.stage.width) return null;
  const mine = m.mySeat();
  const shows = (s) => s !== mine && m.seats[s]?.player && m.visibleCards(s).some((c) => c !== kNoCard && isFaceUp(c));
  const rot = win.rotationNow();
  const c = centre(win.shape);
  const board = win.boardBox();
  const own = ownHandBox(win);
  const gap = Math.ceil(2 / win.scale);
  const { x: offX, y: offY } = win.boxRoom();
  const half = (kPhonePlate.width / 2) * plateK(win);
  const places = Array.from({ length: n }, (_, s) => ({ s: s + 1, pt: widePoint(win, seatPlace(s + 1, n, rot), n) }));
  // With the top seat's hand between the columns, the strip between the two upper rows holds
  // both their names, one over the other: those rows stand from the area's edge and the board.
  const tight = places.some((x) => x.pt.x === c.x && x.pt.y < c.y && shows(x.s)) && n >= 10;
  const edge = tight ? 1 : gap;
  const rows = [tight ? Math.ceil(-offY) : -offY + gap, board.top - edge - h, board.bottom + gap, win.shape.stage.height + offY - gap - h];
  const hands = {};
  // The room a hand laid two by two leaves its name, between it, the board and his cards.
  const names = [];
  let full = false;
  for (const left of [true, false]) {
    const column = places.filter((x) => (left ? x.pt.x < c.x : x.pt.x > c.x)).sort((a, b) => a.pt.y - b.pt.y);
    const tops = rows.slice(rows.length - column.length);
    full = column.length >= rows.length;
    const x0 = left ? -offX + gap : win.shape.stage.width + offX - gap - width;
    // The row below the board is level with his own cards, which a line of four would meet:
    // that hand lies two by two from the edge, beside the board, from its top down.
    const gw = 2 * w + 2;
    const gx = left ? -offX + gap : win.shape.stage.width + offX - gap - gw;
    const pair = { left: gx, right: gx + gw, top: Math.round(board.top), bottom: Math.round(board.top) + 2 * h + 2 };
    const besideBoard = gx + gw + gap <= board.left || gx - gap >= board.right;
    // The hand below then stands just under his cards, which leaves its name room under it,
    // and the hand two by two its name room beside it.
    let raise = 0;
    column.forEach((x, i) => {
      const top = Math.round(tops[i] - raise);
      const line = { left: x0, right: x0 + width, top, bottom: top + h };
      const next = i + 1 < column.length ? tops[i + 1] : Infinity;
      const two = own && meets(line, own, gap) && besideBoard && pair.bottom + gap <= next && (i === 0 || tops[i - 1] + h + edge <= pair.top);
      // Crowded, three of its cards lie beside the board and the fourth under the outer one,
      // which leaves its name a wider room beside that card than the pair would.
      const tw = 3 * (w + 2) - 2;
      const tx = left ? -offX + gap : win.shape.stage.width + offX - gap - tw;
      const trio = tight && (left ? tx + tw + gap <= board.left : tx - gap >= board.right);
      const lay = trio ? { ...pair, left: tx, right: tx + tw, cols: 3, flip: !left, trio: true } : pair;
      if (shows(x.s)) hands[x.s] = two ? lay : line;
      if (!two) return;
      const below = Math.max(pair.bottom, own.bottom) + gap;
      if (next < Infinity) raise = Math.max(next - below, 0);
      const room = { top: board.bottom + gap, bottom: Math.floor(Math.min(next - raise, below)) };
      const inner = trio ? w : gw;
      if (shows(x.s)) names.push(left ? { ...room, left: gx + inner + gap, right: own.left - gap } : { ...room, left: own.right + gap, right: gx + gw - inner - gap });
    });
  }
  const top = places.find((x) => x.pt.x === c.x && x.pt.y < c.y);
  if (top && shows(top.s)) {
    const grid = full;
    const gw = grid ? 2 * w + 2 : width;
    const y0 = Math.round(rows[0]);
    hands[top.s] = { left: c.x - gw / 2, right: c.x + gw / 2, top: y0, bottom: y0 + (grid ? 2 * h + 2 : h) };
  }
  // A plate with its tag, which stands over or under it.
  const tag = 16 * win.ui;
  const hidden = places.filter((x) => {
    if (x.s === mine) return false;
    const plate = { left: x.pt.x - half, right: x.pt.x + half, top: x.pt.y - (kPhonePlate.height / 2) * plateK(win) - tag, bottom: x.pt.y + (kPhonePlate.height / 2) * plateK(win) + tag };
    return Object.values(hands).some((b) => meets(plate, b));
  }).map((x) => x.s);
  return Object.keys(hands).length ? { hands, hidden, names, tight } : null;
}

// Five and six cards shown on a phone's wide stage where the hands laid over their own plates
// would meet (Omaha-6 from four seats on the small phone), and upright from seven seats on,
// where under and over the plates of three side seats a side they met: the hands are placed
// together, each in one, two or three lines, as near its plate as it can lie clear of the
// board, the pot, his own cards and plate, and every other hand, each keeping beside it a room
// for its name that no other hand takes. A plate such a hand lies over makes way, as in the
// columns above. Null where the hands laid over their plates meet nothing.
function shownTogether(win) {
  const m = win.model;
  const n = m.seatCount;
  const mine = m.mySeat();
  const rot = win.rotationNow();
  const shows = [];
  for (let s = 1; s <= n; ++s) {
    if (s === mine || !m.seats[s]?.player) continue;
    const count = m.visibleCards(s).filter((c) => c !== kNoCard).length;
    if (count && m.visibleCards(s).some(isFaceUp)) shows.push({ s, count, pt: widePoint(win, seatPlace(s, n, rot), n) });
  }
  // Worked out once per showdown (in node up to about 100 ms), though the seats are drawn
  // again at every packet.
  const key = JSON.stringify([shows, mine, win.scale, win.boxRoom(), win.boardBox(), win.potTop, win.ui, m.seats.map((x) => x?.won > 0)]);
  if (win.shownTogether?.key !== key) win.shownTogether = { key, value: shows.length > 1 ? placeShownHands(win, shows) : null };
  return win.shownTogether.value;
}

// An upright plate's box at `at` (a side seat's narrower, both drawn no wider than the room
// toward the stage's edge, as buildSeat draws them where no four-card hands are shown).
function tallPlate(win, at) {
  const W = win.shape.stage.width;
  const c = centre(win.shape);
  const side = at.x !== c.x;
  const room = side ? 2 * at.x - 8 : at.y > c.y ? W - 2 * kShownRail : W - 8;
  const k = Math.min(win.ui, Math.min(room, 2 * (W - at.x) - 8) / (side ? 176 : 216));
  const hw = (side ? 88 : 108) * k;
  return { left: at.x - hw, right: at.x + hw, top: at.y - 38 * k, bottom: at.y + 38 * k };
}

// The search itself, for the seats that show (`s`, their `count` of cards and plate's `pt`).
function placeShownHands(win, shows) {
  const m = win.model;
  const n = m.seatCount;
  const mine = m.mySeat();
  const rot = win.rotationNow();
  if (!win.shape.portrait) return planShownHands(win, shows);
  const w = readableCardWidth(win.scale);
  const h = Math.round((w * 112) / 80);
  const gap = Math.ceil(2 / win.scale);
  const { x: offX, y: offY } = win.boxRoom();
  const W = win.shape.stage.width;
  const area = { left: -offX + gap, right: W + offX - gap, top: -offY + gap, bottom: win.shape.stage.height + offY - gap };
  const c = centre(win.shape);
  const board = win.boardBox();
  const half = (kPhonePlate.width / 2) * plateK(win);
  const edge = (kPhonePlate.height / 2) * plateK(win);
  const plateOf = (pt) => (win.shape.portrait ? tallPlate(win, pt) : { left: pt.x - half, right: pt.x + half, top: pt.y - edge, bottom: pt.y + edge });
  const fixed = [board, { left: c.x - 50 * win.ui, right: c.x + 50 * win.ui, top: win.potTop ?? c.y - 110, bottom: board.top }];
  const own = ownHandBox(win);
  if (own) fixed.push(own);
  if (mine) fixed.push(plateOf(widePoint(win, 0, n)));
  // The plates of the seats that show nothing stay in sight where they can.
  const others = [];
  for (let s = 1; s <= n; ++s) if (s !== mine && m.seats[s]?.player && !shows.some((x) => x.s === s)) others.push(plateOf(widePoint(win, seatPlace(s, n, rot), n)));
  const inside = (r) => r.left >= area.left && r.right <= area.right && r.top >= area.top && r.bottom <= area.bottom;
  const free = (r, taken, g = gap) => inside(r) && !fixed.some((f) => meets(r, f, gap)) && !taken.some((t) => meets(r, t, g));
  // A name keeps 8 px from every other hand's cards (else it would read as theirs).
  const apart = Math.ceil(10 / win.scale);
  // A name's room: two lines of a tag drawn at 11.2 px over or under the hand, or three of a
  // narrow one beside it (in stage units).
  const tw = Math.ceil(64 / win.scale);
  const th = Math.ceil(30 / win.scale);
  const nw = Math.ceil(48 / win.scale);
  const nh = Math.ceil(44 / win.scale);
  // (Each touching a card: the last line, where shorter, leaves its end empty.)
  const rooms = (r, count) => {
    const cols = Math.round((r.right - r.left + 2) / (w + 2));
    const end = r.left + (count - (Math.ceil(count / cols) - 1) * cols) * (w + 2) - 2;
    const wide = Math.min(tw, r.right - r.left);
    const out = [];
    for (const x of [r.left, r.right - wide, (r.left + r.right - wide) / 2]) {
      if (x < end) out.push({ left: x, right: x + wide, top: r.bottom + gap, bottom: r.bottom + gap + th });
      out.push({ left: x, right: x + wide, top: r.top - gap - th, bottom: r.top - gap });
    }
    for (const y of [r.top, r.bottom - nh]) {
      if (y === r.top || end >= r.right) out.push({ left: r.right + gap, right: r.right + gap + nw, top: y, bottom: y + nh });
      out.push({ left: r.left - gap - nw, right: r.left - gap, top: y, bottom: y + nh });
    }
    // Nor over a plate that stays in sight.
    return out.filter((q) => !others.some((o) => meets(q, o)));
  };
  // Each hand's places: its lines, and from its plate outward along the stage's height.
  const step = 16;
  const options = shows.map((x) => {
    const list = [];
    for (const cols of [...new Set([x.count, Math.ceil(x.count / 2), Math.ceil(x.count / 3)])]) {
      const bw = cols * (w + 2) - 2;
      const bh = Math.ceil(x.count / cols) * (h + 2) - 2;
      const grow = x.pt.x === c.x ? 0 : Math.sign(x.pt.x - c.x) * Math.max(0, bw / 2 - half);
      const left = Math.min(Math.max(x.pt.x + grow - bw / 2, area.left), area.right - bw);
      // Lines of a hand cost a little, a shorter last line more: a name put beside its empty
      // end would stand away from every card.
      const lines = cols === x.count ? 0 : x.count % cols ? 200 : 1;
      for (let top = area.top; top + bh <= area.bottom; top += step) {
        const r = { left, right: left + bw, top, bottom: top + bh };
        if (!free(r, [])) continue;
        const cover = others.filter((o) => meets(r, o)).length;
        list.push({ r, cost: cover * 10000 + Math.abs(top + bh / 2 - x.pt.y) + lines });
      }
      const flush = { left, right: left + bw, top: area.bottom - bh, bottom: area.bottom };
      if (free(flush, [])) list.push({ r: flush, cost: others.filter((o) => meets(flush, o)).length * 10000 + Math.abs(area.bottom - bh / 2 - x.pt.y) + lines + 1 });
    }
    return { ...x, list: list.sort((a, b) => a.cost - b.cost) };
  });
  // A bounded search, the hand with the fewest places left first: each hand's nearest place
  // (and a room for its name) that leaves every other hand a place.
  let budget = 1000;
  const chosen = {};
  const search = (left, hands, names) => {
    if (!left.length) return true;
    const next = left.reduce((a, b) => (b.list.length < a.list.length ? b : a));
    for (const o of next.list) {
      if (--budget < 0) return false;
      // (A few rooms to choose from are enough.)
      for (const room of rooms(o.r, next.count).filter((q) => free(q, names) && !hands.some((t) => meets(q, t, apart))).slice(0, 3)) {
        const rest = left.filter((x) => x !== next).map((x) => ({ ...x, list: x.list.filter((q) => free(q.r, [o.r]) && !meets(q.r, room, apart)) }));
        if (rest.some((x) => !x.list.length)) continue;
        chosen[next.s] = { r: o.r, room };
        if (search(rest, [...hands, o.r], [...names, room])) return true;
      }
    }
    return false;
  };
  if (!search(options, [], [])) return null;
  const hands = {};
  for (const [s, x] of Object.entries(chosen)) hands[s] = { ...x.r, cols: Math.round((x.r.right - x.r.left + 2) / (w + 2)) };
  const hidden = [];
  for (let s = 1; s <= n; ++s) {
    const plate = plateOf(widePoint(win, seatPlace(s, n, rot), n));
    const tagged = { ...plate, top: plate.top - 16 * win.ui, bottom: plate.bottom + 16 * win.ui };
    if (s !== mine && Object.values(hands).some((b) => meets(tagged, b))) hidden.push(s);
  }
  return { hands, hidden, names: Object.values(chosen).map((x) => x.room), tight: false };
}

// On a phone's wide stage the hands lie in the plan's showdown zones (plan.js), made for this
// view and hand size round the board, the pot and his own cards and plate as drawn; the
// losing hands that find no zone are listed beside the result.
function planShownHands(win, shows) {
  const m = win.model;
  const n = m.seatCount;
  const rot = win.rotationNow();
  const { x: offX, y: offY } = win.boxRoom();
  const W = win.shape.stage.width;
  const edge = Math.ceil(2 / win.scale);
  const area = { left: -offX + edge, right: W + offX - edge, top: -offY + edge, bottom: win.shape.stage.height + offY - edge };
  const c = centre(win.shape);
  const board = win.boardBox();
  const half = (kPhonePlate.width / 2) * win.ui;
  const plateH = (kPhonePlate.height / 2) * win.ui;
  const plateOf = (pt) => ({ left: pt.x - half, right: pt.x + half, top: pt.y - plateH, bottom: pt.y + plateH });
  // The pot as drawn ("Total" is as wide as its amount), at least as wide as its chips; in
  // steps of 32, so that the zones are packed again only when an amount is much wider.
  const total = win.potEl?.querySelector(".zt-total");
  const drawn = total ? stageUnits(win)?.(total.getBoundingClientRect()) : null;
  const potHalf = Math.ceil(Math.max(50 * win.ui, drawn && drawn.right > drawn.left ? (drawn.right - drawn.left) / 2 + 4 : 0) / 32) * 32;
  const fixed = [board, { left: c.x - potHalf, right: c.x + potHalf, top: win.potTop ?? c.y - 110, bottom: board.top }];
  const own = ownHandBox(win);
  if (own) fixed.push(own);
  const mine = m.mySeat();
  if (mine) fixed.push(plateOf(widePoint(win, 0, n)));
  const w = readableCardWidth(win.scale);
  const view = { area, w, h: Math.round((w * 112) / 80), nameH: Math.ceil(16 / win.scale), gap: Math.ceil(4 / win.scale), fixed };
  const count = Math.max(...shows.map((x) => x.count));
  const key = JSON.stringify([view, count]);
  if (win.showdownPlan?.key !== key) win.showdownPlan = { key, zones: showdownZones(view, count) };
  const plates = {};
  for (let s = 1; s <= n; ++s) if (s !== mine && m.seats[s]?.player) plates[s] = plateOf(widePoint(win, seatPlace(s, n, rot), n));
  // Where each hand laid over its own plate meets no other hand, nor the board, the pot, his
  // own cards and plate or another seat's plate, they lie so.
  const alone = shows.map((x) => ({ s: x.s, r: spotBox(wideShownPlace(win, x.s, x.pt, x.count)) }));
  const clear = ({ s, r }, i) => !fixed.some((f) => meets(r, f)) && !alone.slice(i + 1).some((b) => meets(r, b.r)) &&
    !Object.entries(plates).some(([o, p]) => Number(o) !== s && meets(r, p));
  if (alone.every(clear)) return null;
  const placed = showdownPlaces(win.showdownPlan.zones, plates, shows.map((x) => ({ ...x, won: m.seats[x.s].won > 0 })));
  return { hands: placed.hands, hidden: placed.hidden, names: Object.values(placed.names), rooms: placed.names, aside: placed.aside, tight: false };
}

// The hands given way at a crowded showdown (see planShownHands), listed in words under the
// result, a line a hand: the owner's name whole, then each card's rank and suit.
const kRankWords = ["2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"];
const kSuitSigns = { c: "\u2663", d: "\u2666", h: "\u2665", s: "\u2660" };
export function renderAside(win) {
  const m = win.model;
  const aside = win.showdownColumns?.aside || [];
  const lines = aside.map((s) => {
    const cards = m.visibleCards(s).filter(isFaceUp);
    return { s, player: m.seats[s]?.player || "", cards };
  }).filter((x) => x.player && x.cards.length);
  const sig = JSON.stringify(lines);
  if (win.asideShown !== sig || (win.asideEl && win.asideEl.parentNode !== win.resultEl)) {
    win.asideShown = sig;
    win.asideEl ??= el("div", { class: "zt-shownlist" });
    win.asideEl.replaceChildren(...lines.map(({ s, player, cards }) => {
      const line = el("div", { class: "zt-shownline" });
      line.setAttribute("data-seat", String(s));
      line.appendChild(el("span", { class: "zt-shownname", text: player }));
      for (const c of cards) {
        const suit = cardSuit(c);
        line.append(" ", el("span", { class: "zt-shown-" + suit, text: kRankWords[cardRank(c) - 2] + kSuitSigns[suit] }));
      }
      return line;
    }));
    if (lines.length) win.resultEl.appendChild(win.asideEl);
    else win.asideEl.remove();
  }
  if (lines.length) win.resultEl.style.display = "";
}

// Deal face down: a click on his own cards turns them up for this hand.
function flipOnClick(win, hand) {
  const m = win.model;
  hand.classList.add("zt-mycards");
  hand.addEventListener("click", () => {
    win.flippedHand = win.flippedHand === m.myCardsHand ? "" : m.myCardsHand;
    win.render();
  });
}

// Stud upright as studplan.js lays it out: the stage, the box's room beside it, the seat
// count and whether his own cards lie in their box at the bottom.
function studTallView(win) {
  return { shape: win.shape, scale: win.scale, ui: win.ui, spare: win.spare, seats: win.model.seatCount, own: studFanShown(win) };
}

// Whether his own stud cards lie in their box at the bottom: he is seated there (the seats
// turned so; turned otherwise, his cards are drawn as another seat's).
export function studFanShown(win) {
  const mine = win.model.mySeat();
  return mine > 0 && seatPlace(mine, win.model.seatCount, win.rotationNow()) === 0;
}

const isStudDown = (x) => x.i === 0 || x.i === 1 || x.i === 6;

// His own seven in their box (`studFanBox`), in rows of `perRow`.
function studFan(win, hand, held, lit, seat, pt, folded) {
  const { w, h, step } = studCards(win.scale);
  const f = studFanBox(studTallView(win));
  held.forEach((x, k) => {
    const c = win.cardEl(x.c, { width: w, height: h, lit: lit.cards[x.i], ghost: folded, dim: seat.mask && !lit.cards[x.i] });
    c.style.left = (k % f.perRow) * step + "px";
    c.style.top = Math.floor(k / f.perRow) * (h + 12) + "px";
    if (isStudDown(x) && isFaceUp(x.c)) c.classList.add("zt-downcard");
    hand.appendChild(c);
  });
  hand.classList.add("zt-studfan");
  putHand(hand, pt, f.left, f.top, f.right - f.left, f.bottom - f.top);
}

// Another seat's cards: during the hand one row, its up cards side by side and its down cards
// slivers of backs beneath them; shown at the showdown, all seven in two rows of four and
// three (where `studRowAt` puts them).
function studRow(win, hand, held, lit, seat, p, pt, plate) {
  const { w, h, step, sliver } = studCards(win.scale);
  const showdown = held.some((x) => isStudDown(x) && isFaceUp(x.c));
  let left = 0;
  held.forEach((x, k) => {
    const back = !isFaceUp(x.c);
    const c = win.cardEl(x.c, { width: w, height: h, lit: lit.cards[x.i], dim: seat.mask && !lit.cards[x.i] });
    c.style.left = (showdown ? (k % 4) * step : left) + "px";
    if (showdown) c.style.top = Math.floor(k / 4) * (h + 12) + "px";
    c.style.zIndex = back ? "0" : "1";
    if (!back && isStudDown(x)) c.classList.add("zt-downcard");
    hand.appendChild(c);
    const next = held[k + 1];
    if (next) left += back || !isFaceUp(next.c) ? sliver : step;
  });
  const width = showdown ? (Math.min(held.length, 4) - 1) * step + w : left + w;
  const height = showdown ? Math.ceil(held.length / 4) * (h + 12) - 12 : h;
  const at = studRowAt(studTallView(win), p, pt, plate, width, height, showdown);
  hand.classList.add("zt-studrow");
  if (at.over) hand.classList.add("zt-open");
  putHand(hand, pt, at.left, at.top, width, height);
}

// Places a hand's box at a point of the stage (seat boxes stand at their seat's point).
function putHand(hand, pt, x, y, width, height) {
  hand.style.left = Math.round(x - pt.x) + "px";
  hand.style.top = Math.round(y - pt.y) + "px";
  hand.style.width = Math.round(width) + "px";
  hand.style.height = Math.round(height) + "px";
}

// Stud on a phone's wide stage (layout.js plans where): every card he may read at the width
// its rank can be read at. The bottom place's in lines above its plate (his own, or the seat
// a viewer or a turned table puts there); another seat's up cards edge to edge after slivers
// of its down cards (where the plan keeps them), each row where it meets nothing else. At the
// showdown the down cards turn up over the seat's own plate, whose name, stack and tag give
// way, while the up cards stay where they were read all hand.
function studWide(win, hand, held, lit, seat, p, pt, mine) {
  const m = win.model;
  const plan = win.studPlan();
  const { w, h, gap, sliver } = plan;
  const card = (x, left, top, z) => {
    const c = win.cardEl(x.c, { width: w, height: h, lit: lit.cards[x.i], ghost: mine && m.myFolded, dim: seat.mask && !lit.cards[x.i] });
    c.style.left = left + "px";
    c.style.top = top + "px";
    c.style.zIndex = String(z);
    if (isStudDown(x) && isFaceUp(x.c)) c.classList.add("zt-downcard");
    hand.appendChild(c);
  };
  hand.classList.add("zt-studwide");
  let box;
  if (p === 0) {
    box = plan.mine.box;
    held.forEach((x, k) => card(x, (k % plan.mine.perLine) * (w + gap), Math.floor(k / plan.mine.perLine) * (h + gap), 1));
    if (mine) flipOnClick(win, hand);
  } else {
    box = plan.rows[p];
    const shown = held.some((x) => isStudDown(x) && isFaceUp(x.c));
    // The row: slivers of its down cards, then its up cards in one line or two by two.
    const x0 = plan.downs * sliver;
    const per = box.lines === 2 ? 2 : 4;
    const at = (i) => i <= 1 ? { left: i * sliver, top: 0 } : i === 6 ? { left: 2 * sliver, top: 0 }
      : { left: x0 + ((i - 2) % per) * (w + gap), top: Math.floor((i - 2) / per) * (h + gap) };
    const downs = held.filter(isStudDown);
    const line = plan.lines[p];
    held.forEach((x) => {
      const k = downs.indexOf(x);
      if (shown && isStudDown(x)) card(x, Math.round(line.left - box.left + (k % line.per) * (w + gap)), Math.round(line.top - box.top + Math.floor(k / line.per) * (h + gap)), 2);
      else card(x, at(x.i).left, at(x.i).top, isFaceUp(x.c) ? 1 : 0);
    });
    if (shown) hand.classList.add("zt-open");
  }
  // The row's box has no size of its own: only its cards take room (and taps).
  putHand(hand, pt, box.left, box.top, 0, 0);
}

// A touch screen shows no tooltip: on a phone a tap on a plate whose name is cut short shows
// the name whole for a few seconds, over the plate's name line or else just above or below
// the plate (centred on it, or from the screen's edge on its side), wherever it leaves his
// own cards clear; failing all, at the table area's top. It takes no taps, so whatever lies
// under it stays in reach.
function showWholeName(win, nameEl) {
  if (nameEl.scrollWidth <= nameEl.clientWidth + 1) return;
  const tip = (win.nameTip ??= el("div", { class: "zt-nametip" }));
  tip.textContent = nameEl.textContent;
  win.root.appendChild(tip);
  const at = win.root.getBoundingClientRect();
  const area = win.stageBox.getBoundingClientRect();
  const name = nameEl.getBoundingClientRect();
  const plate = (nameEl.closest(".zt-plate") || nameEl).getBoundingClientRect();
  const { width, height } = tip.getBoundingClientRect();
  const inside = (left) => Math.min(Math.max(left, at.left + 2), at.right - width - 2);
  const lefts = [inside(name.left + name.width / 2 - width / 2), inside(name.left + name.width / 2 < at.left + at.width / 2 ? -Infinity : Infinity)];
  const tops = [name.top + name.height / 2 - height / 2, plate.top - height - 2, plate.bottom + 2];
  const mine = win.model.mySeat();
  const cards = [...win.root.querySelectorAll(`.zt-seat[data-seat="${mine}"] .zt-hand-cards .zt-card`)].map((c) => c.getBoundingClientRect());
  const clear = ([left, top]) => top >= at.top && top + height <= at.bottom &&
    cards.every((c) => c.right <= left || left + width <= c.left || c.bottom <= top || top + height <= c.top);
  const [left, top] = tops.flatMap((y) => lefts.map((x) => [x, y])).find(clear) ?? [lefts[0], area.top + 2];
  tip.style.left = left - at.left - win.root.clientLeft + "px";
  tip.style.top = top - at.top - win.root.clientTop + "px";
  clearTimeout(win.nameTipTimer);
  win.nameTipTimer = setTimeout(() => tip.remove(), 3000);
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

// On a phone the hands shown at the showdown often lie over their own plates, or apart from
// them: each carries its owner's name (the winner's marked) touching it, where the name
// covers no card, bet, button, tag or another name and stays inside the table area. Run once
// the board is placed.
export function nameShownHands(win) {
  const m = win.model;
  const mine = m.mySeat();
  const stud = m.isStud();
  const wide = win.phone && !win.shape.portrait;
  const all = (sel) => [...win.stage.querySelectorAll(sel)];
  const hands = win.phone ? Object.entries(win.seatEls || {}).map(([s, box]) => {
    const hand = box.querySelector(".zt-hand-cards");
    if (!hand || Number(s) === mine || !m.seats[s]?.player) return null;
    // A shown hand: a hold'em hand face up, a stud hand with its down cards turned.
    const shown = [...hand.querySelectorAll(".zt-card")].some((c) => isFaceUp(Number(c.dataset.card)) && (!stud || c.classList.contains("zt-downcard")));
    return shown ? { s: Number(s), box, hand } : null;
  }).filter(Boolean) : [];
  for (const e of all(".zt-handname")) if (!hands.some((h) => h.hand.contains(e))) e.remove();
  if (!hands.length) return;
  const rectOf = (e) => e.getBoundingClientRect();
  const plain = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height });
  // (A hand's own box counts as its cards: it lies over what it spans.)
  let blocks = all(".zt-card, .zt-hand-cards").map((e) => ({ ...plain(rectOf(e)), card: true })).concat([...all(".zt-bet"), ...all(".zt-dealer"), ...all(".zt-total"), ...all(".zt-pots .zt-chipstack"), ...all(".zt-rake"), ...all(".zt-action")]
    .filter((e) => !e.classList.contains("zt-action") || e.textContent).map((e) => ({ ...plain(rectOf(e)), seat: e.closest(".zt-seat"), button: e.classList.contains("zt-dealer") }))).filter((r) => r.width > 0 && r.height > 0);
  // The window's controls and title bar, where they stand over the table's box.
  for (const e of [win.controls, win.bar]) if (e) blocks.push(rectOf(e));
  const limit = win.controls ? rectOf(win.controls) : null;
  const box0 = rectOf(win.stageBox);
  const area = { left: Math.max(box0.left, 0), top: Math.max(box0.top, 0), right: Math.min(box0.right, window.innerWidth), bottom: Math.min(box0.bottom, window.innerHeight, limit && limit.top > box0.top ? limit.top : Infinity) };
  // The names and stacks in sight (those under a shown hand are not), the names set before
  // put aside.
  const before = all(".zt-handname");
  for (const e of before) e.style.visibility = "hidden";
  const readable = all(".zt-seat .zt-name, .zt-seat .zt-stack").filter((e) => {
    const r = rectOf(e);
    const hit = r.width > 0 && document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return hit && hit.closest(".zt-seat") === e.closest(".zt-seat");
  }).map((e) => ({ ...plain(rectOf(e)), seat: e.closest(".zt-seat") }));
  for (const e of before) e.style.visibility = "";
  const plates = all(".zt-seat").map((seat) => ({ seat, r: rectOf(seat.querySelector(".zt-plate") || seat) }));
  const seatCards = all(".zt-seat .zt-card").map((c) => ({ c, r: rectOf(c) }));
  const tight = !!win.showdownColumns?.tight;
  const span = (rs) => ({
    left: Math.min(...rs.map((r) => r.left)), right: Math.max(...rs.map((r) => r.right)),
    top: Math.min(...rs.map((r) => r.top)), bottom: Math.max(...rs.map((r) => r.bottom)),
  });
  // Cards that share a line (lie level with each other), each line's box.
  const rowsOf = (rs) => {
    const rows = [];
    for (const r of rs) {
      const row = rows.find((o) => o.some((q) => q.top < r.bottom && r.top < q.bottom));
      if (row) row.push(r);
      else rows.push([r]);
    }
    return rows.map(span);
  };
  // All that each hand reads of the page first, its tag set and measured after, for every
  // hand at once: the page is laid out a few times in all, not a few times a hand.
  const tags = hands.map(({ s, box, hand }) => {
    // A stud hand's name goes by its turned down cards, which lie where its plate is.
    const cards = [...hand.querySelectorAll(stud ? ".zt-card.zt-downcard" : ".zt-card")].map(rectOf);
    const first = hand.querySelector(".zt-card");
    // The drawn size of one of the hand's pixels: the stage's scale times the hand's own.
    const f = first && first.offsetWidth ? rectOf(first).width / first.offsetWidth : 1;
    const own = span(cards);
    // A stud tag may also touch the hand's up cards, which lie apart. Its cards lie in rows
    // (upright two of four and three, the down cards at both ends), so it touches each row's
    // down cards or up cards: a box round cards of two rows has an empty corner, where a name
    // touching the box stood 15 px from every card.
    const ups = stud ? [...hand.querySelectorAll(".zt-card:not(.zt-downcard)")].filter((c) => isFaceUp(Number(c.dataset.card))).map(rectOf) : [];
    // A hand laid three and one may also have its name beside the lone card.
    const lone = hand.classList.contains("zt-trio") ? cards.slice(3) : [];
    const boxes = stud ? [...rowsOf(cards), ...rowsOf(ups)] : lone.length ? [own, span(lone)] : [own];
    // His plate counts only where the hand leaves it in sight.
    const others = plates.filter((p) => p.seat !== box || !meets(p.r, own)).map((p) => p.r);
    // Another seat's cards, with a margin: a tag touching them too would read as theirs.
    const theirs = seatCards.filter(({ c }) => !hand.contains(c)).map(({ r }) => ({ left: r.left - 8, top: r.top - 8, right: r.right + 8, bottom: r.bottom + 8 }));
    // On a phone's wide stage the hand lies over its own plate, whose tag (a round's word,
    // over), name and stack give way to the name too.
    const mine = (rs) => (wide ? rs.filter((r) => !r.seat || r.seat !== box) : rs);
    return { s, hand, f, own, boxes, others, theirs, mine, readable: mine(readable), origin: rectOf(hand) };
  });
  for (const t of tags) {
    t.tag = t.hand.querySelector(".zt-handname");
    if (!t.tag) {
      t.tag = el("div", { class: "zt-handname" });
      t.hand.appendChild(t.tag);
    }
    t.tag.textContent = m.seats[t.s].player;
    t.tag.title = m.seats[t.s].player;
    if (!t.tag.dataset.tap) {
      t.tag.dataset.tap = "1";
      const tag = t.tag;
      tag.addEventListener("click", () => showWholeName(win, tag));
    }
    t.tag.classList.toggle("zt-wonname", m.seats[t.s].won > 0);
    t.tag.style.fontSize = 11.2 / t.f + "px";
    t.tag.style.left = "0px";
    t.tag.style.top = "0px";
    shape(t.tag, { width: 0, solid: false }, t.f);
  }
  // A hand in the plan's showdown zones has its name in the zone's line under it, whole or
  // cut with "…" (a tap shows it whole), never broken.
  const rooms = win.showdownColumns?.rooms || {};
  const st = win.stage.getBoundingClientRect();
  const k = win.stage.offsetWidth ? st.width / win.stage.offsetWidth : 0;
  const planned = tags.filter((t) => rooms[t.s] && k > 0);
  for (const t of planned) t.tag.style.maxWidth = ((rooms[t.s].right - rooms[t.s].left) * k) / t.f + "px";
  for (const t of planned) {
    const room = rooms[t.s];
    const r = rectOf(t.tag);
    const at = { left: st.left + ((room.left + room.right) / 2) * k - r.width / 2, top: st.top + room.top * k };
    t.tag.style.left = (at.left - t.origin.left) / t.f + "px";
    t.tag.style.top = (at.top - t.origin.top) / t.f + "px";
    blocks.push({ ...at, right: at.left + r.width, bottom: at.top + r.height, tag: true });
  }
  // The button keeps clear of those names.
  const button = planned.length && win.betLayer.querySelector(".zt-dealer");
  const buttonStage = button && stageUnits(win);
  if (buttonStage) {
    const { width: W, height: H } = win.shape.stage;
    clearButton(win, button, { x: parseFloat(button.style.left), y: parseFloat(button.style.top) }, planned.map((t) => buttonStage(rectOf(t.tag))), Math.max(W, H));
  }
  tags.splice(0, tags.length, ...tags.filter((t) => !planned.includes(t)));
  if (!tags.length) return;
  // Each tag's sizes: a line of the whole name, or of one cut with "…" to a narrower width;
  // crowded columns, or a hand hemmed in by others' cards, may leave room only for a line set
  // solid (a strip one line high between two rows). Each is measured on a copy, all of them
  // laid out together.
  tags.forEach((t) => {
    t.sizes = [
      ...[0, 92, 80, 64, 56, 46, 40, 34, 28].map((width) => ({ width, solid: tight })),
      ...(tight ? [] : [0, 64, 46, 34].map((width) => ({ width, solid: true }))),
    ].map((z) => {
      const copy = t.tag.cloneNode(true);
      shape(copy, z, t.f);
      t.hand.appendChild(copy);
      return { ...z, copy };
    });
  });
  for (const t of tags) for (const z of t.sizes) z.r = plain(rectOf(z.copy));
  for (const t of tags) {
    for (const z of t.sizes) {
      z.copy.remove();
      delete z.copy;
    }
  }
  const put = (t, z, at) => {
    shape(t.tag, z, t.f);
    t.tag.style.left = (at.left - t.origin.left) / t.f + "px";
    t.tag.style.top = (at.top - t.origin.top) / t.f + "px";
    blocks.push({ ...at, tag: true });
  };
  // Each hand's places touching it, the best first: apart from the other seats' cards (a tag
  // touching them too would read as theirs), clear of everything, else clear of everything a
  // player reads (a plate's bare edge may go under it); then the same touching other cards.
  // A handful that differ is enough to choose from.
  const nameAll = (blocks) => {
    for (const t of tags) {
      const fixed = t.mine(blocks);
      const levels = [[...fixed, ...t.others, ...t.theirs], [...fixed, ...t.readable, ...t.theirs], [...fixed, ...t.others], [...fixed, ...t.readable]];
      const near = (a, b) => ["left", "top", "right", "bottom"].every((k) => Math.abs(a[k] - b[k]) < 12);
      t.places = [];
      for (const pass of levels) {
        for (const z of t.sizes) {
          for (const b of t.boxes) {
            if (t.places.length >= 16) break;
            for (const r of placeTag(z.r, b, area, pass, true, true)) {
              if (t.places.length < 16 && !t.places.some((q) => near(q.r, r))) t.places.push({ r, z });
            }
          }
        }
      }
    }
    // The most hands named beside them, each as near its best place as the others leave it: a
    // search over those places, bounded in steps, that names next the hand the tags so far
    // leave the fewest places (a hand left none counts as lost at once), and gives up a branch
    // that cannot name more hands, or as many nearer.
    const pick = tags.map(() => undefined);
    let best = { n: -1, cost: Infinity, pick: [] };
    let steps = 0;
    const search = (n, cost) => {
      if (++steps > 2000) return;
      const open = [];
      let least = 0;
      tags.forEach((t, i) => {
        if (pick[i] !== undefined) return;
        const ks = t.places.map((q, k) => (pick.some((p) => p && meets(p.r, q.r)) ? -1 : k)).filter((k) => k >= 0);
        if (!ks.length) return;
        open.push({ i, ks });
        least += ks[0];
      });
      if (n + open.length < best.n || (n + open.length === best.n && cost + least >= best.cost)) return;
      if (!open.length) {
        best = { n, cost, pick: pick.slice() };
        return;
      }
      const { i, ks } = open.reduce((a, b) => (b.ks.length < a.ks.length ? b : a));
      for (const k of ks) {
        pick[i] = tags[i].places[k];
        search(n + 1, cost + k);
      }
      pick[i] = null;
      search(n, cost);
      pick[i] = undefined;
    };
    search(0, 0);
    return best;
  };
  let best = nameAll(blocks);
  // The button gives way to a name that finds no place beside its hand for it: it moves clear
  // of the names, where it finds such a point on the stage.
  const btn = win.betLayer.querySelector(".zt-dealer");
  const toStage = btn && best.n < tags.length && stageUnits(win);
  if (toStage) {
    const rest = blocks.filter((r) => !r.button);
    const more = nameAll(rest);
    const d = { x: parseFloat(btn.style.left), y: parseFloat(btn.style.top) };
    const { width: W, height: H } = win.shape.stage;
    if (more.n > best.n && clearButton(win, btn, d, more.pick.filter(Boolean).map((q) => toStage(q.r)), Math.max(W, H))) {
      best = more;
      blocks = [...rest, { ...plain(rectOf(btn)), button: true }];
    }
  }
  tags.forEach((t, i) => best.pick[i] && put(t, best.pick[i].z, best.pick[i].r));
  // A hand with no such place left: the nearest clear place round it, then clear of the cards,
  // the other names and stacks; failing both, under the hand.
  for (const t of tags.filter((_, i) => !best.pick[i])) {
    const cardsOnly = blocks.filter((r) => r.card || r.tag);
    const passes = [[...t.mine(blocks), ...t.others], [...t.mine(blocks), ...t.readable], [...cardsOnly, ...t.readable]];
    const tries = passes.flatMap((pass) => t.sizes.map((z) => ({ pass, z })));
    let at = null;
    const { z } = tries.find((q) => (at = placeTag(q.z.r, t.own, area, q.pass, false))) || { z: t.sizes[0] };
    if (!at) {
      const { width, height } = z.r;
      const { own } = t;
      at = { left: (own.left + own.right - width) / 2, top: own.bottom + 1, right: (own.left + own.right + width) / 2, bottom: own.bottom + 1 + height };
    }
    put(t, z, at);
  }
}

// A name tag drawn `z.width` px wide at most (0: on one line), its lines set solid with
// `z.solid`, on a hand drawn `f` times its own size.
function shape(tag, z, f) {
  tag.style.maxWidth = z.width ? z.width / f + "px" : "none";
  tag.style.lineHeight = z.solid ? "1" : "";
}

// Where a name tag of `size` goes by a shown hand (`own`, its cards' box) inside `area`, clear
// of `blocks`: with `touch`, touching the hand (under it first, centred, then along each
// edge), else the nearest clear place round it; null where there is none. With `every`, all
// the clear places touching it, the best first.
function placeTag(size, own, area, blocks, touch, every = false) {
  const w = size.width;
  const h = size.height;
  // Every place touching the hand lies within a hand's and a tag's size of it.
  if (touch) {
    const dx = w + own.right - own.left + 4;
    const dy = h + own.bottom - own.top + 4;
    const near = { left: own.left - dx, right: own.right + dx, top: own.top - dy, bottom: own.bottom + dy };
    blocks = blocks.filter((o) => meets(o, near));
  }
  const fits = (r) => r.left >= area.left + 1 && r.top >= area.top + 1 && r.right <= area.right - 1 && r.bottom <= area.bottom - 1 && !blocks.some((o) => meets(o, r));
  const at = (left, top) => ({ left, top, right: left + w, bottom: top + h });
  if (touch) {
    const mid = (own.left + own.right) / 2;
    const tries = [];
    for (const dx of [0, -0.25, 0.25, -0.5, 0.5, -0.75, 0.75]) {
      const x = Math.min(Math.max(mid - w / 2 + dx * (own.right - own.left), area.left + 2), area.right - 2 - w);
      tries.push(at(x, own.bottom + 1), at(x, own.top - h - 1));
    }
    const y0 = (own.top + own.bottom - h) / 2;
    tries.push(at(own.right + 2, y0), at(own.left - w - 2, y0));
    // Along each edge, the nearest the middle first, sharing at least 8 px of it.
    const slide = [];
    for (let x = own.left - w + 8; x <= own.right - 8; x += 3) slide.push({ d: Math.abs(x - (mid - w / 2)), r: [at(x, own.bottom + 1), at(x, own.top - h - 1)] });
    for (let y = own.top - h + 8; y <= own.bottom - 8; y += 3) slide.push({ d: Math.abs(y - y0), r: [at(own.right + 2, y), at(own.left - w - 2, y)] });
    slide.sort((a, b) => a.d - b.d);
    const all = [...tries, ...slide.flatMap((t) => t.r)];
    return every ? all.filter(fits) : all.find(fits) || null;
  }
  const apart = (r) => Math.max(own.left - r.right, r.left - own.right, 0) + Math.max(own.top - r.bottom, r.top - own.bottom, 0);
  let best = null;
  for (let y = area.top + 2; y + h <= area.bottom - 2; y += 3) {
    for (let x = area.left + 2; x + w <= area.right - 2; x += 3) {
      const r = at(x, y);
      const d = apart(r);
      if ((!best || d < best.d) && fits(r)) best = { r, d };
    }
  }
  return best ? best.r : null;
}
