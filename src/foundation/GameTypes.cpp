#include "foundation/GameTypes.h"

#include <openssl/rand.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "foundation/ClientLogGate.h"
#include "foundation/Crc.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/HostResolver.h"
#include "platform/HttpClient.h"

namespace zr {

namespace {

struct GameTable {
  std::array<std::string, kGameTypeCount> names;
  std::array<std::string, kGameTypeCount> keys;
  std::array<TGameRules, kGameTypeCount> rules;
};

// "Game" + the name without blanks, apostrophes and hyphens, "6+Holdem" as "Holdem6".
std::string CompactKey(const std::string& name) {
  std::string k;
  for (char c : name)
    if (c != ' ' && c != '\'' && c != '-') k += c;
  return "Game" + StringReplace(k, "6+Holdem", "Holdem6");
}

struct FamilyRules {
  const char* name;
  TEvaluator evaluator;
  TLowQualifier low;
  int hole;         // cards dealt face down before the first round
  bool boardFirst;  // Courchevel: one board card comes with them
};

// A game of the family at one limit: the deal pattern, forced bets and evaluator follow
// from the family, the limit from the words in front of it.
TGameRules FamilyGame(const FamilyRules& f, TGameLimit limit) {
  TGameRules r;
  r.Evaluator = f.evaluator;
  r.Low = f.low;
  r.Limit = limit;
  if (f.evaluator == evStud || f.evaluator == evRazz) {
    // Third street two down and one up, fourth to sixth one up, seventh one down.
    r.Streets = 5;
    r.Deal = {{{2, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}}};
    r.ForcedBets = fbBringIn;
  } else {
    const int first = f.boardFirst ? 1 : 0;
    r.Streets = 4;
    r.Deal = {{{f.hole, 0, first}, {0, 0, 3 - first}, {0, 0, 1}, {0, 0, 1}, {}}};
    r.ForcedBets = f.evaluator == evShortDeck ? fbButtonBlind : fbBlinds;
  }
  return r;
}

const GameTable& Games() {
  static const GameTable table = [] {
    GameTable t;
    static const FamilyRules kFamilies[] = {
        {"Hold'em", evHoldem, lqNone, 2, false},
        {"6+Hold'em", evShortDeck, lqNone, 2, false},
        {"Omaha", evOmaha, lqNone, 4, false},
        {"Omaha Hi-Lo", evOmaha, lqEightOrBetter, 4, false},
        {"Omaha-5", evOmaha, lqNone, 5, false},
        {"Omaha-5 Hi-Lo", evOmaha, lqEightOrBetter, 5, false},
        {"Omaha-6", evOmaha, lqNone, 6, false},
        {"Omaha-6 Hi-Lo", evOmaha, lqEightOrBetter, 6, false},
        {"Courchevel", evOmaha, lqNone, 5, true},
        {"Courchevel Hi-Lo", evOmaha, lqEightOrBetter, 5, true},
    };
    static const struct {
      const char* words;
      TGameLimit limit;
    } kLimits[] = {
        {"Limit", glFixed}, {"Pot Limit", glPot}, {"No Limit", glNo}, {"Cap Limit", glCap}};
    int i = 0;
    auto add = [&](std::string name, TGameRules rules) {
      t.names[i] = std::move(name);
      t.rules[i] = rules;
      ++i;
    };
    for (const FamilyRules& family : kFamilies)
      for (const auto& limit : kLimits) {
        // There is no fixed-limit 6+Hold'em.
        if (family.evaluator == evShortDeck && limit.limit == glFixed) continue;
        add(std::string(limit.words) + " " + family.name, FamilyGame(family, limit.limit));
      }
    add("Limit Razz", FamilyGame({"Razz", evRazz, lqAnyLow, 0, false}, glFixed));
    add("Limit Stud", FamilyGame({"Stud", evStud, lqNone, 0, false}, glFixed));
    add("Limit Stud Hi-Lo", FamilyGame({"Stud Hi-Lo", evStud, lqEightOrBetter, 0, false}, glFixed));
    TGameRules mixed;
    mixed.Mixed = true;
    add("Mixed", mixed);
    add("Mixed Choice", mixed);
    for (int k = 0; k < kGameTypeCount; ++k) {
      t.keys[k] = CompactKey(t.names[k]);
      t.rules[k].Index = k;
      t.rules[k].Name = t.names[k];
    }
    return t;
  }();
  return table;
}

// The client text of each game, in index order.
const TLangKey kGameTexts[kGameTypeCount] = {
    lkGameLimitHoldem,
    lkGamePotLimitHoldem,
    lkGameNoLimitHoldem,
    lkGameCapLimitHoldem,
    lkGamePotLimitHoldem6,
    lkGameNoLimitHoldem6,
    lkGameCapLimitHoldem6,
    lkGameLimitOmaha,
    lkGamePotLimitOmaha,
    lkGameNoLimitOmaha,
    lkGameCapLimitOmaha,
    lkGameLimitOmahaHiLo,
    lkGamePotLimitOmahaHiLo,
    lkGameNoLimitOmahaHiLo,
    lkGameCapLimitOmahaHiLo,
    lkGameLimitOmaha5,
    lkGamePotLimitOmaha5,
    lkGameNoLimitOmaha5,
    lkGameCapLimitOmaha5,
    lkGameLimitOmaha5HiLo,
    lkGamePotLimitOmaha5HiLo,
    lkGameNoLimitOmaha5HiLo,
    lkGameCapLimitOmaha5HiLo,
    lkGameLimitOmaha6,
    lkGamePotLimitOmaha6,
    lkGameNoLimitOmaha6,
    lkGameCapLimitOmaha6,
    lkGameLimitOmaha6HiLo,
    lkGamePotLimitOmaha6HiLo,
    lkGameNoLimitOmaha6HiLo,
    lkGameCapLimitOmaha6HiLo,
    lkGameLimitCourchevel,
    lkGamePotLimitCourchevel,
    lkGameNoLimitCourchevel,
    lkGameCapLimitCourchevel,
    lkGameLimitCourchevelHiLo,
    lkGamePotLimitCourchevelHiLo,
    lkGameNoLimitCourchevelHiLo,
    lkGameCapLimitCourchevelHiLo,
    lkGameLimitRazz,
    lkGameLimitStud,
    lkGameLimitStudHiLo,
    lkGameMixed,
    lkGameMixedChoice,
};

// The client text of each action from paAddOn on.
const TLangKey kActionTexts[kPlayerActionCount - 1] = {
    lkPlayerActionAddOn,    lkPlayerActionAllIn, lkPlayerActionAnte,    lkPlayerActionBB,
    lkPlayerActionBet,      lkPlayerActionBlind, lkPlayerActionBringIn, lkPlayerActionCall,
    lkPlayerActionCheck,    lkPlayerActionFold,  lkPlayerActionRaise,   lkPlayerActionRebuy,
    lkPlayerActionReserved, lkPlayerActionSB,    lkPlayerActionSBBB,    lkPlayerActionSit,
    lkPlayerActionStraddle, lkPlayerActionWait,
};

// Splits at every occurrence of a separator; an empty text gives no parts.
std::vector<std::string> SplitAt(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t pos = 0;
  for (;;) {
    size_t next = text.find(sep, pos);
    if (next == std::string_view::npos) {
      parts.emplace_back(text.substr(pos));
      return parts;
    }
    parts.emplace_back(text.substr(pos, next - pos));
    pos = next + sep.size();
  }
}

bool ReadNonNegativeInt(std::string_view text, int64_t& v) {
  return TryStrToInt64(text, v) && v >= 0 && v <= INT32_MAX;
}

std::mutex gBindLock;
std::string gPublicIPService;

}  // namespace

// ---- Game types ----------------------------------------------------------------------

std::string_view GameTypeName(int index) {
  if (index < 0 || index >= kGameTypeCount) return {};
  return Games().names[index];
}

std::string_view GameTypeKey(int index) {
  if (index < 0 || index >= kGameTypeCount) return {};
  return Games().keys[index];
}

int GameTypeIndex(std::string_view name) {
  const GameTable& t = Games();
  for (int i = 0; i < kGameTypeCount; ++i)
    if (SameText(t.names[i], name)) return i;
  return -1;
}

int TGameRules::DownCards() const {
  int n = 0;
  for (int k = 0; k < Streets; ++k) n += Deal[static_cast<size_t>(k)].Down;
  return n;
}

int TGameRules::UpCards() const {
  int n = 0;
  for (int k = 0; k < Streets; ++k) n += Deal[static_cast<size_t>(k)].Up;
  return n;
}

int TGameRules::BoardCards() const {
  int n = 0;
  for (int k = 0; k < Streets; ++k) n += Deal[static_cast<size_t>(k)].Board;
  return n;
}

int TGameRules::MaxSeats() const {
  if (Stud()) return 8;
  if (Omaha() && HoleCards() == 6) return 7;
  if (Omaha() && HoleCards() == 5) return 9;
  return 10;
}

std::string_view TGameRules::ShortType() const {
  if (Razz()) return "razz";
  if (Stud()) return "stud";
  if (Omaha()) return HoleCards() == 6 ? "omaha6" : HoleCards() == 5 ? "omaha5" : "omaha";
  if (Holdem()) return "holdem";
  return "error";
}

std::string_view TGameRules::ShortLimit() const {
  switch (Limit) {
    case glFixed:
      return "fixed";
    case glPot:
      return "pot";
    case glNo:
      return "no";
    case glCap:
      return "cap";
    case glNone:
      break;
  }
  return {};
}

char TGameRules::MixLetter() const {
  if (Razz()) return 'r';
  if (Stud()) return 's';
  if (Omaha()) return 'o';
  if (Holdem()) return 'h';
  return 0;
}

const TGameRules& GameRulesAt(int index) {
  static const TGameRules kNone;
  if (index < 0 || index >= kGameTypeCount) return kNone;
  return Games().rules[static_cast<size_t>(index)];
}

const TGameRules& ParseGameName(std::string_view name) { return GameRulesAt(GameTypeIndex(name)); }

const TGameRules* ExactGameRules(std::string_view name) {
  const GameTable& t = Games();
  for (int i = 0; i < kGameTypeCount; ++i)
    if (t.names[i] == name) return &t.rules[static_cast<size_t>(i)];
  return nullptr;
}

bool AnyListedGame(std::string_view list, TGameFact fact) {
  for (const std::string& item : SplitString(list, ','))
    if ((ParseGameName(Trim(item)).*fact)()) return true;
  return false;
}

bool AllListedGames(std::string_view list, TGameFact fact) {
  if (Trim(list).empty()) return true;
  for (const std::string& item : SplitString(list, ','))
    if (!(ParseGameName(Trim(item)).*fact)()) return false;
  return true;
}

std::string GameTypeText(std::string_view name, int slot) {
  const int i = GameTypeIndex(name);
  if (i < 0) return "?";
  return LangVar(kGameTexts[i]).Value(slot, false);
}

std::string PlayerActionText(TPlayerAction action, int slot) {
  if (action <= paNone || action >= kPlayerActionCount) return {};
  return LangVar(kActionTexts[action - 1]).Value(slot, false);
}

std::string GameYesNoText(bool yes, int slot) {
  return LangVar(yes ? lkGameYes : lkGameNo).Value(slot, false);
}

std::string NormalizeMixedList(std::string_view list) {
  std::vector<std::string> known;
  for (const std::string& item : SplitString(list, ',')) {
    int i = GameTypeIndex(Trim(item));
    if (i >= 0 && i < kMixableGameCount) known.emplace_back(GameTypeName(i));
  }
  return JoinStrings(known, ", ");
}

bool IsFlopGame(std::string_view g) { return AnyListedGame(g, &TGameRules::FlopGame); }
bool IsStudGame(std::string_view g) { return AnyListedGame(g, &TGameRules::Stud); }
bool IsCourchevel(std::string_view g) { return AnyListedGame(g, &TGameRules::Courchevel); }
bool IsSixPlus(std::string_view g) { return AnyListedGame(g, &TGameRules::SixPlus); }
bool IsSixPlusHoldem(std::string_view g) { return AnyListedGame(g, &TGameRules::SixPlus); }
bool IsOmaha5(std::string_view g) { return AnyListedGame(g, &TGameRules::Omaha5); }
bool IsOmaha6(std::string_view g) { return AnyListedGame(g, &TGameRules::Omaha6); }
bool IsLimit(std::string_view g) { return AnyListedGame(g, &TGameRules::FixedLimit); }
bool IsCapLimit(std::string_view g) { return AnyListedGame(g, &TGameRules::CapLimit); }
bool IsPotOrNoLimit(std::string_view g) { return AnyListedGame(g, &TGameRules::PotOrNoLimit); }
bool IsBigBetGame(std::string_view g) { return AnyListedGame(g, &TGameRules::BigBet); }
bool AllLimit(std::string_view list) { return AllListedGames(list, &TGameRules::FixedLimit); }

int CountCommaItems(std::string_view text) {
  if (Trim(text).empty()) return 0;
  int n = 1;
  for (char c : text)
    if (c == ',') ++n;
  return n;
}

// ---- Running games -------------------------------------------------------------------

ZR_DEFINE_SEAM(IGameCounter, TNullGameCounter, RingGameCounter, BindRingGameCounter);
ZR_DEFINE_SEAM(IGameCounter, TNullGameCounter, TournamentCounter, BindTournamentCounter);

void CountRingGames(int& noPassword, int& withPassword) {
  noPassword = withPassword = 0;
  RingGameCounter().Count(noPassword, withPassword);
}
void CountTournaments(int& noPassword, int& withPassword) {
  noPassword = withPassword = 0;
  TournamentCounter().Count(noPassword, withPassword);
}

// ---- Structures ----------------------------------------------------------------------

const std::string& DefaultBlindLevels() {
  static const std::string text =
      "10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/0, 100/200/25, 200/400/25, "
      "300/600/50, 400/800/50, 600/1200/75, 800/1600/75, 1000/2000/100, 1500/3000/150, "
      "2000/4000/200, 3000/6000/300, 4000/8000/400, 6000/12000/600, 8000/16000/800, "
      "10000/20000/1000, 15000/30000/1500, 20000/40000/2000, 25000/50000/2500, "
      "35000/70000/3500, 45000/90000/4500, 55000/110000/5500, 70000/140000/7000, "
      "85000/170000/8500, 100000/200000/10000, 125000/250000/12500";
  return text;
}

const std::string& DefaultPayoutStructure() {
  static const std::string text =
      "2-4, 100.00|5-7, 65.00, 35.00|8-10, 50.00, 30.00, 20.00|11-20, 45.00, 28.00, 17.00, "
      "10.00|21-40, 36.00, 23.00, 15.00, 11.00, 8.00, 7.00|41-70, 30.00, 20.00, 14.00, 10.00, "
      "8.00, 7.00, 6.00, 5.00|71-100, 29.00, 18.00, 12.50, 10.00, 8.00, 6.50, 5.50, 4.50, "
      "3.50, 2.50|101-200, 28.00, 17.50, 11.50, 8.50, 7.00, 5.50, 4.50, 3.50, 2.50, 1.50, "
      "1.00x10|201-400, 27.00, 16.50, 10.50, 8.00, 6.25, 4.75, 3.75, 2.75, 1.75, 1.25, "
      "0.75x10, 0.50x20|401-700, 26.00, 15.50, 10.00, 7.50, 6.00, 4.50, 3.50, 2.50, 1.50, "
      "1.00, 0.65x10, 0.40x20, 0.25x30|701-1000, 25.00, 15.00, 10.00, 7.25, 5.50, 4.25, "
      "3.25, 2.25, 1.25, 0.75, 0.55x10, 0.40x20, 0.25x30, 0.15x30";
  return text;
}

bool ValidBlindStructure(std::string_view text) {
  const std::vector<std::string> levels = SplitAt(text, ", ");
  if (levels.empty()) return false;
  for (const std::string& level : levels) {
    const std::vector<std::string> parts = SplitAt(Trim(level), "/");
    if (parts.size() != 3) return false;
    for (const std::string& p : parts) {
      int64_t v;
      if (!ReadNonNegativeInt(p, v)) return false;
    }
  }
  return true;
}

bool ValidPayoutStructure(std::string_view text) {
  const std::vector<std::string> entries = SplitAt(text, "|");
  if (entries.empty()) return false;
  int64_t lastHigh = 0;
  for (const std::string& entry : entries) {
    const std::vector<std::string> parts = SplitAt(Trim(entry), ", ");
    if (parts.size() < 2) return false;
    const std::vector<std::string> range = SplitAt(parts[0], "-");
    int64_t low, high;
    if (range.size() != 2 || !ReadNonNegativeInt(range[0], low) ||
        !ReadNonNegativeInt(range[1], high) || low < 1 || high < low || low <= lastHigh)
      return false;
    lastHigh = high;
    for (size_t i = 1; i < parts.size(); ++i) {
      std::string pct = parts[i];
      const size_t x = pct.find('x');
      if (x != std::string::npos) {
        int64_t count;
        if (!ReadNonNegativeInt(std::string_view(pct).substr(x + 1), count) || count < 1)
          return false;
        pct.resize(x);
      }
      Currency amount;
      if (!TryParseAmount(pct, amount) || amount < 0 || amount > 100 * kCurrencyUnit) return false;
    }
  }
  return true;
}

std::string RakeArrayText(const TRakeArray& rake) {
  size_t n = rake.size();
  while (n > 1 && rake[n - 1] == rake[n - 2]) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += FormatAmount(rake[i]);
  }
  return s;
}

void ParseRakeArray(std::string_view text, TRakeArray& rake) {
  std::vector<std::string> items =
      text.empty() ? std::vector<std::string>{} : SplitString(text, ',');
  const std::string filler = items.empty() ? std::string("0") : items.back();
  while (items.size() < rake.size()) items.push_back(filler);
  for (size_t k = 0; k < rake.size(); ++k) rake[k] = ParseAmount(Trim(items[k]), -kCurrencyUnit);
}

bool RakeArrayIsZero(const TRakeArray& rake) {
  for (Currency c : rake)
    if (c != 0) return false;
  return true;
}

// ---- Replay --------------------------------------------------------------------------

void ClearReplay(TReplayRec& replay) { replay = TReplayRec{}; }

std::string ReplayToJSON(const TReplayRec& r, int slot) {
  if (slot < 0 || slot >= kReplaySlots) slot = 0;
  std::string s;
  s.reserve(1024);
  auto member = [&s](const char* name) {
    if (s.size() > 1) s += ',';
    s += '"';
    s += name;
    s += "\":";
  };
  auto array = [&](const char* name, int count, const auto& item) {
    member(name);
    s += '[';
    for (int i = 0; i < count; ++i) {
      if (i) s += ',';
      s += item(i);
    }
    s += ']';
  };
  s += '{';
  member("Hand");
  s += JSONString(r.Hand);
  member("Game");
  s += JSONString(r.Game[slot]);
  member("Board");
  s += JSONString(r.Board);
  member("Board2");
  s += JSONString(r.Board2);
  array("Rabbit", 5, [&](int i) { return JSONBool(r.Rabbit[i]); });
  member("Dealer");
  s += std::to_string(r.Dealer);
  member("BringIn");
  s += std::to_string(r.BringIn);
  member("Pots");
  s += std::to_string(r.Pots);
  member("Total");
  s += FormatAmount(r.Total);
  member("Rake");
  s += FormatAmount(r.Rake);
  array("Seat", kReplaySeats, [&](int i) { return std::to_string(r.Seat[i]); });
  array("Name", kReplaySeats, [&](int i) { return JSONString(r.Name[i]); });
  array("Stack", kReplaySeats, [&](int i) { return FormatAmount(r.Stack[i]); });
  array("Avatar", kReplaySeats, [&](int i) { return std::to_string(r.Avatar[i]); });
  array("AvatarCrc", kReplaySeats, [&](int i) { return JSONString(r.AvatarCrc[i]); });
  array("Cards", kReplaySeats, [&](int i) { return JSONString(r.Cards[i]); });
  array("Action", kReplaySeats, [&](int i) { return JSONString(r.Action[slot][i]); });
  s += '}';
  return s;
}

// ---- Other helpers -------------------------------------------------------------------

std::string StripBrackets(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '[' && c != ']' && c != ' ') s += c;
  return s;
}

void SplitTourneyTable(std::string_view name, std::string& tournament, int& tableNumber) {
  const size_t blank = name.rfind(' ');
  const size_t dash = blank == std::string_view::npos ? blank : name.rfind('-', blank);
  if (blank == std::string_view::npos || dash == std::string_view::npos) {
    tournament = std::string(name);
    tableNumber = 0;
    return;
  }
  // The text before the blank in front of the "-".
  tournament = std::string(name.substr(0, dash > 0 ? dash - 1 : 0));
  tableNumber = StrToIntDef(name.substr(blank + 1, 4), 0);
}

std::string TextBeforeColon(std::string_view text) {
  const size_t colon = text.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(text.substr(0, colon));
}

std::string PropTypeName(int type) {
  static const char* const kNames[kPropTypeCount] = {
      "ptStr",  "ptMemo",   "ptInt",    "ptCur",   "ptPick", "ptMix",  "ptDate",
      "ptRake", "ptBlinds", "ptPayout", "ptColor", "ptHash", "ptFile", "ptAP"};
  if (type < 0 || type >= kPropTypeCount) return "?";
  return kNames[type];
}

std::string TNullSaltSource::RandomHex(int bytes) {
  std::vector<unsigned char> raw(static_cast<size_t>(bytes > 0 ? bytes : 0));
  if (!raw.empty() && RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
    throw std::runtime_error("No random bytes for the listing salt");
  std::string hex;
  for (unsigned char b : raw) hex += IntToHex(b, 2);
  return hex;
}

ZR_DEFINE_SEAM(ISaltSource, TNullSaltSource, SaltSource, BindSaltSource);

namespace {

// UTF-16 code units of UTF-8 text.
std::vector<uint16_t> Utf16Units(std::string_view text) {
  std::vector<uint16_t> units;
  for (char32_t cp : DecodeUtf8(text)) {
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(cp));
    }
  }
  return units;
}

void PrepareURL() {
  std::string dec = SysVar(vtInternetURL).sValue();
  const bool ssl = SysVar(vtSSL).bValue();
  const int port = SysVar(ssl ? vtHTTPSPort : vtHTTPPort).iValue();
  if (!StartsText("http", dec)) dec = (ssl ? "https://" : "http://") + dec;
  if (port != (ssl ? 443 : 80) && SysVar(vtAppendPort).bValue()) dec += ":" + std::to_string(port);
  TGlobalVar& globals = Globals();
  globals.SetURLDec(dec);

  const std::string password = SysVar(vtSitePassword).sValue();
  if (password.empty()) {
    globals.SetURLCRC("");
    globals.SetURLSalt("");
    globals.SetURLEnc("");
    return;
  }
  const std::string salt = SaltSource().RandomHex(4);
  const std::string keyHex = SHA256Hex(password + salt);
  unsigned char key[32];
  for (int i = 0; i < 32; ++i)
    key[i] = static_cast<unsigned char>(
        std::stoi(keyHex.substr(static_cast<size_t>(i) * 2, 2), nullptr, 16));
  std::string enc;
  size_t k = 0;
  for (uint16_t unit : Utf16Units(dec)) {
    enc += IntToHex(static_cast<uint16_t>(unit ^ key[k]), unit > 255 ? 4 : 2);
    k = (k + 1) % 32;
  }
  globals.SetURLCRC(IntToHex(StringCrc(dec), 8));
  globals.SetURLSalt(salt);
  globals.SetURLEnc(enc);
}

}  // namespace

void PrepareInternetURL() {
  try {
    PrepareURL();
  } catch (...) {
    // Without a salt there is no scrambled address; the plain one still lists the site.
    Globals().SetURLCRC("");
    Globals().SetURLSalt("");
    Globals().SetURLEnc("");
  }
}

void SetPublicIPService(std::string baseUrl) {
  std::lock_guard<std::mutex> g(gBindLock);
  gPublicIPService = std::move(baseUrl);
}

std::string LookupPublicIP() {
  std::string base;
  {
    std::lock_guard<std::mutex> g(gBindLock);
    base = gPublicIPService;
  }
  if (base.empty()) return "No public address service configured";
  while (!base.empty() && base.back() == '/') base.pop_back();
  THttpOptions o;
  o.userAgent = kServerUserAgent;
  o.timeoutMs = 15000;
  o.maxBodyBytes = 64 * 1024;
  const THttpResult r = HttpGet(base + "/poker.php?Command=GetIP", o);
  if (!r.ok) return r.error;
  if (r.body.rfind("IP=", 0) == 0) return Trim(std::string_view(r.body).substr(3, 99));
  return r.body;
}

TPublicAddress LookupPublicAddress() {
  const std::string answer = Trim(LookupPublicIP());
  if (!IsIPLiteral(answer))
    return {{}, "the public address look-up gave no address (" + ClientLogText(answer) + ")"};
  const bool bare6 = answer.find(':') != std::string::npos && answer.front() != '[';
  return {bare6 ? "[" + answer + "]" : answer, {}};
}

TPropRow::~TPropRow() = default;

TPropRow::TPropRow(TPropType type, std::string adminKey, std::string label, std::string def,
                   std::string pickList, std::string help)
    : PropType(type),
      AdminKey(std::move(adminKey)),
      PropLabel(std::move(label)),
      PickList(std::move(pickList)),
      Default(std::move(def)),
      Value(Default),
      Help(std::move(help)) {}

}  // namespace zr
