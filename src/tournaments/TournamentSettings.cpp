#include "tournaments/TournamentSettings.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

constexpr const char* kYesNo = "Yes|No";

// The single games of the game-name table without the cap-limit ones, in table order.
std::string TrnyMixPickList() {
  std::string s;
  for (int i = 0; i < kMixableGameCount; ++i) {
    if (GameRulesAt(i).CapLimit()) continue;
    if (!s.empty()) s += "|";
    s += GameTypeName(i);
  }
  return s;
}

std::string TrnyGamePickList() { return TrnyMixPickList() + "|Mixed"; }

// The rows LoadFrom and SaveTo copy, in the order the tournament's setters run.
template <class V, class S>
void CopiedRows(V& v, S& s) {
  CopyHeadRows(v, s);
  v.YesNo(s.Shootout, &TTournament::Shootout, &TTournament::SetShootout, false);
  CopyAccessHeadRows(v, s);
  v.Text(s.PermRegister, &TTournament::PermRegister, &TTournament::SetPermRegister);
  v.Text(s.PermUnregister, &TTournament::PermUnregister, &TTournament::SetPermUnregister);
  CopyAccessTailRows(v, s);
  v.Int(s.Seats, "Seats", &TTournament::SeatsPerTable, &TTournament::SetSeatsPerTable);
  v.Int(s.MaxEntrants, "MaxEntrants", &TTournament::MaxEntrants, &TTournament::SetMaxEntrants);
  v.YesNo(s.StartFull, &TTournament::StartFull, &TTournament::SetStartFull, true);
  v.YesNo(s.StartOnDemand, &TTournament::StartOnDemand, &TTournament::SetStartOnDemand, true);
  v.Int(s.StartNow, "StartMin", &TTournament::StartMin, &TTournament::SetStartMin);
  v.Int(s.StartCode, "StartCode", &TTournament::StartCode, &TTournament::SetStartCode);
  v.Text(s.StartTime, &TTournament::StartTime, &TTournament::SetStartTime);
  v.Int(s.StartTimeHold, "StartTimeHold", &TTournament::StartTimeHold,
        &TTournament::SetStartTimeHold);
  v.Int(s.RegMinutes, "RegMinutes", &TTournament::RegMinutes, &TTournament::SetRegMinutes);
  v.Int(s.LateRegMinutes, "LateRegMinutes", &TTournament::LateRegMinutes,
        &TTournament::SetLateRegMinutes);
  v.Int(s.LatePenalty, "LatePenalty", &TTournament::LatePenalty, &TTournament::SetLatePenalty);
  v.Int(s.MinPlayers, "MinPlayers", &TTournament::MinPlayers, &TTournament::SetMinPlayers);
  v.Int(s.RecurMinutes, "RecurMinutes", &TTournament::RecurMinutes, &TTournament::SetRecurMinutes);
  v.Int(s.ResetSeconds, "ResetSeconds", &TTournament::ResetSeconds, &TTournament::SetResetSeconds);
  v.Int(s.MaxRuns, "MaxRuns", &TTournament::MaxRuns, &TTournament::SetMaxRuns);
  v.Int(s.NoShowMinutes, "NoShowMinutes", &TTournament::NoShowMinutes,
        &TTournament::SetNoShowMinutes);
  v.YesNo(s.PrimaryCurrency, &TTournament::PrimaryCurrency, &TTournament::SetPrimaryCurrency, true);
  v.Amount(s.BuyIn, &TTournament::BuyIn, &TTournament::SetBuyIn);
  v.Amount(s.Bounty, &TTournament::Bounty, &TTournament::SetBounty);
  v.YesNo(s.PKOBounty, &TTournament::PKOBounty, &TTournament::SetPKOBounty, false);
  v.Amount(s.EntryFee, &TTournament::EntryFee, &TTournament::SetEntryFee);
  v.Text(s.Ticket, &TTournament::Ticket, &TTournament::SetTicket);
  v.YesNo(s.TicketRequired, &TTournament::TicketRequired, &TTournament::SetTicketRequired, false);
  v.YesNo(s.TicketFunded, &TTournament::TicketFunded, &TTournament::SetTicketFunded, false);
  v.Amount(s.PrizeBonus, &TTournament::PrizeBonus, &TTournament::SetPrizeBonus);
  v.Text(s.MultiplyBonus, &TTournament::MultiplyBonus, &TTournament::SetMultiplyBonus);
  v.Int(s.StartingChips, "StartingChips", &TTournament::StartingChips,
        &TTournament::SetStartingChips);
  v.Text(s.BonusTicket, &TTournament::BonusTicket, &TTournament::SetBonusTicket);
  v.Int(s.AddOnChips, "AddOnChips", &TTournament::AddOnChips, &TTournament::SetAddOnChips);
  CopyTurnClockRows(v, s);
  v.Int(s.LevelDuration, "LevelDuration", &TTournament::LevelDuration,
        &TTournament::SetLevelDuration);
  v.Int(s.RebuyLevels, "RebuyLevels", &TTournament::RebuyLevels, &TTournament::SetRebuyLevels);
  v.Int(s.RebuyThreshold, "Threshold", &TTournament::RebuyThreshold,
        &TTournament::SetRebuyThreshold);
  v.Int(s.MaxRebuys, "MaxRebuys", &TTournament::MaxRebuys, &TTournament::SetMaxRebuys);
  v.Amount(s.RebuyCost, &TTournament::RebuyCost, &TTournament::SetRebuyCost);
  v.Amount(s.RebuyFee, &TTournament::RebuyFee, &TTournament::SetRebuyFee);
  v.Int(s.MaxReentries, "MaxReentries", &TTournament::MaxReentries, &TTournament::SetMaxReentries);
  v.YesNo(s.CanResign, &TTournament::CanResign, &TTournament::SetCanResign, false);
  v.Int(s.BreakTime, "BreakTime", &TTournament::BreakTime, &TTournament::SetBreakTime);
  v.Int(s.BreakInterval, "BreakInterval", &TTournament::BreakInterval,
        &TTournament::SetBreakInterval);
  v.YesNo(s.BreakSync, &TTournament::BreakSync, &TTournament::SetBreakSync, false);
  v.Text(s.AutoChop, &TTournament::AutoChop, &TTournament::SetAutoChop);
  v.Int(s.PlayerChopMax, "PlayerChopMax", &TTournament::PlayerChopMax,
        &TTournament::SetPlayerChopMax);
  v.Int(s.BringInPercent, "BringInPercent", &TTournament::BringInPercent,
        &TTournament::SetBringInPercent);
  v.Text(s.Blinds, &TTournament::Blinds, &TTournament::SetBlinds);
  v.Text(s.Payout, &TTournament::Payout, &TTournament::SetPayout);
  v.YesNo(s.PayoutFractions, &TTournament::PayoutFractions, &TTournament::SetPayoutFractions, true);
  v.Text(s.PayoutTickets, &TTournament::PayoutTickets, &TTournament::SetPayoutTickets);
  v.YesNo(s.UnregLogout, &TTournament::UnregLogout, &TTournament::SetUnregLogout, false);
  v.Text(s.TableGraphic, &TTournament::TableGraphic, &TTournament::SetTableGraphic);
  v.Text(s.TableGraphicFinal, &TTournament::TableGraphicFinal, &TTournament::SetTableGraphicFinal);
  CopyLookTailRows(v, s);
}

}  // namespace

#define ZR_ROWS TTrnyRows
#define ZR_ROWS_OBJECT TTournament
#define ZR_ROWS_TABLE "tournaments/TournamentSettingsRows.inc"
#include "foundation/GameRowTable.inc"

// ---- tournament <-> rows -------------------------------------------------------------

std::string TournamentStatusText(const TTournament& t) {
  switch (t.GameStatus()) {
    case tsClosed:
      return "Offline";
    case tsClosing:
      return "Closing...";
    case tsRegistering:
      return "Registered: " + (t.PreRegPeriod() ? std::string("x") : IntToStr(t.WaitCount())) +
             " of " + IntToStr(t.MaxEntrants());
    case tsStarting:
      return "Starting: " + IntToStr(t.Entrants());
    case tsPaused:
      return "Paused: " + IntToStr(t.PlayersRemaining()) + " of " + IntToStr(t.Entrants());
    case tsPlaying:
      return std::string(t.LastGame() ? "*" : "") + "Playing: " + IntToStr(t.PlayersRemaining()) +
             " of " + IntToStr(t.Entrants());
    case tsResetting:
      return "Resetting";
    case tsSync:
    case tsBreak:
      break;
  }
  return {};
}

template <>
void TTrnySettings::LoadFrom(const TTournament& t) {
  Status.Value = TournamentStatusText(t);
  LoadRows(t, [this](auto& v) { CopiedRows(v, *this); });
}

template <>
void TTrnySettings::SaveTo(TTournament& t) const {
  SaveRows(t, [this](auto& v) { CopiedRows(v, *this); });
  t.SetLoadProblem("");
}

// ---- game-server start ---------------------------------------------------------------

std::string TournamentStartProblem(const TTournament& game) {
  std::string problem = game.LoadProblem();
  if (!problem.empty()) return problem;
  TTrnySettings s;
  s.LoadFrom(game);
  return s.Validate(true);
}

std::string ValidateAutoTournaments(std::vector<std::string>& heldBack) {
  for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
    if (!t->AutoStart()) continue;
    const std::string problem = TournamentStartProblem(*t);
    if (problem.empty()) continue;
    const std::string line = "Error in tournament " + t->GameID() + ": " + problem;
    TTrnySettings s;
    s.LoadFrom(*t);
    if (!t->LoadProblem().empty() || s.MissingFileOnly().empty()) return line;
    HoldBackFromStart(t->GameID(), line, heldBack);
  }
  return {};
}

int CountExpiredStartTimes(std::string_view now) {
  int count = 0;
  for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
    if (!t->AutoStart()) continue;
    const std::string start = t->StartTime();
    if (start != kNoStartTime && start < now) ++count;
  }
  return count;
}

int CountExpiredStartTimes() { return CountExpiredStartTimes(FormatDateTimeText(16, Now())); }

}  // namespace zr
