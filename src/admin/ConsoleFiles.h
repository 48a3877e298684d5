#pragma once
// Files the console names for export and import. One policy for every such command: a
// relative name lies in the data folder's Export folder and may not leave it; an absolute
// path needs sysDataFolder (inside the data folder) or sysAllFolders (anywhere). Paths are
// checked on canonical components after links are resolved.
#include <string>
#include <string_view>
#include <vector>

#include "admin/AdminSession.h"

namespace zr {

// The data folder's Export folder (created owner-only when missing), with a trailing "/".
std::string ExportFolder();
// The canonical path the console may use for name (the file itself need not exist, its
// folder must); empty when refused or unresolvable.
std::string ConsoleFilePath(const TAdminSession& s, std::string_view name);
// The refusal for a name ConsoleFilePath turned down.
std::string PathRefusal(std::string_view name);
// The path an export may write for name; empty, with the refusal text set, when the name is
// refused, or the file exists and overwriting was not allowed or it is a database file.
std::string ExportTarget(const TAdminSession& s, std::string_view name, bool overwrite,
                         std::string& refusal);
bool FileExists(const std::string& path);
// ".db" in any letter case.
bool IsDatabaseFile(std::string_view path);

// The file's text as UTF-8: a byte-order mark (UTF-8, UTF-16) is honoured; text without
// one that is not valid UTF-8 as a whole is read as Windows-1252. False when unreadable.
bool ReadConsoleText(const std::string& path, std::string& text);
// Writes the text, replacing the file; a new file is created owner-only. Never writes over
// a ".db" file. False on any failure (the old content is then untouched).
bool WriteConsoleText(const std::string& path, std::string_view text, bool bom = false);
// Text lines split at CR LF, CR or LF.
std::vector<std::string> TextLines(std::string_view text);

}  // namespace zr
