#include "service/ServiceInstall.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/ProcessInfo.h"
#include "platform/RegistryKey.h"
#include "platform/ShellFolders.h"
#include "service/MainService.h"

extern char** environ;

namespace zr {

namespace {

// One word of an ExecStart line: quoted, with systemd's specifiers and variables escaped.
std::string UnitWord(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

// Runs a system tool without a shell; answers its exit code (127 when it cannot start).
int RunTool(std::vector<std::string> argv, bool silent = true) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  if (silent) {
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (rc != 0) return 127;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void Say(bool silent, const std::string& text) {
  if (!silent) std::printf("%s\n", text.c_str());
}

void ChownTree(const std::filesystem::path& root, uid_t uid, gid_t gid) {
  if (::lchown(root.c_str(), uid, gid) != 0)
    throw std::runtime_error("Cannot give " + root.string() + " to " + ServiceUser + ": " +
                             std::strerror(errno));
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (::lchown(it->path().c_str(), uid, gid) != 0)
      throw std::runtime_error("Cannot give " + it->path().string() + " to " + ServiceUser + ": " +
                               std::strerror(errno));
}

// Whether uid (with gid and its groups) may read and run the program: asked in a child that
// takes on that identity, so folder permissions and ACLs count as they will for the service.
bool UserCanRun(const std::string& program, const char* user, uid_t uid, gid_t gid) {
  const pid_t pid = ::fork();
  if (pid < 0) return true;  // cannot ask: the service manager will say so at start
  if (pid == 0) {
    const bool ok = ::initgroups(user, gid) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
                    ::access(program.c_str(), R_OK | X_OK) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool InBuildTree(const std::string& program) {
  std::error_code ec;
  for (std::filesystem::path dir = std::filesystem::path(program).parent_path(); !dir.empty();
       dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return true;
    if (dir == dir.root_path()) break;
  }
  return false;
}

std::string ServiceUnitText(const std::string& program, const std::string& registryFile) {
  return "[Unit]\n"
         "Description=Poker Corvane 7\n"
         "Wants=network-online.target\n"
         "After=network-online.target\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "User=" +
         std::string(ServiceUser) +
         "\n"
         "Group=" +
         std::string(ServiceUser) +
         "\n"
         "ExecStart=" +
         UnitWord(program) + " --registry " + UnitWord(registryFile) +
         "\n"
         "Restart=on-failure\n"
         "RestartPreventExitStatus=3\n"
         "RestartSec=5\n"
         "TimeoutStopSec=120\n"
         "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
         "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
         "NoNewPrivileges=true\n"
         "UMask=0077\n"
         "RuntimeDirectory=pokercorvane7\n"
         "RuntimeDirectoryMode=0700\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string InstallService(const std::string& registryFile, bool silent) {
  if (::geteuid() != 0) return "INSTALL must be run as root";
  try {
    const std::string program = ProgramFilePath();
    const std::string registry = std::filesystem::absolute(registryFile).string();
    if (program.find('\n') != std::string::npos || registry.find('\n') != std::string::npos)
      return "INSTALL: a path holds a line break";
    if (InBuildTree(program))
      return "INSTALL: " + program +
             " is in a build tree; install it first (cmake --install build) and run " +
             "/usr/local/bin/pokercorvane7 INSTALL";
    if (::getpwnam(ServiceUser) == nullptr &&
        RunTool({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent", "--shell",
                 "/usr/sbin/nologin", "--user-group", ServiceUser},
                silent) != 0)
      return std::string("INSTALL: cannot create the system user ") + ServiceUser;
    const passwd* pw = ::getpwnam(ServiceUser);
    if (!pw) return std::string("INSTALL: no system user ") + ServiceUser;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    if (!UserCanRun(program, ServiceUser, uid, gid))
      return "INSTALL: the service user " + std::string(ServiceUser) + " cannot read and run " +
             program +
             "; install the program where it can (cmake --install build puts it in /usr/local/bin)";

    // The registry file and its own folder (the key is rewritten by replacing the file).
    const std::filesystem::path registryDir = std::filesystem::path(registry).parent_path();
    std::error_code ec;
    const bool ownFolder = !std::filesystem::exists(registryDir, ec);
    std::filesystem::create_directories(registryDir, ec);
    if (ec) return "INSTALL: cannot create " + registryDir.string() + ": " + ec.message();
    TRegistryKey key(registry);
    TManagerSettings manager;
    // Stores the default DataFolder when there is none, and creates the folders.
    LoadManagerSettings(key, manager, ShellFolderPath(CSIDL_COMMON_DOCUMENTS));
    if (ownFolder || registryDir.filename() == ServiceUser) {
      ::chmod(registryDir.c_str(), 0700);
      ChownTree(registryDir, uid, gid);
    } else {
      ::chmod(registry.c_str(), 0600);
      if (::chown(registry.c_str(), uid, gid) != 0)
        return "INSTALL: cannot give " + registry + " to " + ServiceUser + ": " +
               std::strerror(errno);
    }
    ::chmod(manager.dataFolder.c_str(), 0700);
    ChownTree(manager.dataFolder, uid, gid);

    {
      std::ofstream unit(ServiceUnitFile, std::ios::trunc);
      unit << ServiceUnitText(program, registry);
      if (!unit) return std::string("INSTALL: cannot write ") + ServiceUnitFile;
    }
    ::chmod(ServiceUnitFile, 0644);
    if (RunTool({"systemctl", "daemon-reload"}, silent) != 0 ||
        RunTool({"systemctl", "enable", "pokercorvane7.service"}, silent) != 0)
      Say(silent, std::string("Unit written to ") + ServiceUnitFile +
                      "; systemd did not take it (not running?)");
    Say(silent, "Service pokercorvane7 installed: data folder " + manager.dataFolder +
                    ", registry file " + registry +
                    "; start it with: systemctl start pokercorvane7");
    return {};
  } catch (const std::exception& e) {
    return std::string("INSTALL: ") + e.what();
  }
}

std::string UninstallService(bool silent) {
  if (::geteuid() != 0) return "UNINSTALL must be run as root";
  RunTool({"systemctl", "disable", "--now", "pokercorvane7.service"});
  if (::unlink(ServiceUnitFile) != 0 && errno != ENOENT)
    return std::string("UNINSTALL: cannot remove ") + ServiceUnitFile + ": " + std::strerror(errno);
  RunTool({"systemctl", "daemon-reload"});
  Say(silent, "Service pokercorvane7 removed; the data folder and the registry file are kept");
  return {};
}

}  // namespace zr
