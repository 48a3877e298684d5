#pragma once
// The start's look at a store's write-ahead log before anything opens the store. SQLite
// reads a log only up to its first frame that fails its checksum and, at the first
// checkpoint, drops the rest: right for a torn last transaction, a silent loss of every
// commit after a damaged frame. A log whose committed frames cannot all be read is refused
// here, while the store, its log and the crash lists are still as the stop left them.
#include <string>
#include <string_view>

#include "foundation/Result.h"

namespace zr {

// Judges folder + fileName + "-wal" (read only; a missing log is fine). Refuses with one
// line:
// - "<file>-wal is damaged: N committed frames after frame M cannot be read": frame M (from
//   1) is the first whose salts or checksum fail, and a commit frame of the log's salts lies
//   after the end of M's transaction (its first commit frame of the log's salts at or after
//   M). A torn last transaction, a torn tail and frames of an older salt start as normal.
// - "<file>-wal is damaged: its header cannot be read": the 32-byte header fails (magic,
//   version, page size, checksum) while frames of one salt follow it.
// - "<file>-wal is not empty but <file> is missing" (or "is empty"): SQLite deletes the
//   log of a store it creates.
// - "<file>-wal cannot be read: <reason>" (or "is not a regular file").
TResult CheckWriteAheadLog(const std::string& folder, std::string_view fileName);

}  // namespace zr
