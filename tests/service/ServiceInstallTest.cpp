#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "service/ServiceInstall.h"

namespace zr {
namespace {

TEST(ServiceInstallTest, ShippedUnitMatchesTheInstalledText) {
  std::ifstream in(std::string(ZR_SOURCE_DIR) + "/dist/pokercorvane7.service");
  std::stringstream shipped;
  shipped << in.rdbuf();
  EXPECT_EQ(ServiceUnitText("/usr/local/bin/pokercorvane7", "/etc/pokercorvane7/registry.conf"), shipped.str());
}

TEST(ServiceInstallTest, PathsAreQuotedForSystemd) {
  const std::string unit = ServiceUnitText("/opt/poker 7/bin/pokercorvane7", "/etc/a\"b%c$d\\e.conf");
  EXPECT_NE(unit.find("ExecStart=\"/opt/poker 7/bin/pokercorvane7\" --registry \"/etc/a\\\"b%%c$$d\\\\e.conf\"\n"),
            std::string::npos)
      << unit;
}

TEST(ServiceInstallTest, InstallAndUninstallNeedRoot) {
  if (::geteuid() == 0) GTEST_SKIP() << "as root these would change the system";
  EXPECT_EQ(InstallService("/tmp/none/registry.conf", true), "INSTALL must be run as root");
  EXPECT_EQ(UninstallService(true), "UNINSTALL must be run as root");
}

}  // namespace
}  // namespace zr
