#pragma once
// The program's life as a service: command line, registry values, data folder, and the
// start-up and shut-down sequences that bring every long-lived part up and down in order.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegistryKey.h"

namespace zr {

struct TServiceOptions {
  std::string registryFile = DefaultRegistryFile;
  // False when the first start word is exactly "ManualStart": the game server then
  // waits for the console instead of starting on its own.
  bool allowAutoStart = true;
  bool showHelp = false;
  bool showVersion = false;
  // The service manager's switches ("INSTALL", "UNINSTALL", "SILENT").
  bool install = false;
  bool uninstall = false;
  bool silent = false;
  // "--set-admin-password": store a new Administrator password hash and exit.
  bool setAdminPassword = false;
};

// One entry of the command line: an option ("--name", perhaps with a value) or a start
// word (matched exactly, letter case included). New arguments are new rows of the table.
struct TServiceArgument {
  enum TValue { avNone, avRequired, avOptional };
  std::string_view name;
  TValue value;
  std::string_view valueName;  // shown in the usage
  std::string_view help;
  void (*apply)(TServiceOptions& options, std::string_view value);
};
std::span<const TServiceArgument> ServiceArguments();

// Options may stand anywhere; an optional value is the next argument unless that is
// itself an option or a start word. Answers false with the reason for anything the
// table does not know, or a missing value.
bool ParseServiceArguments(int argc, const char* const* argv, TServiceOptions& options,
                           std::string& error);
// The usage text, one line per table row.
std::string ServiceUsage();

// The fifteen listener and console values of the registry key, which the service needs
// before any database is open.
struct TManagerSettings {
  struct TValue {
    std::string_view name;
    std::string_view def;
  };
  static constexpr std::array<TValue, 15> Values = {{
      {"AdminHash", ""},
      {"AdminPath", "admin"},
      {"AdminTimeout", "0"},
      {"AdminWhitelist", ""},
      {"HTTPPort", "80"},
      {"WSPort", "8080"},
      {"SSL", "No"},
      {"SSLKey", ""},
      {"SSLPassword", ""},
      {"SSLCert", ""},
      {"SSLRoot", ""},
      {"SSLRedirect", "No"},
      {"HTTPSPort", "443"},
      {"WSSPort", "8443"},
      {"LocalIP", "All"},
  }};
  std::array<std::string, 15> value;  // in the order of Values
  std::string dataFolder;             // ends with "/"
};

inline constexpr std::string_view DataFolderSuffix = "Pellam Softworks/Poker Corvane 7/";
inline constexpr std::array<std::string_view, 9> DataSubFolders = {
    "Audio", "CrashProtect", "Export",         "Graphics", "HandHistory",
    "Logs",  "SSL",          "TourneyResults", "WebRoot"};

// Reads DataFolder (writing commonDocuments + "/" + DataFolderSuffix back only when it is
// absent or empty: the key is written at no other time) and the fifteen values with their
// defaults (never written); sets the globals' data folder and creates it with its
// sub-folders. Raises std::runtime_error, naming the registry file, when the key cannot be
// written, DataFolder is not an absolute path, or a folder cannot be created.
void LoadManagerSettings(TRegistryKey& key, TManagerSettings& settings,
                         const std::string& commonDocuments);

// Takes the data folder's instance lock for the rest of the process's life (an advisory
// lock on its "Instance.lock", which holds the owner's process id). Raises when another
// process holds it, naming the folder and that process, or when the folder cannot be
// written.
void LockDataFolder(const std::string& folder);
// Drops the lock (tests only; the program keeps it until it exits).
void UnlockDataFolder() noexcept;

// The start-up sequence on the calling thread, which becomes "ZR_Service". Raises when it
// cannot go on: registry or folder failures, a data folder another instance uses, a
// database whose loader raised (after "Error opening <file>: <message>" went to the error
// log; the exception carries that line), or a data folder, log folder, System.db or
// Accounts.db that cannot be written (money could not be saved). Answers the data folder.
std::string ServiceInit(const TServiceOptions& options);

// The shut-down sequence; skips what never started and never raises (a failing step is
// reported on standard error and the next one runs). False when Accounts.db or
// PlayerData.db could not store what was queued (the error log says so).
bool ShutdownServer() noexcept;

// The names of the steps, in their order (tests, and the seams' owners).
std::vector<std::string_view> StartStepNames();
std::vector<std::string_view> StopStepNames();

}  // namespace zr
