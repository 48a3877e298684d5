#include "ring/RingGameSettings.h"

#include <stdexcept>
#include <vector>

#include "foundation/AmountRules.h"
#include "foundation/EventLog.h"
#include "foundation/GameRowsStore.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/StoreHealth.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

constexpr std::string_view kFile = "RingGames.db";
constexpr Currency kBillion = 1000000000LL * kCurrencyUnit;
constexpr Currency kMinBuyIn = kCurrencyUnit / 10;  // 0.10

std::string JoinNames(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i) {
    if (i > from) s += "|";
    s += GameTypeName(i);
  }
  return s;
}

// A rake item too large for the amount type counts as beyond its bounds, as any amount of
// the rules does (RuleAmount); the items are split as ParseRakeArray splits them.
void RakeItemsTooLarge(std::string_view text, TRakeArray& rake) {
  std::vector<std::string> items =
      text.empty() ? std::vector<std::string>{} : SplitString(text, ',');
  const std::string filler = items.empty() ? std::string("0") : items.back();
  while (items.size() < rake.size()) items.push_back(filler);
  for (size_t k = 0; k < rake.size(); ++k)
    if (AmountTooLarge(Trim(items[k])) != 0) rake[k] = RuleAmount(Trim(items[k]), 0);
}

const std::string kGameTypePickList = JoinNames(0, kGameTypeCount);
const std::string kMixablePickList = JoinNames(0, kMixableGameCount);

TGameRowsFile& RingGamesFile() {
  static TGameRowsFile file(kFile);
  return file;
}

// The rows LoadFrom and SaveTo copy, in the order the table's setters run.
template <class V, class S>
void CopiedRows(V& v, S& s) {
  CopyHeadRows(v, s);
  v.Int(s.MixedHands, "MixedHands", &TRingGame::MixedHands, &TRingGame::SetMixedHands);
  CopyAccessHeadRows(v, s);
  v.Text(s.PermPlay, &TRingGame::PermPlay, &TRingGame::SetPermPlay);
  CopyAccessTailRows(v, s);
  v.Int(s.Seats, "Seats", &TRingGame::Seats, &TRingGame::SetSeats);
  v.Int(s.StartMin, "StartMin", &TRingGame::StartMin, &TRingGame::SetStartMin);
  v.Int(s.StartCode, "StartCode", &TRingGame::StartCode, &TRingGame::SetStartCode);
  v.YesNo(s.PrimaryCurrency, &TRingGame::PrimaryCurrency, &TRingGame::SetPrimaryCurrency, true);
  v.Amount(s.SmallestChip, &TRingGame::SmallestChip, &TRingGame::SetSmallestChip, kCurrencyUnit);
  v.Amount(s.BuyInMin, &TRingGame::BuyInMin, &TRingGame::SetBuyInMin);
  v.Amount(s.BuyInMax, &TRingGame::BuyInMax, &TRingGame::SetBuyInMax);
  v.Amount(s.BuyInDef, &TRingGame::BuyInDef, &TRingGame::SetBuyInDef);
  v.Amount(s.CapLimit, &TRingGame::CapLimit, &TRingGame::SetCapLimit);
  v.Rake(s.RakePercent, &TRingGame::RakePercent, &TRingGame::SetRakePercent);
  v.Rake(s.RakeCap, &TRingGame::RakeCap, &TRingGame::SetRakeCap);
  CopyTurnClockRows(v, s);
  v.Amount(s.SmallBlind, &TRingGame::SmallBlind, &TRingGame::SetSmallBlind);
  v.Amount(s.BigBlind, &TRingGame::BigBlind, &TRingGame::SetBigBlind);
  v.YesNo(s.AllowStraddle, &TRingGame::AllowStraddle, &TRingGame::SetAllowStraddle, false);
  v.Amount(s.SmallBet, &TRingGame::SmallBet, &TRingGame::SetSmallBet);
  v.Amount(s.BigBet, &TRingGame::BigBet, &TRingGame::SetBigBet);
  v.Amount(s.Ante, &TRingGame::Ante, &TRingGame::SetAnte);
  v.YesNo(s.AnteAll, &TRingGame::AnteAll, &TRingGame::SetAnteAll, false);
  v.Amount(s.BringIn, &TRingGame::BringIn, &TRingGame::SetBringIn);
  v.YesNo(s.AllowDupeIPs, &TRingGame::AllowDupeIPs, &TRingGame::SetAllowDupeIPs, true);
  v.Int(s.RatholeMinutes, "RatholeMinutes", &TRingGame::RatholeMinutes,
        &TRingGame::SetRatholeMinutes);
  // SetRunItTwice also names a player's own box.
  v.YesNo(s.RunItTwice, &TRingGame::RunItTwice,
          static_cast<void (TRingGame::*)(bool)>(&TRingGame::SetRunItTwice), false);
  v.Int(s.SitoutMinutes, "SitoutMinutes", &TRingGame::SitoutMinutes, &TRingGame::SetSitoutMinutes);
  v.YesNo(s.SitoutRelaxed, &TRingGame::SitoutRelaxed, &TRingGame::SetSitoutRelaxed, false);
  v.Text(s.TableGraphic, &TRingGame::TableGraphic, &TRingGame::SetTableGraphic);
  CopyLookTailRows(v, s);
}

}  // namespace

// ---- rows ----------------------------------------------------------------------------

#define ZR_ROWS TRingRows
#define ZR_ROWS_OBJECT TRingGame
#define ZR_ROWS_TABLE "ring/RingGameSettingsRows.inc"
#include "foundation/GameRowTable.inc"

// ---- table <-> rows ------------------------------------------------------------------

template <>
void TRingSettings::LoadFrom(const TRingGame& t) {
  const int players = t.Players();
  const int ready = t.PlayersReady();
  switch (t.GameStatus()) {
    case rsClosed:
      Status.Value = "Offline";
      break;
    case rsPaused:
      Status.Value = "Paused: " + IntToStr(players);
      break;
    case rsRunning:
      Status.Value = "Playing: " + IntToStr(players);
      break;
    case rsWaiting:
      Status.Value = "Waiting: " + IntToStr(ready) + "/" + IntToStr(t.StartMin());
      if (players - ready > 0) Status.Value += " +" + IntToStr(players - ready);
      break;
    case rsCloseNow:
    case rsCloseHand:
      Status.Value = "Closing...";
      break;
    default:
      Status.Value.clear();
  }
  LoadRows(t, [this](auto& v) { CopiedRows(v, *this); });
}

template <>
void TRingSettings::SaveTo(TRingGame& t) const {
  SaveRows(t, [this](auto& v) { CopiedRows(v, *this); });
  // The console and the API save only settings that passed validation; the loader marks a
  // stored row that did not again afterwards.
  t.SetInvalidReason("");
}

// ---- validation ----------------------------------------------------------------------

template <>
std::string TRingSettings::Validate(bool strict) const {
  auto num = [](const TPropRow& r) { return StrToIntDef(Trim(r.Value), -1); };
  auto amt = [](const TPropRow& r) { return RuleAmount(r.Value, -kCurrencyUnit); };

  // Parse first.
  const std::string id = GameID.Value;
  const std::string game = GameType.Value;
  const std::string list = NormalizeMixedList(MixedList.Value);
  const int mixedHands = num(MixedHands);
  const int seats = num(Seats);
  const int startMin = num(StartMin);
  const int startCode = num(StartCode);
  const int ratholeMinutes = num(RatholeMinutes);
  const int sitoutMinutes = num(SitoutMinutes);
  // A pick-list row: its own rule answers any text that is not an entry.
  const Currency chip = ParseAmount(SmallestChip.Value, -kCurrencyUnit);
  const Currency buyInMin = amt(BuyInMin);
  const Currency buyInMax = amt(BuyInMax);
  const Currency buyInDef = amt(BuyInDef);
  const Currency capLimit = amt(CapLimit);
  const Currency smallBlind = amt(SmallBlind);
  const Currency bigBlind = amt(BigBlind);
  const Currency smallBet = amt(SmallBet);
  const Currency bigBet = amt(BigBet);
  const Currency ante = amt(Ante);
  const Currency bringIn = amt(BringIn);
  TRakeArray rakePercent, rakeCap;
  ParseRakeArray(RakePercent.Value, rakePercent);
  ParseRakeArray(RakeCap.Value, rakeCap);
  RakeItemsTooLarge(RakePercent.Value, rakePercent);
  RakeItemsTooLarge(RakeCap.Value, rakeCap);

  // Game facts. A game type spelled exactly as the catalogue spells it answers from its
  // record. Any other text fails its pick list, and the second chain still reads it: the
  // family as the catalogue index places it (letter case ignored; an unknown text counts
  // among the flop games, below the stud games' indexes), the betting words as spelled, so
  // none. A mixed table also answers from each game of its list.
  const TGameRules* exact = ExactGameRules(game);
  const int index = GameTypeIndex(game);
  const TGameRules& placed = exact ? *exact : GameRulesAt(index);
  const bool mixed = exact && exact->Mixed;
  auto listed = [&](TGameFact fact) { return mixed && AnyListedGame(list, fact); };
  auto family = [&](TGameFact fact) { return (placed.*fact)() || listed(fact); };
  auto words = [&](TGameFact fact) { return (exact && (exact->*fact)()) || listed(fact); };
  const bool flop = index < 0 || family(&TGameRules::FlopGame);
  const bool stud = family(&TGameRules::Stud);
  const bool omaha5 = family(&TGameRules::Omaha5);
  const bool omaha6 = family(&TGameRules::Omaha6);
  const bool courchevel = family(&TGameRules::Courchevel);
  const bool sixPlus = family(&TGameRules::SixPlus);
  const bool cap = words(&TGameRules::CapLimit);
  const bool limit = words(&TGameRules::FixedLimit);
  const bool potNo = words(&TGameRules::PotOrNoLimit);
  const bool bigBetGame = potNo || cap;
  auto multiple = [&](Currency a) { return chip != 0 && a % chip == 0; };

  auto firstChain = [&]() -> std::string {
    if (id != Trim(id)) return "Table name cannot have leading or trailing spaces";
    if (id.empty()) return "No table name specified";
    if (id == "*") return "Invalid table name specified";
    if (Utf16Length(id) > 40) return "Table name cannot exceed 40 characters in length";
    if (Utf16Length(Description.Value) > 500) return "Description cannot exceed 500 characters";
    if (Utf16Length(Note.Value) > 500) return "Note cannot exceed 500 characters";
    if (mixedHands < 0 || mixedHands > 1000) return "Mixed Hands must be from 0 to 1000";
    if (mixed && CountCommaItems(list) < 2)
      return "Mixed property must contain at least 2 games when Game type is set to Mixed";
    if (!mixed && !Trim(MixedList.Value).empty())
      return "Mixed property must be blank when Game type is not set to Mixed";
    if (!InPickList(game, GameType.PickList)) return "Invalid Game Type specified";
    if (Password.Value.empty() && ParseYesNo(PrivateGame.Value, false))
      return "Private setting must be \"No\" if password is blank";
    if (!Password.Value.empty() && !PermPlay.Value.empty())
      return "Play permission must be blank if password is set";
    if (!PermObserve.Value.empty() && PermPlay.Value.empty())
      return "Observe permission must be blank if play permission is blank";
    if (!ValidToken(PermVisible.Value, true)) return "Invalid visible permission";
    if (!ValidToken(PermPlay.Value, true)) return "Invalid play permission";
    if (!ValidToken(PermObserve.Value, true)) return "Invalid observe permission";
    if (!ValidToken(PermPlayerChat.Value, true)) return "Invalid chat permission";
    if (!ValidToken(PermObserverChat.Value, true)) return "Invalid chat permission";
    if (seats < 2 || seats > 10) return "Seat count must be from 2 to 10";
    if (stud && seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
    if (omaha5 && seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
    if (omaha6 && seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
    if (courchevel && seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
    if (startMin < 2 || startMin > seats) return "Start minimum must be from 2 to the seat count";
    if (startCode < 0 || startCode > 999999) return "Start code must be a number from 0 to 999999";
    if (!InPickList(SmallestChip.Value, SmallestChip.PickList))
      return "Invalid Smallest Chip value";
    if (buyInMin < kMinBuyIn) return "Min Buy-in must be at least 0.10";
    if (buyInMin > kBillion) return "Min Buy-in cannot exceed 1 billion";
    if (!multiple(buyInMin)) return "Min Buy-in must be a multiple of Smallest Chip value";
    if (buyInMax < kMinBuyIn) return "Max Buy-in must be at least 0.10";
    if (buyInMax > kBillion) return "Max Buy-in cannot exceed 1 billion";
    if (buyInMax < buyInMin) return "Max Buy-in cannot be less than Min Buy-in";
    if (!multiple(buyInMax)) return "Max Buy-in must be a multiple of Smallest Chip value";
    if (buyInDef < buyInMin || buyInDef > buyInMax)
      return "Default Buy-in outside of Min to Max range";
    if (!multiple(buyInDef)) return "Default Buy-in must be a multiple of Smallest Chip value";
    return {};
  };

  // Rake rows, sizes 2 to 10: a later size's message replaces an earlier one, and a size
  // that passes after a failure ends the validation with that failure.
  bool stopAtRake = false;
  auto rakeRows = [&]() -> std::string {
    std::string msg;
    for (size_t k = 0; k < rakePercent.size(); ++k) {
      const Currency p = rakePercent[k];
      const Currency c = rakeCap[k];
      std::string m;
      if (p < 0)
        m = "Rake cannot be less than 0";
      else if (p > 100 * kCurrencyUnit)
        m = "Rake cannot exceed 100";
      else if (c < 0)
        m = "Rake Cap cannot be less than 0";
      else if (c > kBillion)
        m = "Rake Cap cannot exceed 1 billion";
      else if (!multiple(c))
        m = "Rake Cap must be a multiple of Smallest Chip value";
      if (!m.empty()) {
        msg = m;
      } else if (!msg.empty()) {
        stopAtRake = true;
        return msg;
      }
    }
    return msg;
  };

  auto secondChain = [&]() -> std::string {
    if (std::string clock = TurnClockProblem(*this); !clock.empty()) return clock;
    if (ratholeMinutes < 0 || ratholeMinutes > 999999)
      return "Rathole minutes must be from 0 to 999999";
    if (sitoutMinutes < 1 || sitoutMinutes > 120) return "Sitout minutes must be from 1 to 120";
    if (RunItTwice.Value == "Yes" && !potNo)
      return "Run It Twice only allowed in Pot Limit and No Limit games";
    if (!flop && AllowStraddle.Value == "Yes")
      return "Straddle option only available in Hold'em/Omaha/Courchevel";
    if (sixPlus && AllowStraddle.Value == "Yes") return "Straddle not allowed in 6+Hold'em game";
    if (smallBlind <= 0 && bigBetGame && !sixPlus)
      return "Small Blind must be greater than 0 chips in PL/NL/CL games";
    if (smallBlind > kBillion) return "Small Blind cannot exceed 1 billion";
    if (!multiple(smallBlind)) return "Small Blind must be a multiple of Smallest Chip value";
    if (bigBlind <= 0 && bigBetGame && !sixPlus)
      return "Big Blind must be greater than 0 chips in PL/NL/CL games";
    if (bigBlind > kBillion) return "Big Blind cannot exceed 1 billion";
    if (bigBlind < smallBlind) return "Big Blind cannot be less than Small Blind";
    if (!multiple(bigBlind)) return "Big Blind must be a multiple of Smallest Chip value";
    if (smallBet <= 0 && limit) return "Small Bet must be greater than 0 chips in limit games";
    if (smallBet > kBillion) return "Small Bet cannot exceed 1 billion";
    if (!multiple(smallBet)) return "Small Bet must be a multiple of Smallest Chip value";
    if (bigBet <= 0 && limit) return "Big Bet must be greater than 0 chips in limit games";
    if (bigBet > kBillion) return "Big Bet cannot exceed 1 billion";
    if (bigBet < smallBet) return "Big Bet cannot be less than Small Bet";
    if (!multiple(bigBet)) return "Big Bet must be a multiple of Smallest Chip value";
    if (ante < 0) return "Ante cannot be less than 0 chips";
    if (ante == 0 && stud) return "Ante cannot be 0 in Stud or Razz games";
    if (ante == 0 && sixPlus) return "Ante cannot be 0 in 6+Hold'em games";
    if (ante > 0 && flop && !sixPlus && !stud && AnteAll.Value != "Yes")
      return "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games";
    if (ante > kBillion) return "Ante cannot exceed 1 billion";
    if (!multiple(ante)) return "Ante must be a multiple of Smallest Chip value";
    if (stud && !(ante <= bringIn && bringIn < smallBet))
      return "Bring-in must be less than Small Bet and greater than or equal to Ante";
    if (bringIn > kBillion) return "Bring-in cannot exceed 1 billion";
    if (!multiple(bringIn)) return "Bring-in must be a multiple of Smallest Chip value";
    if (cap && bigBlind > capLimit) return "Cap Limit cannot be less than the Big Blind";
    if (cap && capLimit > kBillion) return "Cap Limit cannot exceed 1 billion";
    if (cap && !multiple(capLimit)) return "Cap Limit must be a multiple of Smallest Chip value";
    if (strict && !Trim(TableGraphic.Value).empty() && !RegularFileExists(Trim(TableGraphic.Value)))
      return "Table graphic file not found";
    return {};
  };

  std::string message = firstChain();
  if (message.empty()) {
    message = rakeRows();
    if (stopAtRake) return message;
  }
  const std::string second = secondChain();
  return second.empty() ? message : second;
}

// ---- RingGames.db --------------------------------------------------------------------

template <>
bool TRingSettings::SaveToDB() const {
  return RingGamesFile().Save(GameID.Value, ToJSON());
}

std::string LoadRingGames() {
  // One unreadable row must not keep the other tables from opening.
  return RingGamesFile().Load<TRingSettings>(
      "ring game", [](const std::string& id, const TRingSettings& settings) {
        TRingGamePtr table = TRingGame::Create(id, "");
        settings.SaveTo(*table);
        // The row keeps its definition so that it can be fixed, but it cannot open until then.
        if (const std::string invalid = settings.Validate(false); !invalid.empty()) {
          table->SetInvalidReason(invalid);
          LogData().AddError("Ring game " + id + " in RingGames.db is not valid (" + invalid +
                             "); it cannot open until it is fixed");
        }
        table->UpdatePackets();
        if (!RingGameList().AddKeyObject(id, table))
          LogData().AddError("Ring game " + id + " in RingGames.db is listed twice; skipped");
      });
}

void LockRingGamesDB(bool lock) { RingGamesFile().Lock(lock); }

bool DeleteRingGame(std::string_view name, std::string_view source) {
  return RingGamesFile().Delete(name, source);
}

std::string VacuumRingGames() { return RingGamesFile().Vacuum(); }

}  // namespace zr
