// The packets a ring table prepares for its viewers, and the short game texts.
#include <algorithm>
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

// label + "|" + value lines: each "|" becomes two blanks and as many more as bring every
// value to the column of the longest label (positions counted in UTF-16 units). Lines
// without "|" stay as they are.
std::vector<std::string> AlignLines(const std::vector<std::string>& lines) {
  size_t widest = 0;
  for (const std::string& l : lines) {
    const size_t bar = l.find('|');
    if (bar != std::string::npos) widest = std::max(widest, Utf16Length(l.substr(0, bar)));
  }
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    const size_t bar = l.find('|');
    if (bar == std::string::npos) {
      out.push_back(l);
      continue;
    }
    const size_t pad = 2 + widest - Utf16Length(l.substr(0, bar));
    out.push_back(l.substr(0, bar) + std::string(pad, ' ') + l.substr(bar + 1));
  }
  return out;
}

std::string Percent1(int64_t part, int64_t whole) {
  if (whole == 0) return "0";
  return FormatFloatDecimals(1, static_cast<double>(part) / static_cast<double>(whole) * 100.0);
}

bool HasText(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}
bool BeginsWith(std::string_view s, std::string_view part) {
  return s.substr(0, part.size()) == part;
}

}  // namespace

// ---- table state ---------------------------------------------------------------------

bool TRingGame::RebuildAllowedHere() const { return !threadActive_ || OnTableThread(); }

void TRingGame::ServePendingPackets() {
  if (packetsPending_.exchange(false)) UpdatePackets();
}

// One JSON array built in place: the table packet is rebuilt at almost every step of a
// hand, so it appends items instead of collecting them first.
class ArrayText {
 public:
  explicit ArrayText(const char* name) : text_(name) {
    text_ += "=[";
    open_ = text_.size();
  }
  void Add(std::string_view item) {
    if (text_.size() > open_) text_ += ',';
    text_ += item;
  }
  void AddString(std::string_view text) {
    if (text_.size() > open_) text_ += ',';
    AppendJSONString(text_, text);
  }
  std::string Take() {
    text_ += ']';
    return std::move(text_);
  }

 private:
  std::string text_;
  size_t open_;
};

// The packet is rebuilt at almost every step of a hand but read only when it is sent or
// while the table waits: on the running table's thread a step only marks it, and the
// rebuild happens once before the next "Table" send or wait (FlushTablePacket).
void TRingGame::BuildTablePacket() {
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

void TRingGame::RebuildTablePacket() {
  WriteGuard g(Lock());
  const int n = std::clamp(seats_, 0, kRingMaxSeats);
  const bool stud = IsStudGame();
  const bool runTwiceIcon = SysVar(vtRunTwiceIcon).bValue();
  ArrayText avatar("Avatar"), avatarCrc("AvatarCrc"), player("Player"), title("Title"),
      level("Level"), custom("Custom"), realName("RealName"), gender("Gender"),
      location("Location"), action("Action"), chips("Chips"), time("Time"), away("Away"),
      bet("Bet"), twice("Twice"), bounty("Bounty");
  std::array<ArrayText, 7> cards = {ArrayText("Card1"), ArrayText("Card2"), ArrayText("Card3"),
                                    ArrayText("Card4"), ArrayText("Card5"), ArrayText("Card6"),
                                    ArrayText("Card7")};
  static const std::string empty = JSONString("");
  static const std::string yes = Flag(true), no = Flag(false);
  Currency total = 0;
  for (int s = 1; s <= n; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    total += seat.Bet;
    if (seat.Status.get() == ssEmpty) {
      for (ArrayText* v : {&avatar, &avatarCrc, &player, &title, &level, &custom, &realName,
                           &gender, &location, &chips, &away, &bet})
        v->Add(empty);
      action.Add("0");
      time.Add("0");
      bounty.Add("0");
      twice.Add(no);
      for (ArrayText& c : cards) c.Add(empty);
      continue;
    }
    avatar.Add(IntToStr(seat.Avatar));
    avatarCrc.AddString(seat.AvatarCrc);
    player.AddString(seat.Player.get());
    title.AddString(seat.Title);
    level.AddString(seat.Level);
    custom.AddString(seat.Custom);
    realName.AddString(seat.RealName);
    gender.AddString(seat.Gender);
    location.AddString(seat.Location);
    action.Add(IntToStr(seat.Action));
    chips.Add(FormatAmount(seat.Chips));
    time.Add(IntToStr(seat.TimeBank));
    away.Add(seat.SitoutStart == 0 ? empty
                                   : JSONString(FormatMinSec(MinutesSince(seat.SitoutStart))));
    bet.Add(FormatAmount(seat.Bet));
    twice.Add(runTwiceIcon && seat.RunTwice ? yes : no);
    bounty.Add("0");
    for (int k = 0; k < 7; ++k) {
      CardNumber c = seat.Cards[static_cast<size_t>(k)];
      const bool downCard = !stud || k == 0 || k == 1 || k == 6;
      if (c != cdNone && downCard && !seat.Show) c = cdFaceDown;
      cards[static_cast<size_t>(k)].Add(IntToStr(c));
    }
  }
  ArrayText pots("Pot");
  for (int p = 1; p <= kRingMaxPots; ++p) {
    pots.Add(FormatAmount(Pot[1][static_cast<size_t>(p)]));
    total += Pot[1][static_cast<size_t>(p)];
  }
  ArrayText board1("Board"), board2("Board2");
  for (int k = 0; k < 5; ++k) {
    board1.Add(IntToStr(Board[1][static_cast<size_t>(k)]));
    board2.Add(IntToStr(Board[2][static_cast<size_t>(k)]));
  }
  TStringList& p = tablePacket_;
  p.Clear();
  p.Add("Password=" + Flag(!password_.empty()));
  p.Add("Seats=" + IntToStr(seats_));
  p.Add("Dealer=" + IntToStr(Dealer));
  p.Add("Special=" + IntToStr(MixedChooser));
  p.Add("Turn=" + IntToStr(Turn));
  p.Add("Straddle=" + Flag(StraddleLive));
  p.Add("RunItTwice=" + Flag(runItTwice_));
  p.Add("Game=" + JSONString(ShortType()));
  for (ArrayText* v : {&avatar, &avatarCrc, &player, &title, &level, &custom, &realName, &gender,
                       &location, &action, &chips, &time, &away, &bet, &twice, &bounty})
    p.Add(v->Take());
  for (ArrayText& c : cards) p.Add(c.Take());
  p.Add(pots.Take());
  p.Add("Total=" + FormatAmount(total));
  p.Add(board1.Take());
  p.Add(board2.Take());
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
    const bool mixed = BeginsWith(gameType_, "Mixed");
    const bool fixed = mixed ? AllLimit(mixedList_) : BeginsWith(gameType_, "Limit");
    Currency lo, hi;
    if (fixed) {
      lo = smallBet_;
      hi = bigBet_;
    } else if (HasText(gameType_, "6+")) {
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
    for (int slot = 0; slot < kRingSlots; ++slot) {
      TStringList& p = lobbyPacket_[static_cast<size_t>(slot)];
      p.Clear();
      p.Add("ID=" + JSONString(gameID_));
      p.Add("Game=" + JSONString(GameTypeText(gameType_, slot)));
      p.Add("GameIndex=" + IntToStr(GameTypeIndex(gameType_)));
      p.Add("Primary=" + Flag(primaryCurrency_));
      p.Add("Seats=" + IntToStr(seats_));
      p.Add("StartCode=" + Flag(startCode_ > 0));
      p.Add("StakesLo=" + FormatAmount(lo));
      p.Add("StakesHi=" + FormatAmount(hi));
      p.Add("Ante=" + FormatAmount(ante_));
      p.Add("BuyinMin=" + FormatAmount(buyInMin_));
      p.Add("BuyinMax=" + FormatAmount(buyInMax_));
      p.Add("Players=" + IntToStr(players));
      p.Add("Waiting=" + IntToStr(Waiting.Count()));
      p.Add("Password=" + JSONString(password));
      p.Add("VisPerm=" + JSONString(permVisible_));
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
    const int n = std::clamp(seats_, 0, kRingMaxSeats);
    const bool netChips = SysVar(vtClientNetChips).bValue();
    std::vector<std::string> names, chips, nets;
    playerInfo_.Clear();
    int k = 0;
    for (int s = 1; s <= n; ++s) {
      const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
      if (!seat.HasPlayer()) continue;
      ++k;
      names.push_back(JSONString(seat.Player.get()));
      chips.push_back(FormatAmount(seat.Chips));
      nets.push_back(netChips ? FormatAmount(seat.Net) : JSONString(""));
      const std::string ks = IntToStr(k);
      playerInfo_.Add("Player" + ks + "=" + seat.Player.get());
      playerInfo_.Add("Seat" + ks + "=" + IntToStr(s));
      playerInfo_.Add("Chips" + ks + "=" + FormatAmount(seat.Chips));
      playerInfo_.Add("Net" + ks + "=" + FormatAmount(seat.Net));
      playerInfo_.Add("Away" + ks + "=" +
                      IntToStr(seat.SitoutStart == 0 ? 0 : MinutesSince(seat.SitoutStart)));
    }
    playerInfo_.Add("Count=" + IntToStr(k));
    TStringList& p = playerPacket_;
    p.Clear();
    p.Add("Command=" + JSONString("PlayerInfo"));
    p.Add("Table=" + JSONString(gameID_));
    p.Add("Type=" + JSONString(kRingType));
    p.Add("Count=" + IntToStr(k));
    p.Add("Player=" + Array(names));
    p.Add("Chips=" + Array(chips));
    p.Add("Net=" + Array(nets));
    LastPlayerInfo = Now();
  }
  NotifyPlayerInfo();
}

void TRingGame::NotifyPlayerInfo() {
  const std::string id = GameID();
  if (RingHooks().BroadcastRingGamesPlaying)
    RingHooks().BroadcastRingGamesPlaying(id, GetPlayerInfo());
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
  if (RingHooks().BroadcastRingGamesWaiting)
    RingHooks().BroadcastRingGamesWaiting(id, GetWaiting());
  PlayerServices().BroadcastGameWaiters(id, kRingType);
}

void TRingGame::BuildBalancePacket() {
  WriteGuard g(Lock());
  if (!RebuildAllowedHere()) {
    MarkPacketsPending();
    return;
  }
  const int n = std::clamp(seats_, 0, kRingMaxSeats);
  BalancePacket.Clear();
  for (int s = 1; s <= n; ++s) {
    const TRingGameSeat& seat = Seat[static_cast<size_t>(s)];
    if (seat.HasPlayer()) BalancePacket.Add(seat.Player.get() + "=" + FormatAmount(seat.Chips));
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
  std::vector<std::string> lines;
  lines.push_back(Text(lkStatsHandsDealt, slot) + "|" + IntToStr(s.Hands));
  if (s.FlopHands > 0) {
    std::string v = IntToStr(s.Flops);
    if (s.Hands != s.FlopHands) v += "/" + IntToStr(s.FlopHands);
    v += " (" + Percent1(s.Flops, s.FlopHands) + "%)";
    lines.push_back(Text(lkStatsFlopsSeen, slot) + "|" + v);
  }
  lines.push_back(Text(lkStatsPotsWon, slot) + "|" + IntToStr(s.Wins) + " (" +
                  Percent1(s.Wins, s.Hands) + "%)");
  lines.push_back(Text(lkStatsNetChips, slot) + "|" + FormatAmount(s.Net));
  lines.push_back(Text(lkStatsTime, slot) + "|" +
                  FormatMinSec(s.StartTime == 0 ? 0 : MinutesSince(s.StartTime)));
  lines.push_back(Text(lkStatsRebuys, slot) + "|" + IntToStr(s.RebuyCount));
  std::vector<std::string> items;
  for (const std::string& l : AlignLines(lines)) items.push_back(JSONString(l));
  p.Add("Command=" + JSONString("PlayerStats"));
  p.Add("Table=" + JSONString(GameID()));
  p.Add("Type=" + JSONString(kRingType));
  p.Add("Count=" + IntToStr(static_cast<int64_t>(items.size())));
  p.Add("Line=" + Array(items));
  return p;
}

std::string TRingGame::GetInfoPacket(int slot) const {
  ReadGuard g(Lock());
  auto fill = [&](TLangKey key, std::initializer_list<std::string_view> values) {
    return FillPlaceholders(Text(key, slot), values);
  };
  auto permission = [&](const std::string& v) { return v.empty() ? Text(lkGameYes, slot) : v; };
  const bool mixed = BeginsWith(gameType_, "Mixed");
  const std::string games = mixed ? mixedList_ : gameType_;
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
  if (IsCapLimit(games)) l.push_back(Text(lkGameCapLimit, slot) + "|" + FormatAmount(capLimit_));
  const bool fixed = mixed ? AllLimit(mixedList_) : BeginsWith(gameType_, "Limit");
  if (fixed)
    l.push_back(Text(lkGameStakes, slot) + ":|" + FormatAmount(smallBet_) + "/" +
                FormatAmount(bigBet_));
  else if (HasText(gameType_, "6+"))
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
  ReadGuard g(Lock());
  return tablePacket_.Text();
}

std::string TRingGame::GetLobbyPacket(int slot) const {
  ReadGuard g(Lock());
  if (slot < 0 || slot >= kRingSlots) slot = 0;
  return lobbyPacket_[static_cast<size_t>(slot)].Text();
}

std::string TRingGame::GetPlayerPacket() const {
  ReadGuard g(Lock());
  return playerPacket_.Text();
}

std::string TRingGame::GetPlayerInfo() const {
  ReadGuard g(Lock());
  return playerInfo_.Text();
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
  const std::string game = CurrentGame();
  ReadGuard g(Lock());
  std::string s;
  if (BeginsWith(game, "Limit"))
    s = FormatAmountShort(smallBet_) + "/" + FormatAmountShort(bigBet_);
  else if (HasText(game, "6+"))
    s = "0/0";
  else
    s = FormatAmountShort(smallBlind_) + "/" + FormatAmountShort(bigBlind_);
  const Currency ante = CurrentAnte();
  if (ante > 0) s += "/" + FormatAmountShort(ante);
  return s;
}

std::string TRingGame::ShortLimit() const {
  const std::string game = CurrentGame();
  if (BeginsWith(game, "Limit")) return "fixed";
  if (BeginsWith(game, "Pot")) return "pot";
  if (BeginsWith(game, "No")) return "no";
  if (BeginsWith(game, "Cap")) return "cap";
  return {};
}

std::string TRingGame::ShortType() const {
  const int i = GameTypeIndex(CurrentGame());
  if (i >= 0 && i <= 6) return "holdem";
  if (i >= 7 && i <= 14) return "omaha";
  if (i >= 15 && i <= 22) return "omaha5";
  if (i >= 23 && i <= 30) return "omaha6";
  if (i >= 31 && i <= 38) return "omaha5";
  if (i == 39) return "razz";
  if (i == 40 || i == 41) return "stud";
  return "error";
}

std::string TRingGame::ShortMix() const {
  ReadGuard g(Lock());
  if (!BeginsWith(gameType_, "Mixed")) return {};
  std::string s;
  for (const std::string& game : gameList_) {
    const std::string lower = AsciiLower(game);
    if (HasText(lower, "hold"))
      s += "h";
    else if (HasText(lower, "omaha") || HasText(lower, "courchevel"))
      s += "o";
    else if (HasText(lower, "razz"))
      s += "r";
    else if (HasText(lower, "stud"))
      s += "s";
  }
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
