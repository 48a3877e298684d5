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
    const std::string_view name = GameTypeName(i);
    if (name.starts_with("Cap Limit")) continue;
    if (!s.empty()) s += "|";
    s += name;
  }
  return s;
}

std::string TrnyGamePickList() { return TrnyMixPickList() + "|Mixed"; }

int64_t StrictNumber(const TTrnyProp& row, const std::string& name, int64_t lo, int64_t hi) {
  int64_t v;
  if (!TryStrToInt64(Trim(row.Value), v) || v < lo || v > hi)
    throw std::invalid_argument("'" + row.Value + "' is not a valid integer value for " + name);
  return v;
}

int32_t StrictInt(const TTrnyProp& row, const std::string& name) {
  return static_cast<int32_t>(StrictNumber(row, name, INT32_MIN, INT32_MAX));
}

}  // namespace

TTrnySettings::TTrnySettings()
    :
#define ZR_TRNY_ROW(member, listName, adminKey, label, type, def, pick, grid, api, help) \
  member(type, adminKey, label, def, pick, help),
#include "tournaments/TournamentSettingsRows.inc"
#undef ZR_TRNY_ROW
      Status(ptStr, "trnyGameStatus", "Status", "", "", "") {
  const TRowNames names[] = {
#define ZR_TRNY_ROW(member, listName, adminKey, label, type, def, pick, grid, api, help) \
  {&member, listName, grid, api},
#include "tournaments/TournamentSettingsRows.inc"
#undef ZR_TRNY_ROW
  };
  FileRows(names, &GameID, &Status);
}

void TTrnySettings::FromJSON(std::string_view json) {
  ResetDefaults();
  const TStringList pairs = ParseJSONObject(json);
  for (const auto& [name, row] : PropertyList) {
    const int i = pairs.IndexOfName(name);
    if (i >= 0) row->Value = pairs.ValueFromIndex(i);
  }
}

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

void TTrnySettings::LoadFrom(const TTournament& t) {
  Status.Value = TournamentStatusText(t);
  auto yn = [](bool b) { return YesNo(b); };
  auto n = [](int64_t v) { return IntToStr(v); };
  auto amt = [](Currency v) { return FormatAmount(v); };
  GameID.Value = t.GameID();
  Creator.Value = t.Creator();
  Description.Value = t.Description();
  AutoStart.Value = yn(t.AutoStart());
  GameType.Value = t.GameType();
  MixedList.Value = t.MixedList();
  Shootout.Value = yn(t.Shootout());
  Password.Value = t.Password();
  PrivateGame.Value = yn(t.PrivateGame());
  PermVisible.Value = t.PermVisible();
  PermRegister.Value = t.PermRegister();
  PermUnregister.Value = t.PermUnregister();
  PermObserve.Value = t.PermObserve();
  PermPlayerChat.Value = t.PermPlayerChat();
  PermObserverChat.Value = t.PermObserverChat();
  SuspendChatAllIn.Value = yn(t.SuspendChatAllIn());
  Seats.Value = n(t.SeatsPerTable());
  MaxEntrants.Value = n(t.MaxEntrants());
  StartFull.Value = yn(t.StartFull());
  StartOnDemand.Value = yn(t.StartOnDemand());
  StartNow.Value = n(t.StartMin());
  StartCode.Value = n(t.StartCode());
  StartTime.Value = t.StartTime();
  StartTimeHold.Value = n(t.StartTimeHold());
  RegMinutes.Value = n(t.RegMinutes());
  LateRegMinutes.Value = n(t.LateRegMinutes());
  LatePenalty.Value = n(t.LatePenalty());
  MinPlayers.Value = n(t.MinPlayers());
  RecurMinutes.Value = n(t.RecurMinutes());
  ResetSeconds.Value = n(t.ResetSeconds());
  MaxRuns.Value = n(t.MaxRuns());
  NoShowMinutes.Value = n(t.NoShowMinutes());
  PrimaryCurrency.Value = yn(t.PrimaryCurrency());
  BuyIn.Value = amt(t.BuyIn());
  Bounty.Value = amt(t.Bounty());
  PKOBounty.Value = yn(t.PKOBounty());
  EntryFee.Value = amt(t.EntryFee());
  Ticket.Value = t.Ticket();
  TicketRequired.Value = yn(t.TicketRequired());
  TicketFunded.Value = yn(t.TicketFunded());
  PrizeBonus.Value = amt(t.PrizeBonus());
  MultiplyBonus.Value = t.MultiplyBonus();
  StartingChips.Value = n(t.StartingChips());
  BonusTicket.Value = t.BonusTicket();
  AddOnChips.Value = n(t.AddOnChips());
  TurnClock.Value = n(t.TurnClock());
  TurnWarning.Value = n(t.TurnWarning());
  BankClock.Value = n(t.BankClock());
  BankSync.Value = yn(t.BankSync());
  BankReset.Value = n(t.BankReset());
  DisconBank.Value = n(t.DisconBank());
  LevelDuration.Value = n(t.LevelDuration());
  RebuyLevels.Value = n(t.RebuyLevels());
  RebuyThreshold.Value = n(t.RebuyThreshold());
  MaxRebuys.Value = n(t.MaxRebuys());
  RebuyCost.Value = amt(t.RebuyCost());
  RebuyFee.Value = amt(t.RebuyFee());
  MaxReentries.Value = n(t.MaxReentries());
  CanResign.Value = yn(t.CanResign());
  BreakTime.Value = n(t.BreakTime());
  BreakInterval.Value = n(t.BreakInterval());
  BreakSync.Value = yn(t.BreakSync());
  AutoChop.Value = t.AutoChop();
  PlayerChopMax.Value = n(t.PlayerChopMax());
  BringInPercent.Value = n(t.BringInPercent());
  Blinds.Value = t.Blinds();
  Payout.Value = t.Payout();
  PayoutFractions.Value = yn(t.PayoutFractions());
  PayoutTickets.Value = t.PayoutTickets();
  UnregLogout.Value = yn(t.UnregLogout());
  TableGraphic.Value = t.TableGraphic();
  TableGraphicFinal.Value = t.TableGraphicFinal();
  TableColorOn.Value = t.TableColorOn();
  TableColorOff.Value = t.TableColorOff();
  Note.Value = t.Note();
}

void TTrnySettings::SaveTo(TTournament& t) const {
  auto yn = [](const TTrnyProp& r, bool def) { return ParseYesNo(r.Value, def); };
  auto amount = [](const TTrnyProp& r) { return ParseAmount(r.Value, 0); };
  // Every whole number first: a row that is not one stops the copy before anything changed.
  const int32_t seats = StrictInt(Seats, "Seats");
  const int32_t maxEntrants = StrictInt(MaxEntrants, "MaxEntrants");
  const int32_t startMin = StrictInt(StartNow, "StartMin");
  const int32_t startCode = StrictInt(StartCode, "StartCode");
  const int32_t startTimeHold = StrictInt(StartTimeHold, "StartTimeHold");
  const int32_t regMinutes = StrictInt(RegMinutes, "RegMinutes");
  const int32_t lateRegMinutes = StrictInt(LateRegMinutes, "LateRegMinutes");
  const int32_t latePenalty = StrictInt(LatePenalty, "LatePenalty");
  const int32_t minPlayers = StrictInt(MinPlayers, "MinPlayers");
  const int32_t recurMinutes = StrictInt(RecurMinutes, "RecurMinutes");
  const int32_t resetSeconds = StrictInt(ResetSeconds, "ResetSeconds");
  const int32_t maxRuns = StrictInt(MaxRuns, "MaxRuns");
  const int32_t noShowMinutes = StrictInt(NoShowMinutes, "NoShowMinutes");
  const int32_t startingChips = StrictInt(StartingChips, "StartingChips");
  const int32_t addOnChips = StrictInt(AddOnChips, "AddOnChips");
  const int32_t turnClock = StrictInt(TurnClock, "TurnClock");
  const int32_t turnWarning = StrictInt(TurnWarning, "TurnWarning");
  const int32_t bankClock = StrictInt(BankClock, "BankClock");
  const int32_t bankReset = StrictInt(BankReset, "BankReset");
  const int32_t disconBank = StrictInt(DisconBank, "DisconBank");
  const auto levelDuration =
      static_cast<uint32_t>(StrictNumber(LevelDuration, "LevelDuration", 0, UINT32_MAX));
  const int32_t rebuyLevels = StrictInt(RebuyLevels, "RebuyLevels");
  const int32_t threshold = StrictInt(RebuyThreshold, "Threshold");
  const int32_t maxRebuys = StrictInt(MaxRebuys, "MaxRebuys");
  const int32_t maxReentries = StrictInt(MaxReentries, "MaxReentries");
  const int32_t breakTime = StrictInt(BreakTime, "BreakTime");
  const int32_t breakInterval = StrictInt(BreakInterval, "BreakInterval");
  const int32_t playerChopMax = StrictInt(PlayerChopMax, "PlayerChopMax");
  const int32_t bringInPercent = StrictInt(BringInPercent, "BringInPercent");

  t.SetGameID(GameID.Value);
  t.SetCreator(Creator.Value);
  t.SetDescription(Description.Value);
  t.SetAutoStart(yn(AutoStart, true));
  t.SetGameType(GameType.Value);
  t.SetMixedList(NormalizeMixedList(MixedList.Value));  // after GameType: its fallback
  t.SetShootout(yn(Shootout, false));
  t.SetPassword(Password.Value);
  t.SetPrivateGame(yn(PrivateGame, false));
  t.SetPermVisible(PermVisible.Value);
  t.SetPermRegister(PermRegister.Value);
  t.SetPermUnregister(PermUnregister.Value);
  t.SetPermObserve(PermObserve.Value);
  t.SetPermPlayerChat(PermPlayerChat.Value);
  t.SetPermObserverChat(PermObserverChat.Value);
  t.SetSuspendChatAllIn(yn(SuspendChatAllIn, false));
  t.SetSeatsPerTable(seats);
  t.SetMaxEntrants(maxEntrants);
  t.SetStartFull(yn(StartFull, true));
  t.SetStartOnDemand(yn(StartOnDemand, true));
  t.SetStartMin(startMin);
  t.SetStartCode(startCode);
  t.SetStartTime(StartTime.Value);
  t.SetStartTimeHold(startTimeHold);
  t.SetRegMinutes(regMinutes);
  t.SetLateRegMinutes(lateRegMinutes);
  t.SetLatePenalty(latePenalty);
  t.SetMinPlayers(minPlayers);
  t.SetRecurMinutes(recurMinutes);
  t.SetResetSeconds(resetSeconds);
  t.SetMaxRuns(maxRuns);
  t.SetNoShowMinutes(noShowMinutes);
  t.SetPrimaryCurrency(yn(PrimaryCurrency, true));
  t.SetBuyIn(amount(BuyIn));
  t.SetBounty(amount(Bounty));
  t.SetPKOBounty(yn(PKOBounty, false));
  t.SetEntryFee(amount(EntryFee));
  t.SetTicket(Ticket.Value);
  t.SetTicketRequired(yn(TicketRequired, false));
  t.SetTicketFunded(yn(TicketFunded, false));
  t.SetPrizeBonus(amount(PrizeBonus));
  t.SetMultiplyBonus(MultiplyBonus.Value);
  t.SetStartingChips(startingChips);
  t.SetBonusTicket(BonusTicket.Value);
  t.SetAddOnChips(addOnChips);
  t.SetTurnClock(turnClock);
  t.SetTurnWarning(turnWarning);
  t.SetBankClock(bankClock);
  t.SetBankSync(yn(BankSync, true));
  t.SetBankReset(bankReset);
  t.SetDisconBank(disconBank);
  t.SetLevelDuration(levelDuration);
  t.SetRebuyLevels(rebuyLevels);
  t.SetRebuyThreshold(threshold);
  t.SetMaxRebuys(maxRebuys);
  t.SetRebuyCost(amount(RebuyCost));
  t.SetRebuyFee(amount(RebuyFee));
  t.SetMaxReentries(maxReentries);
  t.SetCanResign(yn(CanResign, false));
  t.SetBreakTime(breakTime);
  t.SetBreakInterval(breakInterval);
  t.SetBreakSync(yn(BreakSync, false));
  t.SetAutoChop(AutoChop.Value);
  t.SetPlayerChopMax(playerChopMax);
  t.SetBringInPercent(bringInPercent);
  t.SetBlinds(Blinds.Value);
  t.SetPayout(Payout.Value);
  t.SetPayoutFractions(yn(PayoutFractions, true));
  t.SetPayoutTickets(PayoutTickets.Value);
  t.SetUnregLogout(yn(UnregLogout, false));
  t.SetTableGraphic(TableGraphic.Value);
  t.SetTableGraphicFinal(TableGraphicFinal.Value);
  t.SetTableColorOn(TableColorOn.Value);
  t.SetTableColorOff(TableColorOff.Value);
  t.SetNote(Note.Value);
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

std::string ValidateAutoTournaments() {
  for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
    if (!t->AutoStart()) continue;
    const std::string problem = TournamentStartProblem(*t);
    if (!problem.empty()) return "Error in tournament " + t->GameID() + ": " + problem;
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
