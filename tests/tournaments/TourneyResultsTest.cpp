#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/DateText.h"
#include "platform/Clock.h"
#include "support/Amounts.h"
#include "tournaments/TRCache.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyResults.h"

namespace zr::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class TourneyResultsTest : public TournamentTest {
 protected:
  // Three players: Carol entered with the ticket and was knocked out first, Bob rebought
  // once, Alice won and took both bounties.
  TTournamentPtr ThreePlayerRun() {
    TTournamentPtr t = NewTournament("Sunday Cup");
    t->SetPrimaryCurrency(true);
    t->SetBuyIn(C(10));
    t->SetEntryFee(C(1));
    t->SetBounty(C(2));
    t->SetPKOBounty(false);
    t->SetPrizeBonus(0);
    t->SetMultiplyBonus("No");
    t->SetMaxRebuys(1);
    t->SetRebuyCost(C(10));
    t->SetRebuyFee(C(1));
    t->SetAddOnChips(0);
    t->SetAutoChop("No");
    t->SetTicket("T1");
    t->SetTourneyNumber(7);
    t->SetEntrants(3);
    t->SetUniques(3);
    t->SetRebuyCount(1);
    WriteGuard g(t->Lock());
    t->TicketPlayers.Add("Carol");
    auto add = [&](std::string name, int place, Currency won, Currency bounties, Currency paid,
                   bool ticket, int rebuys, std::string ko, std::string ticketWon = "") {
      auto p = std::make_unique<TTourneyPlayer>();
      p->Player = std::move(name);
      p->Place = place;
      p->Winnings = won;
      p->Bounties = bounties;
      p->PaidChips = paid;
      p->PaidTicket = ticket;
      p->RebuyCount = rebuys;
      p->KO = std::move(ko);
      p->TicketWon = std::move(ticketWon);
      t->FinishedList.push_back(std::move(p));
    };
    add("Carol", 3, 0, 0, 0, true, 0, "Alice");
    add("Bob", 2, C(10), C(2), C(22), false, 1, "Alice");
    add("Alice", 1, C(30), C(4), C(11), false, 0, "", "T9");
    return t;
  }
};

TEST_F(TourneyResultsTest, BlockLineForLine) {
  TTournamentPtr t = ThreePlayerRun();
  const std::string expected =
      "Tournament=Sunday Cup\r\n"
      "Number=7\r\n"
      "Currency=Primary\r\n"
      "BuyIn=10+1\r\n"
      "Bounty=2\r\n"
      "PrizeBonus=0\r\n"
      "MultiplyBonus=No\r\n"
      "Entrants=3\r\n"
      "Uniques=3\r\n"
      "Late=0\r\n"
      "Tickets=1\r\n"
      "Removed=0\r\n"
      "Rebuys=1\r\n"
      "AddOns=0\r\n"
      "RebuyCost=10+1\r\n"
      "NetBonus=0\r\n"
      "AutoChop=No\r\n"
      "PlayerChop=No\r\n"
      "Start=2026-03-01 12:00:00\r\n"
      "Place3=Carol (0+0) Paid:0+T1 Rebuys:0 KO:Alice\r\n"
      "Place2=Bob (10+2) Paid:22 Rebuys:1 KO:Alice\r\n"
      "Place1=Alice (30+4)(T9) Paid:11 Rebuys:0 KO:\r\n"
      "Stop=2026-03-01 13:30:00\r\n"
      "\r\n";
  EXPECT_EQ(TourneyResultsBlock(*t, "2026-03-01 12:00:00", "2026-03-01 13:30:00", false).Text(),
            expected);
}

TEST_F(TourneyResultsTest, OptionalPartsOfTheLines) {
  TTournamentPtr t = ThreePlayerRun();
  t->SetBounty(C(2));
  t->SetPKOBounty(true);
  t->SetMaxRebuys(0);
  t->SetAddOnChips(1500);
  t->SetPrimaryCurrency(false);
  t->SetICMChopAccepted(true);
  {
    WriteGuard g(t->Lock());
    t->FinishedList[1]->AddOnCount = 1;
  }
  const TStringList b = TourneyResultsBlock(*t, "s", "2026-03-01 13:30:00", true);
  EXPECT_EQ(b.Values("Currency"), "Secondary");
  EXPECT_EQ(b.Values("Bounty"), "2 (PKO)");
  EXPECT_EQ(b.Values("PlayerChop"), "Yes");
  EXPECT_EQ(b.Values("Place2"), "Bob (10+2) Paid:22 AddOn:Yes KO:Alice");
  EXPECT_EQ(b.Values("Place3"), "Carol (0+0) Paid:0+T1 AddOn:No KO:Alice");
  EXPECT_EQ(b.Values("Stop"), "2026-03-01 13:30:00 (Abort)");
  t->SetBounty(0);
  EXPECT_EQ(TourneyResultsBlock(*t, "s", "x", false).Values("Place1"),
            "Alice (30)(T9) Paid:11 AddOn:No KO:");
}

TEST_F(TourneyResultsTest, OneFilePerDayWithOneByteOrderMark) {
  VirtualClock clock(1772366400000LL);  // 2026-03-01 12:00 UTC
  ScopedClock scoped(clock);
  TTournamentPtr t = ThreePlayerRun();
  const std::string day1 = TourneyResultsFile("Sunday Cup", Now());
  WriteTourneyResults(*t, "a", "b", false);
  t->SetTourneyNumber(8);
  WriteTourneyResults(*t, "c", "d", false);
  const std::string text = ReadAll(day1);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(Count(text, "\xEF\xBB\xBF"), 1);
  EXPECT_EQ(Count(text, "Tournament=Sunday Cup\r\n"), 2);
  EXPECT_EQ(Count(text, "\r\n\r\n"), 2);  // each block ends with an empty line
  EXPECT_NE(text.find("Number=7\r\n"), std::string::npos);
  EXPECT_NE(text.find("Number=8\r\n"), std::string::npos);
  EXPECT_EQ(std::filesystem::path(day1).filename().string(),
            "TR" + FormatDateTimeText(10, Now()) + " Sunday Cup.txt");

  clock.Advance(24LL * 3600 * 1000);
  const std::string day2 = TourneyResultsFile("Sunday Cup", Now());
  ASSERT_NE(day1, day2);
  t->SetTourneyNumber(9);
  WriteTourneyResults(*t, "e", "f", false);
  const std::string next = ReadAll(day2);
  EXPECT_EQ(next.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(Count(next, "Tournament="), 1);
  EXPECT_EQ(ReadAll(day1), text);

  // The cache holds each run's whole block under its number.
  const std::string eight = FindTourneyResult("8");
  EXPECT_NE(eight.find("Number=8\r\nCurrency="), std::string::npos);
  EXPECT_NE(eight.find("Start=c\r\n"), std::string::npos);
  EXPECT_TRUE(eight.ends_with("Stop=d\r\n\r\n"));
  EXPECT_NE(FindTourneyResult("9").find("Start=e\r\n"), std::string::npos);
}

TEST_F(TourneyResultsTest, NamesAreEscapedAndTourneySaveOffWritesNothing) {
  TTournamentPtr t = ThreePlayerRun();
  t->SetGameID("Cup: A/B");
  t->SetTourneyNumber(4242);
  {
    ScopedSetting off(vtTourneySave, "No");
    WriteTourneyResults(*t, "a", "b", false);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "TourneyResults"));
    EXPECT_EQ(FindTourneyResult("4242"), "");
  }
  WriteTourneyResults(*t, "a", "b", false);
  const std::string path = TourneyResultsFile("Cup: A/B", Now());
  EXPECT_NE(path.find("Cup%3A A%2FB.txt"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_NE(FindTourneyResult("4242"), "");
}

}  // namespace
}  // namespace zr::test
