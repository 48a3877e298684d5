// The tournament's crash-protection lists as the crash recovery reads them at the next
// start: registrants get back exactly what they paid, players still in a run their share of
// what is left to win plus their fees, and the house gives up the same money.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountTestSupport.h"
#include "accounts/AccountsStore.h"
#include "accounts/CrashLists.h"
#include "foundation/Money.h"
#include "service/CrashRecovery.h"
#include "support/Amounts.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"
#include "tournaments/TourneyCrashLists.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

class TourneyCrashRecoveryTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    LoadStore();
    TTrnySettings s;
    s.ResetDefaults();
    s.GameID.Value = "Cup/1";
    t_ = TTournament::Create("Cup/1", "");
    s.SaveTo(*t_);
    t_->SetPrimaryCurrency(true);
    t_->SetBuyIn(C(10));
    t_->SetEntryFee(C(1));
    t_->SetTicket("Seat");
    t_->SetTicketRequired(false);
    t_->SetTicketFunded(false);
    WriteGuard g(t_->Lock());
    t_->MinPrize = kCurrencyUnit;
  }

  // A registration as the director books it: the debit, the house bookings and the refund
  // line in one money step, the tournament's lock taken inside it.
  void Register(TAccountData& a, bool withTicket) {
    TMoneyStep step;
    WriteGuard g(t_->Lock());
    if (!withTicket) {
      ASSERT_EQ(a.DecBalance(C(11), "Cup/1 register", negSkip), C(11));
      HouseAccounts().IncTourneyBalance(C(10), a.Player() + " registers");
      HouseAccounts().IncFeeBalance(C(1), a.Player() + " fee");
    }
    t_->CrashRegList.Add(a.Player() + "=" + CrashRegValue(*t_, !withTicket, withTicket));
    a.SaveAccount();
    SaveCrashRegList(*t_);
  }

  TTournamentPtr t_;
};

TEST_F(TourneyCrashRecoveryTest, RegistrantsGetBackWhatTheyPaid) {
  auto ann = AddAccount("Ann", C(100));
  auto ben = AddAccount("Ben", C(100));
  ann->SaveAccount();
  ben->SaveAccount();
  const Currency total = HouseAccounts().BooksTotal(true);
  Register(*ann, false);
  Register(*ben, true);
  ASSERT_TRUE(AccountsManager().Flush());
  ASSERT_TRUE(fs::exists(TourneyCrashFile("TReg", "Cup/1", true)));

  EXPECT_EQ(CrashRecovery(), 2);
  EXPECT_EQ(ann->Balance(), C(100));
  EXPECT_EQ(ben->Balance(), C(100));
  EXPECT_EQ(ben->HasTicket("Seat"), 1);  // the ticket his entry used comes back
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), 0);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), total);
  EXPECT_FALSE(fs::exists(TourneyCrashFile("TReg", "Cup/1", true)));
}

// Three paid entries (pool 30 paying 20 and 10); the third player busts out with no prize,
// then the process dies: the two left share the 30 still in the house and get their fees.
TEST_F(TourneyCrashRecoveryTest, PlayersLeftShareWhatRemainsToBePaid) {
  std::vector<std::shared_ptr<TAccountData>> accounts;
  for (const char* name : {"Ann", "Ben", "Cid"}) {
    accounts.push_back(AddAccount(name, C(100)));
    accounts.back()->SaveAccount();
  }
  const Currency total = HouseAccounts().BooksTotal(true);
  for (auto& a : accounts) Register(*a, false);
  {
    TMoneyStep step;
    WriteGuard g(t_->Lock());
    t_->Prizes[1] = C(20);
    t_->Prizes[2] = C(10);
    for (auto& a : accounts) {
      auto p = std::make_unique<TTourneyPlayer>();
      p->Player = a->Player();
      t_->PlayerList.push_back(std::move(p));
    }
    t_->CrashRegList.Clear();
    SaveCrashRegList(*t_);
    SaveCrashRunList(*t_);
  }
  ASSERT_TRUE(AccountsManager().Flush());
  EXPECT_FALSE(fs::exists(TourneyCrashFile("TReg", "Cup/1", true)));
  {
    TMoneyStep step;
    WriteGuard g(t_->Lock());
    t_->PlayerList.pop_back();  // Cid out in third place, which pays nothing
    SaveCrashRunList(*t_);
  }
  ASSERT_TRUE(AccountsManager().Flush());

  EXPECT_EQ(CrashRecovery(), 2);
  EXPECT_EQ(accounts[0]->Balance(), C(105));  // 100 - 11 + 15 + 1
  EXPECT_EQ(accounts[1]->Balance(), C(105));
  EXPECT_EQ(accounts[2]->Balance(), C(89));
  EXPECT_EQ(HouseAccounts().TourneyBalance(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance(), C(1));  // the fee of the player who finished
  EXPECT_EQ(HouseAccounts().BooksTotal(true), total);
}

}  // namespace
}  // namespace zr::test
