#pragma once
// Write failures of the stores whose writes would otherwise fail quietly (a full disk, a
// file made read-only). A failing spell is logged once, with the store's name and the
// reason, and stays listed for the status until a write of that store succeeds again.
#include <string>
#include <string_view>

namespace zr {

// Records the outcome of one write: an empty reason is a success. The first failure after
// a success (or the first ever) goes to the error log as "<file> cannot be written:
// <reason>"; later ones only update the reason shown. A store that logs each failure in
// its own words passes logged true.
void NoteStoreWrite(std::string_view file, std::string_view reason, bool logged = false) noexcept;

// "<file>: <reason>" for every store whose last write failed, joined by CR LF, in file
// order; empty when every write succeeded.
std::string StoreWriteProblems();

}  // namespace zr
