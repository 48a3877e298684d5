#pragma once
// The server's files as the console may reach them. Every file command goes through
// ConsolePath: paths are compared by canonical components (links resolved), never as text
// prefixes, and a console without sysAllFolders stays inside the data folder.
#include <stdexcept>
#include <string>
#include <string_view>

#include "admin/AdminSession.h"

namespace zr {

// The canonical form (absolute, links resolved, no "." or ".."); empty when the path does
// not exist or cannot be resolved.
std::string CanonicalPath(std::string_view path);
// True when child is folder or below it, component by component (both canonical); false
// when either is empty.
bool PathInside(std::string_view child, std::string_view folder);
// The canonical data folder, with a trailing "/".
std::string CanonicalDataFolder();

enum TFolderRights { frNone, frDataFolder, frAllFolders };
TFolderRights FolderRights(const TAdminSession& s);
// The canonical path when it exists and this console may use it (inside the data folder
// unless it has sysAllFolders); empty otherwise.
std::string ConsolePath(const TAdminSession& s, std::string_view path);

// The "SystemBrowse" answer for a folder (see the browse commands).
void SystemBrowse(TAdminSession& s, const std::string& title, const std::string& type,
                  const std::string& select, const std::string& path);

// The session that holds a download key, with its user and download: only a logged-in
// session's key counts.
ZRHold<TAdminSession> FindAdminDownload(std::string_view key, std::string& user,
                                        TAdminDownload& download);
// Takes or releases the file lock of the store whose file the path names (by canonical
// path); other paths lock nothing.
void LockDatabaseByName(const std::string& path, bool lock);
// True when the path names one of the stores' files.
bool IsStoreFile(const std::string& path);
// A store file is never sent as it lies (a commit may still sit in its write-ahead log, or
// be half copied into the file): this makes a whole, current copy under the store's lock
// (SQLite's online backup) into a new owner-only file in the data folder, under a name no
// store name or "*.db" matches, and answers its path. The copy must pass SQLite's
// quick_check: one that does not raises EStoreDamaged ("<file> is damaged: <first
// problem>", the store's own name: the store itself is damaged). Its live write-ahead log
// is judged first as the start judges it: damaged, it raises EStoreDamaged with the log's
// verdict ("<file>-wal is damaged: ..."), since a copy would lose its commits. Raises the
// reason, no copy left.
struct EStoreDamaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};
std::string CopyStoreForDownload(const std::string& path);
// Removes the copies a killed download left in the folder: they hold password hashes.
void RemoveStoreCopies(const std::string& dataFolder);

}  // namespace zr
