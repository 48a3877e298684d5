#pragma once
// JSON as small text routines, not a document model: messages are assembled from
// already-encoded values and read one level deep into Name=Value lines; deeper levels stay
// raw text until a caller parses them in turn. Stored data and the browser clients depend
// on the exact escaping and reading rules here.
#include <string>
#include <string_view>

#include "foundation/StringList.h"

namespace zr {

// Escapes exactly backspace, tab, line feed, form feed, carriage return, double quote,
// slash and backslash; all else is written unchanged (never as "\u": files stay readable).
std::string JSONString(std::string_view text);
// The same, appended to out (no temporary string).
void AppendJSONString(std::string& out, std::string_view text);
std::string JSONArray(const TStringList& items, bool quote);
inline std::string JSONBool(bool b) { return b ? "true" : "false"; }
// Lines are Name=Value with values already JSON; names are written as they are.
std::string JSONObject(const TStringList& lines);
// One object level into Name=Value lines. String values arrive unescaped, "\uXXXX" as UTF-8
// (wrapped in quotes again with requote); arrays and objects stay raw. A pair whose key
// holds "=" or a control character is dropped, so no value can create or override a field.
TStringList ParseJSONObject(std::string_view text, bool requote = false) noexcept;
TStringList ParseJSONArray(std::string_view text) noexcept;

}  // namespace zr
