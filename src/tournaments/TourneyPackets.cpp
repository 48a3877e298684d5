#include "tournaments/TourneyPackets.h"
#include "platform/Seams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/GameList.h"
#include "tablecore/AlignLines.h"

namespace zr {

namespace {

std::string Text(TLangKey key, int slot) { return LangVar(key).Value(slot, false); }
std::string Fill(TLangKey key, int slot, std::initializer_list<std::string_view> values) {
  return FillPlaceholders(Text(key, slot), values);
}
std::string Str(std::string_view s) { return JSONString(s); }
std::string Flag(bool b) { return JSONString(YesNo(b)); }
std::string YesNoText(bool b, int slot) { return GameYesNoText(b, slot); }

std::string PadTo(std::string s, size_t width) {
  const size_t len = Utf16Length(s);
  if (len < width) s.append(width - len, ' ');
  return s;
}

bool IsMixed(const TTournament& t) { return ParseGameName(t.GameType()).Mixed; }

bool Playing(TTrnyStatus s) { return s == tsSync || s == tsBreak || s == tsPlaying; }

// Whole minutes since a tick, never negative.
int64_t MinutesSinceTick(uint32_t start) {
  if (start == 0) return 0;
  return static_cast<int64_t>(static_cast<uint32_t>(GetTickCount() - start) / 60000);
}

std::string RunTime(const TTournament& t) {
  const TTrnyStatus s = t.GameStatus();
  if (s < tsStarting || s > tsPlaying) return {};
  const int64_t m = MinutesSinceTick(t.TrnyStart());
  return IntToStr(m / 60) + ":" + ZeroPad2(m % 60);
}

std::string FinishedChips(const TTourneyPlayer& p) { return p.Removed ? "Removed" : "Finished"; }

}  // namespace

ZR_DEFINE_SEAM(ITourneyConsole, TNullTourneyConsole, TourneyConsole, BindTourneyConsole);

std::string SitAndGoFlag(const TTournament& t) {
  return YesNo((t.StartFull() || t.StartOnDemand()) && SysVar(vtSitAndGoTab).bValue());
}

std::string TourneyStatusText(const TTournament& t, int slot) {
  ReadGuard g(t.Lock());
  switch (t.GameStatus()) {
    case tsClosed:
      return Text(lkStatusOffline, slot);
    case tsClosing:
      return Text(lkStatusClosing, slot) + "...";
    case tsRegistering:
      if (t.StartTime() != kNoStartTime) return "Time";
      if (t.StartFull()) return Text(lkStatusStartsFull, slot);
      if (t.StartOnDemand()) return Fill(lkStatusStartsOnDemand, slot, {IntToStr(t.MinPlayers())});
      return Text(lkStatusStartsManual, slot);
    case tsStarting:
      return Text(lkStatusStarting, slot) + ": " + IntToStr(t.Entrants());
    case tsPaused:
      return Text(lkStatusPaused, slot);
    case tsResetting:
      return Text(lkStatusCompleteReset, slot);
    case tsSync:
    case tsBreak:
    case tsPlaying:
      return std::string(t.LastGame() ? "*" : "") + Text(lkStatusPlaying, slot) + ": " +
             IntToStr(static_cast<int64_t>(t.PlayerList.size())) + "/" + IntToStr(t.Entrants());
  }
  return {};
}

// ---- lobby line ----

void SetLobbyPacket(TTournament& t) {
  std::string id;
  {
    WriteGuard g(t.Lock());
    const int registered = t.Waiting.Count();
    id = t.GameID();
    const std::string sng = SitAndGoFlag(t);
    std::string startTime = LocalToUTCText(t.StartTime(), 16);
    if (startTime == kNoStartTime) startTime = "No";
    std::string password;
    if (!t.Password().empty())
      password = t.PrivateGame() ? "Yes+" : "Yes";
    else if (!t.PermRegister().empty())
      password = t.PermObserve().empty() ? "Perm" : "Perm+";
    else
      password = "No";
    for (int s = 0; s < kTrnySlots; ++s) {
      TStringList& p = t.LobbyPacket[static_cast<size_t>(s)];
      p.Clear();
      p.Add("ID=" + Str(id));
      p.Add("SnG=" + Str(sng));
      p.Add("Game=" + Str(GameTypeText(t.GameType(), s)));
      p.Add("GameIndex=" + IntToStr(GameTypeIndex(t.GameType())));
      p.Add("Primary=" + Flag(t.PrimaryCurrency()));
      p.Add("Shootout=" + Flag(t.Shootout()));
      p.Add("Buyin=" + FormatAmount(t.BuyIn()));
      p.Add("EntryFee=" + FormatAmount(t.EntryFee()));
      p.Add("Rebuy=" + Str(t.MaxRebuys() != 0 ? "+" + Text(lkGameR, s) : ""));
      p.Add("Reentry=" + Str(t.MaxReentries() != 0 ? "+" + Text(lkGameRE, s) : ""));
      std::string ticket;
      if (!t.Ticket().empty()) ticket = (t.TicketRequired() ? "+" : ",") + Text(lkGameT, s);
      p.Add("Ticket=" + Str(ticket));
      p.Add("TS=" + IntToStr(t.SeatsPerTable()));
      p.Add("PreReg=" + Flag(t.PreRegPeriod()));
      p.Add("Reg=" + IntToStr(registered));
      p.Add("Max=" + IntToStr(t.MaxEntrants()));
      p.Add("Starts=" + Str(TourneyStatusText(t, s)));
      p.Add("StartMin=" + IntToStr(t.StartMin()));
      p.Add("StartTime=" + Str(startTime));
      p.Add("StartCode=" + Flag(t.StartCode() > 0));
      p.Add("Running=" + Flag(Playing(t.GameStatus())));
      p.Add("Tables=" + IntToStr(t.Tables));
      p.Add("Password=" + Str(password));
      p.Add("VisPerm=" + Str(t.PermVisible()));
    }
  }
  TournamentsGUIQueue().QueueAdd("Ref", id);
  GameListManager().UpdateTournament(id);
}

// ---- information packet ----

namespace {

// Before a run: the payout table by entrants, and the payout tickets.
void AppendPayouts(std::vector<std::string>& out, const TTournament& t, int s) {
  const std::string column = Text(lkGameEntrantsColumn, s);
  out.push_back(column + "   " + Text(lkGamePayouts, s) + " (%)");
  for (const std::string& row : SplitString(t.Payout(), '|')) {
    std::vector<std::string> items;
    for (const std::string& item : SplitString(row, ',')) items.push_back(Trim(item));
    if (items.empty() || items[0].empty()) continue;
    const std::string range = items[0];
    const int64_t first = StrToInt64Def(Trim(range.substr(0, range.find('-'))), 0);
    if (first > t.MaxEntrants()) break;
    std::string line = PadTo(range, Utf16Length(column) + 2);
    for (size_t i = 1; i < items.size(); ++i) line += " " + items[i];
    out.push_back(line);
  }
  if (!Trim(t.PayoutTickets()).empty()) {
    out.push_back("");
    out.push_back(Text(lkGamePayoutTickets, s) + " " + t.PayoutTickets());
  }
}

// The blind levels, with each level's game in a mixed tournament.
void AppendLevels(std::vector<std::string>& out, const TTournament& t, int s) {
  const bool mixed = IsMixed(t);
  std::string header = PadTo(Text(lkGameLevel, s) + " ", 10) + Text(lkGameStakes, s) + " ";
  if (mixed) header = PadTo(header, 35) + Text(lkGameGame, s);
  out.push_back(header);
  const int games = std::max(t.GameList.Count(), 1);
  for (int level = 1; level <= t.MaxLevel; ++level) {
    const size_t i = static_cast<size_t>(level - 1);
    if (i >= t.BigBlinds.size() || i >= t.SmallBlinds.size() || i >= t.Antes.size()) break;
    const std::string game =
        t.GameList.Count() > 0 ? t.GameList[(level - 1) % games] : t.GameType();
    std::string line = PadTo(IntToStr(level), 10);
    if (ParseGameName(game).FixedLimit())
      line += IntToStr(t.BigBlinds[i]) + "/" + IntToStr(2 * static_cast<int64_t>(t.BigBlinds[i])) +
              "/" + IntToStr(t.Antes[i]) + " ";
    else
      line += IntToStr(t.SmallBlinds[i]) + "/" + IntToStr(t.BigBlinds[i]) + "/" +
              IntToStr(t.Antes[i]) + " ";
    if (mixed) line = PadTo(line, 35) + GameTypeText(game, s);
    out.push_back(line);
  }
}

std::vector<std::string> InfoLines(const TTournament& t, int s) {
  const bool primary = t.PrimaryCurrency();
  auto yes = [&](const std::string& v) { return v.empty() ? Text(lkGameYes, s) : v; };
  auto minutes = [&](int64_t m) { return Fill(lkGameMinutes, s, {IntToStr(m)}); };
  auto seconds = [&](int64_t m) { return Fill(lkGameSeconds, s, {IntToStr(m)}); };
  const bool password = !t.Password().empty();
  std::vector<std::string> l;
  l.push_back(Text(lkGameTournamentName, s) + "|" + t.GameID());
  std::string type = t.Shootout()            ? Text(lkGameShootout, s)
                     : t.MaxRebuys() != 0    ? Text(lkGameRebuy, s)
                     : t.MaxReentries() != 0 ? Text(lkGameReentry, s)
                                             : Text(lkGameFreezeout, s);
  l.push_back(Text(lkGameType, s) + "|" + type);
  l.push_back(Text(lkGameGame, s) + ":|" + GameTypeText(t.GameType(), s));
  if (IsMixed(t))
    for (int i = 0; i < t.GameList.Count(); ++i)
      l.push_back("  " + IntToStr(i + 1) + ":|" + GameTypeText(t.GameList[i], s));
  l.push_back(Text(lkGamePermissions, s));
  l.push_back("  " + Text(lkGameVisible, s) + "|" + yes(t.PermVisible()));
  l.push_back("  " + Text(lkGameRegister, s) + "|" +
              (password ? Text(lkGamePassword, s) : yes(t.PermRegister())));
  l.push_back("  " + Text(lkGameUnregister, s) + "|" +
              (password ? Text(lkGamePassword, s) : yes(t.PermUnregister())));
  l.push_back("  " + Text(lkGameObserve, s) + "|" +
              (t.PrivateGame() ? Text(lkGamePassword, s) : yes(t.PermObserve())));
  l.push_back("  " + Text(lkGamePlayerChat, s) + "|" + yes(t.PermPlayerChat()));
  l.push_back("  " + Text(lkGameObserverChat, s) + "|" + yes(t.PermObserverChat()));
  l.push_back(Text(lkGameMaxEntrants, s) + "|" + IntToStr(t.MaxEntrants()));
  l.push_back(Text(lkGameSeatsPerTable, s) + "|" + IntToStr(t.SeatsPerTable()));
  std::string buyIn =
      ApplyCurrencyMask(FormatAmount(t.BuyIn()) + "+" + FormatAmount(t.EntryFee()), primary);
  if (t.MaxRebuys() != 0)
    buyIn += "+" + Text(lkGameR, s);
  else if (t.MaxReentries() != 0)
    buyIn += "+" + Text(lkGameRE, s);
  l.push_back(Text(lkGameBuyIn, s) + "|" + buyIn);
  std::string bounty = ApplyCurrencyMask(FormatAmount(t.Bounty()), primary);
  if (t.Bounty() > 0 && t.PKOBounty()) bounty += " (" + Text(lkGamePKO, s) + ")";
  l.push_back(Text(lkGameBounty, s) + "|" + bounty);
  if (!t.Ticket().empty()) {
    l.push_back(Text(lkGameTicket, s) + "|" + t.Ticket());
    l.push_back(Text(lkGameTicketRequired, s) + "|" + YesNoText(t.TicketRequired(), s));
    l.push_back(Text(lkGameTicketFunded, s) + "|" + YesNoText(t.TicketFunded(), s));
  }
  if (t.RebuyLevels() > 0) {
    l.push_back(
        Text(lkGameRebuyFee, s) + "|" +
        ApplyCurrencyMask(FormatAmount(t.RebuyCost()) + "+" + FormatAmount(t.RebuyFee()), primary));
    if (t.MaxRebuys() != 0)
      l.push_back(Text(lkGameRebuyThreshold, s) + "|" + IntToStr(t.RebuyThreshold()));
    l.push_back(Text(lkGameRebuysMax, s) + "|" +
                (t.MaxRebuys() < 0 ? Text(lkGameUnlimited, s) : IntToStr(t.MaxRebuys())));
    l.push_back(Text(lkGameRebuyLevels, s) + "|" + IntToStr(t.RebuyLevels()));
    l.push_back(Text(lkGameAddOnChips, s) + "|" + IntToStr(t.AddOnChips()));
  }
  if (t.MaxReentries() > 0)
    l.push_back(Text(lkGameReentryMax, s) + "|" + IntToStr(t.MaxReentries()));
  l.push_back(Text(lkGameRegPeriod, s) + "|" +
              (t.RegMinutes() > 0 ? minutes(t.RegMinutes()) : Text(lkGameUnlimited, s)));
  l.push_back(Text(lkGameLateReg, s) + "|" +
              (t.LateRegMinutes() != 0 ? minutes(t.LateRegMinutes()) : Text(lkGameNo, s)));
  if (t.LatePenalty() > 0)
    l.push_back(Text(lkGameLatePenalty, s) + "|" + IntToStr(t.LatePenalty()));
  else if (t.LatePenalty() < 0)
    l.push_back(Text(lkGameLatePenalty, s) + "|" +
                Fill(lkGameLatePenaltyMin, s, {IntToStr(-static_cast<int64_t>(t.LatePenalty()))}));
  l.push_back(Text(lkGameICMChop, s) + "|" + IntToStr(t.PlayerChopMax()));
  l.push_back(Text(lkGameStartingChips, s) + "|" + IntToStr(t.StartingChips()));
  if (!t.BonusTicket().empty()) l.push_back(Text(lkGameBonusTicket, s) + "|" + t.BonusTicket());
  const bool atTime = t.StartTime() != kNoStartTime;
  std::string startAt = YesNoText(atTime, s);
  if (atTime && t.StartTimeHold() > 0) startAt += " (+" + minutes(t.StartTimeHold()) + ")";
  l.push_back(Text(lkGameStartAtTime, s) + "|" + startAt);
  if (atTime) l.push_back(Text(lkGameMinPlayers, s) + "|" + IntToStr(t.MinPlayers()));
  l.push_back(Text(lkGameStartWhenFull, s) + "|" + YesNoText(t.StartFull(), s));
  l.push_back(
      Text(lkGameStartOnDemand, s) + "|" +
      (t.StartOnDemand() ? Fill(lkGameRegs, s, {IntToStr(t.MinPlayers())}) : Text(lkGameNo, s)));
  l.push_back(Text(lkGameStartNowVotes, s) + "|" +
              (t.StartMin() != 0 ? IntToStr(t.StartMin()) : Text(lkGameNo, s)));
  l.push_back(Text(lkGameStartWithCode, s) + "|" + YesNoText(t.StartCode() != 0, s));
  l.push_back(Text(lkGameNoShowMinutes, s) + "|" + IntToStr(t.NoShowMinutes()));
  std::string bonus = FormatCurrency(primary, t.PrizeBonus());
  if (t.MultiplyBonus() == "Yes")
    bonus += " (" + Text(lkGamePerEntrant, s) + ")";
  else if (t.MultiplyBonus() == "Min")
    bonus += " (" + Text(lkGameGuaranteedMin, s) + ")";
  l.push_back(Text(lkGamePrizeBonus, s) + "|" + bonus);
  l.push_back(Text(lkGameTurnClock, s) + "|" + seconds(t.TurnClock()));
  l.push_back(Text(lkGameTimeBank, s) + "|" +
              (t.BankReset() != 0 ? Fill(lkGameTimeBankValues, s,
                                         {IntToStr(t.BankClock()), IntToStr(t.BankReset())})
                                  : seconds(t.BankClock())));
  l.push_back(Text(lkGameDisProtect, s) + "|" + seconds(t.DisconBank()));
  l.push_back(Text(lkGameLevelDuration, s) + "|" + minutes(t.LevelDuration()));
  std::string brk = Text(lkGameNo, s);
  if (t.BreakTime() != 0)
    brk = Fill(t.BreakSync() ? lkGameBreakSync : lkGameBreakInterval, s,
               {IntToStr(t.BreakTime()), IntToStr(t.BreakInterval())});
  l.push_back(Text(lkGameBreak, s) + "|" + brk);
  l.push_back(Text(lkGameUnregLogout, s) + "|" + YesNoText(t.UnregLogout(), s));
  l.push_back("");
  const TTrnyStatus status = t.GameStatus();
  const bool run = status >= tsStarting && status <= tsResetting;
  const std::vector<std::string> tickets = SplitPayoutTickets(t.PayoutTickets());
  if (run) {
    l.push_back(Text(lkGameEntrants, s) + "|" + IntToStr(t.Entrants()));
    l.push_back(Text(lkGameEntrantsLate, s) + "|" + IntToStr(t.LateEntrants()));
    if (t.NoShowCount() > 0)
      l.push_back(Text(lkGameRemoved, s) + "|" + IntToStr(t.NoShowCount()) + " (" +
                  Fill(lkGameChips, s, {IntToStr(t.NoShowChips())}) + ")");
    l.push_back(Text(lkGameRebuys, s) + "|" + IntToStr(t.RebuyCount()));
    l.push_back(Text(lkGameAddOns, s) + "|" + IntToStr(t.AddOnCount()));
    l.push_back(Text(lkGamePrizePool, s) + "|" + FormatCurrency(primary, t.PrizePool));
    l.push_back(Text(lkGamePlacesPaid, s) + "|" + IntToStr(t.PrizePlaces));
    for (int i = 1; i <= t.PrizePlaces && i <= kMaxPrizePlaces; ++i)
      l.push_back(Fill(lkGamePlace, s, {IntToStr(i)}) + "|" +
                  FormatCurrency(primary, t.Prizes[static_cast<size_t>(i)]));
    if (!tickets.empty()) {
      l.push_back("");
      l.push_back(Text(lkGameTicketsPaid, s) + "|" +
                  IntToStr(static_cast<int64_t>(tickets.size())));
      for (size_t i = 0; i < tickets.size(); ++i)
        l.push_back(Fill(lkGamePlace, s, {IntToStr(static_cast<int64_t>(i) + 1)}) + "|" +
                    tickets[i]);
    }
  }
  std::vector<std::string> out = AlignLines(l);
  if (!run) AppendPayouts(out, t, s);
  out.push_back("");
  AppendLevels(out, t, s);
  return out;
}

}  // namespace

void BuildTableInfo(TTournament& t, bool lock) {
  std::optional<WriteGuard> g;
  if (lock) g.emplace(t.Lock());
  for (int s = 0; s < kTrnySlots; ++s) {
    const std::vector<std::string> lines = InfoLines(t, s);
    std::string items = "[";
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) items += ",";
      items += JSONString(lines[i]);
    }
    items += "]";
    TStringList& p = t.InfoPacket[static_cast<size_t>(s)];
    p.Clear();
    p.Add("Command=" + Str("TableInfo"));
    p.Add("Table=");
    p.Add("Type=" + Str("T"));
    p.Add("Desc=" + Str(t.Description()));
    p.Add("Count=" + IntToStr(static_cast<int64_t>(lines.size())));
    p.Add("Line=" + items);
  }
}

// ---- player information ----

void BuildPlayerInfo(TTournament& t) {
  std::string id;
  {
    WriteGuard g(t.Lock());
    id = t.GameID();
    const std::string time = RunTime(t);
    const int64_t total = static_cast<int64_t>(t.PlayerList.size() + t.FinishedList.size());
    std::vector<std::string> names, tables, chips, ranks;
    t.PlayerRank.Clear();
    t.PlayerInfo.Clear();
    t.PlayerInfo.Add("Time=" + time);
    int i = 0;
    const TDateTime now = Now();
    for (size_t k = 0; k < t.PlayerList.size(); ++k) {
      const TTourneyPlayer& p = *t.PlayerList[k];
      const std::string n = IntToStr(++i);
      const std::string rank = IntToStr(static_cast<int64_t>(k) + 1);
      names.push_back(Str(p.Player));
      tables.push_back(IntToStr(p.TableNum));
      chips.push_back(IntToStr(p.LastChips));
      ranks.push_back(rank);
      t.PlayerRank.Add(p.Player + "=" + rank);
      int64_t away = 0;
      if (p.SitoutStart != 0) {
        const double m = (now - p.SitoutStart) * 1440.0;
        away = m > 0 ? static_cast<int64_t>(std::floor(m + 1e-9)) : 0;
      }
      t.PlayerInfo.Add("Player" + n + "=" + p.Player);
      t.PlayerInfo.Add("Table" + n + "=" + IntToStr(p.TableNum));
      t.PlayerInfo.Add("Seat" + n + "=" + IntToStr(p.SeatNum));
      t.PlayerInfo.Add("Chips" + n + "=" + IntToStr(p.LastChips));
      t.PlayerInfo.Add("Rebuys" + n + "=" + IntToStr(p.RebuyCount));
      t.PlayerInfo.Add("AddOns" + n + "=" + IntToStr(p.AddOnCount));
      t.PlayerInfo.Add("Rank" + n + "=" + rank);
      t.PlayerInfo.Add("NoShow" + n + "=" + YesNo(p.NoShow));
      t.PlayerInfo.Add("Away" + n + "=" + IntToStr(away));
    }
    for (const auto& fp : t.FinishedList) {
      const TTourneyPlayer& p = *fp;
      const std::string n = IntToStr(++i);
      const std::string rank = IntToStr(p.Place);
      names.push_back(Str(p.Player));
      tables.push_back(Str(""));
      chips.push_back(Str(FinishedChips(p)));
      ranks.push_back(rank);
      t.PlayerRank.Add(p.Player + "=" + rank);
      t.PlayerInfo.Add("Player" + n + "=" + p.Player);
      t.PlayerInfo.Add("Table" + n + "=0");
      t.PlayerInfo.Add("Seat" + n + "=0");
      t.PlayerInfo.Add("Chips" + n + "=" + FinishedChips(p));
      t.PlayerInfo.Add("Rebuys" + n + "=" + IntToStr(p.RebuyCount));
      t.PlayerInfo.Add("AddOns" + n + "=" + IntToStr(p.AddOnCount));
      t.PlayerInfo.Add("Rank" + n + "=" + rank);
      t.PlayerInfo.Add("NoShow" + n + "=" + YesNo(p.NoShow));
      t.PlayerInfo.Add("Away" + n + "=0");
    }
    t.PlayerInfo.Add("Count=" + IntToStr(total));
    auto array = [](const std::vector<std::string>& items) {
      return "[" + JoinStrings(items, ",") + "]";
    };
    t.PlayerPacket.Clear();
    t.PlayerPacket.Add("Command=" + Str("PlayerInfo"));
    t.PlayerPacket.Add("Table=" + Str(id));
    t.PlayerPacket.Add("Type=" + Str("T"));
    t.PlayerPacket.Add("SnG=" + Str(SitAndGoFlag(t)));
    t.PlayerPacket.Add("Time=" + Str(time));
    t.PlayerPacket.Add("Count=" + IntToStr(total));
    t.PlayerPacket.Add("Player=" + array(names));
    t.PlayerPacket.Add("TNum=" + array(tables));
    t.PlayerPacket.Add("Chips=" + array(chips));
    t.PlayerPacket.Add("Rank=" + array(ranks));

    int64_t largest = 0, smallest = 0, average = 0;
    if (!t.PlayerList.empty()) {
      largest = t.PlayerList.front()->LastChips;
      smallest = t.PlayerList.back()->LastChips;
      int64_t sum = 0;
      for (const auto& p : t.PlayerList) sum += p->LastChips;
      average = sum / static_cast<int64_t>(t.PlayerList.size());
    }
    t.SetStackLargest(static_cast<int32_t>(std::clamp<int64_t>(largest, INT32_MIN, INT32_MAX)));
    t.SetStackSmallest(static_cast<int32_t>(std::clamp<int64_t>(smallest, INT32_MIN, INT32_MAX)));
    t.SetStackAverage(static_cast<int32_t>(std::clamp<int64_t>(average, INT32_MIN, INT32_MAX)));

    int64_t levelSeconds = static_cast<int64_t>(t.LevelDuration()) * 60;
    if (t.LevelStart() != 0)
      levelSeconds -=
          static_cast<int64_t>(static_cast<uint32_t>(GetTickCount() - t.LevelStart()) / 1000);
    t.StatusInfo.Clear();
    t.StatusInfo.Add("Time=" + time);
    t.StatusInfo.Add("LevelNumber=" + IntToStr(t.Level()));
    t.StatusInfo.Add("LevelSeconds=" + IntToStr(std::max<int64_t>(levelSeconds, 0)));
    t.StatusInfo.Add("Entrants=" + IntToStr(t.Entrants()));
    t.StatusInfo.Add("LateRegs=" + IntToStr(t.LateEntrants()));
    t.StatusInfo.Add("Playing=" + IntToStr(static_cast<int64_t>(t.PlayerList.size())));
    t.StatusInfo.Add("Removed=" + IntToStr(t.NoShowCount()));
    t.StatusInfo.Add("Rebuys=" + IntToStr(t.RebuyCount()));
    t.StatusInfo.Add("AddOns=" + IntToStr(t.AddOnCount()));
    t.StatusInfo.Add("Smallest=" + IntToStr(smallest));
    t.StatusInfo.Add("Average=" + IntToStr(average));
    t.StatusInfo.Add("Largest=" + IntToStr(largest));
    t.StatusInfo.Add("Prizepool=" + FormatAmount(t.PrizePool));
    t.StatusInfo.Add("Payouts=" + IntToStr(t.PrizePlaces));
    for (int p = 1; p <= t.PrizePlaces && p <= kMaxPrizePlaces; ++p)
      t.StatusInfo.Add("Payout" + IntToStr(p) + "=" +
                       FormatAmount(t.Prizes[static_cast<size_t>(p)]));
    // The consoles get the list while it is held, so they never see an older one after it.
    TourneyConsole().BroadcastTournamentsPlaying(id, t.PlayerInfo);
  }
  GameListManager().UpdateTournamentPlayers(id);
}

// ---- registration list ----

void BuildWaitingPacket(TTournament& t, bool lock) {
  std::string id;
  TStringList waiting;
  {
    std::optional<WriteGuard> g;
    if (lock) g.emplace(t.Lock());
    id = t.GameID();
    std::vector<std::string> names;
    for (int i = 0; i < t.Waiting.Count(); ++i) {
      std::string name = t.Waiting.Names(i);
      if (t.Waiting.ValueFromIndex(i).starts_with("Yes")) name += " *";
      names.push_back(Str(name));
    }
    t.WaitPacket.Clear();
    t.WaitPacket.Add("Command=" + Str("Waiting"));
    t.WaitPacket.Add("Table=" + Str(id));
    t.WaitPacket.Add("Type=" + Str("T"));
    t.WaitPacket.Add("SnG=" + Str(SitAndGoFlag(t)));
    t.WaitPacket.Add("Count=" + IntToStr(t.Waiting.Count()));
    t.WaitPacket.Add("LateReg=" + Flag(t.LateRegPeriod()));
    t.WaitPacket.Add("Wait=[" + JoinStrings(names, ",") + "]");
    waiting = t.Waiting;
  }
  TourneyConsole().BroadcastTournamentsWaiting(id, waiting);
  GameListManager().UpdateTournamentWaiters(id);
}

}  // namespace zr
