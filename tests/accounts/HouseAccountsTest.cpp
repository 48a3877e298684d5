#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "accounts/AccountTestSupport.h"
#include "accounts/Accounts.h"
#include "accounts/HouseAccounts.h"
#include "foundation/Money.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

using HouseAccountsTest = AccountsTest;

std::vector<std::pair<std::string, std::string>> HouseRecords() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const AccountWriteRecord& r : AccountsManager().QueueSnapshot()) {
    EXPECT_EQ(r.Kind, "HouseUpdate");
    if (r.Values.size() == 2) out.emplace_back(r.Values[0], r.Values[1]);
  }
  return out;
}

TEST_F(HouseAccountsTest, IncrementAndSetTexts) {
  LoadStore();
  THouseAccounts& h = HouseAccounts();
  AccountsManager().LockDatabase(true);
  struct {
    THouseBalance b;
    bool set;
    int64_t start, amount, result;
    const char* event;
    const char* stored;
  } const cases[] = {
      {hbRing, false, 100, -25, 75, "Ring -25 balance 75 (T1)", "75"},
      {hbRake, true, 40, 0, -40, "Rake account set balance 0 net -40 (T1)", "0"},
      {hbMaster, false, 0, 0, 0, "Master +0 balance 0 (T1)", "0"},
      {hbMaster2, true, 5, 5, 0, "Master set balance2 5 net +0 (T1)", "5"},
      {hbRing2, false, 0, 3, 3, "Ring2 +3 balance 3 (T1)", "3"},
      {hbRake2, false, 1, 1, 2, "Rake2 +1 balance 2 (T1)", "2"},
      {hbTourney, true, 0, 9, 9, "Tourney set balance 9 net +9 (T1)", "9"},
      {hbTourney2, false, 2, -4, -2, "Tourney2 -4 balance -2 (T1)", "-2"},
      {hbFee, true, 0, -1, -1, "Entry Fee set balance -1 net -1 (T1)", "-1"},
      {hbFee2, false, 0, 7, 7, "Entry Fee2 +7 balance 7 (T1)", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    h.SetBalance(c.b, C(c.start), "setup");
    ClearRecorders();
    const auto before = AccountsManager().QueueCount();
    EXPECT_EQ(c.set ? h.SetBalance(c.b, C(c.amount), "T1") : h.IncBalance(c.b, C(c.amount), "T1"),
              C(c.result));
    EXPECT_EQ(Events(), std::vector<std::string>{std::string("House|") + c.event});
    auto recs = HouseRecords();
    EXPECT_EQ(recs.size(), static_cast<size_t>(before)) << "the setup's waiting record took it";
    const std::string row = HouseRowName(c.b);
    std::vector<std::string> rowValues;
    for (const auto& [name, value] : recs)
      if (name == row) rowValues.push_back(value);
    EXPECT_EQ(rowValues, std::vector<std::string>{c.stored});
  }
  AccountsManager().LockDatabase(false);
}

TEST_F(HouseAccountsTest, RunningNumbersAndPlayerBalances) {
  LoadStore();
  THouseAccounts& h = HouseAccounts();
  AccountsManager().LockDatabase(true);
  EXPECT_EQ(h.NextHandNumber(), 1);
  EXPECT_EQ(h.NextHandNumber(), 2);
  EXPECT_EQ(h.NextTourneyNumber(), 1);
  h.IncPlayerBalance(C(5));
  h.SetPlayerBalance2(C(9));
  EXPECT_EQ(HouseRecords(), (std::vector<std::pair<std::string, std::string>>{
                                {"LastHandNumber", "2"}, {"LastTournamentNumber", "1"}}))
      << "the waiting hand number took the second; player balances are never stored";
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(h.PlayerBalance(), C(5));
  EXPECT_EQ(h.PlayerBalance2(), C(9));
  AccountsManager().LockDatabase(false);
}

TEST_F(HouseAccountsTest, LoadRowsDefaultsMissingOrUnreadableToZero) {
  THouseAccounts h;
  TStringList rows;
  rows.AddPair("MasterAccount", "12.5");
  rows.AddPair("RingAccount2", "junk");
  rows.AddPair("LastHandNumber", "41");
  rows.AddPair("LastTournamentNumber", "x");
  h.SetPlayerBalance(C(3));
  h.LoadRows(rows);
  EXPECT_EQ(h.MasterBalance(), 125000);
  EXPECT_EQ(h.RingBalance2(), 0);
  EXPECT_EQ(h.RakeBalance2(), 0);
  EXPECT_EQ(h.PlayerBalance(), C(3)) << "left as it was";
  EXPECT_EQ(h.TourneyNumber(), 0);
  EXPECT_EQ(h.HandNumber(), 41);
}

// Tables, tournaments and the console move money concurrently. The books must balance at
// the end, and the newest value of every row must be what Accounts.db keeps.
using HouseAccountsConcurrencyTest = AccountsTest;

TEST_F(HouseAccountsConcurrencyTest, BooksBalanceAndStoreKeepsNewest) {
  LoadStore();
  constexpr int kPlayers = 12;
  std::vector<std::shared_ptr<TAccountData>> accts;
  for (int i = 0; i < kPlayers; ++i) {
    auto a = AddAccount("P" + std::to_string(i));
    a->SetBalance(C(100), "Admin");
    HouseAccounts().IncMasterBalance(-C(100), "Admin");
    a->SaveAccount();
    accts.push_back(a);
  }
  std::atomic<int> hands{0};
  auto worker = [&](unsigned seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 400; ++n) {
      auto& a = *accts[rng() % kPlayers];
      const Currency amt = static_cast<Currency>(rng() % 5000) * 100;
      const bool primary = rng() % 2;
      const TAllowNegative mode = static_cast<TAllowNegative>(rng() % 3);
      switch (rng() % 5) {
        case 0: {  // buy-in to a ring table
          Currency t =
              primary ? a.DecBalance(amt, "buy-in", mode) : a.DecBalance2(amt, "buy-in", mode);
          primary ? HouseAccounts().IncRingBalance(t, "T")
                  : HouseAccounts().IncRingBalance2(t, "T");
          break;
        }
        case 1:  // cash-out
          primary ? HouseAccounts().IncRingBalance(-amt, "T")
                  : HouseAccounts().IncRingBalance2(-amt, "T");
          primary ? a.IncBalance(amt, "cash-out") : a.IncBalance2(amt, "cash-out");
          break;
        case 2: {  // rake leaves the table
          HouseAccounts().IncRingBalance(-amt / 10, "Rake T");
          HouseAccounts().IncRakeBalance(amt / 10, "T");
          HouseAccounts().NextHandNumber();
          ++hands;
          break;
        }
        case 3: {  // tournament entry with fee
          Currency t = a.DecBalance(amt, "Tourney", negSkip);
          HouseAccounts().IncTourneyBalance(t - t / 10, "Sng");
          HouseAccounts().IncFeeBalance(t / 10, "Sng");
          a.IncFees(t / 10);
          break;
        }
        case 4: {  // administrator sets a balance
          Currency net = a.SetBalance2(amt, "Admin");
          HouseAccounts().IncMasterBalance2(-net, "Admin");
          break;
        }
      }
      a.SaveAccount();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t) threads.emplace_back(worker, 1234 + t);
  for (auto& t : threads) t.join();

  Currency sum = 0, sum2 = 0;
  SumAccountBalances(sum, sum2);
  EXPECT_EQ(HouseAccounts().PlayerBalance(), sum);
  EXPECT_EQ(HouseAccounts().PlayerBalance2(), sum2);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), 0)
      << "money only moved between players and the house";
  EXPECT_EQ(HouseAccounts().BooksTotal(false), 0);
  EXPECT_EQ(HouseAccounts().HandNumber(), hands.load());

  std::map<std::string, std::string> want;
  for (int b = 0; b < kHouseBalanceCount; ++b)
    want[HouseRowName(static_cast<THouseBalance>(b))] =
        FormatAmount(HouseAccounts().Balance(static_cast<THouseBalance>(b)));
  want["LastHandNumber"] = std::to_string(hands.load());
  std::map<std::string, std::string> wantBal;
  for (auto& a : accts)
    wantBal[a->Player()] = FormatAmount(a->Balance()) + "/" + FormatAmount(a->Balance2());

  AccountsManager().Stop();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "Accounts.db").c_str(), &db), SQLITE_OK);
  std::map<std::string, std::string> got, gotBal;
  sqlite3_exec(
      db, "SELECT Name, Value FROM House",
      [](void* p, int, char** v, char**) {
        (*static_cast<std::map<std::string, std::string>*>(p))[v[0]] = v[1];
        return 0;
      },
      &got, nullptr);
  sqlite3_exec(
      db, "SELECT Player, Balance, Balance2 FROM Players",
      [](void* p, int, char** v, char**) {
        (*static_cast<std::map<std::string, std::string>*>(p))[v[0]] =
            std::string(v[1]) + "/" + v[2];
        return 0;
      },
      &gotBal, nullptr);
  sqlite3_close(db);
  got.erase("LastTournamentNumber");
  EXPECT_EQ(got, want);
  EXPECT_EQ(gotBal, wantBal);
}

}  // namespace
}  // namespace zr::test
