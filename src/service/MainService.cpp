#include "service/MainService.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/LanguageDB.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "platform/ProcessInfo.h"
#include "platform/ShellFolders.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

// The settings the fifteen registry values overwrite, in the order of TManagerSettings.
constexpr std::array<TVarType, 15> kManagerVars = {
    vtAdminHash, vtAdminPath, vtAdminTimeout, vtAdminWhitelist, vtHTTPPort,
    vtWSPort,    vtSSL,       vtSSLKey,       vtSSLPassword,    vtSSLCert,
    vtSSLRoot,   vtSSLRedirect, vtHTTPSPort,  vtWSSPort,        vtLocalIP};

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

}  // namespace

bool ParseServiceArguments(int argc, const char* const* argv, TServiceOptions& options,
                           std::string& error) {
  bool firstStartArgument = true;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--registry") {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
        error = "--registry needs a file name";
        return false;
      }
      options.registryFile = argv[++i];
    } else if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      error = "Unknown option " + std::string(arg);
      return false;
    } else {
      if (firstStartArgument) options.allowAutoStart = arg != "ManualStart";
      firstStartArgument = false;
    }
  }
  return true;
}

void LoadManagerSettings(TRegistryKey& key, TManagerSettings& settings, const std::string& commonDocuments) {
  key.WriteString("ProgramPath", ProgramFilePath());
  std::string folder = key.ReadString("DataFolder");
  if (folder.empty()) {
    folder = commonDocuments + "/" + std::string(DataFolderSuffix);
    key.WriteString("DataFolder", folder);
  } else if (folder.back() != '/') {
    folder += '/';  // used with the separator; the stored value stays as the operator wrote it
  }
  for (size_t i = 0; i < TManagerSettings::Values.size(); ++i)
    settings.value[i] = key.ReadString(TManagerSettings::Values[i].name, TManagerSettings::Values[i].def);
  settings.dataFolder = folder;

  Globals().SetDataFolder(folder);
  CreateFolder(folder);
  for (std::string_view sub : DataSubFolders) CreateFolder(std::filesystem::path(folder) / sub);
}

std::string ServiceInit(const TServiceOptions& options) {
  NameCurrentThread("ZR_Service");
  // (Mail sending's lock is created here once mail exists.)

  std::string dataFolder;
  {
    TRegistryKey key(options.registryFile);
    TManagerSettings manager;
    LoadManagerSettings(key, manager, ShellFolderPath(CSIDL_COMMON_DOCUMENTS));
    dataFolder = manager.dataFolder;

    Globals().SetRunning(false);
    Globals().SetListed(false);
    // (The housekeeping threads' maintenance date is set here once they exist.)

    LogData();  // its writer thread starts with it
    SetSystemDBErrorReporter([](const std::string& text) { LogData().AddError(text); });
    SetLanguageDBErrorReporter([](const std::string& text) { LogData().AddError(text); });

    OpenStore("System.db", [&] { return LoadSystemSettings(dataFolder); });
    // The registry's values win over the stored ones; they change only at the next start.
    for (size_t i = 0; i < kManagerVars.size(); ++i) SysVar(kManagerVars[i]).SetsValue(manager.value[i]);
  }

  // (The console's update and admin-timer threads start here.)

  // The other stores, in this order.
  OpenStore("Language.db", [&] {
    std::string message;
    LoadLanguageSettings(dataFolder, message);
    return message;
  });
  BindRingGameServices();
  OpenStore("RingGames.db", [] { return LoadRingGames(); });
  // Tournaments.db, EmailLists.db, Blacklist.db, Accounts.db, PlayerData.db and
  // AdminData.db open here, in that order, each through OpenStore (a loader that logs its
  // own errors answers an empty text).

  // Then: the administrator rights keys, crash recovery, the listeners, the game server's
  // automatic start (only when options.allowAutoStart and the AutoStart setting allow it),
  // the control pipe and a first status refresh.

  LogData().AddEvent("System", "Service started");
  return dataFolder;
}

void ShutdownServer() noexcept {
  // Stopping the game server, saving the accounts, the listeners, the housekeeping
  // threads and the pipe come before this as they are built; the event log goes last.
  try {
    FreeRingGames();  // every table closed (players paid back) and released
  } catch (...) {
  }
  try {
    LogData().Stop();
  } catch (...) {
  }
}

}  // namespace zr
