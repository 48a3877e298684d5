#include "service/MainService.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/AdminRights.h"
#include "accounts/Blacklist.h"
#include "accounts/EMails.h"
#include "accounts/PData.h"
#include "admin/AdminData.h"
#include "admin/ServerFiles.h"
#include "admin/TournamentControl.h"
#include "api/APISystem.h"
#include "cards/PRNG.h"
#include "crash/BugReportFile.h"
#include "crash/CrashCapture.h"
#include "crash/ReportDelivery.h"
#include "crash/Threads.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/LanguageDB.h"
#include "foundation/Locks.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SettingValidation.h"
#include "foundation/StoreHealth.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "foundation/WriteAheadLog.h"
#include "net/Listeners.h"
#include "net/PendingConnections.h"
#include "platform/ProcessInfo.h"
#include "platform/Seams.h"
#include "platform/ShellFolders.h"
#include "players/PlayerEntries.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "service/ControlSocket.h"
#include "service/CrashLoopNote.h"
#include "service/CrashRecovery.h"
#include "service/GameServer.h"
#include "service/Housekeeping.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

// The settings the fifteen registry values overwrite, in the order of TManagerSettings.
constexpr std::array<TVarType, 15> kManagerVars = {
    vtAdminHash, vtAdminPath,   vtAdminTimeout, vtAdminWhitelist, vtHTTPPort,
    vtWSPort,    vtSSL,         vtSSLKey,       vtSSLPassword,    vtSSLCert,
    vtSSLRoot,   vtSSLRedirect, vtHTTPSPort,    vtWSSPort,        vtLocalIP};

void CreateFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw std::runtime_error("Cannot create folder " + dir.string() + ": " + ec.message());
  ::chmod(dir.c_str(), 0700);  // databases and logs are the operator's alone
}

// Runs one store's loader: an answered text goes to the error log and start-up goes on;
// an exception is logged and ends the start.
template <typename Loader>
void OpenStore(std::string_view file, Loader load) {
  std::string message;
  try {
    message = load();
  } catch (const std::exception& e) {
    std::string line = "Error opening " + std::string(file) + ": " + e.what();
    LogData().AddError(line);
    throw std::runtime_error(line);
  }
  if (!message.empty()) LogData().AddError(message);
}

// A store file SQLite could only read would lose every change without a word. The
// stores that hold money stop the start; the others are logged and the start goes on.
void CheckStoreWritable(const std::string& folder, std::string_view file, bool mustWrite) {
  const std::string path = StorePath(folder, file);
  if (::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0) return;
  const std::string reason = std::strerror(errno);
  const std::string line = std::string(file) + " cannot be written: " + reason;
  LogData().AddError(mustWrite ? line : line + "; its changes will not be saved");
  NoteStoreWrite(file, reason, true);  // listed in the status
  if (mustWrite) throw std::runtime_error(line);
}

// The setting's own check; the listener ports and the console time-out, which the console
// never edits, must also be whole numbers (a listener on "not-a-number" cannot open).
std::string CheckManagerValue(TVarType var, const std::string& value) {
  std::string problem = ValidateSetting(var, value);
  if (!problem.empty()) return problem;
  switch (var) {
    case vtHTTPPort:
    case vtWSPort:
    case vtHTTPSPort:
    case vtWSSPort:
      return CheckIntRange(SysVar(var).Desc(), value, 0, 65535);
    case vtAdminTimeout:
      return CheckIntRange(SysVar(var).Desc(), value, 0, INT32_MAX);
    default:
      return {};
  }
}

void CheckFolderWritable(const std::string& folder, std::string_view what) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error(std::string(what) + " " + folder +
                             " cannot be written: " + std::strerror(errno));
}

constexpr TServiceArgument kServiceArguments[] = {
    {"--registry", TServiceArgument::avRequired, "FILE", "the registry file",
     [](TServiceOptions& o, std::string_view v) { o.registryFile = std::string(v); }},
    {"--help", TServiceArgument::avNone, "", "show this help and exit",
     [](TServiceOptions& o, std::string_view) { o.showHelp = true; }},
    {"--version", TServiceArgument::avNone, "", "show the version and exit",
     [](TServiceOptions& o, std::string_view) { o.showVersion = true; }},
    {"--set-admin-password", TServiceArgument::avNone, "",
     "read a new Administrator console password (standard input or a prompt) and store its hash",
     [](TServiceOptions& o, std::string_view) { o.setAdminPassword = true; }},
    {"ManualStart", TServiceArgument::avNone, "", "keep the game server from starting on its own",
     [](TServiceOptions&, std::string_view) {}},  // read as the first start word
    {"INSTALL", TServiceArgument::avNone, "", "register with the service manager",
     [](TServiceOptions& o, std::string_view) { o.install = true; }},
    {"UNINSTALL", TServiceArgument::avNone, "", "remove the service manager's registration",
     [](TServiceOptions& o, std::string_view) { o.uninstall = true; }},
    {"SILENT", TServiceArgument::avNone, "", "with INSTALL or UNINSTALL: no messages",
     [](TServiceOptions& o, std::string_view) { o.silent = true; }},
};

bool IsOption(std::string_view name) { return name.size() > 2 && name.substr(0, 2) == "--"; }

const TServiceArgument* FindArgument(std::string_view arg) {
  for (const TServiceArgument& a : kServiceArguments)
    if (a.name == arg) return &a;
  return nullptr;
}

}  // namespace

std::span<const TServiceArgument> ServiceArguments() { return kServiceArguments; }

bool ParseServiceArguments(int argc, const char* const* argv, TServiceOptions& options,
                           std::string& error) {
  bool firstWord = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const TServiceArgument* a = FindArgument(arg);
    if (!a) {
      error = (IsOption(arg) ? "Unknown option " : "Unknown argument ") + std::string(arg);
      return false;
    }
    std::string_view value;
    const bool hasNext = i + 1 < argc;
    if (a->value == TServiceArgument::avRequired) {
      if (!hasNext || std::string_view(argv[i + 1]).empty()) {
        error = std::string(a->name) + " needs " + std::string(a->valueName);
        return false;
      }
      value = argv[++i];
    } else if (a->value == TServiceArgument::avOptional && hasNext && !FindArgument(argv[i + 1]) &&
               !IsOption(argv[i + 1])) {
      value = argv[++i];
    }
    if (!IsOption(a->name)) {
      if (firstWord) options.allowAutoStart = a->name != "ManualStart";
      firstWord = false;
    }
    a->apply(options, value);
  }
  return true;
}

std::string ServiceUsage() {
  std::string options, words, lines;
  for (const TServiceArgument& a : kServiceArguments) {
    std::string shown(a.name);
    if (a.value == TServiceArgument::avRequired) shown += " " + std::string(a.valueName);
    if (a.value == TServiceArgument::avOptional) shown += " [" + std::string(a.valueName) + "]";
    (IsOption(a.name) ? options : words) += " [" + shown + "]";
    lines += "  " + shown + std::string(shown.size() < 22 ? 22 - shown.size() : 1, ' ') +
             std::string(a.help) + "\n";
  }
  return "Usage: pokercorvane7" + options + words + "\n" + lines +
         "The registry file defaults to " + DefaultRegistryFile + ".\n";
}

void LoadManagerSettings(TRegistryKey& key, TManagerSettings& settings,
                         const std::string& commonDocuments) {
  std::string folder = key.ReadString("DataFolder");
  if (folder.empty()) {
    folder = commonDocuments + "/" + std::string(DataFolderSuffix);
    key.WriteString("DataFolder", folder);
  } else if (folder.front() != '/') {
    // A relative folder would follow whatever the current folder is at start.
    throw std::runtime_error("DataFolder \"" + folder + "\" in registry file " + key.FileName() +
                             " is not an absolute path");
  } else if (folder.back() != '/') {
    folder += '/';  // used with the separator; the stored value stays as the operator wrote it
  }
  for (size_t i = 0; i < TManagerSettings::Values.size(); ++i)
    settings.value[i] =
        key.ReadString(TManagerSettings::Values[i].name, TManagerSettings::Values[i].def);
  settings.dataFolder = folder;

  Globals().SetDataFolder(folder);
  CreateFolder(folder);
  for (std::string_view sub : DataSubFolders) CreateFolder(std::filesystem::path(folder) / sub);
}

namespace {

int gInstanceLock = -1;

// The process id the running instance wrote into the lock file.
std::string ReadLockOwner(int fd) {
  char buf[256];
  ssize_t n;
  do n = ::pread(fd, buf, sizeof buf - 1, 0);
  while (n < 0 && errno == EINTR);
  return n > 0 ? Trim(std::string_view(buf, static_cast<size_t>(n))) : std::string();
}

}  // namespace

void LockDataFolder(const std::string& folder) {
  CheckFolderWritable(folder, "Data folder");
  const std::string path = StorePath(folder, "Instance.lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("Data folder " + folder +
                             " cannot be written: " + std::strerror(errno));
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    const std::string owner = ReadLockOwner(fd);
    ::close(fd);
    if (err != EWOULDBLOCK)
      throw std::runtime_error("Cannot lock data folder " + folder + ": " + std::strerror(err));
    throw std::runtime_error("Data folder " + folder +
                             " is in use by another running instance (process " +
                             (owner.empty() ? "unknown" : owner) + ")");
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int err = errno;
    ::close(fd);
    throw std::runtime_error("Data folder " + folder + " cannot be written: " + std::strerror(err));
  }
  UnlockDataFolder();
  gInstanceLock = fd;
}

void UnlockDataFolder() noexcept {
  if (gInstanceLock >= 0) ::close(gInstanceLock);
  gInstanceLock = -1;
}

namespace {

// What the start-up steps hand on to each other.
struct TStartContext {
  const TServiceOptions& options;
  std::string registryFile;
  std::string dataFolder;
  TManagerSettings manager;
  bool systemDBExisted = false;  // the folder held a room before this start
};

// One step of start-up or shut-down; the order is fixed in one place.
struct TStartStep {
  std::string_view name;
  void (*run)(TStartContext& ctx);
};
struct TStopStep {
  std::string_view name;
  void (*run)();
};

void CheckSeams(TStartContext&) {
  const std::vector<std::string> unbound = UnboundSeams();
  if (unbound.empty()) return;
  for (const std::string& name : unbound) LogData().AddError("Unbound seam: " + name);
  throw std::runtime_error("Unbound seams: " + JoinStrings(unbound, ", "));
}

// Takes group and other access away from a file or folder that holds secrets (the TLS key
// password, the console's hash). Never adds a permission; a file of another owner stays.
void KeepOwnerOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
    ::chmod(path.c_str(), st.st_mode & 0700);
}

// A line the key ignores or a switch read as No that the operator meant otherwise would
// otherwise go unseen until the room behaves differently.
void WarnRegistryLines(const TRegistryKey& key) {
  for (int line : key.LinesWithoutValue())
    std::fprintf(stderr, "Registry file %s line %d has no \"=\" and is ignored\n",
                 key.FileName().c_str(), line);
  for (const char* name : {"SSL", "SSLRedirect", "AllowSystemReboot"}) {
    if (!key.ValueExists(name)) continue;
    const std::string value = key.ReadString(name);
    if (!SameText(value, "Yes") && !SameText(value, "No"))
      std::fprintf(stderr,
                   "Registry value %s in %s is \"%s\", neither Yes nor No; it is read as No\n",
                   name, key.FileName().c_str(), value.c_str());
  }
}

// Slow clients' limits: only the registry file sets them (defaults a browser never meets);
// a value that is no number in range is named on standard error and the default kept.
void ApplySlowClientValues(const TRegistryKey& key) {
  TSlowClientLimits limits;
  auto read = [&key](const char* name, int min, int max, int& value) {
    const std::string text = key.ReadString(name);
    if (text.empty()) return;
    const int n = StrToIntDef(text, min - 1);
    if (n < min || n > max) {
      std::fprintf(stderr, "Registry value %s in %s is not valid\n", name, key.FileName().c_str());
      return;
    }
    value = n;
  };
  int headSeconds = limits.headMs / 1000;
  read("RequestHeadTimeout", 1, 3600, headSeconds);
  limits.headMs = headSeconds * 1000;
  read("MaxPendingConnectionsIP", 0, 1000000, limits.maxPendingPerIP);
  SetSlowClientLimits(limits);
}

// Every reader has asked for its names by now: a name none asked for is misspelt or
// unknown, and its value would be ignored without a word (a port quietly left at 80).
void WarnUnknownRegistryNames(const TRegistryKey& key) {
  for (const std::string& name : key.UnaskedNames())
    std::fprintf(stderr, "Registry name %s is not known; ignored\n", name.c_str());
}

void ReadRegistry(TStartContext& ctx) {
  TRegistryKey key(ctx.options.registryFile);
  ctx.registryFile = key.FileName();
  // A mistyped --registry path would otherwise start a new, empty room without a word.
  const bool existed = ::access(ctx.registryFile.c_str(), F_OK) == 0;
  LoadManagerSettings(key, ctx.manager, ShellFolderPath(CSIDL_COMMON_DOCUMENTS));
  if (!existed)
    std::fprintf(stderr, "Registry file %s did not exist; created with defaults\n",
                 ctx.registryFile.c_str());
  ctx.dataFolder = ctx.manager.dataFolder;
  KeepOwnerOnly(ctx.registryFile);
  KeepOwnerOnly(ctx.dataFolder);
  LockDataFolder(ctx.dataFolder);
  // Crash reports go beside the data, where a service may write.
  SetBugReportFolder(ctx.dataFolder);
  // Copies of reports an earlier run was sending; only now that the folder is ours, and
  // before the outbox thread builds its own there.
  std::string tempProblem;
  if (!ClearCrashTempFolder(&tempProblem))
    std::fprintf(stderr, "Crash temporary folder could not be emptied: %s\n", tempProblem.c_str());
  // Crash delivery is off unless the operator sets it here ("CrashAutoSend=Yes", ...).
  std::vector<std::string> badCrashValues;
  ApplyCrashRegistryValues([&key](const std::string& name) { return key.ReadString(name); },
                           &badCrashValues);
  for (const std::string& name : badCrashValues)
    std::fprintf(stderr, "Registry value %s in %s is not valid\n", name.c_str(),
                 ctx.registryFile.c_str());
  WarnRegistryLines(key);
  RefreshCrashCaptureSettings();
  StartOutboxDelivery();
  // Only the registry file can let the API reboot the machine.
  SetSystemRebootAllowed(SameText(key.ReadString("AllowSystemReboot"), "Yes"));
  // Without this the event log would drop every line unseen.
  CheckFolderWritable(ctx.dataFolder + "Logs/", "Log folder");
  ApplySlowClientValues(key);
  // The outside services: empty (the default) means nothing is ever sent to them.
  SetListingService(key.ReadString("ListingURL"));
  SetPublicIPService(key.ReadString("PublicIPURL"));
  WarnUnknownRegistryNames(key);
}

void StartEventLog(TStartContext& ctx) {
  LogData();  // its writer thread starts with it
  LogData().AddEvent("System", "Program path: " + ProgramFilePath());
  // The exception times of the process before this one, so that a crash loop is seen
  // across the service manager's restarts; a close that ends it says so (the echo puts it
  // on the terminal too).
  const std::string ringProblem = TakeOverExceptionTimes(ctx.dataFolder);
  if (!ringProblem.empty()) LogData().AddError(ringProblem);
  NoteCrashLoopStops();
}

// Every store's write-ahead log is judged before any store is opened: the first open of
// one store (Accounts.db's load rewrites and deletes crash lists) or its close (which
// checkpoints and removes the log) would come too late for the next. Each of the eight is
// looked at, whether or not the program puts it in that mode: the mode lives in the file.
// AdminData.db's log is judged by its own open, the last, whose refusal stops nothing.
void CheckWriteAheadLogs(TStartContext& ctx) {
  for (std::string_view file : {"System.db", "Language.db", "RingGames.db", "Tournaments.db",
                                "EMailLists.db", "Blacklist.db", "Accounts.db", "PlayerData.db"}) {
    const TResult verdict = CheckWriteAheadLog(ctx.dataFolder, file);
    if (verdict.Ok()) continue;
    LogData().AddError(verdict.error);
    throw std::runtime_error(verdict.error);
  }
}

void OpenSystemDB(TStartContext& ctx) {
  RemoveStoreCopies(ctx.dataFolder);  // a download killed midway left one
  ctx.systemDBExisted = !StoreFileMissing(StorePath(ctx.dataFolder, "System.db"));
  OpenStore("System.db", [&] { return LoadSystemSettings(ctx.dataFolder); });
  CheckStoreWritable(ctx.dataFolder, "System.db", true);
  KeepOwnerOnly(StorePath(ctx.dataFolder, "System.db"));
}

// A folder that held a room but lacks a store that holds its players (a restore that missed
// a file) starts with that store empty: said, so an empty room is not taken for the real one.
void NoteCreatedEmpty(const TStartContext& ctx, std::string_view file, bool missing) {
  if (missing && ctx.systemDBExisted && !StoreFileMissing(StorePath(ctx.dataFolder, file)))
    LogData().AddError(std::string(file) + " did not exist in data folder " + ctx.dataFolder +
                       "; created empty");
}

// The registry's values win over the stored ones; they change only at the next start.
void ApplyRegistryValues(TStartContext& ctx) {
  // In force even when System.db cannot save them: the registry holds them either way.
  for (size_t i = 0; i < kManagerVars.size(); ++i)
    if (!SysVar(kManagerVars[i]).SetsValue(ctx.manager.value[i]))
      SysVar(kManagerVars[i]).BindValue(ctx.manager.value[i]);
  for (size_t i = 0; i < kManagerVars.size(); ++i) {
    const std::string problem = CheckManagerValue(kManagerVars[i], ctx.manager.value[i]);
    if (!problem.empty())
      LogData().AddError("Registry value " + std::string(TManagerSettings::Values[i].name) +
                         " in " + ctx.registryFile + " is not valid: " + problem);
  }
}

// Refunds the store cannot keep would be paid again at the next start, and play would
// begin on balances the books do not hold: the start ends instead.
void RunCrashRecovery(TStartContext&) {
  if (!SysVar(vtCrashRecovery).bValue()) return;
  std::string notStored;
  const int refunded = CrashRecovery(&notStored);
  if (!notStored.empty()) {
    const std::string line = "Crash recovery could not be stored: Accounts.db (" + notStored +
                             "); the lists are kept for the next start";
    LogData().AddError(line);
    throw std::runtime_error(line);
  }
  if (refunded > 0) LogData().AddError("Crash recovery implemented, details in Event Log");
}

void AutoStart(TStartContext& ctx) {
  if (!ctx.options.allowAutoStart || !SysVar(vtAutoStart).bValue()) return;
  const std::string result = StartServer();
  if (!result.empty()) LogData().AddError("Autostart error: " + result);
}

constexpr TStartStep kStartSteps[] = {
    {"service thread", [](TStartContext&) { NameCurrentThread("ZR_Service"); }},
    {"mail lock", [](TStartContext&) { MailLock(); }},
    {"registry", ReadRegistry},
    {"game server offline",
     [](TStartContext&) {
       Globals().SetRunning(false);
       Globals().SetListed(false);
     }},
    {"maintenance date", [](TStartContext&) { SetMaintenanceDate(Date()); }},
    {"event log", StartEventLog},
    {"write-ahead logs", CheckWriteAheadLogs},
    {"System.db", OpenSystemDB},
    {"registry values", ApplyRegistryValues},
    {"housekeeping threads",
     [](TStartContext&) {
       StartGUIThread();
       StartAdminTimerThread();
     }},
    // The other stores, in this order.
    {"Language.db",
     [](TStartContext& ctx) {
       OpenStore("Language.db", [&] {
         std::string message;
         LoadLanguageSettings(ctx.dataFolder, message);
         return message;
       });
       CheckStoreWritable(ctx.dataFolder, "Language.db", false);
     }},
    {"RingGames.db",
     [](TStartContext& ctx) {
       BindRingGameServices();
       OpenStore("RingGames.db", [] { return LoadRingGames(); });
       CheckStoreWritable(ctx.dataFolder, "RingGames.db", false);
     }},
    {"Tournaments.db",
     [](TStartContext& ctx) {
       OpenStore("Tournaments.db", [] {
         BindTournamentServices();
         // The console's tournament operations go to the director.
         BindTournamentControl();
         return LoadTournaments();
       });
       CheckStoreWritable(ctx.dataFolder, "Tournaments.db", false);
     }},
    {"EMailLists.db",
     [](TStartContext& ctx) {
       OpenStore("EMailLists.db", [] { return LoadEMailLists().error; });
       CheckStoreWritable(ctx.dataFolder, "EMailLists.db", false);
     }},
    {"Blacklist.db",
     [](TStartContext& ctx) {
       OpenStore("Blacklist.db", [] { return LoadBlacklist().error; });
       CheckStoreWritable(ctx.dataFolder, "Blacklist.db", false);
     }},
    {"Accounts.db",
     [](TStartContext& ctx) {
       BindAccountServices();
       BindPlayerSide();
       const bool missing = StoreFileMissing(StorePath(ctx.dataFolder, "Accounts.db"));
       OpenStore("Accounts.db", [] {
         // A refused file was logged; the game server's start refuses while the store is not ready.
         AccountsManager().LoadAccounts();
         return std::string();
       });
       NoteCreatedEmpty(ctx, "Accounts.db", missing);
       CheckStoreWritable(ctx.dataFolder, "Accounts.db", true);
     }},
    // Every seam is bound by now: a start with one left unbound would run with a silent gap.
    {"seams", CheckSeams},
    {"PlayerData.db",
     [](TStartContext& ctx) {
       const bool missing = StoreFileMissing(StorePath(ctx.dataFolder, "PlayerData.db"));
       OpenStore("PlayerData.db", [] {
         PlayerData().OpenDB();
         return std::string();
       });
       NoteCreatedEmpty(ctx, "PlayerData.db", missing);
       CheckStoreWritable(ctx.dataFolder, "PlayerData.db", false);
     }},
    {"AdminData.db",
     [](TStartContext&) {
       // Never stops the start: a refused file or log is said by the store itself, and the
       // console then works without stored views.
       AdminData().OpenDB(Globals().DataFolder());
     }},
    // Every definition the rights catalogue lists is loaded by now.
    {"rights keys", [](TStartContext&) { AdminRights().InitKeys(); }},
    {"crash recovery", RunCrashRecovery},
    {"listeners", [](TStartContext&) { StartListeners(); }},
    {"auto start", AutoStart},
    {"control socket", [](TStartContext& ctx) { StartPipeServer(ctx.dataFolder); }},
    {"status refresh", [](TStartContext&) { RequestStatusRefresh(); }},
};

constexpr TStopStep kStopSteps[] = {
    {"game server",
     [] {
       if (Globals().Running()) (void)StopServer(true);
     }},
    // Every table closed (players paid back) and released before the accounts are saved.
    {"ring tables", [] { FreeRingGames(); }},
    {"tournaments", [] { FreeTournaments(); }},
    {"account save", [] { AccountsManager().SaveAccounts(false); }},
    // The four servers, then the two TLS handlers.
    {"listeners", FreeListeners},
    // The mail lock lives to the end of the process: a mail still sending may hold it.
    {"admin timer thread", StopAdminTimerThread},
    {"GUI thread", StopGUIThread},
    {"control socket", StopPipeServer},
    {"listing", WaitForListing},
    // The accounts writer drains its queue while the event log can still take a failure.
    {"accounts writer",
     [] {
       AccountsManager().Stop();
       const std::string reason = AccountsManager().NotSavedAtStop();
       if (!reason.empty())
         LogData().AddError("Not saved at the stop: Accounts.db (" + reason +
                            "); the next start pays back the tables' chips from the crash lists");
     }},
    // Transactions and notes still queued.
    {"player data",
     [] {
       PlayerData().Shutdown();
       int lost = 0;
       const std::string reason = PlayerData().NotSavedAtStop(lost);
       if (!reason.empty())
         LogData().AddError("Not saved at the stop: PlayerData.db (" + reason + "); " +
                            IntToStr(lost) + " transaction and note rows are lost");
     }},
    {"event log", [] { LogData().Stop(); }},
};

}  // namespace

std::string ServiceInit(const TServiceOptions& options) {
  TStartContext ctx{options, {}, {}, {}};
  for (const TStartStep& step : kStartSteps) step.run(ctx);
  LogData().AddEvent("System", "Service started");
  return ctx.dataFolder;
}

bool ShutdownServer() noexcept {
  for (const TStopStep& step : kStopSteps) {
    try {
      step.run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Shut-down step %.*s failed: %s\n", static_cast<int>(step.name.size()),
                   step.name.data(), e.what());
    } catch (...) {
      std::fprintf(stderr, "Shut-down step %.*s failed\n", static_cast<int>(step.name.size()),
                   step.name.data());
    }
  }
  try {
    int lost = 0;
    return AccountsManager().NotSavedAtStop().empty() && PlayerData().NotSavedAtStop(lost).empty();
  } catch (...) {
    return false;
  }
}

std::vector<std::string_view> StartStepNames() {
  std::vector<std::string_view> names;
  for (const TStartStep& s : kStartSteps) names.push_back(s.name);
  return names;
}

std::vector<std::string_view> StopStepNames() {
  std::vector<std::string_view> names;
  for (const TStopStep& s : kStopSteps) names.push_back(s.name);
  return names;
}

}  // namespace zr
