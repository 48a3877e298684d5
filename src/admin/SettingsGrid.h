#pragma once
// The grid-and-editor model of the console's accounts, ring-games and tournaments views,
// and the definition steps (apply, validate, store) that the console's editor and the
// HTTP API share for ring tables and tournaments.
//
// A view family is a traits type (admin/GameFamilies.h, the accounts' in
// AccountCommands.cpp) naming its registry, settings rows, rights and texts; the grid
// commands below are written once over it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/AdminData.h"
#include "admin/AdminPushes.h"
#include "admin/AdminSession.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/StringList.h"
#include "foundation/Text.h"
#include "foundation/ZRObject.h"

namespace zr {

// One settings row of a name list.
struct TGridRowRef {
  std::string name;
  TPropRow* row;
};

// The entries of any of the settings' name lists, in order.
template <class List>
std::vector<TGridRowRef> RowRefs(const List& list) {
  std::vector<TGridRowRef> refs;
  if constexpr (requires { list.Items; }) {
    for (const auto& [name, row] : list.Items) refs.push_back({name, row});
  } else {
    for (const auto& [name, row] : list) refs.push_back({name, row});
  }
  return refs;
}

// The four parallel column lists of a grid.
struct TGridColumns {
  TStringList names, show, widths, numbers;
};

// Width given to a column the administrator's layout does not size.
inline constexpr const char* kGridDefaultWidth = "125";

// The column model: the stored or sent "Fields" array ("name|show|width" items) merged with
// the family's grid rows: unknown names dropped, missing rows appended (shown when the
// administrator may read them), numeric flags from the rows. Names ignore letter case.
TGridColumns GridColumnModel(std::string_view fieldsJSON, const std::vector<TGridRowRef>& gridRows,
                             const TAdminSession& s);
// "Fields", "Numbers", "Show" (quoted arrays) and "Widths" (bare array) lines.
void AddGridColumnLines(TStringList& packet, const TGridColumns& columns);

// The first "prefix" + n (n from 1, at least two digits) that names no object of the list.
std::string FreeGameName(ZRObjectList& list, std::string_view prefix);

// The editor's Keys and Values arrays paired as Name=Value lines (Keys sets the count).
TStringList EditPairs(const TStringList& packet);

// The editor's seven row arrays ("Key", "Prop", "Val", "Edit", "Type", "Pick", "Help").
// shown may change a row's label, pick list or value before it is sent (accounts); a row
// the administrator may not read is sent as "?".
struct TEditRowView {
  std::string label, pick, value;
};
void AddEditRowArrays(TStringList& packet, const TAdminSession& s,
                      const std::vector<TGridRowRef>& rows,
                      const std::function<void(const TGridRowRef&, TEditRowView&)>& shown = {});

// Console packets: {"Command":name} and a raw JSON line.
TStringList GridPacket(std::string_view command);
void AddGridLine(TStringList& packet, std::string_view name, std::string_view json);

// Joins reply lines with carriage returns.
void AddReplyLine(std::string& text, const std::string& line);

// ---- the shared commands, written once over a family's traits ----
//
// Traits provide: Settings; kView, kFieldsKey, kInitCommand, kGridCommand; GridRows(st);
// Keys() (registry keys in order); Load(key, st) (false when gone); Creator(st);
// CanRead(s, creator); ExtraGridLines(packet).

template <class F>
TGridColumns FamilyColumns(const TAdminSession& s) {
  typename F::Settings fresh;
  return GridColumnModel(s.GridFields(F::kFieldsKey), F::GridRows(fresh), s);
}

// "...Init": the column arrays and one "Values" line per readable object, then "Count";
// opens the view's push gate under its section.
template <class F>
void GridInitCommand(TAdminSession& s, const TStringList& /*packet*/) {
  ViewInit(s, F::kView, [&] {
    const TGridColumns cols = FamilyColumns<F>(s);
    TStringList p = GridPacket(F::kInitCommand);
    AddGridColumnLines(p, cols);
    F::ExtraGridLines(p);
    int n = 0;
    for (const std::string& key : F::Keys()) {
      typename F::Settings st;
      if (!F::Load(key, st) || !F::CanRead(s, F::Creator(st))) continue;
      const std::vector<TGridRowRef> rows = F::GridRows(st);
      TStringList values;
      for (const std::string& col : cols.names) {
        const TPropRow* row = nullptr;
        for (const TGridRowRef& r : rows)
          if (SameText(r.name, col)) row = r.row;
        values.Add(row && s.AdminRead(row->AdminKey) ? row->Value : "?");
      }
      AddGridLine(p, "Values" + std::to_string(++n), JSONArray(values, true));
    }
    AddGridLine(p, "Count", std::to_string(n));
    s.SendPacket(p);
  });
}

// "...Grid": stores the sent layout for the administrator and answers the merged columns.
template <class F>
void GridLayoutCommand(TAdminSession& s, const TStringList& packet) {
  std::string fields = packet.Values("Fields");
  if (Trim(fields).empty()) fields = "[]";
  // Only a JSON array of texts is kept: it is written into the stored object as it stands.
  TStringList items = ParseJSONArray(fields);
  fields = JSONArray(items, true);
  AdminData().SaveSetting(s.UserName(), F::kFieldsKey, fields);
  s.SetGridFields(F::kFieldsKey, fields);
  TStringList p = GridPacket(F::kGridCommand);
  AddGridColumnLines(p, FamilyColumns<F>(s));
  F::ExtraGridLines(p);
  s.SendPacket(p);
}

// The update gate: a push reaches the console only after its initial list.
template <class F>
void GridUpdateGate(TAdminSession& s, const TStringList& packet) {
  ViewPush(s, F::kView, packet);
}

}  // namespace zr
