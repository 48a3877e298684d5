// TTrnySettings::Validate: the rules a definition must pass before the director may run it,
// tested in a fixed order; the first that fails gives the answer.
#include <cstdint>
#include <cstdlib>

#include "foundation/AmountRules.h"
#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "tournaments/TournamentSettings.h"

namespace zr {

namespace {

constexpr Currency kBillion = 1000000000LL * kCurrencyUnit;
constexpr std::string_view kNoStart = "0000-00-00 00:00";

// Every level of the schedule names an ante other than 0: the text after the second "/"
// of each ","-separated level (after the first "/" when there is only one).
bool AntesInEveryLevel(const std::string& blinds) {
  if (blinds.empty()) return false;
  for (const std::string& level : SplitString(blinds, ',')) {
    const size_t first = level.find('/');
    std::string rest = first == std::string::npos ? level : level.substr(first + 1);
    const size_t second = rest.find('/');
    if (second != std::string::npos) rest = rest.substr(second + 1);
    if (StrToIntDef(Trim(rest.substr(0, 99)), 0) == 0) return false;
  }
  return true;
}

}  // namespace

int TourneySeatLimit(const std::string& game) { return ParseGameName(game).MaxSeats(); }

template <>
std::string TTrnySettings::Validate(bool strict) const {
  auto num = [](const TPropRow& r, int def = -1) { return StrToIntDef(Trim(r.Value), def); };
  auto amt = [](const TPropRow& r) { return RuleAmount(r.Value, -kCurrencyUnit); };
  auto on = [](const TPropRow& r, bool def) { return ParseYesNo(r.Value, def); };
  auto enabled = [](const TPropRow& r) { return r.Value != "No"; };
  auto set = [](const TPropRow& r) { return !Trim(r.Value).empty(); };

  const int seats = num(Seats);
  const int maxEntrants = num(MaxEntrants);
  const int startMin = num(StartNow);
  const int startCode = num(StartCode);
  const int minPlayers = num(MinPlayers);
  const int recurMinutes = num(RecurMinutes);
  const int resetSeconds = num(ResetSeconds);
  const int maxRuns = num(MaxRuns);
  const int noShowMinutes = num(NoShowMinutes);
  const int rebuyLevels = num(RebuyLevels);
  const int threshold = num(RebuyThreshold);
  const int maxReentries = num(MaxReentries);
  const int bringIn = num(BringInPercent);
  const int startingChips = num(StartingChips);
  const int addOnChips = num(AddOnChips);
  // -1 is a valid registration period, so a text that is no number must read as another
  // value; it would otherwise pass here and then fail the copy into the tournament.
  const int regMinutes = num(RegMinutes, -2);
  const int lateRegMinutes = num(LateRegMinutes);
  const int levelDuration = num(LevelDuration);
  const int breakTime = num(BreakTime);
  const int breakInterval = num(BreakInterval);
  const int startTimeHold = num(StartTimeHold);
  const int playerChopMax = num(PlayerChopMax);
  const int maxRebuys = num(MaxRebuys, -2);
  const int latePenalty = num(LatePenalty, -999999);
  const Currency buyIn = amt(BuyIn);
  const Currency entryFee = amt(EntryFee);
  const Currency bounty = amt(Bounty);
  const Currency prizeBonus = amt(PrizeBonus);
  const Currency rebuyCost = amt(RebuyCost);
  const Currency rebuyFee = amt(RebuyFee);
  const bool payoutFractions = on(PayoutFractions, true);
  const bool breakSync = on(BreakSync, false);
  const bool privateGame = on(PrivateGame, false);
  const bool shootout = on(Shootout, false);
  const bool pkoBounty = on(PKOBounty, false);
  const bool ticketRequired = on(TicketRequired, false);
  const bool ticketFunded = on(TicketFunded, false);
  const bool startFull = enabled(StartFull);
  const bool startOnDemand = enabled(StartOnDemand);
  const bool autoChop = enabled(AutoChop);
  const bool ticketSet = set(Ticket);
  const bool payoutTicketsSet = set(PayoutTickets);

  // Game classes: the record of a game type spelled exactly as the catalogue spells it (any
  // other spelling has no class and is refused by its pick list), and for a mixed
  // tournament the records of its list's games.
  const std::string& id = GameID.Value;
  const std::string& game = GameType.Value;
  const std::string list = NormalizeMixedList(MixedList.Value);
  const bool mixed = game == "Mixed";
  const int mixedCount = CountCommaItems(list);
  const TGameRules* rules = mixed ? nullptr : ExactGameRules(game);
  auto single = [&](TGameFact fact) { return rules && (rules->*fact)(); };
  auto listed = [&](TGameFact fact) { return mixed && AnyListedGame(list, fact); };
  auto any = [&](TGameFact fact) { return single(fact) || listed(fact); };
  const bool anteGame = single(&TGameRules::AnteRequired);
  const bool stud = any(&TGameRules::Stud);
  const bool omaha5 = any(&TGameRules::Omaha5);
  const bool omaha6 = any(&TGameRules::Omaha6);
  const bool courchevel = any(&TGameRules::Courchevel);
  auto whole = [](Currency a) { return a % kCurrencyUnit == 0; };

  if (anteGame && !AntesInEveryLevel(Blinds.Value))
    return "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games";
  if (id != Trim(id)) return "Tournament name cannot have leading or trailing spaces";
  if (Trim(id).empty()) return "No tournament name specified";
  if (Trim(id) == "*") return "Invalid tournament name specified";
  if (Utf16Length(id) > 40) return "Tournament name cannot exceed 40 characters in length";
  if (Password.Value.empty() && privateGame)
    return "Private setting must be \"No\" if password is blank";
  if (!Password.Value.empty() && (!PermRegister.Value.empty() || !PermUnregister.Value.empty()))
    return "Register/unregister permissions must be blank if password is set";
  if (!PermObserve.Value.empty() && PermRegister.Value.empty())
    return "Observe permission must be blank if register permission is blank";
  if (!ValidToken(PermVisible.Value, true)) return "Invalid visible permission";
  if (!ValidToken(PermRegister.Value, true)) return "Invalid register permission";
  if (!ValidToken(PermUnregister.Value, true)) return "Invalid unregister permission";
  if (!ValidToken(PermObserve.Value, true)) return "Invalid observe permission";
  if (!ValidToken(PermPlayerChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(PermObserverChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(Ticket.Value, false))
    return "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (!ValidToken(BonusTicket.Value, false))
    return "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (shootout && !BonusTicket.Value.empty())
    return "Bonus ticket not allowed in shootout tournament";
  if (!ticketSet && ticketRequired) return "Ticket Required must be No when Ticket is blank";
  if (!ticketSet && ticketFunded) return "Ticket Funded must be No when Ticket is blank";
  if (Utf16Length(Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf16Length(Note.Value) > 500) return "Note cannot exceed 500 characters";
  if (mixed && mixedCount < 2)
    return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  if (!mixed && mixedCount > 0)
    return "Mixed property must be blank when Game type is not set to Mixed";
  if (!InPickList(game, GameType.PickList)) return "Invalid Game Type specified";
  if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
  if (maxEntrants % seats != 0)
    return "Max entrants must be a multiple of the seats per table setting";
  if (shootout && maxEntrants < 2 * seats)
    return "Max entrants cannot be less than twice the seats per table setting for shootout format";
  if (maxEntrants > 100 * seats)
    return "Max entrants cannot exceed 100 times seats per table setting";
  if (stud && seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (omaha5 && seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (omaha6 && seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (courchevel && seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
  if (startMin < 0 || startMin > seats) return "The Start Now count cannot exceed the Seat count";
  if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
  if (!ValidDateTimeText(StartTime.Value)) return "Start time must in the form: YYYY-MM-DD HH:MM";
  if (startTimeHold < 0 || startTimeHold > 30)
    return "Start time hold must be a number from 0 to 30";
  if (regMinutes < -1 || regMinutes > 999999)
    return "Registration period must be from -1 to 999999 minutes";
  if (regMinutes != 0 && StartTime.Value == kNoStart)
    return "Registration period must be 0 when Start time is 0000-00-00 00:00";
  if (lateRegMinutes < 0 || lateRegMinutes > 999999)
    return "Late registration must be from 0 to 999999 minutes";
  if (lateRegMinutes > 0 && shootout) return "Late registration must be 0 for shootout tournaments";
  if (lateRegMinutes == 0 && startOnDemand)
    return "Late registration must be enabled for on-demand tournaments";
  if (startOnDemand && minPlayers >= maxEntrants)
    return "Maximum entrants must be greater than Minimum players when Start on demand is enabled";
  if (startFull && startOnDemand)
    return "Start when full and Start on demand settings cannot be enabled at the same time";
  if ((startFull || startOnDemand) && StartTime.Value != kNoStart)
    return "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are "
           "enabled";
  if (minPlayers < 2 || minPlayers > 1000) return "Min Players must be a number from 2 to 1000";
  if (recurMinutes < 0 || recurMinutes > 999999)
    return "Recur minutes must be a number from 0 to 999999";
  if (resetSeconds < 10 || resetSeconds > 999999)
    return "Reset seconds must be a number from 10 to 999999";
  if (maxRuns < 0 || maxRuns > 999999) return "Maximum runs must be a number from 0 to 999999";
  if (noShowMinutes < 0 || noShowMinutes > 999999)
    return "No-show minutes must be a number from 0 to 999999";
  if (rebuyLevels < 0 || rebuyLevels > 1000) return "Rebuy levels must be a number from 0 to 1000";
  if (rebuyLevels > 0 && maxRebuys == 0 && addOnChips == 0)
    return "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0";
  if (rebuyLevels > 0 && shootout) return "Rebuy levels must be 0 for shootout tournaments";
  if (threshold < 0 || threshold > 999999)
    return "Rebuy threshold must be a number from 0 to 999999";
  if (maxRebuys < -1 || maxRebuys > 999999) return "Max rebuys must be a number from -1 to 999999";
  if (maxRebuys != 0 && rebuyLevels == 0) return "Max rebuys must be 0 if Rebuy levels is 0";
  if (maxReentries < 0 || maxReentries > 100)
    return "Max re-entries must be a number from 0 to 100";
  if (maxReentries > 0 && maxRebuys != 0) return "Max re-entries must be 0 when rebuys are enabled";
  if (maxReentries > 0 && lateRegMinutes == 0)
    return "Max re-entries must be 0 when Late Registration is 0";
  if (buyIn < 0) return "Buy-in value cannot be less than 0";
  if (buyIn > kBillion) return "Buy-in value cannot exceed 1 billion";
  if (entryFee < 0) return "Entry fee cannot be less than 0";
  if (entryFee > kBillion) return "Entry fee value cannot exceed 1 billion";
  if (bounty < 0) return "Bounty cannot be less than 0";
  if (bounty > buyIn) return "Bounty cannot exceed the Buy-in value";
  if (bounty > 0 && maxRebuys != 0) return "Bounty must be 0 in a rebuy tournament";
  if (bounty > 0 && ticketSet && !ticketRequired && !ticketFunded)
    return "Bounty must be 0 when tickets are not required and not funded";
  if (prizeBonus < 0) return "Prize bonus cannot be less than 0";
  if (prizeBonus > kBillion) return "Prize bonus cannot exceed 1 billion";
  if (rebuyCost < 0) return "Rebuy cost value cannot be less than 0";
  if (rebuyCost > kBillion) return "Rebuy cost value cannot exceed 1 billion";
  if (rebuyFee < 0) return "Rebuy fee cannot be less than 0";
  if (rebuyFee > kBillion) return "Rebuy fee value cannot exceed 1 billion";
  if (!payoutFractions && !(whole(buyIn) && whole(entryFee) && whole(rebuyCost) &&
                            whole(rebuyFee) && whole(prizeBonus)))
    return "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy "
           "fee, or Prize bonus have fractional values";
  if (stud && bringIn < 1) return "Bring-in percent must be greater than 0";
  if (stud && bringIn >= 100) return "Bring-in percent must be less than 100";
  if (startingChips < 10 || startingChips > 100000)
    return "Starting Chips must be from 10 to 100000";
  if (latePenalty < -100000) return "Late Penalty value is invalid";
  if (latePenalty != 0 && lateRegMinutes == 0)
    return "Late Penalty must be 0 when Late Registration is 0";
  if (latePenalty > 0 && latePenalty > startingChips / 2)
    return "Late penalty cannot exceed half of Starting Chips";
  if (latePenalty < 0 && -static_cast<int64_t>(latePenalty) * lateRegMinutes > startingChips / 2)
    return "Late penalty times Late registration cannot exceed half of Start Chips";
  if (addOnChips < 0 || addOnChips > 200000) return "Add-on Chips must be from 0 to 200000";
  if (addOnChips > 0 && rebuyLevels == 0) return "Add-on Chips must be 0 if Rebuy Levels is 0";
  if (std::string clock = TurnClockProblem(*this); !clock.empty()) return clock;
  if (levelDuration < 1 || levelDuration > 1000)
    return "Level Duration must be from 1 to 1000 minutes";
  if (playerChopMax < 0 || playerChopMax == 1) return "Invalid Player Chop Max value";
  if (playerChopMax > seats) return "Player Chop Max cannot exceed Seats per Table";
  if (autoChop && playerChopMax != 0) return "Player Chop Max must be 0 when Auto Chop is enabled";
  if (payoutTicketsSet && playerChopMax != 0)
    return "Cannot have payout tickets when Player Chop Max is enabled";
  if (playerChopMax != 0 && pkoBounty)
    return "Player Chop Max must be 0 when PKO Bounty is enabled";
  if (strict && set(TableGraphic) && !RegularFileExists(Trim(TableGraphic.Value)))
    return "Table graphic file not found";
  if (strict && set(TableGraphicFinal) && !RegularFileExists(Trim(TableGraphicFinal.Value)))
    return "Final table graphic file not found";
  if (breakTime < 0 || breakTime > 60) return "Break Time must be from 0 to 60 minutes";
  if (breakSync && (breakInterval < 0 || breakInterval > 59))
    return "Break Interval must be from 0 to 59 when Break Sync is true";
  if (!breakSync && (breakInterval < 1 || breakInterval > 1000))
    return "Break Interval must be from 1 to 1000 when Break Sync is false";
  for (const std::string& item : SplitString(PayoutTickets.Value, ','))
    if (!ValidToken(Trim(item), false))
      return "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)";
  return {};
}

}  // namespace zr
