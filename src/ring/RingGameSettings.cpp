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

namespace {
// A ring table's settings as the checks read them: numbers and amounts parsed once, and the
// game's facts.
struct TRingChecked {
  std::string ID;
  std::string Game;
  std::string List;
  int MixedHands;
  int Seats;
  int StartMin;
  int StartCode;
  int RatholeMinutes;
  int SitoutMinutes;
  Currency Chip;
  Currency BuyInMin;
  Currency BuyInMax;
  Currency BuyInDef;
  Currency CapLimit;
  Currency SmallBlind;
  Currency BigBlind;
  Currency SmallBet;
  Currency BigBet;
  Currency Ante;
  Currency BringIn;
  TRakeArray RakePercent;
  TRakeArray RakeCap;
  bool Mixed;
  bool Flop;
  bool Stud;
  bool Omaha5;
  bool Omaha6;
  bool Courchevel;
  bool SixPlus;
  bool Cap;
  bool Limit;
  bool PotNo;
  bool BigBetGame;
  bool Multiple(Currency a) const { return Chip != 0 && a % Chip == 0; }
};

TRingChecked CheckedOf(const TRingSettings& s) {
  auto num = [](const TPropRow& r) { return StrToIntDef(Trim(r.Value), -1); };
  auto amt = [](const TPropRow& r) { return RuleAmount(r.Value, -kCurrencyUnit); };

  // Parse first.
  const std::string id = s.GameID.Value;
  const std::string game = s.GameType.Value;
  const std::string list = NormalizeMixedList(s.MixedList.Value);
  const int mixedHands = num(s.MixedHands);
  const int seats = num(s.Seats);
  const int startMin = num(s.StartMin);
  const int startCode = num(s.StartCode);
  const int ratholeMinutes = num(s.RatholeMinutes);
  const int sitoutMinutes = num(s.SitoutMinutes);
  // A pick-list row: its own rule answers any text that is not an entry.
  const Currency chip = ParseAmount(s.SmallestChip.Value, -kCurrencyUnit);
  const Currency buyInMin = amt(s.BuyInMin);
  const Currency buyInMax = amt(s.BuyInMax);
  const Currency buyInDef = amt(s.BuyInDef);
  const Currency capLimit = amt(s.CapLimit);
  const Currency smallBlind = amt(s.SmallBlind);
  const Currency bigBlind = amt(s.BigBlind);
  const Currency smallBet = amt(s.SmallBet);
  const Currency bigBet = amt(s.BigBet);
  const Currency ante = amt(s.Ante);
  const Currency bringIn = amt(s.BringIn);
  TRakeArray rakePercent, rakeCap;
  ParseRakeArray(s.RakePercent.Value, rakePercent);
  ParseRakeArray(s.RakeCap.Value, rakeCap);
  RakeItemsTooLarge(s.RakePercent.Value, rakePercent);
  RakeItemsTooLarge(s.RakeCap.Value, rakeCap);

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

  return {id,        game,           list,          mixedHands, seats,    startMin,
          startCode, ratholeMinutes, sitoutMinutes, chip,       buyInMin, buyInMax,
          buyInDef,  capLimit,       smallBlind,    bigBlind,   smallBet, bigBet,
          ante,      bringIn,        rakePercent,   rakeCap,    mixed,    flop,
          stud,      omaha5,         omaha6,        courchevel, sixPlus,  cap,
          limit,     potNo,          bigBetGame};
}

std::string FirstChain(const TRingSettings& s, const TRingChecked& chk) {
  if (chk.ID != Trim(chk.ID)) return "Table name cannot have leading or trailing spaces";
  if (chk.ID.empty()) return "No table name specified";
  if (chk.ID == "*") return "Invalid table name specified";
  if (Utf16Length(chk.ID) > 40) return "Table name cannot exceed 40 characters in length";
  if (Utf16Length(s.Description.Value) > 500) return "Description cannot exceed 500 characters";
  if (Utf16Length(s.Note.Value) > 500) return "Note cannot exceed 500 characters";
  if (chk.MixedHands < 0 || chk.MixedHands > 1000) return "Mixed Hands must be from 0 to 1000";
  if (chk.Mixed && CountCommaItems(chk.List) < 2)
    return "Mixed property must contain at least 2 games when Game type is set to Mixed";
  if (!chk.Mixed && !Trim(s.MixedList.Value).empty())
    return "Mixed property must be blank when Game type is not set to Mixed";
  if (!InPickList(chk.Game, s.GameType.PickList)) return "Invalid Game Type specified";
  if (s.Password.Value.empty() && ParseYesNo(s.PrivateGame.Value, false))
    return "Private setting must be \"No\" if password is blank";
  if (!s.Password.Value.empty() && !s.PermPlay.Value.empty())
    return "Play permission must be blank if password is set";
  if (!s.PermObserve.Value.empty() && s.PermPlay.Value.empty())
    return "Observe permission must be blank if play permission is blank";
  if (!ValidToken(s.PermVisible.Value, true)) return "Invalid visible permission";
  if (!ValidToken(s.PermPlay.Value, true)) return "Invalid play permission";
  if (!ValidToken(s.PermObserve.Value, true)) return "Invalid observe permission";
  if (!ValidToken(s.PermPlayerChat.Value, true)) return "Invalid chat permission";
  if (!ValidToken(s.PermObserverChat.Value, true)) return "Invalid chat permission";
  if (chk.Seats < 2 || chk.Seats > 10) return "Seat count must be from 2 to 10";
  if (chk.Stud && chk.Seats > 8) return "Seat count cannot exceed 8 for Stud and Razz games";
  if (chk.Omaha5 && chk.Seats > 9) return "Seat count cannot exceed 9 for Omaha-5 games";
  if (chk.Omaha6 && chk.Seats > 7) return "Seat count cannot exceed 7 for Omaha-6 games";
  if (chk.Courchevel && chk.Seats > 9) return "Seat count cannot exceed 9 for Courchevel games";
  if (chk.StartMin < 2 || chk.StartMin > chk.Seats)
    return "Start minimum must be from 2 to the seat count";
  if (chk.StartCode < 0 || chk.StartCode > 999999)
    return "Start code must be a number from 0 to 999999";
  if (!InPickList(s.SmallestChip.Value, s.SmallestChip.PickList))
    return "Invalid Smallest Chip value";
  if (chk.BuyInMin < kMinBuyIn) return "Min Buy-in must be at least 0.10";
  if (chk.BuyInMin > kBillion) return "Min Buy-in cannot exceed 1 billion";
  if (!chk.Multiple(chk.BuyInMin)) return "Min Buy-in must be a multiple of Smallest Chip value";
  if (chk.BuyInMax < kMinBuyIn) return "Max Buy-in must be at least 0.10";
  if (chk.BuyInMax > kBillion) return "Max Buy-in cannot exceed 1 billion";
  if (chk.BuyInMax < chk.BuyInMin) return "Max Buy-in cannot be less than Min Buy-in";
  if (!chk.Multiple(chk.BuyInMax)) return "Max Buy-in must be a multiple of Smallest Chip value";
  if (chk.BuyInDef < chk.BuyInMin || chk.BuyInDef > chk.BuyInMax)
    return "Default Buy-in outside of Min to Max range";
  if (!chk.Multiple(chk.BuyInDef))
    return "Default Buy-in must be a multiple of Smallest Chip value";
  return {};
}

// Rake rows, sizes 2 to 10: a later size's message replaces an earlier one, and a size
// that passes after a failure ends the validation with that failure (stop).
std::string RakeRows(const TRingChecked& chk, bool& stop) {
  std::string msg;
  for (size_t k = 0; k < chk.RakePercent.size(); ++k) {
    const Currency p = chk.RakePercent[k];
    const Currency c = chk.RakeCap[k];
    std::string m;
    if (p < 0)
      m = "Rake cannot be less than 0";
    else if (p > 100 * kCurrencyUnit)
      m = "Rake cannot exceed 100";
    else if (c < 0)
      m = "Rake Cap cannot be less than 0";
    else if (c > kBillion)
      m = "Rake Cap cannot exceed 1 billion";
    else if (!chk.Multiple(c))
      m = "Rake Cap must be a multiple of Smallest Chip value";
    if (!m.empty()) {
      msg = m;
    } else if (!msg.empty()) {
      stop = true;
      return msg;
    }
  }
  return msg;
}

std::string SecondChain(const TRingSettings& s, const TRingChecked& chk, bool strict) {
  if (std::string clock = TurnClockProblem(s); !clock.empty()) return clock;
  if (chk.RatholeMinutes < 0 || chk.RatholeMinutes > 999999)
    return "Rathole minutes must be from 0 to 999999";
  if (chk.SitoutMinutes < 1 || chk.SitoutMinutes > 120)
    return "Sitout minutes must be from 1 to 120";
  if (s.RunItTwice.Value == "Yes" && !chk.PotNo)
    return "Run It Twice only allowed in Pot Limit and No Limit games";
  if (!chk.Flop && s.AllowStraddle.Value == "Yes")
    return "Straddle option only available in Hold'em/Omaha/Courchevel";
  if (chk.SixPlus && s.AllowStraddle.Value == "Yes")
    return "Straddle not allowed in 6+Hold'em game";
  if (chk.SmallBlind <= 0 && chk.BigBetGame && !chk.SixPlus)
    return "Small Blind must be greater than 0 chips in PL/NL/CL games";
  if (chk.SmallBlind > kBillion) return "Small Blind cannot exceed 1 billion";
  if (!chk.Multiple(chk.SmallBlind)) return "Small Blind must be a multiple of Smallest Chip value";
  if (chk.BigBlind <= 0 && chk.BigBetGame && !chk.SixPlus)
    return "Big Blind must be greater than 0 chips in PL/NL/CL games";
  if (chk.BigBlind > kBillion) return "Big Blind cannot exceed 1 billion";
  if (chk.BigBlind < chk.SmallBlind) return "Big Blind cannot be less than Small Blind";
  if (!chk.Multiple(chk.BigBlind)) return "Big Blind must be a multiple of Smallest Chip value";
  if (chk.SmallBet <= 0 && chk.Limit)
    return "Small Bet must be greater than 0 chips in limit games";
  if (chk.SmallBet > kBillion) return "Small Bet cannot exceed 1 billion";
  if (!chk.Multiple(chk.SmallBet)) return "Small Bet must be a multiple of Smallest Chip value";
  if (chk.BigBet <= 0 && chk.Limit) return "Big Bet must be greater than 0 chips in limit games";
  if (chk.BigBet > kBillion) return "Big Bet cannot exceed 1 billion";
  if (chk.BigBet < chk.SmallBet) return "Big Bet cannot be less than Small Bet";
  if (!chk.Multiple(chk.BigBet)) return "Big Bet must be a multiple of Smallest Chip value";
  if (chk.Ante < 0) return "Ante cannot be less than 0 chips";
  if (chk.Ante == 0 && chk.Stud) return "Ante cannot be 0 in Stud or Razz games";
  if (chk.Ante == 0 && chk.SixPlus) return "Ante cannot be 0 in 6+Hold'em games";
  if (chk.Ante > 0 && chk.Flop && !chk.SixPlus && !chk.Stud && s.AnteAll.Value != "Yes")
    return "Ante All must be enabled to use a non-zero Ante in Hold'em/Omaha/Courchevel games";
  if (chk.Ante > kBillion) return "Ante cannot exceed 1 billion";
  if (!chk.Multiple(chk.Ante)) return "Ante must be a multiple of Smallest Chip value";
  if (chk.Stud && !(chk.Ante <= chk.BringIn && chk.BringIn < chk.SmallBet))
    return "Bring-in must be less than Small Bet and greater than or equal to Ante";
  if (chk.BringIn > kBillion) return "Bring-in cannot exceed 1 billion";
  if (!chk.Multiple(chk.BringIn)) return "Bring-in must be a multiple of Smallest Chip value";
  if (chk.Cap && chk.BigBlind > chk.CapLimit) return "Cap Limit cannot be less than the Big Blind";
  if (chk.Cap && chk.CapLimit > kBillion) return "Cap Limit cannot exceed 1 billion";
  if (chk.Cap && !chk.Multiple(chk.CapLimit))
    return "Cap Limit must be a multiple of Smallest Chip value";
  if (strict && !Trim(s.TableGraphic.Value).empty() &&
      !RegularFileExists(Trim(s.TableGraphic.Value)))
    return "Table graphic file not found";
  return {};
}

}  // namespace

template <>
std::string TRingSettings::Validate(bool strict) const {
  const TRingChecked chk = CheckedOf(*this);
  std::string message = FirstChain(*this, chk);
  if (message.empty()) {
    bool stop = false;
    message = RakeRows(chk, stop);
    if (stop) return message;
  }
  const std::string second = SecondChain(*this, chk, strict);
  return second.empty() ? message : second;
}

// ---- RingGames.db --------------------------------------------------------------------

template <>
std::string TRingSettings::SaveToDB() const {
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
