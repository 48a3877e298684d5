// Complete hands on a running table in virtual time: dealing, the hand-history lines of a
// hand, the hand cache, and the money after the table closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "cards/HandCache.h"
#include "foundation/Globals.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"
#include "ring/testing/RingBots.h"

namespace zr::test {
namespace {

class RingHandLoopConcurrencyTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
  }
  void TearDown() override {
    RingTest::TearDown();
    scopedClock_.reset();
  }

  static std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) break;
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  // Starts the table with simulated players and closes it once `hands` hands have ended.
  void PlayHands(const TRingGamePtr& t, int hands, TBotStyle style = {}, uint64_t seed = 1) {
    std::atomic<int> replays{0};
    const std::string viewers = ">" + t->GameID();
    rec_.Listener = [&](const RecordingPlayerServices::Record& r) {
      if (r.Command == "Replay" && r.To == viewers) ++replays;
    };
    std::mt19937_64 rng(seed);
    rec_.OnButtons = [&](const std::string& player, const std::string&, const TButtonsPacket& b) {
      for (const EngineCommand& cmd : BotButtons(rng, style, player, b)) t->QueueAdd(cmd);
    };
    ASSERT_TRUE(t->StartGame("Admin"));
    EXPECT_TRUE(WaitUntil([&] { return replays.load() >= hands; }));
    t->StopGameNow("Admin");
    t->WaitForThread();
    rec_.Listener = nullptr;
    rec_.OnButtons = nullptr;
  }

  VirtualClock clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
};

TEST_F(RingHandLoopConcurrencyTest, PlaysHandsBackToBackAndWritesTheirHistory) {
  struct Case {
    std::string game;
    int holeCards;
    bool stud;
    int button;  // the first hand's button seat
  };
  const std::vector<Case> cases = {{"No Limit Hold'em", 2, false, 2},
                                   {"Pot Limit Omaha Hi-Lo", 4, false, 2},
                                   {"Pot Limit Courchevel", 5, false, 2},
                                   {"Limit Stud", 2, true, 0},
                                   {"Limit Razz", 2, true, 0},
                                   {"No Limit 6+Hold'em", 2, false, 1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    const std::string id = "T" + std::to_string(++n);
    TRingGamePtr t = NewTable(id, c.game, 6);
    if (c.game.find("6+") != std::string::npos) t->SetAnte(C(1));
    const std::vector<std::string> names = {"Ann" + id, "Bob" + id, "Cid" + id};
    for (size_t i = 0; i < names.size(); ++i) {
      Fund(names[i], C(1000));
      Sit(*t, static_cast<int>(i) + 1, names[i], C(500));
    }
    PlayHands(t, 3, {}, static_cast<uint64_t>(n));

    // Whatever the hands did, every chip came back to some player.
    Currency total = 0;
    for (const std::string& p : names) total += Balance(p);
    EXPECT_EQ(total, C(3000));
    EXPECT_EQ(HouseAccounts().RingBalance(), 0);
    EXPECT_EQ(HouseAccounts().BooksTotal(true), 0);

    const std::string path =
        Globals().DataFolder() + "HandHistory/HH" + t->HHDate() + " " + id + ".txt";
    const std::vector<std::string> lines = FileLines(path);
    ASSERT_GT(lines.size(), 12u) << path;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m,
                                 std::regex(R"(Hand #(\d+)-1 - \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << lines[0];
    const std::string handNumber = m[1].str() + "-1";
    EXPECT_EQ(lines[1].rfind("Game: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("Site: ", 0), 0u);
    EXPECT_EQ(lines[3], "Table: " + id);
    EXPECT_EQ(lines[4], "Seat 1: " + names[0] + " (500)");
    EXPECT_EQ(lines[5], "Seat 2: " + names[1] + " (500)");
    EXPECT_EQ(lines[6], "Seat 3: " + names[2] + " (500)");
    size_t at = 7;
    if (!c.stud) {
      EXPECT_EQ(lines[at++], names[static_cast<size_t>(c.button - 1)] + " has the dealer button");
    }
    for (; at < lines.size() && lines[at].find("posts") != std::string::npos; ++at) {
    }
    EXPECT_EQ(lines[at], "** Hole Cards ** [3 players]");

    // The first hand's summary: statistics, one line per seat, an empty line.
    size_t sum = at;
    while (sum < lines.size() && lines[sum] != "** Summary **") ++sum;
    ASSERT_LT(sum + 5, lines.size());
    EXPECT_TRUE(std::regex_match(
        lines[sum + 1],
        std::regex(
            R"(Board: \[.*\], Rabbit: \[.*\], Players: 3, Pots: \d, Total: [\d.]+, Rake: [\d.]+, End: .+)")))
        << lines[sum + 1];
    for (int s = 0; s < 3; ++s) {
      const std::string& l = lines[sum + 2 + static_cast<size_t>(s)];
      const std::string pat = "Seat " + std::to_string(s + 1) + ": " +
                              names[static_cast<size_t>(s)] + R"( \([+-][\d.]+\) \[(\S\S ?){)" +
                              std::to_string(c.stud ? 7 : c.holeCards) + R"(}\] .+)";
      EXPECT_TRUE(std::regex_match(l, std::regex(pat))) << l;
    }
    EXPECT_EQ(lines[sum + 5], "");
    // The next hand follows (a rebuy between hands may write its line first).
    size_t next = sum + 6;
    while (next < lines.size() && lines[next].find(" adds ") != std::string::npos) ++next;
    ASSERT_LT(next, lines.size());
    EXPECT_EQ(lines[next].rfind("Hand #", 0), 0u) << lines[next];

    // The hand cache holds the same lines.
    const std::string cached = FindCachedHand(handNumber);
    EXPECT_NE(cached.find("** Summary **"), std::string::npos);
    EXPECT_EQ(cached.rfind("Hand #" + handNumber, 0), 0u) << cached.substr(0, 300);
  }
}

// Eight stud players who all stay to seventh street need 56 cards: the last card is one
// shared card dealt face up.
// A viewer opening the table mid-hand reads the packet on his own thread while the table
// thread plays: every read is a whole packet.
TEST_F(RingHandLoopConcurrencyTest, ViewersReadWholeTablePacketsWhileHandsPlay) {
  TRingGamePtr t = NewTable("T1", "No Limit Hold'em", 6);
  const std::vector<std::string> names = {"Ann", "Bob", "Cid"};
  for (size_t i = 0; i < names.size(); ++i) {
    Fund(names[i], C(1000));
    Sit(*t, static_cast<int>(i) + 1, names[i], C(500));
  }
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::string badText;
  std::thread viewer([&] {
    while (!done.load()) {
      const std::string p = t->GetTablePacket();
      if (p.empty()) continue;  // not built yet
      size_t lines = 0;
      for (size_t at = p.find("\r\n"); at != std::string::npos; at = p.find("\r\n", at + 2))
        ++lines;
      const bool whole = p.rfind("Password=\"No\"\r\nSeats=6\r\n", 0) == 0 && lines == 35 &&
                         p.find("\r\nBoard2=[") != std::string::npos && p.ends_with("]\r\n");
      if (!whole && bad++ == 0) badText = p;
      ++reads;
      std::this_thread::yield();
    }
  });
  PlayHands(t, 5);
  EXPECT_TRUE(WaitUntil([&] { return reads.load() > 0; }));
  done = true;
  viewer.join();
  EXPECT_EQ(bad.load(), 0) << badText;
}

TEST_F(RingHandLoopConcurrencyTest, StudDealsASharedSeventhCardWhenTheDeckRunsShort) {
  TRingGamePtr t = NewTable("Stud8", "Limit Stud", 8);
  t->SetAnte(0);
  std::vector<std::string> names;
  for (int i = 1; i <= 8; ++i) {
    names.push_back("P" + std::to_string(i));
    Fund(names.back(), C(1000));
    Sit(*t, i, names.back(), C(500));
  }
  TBotStyle passive;
  passive.Fold = passive.Raise = 0;
  PlayHands(t, 1, passive, 9);

  const std::vector<std::string> lines =
      FileLines(Globals().DataFolder() + "HandHistory/HH" + t->HHDate() + " Stud8.txt");
  auto river = std::find_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("** River **", 0) == 0; });
  ASSERT_NE(river, lines.end());
  const std::string card = river->substr(13, 2);
  EXPECT_TRUE(std::regex_match(*river, std::regex(R"(\*\* River \*\* \[\S\S\])"))) << *river;
  // Every summary line ends its cards with the shared card.
  int withIt = 0;
  for (const std::string& l : lines)
    if (l.rfind("Seat ", 0) == 0 && l.find(" " + card + "]") != std::string::npos) ++withIt;
  EXPECT_EQ(withIt, 8);
  // The seventh street's hole-card packet carries the seventh card as its third card.
  for (const std::string& p : names) {
    std::vector<std::string> ecards = rec_.Lines("ECards", "@" + p);
    ASSERT_FALSE(ecards.empty()) << p;
    // The next hand may have begun dealing before the table stopped: the first hand's only.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ecards.front(), m, std::regex(R"("Hand":"[^"]*")")));
    const std::string firstHand = m.str();
    std::erase_if(ecards,
                  [&](const std::string& e) { return e.find(firstHand) == std::string::npos; });
    EXPECT_NE(ecards.back().find("\"Card3\":"), std::string::npos) << ecards.back();
    EXPECT_EQ(ecards.back().find("\"Card3\":0,"), std::string::npos) << ecards.back();
  }
  Currency total = 0;
  for (const std::string& p : names) total += Balance(p);
  EXPECT_EQ(total, C(8000));
}

// Mixed Choice, one hand a game: the first chooser picks a game, the second answers with an
// index outside the rotation, the third says nothing; the last two get the proposed game.
TEST_F(RingHandLoopConcurrencyTest, MixedChoiceChooserPicksOrGetsTheProposal) {
  TRingSettings s;
  s.ResetDefaults();
  s.GameID.Value = "Mix";
  s.GameType.Value = "Mixed Choice";
  s.MixedList.Value = "Limit Hold'em, Limit Stud, Limit Razz";
  s.MixedHands.Value = "1";
  s.Seats.Value = "6";
  TRingGamePtr t = TRingGame::Create("Mix", "");
  s.SaveTo(*t);
  ASSERT_TRUE(RingGameList().AddKeyObject("Mix", t));
  t->SetTurnClock(15);
  t->SetAnte(0);
  const std::vector<std::string> names = {"Ann", "Bob", "Cid"};
  for (size_t i = 0; i < names.size(); ++i) {
    Fund(names[i], C(1000));
    Sit(*t, static_cast<int>(i) + 1, names[i], C(500));
  }
  // The choice line fills its placeholder wherever the text names it.
  struct BuiltInBack {
    TLangVar& v;
    std::string text = v.Value(0);
    ~BuiltInBack() { v.SetValue(0, text); }
  } choiceText{LangVar(lkDealerGameChoice)};
  choiceText.v.SetValue(0, "Choice %1% or %1%");
  std::map<std::string, std::string> answer = {{"Ann", "2"}, {"Bob", "7"}};
  rec_.OnMixedChoice = [&](const std::string&, const std::string& player, const std::string& games,
                           int) {
    if (games == "[]" || !answer.count(player)) return;
    EngineCommand c;
    c.Command = "MixedChoice";
    c.Player = player;
    c.Choice = answer[player];
    t->QueueAdd(c);
  };
  PlayHands(t, 3, {}, 5);
  rec_.OnMixedChoice = nullptr;
  const std::string chat = rec_.Text();
  EXPECT_NE(chat.find("\"Text\":\"Choice Ann or Ann\""), std::string::npos);
  EXPECT_EQ(chat.find("%1%"), std::string::npos);

  std::vector<std::string> offers;
  for (const auto& r : rec_.Records())
    if (r.Command == "MixedChoice")
      offers.push_back(r.To + " " + r.Json.substr(r.Json.find("\"Select\"")));
  ASSERT_GE(offers.size(), 6u);
  EXPECT_EQ(offers[0], "@Ann \"Select\":0}");
  EXPECT_EQ(offers[1], "@Ann \"Select\":0}") << "the offer ends with an empty list";
  EXPECT_EQ(offers[2], "@Bob \"Select\":0}");
  EXPECT_EQ(offers[4], "@Cid \"Select\":1}");

  const std::string path = Globals().DataFolder() + "HandHistory/HH" + t->HHDate() + " Mix.txt";
  std::vector<std::string> games;
  for (const std::string& l : FileLines(path))
    if (l.rfind("Game: ", 0) == 0) games.push_back(l);
  ASSERT_GE(games.size(), 3u);
  EXPECT_NE(games[0].find("Razz"), std::string::npos) << games[0];
  EXPECT_NE(games[1].find("Hold'em"), std::string::npos) << games[1];
  EXPECT_NE(games[2].find("Stud"), std::string::npos) << games[2];
  Currency total = 0;
  for (const std::string& p : names) total += Balance(p);
  EXPECT_EQ(total, C(3000));
}

}  // namespace
}  // namespace zr::test
