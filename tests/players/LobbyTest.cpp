// Lobby lists, chat builders, the lobby-list register and who-is-online.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PlayerTestSupport.h"
#include "accounts/AccountHooks.h"
#include "foundation/LangSettings.h"
#include "players/GameList.h"
#include "players/Lobby.h"
#include "players/Logins.h"
#include "players/TourneySide.h"
#include "ring/PlayerServices.h"
#include "ring/RingGames.h"
#include "support/RecordedCallbacks.h"

namespace zr::test {
namespace {

class LobbyTest : public PlayersTest {
 protected:
  // A started session, logged in as name unless name is empty.
  std::unique_ptr<Client> Open(const std::string& name, int lang = 0) {
    auto c = std::make_unique<Client>();
    c->Start();
    c->Frames();
    ZRHold<TPlayerSession> s = c->Session();
    s->SetPlayer(name);
    s->SetLanguage(lang);
    return c;
  }
};

TEST_F(LobbyTest, EmptyRingLobbyHasCountZeroAndFifteenEmptyArrays) {
  const TStringList p(BuildRingGameLobby(0, ""));
  EXPECT_EQ(p.Text(),
            "Command=\"RingGameLobby\"\r\nClear=\"Yes\"\r\nCount=0\r\nID=[]\r\nGame=[]\r\n"
            "GameIndex=[]\r\nPrimary=[]\r\nSeats=[]\r\nStartCode=[]\r\nStakesLo=[]\r\n"
            "StakesHi=[]\r\nAnte=[]\r\nBuyinMin=[]\r\nBuyinMax=[]\r\nPlayers=[]\r\n"
            "Waiting=[]\r\nPassword=[]\r\nVisPerm=[]\r\n");
  // Named games that do not exist: only the merge form, nothing counted.
  const TStringList named(BuildRingGameLobby(0, "Gone\nAlso gone"));
  EXPECT_EQ(named.Values("Clear"), "\"No\"");
  EXPECT_EQ(named.Values("Count"), "0");
}

TEST_F(LobbyTest, LobbyColumnsAreParallelArraysOfRawRowValues) {
  const std::vector<std::string> rows = {"ID=\"A\"\nGame=1\nVisPerm=\"\"", "ID=\"B\"\nGame=2"};
  const TStringList p(BuildLobbyPacket("TournamentLobby", rows, false));
  EXPECT_EQ(p.Names(3), "ID");
  EXPECT_EQ(p.Names(p.Count() - 1), "VisPerm");
  EXPECT_EQ(p.Count(), 3 + 23);
  EXPECT_EQ(p.Values("Count"), "2");
  EXPECT_EQ(p.Values("Clear"), "\"No\"");
  EXPECT_EQ(p.Values("ID"), "[\"A\",\"B\"]");
  EXPECT_EQ(p.Values("Game"), "[1,2]");
  // A column a row lacks stays an empty place, so the arrays keep one element per row.
  EXPECT_EQ(p.Values("VisPerm"), "[\"\",]");
}

TEST_F(LobbyTest, LobbyColumnsReadEachRowAsItsLineListDoes) {
  // Each row alone against the line list's own reading of it (first line of a name, names
  // case-insensitive, CR LF or LF, a value holding '=', lines without one skipped).
  const std::string rows[] = {
      "ID=\"A\"\r\nGame=1\r\nVisPerm=\"x\"\r\n",
      "id=\"lower\"\nGAME=2",
      "ID=\"first\"\r\nID=\"second\"\r\nGame=3",
      "no equals sign\r\nID=\"a=b\"\r\n\r\nTables=4",
      "Game=5\rID=\"cr only\"",
      "",
  };
  for (const std::string& row : rows) {
    const TStringList got(BuildLobbyPacket("TournamentLobby", {row}, false));
    const TStringList line(row);
    for (const char* column : {"ID", "Game", "Tables", "VisPerm", "Password"})
      EXPECT_EQ(got.Values(column), "[" + line.Values(column) + "]") << row << " / " << column;
  }
}

TEST_F(LobbyTest, LobbyBroadcastSkipsLurkersUnlessAllowed) {
  auto player = Open("Ann");
  auto lurker = Open("");
  for (const char* allow : {"No", "Yes"}) {
    SettingOverride o(vtAllowLurkers, allow);
    BroadcastRingGameLobby("");
    EXPECT_EQ(player->Commands(), std::vector<std::string>{"RingGameLobby"}) << allow;
    EXPECT_EQ(lurker->Commands().size(), std::string(allow) == "Yes" ? 1u : 0u) << allow;
  }
}

TEST_F(LobbyTest, LobbyChatSystemSpeakerPerSlotAndNeverToLurkers) {
  LangVar(lkReservedSystem).SetValue(3, "Systeme");
  auto en = Open("Ann", 0);
  auto fr = Open("Bob", 3);
  auto lurker = Open("");
  SettingOverride cb1(vtCallbackEnable, "Yes"), cb2(vtCallbackLobbyChat, "Yes");
  TRecordedCallbacks recorded;
  {
    struct MatchAll final : TNullLobbyChatFilter {
      bool Matches(const std::string&) override { return true; }
    } all;
    ScopedLobbyChatFilter filter(all);
    ScopedCallbackQueue queue(recorded);
    SendLobbyChat("*System*", "hello", "#C000C0", "");
  }
  const std::vector<CallbackFields> events = recorded.Events();
  ASSERT_FALSE(events.empty());
  const CallbackFields& callback = events.back();
  LangVar(lkReservedSystem).SetValue(3, "");
  EXPECT_EQ(en->Last("LobbyChat").Values("Player"), "System");
  EXPECT_EQ(fr->Last("LobbyChat").Values("Player"), "Systeme");
  EXPECT_TRUE(lurker->Commands().empty());
  ASSERT_EQ(callback.size(), 4u);
  EXPECT_EQ(callback[1].second, "*System*");
  EXPECT_EQ(callback[3].second, "hello");
}

TEST_F(LobbyTest, TableChatReachesViewersInTheirLanguage) {
  auto viewer = Open("Ann", 0);
  auto other = Open("Bob", 0);
  viewer->Session()->OpenTable("Table 1", "R");
  LanguageTexts who{"Ann", "Ann", "Ann", "Ann", "Ann", "Ann"};
  LanguageTexts text{"hi", "hi", "hi", "hi", "hi", "hi"};
  SendTableChat("Table 1", "R", "#0000FF", "", who, text, false);
  const std::vector<std::string> frames = viewer->Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0],
            "{\"Command\":\"Chat\",\"Table\":\"Table 1\",\"Type\":\"R\",\"Color\":"
            "\"#0000FF\",\"Title\":\"\",\"Chips\":\"No\",\"Player\":\"Ann\","
            "\"Text\":\"hi\"}");
  EXPECT_TRUE(other->Commands().empty());
}

TEST_F(LobbyTest, SittingListAndPlayerMessagesGoToThePlayersFirstSession) {
  auto c = Open("Ann");
  AddPlayerSitting("ANN", "Table 1", "R");
  EXPECT_EQ(c->Last("TablesSitting").Values("Tables"), "[\"RTable 1\"]");
  SendPlayerMessage("ann", "text", "", "");
  EXPECT_EQ(c->Last("Message").Values("Title"), "Message");
  // Nobody of that name: nothing, no failure.
  SendPlayerMessage("Nobody", "text", "", "");
  AddPlayerWaiting("Nobody", "T", "R");
  Globals().SetRunning(false);
  SendPermissions("Ann", "x");
  EXPECT_TRUE(c->Commands().empty());
}

// ---- the lobby-list register, on the virtual clock ----

TEST_F(LobbyTest, TenRingChangesInASecondGiveOneRow) {
  auto c = Open("Ann");
  TGameListManager m;
  uint32_t t = 100000;
  for (int i = 0; i < 10; ++i) m.UpdateRingGame(i % 2 ? "Table 1" : "TABLE 1");
  EXPECT_EQ(m.RingGameList(), "TABLE 1\n") << "a name is queued once, case ignored";
  m.UpdateRingGame("Table 1");
  EXPECT_EQ(m.Round(t), -1);
  EXPECT_EQ(c->Last("RingGameLobby").Values("Clear"), "No");
  // Changes within the second wait for it, then go out together.
  m.UpdateRingGame("Table 1");
  m.UpdateRingGame("Table 2");
  EXPECT_EQ(m.Round(t + 400), 601);
  EXPECT_TRUE(c->Commands().empty());
  EXPECT_EQ(m.Round(t + 1001), -1);
  EXPECT_EQ(c->Commands(), std::vector<std::string>{"RingGameLobby"});
}

TEST_F(LobbyTest, RefreshFlagSendsWholeListAndDropsQueuedNames) {
  auto c = Open("Ann");
  TGameListManager m;
  m.UpdateRingGame("Table 1");
  m.SetRefreshRingGameList(true);
  EXPECT_FALSE(m.RingGamesQueued());
  m.Round(50000);
  EXPECT_EQ(c->Last("RingGameLobby").Values("Clear"), "Yes");
  EXPECT_FALSE(m.RefreshRingGameList());
}

TEST_F(LobbyTest, TournamentPlayerListsAtMostEveryFiveSeconds) {
  struct TPlayerLists : TNullTourneySide {
    int sent = 0;
    std::string PlayerPacket(const std::string&) override {
      ++sent;
      return "Command=\"PlayerList\"";
    }
  } lists;
  ScopedTourneySide bound(lists);
  const int& sent = lists.sent;
  auto c = Open("Ann");
  c->Session()->SetCurrentTournament("Cup");
  TGameListManager m;
  const uint32_t t = 200000;
  m.UpdateTournamentPlayers("Cup");
  m.Round(t);
  EXPECT_EQ(sent, 1);
  m.UpdateTournamentPlayers("Cup");
  EXPECT_EQ(m.Round(t + 2000), 3001) << "queued 2 s after the last round: about 3 s more";
  EXPECT_EQ(sent, 1);
  m.Round(t + 5001);
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(c->Commands(), (std::vector<std::string>{"PlayerList", "PlayerList"}));
}

TEST_F(LobbyTest, GameListThreadSendsAQueuedChangeWithoutPolling) {
  auto c = Open("Ann");
  StartGameListThread();
  GameListManager().SetRefreshRingGameList(true);
  for (int i = 0; i < 400 && c->Session()->QueueCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  StopGameListThread();
  EXPECT_EQ(c->Last("RingGameLobby").Values("Clear"), "Yes");
}

// The lobby side the ring reaches through its player services (the program binds the
// real services; this stand-in forwards only the lobby register's two calls).
class LobbyForwarder : public TNullPlayerServices {
 public:
  void UpdateRingGame(const std::string& t) override { GameListManager().UpdateRingGame(t); }
  void SetRefreshRingGameList(bool r) override { GameListManager().SetRefreshRingGameList(r); }
};

TEST_F(LobbyTest, AStartedRingTableReachesTheLobbies) {
  LobbyForwarder services;
  ScopedPlayerServices bound(services);
  auto ann = Open("Ann");
  auto bob = Open("Bob");
  auto t = TRingGame::Create("Lobby Table", "");
  RingGameList().AddKeyObject("Lobby Table", t);
  ASSERT_TRUE(t->StartGame("Test"));
  // The table's thread names it for the lobby once it is open.
  for (int i = 0; i < 400 && !GameListManager().RingGamesQueued(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  GameListManager().ResetStamps();
  GameListManager().Round(GetTickCount());
  const TStringList a = ann->Last("RingGameLobby"), b = bob->Last("RingGameLobby");
  FreeRingGames();
  EXPECT_EQ(a.Values("Count"), "1");
  EXPECT_NE(a.Values("ID").find("Lobby Table"), std::string::npos) << a.Values("ID");
  EXPECT_EQ(b.Values("Count"), "1");
}

// ---- who is online ----

TEST_F(LobbyTest, LoginsFullListThenChangesRemoveAndTotal) {
  TLoginsManager m;
  EXPECT_EQ(m.GetLoginList(), "Command=\"Logins\"\r\nClear=\"Yes\"\r\nTotal=0\r\n");
  EXPECT_EQ(m.Round(1000000), -1) << "nothing queued: no broadcast";
  auto follower = Open("Ann");
  follower->Session()->SetLogStage(2);
  auto lurker = Open("");
  lurker->Session()->SetLogStage(0);
  auto bob = Open("Bob");
  bob->Session()->SetLocation("Paris");
  m.NewLogin(bob->Session().get());
  EXPECT_EQ(bob->Session()->LogStage(), 1);
  EXPECT_EQ(m.Round(1000000), -1);
  // Bob owes the full list: he gets it (it holds him) and not the change.
  const TStringList full = bob->Last("Logins");
  EXPECT_EQ(full.Values("Clear"), "Yes");
  EXPECT_EQ(full.Values("Player"), "[\"Ann\",\"Bob\"]");
  EXPECT_EQ(full.Values("Location"), "[\"\",\"Paris\"]");
  EXPECT_EQ(full.Values("RealName"), "[\"\",\"\"]");
  EXPECT_EQ(bob->Session()->LogStage(), 2);
  const TStringList change = follower->Last("Logins");
  EXPECT_EQ(change.Names(1), "Remove");
  EXPECT_EQ(change.Names(2), "Total");
  EXPECT_FALSE(change.HasName("Clear"));
  EXPECT_EQ(change.Values("Player"), "[\"Bob\"]");
  EXPECT_EQ(change.Values("Total"), "1");
  EXPECT_EQ(lurker->Commands(), std::vector<std::string>{}) << "stage 0 receives nothing";
  // At most one broadcast a second.
  m.NewLogout("Bob");
  EXPECT_EQ(m.Round(1000500), 500);
  EXPECT_EQ(m.Round(1001000), -1);
  const TStringList out = follower->Last("Logins");
  EXPECT_EQ(out.Values("Remove"), "[\"Bob\"]");
  EXPECT_EQ(out.Values("Total"), "0");
}

TEST_F(LobbyTest, TenLoginsGiveOneChangePacket) {
  TLoginsManager m;
  auto follower = Open("Ann");
  follower->Session()->SetLogStage(2);
  std::vector<std::unique_ptr<Client>> others;
  for (int i = 0; i < 10; ++i) {
    others.push_back(Open("P" + std::to_string(i)));
    m.NewLogin(others.back()->Session().get());
  }
  m.Round(5000000);
  const std::vector<std::string> cmds = follower->Commands();
  ASSERT_EQ(cmds.size(), 1u);
}

TEST_F(LobbyTest, RefreshedFullListIsTheLatestBroadcastOne) {
  TLoginsManager m;
  auto c = Open("Ann");
  m.RefreshLogins(c->Session().get());
  EXPECT_EQ(c->Last("Logins").Values("Total"), "0");
  auto bob = Open("Bob");
  m.NewLogin(bob->Session().get());
  m.Round(1000000);
  c->Session()->SetLoginsRefresh(0);
  m.RefreshLogins(c->Session().get());
  const TStringList full = c->Last("Logins");
  EXPECT_EQ(full.Values("Player"), "[\"Ann\",\"Bob\"]");
  EXPECT_EQ(full.Values("Total"), "2");
  EXPECT_EQ(*m.LoginListText(), PacketText(ClientPacket(m.GetLoginList())));
}

TEST_F(LobbyTest, RefreshLoginsAtMostOncePerMinute) {
  TLoginsManager m;
  auto c = Open("Ann");
  const std::vector<std::string> one{"Logins"}, none;
  m.RefreshLogins(c->Session().get());
  EXPECT_EQ(c->Commands(), one);
  clock_.Advance(9000);
  m.RefreshLogins(c->Session().get());
  EXPECT_EQ(c->Commands(), none);
  clock_.Advance(9000);
  m.RefreshLogins(c->Session().get());
  EXPECT_EQ(c->Commands(), none);
  c->Session()->SetLoginsRefresh(c->Session()->LoginsRefresh() - 43.0 / 86400);
  m.RefreshLogins(c->Session().get());
  EXPECT_EQ(c->Commands(), one);
}

}  // namespace
}  // namespace zr::test
