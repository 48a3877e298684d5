// The packets a ring table prepares for its viewers, and the short game texts.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/RingGames.h"
#include "ring/RingPacketText.h"
#include "tablecore/AlignLines.h"

namespace zr {

namespace {

std::string Flag(bool b) { return JSONString(YesNo(b)); }

std::string Array(const std::vector<std::string>& jsonItems) {
  return "[" + JoinStrings(jsonItems, ",") + "]";
}

std::string Text(TLangKey key, int slot) { return LangVar(key).Value(slot, false); }

// Whole minutes from a time to now.
int64_t MinutesSince(TDateTime since) {
  const double m = (Now() - since) * 1440.0;
  return m > 0 ? static_cast<int64_t>(std::floor(m + 1e-9)) : 0;
}

std::string Percent1(int64_t part, int64_t whole) {
  if (whole == 0) return "0";
  return FormatFloatDecimals(1, static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

}  // namespace

// ---- table state ---------------------------------------------------------------------

bool TRingGame::RebuildAllowedHere() const { return !threadActive_ || OnTableThread(); }

void TRingGame::ServePendingPackets() {
  if (packetsPending_.exchange(false)) UpdatePackets();
}

// The packet is rebuilt at almost every step of a hand but read only when it is sent or
// while the table waits: on the running table's thread a step only marks it, and the
// rebuild happens once before the next "Table" send or wait (FlushTablePacket).
void TRingGame::BuildTablePacket() {
  // The running table's own thread (threadActive_ stays true while it runs) only marks it.
  if (OnTableThread()) {
    tableDirty_ = true;
    return;
  }
  {
    WriteGuard g(Lock());
    if (!RebuildAllowedHere()) {
      MarkPacketsPending();
      return;
    }
    if (threadActive_) {
      tableDirty_ = true;
      return;
    }
  }
  RebuildTablePacket();
}

void TRingGame::FlushTablePacket() {
  if (!tableDirty_ || !OnTableThread()) return;
  tableDirty_ = false;
  RebuildTablePacket();
}

void TRingGame::SendTablePacket(bool closed) {
  FlushTablePacket();
  PlayerServices().SendTable(GameID(), kRingType, closed);
}

namespace {

// The look of a seat as the packet shows it.
bool SameLook(const TSeatLook& look, const TRingGameSeat& seat) {
  const bool empty = seat.Status.get() == ssEmpty;
  if (look.Empty != empty) return false;
  return empty || (look.Avatar == seat.Avatar && look.AvatarCrc == seat.AvatarCrc &&
                   look.Player == seat.Player.get() && look.Title == seat.Title &&
                   look.Level == seat.Level && look.Custom == seat.Custom &&
                   look.RealName == seat.RealName && look.Gender == seat.Gender &&
                   look.Location == seat.Location);
}

void TakeLook(TSeatLook& look, const TRingGameSeat& seat) {
  look.Empty = seat.Status.get() == ssEmpty;
  look.Avatar = seat.Avatar;
  look.AvatarCrc = seat.AvatarCrc;
  look.Player = seat.Player.get();
  look.Title = seat.Title;
  look.Level = seat.Level;
  look.Custom = seat.Custom;
  look.RealName = seat.RealName;
  look.Gender = seat.Gender;
  look.Location = seat.Location;
}

// The lines "Avatar" to "Location" of seats 1..n.
void WriteLookLines(std::string& out, const std::array<TSeatPacketPieces, 11>& seats, int n) {
  out.clear();
  out += "Avatar=[";
  for (int s = 1; s <= n; ++s) {
    const TSeatLook& look = seats[static_cast<size_t>(s)].Look;
    if (s > 1) out += ',';
    if (look.Empty)
      out += "\"\"";
    else
      AppendInt(out, look.Avatar);
  }
  out += "]\r\n";
  static constexpr std::pair<const char*, std::string TSeatLook::*> kTexts[] = {
      {"AvatarCrc", &TSeatLook::AvatarCrc}, {"Player", &TSeatLook::Player},
      {"Title", &TSeatLook::Title},         {"Level", &TSeatLook::Level},
      {"Custom", &TSeatLook::Custom},       {"RealName", &TSeatLook::RealName},
      {"Gender", &TSeatLook::Gender},       {"Location", &TSeatLook::Location}};
  for (const auto& [name, field] : kTexts) {
    out += name;
    out += "=[";
    for (int s = 1; s <= n; ++s) {
      const TSeatLook& look = seats[static_cast<size_t>(s)].Look;
      if (s > 1) out += ',';
      AppendJSONString(out, look.Empty ? std::string_view() : std::string_view(look.*field));
    }
    out += "]\r\n";
  }
}

// The text of the values RebuildTablePacket took (under the write side of the lock).
void WriteTablePacket(TTablePacketPieces& pc, std::string& out) {
  const TTableShown& sh = pc.Shown;
  const int n = sh.N;
  const std::string& game = pc.Game.Text();
  // Everything but the look lines, the game and the seats' away times is numbers of at
  // most 24 characters and short fixed texts: 14 seat lines of at most 10 items, 5 more.
  size_t bound = 8192 + pc.LookLines.size() + game.size();
  for (int s = 1; s <= n; ++s)
    if (sh.Seat[static_cast<size_t>(s)].Away >= 0) bound += 64;
  if (pc.Buffer.size() < bound) pc.Buffer.resize(bound);
  TPacketWriter w(pc.Buffer.data());
  auto flag = [&](std::string_view name, bool b) {
    w.Put(name);
    w.Put(b ? "=\"Yes\"\r\n" : "=\"No\"\r\n");
  };
  auto number = [&](std::string_view name, int64_t v) {
    w.Put(name);
    w.Put('=');
    w.Int(v);
    w.Put("\r\n");
  };
  flag("Password", sh.Password);
  number("Seats", sh.Seats);
  number("Dealer", sh.Dealer);
  number("Special", sh.Special);
  number("Turn", sh.Turn);
  flag("Straddle", sh.Straddle);
  flag("RunItTwice", sh.RunItTwice);
  w.Put("Game=");
  w.Put(game);
  w.Put("\r\n");
  w.Put(pc.LookLines);

  // One array line per seat field: name=[item of seat 1,...,item of seat n].
  static constexpr std::string_view kEmpty = "\"\"";
  auto array = [&](std::string_view name, auto&& item) {
    w.Put(name);
    w.Put("=[");
    for (int s = 1; s <= n; ++s) {
      if (s > 1) w.Put(',');
      const TTableShown::TSeat& seat = sh.Seat[static_cast<size_t>(s)];
      item(seat, pc.Seats[static_cast<size_t>(s)], seat.Empty);
    }
    w.Put("]\r\n");
  };
  using Shown = TTableShown::TSeat;
  using Pieces = TSeatPacketPieces;
  array("Action", [&](const Shown& seat, Pieces&, bool empty) { w.Int(empty ? 0 : seat.Action); });
  array("Chips", [&](const Shown& seat, Pieces& p, bool empty) {
    w.Put(empty ? kEmpty : std::string_view(p.Chips.Of(seat.Chips)));
  });
  array("Time", [&](const Shown& seat, Pieces&, bool empty) { w.Int(empty ? 0 : seat.Time); });
  array("Away", [&](const Shown& seat, Pieces&, bool) {
    if (seat.Away < 0)
      w.Put(kEmpty);
    else
      w.Put(JSONString(FormatMinSec(seat.Away)));
  });
  Currency total = 0;
  array("Bet", [&](const Shown& seat, Pieces& p, bool empty) {
    total += seat.Bet;
    w.Put(empty ? kEmpty : std::string_view(p.Bet.Of(seat.Bet)));
  });
  // "Twice" to "Card7" change only with a seat's cards, their showing or its run-it-twice
  // mark: what every seat shows there is compared with what the lines were made from.
  const auto& key = pc.ShownCards;
  if (pc.CardSeats == n && key == pc.CardKey) {
    w.Put(pc.CardLines);
  } else {
    char* const from = w.At();
    auto line = [&](std::string_view name, auto&& item) {
      w.Put(name);
      w.Put("=[");
      for (int s = 1; s <= n; ++s) {
        if (s > 1) w.Put(',');
        item(&key[static_cast<size_t>(s) * 8]);
      }
      w.Put("]\r\n");
    };
    line("Twice", [&](const int32_t* k) { w.Put(k[0] == 1 ? "\"Yes\"" : "\"No\""); });
    line("Bounty", [&](const int32_t*) { w.Put('0'); });
    static constexpr std::string_view kCardNames[7] = {"Card1", "Card2", "Card3", "Card4",
                                                       "Card5", "Card6", "Card7"};
    for (int c = 0; c < 7; ++c)
      line(kCardNames[c], [&](const int32_t* k) {
        if (k[0] < 0)
          w.Put(kEmpty);
        else
          w.Int(k[c + 1]);
      });
    pc.CardLines.assign(from, static_cast<size_t>(w.At() - from));
    pc.CardKey = key;
    pc.CardSeats = n;
  }
  w.Put("Pot=[");
  for (int p = 1; p <= kRingMaxPots; ++p) {
    if (p > 1) w.Put(',');
    const Currency chips = sh.Pots[static_cast<size_t>(p)];
    w.Put(pc.Pots[static_cast<size_t>(p)].Of(chips));
    total += chips;
  }
  w.Put("]\r\nTotal=");
  w.Put(pc.Total.Of(total));
  w.Put("\r\n");
  for (int b = 0; b < 2; ++b) {
    w.Put(b == 0 ? "Board=[" : "Board2=[");
    for (int k = 0; k < 5; ++k) {
      if (k > 0) w.Put(',');
      w.Int(sh.Board[static_cast<size_t>(b)][static_cast<size_t>(k)]);
    }
    w.Put("]\r\n");
  }
  out.assign(pc.Buffer.data(), static_cast<size_t>(w.At() - pc.Buffer.data()));
}

}  // namespace

void TRingGame::RebuildTablePacket() {
  WriteGuard g(Lock());
  TTablePacketPieces& pc = *packetPieces_;
  const int n = std::clamp(static_cast<int>(seats_), 0, kRingMaxSeats);
  const bool stud = CurrentGameRules().Stud();
  const bool runTwiceIcon = SysVar(vtRunTwiceIcon).bValue();
  pc.Game.Of(ShortType());

  bool lookChanged = pc.LookSeats != n;
  for (int s = 1; s <= n; ++s) {
    TSeatLook& look = pc.Seats[static_cast<size_t>(s)].Look;
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    if (!SameLook(look, seat)) {
      TakeLook(look, seat);
      lookChanged = true;
    }
  }
  if (lookChanged) {
    WriteLookLines(pc.LookLines, pc.Seats, n);
    pc.LookSeats = n;
  }

  TTableShown& sh = pc.Shown;
  sh.Password = !password_.empty();
  sh.Seats = seats_;
  sh.Dealer = Dealer;
  sh.Special = MixedChooser;
  sh.Turn = Turn;
  sh.Straddle = StraddleLive;
  sh.RunItTwice = runItTwice_;
  sh.N = n;
  auto& key = pc.ShownCards;
  key = {};
  for (int s = 1; s <= n; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    TTableShown::TSeat& shown = sh.Seat[static_cast<size_t>(s)];
    const bool empty = seat.Status.get() == ssEmpty;
    shown.Empty = empty;
    shown.Action = seat.Action;
    shown.Chips = seat.Chips;
    shown.Time = seat.TimeBank;
    shown.Away = empty || seat.SitoutStart == 0 ? -1 : MinutesSince(seat.SitoutStart);
    shown.Bet = seat.Bet;
    int32_t* k = &key[static_cast<size_t>(s) * 8];
    if (empty) {
      k[0] = -1;
      continue;
    }
    k[0] = runTwiceIcon && seat.RunTwice ? 1 : 0;
    for (int c = 0; c < 7; ++c) {
      const bool downCard = !stud || c == 0 || c == 1 || c == 6;
      CardNumber card = seat.Cards[static_cast<size_t>(c)];
      if (card != cdNone && downCard && !seat.Show) card = cdFaceDown;
      k[c + 1] = card;
    }
  }
  for (int p = 1; p <= kRingMaxPots; ++p)
    sh.Pots[static_cast<size_t>(p)] = Pot[1][static_cast<size_t>(p)];
  for (int b = 0; b < 2; ++b)
    for (int k = 0; k < 5; ++k)
      sh.Board[static_cast<size_t>(b)][static_cast<size_t>(k)] =
          Board[static_cast<size_t>(b + 1)][static_cast<size_t>(k)];
  pc.Stale = true;
}

// ---- lobby rows ----------------------------------------------------------------------

void TRingGame::BuildLobbyPacket() {
  std::string id;
  {
    WriteGuard g(Lock());
    if (!RebuildAllowedHere()) {
      MarkPacketsPending();
      return;
    }
    id = gameID_;
    const TGameRules& game = ParseGameName(gameType_);
    const bool fixed = game.Mixed ? AllLimit(mixedList_) : game.FixedLimit();
    Currency lo, hi;
    if (fixed) {
      lo = smallBet_;
      hi = bigBet_;
    } else if (game.SixPlus()) {
      lo = hi = 0;
    } else {
      lo = smallBlind_;
      hi = bigBlind_;
    }
    std::string password;
    if (!password_.empty())
      password = privateGame_ ? "Yes+" : "Yes";
    else if (!permPlay_.empty())
      password = permObserve_.empty() ? "Perm" : "Perm+";
    else
      password = "No";
    const int players = Players();
    // Only the game's name differs between the slots.
    std::string head = "ID=", tail = "\r\nGameIndex=";
    AppendJSONString(head, gameID_);
    head += "\r\nGame=";
    AppendInt(tail, GameTypeIndex(gameType_));
    auto line = [&](const char* name, std::string_view value) {
      tail += "\r\n";
      tail += name;
      tail += '=';
      tail += value;
    };
    line("Primary", Flag(primaryCurrency_));
    line("Seats", IntToStr(seats_));
    line("StartCode", Flag(startCode_ > 0));
    line("StakesLo", FormatAmount(lo));
    line("StakesHi", FormatAmount(hi));
    line("Ante", FormatAmount(ante_));
    line("BuyinMin", FormatAmount(buyInMin_));
    line("BuyinMax", FormatAmount(buyInMax_));
    line("Players", IntToStr(players));
    line("Waiting", IntToStr(Waiting.Count()));
    line("Password", JSONString(password));
    line("VisPerm", JSONString(permVisible_));
    tail += "\r\n";
    for (int slot = 0; slot < kRingSlots; ++slot) {
      std::string& p = lobbyPacket_[static_cast<size_t>(slot)];
      p = head;
      AppendJSONString(p, GameTypeText(gameType_, slot));
      p += tail;
    }
  }
  NotifyLobby();
}

void TRingGame::NotifyLobby() {
  const std::string id = GameID();
  RingGamesGUIQueue().QueueAdd("Ref", id);
  PlayerServices().UpdateRingGame(id);
}

// ---- players, waiting list, balances -------------------------------------------------

void TRingGame::BuildPlayerInfo() {
  {
    WriteGuard g(Lock());
    if (!RebuildAllowedHere()) {
      MarkPacketsPending();
      return;
    }
    const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
    const bool netChips = SysVar(vtClientNetChips).bValue();
    // Written straight into the two texts (rebuilt after every seat, rebuy and hand).
    std::string& info = playerInfo_;
    info.clear();
    std::string names = "[", chips = "[", nets = "[";
    names.reserve(512);
    chips.reserve(256);
    nets.reserve(256);
    int k = 0;
    for (int s = 1; s <= n; ++s) {
      const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
      if (!seat.HasPlayer()) continue;
      ++k;
      const TAmountText chipsText(seat.Chips), netText(seat.Net);
      if (k > 1) {
        names += ',';
        chips += ',';
        nets += ',';
      }
      AppendJSONString(names, seat.Player.get());
      chips += chipsText;
      if (netChips)
        nets += netText;
      else
        nets += "\"\"";
      const TIntText kText(k);  // each line is "<name><k>=<value>"
      auto line = [&](std::string_view name, std::string_view value) {
        info += name;
        info += kText;
        info += '=';
        info += value;
        info += "\r\n";
      };
      line("Player", seat.Player.get());
      line("Seat", TIntText(s));
      line("Chips", chipsText);
      line("Net", netText);
      line("Away", TIntText(seat.SitoutStart == 0 ? 0 : MinutesSince(seat.SitoutStart)));
    }
    info += "Count=";
    AppendInt(info, k);
    info += "\r\n";
    std::string& p = playerPacket_;
    p.clear();
    p += "Command=\"PlayerInfo\"\r\nTable=";
    AppendJSONString(p, gameID_);
    p += "\r\nType=";
    AppendJSONString(p, kRingType);
    p += "\r\nCount=";
    AppendInt(p, k);
    p += "\r\nPlayer=";
    p += names;
    p += "]\r\nChips=";
    p += chips;
    p += "]\r\nNet=";
    p += nets;
    p += "]\r\n";
    LastPlayerInfo = Now();
  }
  NotifyPlayerInfo();
}

void TRingGame::NotifyPlayerInfo() {
  const std::string id = GameID();
  RingConsole().BroadcastRingGamesPlaying(id, GetPlayerInfo());
  PlayerServices().BroadcastGamePlayers(id, kRingType);
}

void TRingGame::BuildWaitPacket() {
  {
    WriteGuard g(Lock());
    if (!RebuildAllowedHere()) {
      MarkPacketsPending();
      return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < Waiting.Count(); ++i) names.push_back(JSONString(Waiting.Names(i)));
    TStringList& p = waitPacket_;
    p.Clear();
    p.Add("Command=" + JSONString("Waiting"));
    p.Add("Table=" + JSONString(gameID_));
    p.Add("Type=" + JSONString(kRingType));
    p.Add("Count=" + IntToStr(Waiting.Count()));
    p.Add("Wait=" + Array(names));
  }
  NotifyWaiting();
}

void TRingGame::NotifyWaiting() {
  const std::string id = GameID();
  RingConsole().BroadcastRingGamesWaiting(id, GetWaiting());
  PlayerServices().BroadcastGameWaiters(id, kRingType);
}

void TRingGame::BuildBalancePacket() {
  WriteGuard g(Lock());
  if (!RebuildAllowedHere()) {
    MarkPacketsPending();
    return;
  }
  const int n = std::clamp(seats_.get(), 0, kRingMaxSeats);
  BalancePacket.Clear();
  for (int s = 1; s <= n; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    if (!seat.HasPlayer()) continue;
    std::string line = seat.Player.get();
    line += '=';
    AppendAmount(line, seat.Chips);
    BalancePacket.Add(std::move(line));
  }
}

void TRingGame::UpdatePackets() {
  {
    WriteGuard g(Lock());
    if (!RebuildAllowedHere()) {
      MarkPacketsPending();
      return;
    }
  }
  BuildTablePacket();
  BuildPlayerInfo();
  BuildWaitPacket();
  BuildBalancePacket();
  BuildLobbyPacket();
}

// ---- statistics and table information ------------------------------------------------

TStringList TRingGame::BuildPlayerStats(int seat) const {
  TStringList p;
  if (seat < 1 || seat > kRingMaxSeats) return p;
  const TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  const int slot = s.Lang;
  // Sent to every seated player after every hand: label|value lines aligned as AlignLines
  // does, written straight into the JSON array. The labels are read in place and the values
  // written one after another into one text: a line costs no copies of its own.
  struct TStatLine {
    std::string_view label;
    size_t valueEnd = 0;  // in values; the value starts where the line before ends
  };
  std::array<TStatLine, 6> lines;
  size_t count = 0;
  std::string values;
  values.reserve(96);
  auto add = [&](TLangKey key) {
    lines[count].label = LangVar(key).ValueRef(slot);
    lines[count].valueEnd = values.size();
    ++count;
  };
  AppendInt(values, s.Hands);
  add(lkStatsHandsDealt);
  if (s.FlopHands > 0) {
    AppendInt(values, s.Flops);
    if (s.Hands != s.FlopHands) {
      values += '/';
      AppendInt(values, s.FlopHands);
    }
    values += " (";
    values += Percent1(s.Flops, s.FlopHands);
    values += "%)";
    add(lkStatsFlopsSeen);
  }
  AppendInt(values, s.Wins);
  values += " (";
  values += Percent1(s.Wins, s.Hands);
  values += "%)";
  add(lkStatsPotsWon);
  values += FormatAmount(s.Net);
  add(lkStatsNetChips);
  values += FormatMinSec(s.StartTime == 0 ? 0 : MinutesSince(s.StartTime));
  add(lkStatsTime);
  AppendInt(values, s.RebuyCount);
  add(lkStatsRebuys);

  // The label ends at the line's first bar: one inside the label text starts the value.
  size_t widest = 0;
  std::array<size_t, 6> labelWidth{};
  std::array<size_t, 6> bar{};
  for (size_t i = 0; i < count; ++i) {
    bar[i] = std::min(lines[i].label.find('|'), lines[i].label.size());
    labelWidth[i] = Utf16Length(lines[i].label.substr(0, bar[i]));
    widest = std::max(widest, labelWidth[i]);
  }
  std::string items, aligned;
  items.reserve(256);
  items += "Line=[";
  size_t valueStart = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string_view label = lines[i].label;
    aligned.assign(label.substr(0, bar[i]));
    aligned.append(2 + widest - labelWidth[i], ' ');
    if (bar[i] < label.size()) {
      aligned.append(label.substr(bar[i] + 1));
      aligned += '|';
    }
    aligned.append(values, valueStart, lines[i].valueEnd - valueStart);
    valueStart = lines[i].valueEnd;
    if (i > 0) items += ',';
    AppendJSONString(items, aligned);
  }
  items += ']';
  p.Add("Command=\"PlayerStats\"");
  std::string table = "Table=";
  AppendJSONString(table, GameID());
  p.Add(std::move(table));
  p.Add("Type=\"R\"");
  std::string countLine = "Count=";
  AppendInt(countLine, static_cast<int64_t>(count));
  p.Add(std::move(countLine));
  p.Add(std::move(items));
  return p;
}

std::string TRingGame::GetInfoPacket(int slot) const {
  ReadGuard g(Lock());
  auto fill = [&](TLangKey key, std::initializer_list<std::string_view> values) {
    return FillPlaceholders(Text(key, slot), values);
  };
  auto permission = [&](const std::string& v) { return v.empty() ? Text(lkGameYes, slot) : v; };
  const TGameRules& game = ParseGameName(gameType_);
  const bool mixed = game.Mixed;
  std::vector<std::string> l;
  l.push_back(Text(lkGameTableName, slot) + "|" + gameID_);
  l.push_back(Text(lkGameType, slot) + "|" + Text(lkGameRingGame, slot));
  l.push_back(Text(lkGameGame, slot) + ":|" + GameTypeText(gameType_, slot));
  if (mixed)
    for (size_t i = 0; i < gameList_.size(); ++i)
      l.push_back("  " + IntToStr(static_cast<int64_t>(i) + 1) + ":|" +
                  GameTypeText(gameList_[i], slot));
  l.push_back(Text(lkGamePermissions, slot));
  l.push_back("  " + Text(lkGameVisible, slot) + "|" + permission(permVisible_));
  l.push_back("  " + Text(lkGamePlay, slot) + "|" +
              (password_.empty() ? permission(permPlay_) : Text(lkGamePassword, slot)));
  l.push_back("  " + Text(lkGameObserve, slot) + "|" +
              (privateGame_ ? Text(lkGamePassword, slot) : permission(permObserve_)));
  l.push_back("  " + Text(lkGamePlayerChat, slot) + "|" + permission(permPlayerChat_));
  l.push_back("  " + Text(lkGameObserverChat, slot) + "|" + permission(permObserverChat_));
  l.push_back(Text(lkGameSeats, slot) + "|" + IntToStr(seats_));
  l.push_back(Text(lkGameBuyIn, slot) + "|" +
              ApplyCurrencyMask(FormatAmount(buyInMin_) + " - " + FormatAmount(buyInMax_),
                                primaryCurrency_));
  if (mixed ? IsCapLimit(mixedList_) : game.CapLimit())
    l.push_back(Text(lkGameCapLimit, slot) + "|" + FormatAmount(capLimit_));
  const bool fixed = mixed ? AllLimit(mixedList_) : game.FixedLimit();
  if (fixed)
    l.push_back(Text(lkGameStakes, slot) + ":|" + FormatAmount(smallBet_) + "/" +
                FormatAmount(bigBet_));
  else if (game.SixPlus())
    l.push_back(Text(lkGameBlinds, slot) + "|0/0");
  else
    l.push_back(Text(lkGameBlinds, slot) + "|" + FormatAmount(smallBlind_) + "/" +
                FormatAmount(bigBlind_));
  if (ante_ > 0 && !anteAll_)
    l.push_back(Text(lkGameAnteRS, slot) + "|" + FormatAmount(ante_));
  else
    l.push_back(Text(lkGameAnte, slot) + ":|" + FormatAmount(ante_));
  if (bringIn_ > 0) l.push_back(Text(lkGameBringIn, slot) + "|" + FormatAmount(bringIn_));
  l.push_back(Text(lkGameSmallestChip, slot) + "|" + FormatAmount(smallestChip_));
  l.push_back(Text(lkGameStraddle, slot) + "|" + GameYesNoText(allowStraddle_, slot));
  std::string twice = GameYesNoText(runItTwice_, slot);
  if (runItTwice_ && SysVar(vtRunTwiceIcon).bValue()) twice += " + " + Text(lkGameIcon, slot);
  l.push_back(Text(lkGameRingRunTwice, slot) + "|" + twice);
  // Rake: one line per player count up to the last count where the rule changes.
  auto pct = [&](int players) { return rakePercent_[static_cast<size_t>(players - 2)]; };
  auto cap = [&](int players) { return rakeCap_[static_cast<size_t>(players - 2)]; };
  int c = 2;
  for (int k = 10; k >= 3; --k)
    if (pct(k - 1) != pct(k) || cap(k - 1) != cap(k)) {
      c = k;
      break;
    }
  if (c == 2 && pct(2) == 0) {
    l.push_back(Text(lkGameRake, slot) + "|" + Text(lkGameNone, slot));
  } else {
    l.push_back(Text(lkGameRake, slot));
    for (int i = 2; i <= c; ++i) {
      std::string count = IntToStr(i);
      if (i == c && c < 10) count += "+";
      const std::string value =
          cap(i) > 0 ? fill(lkGameRakePercent, {FormatAmount(pct(i)), FormatAmount(cap(i))})
                     : fill(lkGameRakePercentNoCap, {FormatAmount(pct(i))});
      l.push_back(fill(lkGameRakePlayers, {count}) + "|" + value);
    }
  }
  l.push_back(Text(lkGameTurnClock, slot) + "|" + fill(lkGameSeconds, {IntToStr(turnClock_)}));
  l.push_back(Text(lkGameTimeBank, slot) + "|" +
              (bankReset_ != 0
                   ? fill(lkGameTimeBankValues, {IntToStr(bankClock_), IntToStr(bankReset_)})
                   : fill(lkGameSeconds, {IntToStr(bankClock_)})));
  l.push_back(Text(lkGameDisProtect, slot) + "|" + fill(lkGameSeconds, {IntToStr(disconBank_)}));
  l.push_back(
      Text(lkGameMaxSitout, slot) + "|" +
      fill(sitoutRelaxed_ ? lkGameSitoutRelaxed : lkGameMinutes, {IntToStr(sitoutMinutes_)}));
  l.push_back(Text(lkGameRatholeWait, slot) + "|" +
              fill(lkGameMinutes, {IntToStr(ratholeMinutes_)}));
  if (SysVar(vtAllowDupeIPs).bValue())
    l.push_back(Text(lkGameDupeIPs, slot) + "|" + GameYesNoText(allowDupeIPs_, slot));

  std::vector<std::string> items;
  for (const std::string& line : AlignLines(l)) items.push_back(JSONString(line));
  TStringList p;
  p.Add("Command=" + JSONString("TableInfo"));
  p.Add("Table=" + JSONString(gameID_));
  p.Add("Type=" + JSONString(kRingType));
  p.Add("Desc=" + JSONString(description_));
  p.Add("Count=" + IntToStr(static_cast<int64_t>(items.size())));
  p.Add("Line=" + Array(items));
  return p.Text();
}

// ---- readers -------------------------------------------------------------------------

std::string TRingGame::GetTablePacket() const {
  {
    ReadGuard g(Lock());
    if (!packetPieces_->Stale) return tablePacket_;
  }
  WriteGuard g(Lock());
  TTablePacketPieces& pc = *packetPieces_;
  if (pc.Stale) {
    WriteTablePacket(pc, tablePacket_);
    pc.Stale = false;
  }
  return tablePacket_;
}

std::string TRingGame::GetLobbyPacket(int slot) const {
  ReadGuard g(Lock());
  if (slot < 0 || slot >= kRingSlots) slot = 0;
  return lobbyPacket_[static_cast<size_t>(slot)];
}

std::string TRingGame::GetPlayerPacket() const {
  ReadGuard g(Lock());
  return playerPacket_;
}

std::string TRingGame::GetPlayerInfo() const {
  ReadGuard g(Lock());
  return playerInfo_;
}

std::string TRingGame::GetWaitPacket() const {
  ReadGuard g(Lock());
  return waitPacket_.Text();
}

std::string TRingGame::GetBalancePacket() const {
  ReadGuard g(Lock());
  return BalancePacket.Text();
}

std::string TRingGame::GetHandNumber() const {
  ReadGuard g(Lock());
  return HandNumber.get();
}

// ---- short texts ---------------------------------------------------------------------

std::string TRingGame::GetStakesBanner() const {
  const TGameRules& game = CurrentGameRules();
  ReadGuard g(Lock());
  std::string s;
  if (game.FixedLimit())
    s = FormatAmountShort(smallBet_) + "/" + FormatAmountShort(bigBet_);
  else if (game.SixPlus())
    s = "0/0";
  else
    s = FormatAmountShort(smallBlind_) + "/" + FormatAmountShort(bigBlind_);
  const Currency ante = CurrentAnte();
  if (ante > 0) s += "/" + FormatAmountShort(ante);
  return s;
}

std::string TRingGame::ShortLimit() const { return std::string(CurrentGameRules().ShortLimit()); }

std::string TRingGame::ShortType() const {
  if (OnTableThread()) return View().ShortType;
  return std::string(CurrentGameRules().ShortType());
}

std::string TRingGame::ShortMix() const {
  ReadGuard g(Lock());
  if (!ParseGameName(gameType_).Mixed) return {};
  std::string s;
  for (const std::string& game : gameList_)
    if (const char letter = ParseGameName(game).MixLetter()) s += letter;
  return s;
}

void TRingGame::SendCapBanner(int seat) {
  if (seat < 1 || seat > kRingMaxSeats) return;
  const TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  Currency inPots = s.Bet;
  for (int p = 1; p <= kRingMaxPots; ++p) inPots += s.PotChips[1][static_cast<size_t>(p)];
  PlayerServices().SendTableCapBanner(s.Player.get(), GameID(), kRingType,
                                      FormatAmount(inPots) + "/" + FormatAmount(CapLimit()));
}

}  // namespace zr
