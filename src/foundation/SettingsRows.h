#pragma once
// Settings rows in name lists (accounts, ring tables, tournaments), and the settings-row
// form of a game definition (ring tables, tournaments): one x-macro table
// of rows per family, each row named in three lists (the stored names, the console grid's
// columns and the HTTP API's fields), with the run-time status row placed after GameID in
// the grid and the API. TGameSettings files a family's rows; the family defines what it does
// with them (load, save, validate).
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"

namespace zr {

// A name list: each entry a name and the row it names (rows belong to the settings).
template <class TRow>
struct TPropListOf {
  std::vector<std::pair<std::string, TRow*>> Items;

  void Add(std::string name, TRow* row) { Items.emplace_back(std::move(name), row); }
  int Count() const { return static_cast<int>(Items.size()); }
  const std::string& Names(int i) const { return Items[static_cast<size_t>(i)].first; }
  TRow* Row(int i) const { return Items[static_cast<size_t>(i)].second; }
  // Letter case ignored; nullptr when absent.
  TRow* Find(std::string_view name) const {
    for (const auto& [n, r] : Items)
      if (SameText(n, name)) return r;
    return nullptr;
  }
  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }
};

// The rows of a name list as one JSON object text: every value a string, no blanks.
template <class Row>
std::string PropsToJSON(const TPropListOf<Row>& list) {
  std::string s = "{";
  bool first = true;
  for (const auto& [name, row] : list.Items) {
    if (!first) s += ",";
    first = false;
    s += JSONString(name) + ":" + JSONString(row->Value);
  }
  return s + "}";
}

// Sets the rows of the list to their defaults, then takes the values the text names;
// names no row has are ignored, rows the text lacks keep their defaults.
template <class Row>
void PropsFromJSON(const TPropListOf<Row>& list, std::string_view json) {
  for (const auto& [name, row] : list.Items) row->Value = row->Default;
  TStringList pairs = ParseJSONObject(json);
  for (int i = 0; i < pairs.Count(); ++i)
    if (Row* row = list.Find(pairs.Names(i))) row->Value = pairs.ValueFromIndex(i);
}

// One row of a family's table: the member it fills, the row's texts and its three names
// (grid "" keeps the row out of the grid).
template <class Rows>
struct TRowSpec {
  TPropRow Rows::*member;
  const char* list;
  TPropType type;
  const char* adminKey;
  const char* label;
  std::string def;
  std::string pick;
  const char* grid;
  const char* api;
  const char* help;
};

// ---- a family's rows ----
// Each family lists its rows once, in stored order, in an x-macro table of
//   ZR_SETTINGS_ROW(member, list name, admin key, label, type, default, pick list,
//                   grid name, API name, help)
// lines. Its rows struct derives from TGameRows<Rows, Object> (Object: the live definition),
// names kStatusKey, and declares the members by including the table with ZR_SETTINGS_ROW
// defined as ZR_ROW_MEMBER; its source defines Specs() through foundation/GameRowTable.inc,
// which includes the table again with ZR_ROW_SPEC.
#define ZR_ROW_MEMBER(member, listName, adminKey, label, type, def, pick, grid, api, help) \
  TPropRow member;
#define ZR_ROW_SPEC(member, listName, adminKey, label, type, def, pick, grid, api, help) \
  {&Rows::member, listName, type, adminKey, label, def, pick, grid, api, help},

template <class Rows, class Obj>
struct TGameRows {
  using Object = Obj;
  // The family's table, in stored order.
  static std::span<const TRowSpec<Rows>> Specs();
};

// A game definition as settings rows (Rows: see above). The family's source defines
// LoadFrom, SaveTo, SaveToDB and Validate for its object.
template <class Rows>
class TGameSettings : public Rows {
 public:
  using Row = TPropRow;
  using Object = typename Rows::Object;

  TGameSettings() : Status(ptStr, Rows::kStatusKey, "Status", "", "", "") {
    for (const TRowSpec<Rows>& s : Rows::Specs()) {
      Row& row = this->*s.member;
      row.PropType = s.type;
      row.AdminKey = s.adminKey;
      row.PropLabel = s.label;
      row.PickList = s.pick;
      row.Default = s.def;
      row.Value = s.def;
      row.Help = s.help;
      PropertyList.Add(s.list, &row);
      if (*s.grid) GridList.Add(s.grid, &row);
      APIList.Add(s.api, &row);
      if (&row == &this->GameID) {
        GridList.Add("Status", &Status);
        APIList.Add("Status", &Status);
      }
    }
  }
  TGameSettings(const TGameSettings&) = delete;
  TGameSettings& operator=(const TGameSettings&) = delete;

  // The object's live values into the rows, and Status from its state.
  void LoadFrom(const Object& o);
  // The rows into the object's properties. Every whole number is read before anything is
  // written: a row that is not one raises std::invalid_argument and the object is left as
  // it was (validate first).
  void SaveTo(Object& o) const;
  // Stores the rows as the object's row of the family's database; empty when stored, else
  // the store's error (SaveGameRow).
  std::string SaveToDB() const;
  // The first error message, empty when valid. Strict also needs the graphic files.
  std::string Validate(bool strict) const;
  // The fault of a definition that passes every check but the strict one (a graphic file
  // this machine lacks); empty when it has no fault or another.
  std::string MissingFileOnly() const { return Validate(false).empty() ? Validate(true) : ""; }

  // Every row of PropertyList takes its default (the status row keeps its text).
  void ResetDefaults() {
    for (const auto& [name, row] : PropertyList) row->Value = row->Default;
  }
  // ResetDefaults, then every row whose stored name the object holds takes its value
  // (other names are ignored).
  void FromJSON(std::string_view json) { PropsFromJSON(PropertyList, json); }
  // The rows of PropertyList as one JSON object, every value a string.
  std::string ToJSON() const { return PropsToJSON(PropertyList); }

  Row Status;                     // filled by LoadFrom only; never stored
  TPropListOf<Row> PropertyList;  // the stored rows, by stored name
  TPropListOf<Row> GridList;      // by console grid column (Status after GameID)
  TPropListOf<Row> APIList;       // by HTTP API field (Status after GameID)
};

// Names the family's settings and declares what its source defines.
#define ZR_GAME_SETTINGS(Settings, Rows)                                  \
  template <>                                                             \
  std::span<const TRowSpec<Rows>> TGameRows<Rows, Rows::Object>::Specs(); \
  using Settings = TGameSettings<Rows>;                                   \
  template <>                                                             \
  void TGameSettings<Rows>::LoadFrom(const Rows::Object& o);              \
  template <>                                                             \
  void TGameSettings<Rows>::SaveTo(Rows::Object& o) const;                \
  template <>                                                             \
  std::string TGameSettings<Rows>::SaveToDB() const;                      \
  template <>                                                             \
  std::string TGameSettings<Rows>::Validate(bool strict) const;

// ---- checks both families' Validate make ----

// The value is one of the "|"-separated entries of the pick list, letter case included.
bool InPickList(const std::string& value, const std::string& pickList);
// A regular file is there (links followed); a graphic row names one.
bool RegularFileExists(const std::string& path);

// The game server's start leaves offline an auto-start definition whose only fault is a
// graphic file removed since it was stored (MissingFileOnly), rather than refuse the room:
// line (its error) + "; left offline" goes to the error log and its name to heldBack.
void HoldBackFromStart(const std::string& name, const std::string& line,
                       std::vector<std::string>& heldBack);
bool HeldBack(std::string_view name, const std::vector<std::string>& heldBack);

// The turn clock rows (TurnClock, TurnWarning, BankClock, DisconBank, BankReset, in
// seconds and hands): the first error, empty when they pass.
template <class Rows>
std::string TurnClockProblem(const Rows& r) {
  auto num = [](const TPropRow& row) { return StrToIntDef(Trim(row.Value), -1); };
  const int turnClock = num(r.TurnClock), turnWarning = num(r.TurnWarning);
  const int bankClock = num(r.BankClock), disconBank = num(r.DisconBank);
  const int bankReset = num(r.BankReset);
  if (turnClock < 10 || turnClock > 120) return "Turn Clock must be from 10 to 120 seconds";
  if (turnWarning >= turnClock) return "Time Warning must less than the Turn Clock value";
  if (turnWarning < 5) return "Time Warning must be at least 5 seconds";
  if (bankClock < 0 || bankClock > 600) return "Time Bank must be from 0 to 600 seconds";
  if (disconBank < 0 || disconBank > 180) return "Disconnect Bank must be from 0 to 180 seconds";
  if (bankReset < 0 || bankReset > 999999) return "Time Bank Reset must be from 0 to 999999 hands";
  return {};
}

// ---- the copy between a family's rows and its live object ----
// A family lists its copied rows once, in the order the object's setters run, each with
// its form and the object's getter and setter:
//   v.Text(row, get, set)              the text as it stands
//   v.Mixed(row, get, set)             a mixed-game list, normalised when saved
//   v.YesNo(row, get, set, def)        "Yes"/"No"; other text saves def
//   v.Int(row, "Name", get, set)       a whole number in the getter's type; other text
//                                      raises std::invalid_argument naming Name
//   v.Amount(row, get, set, def = 0)   an amount; text that is none saves def
//   v.Rake(row, get, set)              a rake list
// LoadRows and SaveRows walk that list with one of the two visitors below.

// The row's whole number, or std::invalid_argument when it is none or outside T.
template <class T>
T StrictRowNumber(const std::string& value, const std::string& name) {
  int64_t v;
  if (!TryStrToInt64(Trim(value), v) || v < int64_t{std::numeric_limits<T>::min()} ||
      v > int64_t{std::numeric_limits<T>::max()})
    throw std::invalid_argument("'" + value + "' is not a valid integer value for " + name);
  return static_cast<T>(v);
}

// The object's values into the rows.
template <class Obj>
class TRowsLoad {
 public:
  explicit TRowsLoad(const Obj& o) : o_(o) {}
  template <class Row, class G, class S>
  void Text(Row& r, G get, S) {
    r.Value = (o_.*get)();
  }
  template <class Row, class G, class S>
  void Mixed(Row& r, G get, S) {
    r.Value = (o_.*get)();
  }
  template <class Row, class G, class S>
  void YesNo(Row& r, G get, S, bool) {
    r.Value = zr::YesNo((o_.*get)());
  }
  template <class Row, class G, class S>
  void Int(Row& r, const char*, G get, S) {
    r.Value = IntToStr(int64_t{(o_.*get)()});
  }
  template <class Row, class G, class S>
  void Amount(Row& r, G get, S, Currency = 0) {
    r.Value = FormatAmount((o_.*get)());
  }
  template <class Row, class G, class S>
  void Rake(Row& r, G get, S) {
    r.Value = RakeArrayText((o_.*get)());
  }

 private:
  const Obj& o_;
};

// The rows into the object's setters; with apply false it only reads the whole numbers,
// so a row that is not one stops the copy before anything changed.
template <class Obj>
class TRowsSave {
 public:
  TRowsSave(Obj& o, bool apply) : o_(o), apply_(apply) {}
  template <class Row, class G, class S>
  void Text(const Row& r, G, S set) {
    if (apply_) (o_.*set)(r.Value);
  }
  template <class Row, class G, class S>
  void Mixed(const Row& r, G, S set) {
    if (apply_) (o_.*set)(NormalizeMixedList(r.Value));
  }
  template <class Row, class G, class S>
  void YesNo(const Row& r, G, S set, bool def) {
    if (apply_) (o_.*set)(ParseYesNo(r.Value, def));
  }
  template <class Row, class G, class S>
  void Int(const Row& r, const char* name, G, S set) {
    using T = std::decay_t<decltype((std::declval<const Obj&>().*std::declval<G>())())>;
    const T v = StrictRowNumber<T>(r.Value, name);
    if (apply_) (o_.*set)(v);
  }
  template <class Row, class G, class S>
  void Amount(const Row& r, G, S set, Currency def = 0) {
    if (apply_) (o_.*set)(ParseAmount(r.Value, def));
  }
  template <class Row, class G, class S>
  void Rake(const Row& r, G, S set) {
    if (!apply_) return;
    TRakeArray rake;
    ParseRakeArray(r.Value, rake);
    (o_.*set)(rake);
  }

 private:
  Obj& o_;
  bool apply_;
};

// The rows every game definition opens with, in the order the object's setters run
// (GameType before MixedList: a definition without a mixed list plays its game type).
template <class V, class S>
void CopyHeadRows(V& v, S& s) {
  using Obj = typename std::remove_const_t<S>::Object;
  v.Text(s.GameID, &Obj::GameID, &Obj::SetGameID);
  v.Text(s.Creator, &Obj::Creator, &Obj::SetCreator);
  v.Text(s.Description, &Obj::Description, &Obj::SetDescription);
  v.YesNo(s.AutoStart, &Obj::AutoStart, &Obj::SetAutoStart, true);
  v.Text(s.GameType, &Obj::GameType, &Obj::SetGameType);
  v.Mixed(s.MixedList, &Obj::MixedList, &Obj::SetMixedList);
}

// The turn clock rows, in the order the object's setters run.
template <class V, class S>
void CopyTurnClockRows(V& v, S& s) {
  using Obj = typename std::remove_const_t<S>::Object;
  v.Int(s.TurnClock, "TurnClock", &Obj::TurnClock, &Obj::SetTurnClock);
  v.Int(s.TurnWarning, "TurnWarning", &Obj::TurnWarning, &Obj::SetTurnWarning);
  v.Int(s.BankClock, "BankClock", &Obj::BankClock, &Obj::SetBankClock);
  v.YesNo(s.BankSync, &Obj::BankSync, &Obj::SetBankSync, true);
  v.Int(s.BankReset, "BankReset", &Obj::BankReset, &Obj::SetBankReset);
  v.Int(s.DisconBank, "DisconBank", &Obj::DisconBank, &Obj::SetDisconBank);
}

// Who may see, join and watch: the password, private and visibility rows (the family's own
// seat or registration rights follow), in the order the object's setters run.
template <class V, class S>
void CopyAccessHeadRows(V& v, S& s) {
  using Obj = typename std::remove_const_t<S>::Object;
  v.Text(s.Password, &Obj::Password, &Obj::SetPassword);
  v.YesNo(s.PrivateGame, &Obj::PrivateGame, &Obj::SetPrivateGame, false);
  v.Text(s.PermVisible, &Obj::PermVisible, &Obj::SetPermVisible);
}

// The watching and chat rights, after the family's own rights.
template <class V, class S>
void CopyAccessTailRows(V& v, S& s) {
  using Obj = typename std::remove_const_t<S>::Object;
  v.Text(s.PermObserve, &Obj::PermObserve, &Obj::SetPermObserve);
  v.Text(s.PermPlayerChat, &Obj::PermPlayerChat, &Obj::SetPermPlayerChat);
  v.Text(s.PermObserverChat, &Obj::PermObserverChat, &Obj::SetPermObserverChat);
  v.YesNo(s.SuspendChatAllIn, &Obj::SuspendChatAllIn, &Obj::SetSuspendChatAllIn, false);
}

// The table's colours and the note, the last rows of both families.
template <class V, class S>
void CopyLookTailRows(V& v, S& s) {
  using Obj = typename std::remove_const_t<S>::Object;
  v.Text(s.TableColorOn, &Obj::TableColorOn, &Obj::SetTableColorOn);
  v.Text(s.TableColorOff, &Obj::TableColorOff, &Obj::SetTableColorOff);
  v.Text(s.Note, &Obj::Note, &Obj::SetNote);
}

// list(visitor) names the rows (see above).
template <class Obj, class List>
void LoadRows(const Obj& o, List list) {
  TRowsLoad<Obj> v(o);
  list(v);
}
template <class Obj, class List>
void SaveRows(Obj& o, List list) {
  TRowsSave<Obj> check(o, false);
  list(check);
  TRowsSave<Obj> save(o, true);
  list(save);
}

}  // namespace zr
