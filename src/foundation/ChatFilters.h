#pragma once
// What players write passes through the operator's profanity list (setting ChatFilter) and
// emoticon list (setting ChatEmoticons). Each routine reads the settings at every call.
#include <string>
#include <string_view>

namespace zr {

// Every listed emoticon standing between blanks (or at an end) becomes its emoji; the
// text comes back trimmed whenever the list is not empty.
std::string ApplyEmoticons(std::string_view text);
// Runs of blanks become one blank; every listed term, found anywhere and in any letter
// case, becomes as many "*" as it has characters.
std::string FilterProfanity(std::string_view text);
// True when the text holds a listed term in any letter case.
bool HasProfanity(std::string_view text);
// The stored form of a new ChatFilter value: no blank lines, lower case, sorted, CR LF.
std::string NormalizeFilterList(std::string_view text);

}  // namespace zr
