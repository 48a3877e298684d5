// The start page, compared whole with checked-in copies (tests/players/golden/). With
// ZR_UPDATE_GOLDEN=1 the copies are rewritten; read every changed line before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "players/HTMLClient.h"
#include "support/SettingOverride.h"

namespace zr {
namespace {

std::string Golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(ZR_SOURCE_DIR) + "/tests/players/golden/" + name;
  if (const char* u = std::getenv("ZR_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return actual;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TClientPageArgs Args(std::initializer_list<std::pair<std::string, std::string>> values,
                     bool secure = false) {
  TClientPageArgs a;
  for (const auto& [k, v] : values) {
    std::string* field = k == "LoginName"        ? &a.LoginName
                         : k == "LoginPassword"  ? &a.LoginPassword
                         : k == "SessionKey"     ? &a.SessionKey
                         : k == "TableName"      ? &a.TableName
                         : k == "TableType"      ? &a.TableType
                         : k == "TablePassword"  ? &a.TablePassword
                         : k == "TableDelimiter" ? &a.TableDelimiter
                                                 : &a.GUIMode;
    *field = v;
  }
  a.Secure = secure;
  return a;
}

class ClientPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No sources loaded: the links carry Crc=00000000; a fixed image checksum.
    FreePlayerMedia();
    oldImageSum_ = Globals().ImageCheckSum();
    Globals().SetImageCheckSum(0x00C0FFEEu);
  }
  void TearDown() override { Globals().SetImageCheckSum(oldImageSum_); }
  uint32_t oldImageSum_ = 0;
};

TEST_F(ClientPageTest, GoldenPages) {
  struct Case {
    const char* file;
    TClientPageArgs args;
    std::vector<std::pair<TVarType, std::string>> settings;
  };
  const Case cases[] = {
      {"page_no_parameters.htm", Args({}), {}},
      // TableType without TableName: no table lines at all.
      {"page_no_parameters.htm", Args({{"TableType", "R"}}), {}},
      // Every value in the script is one escaped string; SiteName is XML-escaped; the
      // bare numbers are parsed integers whatever the setting's text.
      {"page_escaped_values.htm",
       Args({{"LoginName", "bob"},
             {"LoginPassword", "p\"w\\</script>"},
             {"SessionKey", "K1"},
             {"TableName", "Main \u2028Table"},
             {"TablePassword", "x'y"},
             {"TableDelimiter", "|"},
             {"GUIMode", "Mobile"}},
            true),
       {{vtSitePassword, "a\"b\\c</script><script>alert(1)</script>"},
        {vtSiteName, "Bob & <Alice>"},
        {vtWebMinWidth, "800px"},
        {vtWebTopSize, "40"},
        {vtWebHeadHTML, "<meta name=\"x\" content=\"y\">"},
        {vtProxyWSS, "No"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<SettingOverride>> overrides;
    for (const auto& [vt, v] : c.settings)
      overrides.push_back(std::make_unique<SettingOverride>(vt, v));
    const std::string page = BuildClientPage(c.args);
    EXPECT_EQ(page, Golden(c.file, page)) << c.file;
  }
}

TEST_F(ClientPageTest, PacketPortAndSecureFlag) {
  SettingOverride ws(vtWSPort, "8080"), wss(vtWSSPort, "8443");
  struct Case {
    bool secure;
    const char* proxyWSS;
    const char* port;
    const char* ssl;
  };
  const Case cases[] = {{false, "No", "8080", "No"},
                        {true, "No", "8443", "Yes"},
                        {true, "Yes", "8080", "Yes"},  // TLS ends at the proxy
                        {false, "Yes", "8080", "No"}};
  for (const Case& c : cases) {
    SettingOverride proxy(vtProxyWSS, c.proxyWSS);
    const std::string page = BuildClientPage(Args({}, c.secure));
    EXPECT_NE(page.find(std::string("      params.packetPort = ") + c.port + ";\r\n"),
              std::string::npos);
    EXPECT_NE(page.find(std::string("      params.useSSL = \"") + c.ssl + "\";\r\n"),
              std::string::npos);
  }
}

TEST_F(ClientPageTest, TableLinesFollowTableName) {
  const std::string withName = BuildClientPage(Args({{"TableName", "Holdem 1"}}));
  EXPECT_NE(withName.find("params.tableName = \"Holdem 1\";\r\n      params.tableType = \"\";\r\n"),
            std::string::npos);
  EXPECT_EQ(withName.find("tablePassword"), std::string::npos);
  EXPECT_EQ(withName.find("tableDelimiter"), std::string::npos);
  const std::string withoutName =
      BuildClientPage(Args({{"TableType", "T"}, {"TablePassword", "pw"}}));
  EXPECT_EQ(withoutName.find("params.table"), std::string::npos);
}

}  // namespace
}  // namespace zr
