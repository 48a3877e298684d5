#include "crash/ReportPlaceholders.h"

#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>

#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/CrashText.h"
#include "crash/SystemFacts.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

// The service user's home: $HOME, else the password database, else the root folder.
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (home.empty()) {
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home.empty() ? std::string("/") : home;
}

std::string UnderHome(const std::string& rest) {
  const std::string home = HomeFolder();
  return (home == "/" ? std::string() : home) + "/" + rest;
}

// XDG_DESKTOP_DIR of user-dirs.dirs: "$HOME/..." or an absolute path, in double quotes.
std::string UserDirsDesktop() {
  const std::string config =
      Env("XDG_CONFIG_HOME").empty() ? UnderHome(".config") : Env("XDG_CONFIG_HOME");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (!StartsWith(line, "XDG_DESKTOP_DIR=")) continue;
    std::string v = TrimText(line.substr(16));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (StartsWith(v, "$HOME/")) return UnderHome(v.substr(6));
    if (!v.empty() && v[0] == '/') return v;
  }
  return {};
}

std::string TwoDigits(int v) { return IntToDecText(v, 2, '0'); }

}  // namespace

std::string DesktopFolder() {
  std::string d = Env("XDG_DESKTOP_DIR");
  if (d.empty()) d = UserDirsDesktop();
  return d.empty() ? UnderHome("Desktop") : d;
}

std::string UserAppDataFolder() {
  const std::string d = Env("XDG_DATA_HOME");
  return d.empty() ? UnderHome(".local/share") : d;
}

std::string LocalAppDataFolder() {
  const std::string d = Env("XDG_STATE_HOME");
  return d.empty() ? UnderHome(".local/state") : d;
}

std::string CommonAppDataFolder() {
  std::string d = BugReportFilePath("");
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d.empty() ? std::string("/") : d;
}

std::string ExpandReportPlaceholders(const std::string& module, const std::string& text,
                                     const std::string& exceptClass,
                                     const std::string& errorDetails, const std::string& report,
                                     const std::string& exceptMessage) {
  if (text.find('%') == std::string::npos) return text;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm t{};
  const time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &t);
  const std::string date = IntToDecText(t.tm_year + 1900, 4, '0') + "-" + TwoDigits(t.tm_mon + 1) +
                           "-" + TwoDigits(t.tm_mday);
  const std::string time = TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + ":" +
                           TwoDigits(t.tm_sec) + ", " + std::to_string(tv.tv_usec / 1000) + "ms";
  // The program and its modules are one file here, with the version the program reports.
  auto version = [] {
    const std::string v = ReportVersionText();
    return v.empty() ? std::string("?") : v;
  };
  const struct {
    const char* name;
    std::function<std::string()> value;  // only asked when the placeholder is there
  } table[] = {
      {"appname", [] { return FileNameOnly(ProgramPath()); }},
      {"modname", [&] { return FileNameOnly(module.empty() ? ProgramPath() : module); }},
      {"appversion", version},
      {"modversion", version},
      {"exceptClass", [&] { return exceptClass; }},
      {"exceptMsg", [&] { return exceptMessage.empty() ? std::string("Unknown") : exceptMessage; }},
      {"bugReport", [&] { return report; }},
      {"LF", [] { return std::string("\r\n"); }},
      {"date", [&] { return date; }},
      {"time", [&] { return time; }},
      {"datetime", [&] { return date + ", " + time; }},
      {"computerName", [] { return ComputerNameText(); }},
      {"os", [] { return OsVersionText(); }},
      {"errorDetails", [&] { return errorDetails; }},
      {"desktop", [] { return DesktopFolder(); }},
      {"userappdata", [] { return UserAppDataFolder(); }},
      {"commonappdata", [] { return CommonAppDataFolder(); }},
      {"localappdata", [] { return LocalAppDataFolder(); }},
  };
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('%', pos);
    if (open == std::string::npos) break;
    out.append(text, pos, open - pos);
    const size_t close = text.find('%', open + 1);
    bool replaced = false;
    if (close != std::string::npos) {
      const std::string_view name(text.data() + open + 1, close - open - 1);
      for (const auto& p : table) {
        if (!SameText(name, p.name)) continue;
        out += p.value();
        pos = close + 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += '%';  // the closing one may open the next placeholder
      pos = open + 1;
    }
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace zr
