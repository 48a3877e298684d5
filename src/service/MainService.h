#pragma once
// The program's life as a service: command line, registry values, data folder, and the
// start-up and shut-down sequences that bring every long-lived part up and down in order.
#include <array>
#include <string>
#include <string_view>

#include "platform/RegistryKey.h"

namespace zr {

struct TServiceOptions {
  std::string registryFile = DefaultRegistryFile;
  // False when the first start argument is exactly "ManualStart": the game server then
  // waits for the console instead of starting on its own.
  bool allowAutoStart = true;
};

// "--registry FILE" may stand anywhere; every other argument is a start argument. Answers
// false with the reason for an unknown option or a missing file name.
bool ParseServiceArguments(int argc, const char* const* argv, TServiceOptions& options,
                           std::string& error);

// The fifteen listener and console values of the registry key, which the service needs
// before any database is open.
struct TManagerSettings {
  struct TValue {
    std::string_view name;
    std::string_view def;
  };
  static constexpr std::array<TValue, 15> Values = {{
      {"AdminHash", ""},    {"AdminPath", "admin"}, {"AdminTimeout", "0"}, {"AdminWhitelist", ""},
      {"HTTPPort", "80"},   {"WSPort", "8080"},     {"SSL", "No"},         {"SSLKey", ""},
      {"SSLPassword", ""},  {"SSLCert", ""},        {"SSLRoot", ""},       {"SSLRedirect", "No"},
      {"HTTPSPort", "443"}, {"WSSPort", "8443"},    {"LocalIP", "All"},
  }};
  std::array<std::string, 15> value;  // in the order of Values
  std::string dataFolder;             // ends with "/"
};

inline constexpr std::string_view DataFolderSuffix = "Pellam Softworks/Poker Corvane 7/";
inline constexpr std::array<std::string_view, 9> DataSubFolders = {
    "Audio", "CrashProtect", "Export", "Graphics", "HandHistory", "Logs", "SSL", "TourneyResults", "WebRoot"};

// Writes ProgramPath; reads DataFolder (writing commonDocuments + "/" + DataFolderSuffix
// back only when it is absent or empty) and the fifteen values with their defaults (never
// written); sets the globals' data folder and creates it with its sub-folders. Raises
// std::runtime_error when the key cannot be read or written or a folder cannot be created.
void LoadManagerSettings(TRegistryKey& key, TManagerSettings& settings, const std::string& commonDocuments);

// The start-up sequence on the calling thread, which becomes "ZR_Service". Raises when it
// cannot go on: registry or folder failures, or a database whose loader raised (after
// "Error opening <file>: <message>" went to the error log; the exception carries that
// line). Answers the data folder.
std::string ServiceInit(const TServiceOptions& options);

// The shut-down sequence; skips what never started and never raises.
void ShutdownServer() noexcept;

}  // namespace zr
