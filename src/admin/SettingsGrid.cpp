#include "admin/SettingsGrid.h"

#include <cstdio>

#include "foundation/GameTypes.h"

namespace zr {

TGridColumns GridColumnModel(std::string_view fieldsJSON, const std::vector<TGridRowRef>& gridRows,
                             const TAdminSession& s) {
  TGridColumns c;
  const TStringList items = ParseJSONArray(fieldsJSON);
  for (const std::string& item : items) {
    const size_t bar = item.find('|');
    std::string name = item.substr(0, bar), show, width = kGridDefaultWidth;
    if (bar != std::string::npos) {
      const std::string rest = item.substr(bar + 1);
      const size_t bar2 = rest.find('|');
      show = rest.substr(0, bar2);
      if (bar2 != std::string::npos) width = rest.substr(bar2 + 1);
    }
    c.names.Add(name);
    c.show.Add(show);
    c.widths.Add(width);
  }
  auto rowOf = [&](const std::string& name) -> const TGridRowRef* {
    for (const TGridRowRef& r : gridRows)
      if (SameText(r.name, name)) return &r;
    return nullptr;
  };
  for (int i = c.names.Count() - 1; i >= 0; --i) {
    // A repeated name would give the console two columns of one row.
    bool repeated = false;
    for (int j = 0; j < i; ++j) repeated = repeated || SameText(c.names[j], c.names[i]);
    if (rowOf(c.names[i]) && !repeated) continue;
    c.names.Delete(i);
    c.show.Delete(i);
    c.widths.Delete(i);
  }
  for (const TGridRowRef& r : gridRows) {
    if (c.names.IndexOf(r.name) >= 0) continue;
    c.names.Add(r.name);
    c.show.Add(s.AdminRead(r.row->AdminKey) ? "Yes" : "No");
    c.widths.Add(kGridDefaultWidth);
  }
  for (const std::string& name : c.names) c.numbers.Add(rowOf(name)->row->isNum() ? "Yes" : "No");
  return c;
}

void AddGridColumnLines(TStringList& packet, const TGridColumns& columns) {
  AddGridLine(packet, "Fields", JSONArray(columns.names, true));
  AddGridLine(packet, "Numbers", JSONArray(columns.numbers, true));
  AddGridLine(packet, "Show", JSONArray(columns.show, true));
  // Widths go out as bare numbers: anything else the layout held becomes the default.
  TStringList widths;
  for (const std::string& w : columns.widths) {
    bool digits = !w.empty() && w.size() <= 6;
    for (char ch : w) digits = digits && ch >= '0' && ch <= '9';
    widths.Add(digits ? w : kGridDefaultWidth);
  }
  AddGridLine(packet, "Widths", JSONArray(widths, false));
}

std::string FreeGameName(ZRObjectList& list, std::string_view prefix) {
  for (int n = 1;; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", n);
    std::string name = std::string(prefix) + digits;
    if (!list.IsObject(name)) return name;
  }
}

TStringList EditPairs(const TStringList& packet) {
  const TStringList keys = ParseJSONArray(packet.Values("Keys"));
  const TStringList values = ParseJSONArray(packet.Values("Values"));
  TStringList pairs;
  for (int i = 0; i < keys.Count(); ++i) {
    // A name with "=" would shift the pair; no row has one.
    if (keys[i].find('=') != std::string::npos) continue;
    pairs.Add(keys[i] + "=" + (i < values.Count() ? values[i] : std::string()));
  }
  return pairs;
}

void AddEditRowArrays(TStringList& packet, const TAdminSession& s,
                      const std::vector<TGridRowRef>& rows,
                      const std::function<void(const TGridRowRef&, TEditRowView&)>& shown) {
  TStringList key, prop, val, edit, type, pick, help;
  for (const TGridRowRef& r : rows) {
    TEditRowView v{r.row->PropLabel, r.row->PickList, r.row->Value};
    if (shown) shown(r, v);
    key.Add(r.name);
    prop.Add(v.label);
    val.Add(s.AdminRead(r.row->AdminKey) ? v.value : "?");
    edit.Add(s.AdminWrite(r.row->AdminKey) ? "Yes" : "No");
    type.Add(PropTypeName(r.row->PropType));
    pick.Add(v.pick);
    help.Add(r.row->Help);
  }
  AddGridLine(packet, "Key", JSONArray(key, true));
  AddGridLine(packet, "Prop", JSONArray(prop, true));
  AddGridLine(packet, "Val", JSONArray(val, true));
  AddGridLine(packet, "Edit", JSONArray(edit, true));
  AddGridLine(packet, "Type", JSONArray(type, true));
  AddGridLine(packet, "Pick", JSONArray(pick, true));
  AddGridLine(packet, "Help", JSONArray(help, true));
}

TStringList GridPacket(std::string_view command) {
  TStringList p;
  AddGridLine(p, "Command", JSONString(command));
  return p;
}

void AddGridLine(TStringList& packet, std::string_view name, std::string_view json) {
  packet.Add(std::string(name) + "=" + std::string(json));
}

void AddReplyLine(std::string& text, const std::string& line) {
  text += (text.empty() ? "" : "\r\n") + line;
}

}  // namespace zr
