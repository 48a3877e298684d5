// The room as two players and an operator meet it: the real program, a console and two
// player clients over loopback WebSockets, the HTTP API for the table.
#include "foundation/SQLite3Wrap.h"
#include "service/RoomProgram.h"
#include "support/SQLitePage.h"

namespace zr {
namespace {

using RoomEndToEndTest = RoomProgramTest;

TEST_F(RoomEndToEndTest, TwoPlayersChatTransferSeeATableAndAreLoggedOutAtStop) {
  StartRoom();
  std::unique_ptr<WSClient> ann, bob;
  ASSERT_NO_FATAL_FAILURE(ConnectTwo(ann, "Ann", bob, "Bob"));
  ASSERT_EQ(API("Command=AccountsIncBalance&Player=Ann&Amount=100"),
            "Result=Ok\r\nBalance=100\r\n");

  // Lobby chat reaches the other player and the day's chat log gains its line.
  const auto sent = Clock::now();
  Request(*ann, "LobbyChat", {{"Text", "hello room"}});
  const std::string chat = bob->Expect("LobbyChat");
  const auto took = Clock::now() - sent;
  EXPECT_EQ(Field(chat, "Text"), "hello room") << chat;
  RecordProperty(
      "lobby_chat_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // The log writer may hold the line a moment.
  std::string log;
  for (auto until = Clock::now() + 5s;
       log.find("hello room") == std::string::npos && Clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    for (const auto& e : fs::directory_iterator(dir_ + "/data/Logs"))
      if (e.path().filename().string().rfind("LobbyChat", 0) == 0) {
        std::ifstream in(e.path());
        std::stringstream all;
        all << in.rdbuf();
        log = all.str();
      }
  }
  EXPECT_NE(log.find("hello room"), std::string::npos) << log;

  // A transfer moves the chips once and shows in both transaction lists.
  Request(*ann, "Transfer",
          {{"Action", "Finish"}, {"Primary", "Yes"}, {"Amount", "30"}, {"Recipient", "bob"}});
  for (auto until = Clock::now() + 5s; Clock::now() < until;) {
    if (Balance("Bob") == "30") break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(Balance("Bob"), "30");
  EXPECT_EQ(Balance("Ann"), "70");
  for (WSClient* c : {ann.get(), bob.get()}) {
    Request(*c, "Transactions", {{"Days", "1"}});
    const std::string list = c->Expect("Transactions");
    EXPECT_NE(list.find(c == ann.get() ? "Transfer to Bob" : "Transfer from Ann"),
              std::string::npos)
        << list;
  }

  // A table put online appears in both lobbies (the list broadcaster sends about once a second).
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Table%201&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20&"
                "BuyInMax=200&BuyInDef=100"),
            "Result=Ok");
  ASSERT_EQ(API("Command=RingGamesOnline&Name=Table%201"), "Result=Ok");
  for (WSClient* c : {ann.get(), bob.get()}) {
    const auto until = Clock::now() + 5s;
    std::string row;
    while (row.empty() && Clock::now() < until) {
      const std::string t = c->Next(200);
      if (Field(t, "Command") == "RingGameLobby" && t.find("Table 1") != std::string::npos) row = t;
    }
    EXPECT_FALSE(row.empty()) << (c == ann.get() ? "Ann" : "Bob");
  }

  // Stopping the game server logs both players out with the terminated message.
  Cmd("ServerStop");
  for (WSClient* c : {ann.get(), bob.get()}) {
    const std::string message = c->Expect("Message", 10000);
    EXPECT_NE(message.find("terminated"), std::string::npos) << message;
  }

  kill(pid_, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid_, &status, 0), pid_);
  pid_ = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The console's setting changes reached System.db.
  TSQLite3Database db;
  db.Open(dir_ + "/data/System.db");
  auto st = db.Prepare("SELECT Value FROM Settings WHERE Property = ?");
  for (const char* key : {"SiteName", "EnableAPI", "AllowTransfers"}) {
    st->BindText(1, key);
    ASSERT_EQ(st->Step(), kSQLiteRow) << key;
    EXPECT_EQ(st->ColumnText(0), std::string(key) == "SiteName" ? "Test Room" : "Yes") << key;
    st->Reset();
  }
}

// The places where one layer reaches another, met as the console, the API and players do.
TEST_F(RoomEndToEndTest, ConsoleAndAPIReachEachOther) {
  StartRoom();

  // An API setting change reaches the open console.
  ASSERT_EQ(API("Command=SystemSet&Property=SiteName&Value=Seam%20Room"), "Result=Ok");
  const std::string update = ExpectWith(*console_, "SystemUpdate", "Key", "SiteName");
  EXPECT_EQ(Field(update, "Value"), "Seam Room") << update;

  // The console's ring view follows the table's player list after its first snapshot.
  ASSERT_EQ(API("Command=RingGamesAdd&Name=Table%201&Seats=6&SmallBlind=1&BigBlind=2&BuyInMin=20&"
                "BuyInMax=200&BuyInDef=100"),
            "Result=Ok");
  ASSERT_EQ(API("Command=RingGamesOnline&Name=Table%201"), "Result=Ok");
  Cmd("RingGamesView", "\"Action\":\"Open\",\"Table\":\"Table 1\"");
  EXPECT_EQ(Field(console_->Expect("RingGamesPlaying", 20000), "Count"), "0");
  auto ann = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann");
  ASSERT_EQ(API("Command=AccountsIncBalance&Player=Ann&Amount=100"),
            "Result=Ok\r\nBalance=100\r\n");
  Request(*ann, "RequestSeat", {{"Table", "Table 1"}, {"Type", "R"}, {"Seat", "2"}});
  Request(*ann, "RSVP",
          {{"Table", "Table 1"}, {"Type", "R"}, {"BuyIn", "50"}, {"AutoRebuy", "No"}});
  const std::string playing = ExpectWith(*console_, "RingGamesPlaying", "Count", "1");
  EXPECT_NE(playing.find("Ann"), std::string::npos) << playing;
}

// Seated players keep no visitor's hint: at stud and at 6+ Hold'em (where a player plays at
// once and waits for no big blind) no table message follows the empty one his reservation
// sent until his first hand is dealt, though the other player reserved a seat after him.
TEST_F(RoomEndToEndTest, SeatedStudAndSixPlusPlayersKeepNoVisitorsHint) {
  StartRoom();
  std::unique_ptr<WSClient> ann, bob;
  ASSERT_NO_FATAL_FAILURE(ConnectTwo(ann, "Ann", bob, "Bob"));
  for (const char* p : {"Ann", "Bob"})
    ASSERT_EQ(API(std::string("Command=AccountsIncBalance&Player=") + p + "&Amount=5000"),
              "Result=Ok\r\nBalance=5000\r\n");
  for (const std::string game : {"Limit Stud", "No Limit 6+Hold'em"}) {
    SCOPED_TRACE(game);
    const std::string table = game == "Limit Stud" ? "Stud" : "Six";
    ASSERT_EQ(API("Command=RingGamesAdd&Name=" + table + "&Game=" + URLEncode(game) +
                  "&Seats=6&Ante=5&BringIn=5"),
              "Result=Ok");
    ASSERT_EQ(API("Command=RingGamesOnline&Name=" + table), "Result=Ok");
    std::vector<std::string> messages;  // Ann's, for this table
    // Ann's packets until one with that command comes for the table; false when none does.
    auto until = [&](const std::string& command) {
      for (auto end = Clock::now() + 60s; Clock::now() < end;) {
        const std::string t = ann->Next(500);
        if (Field(t, "Table") != table) continue;
        if (Field(t, "Command") == "TableMessage") messages.push_back(Field(t, "Text"));
        if (Field(t, "Command") == command) return true;
      }
      return false;
    };
    for (WSClient* c : {ann.get(), bob.get()})
      Request(*c, "OpenTable", {{"Table", table}, {"Type", "R"}});
    Request(*ann, "RequestSeat", {{"Table", table}, {"Type", "R"}, {"Seat", "1"}});
    ASSERT_TRUE(until("Invite"));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "") << "her reservation clears the hint";
    messages.clear();
    Request(*bob, "RequestSeat", {{"Table", table}, {"Type", "R"}, {"Seat", "2"}});
    ASSERT_FALSE(ExpectWith(*bob, "Invite", "Table", table).empty());
    for (WSClient* c : {ann.get(), bob.get()})
      Request(*c, "RSVP",
              {{"Table", table}, {"Type", "R"}, {"BuyIn", "1200"}, {"AutoRebuy", "No"}});
    ASSERT_TRUE(until("ECards")) << "no hand was dealt to Ann";
    for (const std::string& m : messages)
      EXPECT_TRUE(m.empty()) << "a hint after her reservation: " << m;
    for (WSClient* c : {ann.get(), bob.get()})
      Request(*c, "LeaveSeat", {{"Table", table}, {"Type", "R"}});
  }
}

// A page of AdminData.db goes bad under the running program: the console's next layout
// change is refused with an error line instead of being written over the administrator's
// stored views, which are whole again once the page is.
TEST_F(RoomEndToEndTest, ADamagedViewSettingsPageIsNeverSavedOver) {
  StartRoom();
  Cmd("AccountsGrid", R"("Fields":["Player|Yes|90"])");
  ASSERT_FALSE(console_->Expect("AccountsGrid").empty());
  Cmd("RingGamesGrid", R"("Fields":["Name|Yes|77"])");
  ASSERT_FALSE(console_->Expect("RingGamesGrid").empty());
  const std::string path = dir_ + "/data/AdminData.db";
  const std::string stored = R"({"AcctFields":["Player|Yes|90"],"RingFields":["Name|Yes|77"]})";
  {
    TSQLite3Database db;
    db.Open(path, 1 /* read-only */);
    auto row = db.Prepare("SELECT Value FROM Settings WHERE Admin = 'Administrator'");
    ASSERT_EQ(row->Step(), kSQLiteRow);
    ASSERT_EQ(row->ColumnText(0), stored);
  }
  test::SQLiteRootPage settings;
  ASSERT_NO_FATAL_FAILURE(test::ReadRootPage(path, "Settings", settings));
  auto put = [&](std::string bytes, int counter) {
    bytes[27] = static_cast<char>(bytes[27] + counter);  // the file change counter: read again
    test::OverwriteFile(path, bytes);
  };
  put(settings.Damaged(), 1);

  Cmd("TournamentsGrid", R"("Fields":["Name|Yes|60"])");
  ASSERT_FALSE(console_->Expect("TournamentsGrid").empty()) << "the console goes on";
  const std::string errors = LogsWith("ErrorLog", "AdminData.SaveSetting error", 10s);
  EXPECT_NE(errors.find("|AdminData.SaveSetting error: AdminData.db is damaged: database disk "
                        "image is malformed; TrnyFields of Administrator is not saved"),
            std::string::npos)
      << errors;

  kill(pid_, SIGTERM);
  ASSERT_EQ(waitpid(pid_, nullptr, 0), pid_);
  pid_ = 0;
  put(settings.file, 2);
  TSQLite3Database db;
  db.Open(path, 1 /* read-only */);
  auto row = db.Prepare("SELECT Value FROM Settings WHERE Admin = 'Administrator'");
  ASSERT_EQ(row->Step(), kSQLiteRow);
  EXPECT_EQ(row->ColumnText(0), stored);
}

TEST_F(RoomEndToEndTest, TournamentTablesKeepTheirRightsTextsHistoryAndPlayers) {
  StartRoom();
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Cup&Seats=2&MaxEntrants=2&MinPlayers=2&StartFull=Yes&"
                "BuyIn=10&EntryFee=0"
                "&PermObserverChat=VIP&TurnClock=10&TurnWarning=5&TimeBank=0&DisconBank=0"),
            "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsOnline&Name=Cup"), "Result=Ok");
  auto ann = Connect("/");
  auto bob = Connect("/");
  auto cid = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded && bob && bob->upgraded && cid && cid->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann");
  PlayerLogin(*bob, "Bob", "pc-bob");
  PlayerLogin(*cid, "Cid", "pc-cid");
  for (const char* p : {"Ann", "Bob"}) {
    ASSERT_EQ(API(std::string("Command=AccountsIncBalance&Player=") + p + "&Amount=100"),
              "Result=Ok\r\nBalance=100\r\n");
  }
  const std::string table = "Cup - Table 1";
  for (WSClient* c : {ann.get(), bob.get()})
    Request(*c, "Register", {{"Table", "Cup"}, {"Type", "T"}});
  for (WSClient* c : {ann.get(), bob.get()})
    ASSERT_FALSE(ExpectWith(*c, "OpenTable", "Table", table).empty());

  // An observer sees the table's banners and the invitation to register.
  Request(*cid, "OpenTable", {{"Table", table}, {"Type", "T"}});
  const std::string banners = ExpectWith(*cid, "TableBanners", "Table", table);
  EXPECT_FALSE(Field(banners, "Left").empty()) << banners;
  EXPECT_EQ(Field(ExpectWith(*cid, "TableMessage", "Table", table), "Text"),
            "Register for tournament in lobby window");

  // Without the observer chat right he is refused with the table's text; a player speaks,
  // and the line is in the table's hand history.
  Request(*cid, "Chat", {{"Table", table}, {"Type", "T"}, {"Text", "psst"}});
  EXPECT_EQ(Field(ExpectWith(*cid, "Message", "Table", table), "Text"),
            "You do not have the required observer chat permission at this table");
  Request(*ann, "Chat", {{"Table", table}, {"Type", "T"}, {"Text", "good luck"}});
  const std::string heard = ExpectWith(*bob, "Chat", "Player", "Ann");
  EXPECT_EQ(Field(heard, "Text"), "good luck") << heard;
  // A hand reaches the file whole, so the line shows once the hand ends (the players'
  // turns run out).
  std::string found, history;
  for (auto until = Clock::now() + 120s; found.empty() && Clock::now() < until;) {
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/data"))
      if (e.is_regular_file() && e.path().string().find("HandHistory") != std::string::npos) {
        std::ifstream in(e.path());
        std::stringstream all;
        all << in.rdbuf();
        if (all.str().find("Ann: \"good luck\"") != std::string::npos) {
          found = e.path().string();
          history = all.str();
        }
      }
    if (found.empty()) std::this_thread::sleep_for(200ms);
  }
  EXPECT_NE(found.find("Cup"), std::string::npos) << "no hand history holds the line";
  // The start's two announcements are said at the table, not kept in its history.
  EXPECT_EQ(history.find("has been started by"), std::string::npos) << history;
  EXPECT_EQ(history.find("Play will begin in"), std::string::npos) << history;

  // A seated player who logs in again is back at his table.
  auto again = Connect("/");
  ASSERT_TRUE(again && again->upgraded);
  PlayerLogin(*again, "Ann", "pc-ann", false);
  const std::string reopened = ExpectWith(*again, "OpenTable", "Table", table);
  EXPECT_EQ(Field(reopened, "Game"), "holdem") << reopened;
}

// A sit-and-go as its players meet it: the seats show the avatars and no real names, a
// player who waits is offered his time bank with his buttons and again at the warning, and
// one whose connection drops at his turn gets disconnect protection.
TEST_F(RoomEndToEndTest, SitAndGoShowsAvatarsOffersTheTimeBankAndProtectsADroppedPlayer) {
  StartRoom();
  Set("ClientRealNames", "No");
  Set("TourneyStartSeconds", "10");
  ASSERT_EQ(API("Command=TournamentsAdd&Name=Duel&Seats=2&MaxEntrants=2&MinPlayers=2&StartFull=Yes"
                "&BuyIn=10&EntryFee=0&TurnClock=10&TurnWarning=5&TimeBank=45&BankSync=No"
                "&DisconBank=10"),
            "Result=Ok");
  ASSERT_EQ(API("Command=TournamentsOnline&Name=Duel"), "Result=Ok");
  std::map<std::string, std::unique_ptr<WSClient>> c;
  for (const char* p : {"Ann", "Bob"}) {
    c[p] = Connect("/");
    ASSERT_TRUE(c[p] && c[p]->upgraded);
    PlayerLogin(*c[p], p, std::string("pc-") + p);  // avatar 3, real name = the name
    ASSERT_EQ(API(std::string("Command=AccountsIncBalance&Player=") + p + "&Amount=100"),
              "Result=Ok\r\nBalance=100\r\n");
  }
  const std::string table = "Duel - Table 1";
  for (auto& [p, ws] : c) Request(*ws, "Register", {{"Table", "Duel"}, {"Type", "T"}});
  for (auto& [p, ws] : c) {
    ASSERT_FALSE(ExpectWith(*ws, "OpenTable", "Table", table).empty()) << p;
    Request(*ws, "Button", {{"Table", table}, {"Type", "T"}, {"Button", "Ready"}, {"Amount", "0"}});
  }

  // The first turn's buttons, at whichever player acts first; the table state on the way.
  std::string waiter, seats;
  for (auto until = Clock::now() + 60s; waiter.empty() && Clock::now() < until;)
    for (auto& [p, ws] : c) {
      const std::string t = ws->Next(100);
      const std::string command = Field(t, "Command");
      if (command == "Table" && Field(t, "Table") == table && Field(t, "Player") != "[\"\",\"\"]")
        seats = t;
      if (command == "Buttons" && Field(t, "Button1") == "Fold") {
        waiter = p;
        EXPECT_EQ(Field(t, "TimeBank"), "45") << "offered at once without bank sync: " << t;
      }
    }
  ASSERT_FALSE(waiter.empty()) << "no turn came";
  EXPECT_EQ(Field(seats, "Avatar"), "[3,3]") << seats;
  EXPECT_EQ(Field(seats, "RealName"), "[\"\",\"\"]") << seats;
  const std::string other = waiter == "Ann" ? "Bob" : "Ann";
  WSClient& w = *c[waiter];

  // He waits: the buttons come again at the warning with the bank; he takes it, then folds.
  const std::string again = ExpectWith(w, "Buttons", "Button1", "Fold", 20000);
  EXPECT_EQ(Field(again, "TimeBank"), "45") << again;
  Request(w, "Button", {{"Table", table}, {"Type", "T"}, {"Button", "Time"}, {"Amount", "0"}});
  EXPECT_FALSE(ExpectWith(w, "Chat", "Text", waiter + " has activated time bank").empty());
  Request(w, "Button", {{"Table", table}, {"Type", "T"}, {"Button", "Fold"}, {"Amount", "0"}});

  // The other player's connection drops as his next turn opens: once his clock has run
  // out, the table gives him disconnect protection.
  WSClient& o = *c[other];
  ASSERT_FALSE(ExpectWith(o, "Buttons", "Button1", "Fold", 60000).empty())
      << "no turn for " << other;
  c[other].reset();
  EXPECT_FALSE(
      ExpectWith(w, "Chat", "Text", "Disconnect protection activated for " + other, 40000).empty());
}

}  // namespace
}  // namespace zr
