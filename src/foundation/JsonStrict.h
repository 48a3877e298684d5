#pragma once
// Strict JSON (RFC 8259) for texts a client hands the server to keep and send back as they
// stand. ParseJSONObject reads leniently, which suits our own texts; a client's value that
// only looks like JSON would be stored and later break every client it is sent to.
#include <string>
#include <string_view>

#include "foundation/StringList.h"

namespace zr {

// The members of a one-level object text as Name=value lines in the order written: the
// name decoded, the value the member's JSON text as written. A member whose value is not
// one complete JSON value, or whose name is not a valid string or holds "=" or a control
// character, is left out; a member written with no value at all keeps an empty value.
// clean answers whether the text was one well-formed object: nothing left out, no member
// without a value.
TStringList StrictJSONMembers(std::string_view text, bool& clean) noexcept;

// True when the text is exactly one complete JSON value, with no white space around it.
bool IsStrictJSONValue(std::string_view text) noexcept;

}  // namespace zr
