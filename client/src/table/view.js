// One table window: the felt with its seats, cards, chips and pots, the action bar with the
// buttons, raise control and pre-action boxes, and the side pane with chat, hand history,
// table information and statistics. It draws from a TableModel and sends the player's
// requests through the context it is given. Player text is always inserted as text.
import { TableModel, kActions } from "./model.js";
import { kCardBack, kNoCard, isFaceUp } from "./cards.js";
import { chipColumns } from "./chips.js";
import { actionControls, clampRaise, raiseLabel, preActions, kPreActionText, preActionButton } from "./betting.js";
import { shapeFor, wantsPortrait, seatPlace, rotationFor, seatPoint, towardSeat, tallBetPoint, centre, fitScale } from "./layout.js";
import { helperText } from "./hands.js";
import { formatAmount, wireAmount } from "./format.js";
import { parseAmount } from "../format.js";
import { unmaskCards, unmaskHelper } from "./mask.js";
import { el } from "../dom.js";
import { DialogStack, confirmDialog, openMessage, openBuyIn, openAddChips, openLeave, openRotate, openSettings, openReplay, openRules6, openMixedChoice, openPassword, openChop } from "./dialogs.js";

const kCardW = 50;
const kCardH = 70;

function place(e, x, y) {
  e.style.left = x + "px";
  e.style.top = y + "px";
}

export class TableWindow {
  // ctx: send(fields), text(key, ...values), me() the logged-in player, seed() the login
  // secret, digest(text) SHA-256 hex, settings() the player's display settings,
  // saveSettings(changes), playSound(name), storage (localStorage or a stand-in),
  // onClose(window), onFocus(window), onTurn(window).
  constructor(table, type, ctx) {
    this.ctx = ctx;
    this.table = table;
    this.type = type;
    this.model = new TableModel(table, type, { me: ctx.me() });
    this.rotation = null;
    this.preAction = "";
    this.preActionCall = 0;
    this.raiseValue = 0;
    this.drawnButtons = null;
    this.pendingRender = false;
    this.sideTab = "chat";
    this.historyIndex = -1;
    this.lastChat = 0;
    this.animations = this.setting("Animations", "Yes") !== "No";
    this.build();
    this.timer = setInterval(() => this.tick(), 250);
  }

  setting(name, fallback) {
    const s = this.ctx.settings ? this.ctx.settings() : {};
    const v = s && s[name];
    return v === undefined || v === null || v === "" ? fallback : String(v);
  }

  t(key, ...values) {
    return this.ctx.text(key, ...values);
  }

  fmt(amount) {
    return formatAmount(amount, this.setting("DecimalUSA", "Yes") !== "No");
  }

  send(response, fields = {}) {
    this.ctx.send(Object.assign({ Response: response, Table: this.table, Type: this.type }, fields));
  }

  // ---- construction ----------------------------------------------------------------

  build() {
    const root = el("div", { class: "zt zt-window" });
    root.setAttribute("data-table", this.table);
    root.setAttribute("data-type", this.type);
    root.tabIndex = -1;
    root.addEventListener("mousedown", (e) => {
      this.ctx.onFocus && this.ctx.onFocus(this);
      // A double-click would select words beyond the window too (the style sheet keeps only
      // its own text unselectable); chat, history and typed text keep it.
      if (e.detail > 1 && !e.target.closest("input, textarea, .zt-chatline, .zt-historytext, .zt-infolines")) e.preventDefault();
    });

    const bar = el("div", { class: "zt-titlebar" });
    this.titleEl = el("span", { class: "zt-title", text: this.table });
    bar.appendChild(this.titleEl);
    this.handEl = el("span", { class: "zt-hand" });
    bar.appendChild(this.handEl);
    const icons = el("span", { class: "zt-icons" });
    const icon = (cls, key, action) => {
      const b = el("button", { class: "zt-icon " + cls });
      b.type = "button";
      b.title = this.t(key);
      b.setAttribute("aria-label", this.t(key));
      b.addEventListener("click", (e) => {
        e.stopPropagation();
        action();
      });
      icons.appendChild(b);
      return b;
    };
    icon("zt-i-chat", "TableMenuChatInfo", () => this.root.classList.toggle("zt-sideopen"));
    this.chipsIcon = icon("zt-i-chips", "TableMenuAddChips", () => openAddChips(this));
    icon("zt-i-replay", "TableMenuReplay", () => openReplay(this));
    icon("zt-i-rotate", "TableMenuRotate", () => openRotate(this));
    icon("zt-i-settings", "TableMenuSettings", () => openSettings(this));
    icon("zt-i-refresh", "TableMenuRefresh", () => this.send("OpenTable", { Password: this.password || "" }));
    this.leaveIcon = icon("zt-i-leave", "TableMenuLeave", () => openLeave(this));
    icon("zt-i-close", "TableMenuLeaveTable", () => {
      // Closing a ring table's window gives up the seat: a seated player confirms it.
      if (this.type === "R" && this.model.mySeat()) confirmDialog(this, this.t("TableMenuLeaveTable") + "?", () => this.close());
      else this.close();
    });
    bar.appendChild(icons);
    root.appendChild(bar);
    this.bar = bar;

    const body = el("div", { class: "zt-body" });
    const main = el("div", { class: "zt-main" });
    this.stageBox = el("div", { class: "zt-stagebox" });
    this.stage = el("div", { class: "zt-stage" });
    this.felt = el("div", { class: "zt-felt" });
    this.stage.appendChild(this.felt);
    this.setShape(false);
    this.bannerL = el("div", { class: "zt-banner zt-banner-left" });
    this.bannerM = el("div", { class: "zt-banner zt-banner-middle" });
    this.bannerR = el("div", { class: "zt-banner zt-banner-right" });
    this.stage.append(this.bannerL, this.bannerM, this.bannerR);
    this.potEl = el("div", { class: "zt-pot" });
    this.boardEl = el("div", { class: "zt-board" });
    this.rakeEl = el("div", { class: "zt-rake" });
    this.messageEl = el("div", { class: "zt-tablemsg" });
    this.helperEl = el("div", { class: "zt-helper" });
    this.seatLayer = el("div", { class: "zt-seats" });
    this.betLayer = el("div", { class: "zt-bets" });
    this.fxLayer = el("div", { class: "zt-fx" });
    this.stage.append(this.potEl, this.boardEl, this.rakeEl, this.betLayer, this.seatLayer, this.messageEl, this.fxLayer);
    this.stageBox.appendChild(this.stage);
    main.appendChild(this.stageBox);

    this.controls = el("div", { class: "zt-controls" });
    this.leftControls = el("div", { class: "zt-options" });
    this.actionEl = el("div", { class: "zt-actions" });
    this.controls.append(this.leftControls, this.helperEl, this.actionEl);
    main.appendChild(this.controls);
    body.appendChild(main);

    this.side = el("div", { class: "zt-side" });
    const tabs = el("div", { class: "zt-tabs" });
    this.tabButtons = {};
    for (const [id, key] of [["chat", "InfoChat"], ["history", "InfoHistory"], ["info", "InfoGeneral"], ["stats", "InfoStats"]]) {
      const b = el("button", { class: "zt-tab", text: this.t(key) });
      b.type = "button";
      b.addEventListener("click", () => this.showTab(id));
      this.tabButtons[id] = b;
      tabs.appendChild(b);
    }
    this.side.appendChild(tabs);
    this.paneEl = el("div", { class: "zt-pane" });
    this.side.appendChild(this.paneEl);
    this.chatForm = el("form", { class: "zt-chatform" });
    this.chatInput = el("input", { class: "zt-chatinput" });
    this.chatInput.type = "text";
    this.chatInput.maxLength = 200;
    this.chatInput.placeholder = this.t("TableCaptionChatText");
    this.chatInput.setAttribute("aria-label", this.t("TableButtonChat"));
    const chatSend = el("button", { class: "zt-chatsend", text: this.t("TableButtonChat") });
    chatSend.type = "submit";
    this.chatForm.append(this.chatInput, chatSend);
    this.chatForm.addEventListener("submit", (e) => {
      e.preventDefault();
      const text = this.chatInput.value.trim();
      if (!text) return;
      this.send("Chat", { Text: text });
      this.chatInput.value = "";
    });
    this.side.appendChild(this.chatForm);
    body.appendChild(this.side);
    root.appendChild(body);

    const dialogLayer = el("div", { class: "zt-dialogs" });
    root.appendChild(dialogLayer);
    this.dialogs = new DialogStack(dialogLayer);
    this.root = root;
    this.showTab("chat");
    if (typeof ResizeObserver !== "undefined") {
      this.resizer = new ResizeObserver(() => this.fit());
      this.resizer.observe(this.stageBox);
    }
  }

  setShape(portrait) {
    this.shape = shapeFor(portrait);
    const { stage, felt } = this.shape;
    this.stage.style.width = stage.width + "px";
    this.stage.style.height = stage.height + "px";
    place(this.felt, felt.left, felt.top);
    this.felt.style.width = felt.width + "px";
    this.felt.style.height = felt.height + "px";
    this.felt.style.transform = portrait ? "rotate(90deg)" : "";
    if (this.root) this.root.classList.toggle("zt-portrait", portrait);
  }

  fit() {
    this.root.classList.toggle("zt-compact", this.root.clientWidth > 0 && this.root.clientWidth < 900);
    const w = this.stageBox.clientWidth;
    const h = this.stageBox.clientHeight;
    if (!w || !h) return;
    // A margin before turning back: the tall stage moves the banners under the table, which
    // makes the box a little shorter.
    const portrait = this.shape.portrait ? h > w * 1.1 : wantsPortrait(w, h);
    if (portrait !== this.shape.portrait) {
      this.setShape(portrait);
      this.render();
    }
    const scale = fitScale(w, h, this.shape);
    this.stage.style.transform = "scale(" + scale + ")";
    // A small table keeps its names, stacks and cards readable: they grow as the stage shrinks.
    this.stage.style.setProperty("--zt-ui", String(Math.min(Math.max(0.8 / scale, 1), 1.6)));
    this.stage.style.left = Math.max((w - this.shape.stage.width * scale) / 2, 0) + "px";
    this.stage.style.top = Math.max((h - this.shape.stage.height * scale) / 2, 0) + "px";
  }

  close() {
    this.send("CloseTable");
    this.destroy();
  }

  destroy() {
    clearInterval(this.timer);
    if (this.resizer) this.resizer.disconnect();
    if (this.root.parentNode) this.root.parentNode.removeChild(this.root);
    if (this.ctx.onClose) this.ctx.onClose(this);
  }

  // ---- packets ---------------------------------------------------------------------

  handle(packet) {
    if (packet.Command === "ECards" || packet.Command === "HandHelper") {
      const seed = this.ctx.seed ? this.ctx.seed() : "";
      if (!seed || !this.ctx.digest) return;
      const undo = packet.Command === "ECards" ? unmaskCards : unmaskHelper;
      // The digest may answer later than the next packet: cards are applied in order of
      // arrival all the same because each packet carries its whole hand.
      Promise.resolve(undo(packet, seed, this.ctx.digest))
        .then((clear) => this.applyPacket(clear))
        .catch(() => {});
      return;
    }
    if (packet.Command === "OpenTable" && packet.Password !== undefined) this.password = packet.Password;
    this.applyPacket(packet);
  }

  applyPacket(packet) {
    this.model.me = this.ctx.me();
    const events = this.model.apply(packet);
    for (const ev of events) this.onEvent(ev);
    this.scheduleRender();
  }

  onEvent(ev) {
    switch (ev.kind) {
      case "sound":
        if (this.ctx.playSound) this.ctx.playSound(ev.name);
        break;
      case "chipsAdded":
        if (this.ctx.onChipsAdded) this.ctx.onChipsAdded();
        break;
      case "myturn":
        if (this.ctx.playSound) this.ctx.playSound("beep");
        if (this.ctx.onTurn) this.ctx.onTurn(this);
        break;
      case "buttons":
        this.onButtons();
        break;
      case "invite":
        openBuyIn(this);
        break;
      case "message": {
        const m = this.model.messages.shift();
        if (m) openMessage(this, m.title, m.text);
        break;
      }
      case "mixed":
        if (this.model.mixedChoice) openMixedChoice(this);
        else if (this.dialogs.showing(".zt-mixed")) this.dialogs.close();
        break;
      case "addon":
        confirmDialog(this, this.model.addon.text, () => this.send("AddChips", { Amount: "0", AutoRebuy: "No" }));
        break;
      case "password":
        openPassword(this, this.model.badPassword.local);
        break;
      case "chop":
        openChop(this);
        break;
      case "rules6":
        if (this.setting("Rules6Holdem", "Yes") !== "No") openRules6(this);
        break;
      case "deal":
        if (this.animations) this.animateDeal(ev.seats);
        break;
      case "collect":
        if (this.animations) this.animateCollect(ev.moves);
        break;
      case "award":
        if (this.animations) this.animateAward(ev.winners);
        break;
      default:
        break;
    }
  }

  // A click chosen before the turn acts at once when it still fits; a hand won without a
  // showdown is mucked at once when the player's setting says so.
  onButtons() {
    const b = this.model.buttons;
    const click = preActionButton(this.preAction, this.preActionCall, b);
    this.preAction = "";
    if (click) {
      this.clickButton(click, click === "Call" ? b.Call : 0);
      return;
    }
    if (b.Button1 === "Show" && b.Button3 === "Muck" && this.setting("AutoMuck", "Yes") !== "No") this.clickButton("Muck", 0);
  }

  clickButton(button, amount) {
    const fields = { Button: button, Amount: button === "Fold" || button === "Show" ? "" : wireAmount(amount || 0) };
    this.send("Button", fields);
    if (button === "Add Chips") openAddChips(this);
    if (button === "Leave") this.send("LeaveSeat");
    if (button === "Sitout") this.send("SitOut", { Box: "SitHand", Checked: "Yes" });
    // The buttons go at once, so a second click cannot follow the first; the server's
    // "Clear" confirms it.
    this.model.buttons = null;
    this.renderControls();
  }

  scheduleRender() {
    if (this.pendingRender) return;
    this.pendingRender = true;
    const run = () => {
      this.pendingRender = false;
      this.render();
    };
    if (typeof requestAnimationFrame !== "undefined" && !document.hidden) requestAnimationFrame(run);
    else setTimeout(run, 0);
  }

  tick() {
    const m = this.model;
    if (m.turn || m.invite || m.levelTimer || m.seats.some((s) => s.flash)) this.renderLive();
  }

  // ---- drawing ---------------------------------------------------------------------

  rotationNow() {
    const n = this.model.seatCount;
    if (this.rotation !== null) return this.rotation;
    const mine = this.model.mySeat();
    return mine ? rotationFor(mine, n) : 0;
  }

  cardEl(card, opts = {}) {
    const c = el("div", { class: "zt-card" });
    const deck = Math.min(Math.max(parseInt(this.setting("Deck", "1"), 10) || 1, 1), 4);
    const w = opts.width || kCardW;
    const h = opts.height || kCardH;
    c.style.width = w + "px";
    c.style.height = h + "px";
    c.style.backgroundImage = 'url("Image?Name=Cards' + deck + '")';
    c.style.backgroundSize = 53 * w + "px " + h + "px";
    const frame = isFaceUp(card) ? card - 1 : 52;
    c.style.backgroundPosition = -frame * w + "px 0px";
    c.setAttribute("data-card", String(card));
    if (opts.lit) c.classList.add("zt-lit");
    if (opts.dim) c.classList.add("zt-dim");
    if (opts.ghost) c.classList.add("zt-ghost");
    return c;
  }

  chipStackEl(amount, label) {
    const box = el("div", { class: "zt-chipstack" });
    for (const col of chipColumns(amount)) {
      const column = el("div", { class: "zt-chipcol" });
      for (let i = 0; i < col.count; ++i) {
        const chip = el("div", { class: "zt-chip" });
        chip.style.backgroundPosition = -col.frame * 20 + "px 0px";
        chip.style.bottom = i * 3 + "px";
        column.appendChild(chip);
      }
      box.appendChild(column);
    }
    if (label) box.appendChild(el("span", { class: "zt-chipamount", text: label }));
    return box;
  }

  render() {
    const m = this.model;
    this.root.classList.toggle("zt-closed", m.closed);
    const graphic = m.open.Graphic;
    this.felt.style.backgroundImage = graphic ? 'url("Image?Name=' + encodeURIComponent(graphic) + '")' : "";
    this.titleEl.textContent = this.table;
    this.handEl.textContent = m.hand ? this.t("TableMenuHeaderHand") + " #" + m.hand : "";
    // The table's text colours: one while the window is in front, the other behind.
    const colour = this.root.classList.contains("zt-active") ? m.open.OnColor : m.open.OffColor;
    for (const b of [this.bannerL, this.bannerR]) b.style.color = colour || "";
    this.bannerL.textContent = m.banners.left + (m.capBanner ? "  " + m.capBanner : "");
    this.bannerM.textContent = m.banners.middle;
    this.bannerR.textContent = m.banners.right;
    this.bannerM.style.display = m.banners.middle ? "" : "none";
    this.messageEl.textContent = m.message;
    this.messageEl.style.display = m.message ? "" : "none";
    // On the tall stage every place of the felt is a seat's: the message and the game's
    // banners stand under it.
    if (!this.bannerRow) this.bannerRow = el("div", { class: "zt-bannerrow" });
    const tall = this.shape.portrait;
    if ((this.messageEl.parentNode === this.controls) !== tall) {
      if (tall) {
        this.bannerRow.append(this.bannerL, this.bannerR);
        this.controls.prepend(this.bannerRow, this.messageEl);
      } else {
        this.bannerRow.remove();
        this.stage.insertBefore(this.bannerL, this.bannerM);
        this.stage.insertBefore(this.bannerR, this.bannerM);
        this.stage.insertBefore(this.messageEl, this.fxLayer);
      }
    }
    const seated = m.mySeat() > 0;
    this.leaveIcon.style.display = seated ? "" : "none";
    this.chipsIcon.style.display = seated ? "" : "none";
    this.root.classList.toggle("zt-seated", seated);
    this.renderSeats();
    this.renderMiddle();
    this.renderControls();
    this.renderPane();
    this.renderLive();
  }

  // The seats are rebuilt only when what they show changed, so a click on a seat is never
  // lost to a redraw in the middle of it.
  renderSeats() {
    const m = this.model;
    const n = m.seatCount;
    const rot = this.rotationNow();
    const mine = m.mySeat();
    this.betLayer.textContent = "";
    const old = this.seatEls || {};
    const oldSigs = this.seatSigs || {};
    this.seatEls = {};
    this.seatSigs = {};
    const keep = new Set();
    for (let s = 1; s <= n; ++s) {
      const seat = m.seats[s];
      const p = seatPlace(s, n, rot);
      const pt = seatPoint(p, n, this.shape);
      const sig = this.seatSignature(s, p, n, mine);
      let box = old[s];
      if (!box || oldSigs[s] !== sig) {
        const fresh = this.buildSeat(s, p, pt, mine);
        if (box && box.parentNode === this.seatLayer) this.seatLayer.replaceChild(fresh, box);
        else this.seatLayer.appendChild(fresh);
        box = fresh;
      }
      this.seatEls[s] = box;
      this.seatSigs[s] = sig;
      keep.add(box);
      if (s === m.dealer && !m.isStud() && seat.player) {
        const b = this.shape.portrait ? this.betPoint(p, n) : null;
        const d = b ? { x: b.x, y: b.y + (b.y > centre(this.shape).y ? -40 : 40) } : towardSeat(p, n, 0.6, 96, this.shape);
        const btn = el("div", { class: "zt-dealer", text: "D" });
        place(btn, d.x, d.y);
        this.betLayer.appendChild(btn);
      }
      if (seat.bet > 0) {
        const b = this.betPoint(p, n);
        const stack = this.chipStackEl(seat.bet, this.fmt(seat.bet));
        stack.classList.add("zt-bet");
        // A right-hand seat's amount comes first, away from its plate.
        if (this.shape.portrait && b.x > centre(this.shape).x) stack.classList.add("zt-bet-right");
        stack.setAttribute("data-seat", String(s));
        place(stack, b.x, b.y);
        this.betLayer.appendChild(stack);
      }
    }
    for (const child of [...this.seatLayer.children]) if (!keep.has(child)) child.remove();
  }

  seatSignature(s, p, n, mine) {
    const m = this.model;
    const seat = m.seats[s];
    return JSON.stringify([
      p, n, this.shape.portrait, mine, s === mine && m.myFolded, m.visibleCards(s), seat.player, seat.chips,
      seat.action, seat.away, seat.won, seat.mask, seat.twice && m.runItTwiceTable, seat.avatar, seat.location,
      seat.title, seat.level, seat.time, this.setting("Deck", "1"), this.setting("DealFaceDown", "No"),
      this.flippedHand === m.myCardsHand, m.message, m.isStud(),
    ]);
  }

  buildSeat(s, p, pt, mine) {
    const m = this.model;
    const seat = m.seats[s];
    const box = el("div", { class: "zt-seat" });
    box.setAttribute("data-seat", String(s));
    place(box, pt.x, pt.y);
    // On the tall stage the side seats lie near its edges: their plates shrink to the room
    // between the seat and the edge (the style sheet takes the smaller of this and --zt-ui).
    if (this.shape.portrait) box.style.setProperty("--zt-fit", String((2 * Math.min(pt.x, this.shape.stage.width - pt.x) - 8) / 216));
    if (!seat.player) {
      box.classList.add("zt-empty");
      if (!mine) {
        const b = el("button", { class: "zt-sit", text: this.t("TableCaptionTable") + " " + s });
        b.type = "button";
        b.textContent = "+";
        b.title = this.model.message || "";
        b.setAttribute("aria-label", "Seat " + s);
        b.addEventListener("click", () => {
          this.lastSeatAsked = s;
          this.send("RequestSeat", { Seat: String(s), Password: this.password || "" });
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
    const count = Math.max(parseInt(this.setting("AvatarCount", "64"), 10) || 64, 1);
    const a = Math.min(Math.max(seat.avatar, 1), count);
    avatar.style.backgroundPosition = -(a - 1) * (this.shape.portrait ? 64 : 48) + "px 0px";
    plate.appendChild(avatar);
    const text = el("div", { class: "zt-plate-text" });
    text.appendChild(el("div", { class: "zt-name", text: seat.player }));
    const chipsLine = el("div", { class: "zt-stack", text: this.fmt(seat.chips) });
    text.appendChild(chipsLine);
    plate.appendChild(text);
    const act = el("div", { class: "zt-action" });
    act.setAttribute("data-seat", String(s));
    plate.appendChild(act);
    const clock = el("div", { class: "zt-clock" });
    clock.appendChild(el("div", { class: "zt-clockbar" }));
    plate.appendChild(clock);
    plate.title = this.seatTooltip(s);
    // A double click (or a double tap) on a plate opens the player's profile and notes.
    if (this.ctx.openProfile) plate.addEventListener("dblclick", () => this.ctx.openProfile(seat.player));
    box.appendChild(plate);
    if (seat.twice && m.runItTwiceTable) box.appendChild(el("div", { class: "zt-twice-icon" }));
    // Cards sit above the plate (below it for the top row).
    let cards = m.visibleCards(s);
    const faceDown = s === mine && this.setting("DealFaceDown", "No") === "Yes" && this.flippedHand !== m.myCardsHand;
    if (faceDown) cards = cards.map((c, i) => (isFaceUp(c) && isFaceUp(m.myCards[i]) && c === m.myCards[i] ? kCardBack : c));
    const lit = m.highlight(s);
    const held = cards.map((c, i) => ({ c, i })).filter((x) => x.c !== kNoCard);
    if (held.length) {
      const hand = el("div", { class: "zt-hand-cards" });
      const stud = m.isStud();
      const big = this.shape.portrait ? 1.3 : 1;
      const w = Math.round((stud ? 40 : held.length > 4 ? 38 : held.length > 2 ? 42 : 50) * big);
      const h = Math.round((w * 112) / 80);
      const overlap = Math.round((stud ? 25 : held.length > 4 ? 22 : held.length > 2 ? 27 : 34) * big);
      held.forEach((x, k) => {
        const down = stud && (x.i === 0 || x.i === 1 || x.i === 6);
        const c = this.cardEl(x.c, {
          width: w, height: h, lit: lit.cards[x.i], ghost: s === mine && m.myFolded,
          dim: seat.mask && !lit.cards[x.i],
        });
        c.style.left = k * overlap + "px";
        if (down && isFaceUp(x.c)) c.classList.add("zt-downcard");
        hand.appendChild(c);
      });
      if (s === mine) {
        // Deal face down: a click turns the cards up for this hand.
        hand.classList.add("zt-mycards");
        hand.addEventListener("click", () => {
          this.flippedHand = this.flippedHand === m.myCardsHand ? "" : m.myCardsHand;
          this.render();
        });
      }
      hand.style.width = (held.length - 1) * overlap + w + "px";
      hand.style.height = h + "px";
      box.appendChild(hand);
      // The top row's cards lie below its plates; on the tall stage the side seats of the
      // lower half also keep theirs toward the rail, away from their bets and the board.
      const cy = centre(this.shape).y;
      const ry = this.shape.radius.y;
      if (pt.y < cy - ry * 0.8 || (this.shape.portrait && pt.y > cy && pt.y < cy + ry * 0.9)) {
        hand.classList.add("zt-below");
        box.classList.add("zt-top");
      }
    }
    return box;
  }

  seatTooltip(s) {
    const seat = this.model.seats[s];
    const lines = [this.t("MouseOverSeat") + " " + s, seat.player];
    if (seat.location) lines.push(this.t("MouseOverFrom") + " " + seat.location);
    lines.push(this.t("MouseOverChips") + " " + this.fmt(seat.chips));
    if (seat.time) lines.push(this.t("MouseOverTimeBank") + " " + seat.time);
    if (seat.away) lines.push(this.t("MouseOverAway") + " " + seat.away);
    if (seat.title) lines.push(this.t("MouseOverTitle") + " " + seat.title);
    if (seat.level) lines.push(this.t("MouseOverLevel") + " " + seat.level);
    return lines.join("\n");
  }

  renderMiddle() {
    const m = this.model;
    const c = centre(this.shape);
    // Board: one row, or two for a hand run twice.
    this.boardEl.textContent = "";
    const two = m.board[1].some((x) => x !== kNoCard);
    const winnersBoard = new Array(5).fill(false);
    for (let s = 1; s <= m.seatCount; ++s) {
      const lit = m.highlight(s);
      if (m.seats[s].mask) lit.board.forEach((v, i) => (winnersBoard[i] = winnersBoard[i] || v));
    }
    const anyMask = m.seats.some((s) => s.mask);
    const bw = this.shape.portrait ? 54 : kCardW;
    const bh = Math.round((bw * 112) / 80);
    for (let b = 0; b < (two ? 2 : 1); ++b) {
      const row = el("div", { class: "zt-boardrow" });
      for (let i = 0; i < 5; ++i) {
        const card = m.board[b][i];
        if (card === kNoCard) {
          const slot = el("div", { class: "zt-slot" });
          slot.style.width = bw + "px";
          slot.style.height = bh + "px";
          row.appendChild(slot);
          continue;
        }
        row.appendChild(this.cardEl(card, { width: bw, height: bh, lit: b === 0 && winnersBoard[i], dim: b === 0 && anyMask && !winnersBoard[i] }));
      }
      this.boardEl.appendChild(row);
    }
    this.boardEl.style.display = m.isStud() && !m.board[0].some((x) => x !== kNoCard) ? "none" : "";
    // On the tall stage the board sits a little low, so the pot above it clears the bets.
    const boardY = this.shape.portrait ? c.y + 34 : c.y + 6;
    place(this.boardEl, c.x - (5 * (bw + 6)) / 2, boardY - (two ? bh + 4 : bh / 2));
    // Pots above the board, the total on its plate.
    this.potEl.textContent = "";
    const total = m.total > 0 ? m.total : 0;
    if (total > 0) {
      const plate = el("div", { class: "zt-total", text: this.t("TableCaptionTotal") + ": " + this.fmt(total) });
      this.potEl.appendChild(plate);
    }
    const pots = el("div", { class: "zt-pots" });
    m.pots.forEach((amount, i) => {
      if (amount <= 0) return;
      const stack = this.chipStackEl(amount, this.fmt(amount));
      stack.setAttribute("data-pot", String(i + 1));
      pots.appendChild(stack);
    });
    this.potEl.appendChild(pots);
    place(this.potEl, c.x, c.y - (this.shape.portrait ? 84 : 110));
    this.rakeEl.textContent = m.rake > 0 ? this.t("TableCaptionRake", this.fmt(m.rake)) : "";
    place(this.rakeEl, c.x, boardY + (two ? 84 : bh / 2 + 12));
    const mine = m.mySeat();
    const helper = mine && !m.myFolded && this.setting("HandHelper", "Yes") !== "No"
      ? helperText(m.helper, m.game === "razz", (k, ...v) => this.t(k, ...v)) : "";
    this.helperEl.textContent = helper;
    this.helperEl.style.display = helper ? "" : "none";
    place(this.messageEl, c.x, c.y + this.shape.radius.y * 0.4);
  }

  // Where a seat's bet lies: half way to the centre, or on the tall stage beside the seat.
  betPoint(place, seats) {
    if (!this.shape.portrait) return towardSeat(place, seats, 0.5, 0, this.shape);
    return tallBetPoint(place, seats, this.shape);
  }

  renderLive() {
    const m = this.model;
    for (let s = 1; s <= m.seatCount; ++s) {
      const box = this.seatEls && this.seatEls[s];
      if (!box) continue;
      const act = box.querySelector(".zt-action");
      const text = m.seatActionText(s, (k) => this.t(k));
      if (act && act.textContent !== text) act.textContent = text;
      box.classList.toggle("zt-turn", s === m.turn);
      const bar = box.querySelector(".zt-clockbar");
      const clock = box.querySelector(".zt-clock");
      if (bar && clock) {
        const left = s === m.turn ? m.secondsLeft() : -1;
        clock.style.display = s === m.turn ? "" : "none";
        clock.classList.toggle("zt-clock-unknown", left < 0);
        clock.classList.toggle("zt-clock-low", left >= 0 && left <= 5);
        bar.style.width = left < 0 ? "100%" : Math.min((left / Math.max(m.clock.seconds, 1)) * 100, 100) + "%";
        clock.title = left < 0 ? "" : left + "s";
        clock.setAttribute("data-left", left < 0 ? "" : String(left));
      }
    }
    const countdown = this.dialogs.countdown;
    if (countdown && m.invite) {
      const left = Math.max(m.invite.timer - Math.floor((Date.now() - m.invite.at) / 1000), 0);
      countdown.textContent = this.t("BuyInSeconds") + " " + left;
      if (left <= 0) this.dialogs.close();
    }
    if (m.levelTimer && this.levelEl) {
      const lt = m.levelTimer;
      const left = lt.pause ? lt.seconds : Math.max(lt.seconds - Math.floor((Date.now() - lt.at) / 1000), 0);
      this.levelEl.textContent = lt.level + " · " + Math.floor(left / 60) + ":" + String(left % 60).padStart(2, "0");
    }
  }

  // ---- the action bar --------------------------------------------------------------

  renderControls() {
    const m = this.model;
    const mine = m.mySeat();
    // Left: the boxes.
    this.leftControls.textContent = "";
    const box = (key, checked, onChange, id) => {
      const label = el("label", { class: "zt-box" });
      const input = el("input");
      input.type = "checkbox";
      input.checked = !!checked;
      if (id) input.setAttribute("data-box", id);
      input.addEventListener("change", () => onChange(input.checked));
      label.append(input, el("span", { text: this.t(key) }));
      this.leftControls.appendChild(label);
      return input;
    };
    if (mine) {
      if (m.sitOutBoxes) {
        box("TableCaptionAwayHand", this.sitHand, (v) => {
          this.sitHand = v;
          this.send("SitOut", { Box: "SitHand", Checked: v ? "Yes" : "No" });
        }, "SitHand");
        if (!m.isStud())
          box("TableCaptionAwayBlind", this.sitBlind, (v) => {
            this.sitBlind = v;
            this.send("SitOut", { Box: "SitBlind", Checked: v ? "Yes" : "No" });
          }, "SitBlind");
      }
      if (m.open.Straddle && !m.isStud() && m.straddleBox !== null)
        box("TableCaptionStraddle", m.straddleBox, (v) => {
          m.straddleBox = v;
          this.send("Straddle", { Checked: v ? "Yes" : "No" });
        }, "Straddle");
      if (m.runItTwiceTable)
        box("TableCaptionRunTwice", m.seats[mine].twice, (v) => this.send("RunItTwice", { Checked: v ? "Yes" : "No" }), "RunItTwice");
      if (this.type !== "R" && m.open.CanResign) {
        const r = el("button", { class: "zt-small", text: this.t("TableMenuLeaveTourney") });
        r.type = "button";
        r.addEventListener("click", () => confirmDialog(this, this.t("TableMenuLeaveTourney"), () => this.send("ResignTournament")));
        this.leftControls.appendChild(r);
      }
      if (m.endBreak) {
        box("TableCaptionEndBreak", this.endBreakVote, (v) => {
          this.endBreakVote = v;
          this.send("EndBreakRequest", { Checked: v ? "Yes" : "No" });
        }, "EndBreak").parentNode.lastChild.textContent = m.endBreak.caption || this.t("TableCaptionEndBreak", "", "");
      }
      if (m.icmChop) {
        const input = box("ChopCaption", !!m.icmChop.seats[mine - 1], (v) => this.send("ICMChopRequest", { Checked: v ? "Yes" : "No" }), "ICMChop");
        input.parentNode.lastChild.textContent = m.icmChop.caption;
      }
    }
    if (m.levelTimer) {
      this.levelEl = el("div", { class: "zt-level" });
      this.leftControls.appendChild(this.levelEl);
    } else {
      this.levelEl = null;
    }
    // Right: buttons, or the pre-action boxes while others act. A player who has left his
    // seat keeps neither the boxes nor a choice made in them.
    if (!mine) this.preAction = "";
    const pre = !m.buttons && mine && m.nextMove && !m.myFolded && m.seats[mine].cards.some((c) => c !== kNoCard) ? m.nextMove.call : null;
    if (m.buttons === this.drawnButtons && pre === this.drawnPre && this.actionEl.childNodes.length && !this.preActionDirty) return;
    this.preActionDirty = false;
    this.drawnButtons = m.buttons;
    this.drawnPre = pre;
    this.actionEl.textContent = "";
    if (m.buttons) this.renderButtons(m.buttons);
    else if (pre !== null) this.renderPreActions(pre);
  }

  renderButtons(b) {
    const controls = actionControls(b, {
      text: (k, ...v) => this.t(k, ...v),
      format: (x) => this.fmt(x),
      limit: this.model.limit,
      presets: {
        pre: [1, 2, 3, 4].map((i) => this.setting("PreFlopButton" + i, ["3bb", "4bb", "5bb", "Pot"][i - 1])),
        post: [1, 2, 3, 4].map((i) => this.setting("PostFlopButton" + i, ["33%", "50%", "67%", "Pot"][i - 1])),
      },
    });
    const row = el("div", { class: "zt-buttonrow" });
    let raiseButton = null;
    for (const btn of controls.buttons) {
      const e = el("button", { class: "zt-act zt-act-" + btn.kind, text: btn.label });
      e.type = "button";
      e.setAttribute("data-button", btn.button);
      e.setAttribute("data-slot", String(btn.slot));
      if (btn.kind === "raise" && controls.raise) {
        raiseButton = e;
        e.addEventListener("click", () => this.clickButton(btn.button, this.raiseValue));
      } else {
        e.addEventListener("click", () => this.clickButton(btn.button, btn.amount));
      }
      row.appendChild(e);
    }
    if (controls.timeBank > 0) {
      const e = el("button", { class: "zt-act zt-act-time", text: this.t("TableButtonTime", controls.timeBank) });
      e.type = "button";
      e.setAttribute("data-button", "Time");
      e.addEventListener("click", () => {
        this.send("Button", { Button: "Time", Amount: "0" });
        e.disabled = true;
      });
      row.appendChild(e);
    }
    if (controls.raise) {
      const r = controls.raise;
      this.raiseValue = r.value;
      const panel = el("div", { class: "zt-raise" });
      const presets = el("div", { class: "zt-presets" });
      for (const p of r.presets) {
        const e = el("button", { class: "zt-preset", text: p.label });
        e.type = "button";
        e.setAttribute("data-preset", p.preset);
        e.addEventListener("click", () => setValue(p.amount));
        presets.appendChild(e);
      }
      const slider = el("input", { class: "zt-slider" });
      slider.type = "range";
      slider.min = String(r.min);
      slider.max = String(r.max);
      slider.step = String(r.step);
      slider.value = String(r.value);
      slider.setAttribute("aria-label", this.t("TableButton" + r.button, ""));
      const amount = el("input", { class: "zt-amount" });
      amount.type = "text";
      amount.inputMode = "decimal";
      amount.value = this.fmt(r.value);
      amount.setAttribute("aria-label", this.t("TableButton" + r.button, ""));
      const minus = el("button", { class: "zt-step", text: "−" });
      minus.type = "button";
      const plus = el("button", { class: "zt-step", text: "+" });
      plus.type = "button";
      const setValue = (v, fromBox) => {
        this.raiseValue = clampRaise(v, r);
        slider.value = String(this.raiseValue);
        if (!fromBox) amount.value = this.fmt(this.raiseValue);
        if (raiseButton) raiseButton.textContent = raiseLabel(r, this.raiseValue, (k, ...x) => this.t(k, ...x), (x) => this.fmt(x));
      };
      slider.addEventListener("input", () => setValue(parseFloat(slider.value)));
      amount.addEventListener("input", () => {
        const v = parseAmount(amount.value, this.setting("DecimalUSA", "Yes") !== "No");
        if (v >= 0) setValue(v, true);
      });
      amount.addEventListener("change", () => setValue(this.raiseValue));
      amount.addEventListener("keydown", (e) => {
        if (e.key === "Enter" && raiseButton) {
          e.preventDefault();
          setValue(this.raiseValue);
          raiseButton.click();
        }
      });
      minus.addEventListener("click", () => setValue(this.raiseValue - r.big));
      plus.addEventListener("click", () => setValue(this.raiseValue + r.big));
      this.setRaise = setValue;
      this.raiseInfo = r;
      const sliderRow = el("div", { class: "zt-sliderrow" });
      sliderRow.append(minus, slider, plus, amount);
      panel.append(presets, sliderRow);
      this.actionEl.appendChild(panel);
    } else {
      this.setRaise = null;
    }
    this.actionEl.appendChild(row);
  }

  renderPreActions(call) {
    const row = el("div", { class: "zt-preactions" });
    for (const id of preActions(call)) {
      const label = el("label", { class: "zt-box zt-pre" });
      const input = el("input");
      input.type = "checkbox";
      input.checked = this.preAction === id && this.preActionCall === call;
      input.setAttribute("data-pre", id);
      input.addEventListener("change", () => {
        this.preAction = input.checked ? id : "";
        this.preActionCall = call;
        this.preActionDirty = true;
        this.renderControls();
      });
      const caption = id === "Call" ? this.t(kPreActionText[id]) + " " + this.fmt(call) : this.t(kPreActionText[id]);
      label.append(input, el("span", { text: caption }));
      row.appendChild(label);
    }
    this.actionEl.appendChild(row);
  }

  // Keyboard: F fold, C check or call, R or B bet/raise, arrows move the raise amount.
  onKey(e) {
    if (e.target && (e.target.tagName === "INPUT" && e.target.type === "text")) return;
    const b = this.model.buttons;
    if (!b) return;
    const find = (names) => names.find((n) => [b.Button1, b.Button2, b.Button3, b.Button4].includes(n));
    const key = e.key.toLowerCase();
    let name = "";
    if (key === "f") name = find(["Fold"]);
    else if (key === "c") name = find(["Check", "Call", "Bring"]);
    else if (key === "r" || key === "b") name = find(["Raise", "Bet"]);
    else if ((key === "arrowup" || key === "arrowdown") && this.setRaise) {
      e.preventDefault();
      this.setRaise(this.raiseValue + (key === "arrowup" ? 1 : -1) * this.raiseInfo.big);
      return;
    }
    if (!name) return;
    e.preventDefault();
    const btn = this.actionEl.querySelector('[data-button="' + name + '"]');
    if (btn) btn.click();
  }

  // ---- side pane -------------------------------------------------------------------

  showTab(id) {
    this.sideTab = id;
    for (const [k, b] of Object.entries(this.tabButtons)) b.classList.toggle("zt-tab-on", k === id);
    this.chatForm.style.display = id === "chat" ? "" : "none";
    if (id === "info" && !this.model.info) this.send("TableInfo");
    this.renderPane();
  }

  renderPane() {
    const m = this.model;
    const pane = this.paneEl;
    if (this.sideTab === "chat") {
      if (pane.getAttribute("data-tab") !== "chat") {
        pane.textContent = "";
        this.lastChat = 0;
      }
      pane.setAttribute("data-tab", "chat");
      const mute = this.setting("MuteDealer", "No") === "Yes";
      const stick = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 8;
      if (this.lastChat > m.chat.length) {
        pane.textContent = "";
        this.lastChat = 0;
      }
      for (; this.lastChat < m.chat.length; ++this.lastChat) {
        const line = m.chat[this.lastChat];
        const dealer = line.player === this.t("ReservedDealer");
        if (mute && dealer) continue;
        const row = el("div", { class: "zt-chatline" + (dealer ? " zt-dealerline" : "") });
        if (line.color) row.style.color = line.color;
        if (line.player) row.appendChild(el("b", { text: line.player + (line.title ? " (" + line.title + ")" : "") + ": " }));
        row.appendChild(el("span", { text: line.text }));
        pane.appendChild(row);
      }
      if (stick) pane.scrollTop = pane.scrollHeight;
      this.chatInput.disabled = !this.ctx.me() || m.suspendChat;
      return;
    }
    pane.setAttribute("data-tab", this.sideTab);
    pane.textContent = "";
    if (this.sideTab === "history") {
      const list = m.history;
      if (!list.length) return;
      let i = this.historyIndex < 0 || this.historyIndex >= list.length ? list.length - 1 : this.historyIndex;
      const nav = el("div", { class: "zt-historynav" });
      const prev = el("button", { class: "zt-small", text: this.t("TableButtonPrev") });
      prev.type = "button";
      prev.disabled = i <= 0;
      prev.addEventListener("click", () => {
        this.historyIndex = i - 1;
        this.renderPane();
      });
      const next = el("button", { class: "zt-small", text: this.t("TableButtonNext") });
      next.type = "button";
      next.disabled = i >= list.length - 1;
      next.addEventListener("click", () => {
        this.historyIndex = i + 1 >= list.length - 1 ? -1 : i + 1;
        this.renderPane();
      });
      nav.append(prev, el("span", { text: this.t("InfoHistoryOf", i + 1, list.length) }), next);
      pane.appendChild(nav);
      const pre = el("div", { class: "zt-historytext" });
      for (const line of list[i].lines) pre.appendChild(el("div", { class: "zt-historyline", text: line || "\u00a0" }));
      pane.appendChild(pre);
    } else if (this.sideTab === "info") {
      if (!m.info) return;
      if (m.info.desc) pane.appendChild(el("div", { class: "zt-infodesc", text: m.info.desc }));
      const pre = el("pre", { class: "zt-infolines" });
      pre.textContent = m.info.lines.join("\n");
      pane.appendChild(pre);
    } else if (this.sideTab === "stats") {
      const pre = el("pre", { class: "zt-infolines" });
      pre.textContent = (m.stats || []).join("\n");
      pane.appendChild(pre);
    }
  }

  // ---- animations ------------------------------------------------------------------

  flyChip(from, to, amount) {
    const chip = this.chipStackEl(amount);
    chip.classList.add("zt-flying");
    place(chip, from.x, from.y);
    this.fxLayer.appendChild(chip);
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    if (chip.animate) {
      const a = chip.animate([{ transform: "translate(0,0)" }, { transform: "translate(" + dx + "px," + dy + "px)" }], { duration: 450, easing: "ease-in-out" });
      a.onfinish = () => chip.remove();
    } else {
      setTimeout(() => chip.remove(), 450);
    }
  }

  animateDeal(seats) {
    const c = centre(this.shape);
    const n = this.model.seatCount;
    const rot = this.rotationNow();
    seats.forEach((s, k) => {
      const card = this.cardEl(kCardBack, { width: 36, height: 50 });
      card.classList.add("zt-flying");
      place(card, c.x, c.y);
      this.fxLayer.appendChild(card);
      const pt = seatPoint(seatPlace(s, n, rot), n, this.shape);
      if (!card.animate) return card.remove();
      const a = card.animate([{ transform: "translate(0,0)", opacity: 1 }, { transform: "translate(" + (pt.x - c.x) + "px," + (pt.y - c.y - 40) + "px)", opacity: 0.6 }], { duration: 300, delay: k * 60, easing: "ease-out", fill: "backwards" });
      a.onfinish = () => card.remove();
    });
  }

  animateCollect(moves) {
    const n = this.model.seatCount;
    const rot = this.rotationNow();
    const c = centre(this.shape);
    for (const mv of moves) {
      if (!(mv.amount > 0)) continue;
      this.flyChip(this.betPoint(seatPlace(mv.seat, n, rot), n), { x: c.x, y: c.y - 100 }, mv.amount);
    }
  }

  animateAward(winners) {
    const n = this.model.seatCount;
    const rot = this.rotationNow();
    const c = centre(this.shape);
    for (const w of winners) this.flyChip({ x: c.x, y: c.y - 100 }, seatPoint(seatPlace(w.seat, n, rot), n, this.shape), w.amount);
  }
}
