#pragma once
// A player's client settings ("PlayerSettings"): Name=value lines, each value one JSON
// scalar (string, number, true, false or null) in the form the client wrote it. The server
// keeps them for the client and sends them back at login, so a value that is not valid
// JSON must never be stored: the client could not read its login frame.
#include <string>
#include <string_view>

#include "foundation/StringList.h"

namespace zr {

// The named members of a settings text whose values are valid JSON scalars; a member sent
// with no value keeps an empty value (a request's way to remove a name). clean answers
// whether the text was a well-formed object of such members only.
TStringList ReadClientSettings(std::string_view text, bool& clean);

// The stored form of a sorted list: "{", each name JSON-quoted with ":" and its value,
// joined by ",", "}".
std::string ClientSettingsJSON(const TStringList& settings);

}  // namespace zr
