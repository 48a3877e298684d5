#pragma once
// Crash-protection lists: for every open table, what each player would lose if the process
// died now. Accounts.db holds them (table CrashLists, one row per file name), written in the
// same transaction as the balances they match; the files in DataFolder + "CrashProtect/"
// are rewritten from the committed rows by the accounts writer, so a file never lists a
// stack whose buy-in or cash-out is not committed.
//
// A file: name=amount lines, UTF-8 with a byte-order mark and CR LF line ends.
#include <string>
#include <vector>

#include "foundation/StringList.h"

namespace zr {

// DataFolder + "CrashProtect/".
std::string CrashProtectFolder();

// Writes the lines to a temporary file beside path, flushes it to disk (unless `durable` is
// false) and swaps it with path, so a crash at any moment leaves either the old list or
// the new one, never a torn file. The temporary file then holds the old list and is reused
// by the next write. False with the reason in error when it fails (the old file is then
// untouched).
bool WriteCrashListFile(const std::string& path, const TStringList& lines, std::string& error,
                        bool durable = true);
// Removes the list at path and its temporary file. False with the reason in error when path
// exists and cannot be removed.
bool RemoveCrashListFile(const std::string& path, std::string& error);
// The bytes of a list file: a byte-order mark, then each line ended by CR LF.
std::string CrashListFileText(const TStringList& lines);
// True when the file at path holds exactly the lines' bytes; it is then flushed to disk as a
// write would be, and keeps its time (when its table last wrote the list).
bool CrashListFileHolds(const std::string& path, const TStringList& lines);
// The temporary file's name: path + ".tmp" (not "*.dat", so recovery never reads it).
std::string CrashListTempPath(const std::string& crashFile);
// Where recovery keeps a file while its refunds are being committed: path + ".rec".
std::string CrashListAsidePath(const std::string& crashFile);

// The lines of a crash-list text (CR LF or LF separated, a leading byte-order mark dropped,
// empty lines skipped).
TStringList CrashListLines(const std::string& text);

}  // namespace zr
