// The state of one table window, fed by the server's table packets in the order they
// arrive. It holds no DOM: the window draws from it, and `apply` answers the events a
// packet causes (sounds, animations) so that the window can play them.
import { kCardBack, kNoCard, isFaceUp, toCard } from "./cards.js";

// Chat lines a table window keeps.
export const kChatLines = 200;

export const kMaxSeats = 10;

// Player action ordinals of the "Action" array of the table packet.
export const kActions = [
  "", "AddOn", "AllIn", "Ante", "BB", "Bet", "Blind", "BringIn", "Call", "Check", "Fold",
  "Raise", "Rebuy", "Reserved", "SB", "SBBB", "Sit", "Straddle", "Wait",
];

// Amounts are kept to the cent: sums of binary fractions drift ("0.1 + 0.2"), and a pot
// left at a drift above zero would still show its "0" label after its award.
function cents(value) {
  return Math.round(value * 100) / 100;
}

export function num(value) {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
}

function int(value) {
  return Math.trunc(num(value));
}

function yes(value) {
  return value === "Yes" || value === true;
}

function str(value) {
  return value === undefined || value === null ? "" : String(value);
}

function emptySeat() {
  return {
    player: "", avatar: 0, avatarCrc: "", title: "", level: "", custom: "", realName: "",
    gender: "", location: "", action: 0, chips: 0, time: 0, away: "", bet: 0, twice: false,
    bounty: 0, cards: new Array(7).fill(kNoCard), actionText: "", flash: "", flashUntil: 0,
    folded: false, mask: "", won: 0, dealt: false,
  };
}

// Hole cards dealt face down to each seat at the deal, by the short game type.
export function holeCardCount(game) {
  switch (game) {
    case "omaha": return 4;
    case "omaha5": return 5;
    case "omaha6": return 6;
    default: return 2;
  }
}

export function isStudGame(game) {
  return game === "stud" || game === "razz";
}

export class TableModel {
  constructor(table, type, options = {}) {
    this.table = table;
    this.type = type || "R";
    this.me = options.me || "";
    this.now = options.now || (() => Date.now());
    this.open = {};
    this.game = "";
    this.limit = "";
    this.seatCount = 0;
    this.dealer = 0;
    this.special = 0;
    this.turn = 0;
    this.password = false;
    this.straddleLive = false;
    this.runItTwiceTable = false;
    this.seats = [];
    for (let i = 0; i <= kMaxSeats; ++i) this.seats.push(emptySeat());
    this.board = [new Array(5).fill(kNoCard), new Array(5).fill(kNoCard)];
    this.courchevel = false;
    this.pots = new Array(9).fill(0);
    this.total = 0;
    this.rake = 0;
    this.hand = "";
    this.myCards = new Array(7).fill(kNoCard);
    this.myCardsHand = "";
    this.myFolded = false;
    this.helper = null;
    this.banners = { left: "", middle: "", right: "" };
    this.message = "";
    this.capBanner = "";
    this.buttons = null;
    this.nextMove = null;
    this.sitOutBoxes = false;
    this.straddleBox = null;
    this.invite = null;
    this.mixedChoice = null;
    this.history = [];
    this.chat = [];
    this.chatCount = 0; // lines ever received: the chat keeps the last 200
    this.replays = [];
    this.info = null;
    this.stats = null;
    this.clock = null;
    this.levelTimer = null;
    this.endBreak = null;
    this.icmChop = null;
    this.chopOffer = null;
    this.addon = null;
    this.suspendChat = false;
    this.closed = false;
    this.messages = [];
    this.badPassword = null;
    this.awards = [];
    // The hand's result as the server words it (its lines naming a winner and his share),
    // kept until the next deal; `sinceAward` the chat lines since the last award.
    this.results = [];
    this.sinceAward = [];
    this.runTwiceSeats = [];
    // Dealt into the ring hand under way: from his "Deal" to the hand's "Replay". (A
    // tournament hand moves no money of his account.)
    this.inHand = false;
  }

  // The seat number of the window's own player, 0 when he holds none.
  mySeat() {
    if (!this.me) return 0;
    const me = this.me.toLowerCase();
    for (let s = 1; s <= this.seatCount; ++s)
      if (this.seats[s].player.toLowerCase() === me) return s;
    return 0;
  }

  isStud() {
    return isStudGame(this.game);
  }

  // Banner and game name tell a split-pot game apart; the short type does not.
  isHiLo() {
    return /hi\s*[-/]\s*lo/i.test(this.banners.left) || /hi\s*[-/]\s*lo/i.test(this.open.GameName || "");
  }

  // What a viewer sees of a seat's cards: the seat's own cards, with the window owner's
  // face-down cards turned up for him alone.
  visibleCards(seat) {
    const cards = this.seats[seat].cards.slice();
    if (seat !== this.mySeat() || this.myFolded) return cards;
    for (let i = 0; i < 7; ++i)
      if (cards[i] === kCardBack && isFaceUp(this.myCards[i])) cards[i] = this.myCards[i];
    return cards;
  }

  // Sum of what is in the middle: pots and bets.
  potTotal() {
    return this.pots.reduce((a, b) => a + b, 0);
  }

  apply(p) {
    const events = [];
    const handler = this["on" + p.Command];
    const seatedBefore = this.mySeat() > 0;
    if (handler) handler.call(this, p, events);
    // The hint for visitors ("click an empty seat") no longer applies once seated.
    if (!seatedBefore && this.mySeat() > 0 && p.Command !== "TableMessage") this.message = "";
    return events;
  }

  // ---- window and full state -------------------------------------------------------

  onOpenTable(p) {
    this.open = {
      Game: str(p.Game), Limit: str(p.Limit), Mix: str(p.Mix), Graphic: str(p.Graphic),
      OnColor: str(p.OnColor), OffColor: str(p.OffColor), Beep: yes(p.Beep), SnG: yes(p.SnG),
      Straddle: yes(p.Straddle), Primary: yes(p.Primary), CanResign: yes(p.CanResign),
      OnBreak: yes(p.OnBreak), RebuyFee: num(p.RebuyFee), MinChip: num(p.MinChip),
    };
    this.game = this.open.Game;
    this.limit = this.open.Limit;
    this.closed = false;
  }

  onTable(p, events) {
    if (p.Seats === undefined) return;
    const n = Math.min(Math.max(int(p.Seats), 0), kMaxSeats);
    const handChanged = this.seatCount !== n;
    this.seatCount = n;
    this.password = yes(p.Password);
    this.dealer = int(p.Dealer);
    this.special = int(p.Special);
    this.turn = int(p.Turn);
    this.straddleLive = yes(p.Straddle);
    this.runItTwiceTable = yes(p.RunItTwice);
    if (p.Game) this.game = str(p.Game);
    const at = (name, i) => (Array.isArray(p[name]) ? p[name][i] : undefined);
    for (let s = 1; s <= kMaxSeats; ++s) {
      const seat = this.seats[s];
      const i = s - 1;
      if (s > n) {
        this.seats[s] = emptySeat();
        continue;
      }
      seat.player = str(at("Player", i));
      seat.avatar = int(at("Avatar", i));
      seat.avatarCrc = str(at("AvatarCrc", i));
      seat.title = str(at("Title", i));
      seat.level = str(at("Level", i));
      seat.custom = str(at("Custom", i));
      seat.realName = str(at("RealName", i));
      seat.gender = str(at("Gender", i));
      seat.location = str(at("Location", i));
      seat.action = int(at("Action", i));
      seat.chips = num(at("Chips", i));
      seat.time = int(at("Time", i));
      seat.away = str(at("Away", i));
      seat.bet = num(at("Bet", i));
      seat.twice = yes(at("Twice", i));
      seat.bounty = num(at("Bounty", i));
      for (let c = 0; c < 7; ++c) seat.cards[c] = toCard(at("Card" + (c + 1), i));
      seat.actionText = "";
      seat.actionSet = false;
      seat.flash = "";
      if (!seat.cards.some((c) => c !== kNoCard)) {
        seat.mask = "";
        seat.won = 0;
      }
    }
    if (Array.isArray(p.Pot)) for (let k = 0; k < 9; ++k) this.pots[k] = num(p.Pot[k]);
    this.total = num(p.Total);
    for (let b = 0; b < 2; ++b) {
      const src = p[b === 0 ? "Board" : "Board2"];
      for (let k = 0; k < 5; ++k) this.board[b][k] = Array.isArray(src) ? toCard(src[k]) : kNoCard;
    }
    if (!this.board[0].some((c) => c !== kNoCard) && !this.anyCards()) {
      // Between hands: what the last hand left on the table goes.
      this.rake = 0;
      this.awards = [];
      this.courchevel = false;
      this.myCards.fill(kNoCard);
      this.myFolded = false;
      this.helper = null;
    }
    if (p.Closed !== undefined) this.closed = yes(p.Closed);
    if (handChanged) events.push({ kind: "layout" });
  }

  anyCards() {
    for (let s = 1; s <= this.seatCount; ++s)
      if (this.seats[s].cards.some((c) => c !== kNoCard)) return true;
    return false;
  }

  onTableGame(p) {
    this.game = str(p.Game);
    this.limit = str(p.Limit);
    this.open.Straddle = yes(p.Straddle);
  }

  onTableImage(p) {
    this.open.Graphic = str(p.Graphic);
  }

  onTableInfo(p) {
    this.info = { desc: str(p.Desc), lines: Array.isArray(p.Line) ? p.Line.map(str) : [] };
  }

  onPlayerStats(p) {
    this.stats = Array.isArray(p.Line) ? p.Line.map(str) : [];
  }

  onTableBanners(p) {
    this.banners = { left: str(p.Left), middle: str(p.Middle), right: str(p.Right) };
  }

  onTableMessage(p) {
    this.message = str(p.Text);
  }

  onTableHeader(p) {
    this.hand = str(p.Hand);
  }

  onTableCapBanner(p) {
    this.capBanner = str(p.Cap);
  }

  onStraddle(p) {
    this.straddleBox = yes(p.Check);
  }

  onStraddleLive(p) {
    this.straddleLive = yes(p.Live);
  }

  onSuspendChat(p) {
    this.suspendChat = yes(p.Suspend);
  }

  onRules6Holdem(p, events) {
    events.push({ kind: "rules6" });
  }

  onRunItTwice(p) {
    this.runTwiceSeats = Array.isArray(p.Seats) ? p.Seats.map(yes) : [];
    for (let s = 1; s <= this.seatCount; ++s) this.seats[s].twice = !!this.runTwiceSeats[s - 1];
  }

  // ---- the hand --------------------------------------------------------------------

  onDealer(p) {
    this.dealer = int(p.Dealer);
  }

  onSpecialSeat(p) {
    this.special = int(p.Seat);
  }

  onReserve(p) {
    const s = int(p.Seat);
    if (s < 1 || s > this.seatCount) return;
    this.seats[s].player = str(p.Player);
    this.seats[s].action = kActions.indexOf("Reserved");
  }

  onDeal(p, events) {
    const digits = str(p.Seats);
    const count = this.isStud() ? 2 : holeCardCount(this.game);
    const dealt = [];
    for (const d of digits) {
      const s = d === "0" ? 10 : parseInt(d, 10);
      if (!(s >= 1 && s <= this.seatCount)) continue;
      const seat = this.seats[s];
      seat.cards.fill(kNoCard);
      for (let c = 0; c < count; ++c) seat.cards[c] = kCardBack;
      seat.folded = false;
      seat.mask = "";
      seat.won = 0;
      dealt.push(s);
    }
    this.board = [new Array(5).fill(kNoCard), new Array(5).fill(kNoCard)];
    this.awards = [];
    this.results = [];
    this.sinceAward = [];
    this.rake = 0;
    this.inHand = this.type === "R" && this.mySeat() > 0 && dealt.includes(this.mySeat());
    events.push({ kind: "deal", seats: dealt, cards: count });
    events.push({ kind: "sound", name: "card" });
  }

  onECards(p, events) {
    const mine = [p.Card1, p.Card2, p.Card3, p.Card4, p.Card5, p.Card6].map(toCard);
    const cards = new Array(7).fill(kNoCard);
    if (this.isStud()) {
      cards[0] = mine[0];
      cards[1] = mine[1];
      cards[6] = mine[2];
    } else {
      for (let i = 0; i < 6; ++i) cards[i] = mine[i];
    }
    // Within one hand a later packet may carry fewer cards (stud's last down card comes
    // alone): cards already known stay.
    if (str(p.Hand) !== this.myCardsHand) this.myCards.fill(kNoCard);
    for (let i = 0; i < 7; ++i) if (cards[i] !== kNoCard) this.myCards[i] = cards[i];
    this.myCardsHand = str(p.Hand);
    this.myFolded = false;
    const s = this.mySeat();
    if (s && yes(p.Show)) {
      // Back after a lost connection: the seat holds these cards face down.
      const seat = this.seats[s];
      for (let i = 0; i < 7; ++i)
        if (isFaceUp(this.myCards[i]) && seat.cards[i] === kNoCard) seat.cards[i] = kCardBack;
    }
    events.push({ kind: "mycards" });
  }

  onHandHelper(p) {
    this.helper = { high: num(p.HRank), low: num(p.LRank), sixPlus: yes(p.SixPlus) };
  }

  onCards(p) {
    const s = int(p.Seat);
    if (s < 1 || s > kMaxSeats) return;
    const seat = this.seats[s];
    for (let c = 0; c < 7; ++c) seat.cards[c] = toCard(p["Card" + (c + 1)]);
    if (!seat.cards.some((c) => c !== kNoCard)) seat.folded = true;
  }

  onFoldCards(p, events) {
    if (yes(p.Ghost)) {
      this.myFolded = true;
      events.push({ kind: "fold" });
    } else {
      this.myCards.fill(kNoCard);
      this.myFolded = false;
      this.helper = null;
    }
    this.nextMove = null;
  }

  onStreet(p, events) {
    const street = int(p.Street);
    const cards = Array.isArray(p.Cards) ? p.Cards.map(toCard) : [];
    if (street < 3 || street > 7) return;
    const dealt = [];
    for (let s = 1; s <= Math.min(this.seatCount, 8); ++s) {
      const seat = this.seats[s];
      let c = cards[s - 1] || kNoCard;
      // The seventh street goes face down without telling the viewers the cards.
      if (street === 7 && c === kNoCard && seat.cards[0] !== kNoCard) c = kCardBack;
      if (c === kNoCard) continue;
      seat.cards[street - 1] = c;
      dealt.push(s);
    }
    events.push({ kind: "street", street, seats: dealt });
    events.push({ kind: "sound", name: "card" });
  }

  onPreFlop(p, events) {
    this.courchevel = true;
    this.board[0][0] = toCard(p.Board1);
    events.push({ kind: "board", board: 1 });
    events.push({ kind: "sound", name: "card" });
  }

  boardIndex(stage) {
    return int(stage) === 2 ? 1 : 0;
  }

  onFlop(p, events) {
    const b = this.boardIndex(p.Stage);
    if (yes(p.Courchevel)) this.courchevel = true;
    this.board[b][0] = toCard(p.Board1);
    this.board[b][1] = toCard(p.Board2);
    this.board[b][2] = toCard(p.Board3);
    events.push({ kind: "board", board: b + 1 });
    events.push({ kind: "sound", name: "card" });
  }

  onTurn(p, events) {
    const b = this.boardIndex(p.Stage);
    this.board[b][3] = toCard(p.Board4);
    events.push({ kind: "board", board: b + 1 });
    events.push({ kind: "sound", name: "card" });
  }

  onRiver(p, events) {
    const b = this.boardIndex(p.Stage);
    this.board[b][4] = toCard(p.Board5);
    events.push({ kind: "board", board: b + 1 });
    events.push({ kind: "sound", name: "card" });
  }

  onHotSeat(p, events) {
    this.turn = int(p.Seat);
    this.clock = null;
    if (this.turn && this.turn === this.mySeat()) events.push({ kind: "myturn" });
  }

  onTimeLeft(p, events) {
    const s = int(p.Seat);
    const t = int(p.Time);
    this.clock = t > 0 ? { seat: s, seconds: t, at: this.now() } : null;
    if (yes(p.Beep) && s === this.mySeat()) events.push({ kind: "sound", name: "beep" });
  }

  // Seconds left on the running clock, or -1 when none runs.
  secondsLeft() {
    if (!this.clock) return -1;
    const left = this.clock.seconds - Math.floor((this.now() - this.clock.at) / 1000);
    return Math.max(left, 0);
  }

  onBet(p) {
    const s = int(p.Seat);
    if (s < 1 || s > kMaxSeats) return;
    this.seats[s].bet = num(p.Bet);
  }

  onTotal(p) {
    this.total = num(p.Total);
  }

  onActionChips(p, events) {
    const s = int(p.Seat);
    if (s < 1 || s > kMaxSeats) return;
    const seat = this.seats[s];
    // Our stack growing outside a hand of ours is money from our account (Add Chips, an
    // automatic rebuy, bought between hands); within one it is a pot or a bet returned,
    // which the hand's end reports once.
    if (s === this.mySeat() && !this.inHand && num(p.Chips) > seat.chips) events.push({ kind: "chipsAdded" });
    seat.chips = num(p.Chips);
    seat.actionText = str(p.Action1);
    seat.actionSet = true;
    seat.flash = str(p.Action2);
    seat.flashUntil = this.now() + Math.max(int(p.Time), 0);
    const sound = str(p.Sound).toLowerCase();
    if (sound) events.push({ kind: "sound", name: sound });
    if (this.turn === s) this.turn = 0;
  }

  // What a seat shows under its name now: the passing action, then the lasting one. Until
  // an action packet names it, the lasting action is the full state's ordinal, worded by
  // `text` (the "PlayerAction..." client texts).
  seatActionText(s, text) {
    const seat = this.seats[s];
    if (seat.flash && this.now() < seat.flashUntil) return seat.flash;
    if (seat.actionSet || !text) return seat.actionText;
    const name = kActions[seat.action] || "";
    return name ? text("PlayerAction" + name) : "";
  }

  // Ends the passing actions whose time is up; true when a tag now reads otherwise, so that
  // the table is drawn again around the lasting text only where its size may have changed.
  endFlashes() {
    const now = this.now();
    let changed = false;
    for (const seat of this.seats) {
      if (seat && seat.flash && now >= seat.flashUntil) {
        changed ||= seat.flash !== seat.actionText;
        seat.flash = "";
      }
    }
    return changed;
  }

  onBetCollection(p, events) {
    const pot = int(p.Pot);
    const moves = [];
    for (const key of Object.keys(p)) {
      const m = /^Seat(\d+)$/.exec(key);
      if (!m) continue;
      const s = parseInt(m[1], 10);
      const amount = num(p[key]);
      if (s >= 1 && s <= kMaxSeats) this.seats[s].bet = Math.max(this.seats[s].bet - amount, 0);
      if (pot >= 1 && pot <= 9) this.pots[pot - 1] = cents(this.pots[pot - 1] + amount);
      moves.push({ seat: s, amount });
    }
    events.push({ kind: "collect", pot, moves });
  }

  onPotRake(p) {
    const pot = int(p.Pot);
    if (pot >= 1 && pot <= 9) this.pots[pot - 1] = num(p.Value);
    this.total = num(p.Total);
    this.rake = num(p.Rake);
  }

  onPotAward(p, events) {
    const pot = int(p.Pot);
    const board = int(p.Board) || 1;
    const winners = [];
    for (const key of Object.keys(p)) {
      let m = /^Seat(\d+)$/.exec(key);
      if (m) {
        const s = parseInt(m[1], 10);
        const amount = num(p[key]);
        winners.push({ seat: s, amount });
        if (s >= 1 && s <= kMaxSeats) this.seats[s].won += amount;
        continue;
      }
      m = /^Mask(\d+)$/.exec(key);
      if (m) {
        const s = parseInt(m[1], 10);
        if (s >= 1 && s <= kMaxSeats) this.seats[s].mask = str(p[key]);
      }
    }
    const masks = {};
    for (const w of winners) if (this.seats[w.seat]) masks[w.seat] = this.seats[w.seat].mask;
    const paid = winners.reduce((a, w) => a + w.amount, 0);
    if (pot >= 1 && pot <= 9) this.pots[pot - 1] = Math.max(cents(this.pots[pot - 1] - paid), 0);
    this.total = Math.max(cents(this.total - paid), 0);
    this.awards.push({ pot, board, winners, masks });
    this.results.push(...resultLines(this.sinceAward, winners.map((w) => this.seats[w.seat]?.player).filter(Boolean)));
    this.sinceAward = [];
    events.push({ kind: "award", pot, board, winners });
    events.push({ kind: "sound", name: "pot" });
  }

  // The result lines the dealer spoke, one a pot (`dealer` is his speaker name in the
  // viewer's language).
  resultLines(dealer) {
    return this.results.filter((l) => l.player === dealer).map((l) => l.text);
  }

  // Which of a seat's card positions and which board cards its winning hand used, from the
  // mask of its last award: "1" marks a used card.
  highlight(s) {
    const mask = this.seats[s] ? this.seats[s].mask : "";
    const result = { board: new Array(5).fill(false), cards: new Array(7).fill(false) };
    if (!mask) return result;
    for (let i = 0; i < 5 && i < mask.length; ++i) result.board[i] = mask[i] === "1";
    if (this.isStud()) {
      for (let i = 0; i < 6; ++i) result.cards[i] = mask[5 + i] === "1";
      result.cards[6] = mask[11] === "1";
    } else {
      for (let i = 5; i < mask.length && i - 5 < 7; ++i) result.cards[i - 5] = mask[i] === "1";
    }
    return result;
  }

  // ---- the window owner's controls -------------------------------------------------

  onButtons(p, events) {
    this.buttons = {
      Button1: str(p.Button1), Button2: str(p.Button2), Button3: str(p.Button3),
      Button4: str(p.Button4), Preflop: yes(p.Preflop), BringIn: num(p.BringIn),
      Call: num(p.Call), MinRaise: num(p.MinRaise), MaxRaise: num(p.MaxRaise),
      IncRaise: num(p.IncRaise), Multiple: num(p.Multiple), BB: num(p.BB), Bet: num(p.Bet),
      Pot: num(p.Pot), TimeBank: int(p.TimeBank),
    };
    this.nextMove = null;
    events.push({ kind: "buttons" });
  }

  onClear() {
    this.buttons = null;
  }

  onNextMove(p) {
    this.nextMove = { call: num(p.Call) };
  }

  onSitOut(p) {
    this.sitOutBoxes = yes(p.Show);
  }

  onInvite(p, events) {
    this.invite = {
      timer: int(p.Timer), min: num(p.MinBuyIn), max: num(p.MaxBuyIn), def: num(p.DefBuyIn),
      balance: num(p.Balance), primary: yes(p.Primary), rathole: yes(p.Rathole),
      at: this.now(),
    };
    events.push({ kind: "invite" });
  }

  onMixedChoice(p, events) {
    const games = Array.isArray(p.Games) ? p.Games.map(str) : [];
    this.mixedChoice = games.length ? { games, select: int(p.Select) } : null;
    events.push({ kind: "mixed" });
  }

  // ---- around the play --------------------------------------------------------------

  onHistory(p) {
    const lines = Array.isArray(p.Text) ? p.Text.map(str) : [str(p.Text)];
    const hand = str(p.Hand);
    const last = this.history[this.history.length - 1];
    if (last && last.hand === hand) last.lines.push(...lines);
    else this.history.push({ hand, lines: lines.slice() });
    while (this.history.length > 50) this.history.shift();
  }

  onChat(p, events) {
    const line = {
      player: str(p.Player), text: str(p.Text), color: str(p.Color), title: str(p.Title),
      chips: yes(p.Chips),
    };
    if (!line.player && !line.text) return;
    this.chat.push(line);
    this.sinceAward.push(line);
    if (this.sinceAward.length > 40) this.sinceAward.shift();
    this.chatCount++;
    while (this.chat.length > kChatLines) this.chat.shift();
    events.push({ kind: "chat", line });
  }

  // The hand's record, sent once when it ends: a hand he was dealt into ends for him here.
  onReplay(p, events) {
    if (this.inHand) events.push({ kind: "myHandEnd" });
    this.inHand = false;
    const data = p.Data && typeof p.Data === "object" ? p.Data : null;
    if (!data) return;
    this.replays.push(data);
    while (this.replays.length > 20) this.replays.shift();
  }

  onLevelTimer(p) {
    this.levelTimer = { level: int(p.Level), seconds: int(p.Timer), pause: yes(p.Pause), at: this.now() };
  }

  onEndBreak(p) {
    this.endBreak = str(p.Caption) ? { caption: str(p.Caption) } : null;
  }

  // The chop boxes of the final table: which seats asked for an ICM chop, and the caption
  // with the count; an empty caption takes the box away.
  onICMChop(p) {
    const seats = Array.isArray(p.Seats) ? p.Seats.map(yes) : [];
    this.icmChop = str(p.Caption) ? { seats, caption: str(p.Caption) } : null;
  }

  // The proposal every player at the final table accepts or declines.
  onICMChopCalc(p, events) {
    const list = (name) => (Array.isArray(p[name]) ? p[name].map(str) : []);
    this.chopOffer = yes(p.Show)
      ? { payouts: list("Payouts"), players: list("Players"), stacks: list("Stacks"), chops: list("Chops") }
      : null;
    events.push({ kind: "chop" });
  }

  onMessageAddon(p, events) {
    this.addon = { title: str(p.Title), text: str(p.Text) };
    events.push({ kind: "addon" });
  }

  onMessage(p, events) {
    this.messages.push({ title: str(p.Title), text: str(p.Text) });
    events.push({ kind: "message" });
  }

  onBadPassword(p, events) {
    this.badPassword = { local: yes(p.Local) };
    events.push({ kind: "password" });
  }
}

// Of the chat lines that came before a pot's award, those that announce it: each begins with
// a winner's name and gives his share in brackets ("Bob wins Pot (120) with Two Pair"); the
// lines showing hands give the hand there, never a bare amount.
function resultLines(lines, winners) {
  return lines.filter((l) => /\(\s*\d[\d.,\s]*\)/.test(l.text) && winners.some((name) => l.text.startsWith(name + " ")));
}
