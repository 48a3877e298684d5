#include <gtest/gtest.h>

#include "accounts/AccountSettings.h"
#include "accounts/AccountTestSupport.h"
#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "cards/PRNG.h"
#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "support/AccountAnswers.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

using AccountDataTest = AccountsTest;

struct DebitCase {
  int64_t balance, amount;
  TAllowNegative mode;
  int64_t newBalance, taken;
  const char* eventAmount;  // nullptr: nothing logged or recorded
};

// Balances 30, 0 and -20 against amounts 0, 10, 50 and -5 in the three modes. A negZero
// debit never raises a balance at or below zero.
const DebitCase kDebits[] = {
    {30, 0, negAllow, 30, 0, "-0"},      {30, 0, negZero, 30, 0, "-0"},
    {30, 0, negSkip, 30, 0, "-0"},       {30, 10, negAllow, 20, 10, "-10"},
    {30, 10, negZero, 20, 10, "-10"},    {30, 10, negSkip, 20, 10, "-10"},
    {30, 50, negAllow, -20, 50, "-50"},  {30, 50, negZero, 0, 30, "-30"},
    {30, 50, negSkip, 30, 0, "-0"},      {30, -5, negAllow, 30, 0, nullptr},
    {30, -5, negZero, 30, 0, nullptr},   {30, -5, negSkip, 30, 0, nullptr},
    {0, 0, negAllow, 0, 0, "-0"},        {0, 0, negZero, 0, 0, "-0"},
    {0, 0, negSkip, 0, 0, "-0"},         {0, 10, negAllow, -10, 10, "-10"},
    {0, 10, negZero, 0, 0, "-0"},        {0, 10, negSkip, 0, 0, "-0"},
    {0, 50, negAllow, -50, 50, "-50"},   {0, 50, negZero, 0, 0, "-0"},
    {0, 50, negSkip, 0, 0, "-0"},        {0, -5, negAllow, 0, 0, nullptr},
    {0, -5, negZero, 0, 0, nullptr},     {0, -5, negSkip, 0, 0, nullptr},
    {-20, 0, negAllow, -20, 0, "-0"},    {-20, 0, negZero, -20, 0, "-0"},
    {-20, 0, negSkip, -20, 0, "-0"},     {-20, 10, negAllow, -30, 10, "-10"},
    {-20, 10, negZero, -20, 0, "-0"},    {-20, 10, negSkip, -20, 0, "-0"},
    {-20, 50, negAllow, -70, 50, "-50"}, {-20, 50, negZero, -20, 0, "-0"},
    {-20, 50, negSkip, -20, 0, "-0"},    {-20, -5, negAllow, -20, 0, nullptr},
    {-20, -5, negZero, -20, 0, nullptr}, {-20, -5, negSkip, -20, 0, nullptr},
};

TEST_F(AccountDataTest, DebitTableInBothCurrencies) {
  for (bool primary : {true, false}) {
    for (const DebitCase& c : kDebits) {
      SCOPED_TRACE(testing::Message()
                   << (primary ? "primary" : "secondary") << " balance " << c.balance << " amount "
                   << c.amount << " mode " << int(c.mode));
      ClearRecorders();
      AccountList().Clear(true);
      HouseAccounts().SetPlayerBalance(0);
      HouseAccounts().SetPlayerBalance2(0);
      auto a = primary ? AddAccount("Ann", C(c.balance)) : AddAccount("Ann", 0, C(c.balance));
      a->SetModified(false);
      const int guiBefore = AccountsGUIQueue().QueueCount();

      const Currency taken = primary ? a->DecBalance(C(c.amount), "Table 1", c.mode)
                                     : a->DecBalance2(C(c.amount), "Table 1", c.mode);

      EXPECT_EQ(taken, C(c.taken));
      EXPECT_EQ(primary ? a->Balance() : a->Balance2(), C(c.newBalance));
      EXPECT_EQ(primary ? HouseAccounts().PlayerBalance() : HouseAccounts().PlayerBalance2(),
                C(c.newBalance))
          << "the house Player balance follows the account";
      EXPECT_EQ(a->Modified(), c.taken > 0);
      EXPECT_EQ(AccountsGUIQueue().QueueCount() - guiBefore, c.taken > 0 ? 1 : 0);
      std::vector<std::string> events;
      std::vector<Tx> txs;
      if (c.eventAmount) {
        const std::string bal = FormatAmount(C(c.newBalance));
        events.push_back("Account|Ann " + std::string(c.eventAmount) +
                         (primary ? " balance " : " balance2 ") + bal + " (Table 1)");
        txs.push_back(
            {"Ann", primary ? "Primary" : "Secondary", FormatAmount(-C(c.taken)), bal, "Table 1"});
      }
      EXPECT_EQ(Events(), events);
      EXPECT_EQ(Transactions(), txs);
    }
  }
}

TEST_F(AccountDataTest, CreditAndSetBalance) {
  auto a = AddAccount("Bob", C(100));
  a->SetModified(false);

  a->IncBalance(0, "Bonus");
  EXPECT_TRUE(a->Modified()) << "a credit of 0 still marks the record";
  EXPECT_EQ(AccountsGUIQueue().QueueCount(), 0) << "no notice for nothing credited";
  a->IncBalance(-C(5), "Bad");
  a->IncBalance2(C(7), "Bonus");
  EXPECT_EQ(a->Balance2(), C(7));
  EXPECT_EQ(AccountsGUIQueue().QueueCount(), 1);

  EXPECT_EQ(a->SetBalance(C(80), "Admin"), -C(20));
  EXPECT_EQ(a->SetBalance(C(100), "Admin"), C(20));
  a->SetModified(false);
  EXPECT_EQ(a->SetBalance(C(100), "Admin"), 0);
  EXPECT_TRUE(a->Modified()) << "set marks the record even when nothing changed";
  EXPECT_EQ(a->SetBalance2(-C(3), "Admin"), -C(10));
  EXPECT_EQ(HouseAccounts().PlayerBalance(), C(100));
  EXPECT_EQ(HouseAccounts().PlayerBalance2(), -C(3));

  EXPECT_EQ(Events(), (std::vector<std::string>{
                          "Account|Bob +0 balance 100 (Bonus)",
                          "Account|Bob +7 balance2 7 (Bonus)",
                          "Account|Bob set balance 80 net -20 (Admin)",
                          "Account|Bob set balance 100 net +20 (Admin)",
                          "Account|Bob set balance2 -3 net -10 (Admin)",
                      }));
  EXPECT_EQ(Transactions(), (std::vector<Tx>{
                                {"Bob", "Primary", "0", "100", "Bonus"},
                                {"Bob", "Secondary", "7", "7", "Bonus"},
                                {"Bob", "Primary", "-20", "80", "Admin"},
                                {"Bob", "Primary", "20", "100", "Admin"},
                                {"Bob", "Secondary", "-10", "-3", "Admin"},
                            }));
  EXPECT_TRUE(Callbacks().empty()) << "callbacks are off by default";
}

// Whoever pays a player here (a table's cash-out, a prize, a refund, a bounty, the crash
// recovery) can take no refusal: a credit that would take the balance past the bound goes
// from the house balance that held it to Master, with an error line.
TEST_F(AccountDataTest, ACreditPastTheBoundGoesToTheHouseMaster) {
  struct Case {
    const char* name;
    bool primary;
    THouseBalance held;
    Currency balance, other, amount;  // other: a second account's balance (the Players total)
    const char* error;                // nullptr: credited
  } cases[] = {
      {"cash-out up to the bound", true, hbRing, kBalanceBound - C(5), 0, C(5), nullptr},
      {"cash-out past the bound", true, hbRing, kBalanceBound - C(5), 0, C(6),
       "Account Ann cannot take 6 from Source: no balance may go beyond +/-100,000,000,000,000; "
       "moved to the house Master balance"},
      {"prize past the bound", false, hbTourney2, kBalanceBound, -kBalanceBound, C(1) / 100,
       "Account Ann cannot take 0.01 from Source: no balance may go beyond "
       "+/-100,000,000,000,000; moved to the house Master2 balance"},
      {"a negative balance takes it", true, hbRing, -kBalanceBound, 0, kBalanceBound, nullptr},
      {"the Players total past the bound is no reason", true, hbRing, 0, kBalanceBound, C(1),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRecorders();
    AccountList().Clear(true);
    HouseAccounts().SetPlayerBalance(0);
    HouseAccounts().SetPlayerBalance2(0);
    for (int b = 0; b < kHouseBalanceCount; ++b)
      HouseAccounts().SetBalance(static_cast<THouseBalance>(b), 0, "test");
    auto a = c.primary ? AddAccount("Ann", c.balance) : AddAccount("Ann", 0, c.balance);
    c.primary ? AddAccount("Bob", c.other) : AddAccount("Bob", 0, c.other);
    // The money sits in the house balance the path pays from, the books starting at 0.
    const THouseBalance master = c.primary ? hbMaster : hbMaster2;
    HouseAccounts().SetBalance(master, -c.balance - c.other, "test");
    HouseAccounts().SetBalance(c.held, c.amount, "test");
    HouseAccounts().IncBalance(master, -c.amount, "test");
    ClearRecorders();

    c.primary ? a->IncBalance(c.amount, "Source") : a->IncBalance2(c.amount, "Source");
    HouseAccounts().IncBalance(c.held, -c.amount, "Ann leaves");

    const Currency now = c.primary ? a->Balance() : a->Balance2();
    EXPECT_EQ(now, c.error ? c.balance : c.balance + c.amount);
    EXPECT_EQ(HouseAccounts().Balance(master),
              c.error ? -c.balance - c.other : -c.balance - c.other - c.amount);
    EXPECT_EQ(HouseAccounts().Balance(c.held), 0);
    EXPECT_EQ(HouseAccounts().BooksTotal(c.primary), 0) << "no money made or lost";
    Currency bal, bal2;
    SumAccountBalances(bal, bal2);
    EXPECT_EQ(c.primary ? HouseAccounts().PlayerBalance() : HouseAccounts().PlayerBalance2(),
              c.primary ? bal : bal2);
    EXPECT_EQ(Errors(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
  }
}

TEST_F(AccountDataTest, BalanceCallbacksOnlyWhileRunningAndSwitchedOn) {
  auto a = AddAccount("Cy", C(10));
  ScopedSetting en(vtCallbackEnable, "Yes"), b1(vtCallbackBalance, "Yes"),
      b2(vtCallbackBalance2, "No");
  a->IncBalance(C(5), "Stopped");
  EXPECT_TRUE(Callbacks().empty()) << "not while the game server is stopped";

  Globals().SetRunning(true);
  a->IncBalance(C(5), "Win");
  a->DecBalance(C(2), "Loss", negAllow);
  a->DecBalance(C(100), "Skip", negSkip);  // nothing taken: no callback
  a->IncBalance2(C(1), "Off");             // Balance2 events are switched off
  Globals().SetRunning(false);

  const std::vector<CallbackFields> expected = {
      {{"Event", "Balance"},
       {"Player", "Cy"},
       {"Change", "5"},
       {"Balance", "20"},
       {"Source", "Win"}},
      {{"Event", "Balance"},
       {"Player", "Cy"},
       {"Change", "-2"},
       {"Balance", "18"},
       {"Source", "Loss"}},
  };
  EXPECT_EQ(Callbacks(), expected);
}

TEST_F(AccountDataTest, RakeFeesAndLogins) {
  auto a = AddAccount("Dee");
  a->SetModified(false);
  a->IncRake(C(1), C(2));
  a->IncRake2(C(3), -C(1));
  a->IncFees(C(4));
  a->IncFees2(C(5));
  EXPECT_EQ(a->ERake(), C(1));
  EXPECT_EQ(a->PRake(), C(2));
  EXPECT_EQ(a->ERake2(), C(3));
  EXPECT_EQ(a->PRake2(), -C(1));
  EXPECT_EQ(a->TFees(), C(4));
  EXPECT_EQ(a->TFees2(), C(5));
  EXPECT_TRUE(a->Modified());
  EXPECT_EQ(AccountsGUIQueue().QueueCount(), 1) << "one waiting Ref per player";
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Transactions().empty());
  EXPECT_EQ(a->IncLogins(), 1);
  EXPECT_EQ(a->IncLogins(), 2);
}

TEST_F(AccountDataTest, Permissions) {
  auto a = AddAccount("Eve");
  a->SetPermissions(" b, a, , a ");
  EXPECT_EQ(a->Permissions(), "a, b");
  EXPECT_EQ(a->CountPermissions(), 2);

  a->SetPermissions("vip");
  struct {
    const char* perm;
    bool has;
  } const has[] = {{"", true},      {"  ", true},    {"vip", true},   {"VIP", false},
                   {"-vip", false}, {"-high", true}, {"high", false}, {" vip", false}};
  for (const auto& c : has) EXPECT_EQ(a->HasPermission(c.perm), c.has) << c.perm;

  struct {
    const char* perm;
    bool added;
  } const adds[] = {{" gold ", true},
                    {"gold", false},
                    {"", false},
                    {"-neg", false},
                    {"has space", false},
                    {"abcdefghijklmno", true},
                    {"abcdefghijklmnop", false},
                    {"Ünïcode", true}};
  for (const auto& c : adds) EXPECT_EQ(a->AddPermission(c.perm, "API"), c.added) << c.perm;
  EXPECT_EQ(a->Permissions(), "abcdefghijklmno, gold, vip, Ünïcode");

  EXPECT_FALSE(a->DeletePermission("GOLD", "API")) << "case-sensitive";
  EXPECT_TRUE(a->DeletePermission(" gold", "API"));
  EXPECT_FALSE(a->DeletePermission("gold", "API"));
  EXPECT_EQ(a->Permissions(), "abcdefghijklmno, vip, Ünïcode");
  const auto ev = Events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0], "Account|Permission gold added to Eve (API)");
  EXPECT_EQ(ev[3], "Account|Permission gold removed from Eve (API)");
  EXPECT_TRUE(Transactions().empty());
}

TEST_F(AccountDataTest, Tickets) {
  auto a = AddAccount("Fay");
  {
    ScopedSetting off(vtAllowDupeTickets, "No");
    EXPECT_TRUE(a->AddTicket("sat1", "Admin"));
    EXPECT_FALSE(a->AddTicket("sat1", "Admin"));
    EXPECT_FALSE(a->AddTicket(" sat2", "Admin")) << "tickets are not trimmed";
    a->SetTickets("x, x, y");
    EXPECT_EQ(a->Tickets(), "x, y");
  }
  {
    ScopedSetting on(vtAllowDupeTickets, "Yes");
    a->SetTickets("sat1");
    EXPECT_TRUE(a->AddTicket("sat1", "Admin"));
    EXPECT_EQ(a->HasTicket("sat1"), 2);
    EXPECT_EQ(a->Tickets(), "sat1, sat1");
  }
  EXPECT_FALSE(a->DeleteTicket("", "Admin"));
  EXPECT_FALSE(a->DeleteTicket("SAT1", "Admin"));
  EXPECT_TRUE(a->DeleteTicket("sat1", "Tourney"));
  EXPECT_EQ(a->HasTicket("sat1"), 1);
  EXPECT_EQ(a->HasTicket(""), 0);
  EXPECT_EQ(a->CountTickets(), 1);

  const auto tx = Transactions();
  ASSERT_FALSE(tx.empty());
  EXPECT_EQ(tx.front(), (Tx{"Fay", "Ticket", "+sat1", "", "Admin"}));
  EXPECT_EQ(tx.back(), (Tx{"Fay", "Ticket", "-sat1", "", "Tourney"}));
  EXPECT_EQ(Events().back(), "Account|Fay -ticket sat1 (Tourney)");
}

TEST_F(AccountDataTest, RedeemBonusTicket) {
  auto a = AddAccount("Gil");
  struct {
    const char* tickets;
    const char* prefix;
    int32_t bonus;
    const char* left;
  } const cases[] = {
      {"bonus500, bonusx", "bonus", 500, "bonusx"},
      {"bonusx", "bonus", 0, "bonusx"},
      {"bonus0, z", "bonus", 0, "bonus0, z"},
      {"Bonus7", "bonus", 0, "Bonus7"},
      {"bonus7", "", 0, "bonus7"},
      {"bonus12, bonus3", "bonus", 12, "bonus3"},
  };
  for (const auto& c : cases) {
    a->SetTickets(c.tickets);
    ClearRecorders();
    EXPECT_EQ(a->RedeemBonusTicket(c.prefix, "Daily"), c.bonus) << c.tickets;
    EXPECT_EQ(a->Tickets(), c.left) << c.tickets;
    EXPECT_TRUE(Transactions().empty());
  }
  a->SetTickets("bonus500");
  ClearRecorders();
  a->RedeemBonusTicket("bonus", "Daily");
  EXPECT_EQ(Events(), std::vector<std::string>{"Account|Gil -ticket bonus500 (Daily)"});
}

TEST_F(AccountDataTest, FloodCheckAcrossTickWrap) {
  LoadStore();
  auto a = AddAccount("Hal");
  ScopedSetting m(vtChatFloodMax, "3"), p(vtChatFloodPeriod, "10"), pen(vtChatFloodPenalty, "5");
  AccountsManager().LockDatabase(true);  // keep the writer off the queue (and the clock)
  {
    // The writer, woken by the penalty's save, takes its collecting pause on whatever clock
    // is current and may still be in it when this block ends: the clock outlives the test.
    static VirtualClock clock;
    ScopedClock scoped(clock);
    clock.SetMonotonic(0xFFFFFFFFLL - 1500);  // the 32-bit tick count wraps within the window
    a->SetModified(false);
    EXPECT_TRUE(a->FloodCheck());
    clock.Advance(1000);
    EXPECT_TRUE(a->FloodCheck());
    clock.Advance(1000);
    EXPECT_TRUE(a->FloodCheck());
    EXPECT_LT(GetTickCount(), 1000u) << "the counter wrapped";
    clock.Advance(1000);
    const std::string expected = FormatDateTimeText(16, Now() + 330.0 / 86400.0);
    EXPECT_FALSE(a->FloodCheck()) << "fourth message within 10 seconds";
    EXPECT_EQ(a->Chat(), expected);
    EXPECT_FALSE(a->Modified()) << "the penalty was saved";
    auto q = AccountsManager().QueueSnapshot();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].Kind, "PlayerUpdate");

    clock.Advance(9500);  // the first three left the window
    EXPECT_TRUE(a->FloodCheck());
    clock.Advance(20000);
    EXPECT_TRUE(a->FloodCheck());
    EXPECT_EQ(a->ChatTimes().size(), 10u) << "one entry of 8 digits and CR LF";
  }
  AccountsManager().LockDatabase(false);
}

TEST_F(AccountDataTest, DeleteRecordEmptiesAndDropsLaterSaves) {
  LoadStore();
  auto a = AddAccount("Ivy", C(40), C(6));
  AccountsManager().LockDatabase(true);
  Currency bal = -1, bal2 = -1;
  a->DeleteRecord(bal, bal2);
  EXPECT_EQ(bal, C(40));
  EXPECT_EQ(bal2, C(6));
  EXPECT_EQ(a->Balance(), 0);
  EXPECT_EQ(a->Balance2(), 0);
  EXPECT_EQ(HouseAccounts().PlayerBalance(), 0);
  EXPECT_EQ(HouseAccounts().PlayerBalance2(), 0);
  EXPECT_EQ(deleted_, (std::vector<std::string>{"data:Ivy", "admin:Ivy"}));
  EXPECT_EQ(Events(),
            std::vector<std::string>{"Account|Account deleted for Ivy with balance 40 balance2 6"});
  EXPECT_TRUE(Transactions().empty());
  a->SetNote("late change");
  a->SaveAccount();
  auto q = AccountsManager().QueueSnapshot();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].Kind, "PlayerDelete");
  EXPECT_EQ(q[0].Values, std::vector<std::string>{"Ivy"});
  AccountsManager().LockDatabase(false);
}

TEST_F(AccountDataTest, SaveAccountNeedsLoadedStore) {
  auto a = AddAccount("Jo");
  a->SetTitle("Banker");
  a->SaveAccount();
  EXPECT_TRUE(a->Modified()) << "nothing queued while Accounts.db is not loaded";
  EXPECT_EQ(AccountsManager().QueueCount(), 0);

  LoadStore();
  AccountsManager().LockDatabase(true);
  a->SaveAccount();
  EXPECT_FALSE(a->Modified());
  auto q = AccountsManager().QueueSnapshot();
  ASSERT_EQ(q.size(), 1u);
  ASSERT_EQ(q[0].Values.size(), 42u);
  EXPECT_EQ(q[0].Values[0], "Jo");
  EXPECT_EQ(q[0].Values[3], "Banker");
  AccountsManager().LockDatabase(false);
}

TEST_F(AccountDataTest, BoundServicesReachTheRegistryAndTheHouse) {
  TCardDeck deck;
  EXPECT_EQ(ShuffleDeck(deck), 1);
  EXPECT_EQ(ShuffleDeck(deck), 2);
  EXPECT_EQ(HouseAccounts().HandNumber(), 2) << "shuffles take the house hand numbers";

  AddAccount("Kim")->SetEmail("Kim@Example.com");
  AddAccount("Lee");
  EXPECT_TRUE(EmailInUse("kim@example.COM", "Lee"));
  EXPECT_FALSE(EmailInUse("kim@example.com", "KIM"));
  EXPECT_FALSE(EmailInUse("", "Lee"));
  EXPECT_FALSE(EmailInUse("other@example.com", "Lee"));
}

// The address check answers from an index the setter keeps: every way an address stops
// being an account's (a new address, deletion, a record never filed) must free it, and an
// address two accounts share stays taken while either holds it.
TEST_F(AccountDataTest, AddressIndexFollowsChangesAndDeletions) {
  AddAccount("Ann")->SetEmail("same@example.com");
  AddAccount("Bob")->SetEmail("Same@Example.com");
  auto kim = AddAccount("Kim");
  kim->SetEmail("kim@example.com");
  kim->SetEmail("KIM2@example.com");
  // Never filed: the name is taken, so the registry keeps the first Kim.
  auto ghost = std::make_shared<TAccountData>("Kim");
  ghost->SetEmail("ghost@example.com");
  EXPECT_FALSE(AccountList().AddKeyObject("Kim", ghost));
  GetAccount("Ann")->SetEmail("ann@example.com");

  struct Case {
    const char* email;
    const char* player;
    bool inUse;
  } cases[] = {
      {"kim@example.com", "Cid", false},    // Kim's old address
      {"kim2@EXAMPLE.com", "Cid", true},    // his new one
      {"kim2@example.com", "kim", false},   // his own
      {"same@example.com", "Cid", true},    // Bob still holds it
      {"same@example.com", "Bob", false},   // only Bob does
      {"ann@example.com", "Cid", true},     // Ann's new one
      {"ghost@example.com", "Cid", false},  // a record never filed
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmailInUse(c.email, c.player), c.inUse) << c.email << " for " << c.player;

  ASSERT_EQ(DeleteAccount("Bob", "Test"), daDeleted);
  EXPECT_FALSE(EmailInUse("same@example.com", "Cid")) << "the deleted account held it last";
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// Deleting an account: the refusals, the balances to the house Master balances, and a
// credit that reaches the record after its deletion kept by the house.
TEST_F(AccountsTest, DeleteAccountRefusalsAndACreditThatComesTooLate) {
  std::string loggedIn, seated;
  TAccountAnswers answers;
  answers.sessionID = [&](const std::string& p) { return SameText(p, loggedIn) ? "S1" : ""; };
  answers.seated = [&](const std::string& p) { return SameText(p, seated); };
  ScopedAccountAnswers bound(answers);
  auto ann = AddAccount("Ann", 5 * kCurrencyUnit, 2 * kCurrencyUnit);
  const Currency total = HouseAccounts().BooksTotal(true),
                 total2 = HouseAccounts().BooksTotal(false);
  loggedIn = "ann";
  EXPECT_EQ(DeleteAccount("Ann", "API"), daLoggedIn);
  loggedIn.clear();
  seated = "ANN";
  EXPECT_EQ(DeleteAccount("Ann", "API"), daSeated);
  seated.clear();
  EXPECT_EQ(DeleteAccount("Nobody", "API"), daNotFound);
  answers.tourneyChips = [](const std::string& p, bool primary) {
    return SameText(p, "ann") && !primary ? kCurrencyUnit : 0;
  };
  EXPECT_EQ(DeleteAccount("Ann", "API"), daSeated) << "a paid registration";
  answers.tourneyChips = nullptr;
  EXPECT_EQ(DeleteAccount("Ann", "API", [](const TAccountData&) { return false; }), daDenied);
  answers.dropEntries = [](const std::string&) { return false; };
  EXPECT_EQ(DeleteAccount("Ann", "API"), daSeated) << "an entry that holds his money";
  EXPECT_TRUE(GetAccount("Ann"));

  // His free entries go while the record is still there, under its stored name.
  std::vector<std::string> dropped;
  answers.dropEntries = [&](const std::string& p) {
    if (GetAccount(p)) dropped.push_back(p);
    return true;
  };
  EXPECT_EQ(DeleteAccount("ann", "API"), daDeleted);
  EXPECT_EQ(dropped, std::vector<std::string>{"Ann"});
  EXPECT_FALSE(GetAccount("Ann"));
  EXPECT_EQ(HouseAccounts().MasterBalance(), 5 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().MasterBalance2(), 2 * kCurrencyUnit);
  ann->IncBalance(3 * kCurrencyUnit, "Ring T1");  // a payout through an old holder
  EXPECT_EQ(ann->Balance(), 0);
  EXPECT_EQ(ann->DecBalance(kCurrencyUnit, "T1", negAllow), 0) << "nothing to take";
  EXPECT_EQ(HouseAccounts().MasterBalance(), 8 * kCurrencyUnit);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), total + 3 * kCurrencyUnit)
      << "the credit's counterpart (the table's Ring debit) is the caller's";
  EXPECT_EQ(HouseAccounts().BooksTotal(false), total2);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{
                "Account Ann was deleted; 3 from Ring T1 moved to the house Master balance"});
}

}  // namespace
}  // namespace zr::test
