// The ring-games and tournaments views: column model, free names, the editor (add,
// rename, several at once), delete summaries, and the action tables by status.
#include <fstream>
#include <map>
#include <sstream>

#include "admin/AdminTestSupport.h"
#include "admin/ConsoleFiles.h"
#include "admin/GameFamilies.h"
#include "admin/SettingsGrid.h"
#include "admin/TournamentControl.h"
#include "foundation/SQLite3Wrap.h"
#include "support/RecordingPlayerServices.h"
#include "support/StoreNotSaving.h"
#include "tournaments/TourneyDirector.h"

namespace zr::test {
namespace {

std::vector<std::string> Drain(TGUIUpdate& q) {
  std::vector<std::string> out;
  std::string a, k;
  while (q.QueueNext(a, k)) out.push_back(a + ":" + k);
  return out;
}

// The editor's Keys and Values for a settings object's rows, with some values replaced.
template <class Settings>
std::string GameEditFields(const std::map<std::string, std::string>& values) {
  Settings st;
  st.ResetDefaults();
  TStringList keys, vals;
  for (const auto& [name, row] : st.PropertyList) {
    keys.Add(name);
    auto it = values.find(name);
    vals.Add(it != values.end() ? it->second : row->Value);
  }
  return "\"Keys\":" + JSONArray(keys, true) + ",\"Values\":" + JSONArray(vals, true);
}

class GameGridTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    wasRunning_ = Globals().Running();
    ASSERT_TRUE(AdminData().OpenDB(dir_));
    settings_.push_back(std::make_unique<SettingOverride>(vtLogTable, "Yes"));
    Drain(RingGamesGUIQueue());
    Drain(TournamentsGUIQueue());
  }
  void TearDown() override {
    FreeRingGames();
    FreeTournaments();
    Drain(RingGamesGUIQueue());
    Drain(TournamentsGUIQueue());
    BindTournamentControl(nullptr);
    Globals().SetRunning(wasRunning_);
    AdminTest::TearDown();
  }
  std::shared_ptr<TRingGame> AddTable(const std::string& name, TRingStatus status = rsClosed,
                                      const std::string& creator = "") {
    TRingSettings st;
    st.ResetDefaults();
    st.GameID.Value = name;
    st.Creator.Value = creator;
    auto t = TRingGame::Create(name, "");
    st.SaveTo(*t);
    t->SetGameStatus(status);
    EXPECT_TRUE(RingGameList().AddKeyObject(name, t));
    return t;
  }
  std::shared_ptr<TTournament> AddTourney(const std::string& name, TTrnyStatus status = tsClosed,
                                          const std::string& creator = "") {
    TTrnySettings st;
    st.ResetDefaults();
    st.GameID.Value = name;
    st.Creator.Value = creator;
    auto t = TTournament::Create(name, "");
    st.SaveTo(*t);
    t->SetGameStatus(status);
    EXPECT_TRUE(TournamentList().AddKeyObject(name, t));
    return t;
  }
  bool wasRunning_ = false;
};

TEST_F(GameGridTest, ColumnModelMergesTheLayoutWithTheGridRows) {
  AddProfileAccount("Rita", "Ring", "{\"ringGameID\":\"ReadOnly\"}");
  Console c;
  LoginAccount(c, "Rita");
  ZRHold<TAdminSession> s = c.Session();
  TRingSettings rows;
  const auto grid = RowRefs(rows.GridList);
  struct Case {
    const char* fields;
    const char* names;  // first columns expected
    const char* show;
    const char* widths;
  } cases[] = {
      // Unknown names go, known ones keep their flag and width, letter case ignored.
      {R"(["Nope|Yes|50","name|No|80","Status|Yes"])", "name|Status", "No|Yes", "80|125"},
      // A repeated column is kept once.
      {R"(["Name|Yes|90","NAME|No|10"])", "Name", "Yes", "90"},
      // Nothing stored: every grid row, shown only where the administrator may read it.
      {"[]", "Name|Status", "Yes|No", "125|125"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fields);
    const TGridColumns cols = GridColumnModel(k.fields, grid, *s);
    ASSERT_EQ(cols.names.Count(), static_cast<int>(grid.size()));
    const int n = static_cast<int>(SplitString(k.names, '|').size());
    std::string names, show, widths;
    for (int i = 0; i < n; ++i) {
      names += (i ? "|" : "") + cols.names[i];
      show += (i ? "|" : "") + cols.show[i];
      widths += (i ? "|" : "") + cols.widths[i];
    }
    EXPECT_EQ(names, k.names);
    EXPECT_EQ(show, k.show);
    EXPECT_EQ(widths, k.widths);
    // Appended rows carry the default width and the rows' numeric flags.
    EXPECT_EQ(cols.widths[cols.names.Count() - 1], "125");
    for (int i = 0; i < cols.names.Count(); ++i)
      EXPECT_EQ(cols.numbers[i], rows.GridList.Find(cols.names[i])->isNum() ? "Yes" : "No")
          << cols.names[i];
  }
}

TEST_F(GameGridTest, GridStoresTheLayoutAndInitListsReadableTables) {
  AddTable("Oak", rsClosed, "Rita");
  AddTable("Elm", rsClosed, "Other");
  AddProfileAccount("Rita", "Ring", "{\"ringGameID\":\"ReadOnly\"}");
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  c.Cmd("RingGamesGrid", R"("Fields":["Name|Yes|77","Bogus|Yes|1"])");
  const std::string grid = c.Last();
  EXPECT_EQ(Field(grid, "Command"), "RingGamesGrid");
  EXPECT_EQ(ParseJSONArray(Field(grid, "Fields"))[0], "Name");
  EXPECT_EQ(ParseJSONArray(Field(grid, "Widths"))[0], "77");
  EXPECT_EQ(ParseJSONObject(AdminData().GetSettings("Rita")).Values("RingFields"),
            R"(["Name|Yes|77","Bogus|Yes|1"])");
  // A push before the initial list is dropped; the list shows only Rita's table, and
  // the rows she may not read as "?".
  RingGamesGUIQueue().QueueAdd("Ref", "Oak");
  BroadcastRingGamesUpdate("Oak", "Ref");
  EXPECT_TRUE(c.Queued().empty());
  c.Cmd("RingGamesInit");
  const std::string init = c.Last();
  EXPECT_EQ(Field(init, "Count"), "1");
  const TStringList values = ParseJSONArray(Field(init, "Values1"));
  EXPECT_EQ(values[0], "Oak");
  EXPECT_EQ(values[1], "?");
  BroadcastRingGamesUpdate("Oak", "Ref");
  EXPECT_EQ(Field(c.Last(), "Command"), "RingGamesUpdate");
}

TEST_F(GameGridTest, FreeNamesCountFromOneWithTwoDigits) {
  EXPECT_EQ(FreeGameName(RingGameList(), "Ring Game #"), "Ring Game #01");
  AddTable("Ring Game #01");
  AddTable("ring game #02");
  EXPECT_EQ(FreeGameName(RingGameList(), "Ring Game #"), "Ring Game #03");
  for (int i = 3; i <= 9; ++i) AddTable("Ring Game #0" + std::to_string(i));
  EXPECT_EQ(FreeGameName(RingGameList(), "Ring Game #"), "Ring Game #10");
  AddTourney("Tournament #01");
  EXPECT_EQ(FreeGameName(TournamentList(), "Tournament #"), "Tournament #02");
}

TEST_F(GameGridTest, EditorAddsRenamesAndRefusesTakenNames) {
  Console a;
  LoginAdministrator(a);
  a.Cmd("RingGamesEditRequest", R"("Action":"Add")");
  const std::string req = a.Last();
  EXPECT_EQ(Field(req, "Online"), "No");
  EXPECT_FALSE(ParseJSONObject(req).HasName("Tables"));
  const TStringList keys = ParseJSONArray(Field(req, "Key"));
  const TStringList vals = ParseJSONArray(Field(req, "Val"));
  ASSERT_GT(keys.Count(), 2);
  EXPECT_EQ(vals[keys.IndexOf("GameID")], "Ring Game #01");
  EXPECT_EQ(vals[keys.IndexOf("Creator")], "Administrator");
  EXPECT_EQ(ParseJSONArray(Field(req, "Type")).Count(), keys.Count());

  a.Cmd("RingGamesEdit", R"("Action":"Add",)" + GameEditFields<TRingSettings>(
                                                    {{"GameID", "Oak"}, {"Creator", "Zed"}}));
  EXPECT_EQ(Field(a.Last(), "Command"), "RingGamesEditOk");
  ASSERT_TRUE(RingGameList().IsObject("Oak"));
  // The Administrator may write the Creator row.
  EXPECT_EQ(RingGameList().GetKey<TRingGame>("Oak")->Creator(), "Zed");
  EXPECT_EQ(Drain(RingGamesGUIQueue()).front(), "Add:Oak");
  a.Cmd("RingGamesEdit", R"("Action":"Add",)" + GameEditFields<TRingSettings>({{"GameID", "OAK"}}));
  EXPECT_EQ(Lines(a.Last()), "Ring game already exists: OAK");
  a.Cmd("RingGamesEdit",
        R"("Action":"Add",)" + GameEditFields<TRingSettings>({{"GameID", "Bad"}, {"Seats", "x"}}));
  EXPECT_NE(Lines(a.Last()), "");
  EXPECT_FALSE(RingGameList().IsObject("Bad"));

  AddTable("Elm");
  struct Case {
    const char* table;
    const char* newID;
    const char* reply;  // "" for RingGamesEditOk
  } cases[] = {
      {"Oak", "Elm", "Ring game already exists: Elm"},
      {"Oak", "ELM", "Ring game already exists: ELM"},
      // The registry ignores letter case, the rename test does not.
      {"Oak", "oak", "Ring game already exists: oak"},
      {"Ash", "Ash", "Error locating ring game data for Ash"},
      {"Oak", "Pine", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.newID);
    a.Cmd("RingGamesEdit", std::string(R"("Action":"Edit","Tables":[")") + k.table + "\"]," +
                               GameEditFields<TRingSettings>({{"GameID", k.newID}}));
    const std::string last = a.Last();
    if (*k.reply) {
      EXPECT_EQ(Lines(last), k.reply);
    } else {
      EXPECT_EQ(Field(last, "Command"), "RingGamesEditOk");
    }
  }
  EXPECT_TRUE(RingGameList().IsObject("Pine"));
  EXPECT_FALSE(RingGameList().IsObject("Oak"));
  const auto queued = Drain(RingGamesGUIQueue());
  EXPECT_NE(std::find(queued.begin(), queued.end(), "Del:Oak"), queued.end());
  EXPECT_NE(std::find(queued.begin(), queued.end(), "Add:Pine"), queued.end());
  EXPECT_NE(LogData().GetAllEvents().find("Pine created from Oak (Administrator)"),
            std::string::npos);
}

// A definition whose row the store refuses is not taken: a new one is not filed, announced
// or logged, an edited one keeps its name and values (the editor shows the store's error),
// and a deleted one stays.
TEST_F(GameGridTest, DefinitionsTheStoreRefusesChangeNothing) {
  Console a;
  LoginAdministrator(a);
  a.Cmd("RingGamesEdit", R"("Action":"Add",)" + GameEditFields<TRingSettings>({{"GameID", "Oak"}}));
  ASSERT_EQ(Field(a.Last(), "Command"), "RingGamesEditOk");
  a.Cmd("TournamentsEdit",
        R"("Action":"Add",)" + GameEditFields<TTrnySettings>({{"GameID", "Cup"}}));
  ASSERT_EQ(Field(a.Last(), "Command"), "TournamentsEditOk");
  for (const char* file : {"RingGames.db", "Tournaments.db"}) {
    TSQLite3Database db;
    db.Open(Globals().DataFolder() + file);
    db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Games WHEN NEW.GameID = 'Refused' BEGIN SELECT "
        "RAISE(ABORT, 'refused'); END");
    db.Execute(
        "CREATE TRIGGER keep BEFORE DELETE ON Games BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  Drain(RingGamesGUIQueue());
  Drain(TournamentsGUIQueue());
  LogData().ClearEventLog();
  const std::string seats = RingGameList().GetKey<TRingGame>("Oak")->Seats() == 9 ? "6" : "9";
  struct Case {
    const char* command;
    std::string args, reply;
  };
  const Case cases[] = {
      {"RingGamesEdit",
       R"("Action":"Add",)" + GameEditFields<TRingSettings>({{"GameID", "Refused"}}),
       "RingGames.db cannot be written: refused"},
      {"RingGamesEdit",
       R"("Action":"Edit","Tables":["Oak"],)" +
           GameEditFields<TRingSettings>({{"GameID", "Refused"}, {"Seats", seats}}),
       "RingGames.db cannot be written: refused"},
      {"TournamentsEdit",
       R"("Action":"Add",)" + GameEditFields<TTrnySettings>({{"GameID", "Refused"}}),
       "Tournaments.db cannot be written: refused"},
      {"TournamentsEdit",
       R"("Action":"Edit","Tables":["Cup"],)" +
           GameEditFields<TTrnySettings>({{"GameID", "Refused"}}),
       "Tournaments.db cannot be written: refused"},
  };
  const int oakSeats = RingGameList().GetKey<TRingGame>("Oak")->Seats();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    a.Cmd(k.command, k.args);
    EXPECT_EQ(Lines(a.Last()), k.reply);
    EXPECT_FALSE(RingGameList().IsObject("Refused"));
    EXPECT_FALSE(TournamentList().IsObject("Refused"));
    ASSERT_TRUE(RingGameList().IsObject("Oak"));
    EXPECT_EQ(RingGameList().GetKey<TRingGame>("Oak")->Seats(), oakSeats);
    EXPECT_TRUE(TournamentList().IsObject("Cup"));
  }
  EXPECT_EQ(Drain(RingGamesGUIQueue()), std::vector<std::string>{});
  EXPECT_EQ(Drain(TournamentsGUIQueue()), std::vector<std::string>{});
  // A deletion the store refuses leaves the definition in place.
  a.Cmd("RingGamesDelete", R"("Tables":["Oak"])");
  EXPECT_EQ(Lines(a.Last()), "Ring games deleted: 0|Ring games RingGames.db could not delete: 1");
  a.Cmd("TournamentsDelete", R"("Tables":["Cup"])");
  EXPECT_EQ(Lines(a.Last()),
            "Tournaments deleted: 0|Tournaments Tournaments.db could not delete: 1");
  EXPECT_TRUE(RingGameList().IsObject("Oak"));
  EXPECT_TRUE(TournamentList().IsObject("Cup"));
  const std::vector<std::string> paused = {"Pause:*", "Resume:*"};
  EXPECT_EQ(Drain(RingGamesGUIQueue()), paused);
  EXPECT_EQ(Drain(TournamentsGUIQueue()), paused);
  EXPECT_EQ(LogData().GetAllEvents().find("Refused"), std::string::npos);
  EXPECT_EQ(LogData().GetAllEvents().find("deleted"), std::string::npos);
}

TEST_F(GameGridTest, NewDefinitionBelongsToAnAdministratorWhoMayNotWriteTheCreator) {
  AddProfileAccount("Rita", "Ring",
                    "{\"ringAddButton\":\"ReadWrite\",\"ringGameID\":\"ReadWrite\"}");
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  c.Cmd("RingGamesEdit", R"("Action":"Add",)" + GameEditFields<TRingSettings>(
                                                    {{"GameID", "Oak"}, {"Creator", "Zed"}}));
  EXPECT_EQ(Field(c.Last(), "Command"), "RingGamesEditOk");
  ZRHold<TRingGame> oak = RingGameList().GetKey<TRingGame>("Oak");
  ASSERT_TRUE(oak);
  EXPECT_EQ(oak->Creator(), "Rita");
}

TEST_F(GameGridTest, EditOfSeveralNeedsThemOfflineAndKeepsTheirNames) {
  Globals().SetRunning(true);
  AddTable("Oak");
  auto elm = AddTable("Elm", rsRunning);
  Console a;
  LoginAdministrator(a);
  a.Cmd("RingGamesEditRequest", R"("Action":"Edit","Tables":["Oak","Elm"])");
  EXPECT_EQ(Lines(a.Last()), "All selected tables must be offline before editing");
  Globals().SetRunning(false);
  a.Cmd("RingGamesEditRequest", R"("Action":"Edit","Tables":["Oak","Elm"])");
  const std::string req = a.Last();
  EXPECT_EQ(Field(req, "Tables"), R"(["Oak","Elm"])");
  const TStringList keys = ParseJSONArray(Field(req, "Key"));
  EXPECT_EQ(ParseJSONArray(Field(req, "Val"))[keys.IndexOf("GameID")], "");
  a.Cmd("RingGamesEditRequest", R"("Action":"Edit","Tables":[])");
  EXPECT_NE(Lines(a.Last()), "");  // answered, never a dropped console

  a.Cmd("RingGamesEdit",
        R"("Action":"Edit","Tables":["Oak","Elm","Gone"],)" +
            GameEditFields<TRingSettings>({{"GameID", "Same"}, {"Description", "new"}}));
  EXPECT_EQ(Lines(a.Last()), "Elm is online");
  ZRHold<TRingGame> oak = RingGameList().GetKey<TRingGame>("Oak");
  EXPECT_EQ(oak->GameID(), "Oak");
  EXPECT_EQ(oak->Description(), "new");
  elm->SetGameStatus(rsClosed);
  a.Cmd("RingGamesEdit", R"("Action":"Edit","Tables":["Oak","Elm","Gone"],)" +
                             GameEditFields<TRingSettings>({{"Description", "newer"}}));
  auto q = a.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Field(q[0], "Command"), "RingGamesEditOk");
  EXPECT_EQ(Lines(q[1]), "Gone not found");
}

TEST_F(GameGridTest, DeleteSummariesCountEachRefusal) {
  Globals().SetRunning(true);
  AddTable("Oak");
  AddTable("Elm", rsRunning);
  AddTable("Fir", rsClosed, "Other");
  AddTourney("Cup");
  AddTourney("Bowl", tsRegistering);
  AddProfileAccount("Rita", "Del",
                    "{\"ringDeleteButton\":\"ReadWrite\",\"trnyDeleteButton\":\"ReadWrite\","
                    "\"ringNonCreator\":\"ReadOnly\"}");
  Console a;
  LoginAdministrator(a);
  a.Cmd("RingGamesDelete", R"("Tables":["Oak","Elm","Gone"])");
  EXPECT_EQ(Lines(a.Last()),
            "Ring games deleted: 1|Ring games not found: 1|Ring games not offline: 1");
  EXPECT_FALSE(RingGameList().IsObject("Oak"));
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  c.Cmd("RingGamesDelete", R"("Tables":["Fir"])");
  EXPECT_EQ(Lines(c.Last()), "Ring games deleted: 0|Non-creator access denied: 1");
  a.Cmd("TournamentsDelete", R"("Tables":["Cup","Bowl","Gone"])");
  EXPECT_EQ(Lines(a.Last()),
            "Tournaments deleted: 1|Tournaments not found: 1|Tournaments not offline: 1");
  const auto q = Drain(TournamentsGUIQueue());
  EXPECT_EQ(q.front(), "Pause:*");
  EXPECT_EQ(q.back(), "Resume:*");
}

TEST_F(GameGridTest, RingActionsByStatus) {
  struct Case {
    const char* action;
    TRingStatus status;
    const char* reply;
    TRingStatus after;
  } cases[] = {
      {"OfflineNow", rsClosed, "Ring game T is already offline", rsClosed},
      {"OfflineNow", rsCloseNow, "Ring game T is already closing", rsCloseNow},
      {"OfflineNow", rsCloseHand, "", rsCloseNow},
      {"OfflineAfter", rsCloseHand, "Ring game T is already closing after current hand",
       rsCloseHand},
      {"OfflineAfter", rsRunning, "", rsCloseHand},
      {"Start", rsRunning, "Ring game is not in wait mode: T", rsRunning},
      {"Start", rsWaiting, "", rsRunning},
      {"PauseNow", rsClosed, "Ring game is not running: T", rsClosed},
      {"PauseNow", rsCloseNow, "Ring game is closing: T", rsCloseNow},
      {"PauseNow", rsPaused, "Ring game is already paused: T", rsPaused},
      {"pausenow", rsCloseHand, "", rsPaused},
      {"PauseAfter", rsRunning, "", rsRunning},
      {"Resume", rsRunning, "Ring game is not paused: T", rsRunning},
      {"Resume", rsPaused, "", rsRunning},
      {"Online", rsPaused, "Ring game is paused: T", rsPaused},
      {"Online", rsCloseHand, "Ring game is closing: T", rsCloseHand},
      {"Online", rsRunning, "Ring game is already running: T", rsRunning},
      {"Sideways", rsRunning, "", rsRunning},
  };
  Globals().SetRunning(true);
  Console a;
  LoginAdministrator(a);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.action) + " " + std::to_string(k.status));
    auto t = AddTable("T", k.status);
    a.Cmd("RingGamesAction", std::string(R"("Action":")") + k.action + R"(","Tables":["T"])");
    const auto q = a.Queued();
    EXPECT_EQ(q.empty() ? "" : Lines(q.back()), k.reply);
    EXPECT_EQ(t->GameStatus(), k.after);
    if (std::string(k.action) == "PauseAfter") {
      EXPECT_TRUE(t->PauseAfter());
    }
    RingGameList().Clear(true);
  }
  a.Cmd("RingGamesAction", R"("Action":"Online","Tables":["Gone"])");
  EXPECT_EQ(Lines(a.Last()), "Ring game Gone not found");
  a.Cmd("RingGamesAction", R"("Action":"Resume","Tables":["Gone"])");
  EXPECT_EQ(Lines(a.Last()), "Ring game not found: Gone");
  Globals().SetRunning(false);
  a.Cmd("RingGamesAction", R"("Action":"Resume","Tables":["Gone"])");
  EXPECT_EQ(Lines(a.Last()), "Game server is not running");
}

TEST_F(GameGridTest, RingViewAndRemovals) {
  AddTable("Oak", rsClosed, "Other");
  AddProfileAccount("Rita", "View", "{\"ringViewButton\":\"ReadOnly\"}");
  Console a;
  LoginAdministrator(a);
  a.Cmd("RingGamesView", R"("Action":"Open","Table":"Gone")");
  EXPECT_EQ(Lines(a.Last()), "Error locating ring game player data for \"Gone\"");
  a.Cmd("RingGamesView", R"("Action":"Open","Table":"Oak")");
  const auto q = a.Queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(Field(q[0], "Command"), "RingGamesPlaying");
  EXPECT_EQ(Field(q[1], "Command"), "RingGamesWaiting");
  EXPECT_EQ(a.Session()->RingView(), "Oak");
  a.Cmd("RingGamesUnseat", R"("Table":"Oak","Player":"Bob")");
  EXPECT_EQ(Lines(a.Last()), "Bob has been queued for removal from Oak");
  ZRHold<TRingGame> oak = RingGameList().GetKey<TRingGame>("Oak");
  EXPECT_EQ(oak->QueueCount(), 1);
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  c.Cmd("RingGamesUnregister", R"("Table":"Oak","Player":"Bob")");
  EXPECT_EQ(Lines(c.Last()), "You do not have write access for the View feature");
  c.Cmd("RingGamesView", R"("Action":"Open","Table":"Oak")");
  EXPECT_TRUE(c.Queued().empty());  // not her table
}

// A director stand-in that records what the console asked of it; the buy-in test is the
// director's own.
struct FakeDirector final : TNullTournamentControl {
  std::vector<std::string> calls;
  bool HasDirector() override { return true; }
  bool StartGame(TTournament& t, const std::string& src) override {
    calls.push_back("Start " + t.GameID() + " " + src);
    t.SetGameStatus(tsRegistering);
    return true;
  }
  void StopGame(TTournament& t, const std::string&) override {
    calls.push_back("Stop " + t.GameID());
    t.SetGameStatus(tsClosing);
  }
  void UnregisterPlayers(TTournament& t) override {
    calls.push_back("Unregister all " + t.GameID());
  }
  void QueueCommand(TTournament& t, const std::string& cmd, const std::string& player) override {
    calls.push_back(cmd + " " + player + " at " + t.GameID());
  }
  bool CanBuyIn(TTournament& t, const std::string& player, bool negativeAllowed) override {
    return zr::CanBuyIn(t, player, negativeAllowed);
  }
  void Bind() { BindTournamentControl(this); }
};

TEST_F(GameGridTest, TournamentActionsByStatus) {
  FakeDirector director;
  director.Bind();
  Globals().SetRunning(true);
  Console a;
  LoginAdministrator(a);
  struct Case {
    const char* action;
    TTrnyStatus status;
    int registered;
    const char* reply;
    TTrnyStatus after;
  } cases[] = {
      {"Start", tsRegistering, 1,
       "T cannot be manually started until it has at least 2 registered players", tsRegistering},
      {"Start", tsRegistering, 2, "", tsRegistering},
      {"Start", tsClosed, 0, "T is not online", tsClosed},
      {"Start", tsPlaying, 0, "T is already running", tsPlaying},
      // Nothing ends the reset here: the start asks for it and judges the status after.
      {"Start", tsResetting, 0, "T is still resetting", tsResetting},
      {"PauseNow", tsBreak, 0, "T cannot be paused during rest break", tsBreak},
      {"PauseNow", tsRegistering, 0, "T cannot be paused during registration", tsRegistering},
      {"PauseNow", tsPlaying, 0, "", tsPaused},
      {"Resume", tsPaused, 0, "", tsPlaying},
      {"Resume", tsPlaying, 0, "T is not paused", tsPlaying},
      {"Online", tsResetting, 0, "", tsResetting},
      {"Online", tsPaused, 0, "T is paused, use Resume command to restart", tsPaused},
      {"Online", tsPlaying, 0, "T is already running", tsPlaying},
      {"Online", tsClosed, 0, "", tsRegistering},
      {"OfflineNow", tsClosed, 0, "T is already offline", tsClosed},
      {"OfflineNow", tsPlaying, 0, "", tsClosing},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.action) + " " + std::to_string(k.status));
    auto t = AddTourney("T", k.status);
    {
      WriteGuard g(t->Lock());
      for (int i = 0; i < k.registered; ++i) t->Waiting.Add("P" + std::to_string(i) + "=Yes|0");
    }
    a.Cmd("TournamentsAction", std::string(R"("Action":")") + k.action + R"(","Tables":["T"])");
    const auto q = a.Queued();
    EXPECT_EQ(q.empty() ? "" : Lines(q.back()), k.reply);
    EXPECT_EQ(t->GameStatus(), k.after);
    if (k.registered == 2) {
      EXPECT_EQ(t->StartReason(), srAdmin);
    }
    if (k.status == tsResetting && std::string(k.action) == "Start") {
      EXPECT_TRUE(t->StopReset());
    }
    TournamentList().Clear(true);
  }

  // A pause refused on a break still refreshes the row.
  Drain(TournamentsGUIQueue());
  AddTourney("T", tsBreak);
  a.Cmd("TournamentsAction", R"("Action":"PauseAfter","Tables":["T"])");
  EXPECT_EQ(Drain(TournamentsGUIQueue()),
            (std::vector<std::string>{"Pause:*", "Ref:T", "Resume:*"}));

  // OfflineAfter toggles the last-run mark; the first one unregisters the next run.
  auto t = AddTourney("Play", tsPlaying);
  director.calls.clear();
  a.Cmd("TournamentsAction", R"("Action":"OfflineAfter","Tables":["Play"])");
  EXPECT_TRUE(t->LastGame());
  a.Cmd("TournamentsAction", R"("Action":"OfflineAfter","Tables":["Play"])");
  EXPECT_FALSE(t->LastGame());
  EXPECT_EQ(director.calls, std::vector<std::string>{"Unregister all Play"});

  // An expired start time is reported, and the tournament still goes online.
  auto old = AddTourney("Old");
  old->SetStartTime("2001-01-01 10:00");
  a.Cmd("TournamentsAction", R"("Action":"Online","Tables":["Old","Gone"])");
  EXPECT_EQ(Lines(a.Last()), "Warning: Old has an expired Start Time setting|Gone not found");
  EXPECT_EQ(old->GameStatus(), tsRegistering);

  Globals().SetRunning(false);
  a.Cmd("TournamentsAction", R"("Action":"Start","Tables":["Old"])");
  EXPECT_EQ(Lines(a.Last()), "Game server is not running");
  a.Cmd("TournamentsAction", R"("Action":"SaveRegs","Tables":["Old"])");
  EXPECT_EQ(Lines(a.Last()), "Game server is offline");
}

TEST_F(GameGridTest, TournamentActionsWithoutADirectorSaySo) {
  Globals().SetRunning(true);
  AddTourney("T");
  Console a;
  LoginAdministrator(a);
  a.Cmd("TournamentsAction", R"("Action":"Online","Tables":["T"])");
  EXPECT_EQ(Lines(a.Last()), std::string("T: ") + kNoDirector);
  EXPECT_EQ(TournamentList().GetKey<TTournament>("T")->GameStatus(), tsClosed);
}

TEST_F(GameGridTest, RegistrationFilesSaveAndLoad) {
  FakeDirector director;
  director.Bind();
  Globals().SetRunning(true);
  settings_.push_back(std::make_unique<SettingOverride>(vtBalanceNegative, "No"));
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    auto acct = std::make_shared<TAccountData>(name);
    ASSERT_TRUE(AccountList().AddKeyObject(name, acct));
    if (std::string(name) != "Bob") acct->IncBalance(100 * kCurrencyUnit, "test");
  }
  auto cup = AddTourney("Cup", tsRegistering);
  cup->SetBuyIn(10 * kCurrencyUnit);
  cup->SetStartTime(std::string(kNoStartTime));
  {
    WriteGuard g(cup->Lock());
    cup->Waiting.Add("Cy=No|0");
  }
  AddTourney("Shut");
  AddTourney("Empty", tsRegistering);
  Console a;
  LoginAdministrator(a);

  const std::string file = ExportFolder() + "regs.txt";
  a.Cmd("TournamentsAction",
        R"("Action":"SaveRegs","File":"regs.txt","Tables":["Cup","Empty","Gone"])");
  EXPECT_EQ(Lines(a.Last()), "Gone not found|Tournaments with registrations saved: 1");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(read(file),
            "\xEF\xBB\xBF{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.29\"}\r\n"
            "{\"GameID\":\"Cup\",\"Registrations\":[\"Cy\"]}\r\n");
  a.Cmd("TournamentsAction", R"("Action":"SaveRegs","File":"regs.txt","Tables":["Cup"])");
  EXPECT_EQ(Lines(a.Last()), "You did not give permission to overwrite existing file");
  a.Cmd("TournamentsAction",
        R"("Action":"SaveRegs","File":"../regs.txt","Overwrite":"Yes","Tables":["Cup"])");
  EXPECT_NE(Lines(a.Last()).find("regs.txt"), std::string::npos)
      << "refused outside the Export folder";
  std::ofstream(ExportFolder() + "x.db") << "db";
  a.Cmd("TournamentsAction",
        R"("Action":"SaveRegs","File":"x.db","Overwrite":"Yes","Tables":["Cup"])");
  EXPECT_EQ(Lines(a.Last()), "Cannot overwrite database (.db) files");

  // Loading: refusals per record in order, per player, and one line per record with notes.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << "\xEF\xBB\xBF{\"FileType\":\"TournamentRegistrations\",\"Version\":\"7.29\"}\r\n"
         "{\"GameID\":\"gone\",\"Registrations\":[\"Ann\"]}\r\n"
         "{\"GameID\":\"shut\",\"Registrations\":[\"Ann\"]}\r\n"
         "{\"gameid\":\"cup\",\"registrations\":[\"ann\",\"Nobody\",\"cy\",\"Bob\",\"ANN\"]}\r\n"
         "{\"GameID\":\"Empty\",\"Registrations\":[]}\r\n";
  a.Cmd("TournamentsAction", R"("Action":"LoadRegs","File":"regs.txt")");
  EXPECT_EQ(
      Lines(a.Last()),
      "Tournament not found: gone|Tournament is offline: shut|Player account not found: Nobody|"
      "Player already registered: Cy|Player cannot meet the buy-in requirement: Bob|"
      "Player already registered: Ann: cup|Tournaments affected: 1|Total registrations: 1");
  EXPECT_EQ(director.calls, std::vector<std::string>{"Register Ann at Cup"});

  const std::pair<std::string, std::string> bad[] = {
      {"{\"FileType\":\"TournamentSettings\",\"Version\":\"7.29\"}\r\n",
       "Invalid tournament registration file"},
      {"", "Invalid tournament registration file"},
  };
  for (const auto& [text, reply] : bad) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    a.Cmd("TournamentsAction", R"("Action":"LoadRegs","File":"regs.txt")");
    EXPECT_EQ(Lines(a.Last()), reply);
  }
  a.Cmd("TournamentsAction", R"("Action":"LoadRegs","File":"missing.txt")");
  EXPECT_EQ(Lines(a.Last()), "Error loading missing.txt");
  EXPECT_EQ(director.calls.size(), 1u);
  Globals().SetRunning(false);
  a.Cmd("TournamentsAction", R"("Action":"LoadRegs","File":"regs.txt")");
  EXPECT_EQ(Lines(a.Last()), "Game server is offline");
}

TEST_F(GameGridTest, RegisterChecksAccountsAndPayment) {
  FakeDirector director;
  director.Bind();
  Globals().SetRunning(true);
  auto t = AddTourney("Cup", tsRegistering);
  t->SetBuyIn(10 * kCurrencyUnit);
  {
    WriteGuard g(t->Lock());
    t->Waiting.Add("Ann=Yes|0");
  }
  for (const char* name : {"Ann", "Bob", "Cat"}) {
    auto acct = std::make_shared<TAccountData>(name);
    ASSERT_TRUE(AccountList().AddKeyObject(name, acct));
    if (std::string(name) == "Cat") acct->IncBalance(20 * kCurrencyUnit, "test");
  }
  Console a;
  LoginAdministrator(a);
  a.Cmd("TournamentsRegister", R"("Tournament":"Cup","Accounts":["ann","bob","Nobody"])");
  EXPECT_EQ(Lines(a.Last()),
            "Player already registered: Ann|Player cannot meet the buy-in requirement: Bob|"
            "Unknown account: Nobody|Players registered: 0");
  a.Cmd("TournamentsRegister", R"("Tournament":"Cup","Accounts":["cat"])");
  EXPECT_EQ(Lines(a.Last()), "Players registered: 1");
  EXPECT_EQ(director.calls, std::vector<std::string>{"Register Cat at Cup"});
  a.Cmd("TournamentsRegister", R"("Tournament":"Gone","Accounts":["cat"])");
  EXPECT_EQ(Lines(a.Last()), "Tournament not found: Gone");
  t->SetGameStatus(tsClosed);
  a.Cmd("TournamentsRegister", R"("Tournament":"Cup","Accounts":["cat"])");
  EXPECT_EQ(Lines(a.Last()), "Tournament is offline: Cup");

  t->SetGameStatus(tsPlaying);
  t->SetMoneyPaid(true);
  a.Cmd("TournamentsRemoveNoShows", R"("Table":"Cup")");
  EXPECT_EQ(
      Lines(a.Last()),
      "It is too late to remove no-show players as prize pool distribution has already started.");
  EXPECT_FALSE(t->EjectNoShows());
  t->SetMoneyPaid(false);
  a.Cmd("TournamentsRemoveNoShows", R"("Table":"Cup")");
  EXPECT_TRUE(a.Queued().empty());
  EXPECT_TRUE(t->EjectNoShows());

  AddTourney("Mine", tsClosed, "Administrator");
  a.Cmd("TournamentsPick");
  EXPECT_EQ(Items(a.Last(), "Tournaments"), "Cup|Mine");
}

// Once Accounts.db has stopped saving, an entry or refund that moves money is refused
// before it is queued, named with the store's text and not counted; a free entry goes on.
TEST_F(GameGridTest, RegistrationAsksTheMoneyDoorFirst) {
  LoadAccountsNotSaving(dir_, [this] {
    module_.reset();
    module_ = std::make_unique<ScopedAccountsModule>();
  });
  FakeDirector director;
  director.Bind();
  Globals().SetRunning(true);
  auto cup = AddTourney("Cup", tsRegistering);
  cup->SetBuyIn(10 * kCurrencyUnit);
  auto free = AddTourney("Free", tsRegistering);
  free->SetBuyIn(0);
  free->SetEntryFee(0);
  for (const auto& t : {cup, free}) {
    WriteGuard g(t->Lock());
    t->Waiting.Add("Ann=Yes|0");
  }
  for (const char* name : {"Ann", "Bob", "Cat"}) {
    auto acct = std::make_shared<TAccountData>(name);
    ASSERT_TRUE(AccountList().AddKeyObject(name, acct));
    if (std::string(name) != "Bob") acct->IncBalance(20 * kCurrencyUnit, "test");
  }
  const std::string closed = kMoneyNotSavedText;
  Console a;
  LoginAdministrator(a);
  struct Case {
    std::string command, args, reply;
    std::vector<std::string> queued;
  } cases[] = {
      {"TournamentsRegister",
       R"("Tournament":"Cup","Accounts":["ann","bob","cat"])",
       "Player already registered: Ann|Player cannot meet the buy-in requirement: Bob|Cat: " +
           closed + "|Players registered: 0",
       {}},
      {"TournamentsRegister",
       R"("Tournament":"Free","Accounts":["cat"])",
       "Players registered: 1",
       {"Register Cat at Free"}},
      // Ann's refund cannot be booked; Zed is not listed, and the director says so to him.
      {"TournamentsUnregister",
       R"("Table":"Cup","Players":["Ann","Zed"])",
       "Ann: " + closed,
       {"Unregister Zed at Cup"}},
      {"TournamentsUnregister",
       R"("Table":"Free","Players":["Ann"])",
       "",
       {"Unregister Ann at Free"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args);
    director.calls.clear();
    a.Queued();
    a.Cmd(c.command, c.args);
    const auto answers = a.Queued();
    if (c.reply.empty()) {
      EXPECT_TRUE(answers.empty());
    } else {
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(Lines(answers[0]), c.reply);
    }
    EXPECT_EQ(director.calls, c.queued);
  }
  // A registration file meets the same door.
  director.calls.clear();
  std::ofstream(ExportFolder() + "regs.txt") << R"({"FileType":"TournamentRegistrations"})"
                                             << "\n"
                                             << R"({"GameID":"Cup","Registrations":["Cat"]})"
                                             << "\n";
  a.Cmd("TournamentsAction", R"("Action":"LoadRegs","File":"regs.txt")");
  EXPECT_EQ(Lines(a.Last()),
            "Cat: " + closed + ": Cup|Tournaments affected: 0|Total registrations: 0");
  EXPECT_TRUE(director.calls.empty());
}

TEST_F(GameGridTest, MessagesReachTheTablesTheAdministratorMayWrite) {
  RecordingPlayerServices players;
  ScopedPlayerServices bound(players);
  std::vector<std::string> chats;
  struct Chats final : TNullTournamentControl {
    std::vector<std::string>& chats;
    explicit Chats(std::vector<std::string>& c) : chats(c) {}
    void SendChat(TTournament& t, const std::string&, const LanguageTexts&, bool,
                  const LanguageTexts& text) override {
      chats.push_back(t.GameID() + ": " + text[0]);
    }
  } chatting(chats);
  ScopedTournamentControl chatBound(chatting);
  AddTable("Oak", rsRunning, "Rita");
  AddTable("Elm", rsRunning, "Other");
  AddTourney("Cup", tsPlaying, "Rita");
  AddTourney("Bowl", tsPlaying, "Other");
  AddProfileAccount("Rita", "Chat",
                    R"({"ringMessageButton":"ReadWrite","trnyMessageButton":"ReadWrite"})");
  Console c;
  LoginAccount(c, "Rita");
  c.Queued();
  c.Cmd("RingGamesMessage", R"("Message":"hello","Tables":["Oak","Elm","Gone"])");
  EXPECT_EQ(Lines(c.Last()), "Poker server is not online");
  Globals().SetRunning(true);
  c.Cmd("RingGamesMessage", R"("Message":"  ","Tables":["Oak"])");
  EXPECT_TRUE(c.Queued().empty());
  // Logging the administrator's chat is no chip line.
  settings_.push_back(std::make_unique<SettingOverride>(vtLogAdminChat, "Yes"));
  c.Cmd("RingGamesMessage", R"("Message":" hello ","Tables":["Oak","Elm","Gone"])");
  EXPECT_EQ(Lines(c.Last()), "Non-Creator write access denied for: Elm");
  const auto lines = players.Lines("Chat");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 4), ">Oak");
  EXPECT_NE(lines[0].find("\"Text\":\"hello\""), std::string::npos);
  EXPECT_NE(lines[0].find("\"Chips\":\"No\""), std::string::npos) << lines[0];
  c.Cmd("TournamentsMessage", R"("Message":"go","Tables":["Cup","Bowl"])");
  EXPECT_EQ(Lines(c.Last()), "Non-Creator write access denied for: Bowl");
  EXPECT_EQ(chats, std::vector<std::string>{"Cup: go"});
}

}  // namespace
}  // namespace zr::test
