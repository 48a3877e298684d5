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

// Judges folder + fileName + "-wal" and its "-shm" (read only; missing files are fine; for a
// store that is a link, the files beside its target, named by their paths). Refuses with
// one line:
// - "<file>-wal is damaged: N committed frames after frame M cannot be read": frame M (from
//   1) is the first whose salts or checksum fail, and N frames after it make whole
//   transactions SQLite could have written there (each starting right after a frame whose
//   header marks a commit with the log's salts, every frame of those salts and passing its
//   checksum). A torn last transaction, a stale tail left by a second power cut and frames
//   of an older salt start as normal.
// - "<file>-wal is damaged: <file>-shm records N committed frames, only the first M can be
//   read": the index's whole header (of the log's salts and page size) records more frames
//   than read before M or than the file holds: the log was cut (a bad copy or restore).
//   Both headers must read the same again after the judging: a writer at work is no cut.
// - "<file>-wal is damaged: its header cannot be read": the 32-byte header fails (magic,
//   version, page size, checksum) while frames of one salt follow it.
// - "<file>-wal is not empty but <file> is missing" (or "is empty"): SQLite deletes the
//   log of a store it creates.
// - "<file>-wal cannot be read: <reason>", "<file>-wal is not a regular file" (likewise the
//   -shm): neither is opened through a link or in a way that can block.
TResult CheckWriteAheadLog(const std::string& folder, std::string_view fileName);

}  // namespace zr
