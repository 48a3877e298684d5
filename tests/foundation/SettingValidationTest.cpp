#include "foundation/SettingValidation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zr {
namespace {

using Others = std::vector<std::pair<TVarType, std::string>>;

struct Case {
  TVarType setting;
  std::string value;
  Others others;
  std::string expected;
};

// Every check reads other settings with their current values: each case sets what it
// needs on top of the defaults and every value is put back afterwards.
class SettingValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TSysVar* v : AllSysVars()) saved_.emplace_back(v, v->sValue());
    RestoreSysVarDefaults();
  }
  void TearDown() override {
    for (auto& [v, value] : saved_) v->BindValue(value);
  }
  // Values are bound in memory only; nothing reaches a System.db.
  void Apply(const Others& others) {
    RestoreSysVarDefaults();
    for (const auto& [vt, value] : others) SysVar(vt).BindValue(value);
  }
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      Apply(c.others);
      EXPECT_EQ(ValidateSetting(c.setting, c.value), c.expected)
          << SysVar(c.setting).Key() << " = \"" << c.value << "\"";
    }
  }

  std::vector<std::pair<TSysVar*, std::string>> saved_;
};

std::string Range(const std::string& label, const std::string& lo, const std::string& hi) {
  return "Value for " + label + " must be from " + lo + " to " + hi;
}

TEST_F(SettingValidationTest, WholeNumberRanges) {
  struct Row {
    TVarType setting;
    const char* label;
    int lo, hi;
  } rows[] = {
      {vtAllInPause, "All-in pause seconds", 0, 10},
      {vtBadPasswordMax, "Bad password max", 0, 1000},
      {vtBalanceReset, "Primary balance reset minutes", 0, 999999},
      {vtBalanceReset2, "Secondary balance reset minutes", 0, 999999},
      {vtCallbackFileDays, "Maximum callback days", 0, 1000000},
      {vtCallbackTimer, "Timer", 0, 99999999},
      {vtChatFloodMax, "Chat flood max", 0, 999999},
      {vtChatFloodPenalty, "Chat flood penalty", 0, 999999},
      {vtChatFloodPeriod, "Chat flood period", 0, 999999},
      {vtChopSeconds, "Player chop seconds", 10, 60},
      {vtConnectionSweep, "Connection sweep minutes", 2, 120},
      {vtDBTransDays, "Account transaction days", 0, 1000000},
      {vtHistoryDays, "Maximum history days", 0, 1000000},
      {vtInviteSeconds, "Table invite seconds", 10, 120},
      {vtLogDays, "Maximum log days", 0, 1000000},
      {vtLogErrorDupes, "Log Error Dupes", 0, 3600},
      {vtLogMaxItems, "Maximum log items", 0, 1000000},
      {vtMaxDisconMinutes, "Max disconnect minutes", 1, 60},
      {vtMaxHTTPConnections, "Max HTTP connections", 0, 1000000},
      {vtMaxIdleMinutes, "Max idle minutes", 0, 1000000},
      {vtMaxSessions, "Max sessions", 0, 1000000},
      {vtMaxWSConnections, "Max WS connections", 0, 1000000},
      {vtPlayerNameMin, "Minimum name length", 1, 10},
      {vtPSCardDeck, "Card deck", 1, 4},
      {vtRebuySeconds, "Rebuy seconds", 0, 30},
      {vtRunTwiceSeconds, "Run-it-twice seconds", 5, 60},
      {vtShowdownSeconds, "Showdown seconds", 0, 15},
      {vtSMTPPort, "Host port", 0, 65535},
      {vtTableBannerOffset, "Table banner offset", -100, 100},
      {vtTourneyDays, "Maximum tournament days", 0, 1000000},
      {vtTourneyStartSeconds, "Tournament start seconds", 10, 300},
      {vtTrafficInterval, "Traffic interval", 0, 1000000},
      {vtWebTopSize, "Top size", 0, 1000000},
      {vtWebBottomSize, "Bottom size", 0, 1000000},
      {vtWebLeftSize, "Left size", 0, 1000000},
      {vtWebRightSize, "Right size", 0, 1000000},
      {vtWebMinHeight, "Minimum client height", 600, 1000000},
      {vtWebMinWidth, "Minimum client width", 800, 1000000},
      {vtAvatarCount, "Avatar count", 1, 64},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const std::string lo = std::to_string(r.lo), hi = std::to_string(r.hi);
    const std::string message = Range(r.label, lo, hi);
    EXPECT_EQ(ValidateSetting(r.setting, lo), "");
    EXPECT_EQ(ValidateSetting(r.setting, hi), "");
    EXPECT_EQ(ValidateSetting(r.setting, std::to_string(r.lo - 1)), message);
    EXPECT_EQ(ValidateSetting(r.setting, std::to_string(r.hi + 1)), message);
    for (const char* bad : {"abc", "1.5", "5x", "99999999999"})
      EXPECT_EQ(ValidateSetting(r.setting, bad), message) << bad;
    if (r.setting != vtAvatarCount) {
      EXPECT_EQ(ValidateSetting(r.setting, ""), message);
    }
  }
  // The one exception: a sweep of exactly "0" means off.
  EXPECT_EQ(ValidateSetting(vtConnectionSweep, "0"), "");
  EXPECT_EQ(ValidateSetting(vtConnectionSweep, "1"), Range("Connection sweep minutes", "2", "120"));
  EXPECT_EQ(ValidateSetting(vtConnectionSweep, "00"),
            Range("Connection sweep minutes", "2", "120"));
  EXPECT_EQ(CheckIntRange("X", "-7", -10, -5), "");
  EXPECT_EQ(CheckIntRange("X", "2147483648", 0, 2147483647), Range("X", "0", "2147483647"));
  // A trailing blank stops the conversion: no whole number.
  EXPECT_EQ(CheckIntRange("X", "10 ", 0, 20), Range("X", "0", "20"));
  EXPECT_EQ(ValidateSetting(vtHTTPPort, "8080 "), ValidateSetting(vtHTTPPort, "x"));
}

TEST_F(SettingValidationTest, MoneyRanges) {
  const std::string seat = Range("Seat opacity", "0.05", "1");
  const std::string empty = Range("Empty seat opacity", "0.05", "1");
  const std::string start = Range("Starting primary balance", "-1000000000", "1000000000");
  const std::string start2 = Range("Starting secondary balance", "-1000000000", "1000000000");
  const std::string resets =
      "Starting primary balance must be greater than 0 when \"Allow primary balance resets\" "
      "is enabled.";
  const std::string resets2 =
      "Starting secondary balance must be greater than 0 when \"Allow secondary balance "
      "resets\" is enabled.";
  Run(std::vector<Case>{
      {vtSeatOpacity, "0.05", {}, ""},
      {vtSeatOpacity, "1", {}, ""},
      {vtSeatOpacity, "0.5", {}, ""},
      {vtSeatOpacity, "0.04", {}, seat},
      {vtSeatOpacity, "1.01", {}, seat},
      {vtSeatOpacity, "abc", {}, seat},
      {vtSeatOpacity, "", {}, seat},
      {vtSeatEmptyOpacity, "0.049", {}, ""},  // read to whole cents: 0.05
      {vtSeatEmptyOpacity, "0.044", {}, empty},
      {vtBalanceStarting, "abc", {}, start},
      {vtBalanceStarting, "1000000000.01", {}, start},
      {vtBalanceStarting, "-1000000000", {}, ""},
      {vtBalanceStarting, "0", {}, ""},
      {vtBalanceStarting, "0", {{vtAllowBalanceResets, "Yes"}}, resets},
      {vtBalanceStarting, "-5", {{vtAllowBalanceResets, "yes"}}, resets},
      {vtBalanceStarting, "0.01", {{vtAllowBalanceResets, "Yes"}}, ""},
      {vtBalanceStarting, "0", {{vtAllowBalanceResets2, "Yes"}}, ""},
      {vtBalanceStarting2, "xyz", {}, start2},
      {vtBalanceStarting2, "0", {{vtAllowBalanceResets2, "Yes"}}, resets2},
      {vtBalanceStarting2, "100", {{vtAllowBalanceResets2, "Yes"}}, ""},
  });
}

TEST_F(SettingValidationTest, RulesBetweenSettingsInBothOrders) {
  const char* resetsNeg =
      "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary balance\" "
      "is enabled.";
  const char* resetsStart =
      "\"Starting primary balance\" value must be greater than 0 to enable the \"Allow primary "
      "balance resets\" feature.";
  const char* resetsNeg2 =
      "Cannot enable \"Allow secondary balance resets\" when \"Allow negative secondary "
      "balance\" is enabled.";
  const char* resetsStart2 =
      "\"Starting secondary balance\" value must be greater than 0 to enable the \"Allow "
      "secondary balance resets\" feature.";
  const char* transfersNeg =
      "Cannot enable \"Allow primary currency transfers\" when \"Allow negative primary "
      "balance\" is enabled.";
  const char* transfersNeg2 =
      "Cannot enable \"Allow secondary currency transfers\" when \"Allow negative secondary "
      "balance\" is enabled.";
  const char* negTransfers =
      "Cannot enable \"Allow negative primary balance\" when \"Allow primary currency "
      "transfers\" is enabled.";
  const char* negResets =
      "Cannot enable \"Allow negative primary balance\" when \"Allow primary balance resets\" "
      "is enabled.";
  const char* negTransfers2 =
      "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary currency "
      "transfers\" is enabled.";
  const char* negResets2 =
      "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary balance "
      "resets\" is enabled.";
  const char* smtpRecovery =
      "You must fill in the SMTP settings to enable the \"Allow password recovery\" option";
  const char* smtpValidate =
      "You must fill in the SMTP settings to enable the \"Validate email addresses\" option";
  const char* apiOn = "You must specify an API Password when the API feature is enabled";
  const char* apiHash = "You must specify an API Password if you want to enable the API feature";
  const char* avatar = "You must specify an Avatar Count value when Avatar Graphic is set";
  const char* callback = "Must specify a URL or enable logging when Callback Events are enabled";
  const char* listing =
      "You must specify a valid Internet IP address to use the Directory Listing option";
  Run(std::vector<Case>{
      // Primary balance resets, negative balances and transfers.
      {vtAllowBalanceResets, "Yes", {{vtBalanceStarting, "100"}}, ""},
      {vtAllowBalanceResets,
       "Yes",
       {{vtBalanceStarting, "100"}, {vtBalanceNegative, "Yes"}},
       resetsNeg},
      {vtAllowBalanceResets,
       "Yes",
       {{vtBalanceStarting, "0"}, {vtBalanceNegative, "Yes"}},
       resetsNeg},
      {vtAllowBalanceResets, "Yes", {{vtBalanceStarting, "0"}}, resetsStart},
      {vtAllowBalanceResets, "yes", {{vtBalanceStarting, "0"}}, ""},  // only "Yes" turns on
      {vtAllowBalanceResets, "No", {{vtBalanceNegative, "Yes"}}, ""},
      {vtBalanceNegative, "Yes", {{vtAllowBalanceResets, "Yes"}}, negResets},
      {vtBalanceNegative,
       "Yes",
       {{vtAllowTransfers, "Yes"}, {vtAllowBalanceResets, "Yes"}},
       negTransfers},
      {vtBalanceNegative, "Yes", {}, ""},
      {vtBalanceNegative, "No", {{vtAllowTransfers, "Yes"}}, ""},
      {vtAllowTransfers, "Yes", {{vtBalanceNegative, "Yes"}}, transfersNeg},
      {vtAllowTransfers, "Yes", {{vtBalanceNegative2, "Yes"}}, ""},
      {vtAllowTransfers, "YES", {{vtBalanceNegative, "Yes"}}, ""},
      // The secondary currency, same rules.
      {vtAllowBalanceResets2,
       "Yes",
       {{vtBalanceStarting2, "5"}, {vtBalanceNegative2, "Yes"}},
       resetsNeg2},
      {vtAllowBalanceResets2, "Yes", {{vtBalanceStarting2, "-1"}}, resetsStart2},
      {vtAllowBalanceResets2, "Yes", {{vtBalanceStarting2, "5"}, {vtBalanceNegative, "Yes"}}, ""},
      {vtBalanceNegative2, "Yes", {{vtAllowTransfers2, "Yes"}}, negTransfers2},
      {vtBalanceNegative2, "Yes", {{vtAllowBalanceResets2, "Yes"}}, negResets2},
      {vtAllowTransfers2, "Yes", {{vtBalanceNegative2, "Yes"}}, transfersNeg2},
      // Mail, API, avatars, callbacks.
      {vtAllowPasswordRecovery, "Yes", {}, smtpRecovery},
      {vtAllowPasswordRecovery, "Yes", {{vtSMTPHost, "mail.example.com"}}, ""},
      {vtAllowPasswordRecovery, "No", {}, ""},
      {vtValidateEmails, "Yes", {}, smtpValidate},
      {vtValidateEmails, "Yes", {{vtSMTPHost, "mail.example.com"}}, ""},
      {vtEnableAPI, "Yes", {}, apiOn},
      {vtEnableAPI, "Yes", {{vtAPIHash, "0000ABCD-00"}}, ""},
      {vtAPIHash, "", {{vtEnableAPI, "Yes"}}, apiHash},
      {vtAPIHash, "", {}, ""},
      {vtAPIHash, "0000ABCD-00", {{vtEnableAPI, "Yes"}}, ""},
      {vtAvatarCount, "", {{vtAvatarGraphic, "/tmp/avatars.png"}}, avatar},
      {vtAvatarCount, "", {}, ""},
      {vtAvatarCount, "12", {{vtAvatarGraphic, "/tmp/avatars.png"}}, ""},
      {vtCallbackURL, "  ", {{vtCallbackEnable, "Yes"}}, callback},
      {vtCallbackURL, "", {{vtCallbackEnable, "Yes"}, {vtCallbackFileSave, "Yes"}}, ""},
      {vtCallbackURL, "", {}, ""},
      {vtCallbackURL, "https://example.com/cb", {{vtCallbackEnable, "Yes"}}, ""},
      // The directory listing needs a public address, checked either way round.
      {vtDirListing, "Yes", {}, listing},
      {vtDirListing, "Yes", {{vtInternetURL, "Error"}}, listing},
      {vtDirListing,
       "Yes",
       {{vtInternetURL, "10.1.2.3"}},
       "Cannot use a local area network address for Internet IP"},
      {vtDirListing, "Yes", {{vtInternetURL, "poker.example.com"}}, ""},
      {vtDirListing, "No", {}, ""},
      {vtInternetURL, "", {{vtDirListing, "Yes"}}, listing},
      {vtInternetURL, "", {}, ""},
  });
}

TEST_F(SettingValidationTest, FormatRules) {
  // A file that exists, and one reached through a link.
  const std::string dir = ::testing::TempDir() + "zr_setting_files_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/chips.png";
  std::ofstream(file) << "png";
  const std::string link = dir + "/link.png";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(file, link);
  const std::string missing = dir + "/missing.png";
  const std::string fifty(50, 'a');
  const std::string fiftyOne(51, 'a');
  const std::string fiftyAccents = [] {
    std::string s;
    for (int i = 0; i < 50; ++i) s += "\xC3\xA9";  // é: one character, two bytes
    return s;
  }();

  Run(std::vector<Case>{
      {vtAPIPath, "", {}, "API path cannot be blank"},
      {vtAPIPath, "Admin", {}, "API path cannot use reserved string"},
      {vtAPIPath, "SOURCE", {}, "API path cannot use reserved string"},
      {vtAPIPath, "image", {}, "API path cannot use reserved string"},
      {vtAPIPath, "admin2", {}, ""},
      {vtAPIPath, "api", {}, ""},
      {vtAvatarGraphic, missing, {}, "Avatar graphic file not found: " + missing},
      {vtChipGraphic, missing, {}, "Chip graphic file not found: " + missing},
      {vtLoaderGraphic, missing, {}, "Loader graphic file not found: " + missing},
      {vtTableGraphic, missing, {}, "Table graphic file not found: " + missing},
      {vtTableGraphicFinal, missing, {}, "Final table graphic file not found: " + missing},
      {vtTableGraphic, dir, {}, "Table graphic file not found: " + dir},  // a folder is no file
      {vtChipGraphic, file, {}, ""},
      {vtChipGraphic, link, {}, ""},
      {vtChipGraphic, "", {}, ""},
      {vtFontFamily, " \t", {}, "Default font settings cannot be blank"},
      {vtFontSizeSmall, "", {}, "Default font settings cannot be blank"},
      {vtFontSizeNormal, " ", {}, "Default font settings cannot be blank"},
      {vtFontSizeLarge, "1em", {}, ""},
      {vtFormatPrimary, "$ %1", {}, "Missing %1% place holder in Primary currency format"},
      {vtFormatSecondary, "", {}, "Missing %1% place holder in Secondary currency format"},
      {vtFormatPrimary, "%1% chips", {}, ""},
      {vtLobbyChatPermission, "", {}, ""},
      {vtLobbyChatPermission, "-Chat", {}, ""},
      {vtLobbyChatPermission, "VIP2", {}, ""},
      {vtLobbyChatPermission, "-", {}, "Invalid Lobby Chat Permission token"},
      {vtLobbyChatPermission, "no blanks", {}, "Invalid Lobby Chat Permission token"},
      {vtLobbyChatPermission, "ABCDEFGHIJKLMNOP", {}, "Invalid Lobby Chat Permission token"},
      {vtLocalIP, "", {}, "No Local IP address specified"},
      {vtLocalIP, "All", {}, ""},
      {vtSiteName, fifty, {}, ""},
      {vtSiteName, fiftyAccents, {}, ""},
      {vtSiteName, fiftyOne, {}, "Site name must be from 1 to 50 characters"},
      {vtSiteName, "   ", {}, "Site name must be from 1 to 50 characters"},
      {vtSiteName, "", {}, "Site name must be from 1 to 50 characters"},
      {vtSiteNewsShow, "New", {}, ""},
      {vtSiteNewsShow, "Yes", {}, ""},
      {vtSiteNewsShow, "No", {}, ""},
      {vtSiteNewsShow, "yes", {}, "Site News Show must be set to New, Yes, or No"},
      {vtSiteNewsShow, "", {}, "Site News Show must be set to New, Yes, or No"},
      {vtTableTextColorOn, "", {}, ""},
      {vtTableTextColorOn, "#00FF00", {}, ""},
      {vtTableTextColorOn, "#zzzzzz", {}, ""},  // only the length and "#" are examined
      {vtTableTextColorOn,
       "FFFFFF",
       {},
       "Table text color values must in HTML color format: #RRGGBB"},
      {vtTableTextColorOff,
       "#FFF",
       {},
       "Table text color values must in HTML color format: #RRGGBB"},
      {vtTableTextColorOff,
       "FFFFFF#",
       {},
       "Table text color values must in HTML color format: #RRGGBB"},
      {vtWebSite, "", {}, ""},
      {vtWebSite, "https://example.com", {}, ""},
      {vtWebSite, "HTTP://example.com", {}, "http prefix missing from Support web site address"},
      {vtWebSite, "www.example.com", {}, "http prefix missing from Support web site address"},
      // Settings without a rule take anything.
      {vtHTTPPort, "not a port", {}, ""},
      {vtWSPort, "", {}, ""},
      {vtSSL, "maybe", {}, ""},
  });
  std::filesystem::remove_all(dir);
}

TEST_F(SettingValidationTest, ListenerPorts) {
  const Others ssl = {{vtSSL, "Yes"}};
  const std::string differentHttp = "HTTPS port must be different than HTTP port";
  Run(std::vector<Case>{
      // Without TLS the secure ports are not checked at all.
      {vtHTTPSPort, "80", {}, ""},
      {vtWSSPort, "junk", {}, ""},
      {vtHTTPSPort, "443", ssl, ""},
      {vtHTTPSPort, "80", ssl, differentHttp},
      {vtHTTPSPort, "080", ssl, differentHttp},  // the same port written differently
      {vtHTTPSPort, "8080", ssl, "HTTPS port must be different than WS port"},
      {vtHTTPSPort, "8443", ssl, "HTTPS port must be different than WSS port"},
      {vtHTTPSPort, "65536", ssl, Range("HTTPS port", "0", "65535")},
      {vtHTTPSPort, "", ssl, Range("HTTPS port", "0", "65535")},
      {vtWSSPort, "443", ssl, "WSS port must be different than HTTPS port"},
      {vtWSSPort, "80", ssl, "WSS port must be different than HTTP port"},
      {vtWSSPort, "9443", ssl, ""},
      {vtWSSPort,
       "9443",
       {{vtSSL, "Yes"}, {vtHTTPPort, "9443"}},
       "WSS port must be different than HTTP port"},
      {vtHTTPSPort,
       "444",
       {{vtSSL, "Yes"}, {vtWSPort, "444"}},
       "HTTPS port must be different than WS port"},
  });
}

TEST_F(SettingValidationTest, InternetAddressClasses) {
  const char* lan = "Cannot use a local area network address for Internet IP";
  const char* local = "Cannot use a 127.0.0.1 localhost address for Internet IP";
  const char* need =
      "You must specify a valid Internet IP address to use the Directory Listing option";
  struct Row {
    const char* value;
    const char* optional;  // required = false
    const char* required;
  } rows[] = {
      {"", "", need},
      {"  ", "", need},
      {"Error", "", need},
      {" Error ", "", need},
      {"127.0.0.1", local, local},
      {" 127.0.0.1 ", local, local},
      {"127.0.0.2", "", ""},
      {"10.0.0.1", lan, lan},
      {"10", "", ""},  // a single number is the fourth part
      {"192.168.1.20", lan, lan},
      {"192.169.1.20", "", ""},
      {"172.15.0.1", "", ""},
      {"172.16.0.0", lan, lan},
      {"172.31.255.255", lan, lan},
      {"172.32.0.1", "", ""},
      {"176.16.0.1", "", ""},
      {"203.0.113.5", "", ""},
      {"poker.example.com", "", ""},
      {"[2001:db8::1]", "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CheckInternetIP(r.value, false), r.optional) << r.value;
    EXPECT_EQ(CheckInternetIP(r.value, true), r.required) << r.value;
  }
}

TEST_F(SettingValidationTest, DefaultsPassExceptTheRequiredSiteName) {
  // The game server validates every setting at start; a fresh install must only be asked
  // for its site name.
  for (TSysVar* v : AllSysVars()) {
    const std::string e = ValidateSetting(*v, v->Default());
    if (v->VarType() == vtSiteName)
      EXPECT_EQ(e, "Site name must be from 1 to 50 characters");
    else
      EXPECT_EQ(e, "") << v->Key();
  }
}

}  // namespace
}  // namespace zr
