// A ring table as its players and the operator meet it: the real program, a console and
// player clients over loopback WebSockets, the HTTP API for the table. Also what a seat asks
// of its player: the buy-in's limits, the flags of the seat requests, and the stake a mixed
// table's stud game needs.
#include <functional>
#include <vector>

#include "service/RoomProgram.h"

namespace zr {
namespace {

const std::string kTable = "Table 1";

class RingTableEndToEndTest : public RoomProgramTest {
 protected:
  // The room with the table (a no-limit table unless extra, more API parameters of
  // RingGamesAdd, says otherwise), and Ann in seat 1 and Bob in seat 2 bought in for 50.
  void TwoAtATable(const std::string& extra = "") {
    ASSERT_EQ(API("Command=RingGamesAdd&Name=Table%201&Seats=6&SmallBlind=1&BigBlind=2&"
                  "BuyInMin=20&BuyInMax=200&BuyInDef=100&TurnClock=60" +
                  extra),
              "Result=Ok");
    ASSERT_EQ(API("Command=RingGamesOnline&Name=Table%201"), "Result=Ok");
    ASSERT_NO_FATAL_FAILURE(ConnectTwo(c_["Ann"], "Ann", c_["Bob"], "Bob"));
    int seat = 0;
    for (auto& [name, ws] : c_) {
      ASSERT_EQ(API("Command=AccountsIncBalance&Player=" + name + "&Amount=100"),
                "Result=Ok\r\nBalance=100\r\n");
      Request(*ws, "OpenTable", {{"Table", kTable}, {"Type", "R"}});
      Request(*ws, "RequestSeat", {{"Table", kTable}, {"Type", "R"}, {"Seat", IntToStr(++seat)}});
      Request(*ws, "RSVP",
              {{"Table", kTable}, {"Type", "R"}, {"BuyIn", "50"}, {"AutoRebuy", "No"}});
    }
  }
  void Click(const std::string& player, const std::string& button) {
    Request(*c_[player], "Button",
            {{"Table", kTable}, {"Type", "R"}, {"Button", button}, {"Amount", ""}});
  }
  // Reads both players' packets, clicking "Ready" or "Start" where offered, until found
  // answers true for one (player, packet); answers that player, empty when none came.
  std::string Until(const std::function<bool(const std::string&, const std::string&)>& found,
                    std::string& packet, int limitMs = 60000) {
    for (auto until = Clock::now() + std::chrono::milliseconds(limitMs); Clock::now() < until;)
      for (auto& [name, ws] : c_) {
        const std::string t = ws->Next(50);
        if (t.empty()) continue;
        const std::string b2 = Field(t, "Button2");
        if (Field(t, "Command") == "Buttons" && (b2 == "Ready" || b2 == "Start")) Click(name, b2);
        if (found(name, t)) {
          packet = t;
          return name;
        }
      }
    return {};
  }
  // The next betting turn's buttons and whose they are.
  std::string NextTurn(std::string& buttons) {
    return Until(
        [](const std::string&, const std::string& t) {
          return Field(t, "Command") == "Buttons" && Field(t, "Button1") == "Fold";
        },
        buttons);
  }
  // The hand-history files' text once one holds every wanted line (a hand reaches its file
  // whole, at its end), else what they hold when the time is up.
  std::string HandHistoryWith(std::initializer_list<std::string> wanted) {
    std::string text;
    for (auto until = Clock::now() + 60s; Clock::now() < until;
         std::this_thread::sleep_for(200ms)) {
      text.clear();
      for (const auto& e : fs::recursive_directory_iterator(dir_ + "/data"))
        if (e.is_regular_file() && e.path().string().find("HandHistory") != std::string::npos) {
          std::ifstream in(e.path());
          std::stringstream all;
          all << in.rdbuf();
          text += all.str();
        }
      bool all = true;
      for (const std::string& w : wanted) all &= text.find(w) != std::string::npos;
      if (all) break;
    }
    return text;
  }

  std::map<std::string, std::unique_ptr<WSClient>> c_;
};

// A "Check" while a call is owed spends nothing and folds nothing: the player's buttons come
// again as they were, and his "Call" then counts.
TEST_F(RingTableEndToEndTest, ACheckWhileACallIsOwedOffersTheButtonsAgain) {
  StartRoom();
  ASSERT_NO_FATAL_FAILURE(TwoAtATable());
  std::string first;
  const std::string who = NextTurn(first);
  ASSERT_FALSE(who.empty()) << "no turn came";
  ASSERT_EQ(Field(first, "Button2"), "Call") << "heads up, the small blind owes 1: " << first;
  Click(who, "Check");
  ASSERT_NO_FATAL_FAILURE(ExpectButtonsAgain(*c_[who], first, "Check"));

  Click(who, "Call");
  std::string next;
  const std::string other = NextTurn(next);
  EXPECT_NE(other, who);
  EXPECT_EQ(Field(next, "Button2"), "Check") << "the big blind, called: " << next;
}

// A "Raise" where none is offered (he can only call an all-in for his whole stack) spends
// nothing and folds nothing: his buttons come again, and his "Fold" then counts.
TEST_F(RingTableEndToEndTest, ARaiseWhereNoneIsOfferedOffersTheButtonsAgain) {
  StartRoom();
  ASSERT_NO_FATAL_FAILURE(TwoAtATable());
  std::string first;
  const std::string opener = NextTurn(first);
  ASSERT_FALSE(opener.empty()) << "no turn came";
  Request(*c_[opener], "Button",
          {{"Table", kTable}, {"Type", "R"}, {"Button", "Raise"}, {"Amount", "1000"}});
  std::string facing;
  const std::string other = NextTurn(facing);
  ASSERT_FALSE(other.empty()) << "no turn after the raise";
  ASSERT_NE(other, opener);
  ASSERT_EQ(Field(facing, "Button3"), "") << "equal stacks, all in: no raise is offered";
  Request(*c_[other], "Button",
          {{"Table", kTable}, {"Type", "R"}, {"Button", "Raise"}, {"Amount", "20"}});
  ASSERT_NO_FATAL_FAILURE(ExpectButtonsAgain(*c_[other], facing, "Raise"));
  Click(other, "Fold");
  EXPECT_FALSE(ExpectWith(*c_[other], "FoldCards", "Table", kTable, 20000).empty());
}

// A player who ticks "Run it twice" shows it to everyone at the table.
TEST_F(RingTableEndToEndTest, TickingRunItTwiceReachesTheViewers) {
  StartRoom();
  ASSERT_NO_FATAL_FAILURE(TwoAtATable("&RunItTwice=Yes"));
  std::string buttons;
  ASSERT_FALSE(NextTurn(buttons).empty()) << "no hand began";
  Request(*c_["Ann"], "RunItTwice", {{"Table", kTable}, {"Type", "R"}, {"Checked", "Yes"}});
  const std::string seen = ExpectWith(*c_["Bob"], "RunItTwice", "Table", kTable);
  EXPECT_NE(seen.find(R"("Seats":["Yes","No","No","No","No","No"])"), std::string::npos) << seen;
}

// With HistoryChat and LogAdminChat on, the administrator's lines from the console and the
// API reach the players as plain chat and the table's hand history.
TEST_F(RingTableEndToEndTest, AnAdministratorsTableChatReachesTheHandHistory) {
  StartRoom();
  Set("HistoryChat", "Yes");
  Set("LogAdminChat", "Yes");
  ASSERT_NO_FATAL_FAILURE(TwoAtATable());
  std::string buttons;
  const std::string who = NextTurn(buttons);
  ASSERT_FALSE(who.empty()) << "no hand began";
  Cmd("RingGamesMessage", R"("Message":"from the console","Tables":["Table 1"])");
  ASSERT_EQ(API("Command=RingGamesMessage&Name=Table%201&Message=from%20the%20API"), "Result=Ok");
  // The console and the API are served on their own connections: the lines may come in
  // either order.
  std::map<std::string, std::string> heard;
  for (auto until = Clock::now() + 30s; heard.size() < 2 && Clock::now() < until;) {
    const std::string t = c_["Bob"]->Next(500);
    if (Field(t, "Command") == "Chat" && Field(t, "Text").rfind("from the ", 0) == 0)
      heard[Field(t, "Text")] = t;
  }
  for (const char* text : {"from the console", "from the API"}) {
    const std::string chat = heard[text];
    ASSERT_FALSE(chat.empty()) << text;
    EXPECT_EQ(Field(chat, "Player"), "Administrator") << chat;
    EXPECT_EQ(Field(chat, "Chips"), "No") << chat;
  }
  Click(who, "Fold");  // the hand ends and reaches its file
  const std::string history =
      HandHistoryWith({"Administrator: \"from the console\"", "Administrator: \"from the API\""});
  EXPECT_NE(history.find("Administrator: \"from the console\""), std::string::npos) << history;
  EXPECT_NE(history.find("Administrator: \"from the API\""), std::string::npos) << history;
}

// The game-choice text fills its placeholder wherever the text names it.
TEST_F(RingTableEndToEndTest, TheGameChoiceLineNamesTheChooserAtEveryPlace) {
  StartRoom();
  Cmd("LanguageEdit", R"("Key":"DealerGameChoice","Language":"0","Value":"Choice %1% or %1%")");
  const std::string update = console_->Expect("LanguageUpdate");
  ASSERT_NE(update.find("DealerGameChoice"), std::string::npos) << update;
  ASSERT_NO_FATAL_FAILURE(TwoAtATable(
      "&Game=Mixed%20Choice&MixedList=No%20Limit%20Hold'em,%20Pot%20Limit%20Omaha&MixedHands=1"));
  std::string chat;
  Until(
      [](const std::string& name, const std::string& t) {
        return name == "Bob" && Field(t, "Command") == "Chat" &&
               Field(t, "Text").rfind("Choice ", 0) == 0;
      },
      chat);
  const std::string text = Field(chat, "Text");
  EXPECT_TRUE(text == "Choice Ann or Ann" || text == "Choice Bob or Bob") << chat;
}

// ---- what a seat asks of its player ----

class SeatRulesEndToEndTest : public RoomProgramTest {
 protected:
  // The room with the table (API parameters of RingGamesAdd after the name).
  void OpenRoom(const std::string& table) {
    StartRoom();
    ASSERT_EQ(API("Command=RingGamesAdd&Name=Table%201&Seats=6&" + table), "Result=Ok");
    ASSERT_EQ(API("Command=RingGamesOnline&Name=Table%201"), "Result=Ok");
  }
  // A player logged in as a new account with 100 in it, the table open in his window.
  WSClient& Player(const std::string& name) {
    std::unique_ptr<WSClient>& c = c_[name];
    c = Connect("/");
    EXPECT_TRUE(c && c->upgraded);
    PlayerLogin(*c, name, "pc-" + AsciiLower(name));
    EXPECT_EQ(API("Command=AccountsIncBalance&Player=" + name + "&Amount=100"),
              "Result=Ok\r\nBalance=100\r\n");
    At(*c, "OpenTable");
    return *c;
  }
  void At(WSClient& c, const std::string& request,
          std::initializer_list<std::pair<std::string, std::string>> fields = {}) {
    std::string json = "{\"Response\":" + JSONString(request) + ",\"ID\":" + JSONString(ids_[&c]) +
                       ",\"PNum\":\"" + std::to_string(pnum_[&c]++) +
                       "\",\"Table\":" + JSONString(kTable) + ",\"Type\":\"R\"";
    for (const auto& [n, v] : fields) json += "," + JSONString(n) + ":" + JSONString(v);
    c.Send(json + "}");
  }
  // The packets up to and including the first with that command (all read when none
  // comes within the time).
  static std::vector<std::string> ReadUntil(WSClient& c, const std::string& command,
                                            int limitMs = 30000) {
    std::vector<std::string> seen;
    for (auto until = Clock::now() + std::chrono::milliseconds(limitMs); Clock::now() < until;) {
      const std::string t = c.Next(500);
      if (t.empty()) continue;
      seen.push_back(t);
      if (Field(t, "Command") == command) break;
    }
    return seen;
  }
  static std::string Texts(const std::vector<std::string>& packets, const std::string& command) {
    std::string out;
    for (const std::string& t : packets)
      if (Field(t, "Command") == command) out += Field(t, "Text") + "\n";
    return out;
  }

  std::map<std::string, std::unique_ptr<WSClient>> c_;
};

// A buy-in outside the table's limits frees the seat and names the limit, and takes nothing
// from the account; a buy-in of 0 (he declines the seat) frees it without a word.
TEST_F(SeatRulesEndToEndTest, ABuyInOutsideTheLimitsNamesTheLimitAndTakesNothing) {
  OpenRoom("SmallBlind=1&BigBlind=2&BuyInMin=20&BuyInMax=200&BuyInDef=100");
  WSClient& ann = Player("Ann");
  const std::string before = Balance("Ann");
  struct Case {
    const char* buyIn;
    const char* said;  // the message's text, "" for none
  } cases[] = {
      {"0", ""},
      {"10", "Minimum buy-in at this table is 20"},
      {"19.99", "Minimum buy-in at this table is 20"},
      {"1000000000000000", "Maximum buy-in at this table is 200"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.buyIn);
    At(ann, "RequestSeat", {{"Seat", "1"}});
    ASSERT_FALSE(ExpectWith(ann, "Invite", "Table", kTable).empty()) << "the seat is free again";
    At(ann, "RSVP", {{"BuyIn", k.buyIn}, {"AutoRebuy", "No"}});
    // The seat is free again when a new request is invited; no message came meanwhile but
    // the one named.
    At(ann, "RequestSeat", {{"Seat", "1"}});
    const std::vector<std::string> seen = ReadUntil(ann, "Invite");
    ASSERT_FALSE(seen.empty());
    ASSERT_EQ(Field(seen.back(), "Command"), "Invite");
    EXPECT_EQ(Texts(seen, "Message"), *k.said ? std::string(k.said) + "\n" : "");
    At(ann, "RSVP", {{"BuyIn", "0"}});
    EXPECT_EQ(Balance("Ann"), before);
  }
  // Within the limits he sits.
  At(ann, "RequestSeat", {{"Seat", "1"}});
  ASSERT_FALSE(ExpectWith(ann, "Invite", "Table", kTable).empty());
  At(ann, "RSVP", {{"BuyIn", "50"}, {"AutoRebuy", "No"}});
  ASSERT_FALSE(ExpectWith(ann, "TablesSitting", "Command", "TablesSitting").empty());
  EXPECT_EQ(Balance("Ann"), "50");
}

// Seat requests read their flags as the table does: run it twice "yes" or "no" in any
// letter case; an AddChips whose AutoRebuy is not exactly "Yes" still buys its chips.
TEST_F(SeatRulesEndToEndTest, SeatFlagsInAnyCaseReachTheTable) {
  OpenRoom("SmallBlind=1&BigBlind=2&BuyInMin=20&BuyInMax=200&BuyInDef=100&RunItTwice=Yes");
  WSClient& ann = Player("Ann");
  At(ann, "RequestSeat", {{"Seat", "1"}});
  ASSERT_FALSE(ExpectWith(ann, "Invite", "Table", kTable).empty());
  At(ann, "RSVP", {{"BuyIn", "50"}, {"AutoRebuy", "No"}});
  ASSERT_FALSE(ExpectWith(ann, "TablesSitting", "Command", "TablesSitting").empty());
  struct Case {
    const char* checked;
    const char* first;  // seat 1's box as the viewers see it
  } cases[] = {{"yes", "Yes"}, {"NO", "No"}, {"YES", "Yes"}, {"maybe", "No"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.checked);
    At(ann, "RunItTwice", {{"Checked", k.checked}});
    const std::string flags = ExpectWith(ann, "RunItTwice", "Table", kTable);
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags.find(std::string(R"("Seats":[")") + k.first + "\""), std::string::npos)
        << flags;
  }
  // Alone at the table he holds no cards: the chips are bought at once.
  At(ann, "AddChips", {{"Amount", "30"}, {"AutoRebuy", "yes"}});
  std::string chips;
  for (auto until = Clock::now() + 30s; Clock::now() < until && Field(chips, "Chips") != "80";)
    chips = ExpectWith(ann, "ActionChips", "Seat", "1");
  EXPECT_EQ(Field(chips, "Chips"), "80") << chips;
  EXPECT_EQ(Balance("Ann"), "20");
}

// A mixed table dealing Limit Stud (ante 1, bring-in 2, small bet 10): a stack of 8 covers
// the ante and the bring-in but not the small bet, so its player sits out and "Ready" keeps
// him out.
TEST_F(SeatRulesEndToEndTest, AMixedTablesStudGameNeedsTheSmallBet) {
  OpenRoom(
      "Game=Mixed&MixedList=Limit%20Stud,%20Limit%20Razz&MixedHands=50&Ante=1&BringIn=2&"
      "SmallBet=10&BigBet=20&BuyInMin=5&BuyInMax=200&BuyInDef=50&TurnClock=60");
  const std::pair<const char*, const char*> seats[] = {{"Cat", "8"}, {"Ann", "50"}, {"Bob", "50"}};
  int seat = 0;
  for (const auto& [name, buyIn] : seats) {
    WSClient& c = Player(name);
    At(c, "RequestSeat", {{"Seat", IntToStr(++seat)}});
    ASSERT_FALSE(ExpectWith(c, "Invite", "Table", kTable).empty()) << name;
    At(c, "RSVP", {{"BuyIn", buyIn}, {"AutoRebuy", "No"}});
  }
  const std::string deal = ExpectWith(*c_["Ann"], "Deal", "Table", kTable, 60000);
  ASSERT_FALSE(deal.empty()) << "no hand was dealt";
  EXPECT_EQ(Field(deal, "Seats"), "23") << "Cat (seat 1, 8 chips) sits the hand out";
  WSClient& cat = *c_["Cat"];
  const std::string ready = ExpectWith(cat, "Buttons", "Button2", "Ready");
  ASSERT_FALSE(ready.empty()) << "Cat is offered Ready";
  EXPECT_EQ(Field(ready, "Button1"), "") << "no Wait at stud";
  At(cat, "Button", {{"Button", "Ready"}, {"Amount", ""}});
  const std::vector<std::string> seen = ReadUntil(cat, "Message");
  EXPECT_EQ(Texts(seen, "Message"),
            "You do not have enough chips to play. Click the Chips icon to add more chips.\n");
}

}  // namespace
}  // namespace zr
