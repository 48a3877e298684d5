// The server file browser and download registration.
#include "admin/ServerFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "accounts/Accounts.h"
#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "accounts/PData.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminData.h"
#include "cards/PRNG.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/LanguageDB.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/Secrets.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "foundation/WriteAheadLog.h"
#include "ring/RingGameSettings.h"
#include "tournaments/TournamentSettings.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

void Add(TStringList& p, std::string_view name, std::string_view json) {
  p.Add(std::string(name) + "=" + std::string(json));
}

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

bool IsFolder(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

std::string ParentOf(const std::string& folder) {  // folder ends with "/"
  std::string p = folder.substr(0, folder.size() - 1);
  const size_t cut = p.rfind('/');
  return cut == std::string::npos ? "/" : p.substr(0, cut + 1);
}

std::string LastName(const std::string& folder) {
  std::string p = folder;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.rfind('/');
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

bool HasSeparator(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

}  // namespace

std::string CanonicalPath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path c = fs::canonical(fs::path(std::string(path)), ec);
  if (ec) return {};
  return c.string();
}

bool PathInside(std::string_view child, std::string_view folder) {
  if (folder.empty() || child.empty()) return false;
  const fs::path c(std::string{child}), f(std::string{folder});
  auto ci = c.begin(), fi = f.begin();
  for (; fi != f.end(); ++fi) {
    if (fi->empty()) continue;  // the trailing separator
    if (ci == c.end() || *ci != *fi) return false;
    ++ci;
  }
  return true;
}

std::string CanonicalDataFolder() {
  const std::string c = CanonicalPath(Globals().DataFolder());
  return c.empty() ? std::string() : WithSlash(c);
}

TFolderRights FolderRights(const TAdminSession& s) {
  if (s.AdminRead("sysAllFolders")) return frAllFolders;
  if (s.AdminRead("sysDataFolder")) return frDataFolder;
  return frNone;
}

std::string ConsolePath(const TAdminSession& s, std::string_view path) {
  const TFolderRights rights = FolderRights(s);
  if (rights == frNone) return {};
  const std::string c = CanonicalPath(path);
  if (c.empty()) return {};
  if (rights == frAllFolders) return c;
  const std::string data = CanonicalDataFolder();
  return !data.empty() && PathInside(c, data) ? c : std::string();
}

void SystemBrowse(TAdminSession& s, const std::string& title, const std::string& type,
                  const std::string& select, const std::string& requested) {
  const TFolderRights rights = FolderRights(s);
  if (rights == frNone) return;
  std::string path = IsFolder(requested) ? WithSlash(CanonicalPath(requested)) : std::string();
  const std::string data = CanonicalDataFolder();
  if (rights == frDataFolder && data.empty()) return;  // nothing to stay inside
  if (rights == frDataFolder && (path.empty() || !PathInside(path, data))) path = data;
  std::string selection = select;
  TStringList names, sizes, dates;
  auto row = [&](const std::string& n, const std::string& size, const std::string& date) {
    names.Add(n);
    sizes.Add(size);
    dates.Add(date);
  };
  if (path.empty()) {
    row("/", "<drive>", "");  // one file-system root
  } else {
    if (rights == frAllFolders || path != data) {
      if (path.size() > 1) {
        row("/", "<root>", "");
        row("..", "<parent>", "");
      }
    }
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code ec2;
      if (it->is_directory(ec2))
        folders.push_back(name);
      else if (rights == frAllFolders || it->is_regular_file(ec2))
        files.emplace_back(name, it->path());
    }
    std::sort(folders.begin(), folders.end(),
              [](auto& a, auto& b) { return CompareText(a, b) < 0; });
    std::sort(files.begin(), files.end(),
              [](auto& a, auto& b) { return CompareText(a.first, b.first) < 0; });
    for (const std::string& f : folders) row(f, "<folder>", "");
    if (type != "Folder") {
      for (const auto& [name, p] : files) {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) continue;
        row(name, std::to_string(static_cast<long long>(st.st_size)),
            FormatDateTimeText(16, UnixMsToLocal(static_cast<int64_t>(st.st_mtime) * 1000)));
      }
    }
  }
  TStringList p;
  Add(p, "Command", JSONString("SystemBrowse"));
  Add(p, "Title", JSONString(title));
  Add(p, "Path", JSONString(path));
  Add(p, "Select", JSONString(selection));
  Add(p, "Type", JSONString(type));
  Add(p, "Count", std::to_string(names.Count()));
  Add(p, "Name", JSONArray(names, true));
  Add(p, "Size", JSONArray(sizes, true));
  Add(p, "Date", JSONArray(dates, true));
  s.SendPacket(p);
}

void CmdSystemBrowseStart(TAdminSession& s, const TStringList& p) {
  const TFolderRights rights = FolderRights(s);
  if (rights == frNone) {
    s.AdminMessage("You do not have folder browse rights on the server");
    return;
  }
  std::string path = Trim(p.Values("Path"));
  if (path.empty() || rights == frDataFolder) path = Globals().DataFolder();
  std::string folder = path, select;
  if (!IsFolder(path)) {  // a file: list its folder with the file selected
    const size_t cut = path.rfind('/');
    folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    select = cut == std::string::npos ? path : path.substr(cut + 1);
  }
  SystemBrowse(s, p.Values("Title"), p.Values("Type"), select, folder);
}

void CmdSystemEditBrowse(TAdminSession& s, const TStringList& p) {
  if (FolderRights(s) == frNone) return;
  std::string path = p.Values("Path");
  const std::string name = p.Values("Name");
  std::string select;
  if (name == "/" || name == "\\") {
    path = "/";
    select = "..";
  } else if (name == "..") {
    if (path.empty() || path == "/") {
      path.clear();
      select = "/";
    } else {
      const std::string c = CanonicalPath(path);
      if (c.empty()) {
        path.clear();
      } else {
        const std::string folder = WithSlash(c);
        select = LastName(folder);
        path = ParentOf(folder);
      }
    }
  } else {
    if (name.empty() || HasSeparator(name) || name == ".") return;
    path = WithSlash(path.empty() ? "/" : path) + name;
    select = "..";
  }
  SystemBrowse(s, p.Values("Title"), p.Values("Type"), select, path);
}

void CmdSystemBrowseDownload(TAdminSession& s, const TStringList& p) {
  if (FolderRights(s) == frNone) return;
  const std::string path = Trim(p.Values("Path"));
  const std::string name = Trim(p.Values("Name"));
  if (path.empty() || name.empty() || path.find("..") != std::string::npos ||
      name.find("..") != std::string::npos || HasSeparator(name))
    return;
  const std::string folder = ConsolePath(s, path);
  if (folder.empty() || !IsFolder(folder)) return;
  const std::string file = WithSlash(folder) + name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    s.AdminMessage("File not found: " + file);
    return;
  }
  // A link inside the folder must not lead out of what this console may read.
  const std::string target = ConsolePath(s, file);
  if (target.empty()) return;
  // The download opens this very file: not a link or another file put there meanwhile.
  TAdminDownload d{RandomHex(10), target, {}, {}};
  if (!FileIdentityOf(target, d.identity)) return;
  if (FolderRights(s) == frDataFolder) d.beneath = CanonicalDataFolder();
  const std::string key = d.key;
  s.SetDownload(std::move(d));
  TStringList r;
  Add(r, "Command", JSONString("SystemBrowseDownload"));
  Add(r, "HRef", JSONString("AdminDownload?Key=" + key));
  Add(r, "Name", JSONString(name));
  s.SendPacket(r);
}

ZRHold<TAdminSession> FindAdminDownload(std::string_view key, std::string& user,
                                        TAdminDownload& download) {
  if (key.empty()) return {};
  for (const std::string& id : AdminSessionIDs()) {
    ZRHold<TAdminSession> s = FindAdminSession(id);
    if (!s) continue;
    const std::string u = s->UserName();
    TAdminDownload d = s->Download();
    if (u.empty() || d.key.empty() || !SameSecret(d.key, key)) continue;
    user = u;
    download = std::move(d);
    return s;
  }
  return {};
}

namespace {

struct TStoreLock {
  const char* file;
  void (*lock)(bool);
};

// The store whose file the path names (by canonical path), or null.
const TStoreLock* StoreOf(const std::string& path) {
  const std::string c = CanonicalPath(path);
  if (c.empty()) return nullptr;
  const std::string data = Globals().DataFolder();
  static const TStoreLock kStores[] = {
      {"Accounts.db", [](bool l) { AccountsManager().LockDatabase(l); }},
      {"AdminData.db", [](bool l) { AdminData().LockDatabase(l); }},
      {"Blacklist.db", [](bool l) { LockBlacklist(l); }},
      {"EMailLists.db", [](bool l) { LockEMailLists(l); }},
      {"Language.db", [](bool l) { LanguageDB().LockDatabase(l); }},
      {"PlayerData.db", [](bool l) { PlayerData().LockDatabase(l); }},
      {"RingGames.db", [](bool l) { LockRingGamesDB(l); }},
      {"System.db", [](bool l) { SystemDB().LockDatabase(l); }},
      {"Tournaments.db", [](bool l) { LockTournamentsDB(l); }},
  };
  for (const TStoreLock& st : kStores)
    if (CanonicalPath(data + st.file) == c) return &st;
  return nullptr;
}

// Copies of stores made for downloads: "StoreCopy-<hex>.part" in the data folder (with
// "-wal" and "-shm" beside it while it is checked).
constexpr std::string_view kCopyPrefix = "StoreCopy-", kCopySuffix = ".part";

}  // namespace

void LockDatabaseByName(const std::string& path, bool lock) {
  if (const TStoreLock* st = StoreOf(path)) st->lock(lock);
}

bool IsStoreFile(const std::string& path) { return StoreOf(path) != nullptr; }

std::string CopyStoreForDownload(const std::string& path) {
  const TStoreLock* st = StoreOf(path);
  if (!st) throw std::runtime_error("not a store file");
  const std::string copy = WithSlash(Globals().DataFolder()) + std::string(kCopyPrefix) +
                           RandomHex(8) + std::string(kCopySuffix);
  st->lock(true);
  const TResult log = CheckWriteAheadLog(Globals().DataFolder(), st->file);
  const TResult r = log.Ok() ? CopyStoreFile(path, copy) : TResult{};
  st->lock(false);
  if (!log.Ok()) {
    if (log.error.find("-wal is damaged: ") != std::string::npos) throw EStoreDamaged(log.error);
    throw std::runtime_error(log.error);
  }
  if (!r.Ok()) throw std::runtime_error(r.error);
  // The online backup copies pages as they lie: a page damaged on disk comes along, and a
  // copy that is no good is no way back. The check's read-only connection leaves the files
  // a copy of a store in write-ahead-log mode gets beside it.
  auto removeBeside = [&] {
    for (const char* beside : {"-wal", "-shm"}) ::unlink((copy + beside).c_str());
  };
  try {
    CheckStoreIntact(copy, st->file);
  } catch (const ESQLite3Error& e) {
    removeBeside();
    ::unlink(copy.c_str());
    if (std::string_view(e.what()).starts_with(std::string(st->file) + " is damaged: "))
      throw EStoreDamaged(e.what());
    throw std::runtime_error(e.what());
  }
  removeBeside();
  return copy;
}

void RemoveStoreCopies(const std::string& dataFolder) {
  std::error_code ec;
  for (fs::directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > kCopyPrefix.size() + kCopySuffix.size() && name.starts_with(kCopyPrefix) &&
        (name.ends_with(kCopySuffix) || name.ends_with(std::string(kCopySuffix) + "-wal") ||
         name.ends_with(std::string(kCopySuffix) + "-shm"))) {
      std::error_code gone;
      fs::remove(it->path(), gone);
    }
  }
}

}  // namespace zr
