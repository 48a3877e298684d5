#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/ServiceInstall.h"

namespace zr {
namespace {

TEST(ServiceInstallTest, ShippedUnitMatchesTheInstalledText) {
  std::ifstream in(std::string(ZR_SOURCE_DIR) + "/dist/pokercorvane7.service");
  std::stringstream shipped;
  shipped << in.rdbuf();
  EXPECT_EQ(ServiceUnitText("/usr/local/bin/pokercorvane7", "/etc/pokercorvane7/registry.conf"),
            shipped.str());
  // Crash capture ends a crash loop with status 3: the service manager must not restart it.
  EXPECT_NE(shipped.str().find("\nRestart=on-failure\nRestartPreventExitStatus=3\n"),
            std::string::npos);
}

TEST(ServiceInstallTest, PathsAreQuotedForSystemd) {
  const std::string unit =
      ServiceUnitText("/opt/poker 7/bin/pokercorvane7", "/etc/a\"b%c$d\\e.conf");
  EXPECT_NE(unit.find("ExecStart=\"/opt/poker 7/bin/pokercorvane7\" --registry "
                      "\"/etc/a\\\"b%%c$$d\\\\e.conf\"\n"),
            std::string::npos)
      << unit;
}

TEST(ServiceInstallTest, BuildTreeIsFoundAtOrAboveTheProgram) {
  char tmpl[] = "/tmp/zr_buildtree_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::filesystem::path root = tmpl;
  std::filesystem::create_directories(root / "build/src/service/main");
  std::filesystem::create_directories(root / "bin");
  std::ofstream(root / "build/CMakeCache.txt") << "# cache\n";
  const struct {
    std::string program;
    bool inTree;
  } cases[] = {
      {(root / "build/src/service/main/pokercorvane7").string(), true},
      {(root / "build/pokercorvane7").string(), true},
      {(root / "bin/pokercorvane7").string(), false},
      {"/pokercorvane7", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InBuildTree(c.program), c.inTree) << c.program;
  std::filesystem::remove_all(root);
}

TEST(ServiceInstallTest, InstallAndUninstallNeedRoot) {
  auto refused = [] {
    return InstallService("/tmp/none/registry.conf", true) == "INSTALL must be run as root" &&
           UninstallService(true) == "UNINSTALL must be run as root";
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(refused());
    return;
  }
  // As root the calls would change the system: ask as "nobody" in a child.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && refused() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace zr
