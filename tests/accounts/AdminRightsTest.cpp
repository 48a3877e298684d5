#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "accounts/AdminRights.h"
#include "foundation/EventLog.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SysSettings.h"

namespace zr {
namespace {

TEST(AdminRightsTest, CatalogueAreasWithTheirSources) {
  TAdminRights r([] {
    return TRightsRows{{"", "Site Information"},
                       {"SiteName", "Site name"},
                       {"SiteNews", "Site news"},
                       {"", "Ring Games"},
                       {"RingDelay", "Delay"}};
  });
  struct FixedRows final : TNullRightsRows {
    TRightsRows rows;
    explicit FixedRows(TRightsRows r) : rows(std::move(r)) {}
    TRightsRows Rows() override { return rows; }
  } ring(TRightsRows{{"ringGame", "Game"}, {"ringStatus", "Status"}}),
      trny(TRightsRows{{"trnyStatus", "Status"}}),
      acct(TRightsRows{
          {"acctPlayer", "Player"}, {"acctTFees2", "TFees2"}, {"acctLoggedIn", "Logged In"}});
  ScopedRingRightsRows ringBound(ring);
  ScopedTrnyRightsRows trnyBound(trny);
  ScopedAcctRightsRows acctBound(acct);
  r.InitKeys();

  struct Area {
    const char* name;
    TStringList keys, props;
    int count;
    const char *firstKey, *firstLabel, *lastKey, *lastLabel;
  } areas[] = {
      {"sys", r.GetSysKey(), r.GetSysProp(), 12, "sysDataFolder", "Browse: Data folder",
       "sysRingDelay", "Ring Games: Delay"},
      {"ring", r.GetRingKey(), r.GetRingProp(), 12, "ringNonCreator", "NonCreator Access",
       "ringStatus", "Status"},
      {"trny", r.GetTrnyKey(), r.GetTrnyProp(), 11, "trnyNonCreator", "NonCreator Access",
       "trnyStatus", "Status"},
      {"acct", r.GetAcctKey(), r.GetAcctProp(), 15, "acctNonCreator", "NonCreator Access",
       "acctLoggedIn", "Logged In"},
      {"conn", r.GetConnKey(), r.GetConnProp(), 25, "connSearchButton", "Toolbar: Search",
       "aconnLastAction", "Admin LastAct"},
      {"log", r.GetLogKey(), r.GetLogProp(), 2, "logError", "Error Log", "logEvent", "Event Log"},
      {"lang", r.GetLangKey(), r.GetLangProp(), 7, "langImportButton", "Toolbar: Import", "lang5",
       "Language 5"},
  };
  for (const Area& a : areas) {
    SCOPED_TRACE(a.name);
    ASSERT_EQ(a.keys.Count(), a.count);
    ASSERT_EQ(a.props.Count(), a.count);
    EXPECT_EQ(a.keys[0], a.firstKey);
    EXPECT_EQ(a.props[0], a.firstLabel);
    EXPECT_EQ(a.keys[a.count - 1], a.lastKey);
    EXPECT_EQ(a.props[a.count - 1], a.lastLabel);
  }
  // Fixed entries end where the source rows begin; headers add nothing but the caption.
  EXPECT_EQ(r.GetSysKey()[8], "VacuumDB");
  EXPECT_EQ(r.GetSysKey()[9], "sysSiteName");
  EXPECT_EQ(r.GetSysProp()[9], "Site Information: Site name");
  EXPECT_EQ(r.GetRingKey()[9], "ringActionButton");
  EXPECT_EQ(r.GetTrnyKey()[9], "trnyActionButton");
  EXPECT_EQ(r.GetAcctProp()[8], "Toolbar: Chips|Register");
  EXPECT_EQ(r.GetAcctKey()[11], "acctTransactionsButton");
  // The connection grid columns sit between the player and the console entries.
  EXPECT_EQ(r.GetConnKey()[4], "connID");
  EXPECT_EQ(r.GetConnKey()[15], "connPacketsOut");
  EXPECT_EQ(r.GetConnProp()[10], "Proxy");
  EXPECT_EQ(r.GetConnKey()[16], "aconnMessageButton");

  // A second build (next start) does not double the lists.
  r.InitKeys();
  EXPECT_EQ(r.GetLangKey().Count(), 7);
}

TEST(AdminRightsTest, SystemAreaFollowsTheSettingsList) {
  TAdminRights r;
  r.InitKeys();
  const TStringList keys = r.GetSysKey(), props = r.GetSysProp();
  int settings = 0;
  for (const TSysVar* v : SysVarList()) settings += v->IsHeader() ? 0 : 1;
  ASSERT_EQ(settings, 261);
  ASSERT_EQ(keys.Count(), 9 + settings);
  EXPECT_EQ(keys[9], "sysSiteName");
  EXPECT_EQ(props[9], "Site Information: Site name");
  EXPECT_EQ(keys[keys.Count() - 1], "sysCallbackLobbyChatRegEx");
  EXPECT_EQ(props[props.Count() - 1], "Callback Events: Lobby chat event regex");
  // Without other sources the areas hold their fixed entries, and the connection grid.
  EXPECT_EQ(r.GetRingKey().Count(), 10);
  EXPECT_EQ(r.GetConnKey().Count(), 25);
}

TEST(AdminRightsTest, ProfilesRoundTripAndQueueEachChange) {
  TAdminRights r;
  std::vector<std::tuple<bool, std::string, std::string>> queued;
  r.SetWriter([&](bool del, const std::string& n, const std::string& t) {
    queued.emplace_back(del, n, t);
  });
  LogData().ClearEventLog();

  const std::string rights = "{\"sysAdminButton\":\"ReadWrite\",\n\"logEvent\":\"ReadOnly\"}";
  r.SetRights("Support", rights);
  r.SetRights("admins", "{}");
  EXPECT_EQ(r.GetProfiles(), "admins|Support");
  EXPECT_EQ(r.GetRights("SUPPORT"), rights);  // stored exactly, found ignoring case
  EXPECT_TRUE(r.ProfileExists("support"));
  EXPECT_EQ(r.GetRights("nobody"), "");

  r.SetRights("support", "{\"x\":\"y\"}");  // replaces, under the stored spelling
  EXPECT_EQ(r.GetProfiles(), "admins|Support");
  r.SetRights("ADMINS", "");
  r.SetRights("ghost", "");  // deleting an unknown profile still queues and logs
  EXPECT_EQ(r.GetProfiles(), "Support");
  EXPECT_FALSE(r.ProfileExists("admins"));

  ASSERT_EQ(queued.size(), 5u);
  EXPECT_EQ(queued[0], std::make_tuple(false, std::string("Support"), rights));
  EXPECT_EQ(queued[2],
            std::make_tuple(false, std::string("Support"), std::string("{\"x\":\"y\"}")));
  EXPECT_EQ(queued[3], std::make_tuple(true, std::string("admins"), std::string()));
  EXPECT_EQ(queued[4], std::make_tuple(true, std::string("ghost"), std::string()));
  const std::string events = LogData().GetAllEvents();
  EXPECT_NE(events.find("|System|Edit admin rights profile \"Support\""), std::string::npos);
  EXPECT_NE(events.find("|System|Delete admin rights profile \"ghost\""), std::string::npos);
}

TEST(AdminRightsTest, LoadProfilesReplacesWhatWasHeld) {
  TSQLite3Database db;
  db.Open(":memory:");
  db.Execute(
      "CREATE TABLE Admin (Name TEXT PRIMARY KEY, Value TEXT);"
      "INSERT INTO Admin VALUES('Support', '{\"logEvent\":\"ReadOnly\"}');"
      "INSERT INTO Admin VALUES('admins', '{}');");
  TAdminRights r;
  r.SetRights("stale", "{}");
  r.LoadProfiles(db);
  EXPECT_EQ(r.GetProfiles(), "admins|Support");
  EXPECT_EQ(r.GetRights("support"), "{\"logEvent\":\"ReadOnly\"}");
  TSQLite3Database empty;
  empty.Open(":memory:");
  EXPECT_THROW(r.LoadProfiles(empty), ESQLite3Error);  // no Admin table: the load fails
  EXPECT_EQ(r.GetProfiles(), "admins|Support");
}

}  // namespace
}  // namespace zr
