// One table window: the felt with its seats (seats.js), board, chips and pots, the action
// bar with the buttons, raise control and pre-action boxes (actionbar.js), the side pane with
// chat, hand history, table information and statistics (pane.js), and the dialogs over the
// felt (dialogs.js). It draws from a TableModel and sends the player's requests through the
// context it is given. Player text is always inserted as text.
import { TableModel, holeCardCount } from "./model.js";
import { kCardBack, kNoCard, isFaceUp, readableCardWidth } from "./cards.js";
import { chipColumns } from "./chips.js";
import { shapeFor, wantsPortrait, seatPlace, rotationFor, seatPoint, centre, fitScale, place } from "./layout.js";
import { helperText } from "./hands.js";
import { planKey, sharedPlan } from "./plan.js";
import { formatAmount } from "./format.js";
import { unmaskCards, unmaskHelper } from "./mask.js";
import { el } from "../dom.js";
import { studTablePlan } from "./studplan.js";
import {
  DialogStack, confirmDialog, openMessage, openBuyIn, openAddChips, openLeave, openRotate,
  openSettings, openReplay, openRules6, openMixedChoice, openPassword, openChop,
} from "./dialogs.js";
import { onButtons, renderControls, pressKey } from "./actionbar.js";
import { showTab, renderPane, followChat } from "./pane.js";
import { renderSeats, renderAside, nameShownHands, studFanShown, ownHandBox, clearMiniBacks } from "./seats.js";

const kCardW = 50;
const kCardH = 70;
// How long what comes with his losing the seat waits at most for the hand's result.
const kResultHoldMs = 5000;

// How far the parts drawn in a box reach past its padding, at both ends together (a column
// that stacks from its end runs over at its start, which its scroll height does not count).
function overflowBy(box) {
  const r = box.getBoundingClientRect();
  const cs = getComputedStyle(box);
  const top = r.top + parseFloat(cs.paddingTop);
  const bottom = r.bottom - parseFloat(cs.paddingBottom);
  let first = top;
  let last = bottom;
  for (const e of box.children) {
    const b = e.getBoundingClientRect();
    if (b.height <= 0) continue;
    first = Math.min(first, b.top);
    last = Math.max(last, b.bottom);
  }
  const over = top - first + (last - bottom);
  return over > 1 ? over : 0;
}

// The result's line sizes, largest first: the last is the floor a phone's text is read at.
const kResultFonts = [13, 12, 11];

// Fits the hand's result, a line a pot and winner, into the room it has, every line whole:
// its lines drawn smaller down to the floor; then, in the action area, the boxes and the hand
// helper give way while it stands (the server's buttons never do: a result stands only until
// the next deal, before his first turn); then the result scrolls inside its own box, which
// takes all the room left. The room: what the action area's fixed height leaves; where it has
// none (a watcher's grows with the result) and at the desk (the side pane keeps its chat), a
// share of the window, so the table keeps its place.
function fitResult(win, tall) {
  const r = win.resultEl;
  const c = win.controls;
  c.classList.remove("zt-resultroom");
  r.classList.remove("zt-resultscroll");
  r.style.maxHeight = "";
  r.style.removeProperty("--zt-resultfont");
  if (r.style.display === "none") return;
  // The action area has a fixed height while he is seated, and always on a phone held sideways.
  const fixed = tall && (win.root.classList.contains("zt-seated") || !!win.root.closest(".zt-sideways"));
  const share = fixed ? Infinity : tall ? win.root.clientHeight * 0.3 : win.side.clientHeight * 0.5;
  const excess = () => Math.max(fixed ? overflowBy(c) : 0, r.getBoundingClientRect().height - share);
  for (const size of kResultFonts) {
    r.style.setProperty("--zt-resultfont", size + "px");
    if (excess() <= 0) return;
  }
  if (tall) {
    c.classList.add("zt-resultroom");
    if (excess() <= 0) return;
  }
  const over = excess();
  r.classList.add("zt-resultscroll");
  r.style.maxHeight = Math.max(r.getBoundingClientRect().height - over, 0) + "px";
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
    this.phone = false;
    this.ui = 1;
    this.scale = 1;
    this.spare = 0;
    this.spareY = 0;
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
    icon("zt-i-chat", "TableMenuChatInfo", () => {
      this.root.classList.toggle("zt-sideopen");
      // The pane opened over a narrow window gives the result its room there.
      this.placeResult();
    });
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
      b.addEventListener("click", () => showTab(this, id));
      this.tabButtons[id] = b;
      tabs.appendChild(b);
    }
    this.side.appendChild(tabs);
    this.paneEl = el("div", { class: "zt-pane" });
    this.side.appendChild(this.paneEl);
    followChat(this);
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
      // His own line comes back at the end: the pane goes there to show it.
      this.chatFollow = true;
      this.paneEl.scrollTop = this.paneEl.scrollHeight;
    });
    this.side.appendChild(this.chatForm);
    body.appendChild(this.side);
    root.appendChild(body);

    const dialogLayer = el("div", { class: "zt-dialogs" });
    root.appendChild(dialogLayer);
    this.dialogs = new DialogStack(dialogLayer);
    this.root = root;
    showTab(this, "chat");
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
    const ui = Math.min(Math.max(0.8 / scale, 1), 1.6);
    this.stage.style.setProperty("--zt-ui", String(ui));
    // The seats of a phone's wide table are placed for the size their plates are drawn at.
    const phone = !!this.root.closest(".zt-phone");
    // The box's room beside the stage, in whole stage units: stud's rows on the tall stage
    // reach into it from the rail; stud's plan on the wide stage may use it above and below
    // too where the stage alone has too little room.
    const room = this.boxRoom(scale);
    const spare = Math.floor(room.x);
    const spareY = Math.floor(room.y);
    // Shown cards are drawn at the size their ranks can be read at, which follows the scale.
    if (phone !== this.phone || (phone && Math.abs(ui - this.ui) > 0.02) || Math.abs(scale - this.scale) > 0.02 * scale || Math.abs(spare - this.spare) > 2 || Math.abs(spareY - this.spareY) > 2) {
      this.phone = phone;
      this.ui = ui;
      this.scale = scale;
      this.spare = spare;
      this.spareY = spareY;
      this.render();
    }
    this.stage.style.setProperty("--zt-scale", String(scale));
    this.stage.style.left = Math.max((w - this.shape.stage.width * scale) / 2, 0) + "px";
    this.stage.style.top = Math.max((h - this.shape.stage.height * scale) / 2, 0) + "px";
    // The shown hands' names keep clear of the box's new edges, the result fits its new room.
    nameShownHands(this);
    this.placeResult();
  }

  close() {
    this.send("CloseTable");
    this.destroy();
  }

  destroy() {
    clearInterval(this.timer);
    for (const show of this.afterResults || []) show();
    if (this.resizer) this.resizer.disconnect();
    if (this.paneResizer) this.paneResizer.disconnect();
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
        onButtons(this);
        break;
      case "invite":
        openBuyIn(this);
        break;
      case "message": {
        const m = this.model.messages.shift();
        if (!m) break;
        // One that comes with his chips gone (a tournament's offer to enter again) waits for
        // the result of the hand that took them.
        const open = () => openMessage(this, m.title, m.text);
        const mine = this.model.mySeat();
        if (mine && this.model.seats[mine].chips > 0) open();
        else this.afterResult(open);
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
      case "myHandEnd":
        if (this.ctx.onHandEnd) this.ctx.onHandEnd();
        break;
      default:
        break;
    }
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
    // The lasting action's text may be wider than the passing one's: the button, the bets and
    // the backs are placed anew around it.
    if (m.endFlashes()) return this.scheduleRender();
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
    // On the tall stage every place of the felt is a seat's, and on a phone's wide stage the
    // seats crowd its corners: the message and the game's banners stand with the controls,
    // and the hand's number between the banners (a phone's title bar is all icons).
    if (!this.bannerRow) this.bannerRow = el("div", { class: "zt-bannerrow" });
    const tall = this.shape.portrait || this.phone;
    if ((this.messageEl.parentNode === this.controls) !== tall) {
      if (tall) {
        this.bannerRow.append(this.bannerL, this.handEl, this.bannerR);
        this.controls.prepend(this.bannerRow, this.messageEl);
      } else {
        this.bannerRow.remove();
        this.titleEl.after(this.handEl);
        this.stage.insertBefore(this.bannerL, this.bannerM);
        this.stage.insertBefore(this.bannerR, this.bannerM);
        this.stage.insertBefore(this.messageEl, this.fxLayer);
      }
    }
    // The hand's result until the next deal, a line a pot, each whole.
    if (!this.resultEl) this.resultEl = el("div", { class: "zt-result" });
    const lines = m.resultLines(this.t("ReservedDealer"));
    if (this.resultShown !== lines.join("\n")) {
      this.resultShown = lines.join("\n");
      this.resultEl.replaceChildren(...lines.map((text) => el("div", { class: "zt-resultline", text })));
    }
    this.resultEl.style.display = lines.length ? "" : "none";
    if (!m.results.length) for (const show of this.afterResults || []) show();
    const seated = m.mySeat() > 0;
    this.leaveIcon.style.display = seated ? "" : "none";
    // A tournament adds chips only by its rebuys, which the table's price tells.
    this.chipsIcon.style.display = seated && (this.type === "R" || m.open.RebuyFee > 0) ? "" : "none";
    this.root.classList.toggle("zt-seated", seated);
    // A fixed-limit game has no raise control: its action area on an upright phone is shorter.
    this.root.classList.toggle("zt-fixedlimit", m.limit === "fixed");
    // The middle first: the seats keep the button and the bets clear of "Total" as drawn.
    this.renderMiddle();
    renderSeats(this);
    renderAside(this);
    renderControls(this);
    nameShownHands(this);
    renderPane(this);
    this.renderLive();
    this.placeResult();
  }

  // Where the result stands: on a phone and on the tall stage in the action area, under the
  // banners that stand there (the chat, where the dealer says it, is folded away); at the
  // desk at the head of the side pane, over the chat. Then it is fitted (fitResult).
  placeResult() {
    if (!this.resultEl) return;
    const tall = this.shape.portrait || this.phone;
    if (tall ? this.resultEl.previousSibling !== this.bannerRow : this.resultEl.parentNode !== this.side) {
      if (tall) this.bannerRow.after(this.resultEl);
      else this.side.prepend(this.resultEl);
    }
    fitResult(this, tall);
  }

  // Runs `show` once the hand's result has stood: at once when none stands, else when the
  // next deal clears it, the window closes, or kResultHoldMs have passed (a tournament's last
  // hand has no next deal). What comes with his losing his seat (a message, the notice of his
  // place) so never covers the showdown that took his chips.
  afterResult(show) {
    if (!this.model.results.length) {
      show();
      return;
    }
    const run = () => {
      clearTimeout(timer);
      this.afterResults = this.afterResults.filter((f) => f !== run);
      show();
    };
    const timer = setTimeout(run, kResultHoldMs);
    this.afterResults = [...(this.afterResults || []), run];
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
    const { bw, bh, gap } = this.boardCards();
    const studTall = m.isStud() && this.shape.portrait;
    for (let b = 0; b < (two ? 2 : 1); ++b) {
      const row = el("div", { class: "zt-boardrow" });
      for (let i = 0; i < 5; ++i) {
        const card = m.board[b][i];
        if (card === kNoCard) {
          // Stud's one shared card stands alone in the middle of the tall stage.
          if (studTall) continue;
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
    const boardY = this.boardY();
    this.boardEl.style.setProperty("--zt-boardgap", gap + "px");
    place(this.boardEl, studTall ? c.x - bw / 2 : c.x - (5 * (bw + gap)) / 2, boardY - (two ? bh + 4 : bh / 2));
    // Pots above the board, the total on its plate.
    this.potEl.textContent = "";
    // At the showdown the total stands until the next deal, its chips gone to the winners.
    const awarded = m.awards.reduce((a, x) => a + x.winners.reduce((b, w) => b + w.amount, 0), 0);
    const total = Math.round((Math.max(m.total, 0) + awarded) * 100) / 100;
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
    // A row of more pots than the plan's zone holds is drawn compact inside it, its amounts
    // at the bets' size: a pot's chips in one column, else none; smaller only where even its
    // amounts alone would not fit.
    const plan = this.plan();
    const drawnW = () => pots.offsetWidth * (this.phone || this.shape.portrait ? 1 : this.ui);
    const zoneW = plan ? plan.potChips.right - plan.potChips.left : 0;
    for (const compact of ["zt-compact", "zt-bare"]) if (plan && drawnW() > zoneW) pots.classList.add(compact);
    if (plan && drawnW() > zoneW) Object.assign(pots.style, { scale: String(zoneW / drawnW()), transformOrigin: "50% 0" });
    // Stud on a phone's wide stage puts it where the rows leave room.
    const studPot = this.phone && !this.shape.portrait && m.isStud() ? this.studPlan().pot : null;
    let potY = studPot ? studPot.y : c.y - (this.shape.portrait ? 84 : 110);
    // The pot's labels stand clear above the board's row, whose cards a phone draws larger.
    // (Where the plan is drawn, right above it: that is the pot's place.)
    if (!m.isStud() && this.scale > 0) {
      const above = boardY - (two ? bh + 4 : bh / 2) - this.potEl.getBoundingClientRect().height / this.scale - 4;
      potY = this.plan() ? above : Math.min(potY, above);
    }
    this.potTop = potY;
    place(this.potEl, studPot ? studPot.x : c.x, potY);
    this.rakeEl.textContent = m.rake > 0 ? this.t("TableCaptionRake", this.fmt(m.rake)) : "";
    place(this.rakeEl, c.x, boardY + (two ? 84 : bh / 2 + 12));
    const mine = m.mySeat();
    const helper = mine && !m.myFolded && this.setting("HandHelper", "Yes") !== "No"
      ? helperText(m.helper, m.game === "razz", (k, ...v) => this.t(k, ...v)) : "";
    this.helperEl.textContent = helper;
    this.helperEl.style.display = helper ? "" : "none";
    place(this.messageEl, c.x, c.y + this.shape.radius.y * 0.4);
  }

  // The board's card size: on a phone its ranks are drawn large enough to read (upright,
  // close up between the shown hands under the side seats).
  boardCards() {
    const bw = Math.max(this.shape.portrait ? 54 : kCardW, this.phone ? readableCardWidth(this.scale) : 0);
    return { bw, bh: Math.round((bw * 112) / 80), gap: bw <= 60 ? 6 : this.shape.portrait ? 2 : 3 };
  }

  // Upright the board sits a little low, so the pot above it clears the bets; at nine and
  // ten seats a little less, clear of the plates of the side seats below it.
  boardY() {
    const c = centre(this.shape);
    // Stud's shared card: below the pot, above the bets over his cards.
    if (this.shape.portrait && this.model.isStud()) return c.y + 56;
    const plan = this.plan();
    if (plan) return (plan.board.top + plan.board.bottom) / 2;
    return this.shape.portrait ? c.y + (this.model.seatCount >= 9 ? 28 : 34) : c.y + 6;
  }

  // The stage's box of one board row.
  boardBox() {
    const c = centre(this.shape);
    const { bw, bh, gap } = this.boardCards();
    const y = this.boardY();
    return { left: c.x - (5 * (bw + gap)) / 2, right: c.x + (5 * (bw + gap)) / 2, top: y - bh / 2, bottom: y + bh / 2 };
  }

  // The table box's room beyond each side of the stage drawn at `scale`, in stage units (`x`
  // left and right, `y` above and below).
  boxRoom(scale = this.scale) {
    const { width, height } = this.shape.stage;
    return { x: Math.max((this.stageBox.clientWidth / scale - width) / 2, 0), y: Math.max((this.stageBox.clientHeight / scale - height) / 2, 0) };
  }

  // Stud's plan for this view: on a phone's wide stage where its cards, bets and pot lie;
  // upright and at the desk where its bets lie round what the seats draw.
  studPlan() {
    const m = this.model;
    const n = m.seatCount;
    const rot = this.rotationNow();
    // The places whose seats hold cards (his own always), and whether the last street gave
    // each his own card: the plan holds seven cards a seat once the deck cannot run short.
    const live = [0];
    let seventh = false;
    for (let s = 1; s <= n; ++s) {
      const cards = m.visibleCards(s);
      const p = seatPlace(s, n, rot);
      if (p > 0 && cards.some((c) => c !== kNoCard)) live.push(p);
      if (cards[6] !== kNoCard) seventh = true;
    }
    const room = { x: this.spare, y: this.spareY };
    const view = { shape: this.shape, scale: this.scale, ui: this.ui, room, phone: this.phone, own: studFanShown(this) };
    return studTablePlan(view, n, live.sort((a, b) => a - b), seventh);
  }

  // Upright, the top of his own four to six hole cards (in two lines), which the dealer button
  // keeps above; 0 where it keeps its usual place. (Stud has no button.)
  ownFanTop() {
    const own = holeCardCount(this.model.game) >= 4 ? ownHandBox(this) : null;
    return own ? own.top : 0;
  }

  // The table's plan (plan.js) for this view, seat count and hand size, made when one of
  // them changes; null for stud, whose phone layouts are its own.
  plan() {
    const m = this.model;
    if (m.isStud() || !m.seatCount) return null;
    const cards = holeCardCount(m.game);
    const view = { shape: this.shape, phone: this.phone, scale: this.scale, ui: this.ui, room: { x: this.spare, y: this.spareY } };
    const key = planKey(view, m.seatCount, cards);
    if (this.planKey !== key) {
      this.planKey = key;
      this.planNow = sharedPlan(view, m.seatCount, cards);
    }
    return this.planNow;
  }

  // Where a seat's bet lies: where the table's plan (stud's on every view) puts it.
  betPoint(place) {
    const plan = this.plan();
    if (plan) return plan.betPoints[place] || centre(this.shape);
    return this.studPlan().bets[place] || centre(this.shape);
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
        const shown = `scaleX(${left < 0 ? 1 : Math.min(left / Math.max(m.clock.seconds, 1), 1)})`;
        if (bar.style.transform !== shown) bar.style.transform = shown;
        clock.title = left < 0 ? "" : left + "s";
        clock.setAttribute("data-left", left < 0 ? "" : String(left));
      }
    }
    // A phone's wide stage shows the hands at the showdown over their own plates: a tag that
    // another seat's shown hand lies on (it tells a finished round) gives way until the next
    // hand.
    const boxes = Object.values(this.seatEls || {});
    boxes.forEach((box) => box.classList.remove("zt-tagunder"));
    const open = this.phone && !this.shape.portrait ? [...this.seatLayer.querySelectorAll(".zt-hand-cards.zt-open .zt-card")] : [];
    const under = open.length ? boxes.filter((box) => {
      const act = box.querySelector(".zt-action");
      if (!act || !act.textContent) return false;
      const t = act.getBoundingClientRect();
      return open.some((c) => {
        const r = c.getBoundingClientRect();
        return !box.contains(c) && r.left < t.right && t.left < r.right && r.top < t.bottom && t.top < r.bottom;
      });
    }) : [];
    under.forEach((box) => box.classList.add("zt-tagunder"));
    clearMiniBacks(this);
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

  // The keyboard's table keys, which the manager sends to the window in front; the action
  // bar (actionbar.js) answers them.
  onKey(e) {
    pressKey(this, e);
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
      this.flyChip(this.betPoint(seatPlace(mv.seat, n, rot)), { x: c.x, y: c.y - 100 }, mv.amount);
    }
  }

  animateAward(winners) {
    const n = this.model.seatCount;
    const rot = this.rotationNow();
    const c = centre(this.shape);
    for (const w of winners) this.flyChip({ x: c.x, y: c.y - 100 }, seatPoint(seatPlace(w.seat, n, rot), n, this.shape), w.amount);
  }
}
