#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "accounts/AccountsStore.h"
#include "accounts/CrashLists.h"
#include "support/Amounts.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyCrashLists.h"

namespace zr::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class TourneyCrashListsTest : public TournamentTest {
 protected:
  TTournamentPtr Tourney() {
    TTournamentPtr t = NewTournament("Night/Cup");
    t->SetPrimaryCurrency(true);
    t->SetBuyIn(C(10));
    t->SetEntryFee(C(1));
    t->SetRebuyFee(Cents(50));
    t->SetTicket("T1");
    t->SetTicketRequired(false);
    t->SetTicketFunded(false);
    WriteGuard g(t->Lock());
    t->MinPrize = kCurrencyUnit;
    return t;
  }
  static TTourneyPlayer& AddPlayer(TTournament& t, std::string name, bool ticket = false,
                                   int rebuys = 0, int addOns = 0, Currency ownBounty = 0) {
    WriteGuard g(t.Lock());
    auto p = std::make_unique<TTourneyPlayer>();
    p->Player = std::move(name);
    p->PaidTicket = ticket;
    p->RebuyCount = rebuys;
    p->AddOnCount = addOns;
    p->OwnBounty = ownBounty;
    t.PlayerList.push_back(std::move(p));
    return *t.PlayerList.back();
  }
};

TEST_F(TourneyCrashListsTest, FileNamesCarryTypeCurrencyAndEscapedName) {
  EXPECT_EQ(TourneyCrashFile("TReg", "Night/Cup", true),
            CrashProtectFolder() + "TReg-P-Night%2FCup.dat");
  EXPECT_EQ(TourneyCrashFile("TRun", "a:b", false), CrashProtectFolder() + "TRun-S-a%3Ab.dat");
}

TEST_F(TourneyCrashListsTest, RegistrationValues) {
  TTournamentPtr t = Tourney();
  struct Case {
    bool paid, ticketUsed;
    const char* value;
  } cases[] = {
      {true, false, "10+1"},
      {false, true,
       "0+0|T1"},  // a ticket entrant of a tournament that neither requires nor funds it
      {true, true, "10+1|T1"},
      {false, false, "0+0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CrashRegValue(*t, c.paid, c.ticketUsed), c.value) << c.value;
  // Money goes in with the ticket only when the ticket is required and not funded.
  EXPECT_TRUE(PaidMoneyEntry(false, false, false));
  EXPECT_FALSE(PaidMoneyEntry(true, false, false));
  EXPECT_FALSE(PaidMoneyEntry(true, true, true));
  EXPECT_TRUE(PaidMoneyEntry(true, true, false));
}

TEST_F(TourneyCrashListsTest, RegistrationFileIsWrittenWholeAndRemovedWhenEmpty) {
  TTournamentPtr t = Tourney();
  {
    WriteGuard g(t->Lock());
    t->CrashRegList.Add("Ann=" + CrashRegValue(*t, true, false));
    t->CrashRegList.Add("Ben=" + CrashRegValue(*t, false, true));
  }
  SaveCrashRegList(*t);
  const std::string path = TourneyCrashFile("TReg", "Night/Cup", true);
  EXPECT_EQ(t->CrashRegFile, path);
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "Ann=10+1\r\nBen=0+0|T1\r\n");
  EXPECT_FALSE(std::filesystem::exists(CrashListTempPath(path)));
  {
    WriteGuard g(t->Lock());
    t->CrashRegList.Clear();
  }
  SaveCrashRegList(*t);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// With n players left each line carries the aborted run's share of the first n prizes and
// their own bounties (never more in all than they hold); the fees are the rebuy and add-on fees
// plus the entry fee of a money entry.
TEST_F(TourneyCrashListsTest, RunLinesShareAndFees) {
  TTournamentPtr t = Tourney();
  {
    WriteGuard g(t->Lock());
    t->Prizes[1] = C(50);
    t->Prizes[2] = C(30);
    t->Prizes[3] = C(20);
    t->Prizes[4] = C(7);  // not counted with three players left
  }
  AddPlayer(*t, "Ann", false, 2, 1, Cents(250));
  AddPlayer(*t, "Ben", true, 0, 0, Cents(250));
  AddPlayer(*t, "Cid", false, 0, 0, Cents(250));
  // (100 + 7.50) = 107.5 units -> 108 (half to even) div 3 = 36, but 3 x 36 would pay
  // 0.50 more than the 107.50 held: 35, as the aborted run pays.
  EXPECT_EQ(CrashRunShare(*t), C(35));
  EXPECT_EQ(CrashRunLines(*t).Text(),
            "Ann=35+2.50\r\n"  // 0.50 x 3 + the entry fee
            "Ben=35+0|T1\r\n"  // an unpaid ticket entrant
            "Cid=35+1\r\n");

  t->SetTicketRequired(true);  // a required, unfunded ticket comes with the money entry
  EXPECT_EQ(CrashRunLines(*t)[1], "Ben=35+1|T1");

  {
    WriteGuard g(t->Lock());
    t->MinPrize = Cents(1);
  }
  // 107.50 in cents div 3 = 35.83.
  EXPECT_EQ(CrashRunShare(*t), Cents(3583));
}

TEST_F(TourneyCrashListsTest, RunFileFollowsThePlayersAndGoesWithTheLast) {
  TTournamentPtr t = Tourney();
  {
    WriteGuard g(t->Lock());
    t->Prizes[1] = C(20);
    t->Prizes[2] = C(10);
  }
  AddPlayer(*t, "Ann");
  AddPlayer(*t, "Ben");
  SaveCrashRunList(*t);
  const std::string path = TourneyCrashFile("TRun", "Night/Cup", true);
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "Ann=15+1\r\nBen=15+1\r\n");
  {
    WriteGuard g(t->Lock());
    t->PlayerList.pop_back();
  }
  SaveCrashRunList(*t);
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "Ann=20+1\r\n");
  {
    WriteGuard g(t->Lock());
    t->PlayerList.clear();
  }
  SaveCrashRunList(*t);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TourneyCrashListsTest, CrashRecoveryOffWritesAndDeletesNothing) {
  TTournamentPtr t = Tourney();
  AddPlayer(*t, "Ann");
  {
    WriteGuard g(t->Lock());
    t->CrashRegList.Add("Ann=10+1");
  }
  const std::string reg = TourneyCrashFile("TReg", "Night/Cup", true);
  const std::string run = TourneyCrashFile("TRun", "Night/Cup", true);
  {
    ScopedSetting off(vtCrashRecovery, "No");
    SaveCrashRegList(*t);
    SaveCrashRunList(*t);
    EXPECT_FALSE(std::filesystem::exists(reg));
    EXPECT_FALSE(std::filesystem::exists(run));
  }
  SaveCrashRegList(*t);
  SaveCrashRunList(*t);
  ASSERT_TRUE(std::filesystem::exists(reg));
  ASSERT_TRUE(std::filesystem::exists(run));
  {
    ScopedSetting off(vtCrashRecovery, "No");
    {
      WriteGuard g(t->Lock());
      t->PlayerList.clear();
      t->CrashRegList.Clear();
    }
    SaveCrashRegList(*t);
    SaveCrashRunList(*t);
    EXPECT_TRUE(std::filesystem::exists(reg));
    EXPECT_TRUE(std::filesystem::exists(run));
    // The whole-list unregistration and an aborted payout remove them whatever the setting.
    DeleteCrashRegList(*t);
    DeleteCrashRunList(*t);
  }
  EXPECT_FALSE(std::filesystem::exists(reg));
  EXPECT_FALSE(std::filesystem::exists(run));
}

// With Accounts.db loaded the list is stored with the money step and the file follows the
// commit, as the ring tables' lists do.
TEST_F(TourneyCrashListsTest, WithTheStoreTheFileFollowsTheCommit) {
  LoadStore();
  TTournamentPtr t = Tourney();
  {
    WriteGuard g(t->Lock());
    t->CrashRegList.Add("Ann=10+1");
  }
  const std::string reg = TourneyCrashFile("TReg", "Night/Cup", true);
  {
    TMoneyStep step;
    SaveCrashRegList(*t);
  }
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_EQ(ReadAll(reg),
            "\xEF\xBB\xBF"
            "Ann=10+1\r\n");
  DeleteCrashRegList(*t);
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_FALSE(std::filesystem::exists(reg));
}

}  // namespace
}  // namespace zr::test
