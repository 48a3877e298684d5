#pragma once
// Settings rows in name lists (accounts, ring tables, tournaments), and the settings-row
// form of a game definition (ring tables, tournaments): one x-macro table
// of rows per family, each row named in three lists (the stored names, the console grid's
// columns and the HTTP API's fields), with the run-time status row placed after GameID in
// the grid and the API. The family's settings class derives from TSettingsRows and adds
// its rows, its status row and what it does with them (load, save, validate).
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Text.h"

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

template <class TRow>
class TSettingsRows {
 public:
  TSettingsRows() = default;
  TSettingsRows(const TSettingsRows&) = delete;
  TSettingsRows& operator=(const TSettingsRows&) = delete;

  // Every row of PropertyList takes its default (the status row keeps its text).
  void ResetDefaults() {
    for (const auto& [name, row] : PropertyList) row->Value = row->Default;
  }
  // The rows of PropertyList as one JSON object, every value a string.
  std::string ToJSON() const { return PropsToJSON(PropertyList); }

  TPropListOf<TRow> PropertyList;  // the stored rows, by stored name
  TPropListOf<TRow> GridList;      // by console grid column (Status after GameID)
  TPropListOf<TRow> APIList;       // by HTTP API field (Status after GameID)

 protected:
  struct TRowNames {
    TRow* row;
    const char* list;
    const char* grid;  // "" keeps the row out of the grid
    const char* api;
  };
  // Files each row under its names, in table order; status follows gameID.
  void FileRows(std::span<const TRowNames> names, const TRow* gameID, TRow* status) {
    for (const TRowNames& n : names) {
      PropertyList.Add(n.list, n.row);
      if (*n.grid) GridList.Add(n.grid, n.row);
      APIList.Add(n.api, n.row);
      if (n.row == gameID) {
        GridList.Add("Status", status);
        APIList.Add("Status", status);
      }
    }
  }
};

}  // namespace zr
