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

namespace {

// A tournament's settings as the checks read them: numbers, amounts and switches parsed
// once, and the game's classes.
struct TTrnyChecked {
  int Seats;
  int MaxEntrants;
  int StartMin;
  int StartCode;
  int MinPlayers;
  int RecurMinutes;
  int ResetSeconds;
  int MaxRuns;
  int NoShowMinutes;
  int RebuyLevels;
  int Threshold;
  int MaxReentries;
  int BringIn;
  int StartingChips;
  int AddOnChips;
  int RegMinutes;
  int LateRegMinutes;
  int LevelDuration;
  int BreakTime;
  int BreakInterval;
  int StartTimeHold;
  int PlayerChopMax;
  int MaxRebuys;
  int LatePenalty;
  Currency BuyIn;
  Currency EntryFee;
  Currency Bounty;
  Currency PrizeBonus;
  Currency RebuyCost;
  Currency RebuyFee;
  bool PayoutFractions;
  bool BreakSync;
  bool PrivateGame;
  bool Shootout;
  bool PkoBounty;
  bool TicketRequired;
  bool TicketFunded;
  bool StartFull;
  bool StartOnDemand;
  bool AutoChop;
  bool TicketSet;
  bool PayoutTicketsSet;
  std::string ID;
  std::string Game;
  std::string List;
  bool Mixed;
  int MixedCount;
  const TGameRules* Rules;
  bool AnteGame;
  bool Stud;
  bool Omaha5;
  bool Omaha6;
  bool Courchevel;
};

TTrnyChecked CheckedOf(const TTrnySettings& s) {
  auto num = [](const TPropRow& r, int def = -1) { return StrToIntDef(Trim(r.Value), def); };
  auto amt = [](const TPropRow& r) { return RuleAmount(r.Value, -kCurrencyUnit); };
  auto on = [](const TPropRow& r, bool def) { return ParseYesNo(r.Value, def); };
  auto enabled = [](const TPropRow& r) { return r.Value != "No"; };
  auto set = [](const TPropRow& r) { return !Trim(r.Value).empty(); };

  const int seats = num(s.Seats);
  const int maxEntrants = num(s.MaxEntrants);
  const int startMin = num(s.StartNow);
  const int startCode = num(s.StartCode);
  const int minPlayers = num(s.MinPlayers);
  const int recurMinutes = num(s.RecurMinutes);
  const int resetSeconds = num(s.ResetSeconds);
  const int maxRuns = num(s.MaxRuns);
  const int noShowMinutes = num(s.NoShowMinutes);
  const int rebuyLevels = num(s.RebuyLevels);
  const int threshold = num(s.RebuyThreshold);
  const int maxReentries = num(s.MaxReentries);
  const int bringIn = num(s.BringInPercent);
  const int startingChips = num(s.StartingChips);
  const int addOnChips = num(s.AddOnChips);
  // -1 is a valid registration period, so a text that is no number must read as another
  // value; it would otherwise pass here and then fail the copy into the tournament.
  const int regMinutes = num(s.RegMinutes, -2);
  const int lateRegMinutes = num(s.LateRegMinutes);
  const int levelDuration = num(s.LevelDuration);
  const int breakTime = num(s.BreakTime);
  const int breakInterval = num(s.BreakInterval);
  const int startTimeHold = num(s.StartTimeHold);
  const int playerChopMax = num(s.PlayerChopMax);
  const int maxRebuys = num(s.MaxRebuys, -2);
  const int latePenalty = num(s.LatePenalty, -999999);
  const Currency buyIn = amt(s.BuyIn);
  const Currency entryFee = amt(s.EntryFee);
  const Currency bounty = amt(s.Bounty);
  const Currency prizeBonus = amt(s.PrizeBonus);
  const Currency rebuyCost = amt(s.RebuyCost);
  const Currency rebuyFee = amt(s.RebuyFee);
  const bool payoutFractions = on(s.PayoutFractions, true);
  const bool breakSync = on(s.BreakSync, false);
  const bool privateGame = on(s.PrivateGame, false);
  const bool shootout = on(s.Shootout, false);
  const bool pkoBounty = on(s.PKOBounty, false);
  const bool ticketRequired = on(s.TicketRequired, false);
  const bool ticketFunded = on(s.TicketFunded, false);
  const bool startFull = enabled(s.StartFull);
  const bool startOnDemand = enabled(s.StartOnDemand);
  const bool autoChop = enabled(s.AutoChop);
  const bool ticketSet = set(s.Ticket);
  const bool payoutTicketsSet = set(s.PayoutTickets);

  // Game classes: the record of a game type spelled exactly as the catalogue spells it (any
  // other spelling has no class and is refused by its pick list), and for a mixed
  // tournament the records of its list's games.
  const std::string& id = s.GameID.Value;
  const std::string& game = s.GameType.Value;
  const std::string list = NormalizeMixedList(s.MixedList.Value);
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
  return {seats,
          maxEntrants,
          startMin,
          startCode,
          minPlayers,
          recurMinutes,
          resetSeconds,
          maxRuns,
          noShowMinutes,
          rebuyLevels,
          threshold,
          maxReentries,
          bringIn,
          startingChips,
          addOnChips,
          regMinutes,
          lateRegMinutes,
          levelDuration,
          breakTime,
          breakInterval,
          startTimeHold,
          playerChopMax,
          maxRebuys,
          latePenalty,
          buyIn,
          entryFee,
          bounty,
          prizeBonus,
          rebuyCost,
          rebuyFee,
          payoutFractions,
          breakSync,
          privateGame,
          shootout,
          pkoBounty,
          ticketRequired,
          ticketFunded,
          startFull,
          startOnDemand,
          autoChop,
          ticketSet,
          payoutTicketsSet,
          id,
          game,
          list,
          mixed,
          mixedCount,
          rules,
          anteGame,
          stud,
          omaha5,
          omaha6,
          courchevel};
}

bool Whole(Currency a) { return a % kCurrencyUnit == 0; }

// The checks in rule order, in two runs.
std::string FirstChecks(const TTrnySettings& s, const TTrnyChecked& chk) {
  if (chk.AnteGame && !AntesInEveryLevel(s.Blinds.Value))
    return "Blinds schedule must have non-zero antes in 6+Holdem, Stud, Razz games";
  if (chk.ID != Trim(chk.ID)) return "Tournament name cannot have leading or trailing spaces";
  if (Trim(chk.ID).empty()) return "No tournament name specified";
  if (Trim(chk.ID) == "*") return "Invalid tournament name specified";
  if (Utf16Length(chk.ID) > 40) return "Tournament name cannot exceed 40 characters in length";
  if (s.Password.Value.empty() && chk.PrivateGame)
    return "Private setting must be \"No\" if password is blank";
  if (!s.Password.Value.empty() &&
      (!s.PermRegister.Value.empty() || !s.PermUnregister.Value.empty()))
    return "Register/unregister permissions must be blank if password is set";
  if (!s.PermObserve.Value.empty() && s.PermRegister.Value.empty())
    return "Observe permission must be blank if register permission is blank";
  if (!ValidToken(s.PermVisible.Value, true)) return "Invalid visible permission";
  if (!ValidToken(s.PermRegister.Value, true)) return "Invalid register permission";
  if (!ValidToken(s.PermUnregister.Value, true)) return "Invalid unregister permission";
  if (!ValidToken(s.PermObserve.Value, true)) return "Invalid observe permission";
  if (!ValidToken(s.PermPlayerChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(s.PermObserverChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(s.Ticket.Value, false))
    return "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (!ValidToken(s.BonusTicket.Value, false))
    return "Invalid bonus ticket token (non-alphanumeric or exceeds 15 char limit)";
  if (chk.Shootout && !s.BonusTicket.Value.empty())
    return "Bonus ticket not allowed in shootout tournament";
  if (!chk.TicketSet && chk.TicketRequired)
    return "Ticket Required must be No when Ticket is blank";
  if (!chk.TicketSet && chk.TicketFunded) return "Ticket Funded must be No when Ticket is blank";
  if (Utf16Length(s.Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf16Length(s.Note.Value) > 500) return "Note cannot exceed 500 characters";
  if (chk.Mixed && chk.MixedCount < 2)
    return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  if (!chk.Mixed && chk.MixedCount > 0)
    return "Mixed property must be blank when Game type is not set to Mixed";
  if (!InPickList(chk.Game, s.GameType.PickList)) return "Invalid Game Type specified";
  if (chk.Seats < 2 || chk.Seats > 10) return "Seat count must be from 2 to 10";
  if (chk.MaxEntrants % chk.Seats != 0)
    return "Max entrants must be a multiple of the seats per table setting";
  if (chk.Shootout && chk.MaxEntrants < 2 * chk.Seats)
    return "Max entrants cannot be less than twice the seats per table setting for shootout format";
  if (chk.MaxEntrants > 100 * chk.Seats)
    return "Max entrants cannot exceed 100 times seats per table setting";
  if (chk.Stud && chk.Seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (chk.Omaha5 && chk.Seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (chk.Omaha6 && chk.Seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (chk.Courchevel && chk.Seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
  if (chk.StartMin < 0 || chk.StartMin > chk.Seats)
    return "The Start Now count cannot exceed the Seat count";
  if (chk.StartCode < 0 || chk.StartCode > 999999)
    return "Start code must be a number from 0 to 999999";
  if (!ValidDateTimeText(s.StartTime.Value)) return "Start time must in the form: YYYY-MM-DD HH:MM";
  if (chk.StartTimeHold < 0 || chk.StartTimeHold > 30)
    return "Start time hold must be a number from 0 to 30";
  if (chk.RegMinutes < -1 || chk.RegMinutes > 999999)
    return "Registration period must be from -1 to 999999 minutes";
  if (chk.RegMinutes != 0 && s.StartTime.Value == kNoStart)
    return "Registration period must be 0 when Start time is 0000-00-00 00:00";
  if (chk.LateRegMinutes < 0 || chk.LateRegMinutes > 999999)
    return "Late registration must be from 0 to 999999 minutes";
  if (chk.LateRegMinutes > 0 && chk.Shootout)
    return "Late registration must be 0 for shootout tournaments";
  if (chk.LateRegMinutes == 0 && chk.StartOnDemand)
    return "Late registration must be enabled for on-demand tournaments";
  if (chk.StartOnDemand && chk.MinPlayers >= chk.MaxEntrants)
    return "Maximum entrants must be greater than Minimum players when Start on demand is enabled";
  if (chk.StartFull && chk.StartOnDemand)
    return "Start when full and Start on demand settings cannot be enabled at the same time";
  if ((chk.StartFull || chk.StartOnDemand) && s.StartTime.Value != kNoStart)
    return "Start time must be 0000-00-00 00:00 when Start when full or Start on demand are "
           "enabled";
  if (chk.MinPlayers < 2 || chk.MinPlayers > 1000)
    return "Min Players must be a number from 2 to 1000";
  if (chk.RecurMinutes < 0 || chk.RecurMinutes > 999999)
    return "Recur minutes must be a number from 0 to 999999";
  if (chk.ResetSeconds < 10 || chk.ResetSeconds > 999999)
    return "Reset seconds must be a number from 10 to 999999";
  return {};
}

std::string LaterChecks(const TTrnySettings& s, const TTrnyChecked& chk, bool strict) {
  if (chk.MaxRuns < 0 || chk.MaxRuns > 999999)
    return "Maximum runs must be a number from 0 to 999999";
  if (chk.NoShowMinutes < 0 || chk.NoShowMinutes > 999999)
    return "No-show minutes must be a number from 0 to 999999";
  if (chk.RebuyLevels < 0 || chk.RebuyLevels > 1000)
    return "Rebuy levels must be a number from 0 to 1000";
  if (chk.RebuyLevels > 0 && chk.MaxRebuys == 0 && chk.AddOnChips == 0)
    return "Rebuy levels must be 0 if Max Rebuys and Add-on Chips are both 0";
  if (chk.RebuyLevels > 0 && chk.Shootout) return "Rebuy levels must be 0 for shootout tournaments";
  if (chk.Threshold < 0 || chk.Threshold > 999999)
    return "Rebuy threshold must be a number from 0 to 999999";
  if (chk.MaxRebuys < -1 || chk.MaxRebuys > 999999)
    return "Max rebuys must be a number from -1 to 999999";
  if (chk.MaxRebuys != 0 && chk.RebuyLevels == 0)
    return "Max rebuys must be 0 if Rebuy levels is 0";
  if (chk.MaxReentries < 0 || chk.MaxReentries > 100)
    return "Max re-entries must be a number from 0 to 100";
  if (chk.MaxReentries > 0 && chk.MaxRebuys != 0)
    return "Max re-entries must be 0 when rebuys are enabled";
  if (chk.MaxReentries > 0 && chk.LateRegMinutes == 0)
    return "Max re-entries must be 0 when Late Registration is 0";
  if (chk.BuyIn < 0) return "Buy-in value cannot be less than 0";
  if (chk.BuyIn > kBillion) return "Buy-in value cannot exceed 1 billion";
  if (chk.EntryFee < 0) return "Entry fee cannot be less than 0";
  if (chk.EntryFee > kBillion) return "Entry fee value cannot exceed 1 billion";
  if (chk.Bounty < 0) return "Bounty cannot be less than 0";
  if (chk.Bounty > chk.BuyIn) return "Bounty cannot exceed the Buy-in value";
  if (chk.Bounty > 0 && chk.MaxRebuys != 0) return "Bounty must be 0 in a rebuy tournament";
  if (chk.Bounty > 0 && chk.TicketSet && !chk.TicketRequired && !chk.TicketFunded)
    return "Bounty must be 0 when tickets are not required and not funded";
  if (chk.PrizeBonus < 0) return "Prize bonus cannot be less than 0";
  if (chk.PrizeBonus > kBillion) return "Prize bonus cannot exceed 1 billion";
  if (chk.RebuyCost < 0) return "Rebuy cost value cannot be less than 0";
  if (chk.RebuyCost > kBillion) return "Rebuy cost value cannot exceed 1 billion";
  if (chk.RebuyFee < 0) return "Rebuy fee cannot be less than 0";
  if (chk.RebuyFee > kBillion) return "Rebuy fee value cannot exceed 1 billion";
  if (!chk.PayoutFractions && !(Whole(chk.BuyIn) && Whole(chk.EntryFee) && Whole(chk.RebuyCost) &&
                                Whole(chk.RebuyFee) && Whole(chk.PrizeBonus)))
    return "Payout fractions must be set to \"Yes\" when Buy-in, Entry fee, Rebuy cost, Rebuy "
           "fee, or Prize bonus have fractional values";
  if (chk.Stud && chk.BringIn < 1) return "Bring-in percent must be greater than 0";
  if (chk.Stud && chk.BringIn >= 100) return "Bring-in percent must be less than 100";
  if (chk.StartingChips < 10 || chk.StartingChips > 100000)
    return "Starting Chips must be from 10 to 100000";
  if (chk.LatePenalty < -100000) return "Late Penalty value is invalid";
  if (chk.LatePenalty != 0 && chk.LateRegMinutes == 0)
    return "Late Penalty must be 0 when Late Registration is 0";
  if (chk.LatePenalty > 0 && chk.LatePenalty > chk.StartingChips / 2)
    return "Late penalty cannot exceed half of Starting Chips";
  if (chk.LatePenalty < 0 &&
      -static_cast<int64_t>(chk.LatePenalty) * chk.LateRegMinutes > chk.StartingChips / 2)
    return "Late penalty times Late registration cannot exceed half of Start Chips";
  if (chk.AddOnChips < 0 || chk.AddOnChips > 200000) return "Add-on Chips must be from 0 to 200000";
  if (chk.AddOnChips > 0 && chk.RebuyLevels == 0)
    return "Add-on Chips must be 0 if Rebuy Levels is 0";
  if (std::string clock = TurnClockProblem(s); !clock.empty()) return clock;
  if (chk.LevelDuration < 1 || chk.LevelDuration > 1000)
    return "Level Duration must be from 1 to 1000 minutes";
  if (chk.PlayerChopMax < 0 || chk.PlayerChopMax == 1) return "Invalid Player Chop Max value";
  if (chk.PlayerChopMax > chk.Seats) return "Player Chop Max cannot exceed Seats per Table";
  if (chk.AutoChop && chk.PlayerChopMax != 0)
    return "Player Chop Max must be 0 when Auto Chop is enabled";
  if (chk.PayoutTicketsSet && chk.PlayerChopMax != 0)
    return "Cannot have payout tickets when Player Chop Max is enabled";
  if (chk.PlayerChopMax != 0 && chk.PkoBounty)
    return "Player Chop Max must be 0 when PKO Bounty is enabled";
  if (strict && !Trim(s.TableGraphic.Value).empty() &&
      !RegularFileExists(Trim(s.TableGraphic.Value)))
    return "Table graphic file not found";
  if (strict && !Trim(s.TableGraphicFinal.Value).empty() &&
      !RegularFileExists(Trim(s.TableGraphicFinal.Value)))
    return "Final table graphic file not found";
  if (chk.BreakTime < 0 || chk.BreakTime > 60) return "Break Time must be from 0 to 60 minutes";
  if (chk.BreakSync && (chk.BreakInterval < 0 || chk.BreakInterval > 59))
    return "Break Interval must be from 0 to 59 when Break Sync is true";
  if (!chk.BreakSync && (chk.BreakInterval < 1 || chk.BreakInterval > 1000))
    return "Break Interval must be from 1 to 1000 when Break Sync is false";
  for (const std::string& item : SplitString(s.PayoutTickets.Value, ','))
    if (!ValidToken(Trim(item), false))
      return "Payout tickets contains invalid token (non-alphanumeric or exceeds 15 char limit)";
  return {};
}

}  // namespace

template <>
std::string TTrnySettings::Validate(bool strict) const {
  const TTrnyChecked chk = CheckedOf(*this);
  if (std::string message = FirstChecks(*this, chk); !message.empty()) return message;
  return LaterChecks(*this, chk, strict);
}

}  // namespace zr
