#pragma once
// Game names, the text forms of blind, payout and rake structures, the hand replay record
// and a few naming helpers shared by ring tables and tournaments.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/Types.h"
#include "platform/SeamSlot.h"

namespace zr {

// The action a seat shows at a table; ring and tournament tables share it, and the
// numbers travel in table packets, so the order is fixed.
enum TPlayerAction : uint8_t {
  paNone,
  paAddOn,
  paAllIn,
  paAnte,
  paBB,
  paBet,
  paBlind,
  paBringIn,
  paCall,
  paCheck,
  paFold,
  paRaise,
  paRebuy,
  paReserved,
  paSB,
  paSBBB,
  paSit,
  paStraddle,
  paWait,
};
constexpr int kPlayerActionCount = 19;

// The kind of a settings row; the console receives it by name (PropTypeName).
enum TPropType : uint8_t {
  ptStr,
  ptMemo,
  ptInt,
  ptCur,
  ptPick,
  ptMix,
  ptDate,
  ptRake,
  ptBlinds,
  ptPayout,
  ptColor,
  ptHash,
  ptFile,
  ptAP,
};
constexpr int kPropTypeCount = 14;

// ---- Game types ----------------------------------------------------------------------
// 44 names in a fixed order; the first 42 may appear in a mixed game's rotation.
constexpr int kGameTypeCount = 44;
constexpr int kMixableGameCount = 42;
constexpr int kGameMixed = 42;
constexpr int kGameMixedChoice = 43;

// The name of an index ("Limit Hold'em" .. "Mixed Choice"); empty outside 0-43.
std::string_view GameTypeName(int index);
// The key of the name's client text: "Game" + the compact name ("GamePotLimitHoldem6").
std::string_view GameTypeKey(int index);
// Index of a name, compared case-insensitively; -1 when unknown.
int GameTypeIndex(std::string_view name);
// The name's client text in a language slot; "?" when the name is unknown.
std::string GameTypeText(std::string_view name, int slot);
// Known items of a comma list (the first 42 names) in the table's spelling, ", "-joined.
std::string NormalizeMixedList(std::string_view list);
// Client text "PlayerAction" + the value's name; empty for paNone and unknown values.
std::string PlayerActionText(TPlayerAction action, int slot);
std::string GameYesNoText(bool yes, int slot);

// ---- Game rules ----------------------------------------------------------------------
// What a game is, made once per catalogue name; engines, packets and settings checks ask
// this record instead of reading the name.
enum TGameLimit : uint8_t { glNone, glFixed, glPot, glNo, glCap };
// What opens the pot besides antes: blinds, the 6+ Hold'em button blind, the stud bring-in.
enum TForcedBets : uint8_t { fbNone, fbBlinds, fbButtonBlind, fbBringIn };
// How a seat's high hand is valued; evShortDeck is Hold'em with the 36-card deck.
enum TEvaluator : uint8_t { evNone, evHoldem, evShortDeck, evOmaha, evStud, evRazz };
// Who may win a low half: nobody, an eight-or-better low (Hi-Lo), any low (razz, whose low
// takes the whole pot).
enum TLowQualifier : uint8_t { lqNone, lqEightOrBetter, lqAnyLow };

// The cards dealt before one betting round: to each seat face down and face up, and to
// the board.
struct TStreetDeal {
  int Down = 0;
  int Up = 0;
  int Board = 0;
};
constexpr int kMaxStreets = 5;

struct TGameRules {
  int Index = -1;         // in the catalogue; -1 outside it
  std::string_view Name;  // the catalogue's spelling; empty outside it
  bool Mixed = false;     // "Mixed", "Mixed Choice": the rules are those of the list's games
  int Streets = 0;        // betting rounds; Deal[0..Streets-1] is the deal pattern
  std::array<TStreetDeal, kMaxStreets> Deal{};
  TForcedBets ForcedBets = fbNone;
  TEvaluator Evaluator = evNone;
  TLowQualifier Low = lqNone;
  TGameLimit Limit = glNone;

  bool Stud() const { return Evaluator == evStud || Evaluator == evRazz; }  // razz included
  bool Razz() const { return Evaluator == evRazz; }
  bool HiLo() const { return Low == lqEightOrBetter; }
  bool Holdem() const { return Evaluator == evHoldem || Evaluator == evShortDeck; }
  bool SixPlus() const { return Evaluator == evShortDeck; }
  bool Omaha() const { return Evaluator == evOmaha; }  // Courchevel included
  // A board card dealt with the hole cards, before the first betting round.
  bool Courchevel() const { return Omaha() && Deal[0].Board > 0; }
  bool Omaha5() const { return Omaha() && !Courchevel() && Deal[0].Down == 5; }
  bool Omaha6() const { return Omaha() && Deal[0].Down == 6; }
  bool FlopGame() const { return Holdem() || Omaha(); }
  bool FixedLimit() const { return Limit == glFixed; }
  bool CapLimit() const { return Limit == glCap; }
  bool PotOrNoLimit() const { return Limit == glPot || Limit == glNo; }
  bool BigBet() const { return PotOrNoLimit() || CapLimit(); }
  // Antes are part of the game, not a table's option: 6+ Hold'em, stud and razz.
  bool AnteRequired() const { return ForcedBets == fbButtonBlind || ForcedBets == fbBringIn; }
  // The hole cards an Omaha hand chooses two of; 4 elsewhere, as the seats' arrays expect.
  int HoleCards() const { return Omaha() ? Deal[0].Down : 4; }
  // Cards over the whole hand: each seat's face down and face up, and the board's.
  int DownCards() const;
  int UpCards() const;
  int BoardCards() const;
  // The most seats a table may have before the deck runs short: 8 in stud and razz, 7 in
  // Omaha-6, 9 in Omaha-5 and Courchevel, else 10.
  int MaxSeats() const;
  // The client's words: "holdem", "omaha", "omaha5" (Courchevel too), "omaha6", "razz",
  // "stud", else "error"; "fixed", "pot", "no", "cap", else empty.
  std::string_view ShortType() const;
  std::string_view ShortLimit() const;
  char MixLetter() const;  // in a mixed table's list: h hold'em, o omaha, r razz, s stud; else 0
};
// The record of a catalogue name, letter case ignored; names outside the catalogue get a
// record of no game (no family, no limit, the word "error").
const TGameRules& ParseGameName(std::string_view name);
// The record at a catalogue index; outside 0-43 the record of no game.
const TGameRules& GameRulesAt(int index);
// The record of a name spelled exactly as the catalogue spells it, else nullptr: settings
// checks read GameType as exact text.
const TGameRules* ExactGameRules(std::string_view name);
// A mixed list answered item by item (comma-separated, trimmed, letter case ignored): some
// item is a game of which the fact holds; every item is (true for a blank list).
using TGameFact = bool (TGameRules::*)() const;
bool AnyListedGame(std::string_view list, TGameFact fact);
bool AllListedGames(std::string_view list, TGameFact fact);

// Tests on a game name or a whole mixed list, asked of each item's record.
bool IsFlopGame(std::string_view game);
bool IsStudGame(std::string_view game);
bool IsCourchevel(std::string_view game);
bool IsSixPlus(std::string_view game);
bool IsSixPlusHoldem(std::string_view game);
bool IsOmaha5(std::string_view game);
bool IsOmaha6(std::string_view game);
bool IsLimit(std::string_view game);  // some item is fixed limit
bool IsCapLimit(std::string_view game);
bool IsPotOrNoLimit(std::string_view game);
bool IsBigBetGame(std::string_view game);
bool AllLimit(std::string_view list);  // true for an empty list
int CountCommaItems(std::string_view text);

// ---- Running games (counted by their registries, which sit above the foundation) -----
// A registry's count of its games: the ring tables' (bound by BindRingGameServices) and
// the tournaments' (bound by BindTournamentServices).
class IGameCounter {
 public:
  virtual ~IGameCounter() = default;
  virtual void Count(int& noPassword, int& withPassword) = 0;
};
// No registry: no games.
class TNullGameCounter : public IGameCounter {
 public:
  void Count(int& noPassword, int& withPassword) override { noPassword = withPassword = 0; }
};
IGameCounter& RingGameCounter();
void BindRingGameCounter(IGameCounter* counter);
IGameCounter& TournamentCounter();
void BindTournamentCounter(IGameCounter* counter);
using ScopedRingGameCounter = TScopedSeam<IGameCounter, RingGameCounter, BindRingGameCounter>;
using ScopedTournamentCounter = TScopedSeam<IGameCounter, TournamentCounter, BindTournamentCounter>;
// Ring tables paused, running or waiting; tournaments registering or later.
void CountRingGames(int& noPassword, int& withPassword);
void CountTournaments(int& noPassword, int& withPassword);

// ---- Structures ----------------------------------------------------------------------
const std::string& DefaultBlindLevels();
const std::string& DefaultPayoutStructure();
// Levels joined by ", ", each "small/big/ante" with whole numbers of 0 or more.
bool ValidBlindStructure(std::string_view text);
// Entries joined by "|": "low-high, pct, pct, ..." with ascending, disjoint entrant ranges
// and percentages (0-100, optionally "x" + count) as the tournament code reads them.
bool ValidPayoutStructure(std::string_view text);

// One amount per number of players, 2 to 10.
using TRakeArray = std::array<Currency, 9>;
// Amounts joined by "," with trailing repeats of the previous amount left out.
std::string RakeArrayText(const TRakeArray& rake);
// The last item fills the missing ones; an item that is not a number reads as -1.00.
void ParseRakeArray(std::string_view text, TRakeArray& rake);
bool RakeArrayIsZero(const TRakeArray& rake);

// ---- Replay of a table's last hand ---------------------------------------------------
constexpr int kReplaySlots = 6;
constexpr int kReplaySeats = 10;
struct TReplayRec {
  std::string Hand;
  std::array<std::string, kReplaySlots> Game;
  std::string Board;
  std::string Board2;
  std::array<bool, 5> Rabbit{};
  int32_t Dealer = 0;
  int32_t BringIn = 0;
  int32_t Pots = 0;
  Currency Total = 0;
  Currency Rake = 0;
  std::array<int32_t, kReplaySeats> Seat{};
  std::array<std::string, kReplaySeats> Name;
  std::array<Currency, kReplaySeats> Stack{};
  std::array<int32_t, kReplaySeats> Avatar{};
  std::array<std::string, kReplaySeats> AvatarCrc;
  std::array<std::string, kReplaySeats> Cards;
  std::array<std::array<std::string, kReplaySeats>, kReplaySlots> Action;  // slot, seat
};
void ClearReplay(TReplayRec& replay);
// The record as one JSON object in a language slot (slots outside 0-5 read slot 0).
std::string ReplayToJSON(const TReplayRec& replay, int slot);

// ---- Other helpers -------------------------------------------------------------------
std::string StripBrackets(std::string_view text);  // drops every "[", "]" and blank
// "Name - Table 12" -> "Name", 12; a name without that form -> the whole name, 0.
void SplitTourneyTable(std::string_view name, std::string& tournament, int& tableNumber);
std::string TextBeforeColon(std::string_view text);
std::string PropTypeName(int type);  // "?" outside the range

// One settings row (account, ring table, tournament): the value and everything the console
// shows about it. Rows belong to their settings object and are never copied.
class TPropRow {
 public:
  TPropRow() = default;  // filled from its family's table (TGameSettings)
  TPropRow(TPropType type, std::string adminKey, std::string label, std::string def,
           std::string pickList, std::string help);
  // Out of line: the inline one, emitted wherever rows die, gave addresses whose line rows
  // the crash texts and addr2line read differently.
  ~TPropRow();
  TPropRow(const TPropRow&) = delete;
  TPropRow& operator=(const TPropRow&) = delete;

  bool isNum() const { return PropType == ptInt || PropType == ptCur; }
  bool isStr() const { return !isNum(); }

  TPropType PropType = ptStr;
  std::string AdminKey;
  std::string PropLabel;
  std::string PickList;  // entries joined by "|"
  std::string Default;
  std::string Value;
  std::string Help;
  bool apiInclude = false;
  std::string apiList;
};

// The salt of the listing address comes from the dealing random stream, which lives above
// the foundation; BindProgramHooks binds it.
class ISaltSource {
 public:
  virtual ~ISaltSource() = default;
  // bytes random bytes as upper-case hexadecimal digits.
  virtual std::string RandomHex(int bytes) = 0;
};
// Without the dealing stream (tools, tests): the system's random source.
class TNullSaltSource : public ISaltSource {
 public:
  std::string RandomHex(int bytes) override;
};
ISaltSource& SaltSource();
void BindSaltSource(ISaltSource* source);
using ScopedSaltSource = TScopedSeam<ISaltSource, SaltSource, BindSaltSource>;
// Recomputes URLDec, URLEnc, URLSalt and URLCRC of the globals from the settings.
void PrepareInternetURL();

// The user agent of every request the server makes of other sites.
inline constexpr const char* kServerUserAgent = "Mozilla/5.0 (compatible; ZR Server)";

// The public-address service is an outside site ("/poker.php?Command=GetIP" is asked of
// it); its base address, e.g. "https://host", is set at start-up. Unset, the look-up
// answers an error text.
void SetPublicIPService(std::string baseUrl);
// The address the service reports, or its reply or failure text when it gave none.
std::string LookupPublicIP();
// What InternetURL may take from the look-up: its answer when that is an IP address (an
// IPv6 one in square brackets, as the setting holds it); otherwise no address, and error
// says why with the look-up's own text, cut as a log line copies outside text. Every door
// that looks the address up (the start's AutoLookup, the console's "*Lookup*") takes it
// from here, so none stores a failure's text as the room's address.
struct TPublicAddress {
  std::string address;
  std::string error;  // empty when there is an address
};
TPublicAddress LookupPublicAddress();

}  // namespace zr
