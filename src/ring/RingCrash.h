#pragma once
// The crash-protection file of a ring table (TRingGame::SaveCrashList): one line per
// player, name=amount, UTF-8 with a byte-order mark and CR LF line ends.
#include <string>

#include "foundation/StringList.h"

namespace zr {

// Writes the lines to a temporary file beside path, flushes it to disk and renames it over
// path, so a crash at any moment leaves either the old list or the new one, never a torn
// file. False with the reason in error when it fails (the old file is then untouched).
bool WriteCrashListFile(const std::string& path, const TStringList& lines, std::string& error);
// The temporary file's name: path + ".tmp" (not "*.dat", so recovery never reads it).
std::string CrashListTempPath(const std::string& crashFile);

}  // namespace zr
