#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts/AccountTestSupport.h"
#include "accounts/BalanceBound.h"
#include "accounts/CrashLists.h"
#include "foundation/Money.h"
#include "service/CrashRecovery.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

class CrashRecoveryTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    LoadStore();
    folder_ = CrashProtectFolder();
  }
  // A list stored as a table writes it: the row, then the file after the commit.
  void StoreList(const std::string& name, std::initializer_list<const char*> lines) {
    TStringList l;
    for (const char* s : lines) l.Add(s);
    AccountsManager().QueueCrashList(name, l);
    ASSERT_TRUE(AccountsManager().Flush());
    ASSERT_TRUE(fs::exists(folder_ + name));
  }
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  bool HasEvent(const std::string& part) {
    for (const std::string& e : Events())
      if (e.find(part) != std::string::npos) return true;
    return false;
  }
  std::string folder_;
};

TEST_F(CrashRecoveryTest, RingAndTournamentFilesArePaidBackOnce) {
  auto a = AddAccount("PlayerA");
  auto b = AddAccount("PlayerB");
  HouseAccounts().IncRingBalance(C(25) / 2, "PlayerA joins Main:1");
  HouseAccounts().IncTourneyBalance2(C(20), "PlayerB registers");
  HouseAccounts().IncFeeBalance2(C(2), "PlayerB fee");
  const Currency total = HouseAccounts().BooksTotal(true),
                 total2 = HouseAccounts().BooksTotal(false);
  StoreList("Ring-P-Main%3A1.dat", {"PlayerA=12.50"});
  StoreList("TRun-S-Cup.dat", {"PlayerB=20+2|T1"});
  StoreList("Ring-P-Odd.dat", {"PlayerC=5+1", "Nobody=3", "PlayerA=x"});

  EXPECT_EQ(CrashRecovery(), 2);
  EXPECT_EQ(a->Balance(), C(25) / 2);
  EXPECT_EQ(b->Balance2(), C(22));
  EXPECT_EQ(b->HasTicket("T1"), 1);
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().TourneyBalance2(), 0);
  EXPECT_EQ(HouseAccounts().FeeBalance2(), 0);
  EXPECT_EQ(HouseAccounts().BooksTotal(true), total);
  EXPECT_EQ(HouseAccounts().BooksTotal(false), total2);
  EXPECT_TRUE(HasEvent("House|Ring -12.50 balance 0 (Crash recovery from Main:1)"));
  EXPECT_TRUE(HasEvent("Account|PlayerA crash recovery from Main:1 (Ring) "));
  EXPECT_TRUE(HasEvent("Account|PlayerB crash recovery from Cup (TRun) "));
  const std::vector<std::string> errors = Errors();
  for (const char* e : {"Invalid crash recovery file entry found for player PlayerC in Odd",
                        "Unknown player Nobody found in crash recovery file for Odd",
                        "Invalid crash recovery file entry found for player PlayerA in Odd"})
    EXPECT_NE(std::find(errors.begin(), errors.end(), e), errors.end()) << e;
  EXPECT_TRUE(Files().empty());

  // The refunds and the removal of the stored lists were one commit: nothing comes back.
  AccountsManager().Stop();
  module_.reset();
  module_ = std::make_unique<ScopedAccountsModule>();
  LoadStore();
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(CrashRecovery(), 0);
}

// A refund that would take a balance past the bound goes from the house balance that held
// it to Master, with an error line; the others of the file are paid as usual.
TEST_F(CrashRecoveryTest, ARefundPastTheBoundGoesToTheHouseMaster) {
  auto full = AddAccount("Full", kBalanceBound - C(1));
  auto b = AddAccount("PlayerB");
  HouseAccounts().IncMasterBalance(-kBalanceBound + C(1), "test");
  HouseAccounts().IncRingBalance(C(7), "Full and PlayerB join Main");
  const Currency master = HouseAccounts().MasterBalance(), total = HouseAccounts().BooksTotal(true);
  StoreList("Ring-P-Main.dat", {"Full=5", "PlayerB=2"});
  EXPECT_EQ(CrashRecovery(), 2);
  EXPECT_EQ(full->Balance(), kBalanceBound - C(1));
  EXPECT_EQ(b->Balance(), C(2));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  EXPECT_EQ(HouseAccounts().MasterBalance(), master + C(5));
  EXPECT_EQ(HouseAccounts().BooksTotal(true), total) << "no money made or lost";
  const std::vector<std::string> errors = Errors();
  const std::string line =
      "Account Full cannot take 5 from Crash Recovery: no balance may go beyond "
      "+/-100,000,000,000,000; moved to the house Master balance";
  EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << errors.size();
}

// The reader takes the usual text encodings, not only the UTF-8 the tables write.
TEST_F(CrashRecoveryTest, Utf16FilesAreRead) {
  auto ann = AddAccount("Ann");
  HouseAccounts().IncRingBalance(C(3), "Ann joins T");
  fs::create_directories(folder_);
  std::ofstream(folder_ + "Ring-P-T.dat", std::ios::binary) << std::string(
      "\xFF\xFE"
      "A\0n\0n\0=\0"
      "3\0\r\0\n\0",
      14);
  EXPECT_EQ(CrashRecovery(), 1);
  EXPECT_EQ(ann->Balance(), C(3));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
}

TEST_F(CrashRecoveryTest, UnreadableFileIsRenamedBadAndStartUpGoesOn) {
  AddAccount("Ann");
  fs::create_directories(folder_ + "Ring-P-Dir.dat");  // cannot be read as a file
  StoreList("Ring-P-T.dat", {"Ann=4"});
  HouseAccounts().IncRingBalance(C(4), "Ann joins T");
  EXPECT_EQ(CrashRecovery(), 1);
  EXPECT_EQ(Files(), std::vector<std::string>{"Ring-P-Dir.dat.bad"});
  bool logged = false;
  for (const std::string& e : Errors())
    logged =
        logged || e.starts_with("Crash recovery file " + folder_ + "Ring-P-Dir.dat cannot be read");
  EXPECT_TRUE(logged);
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
}

// A refund whose commit fails is not lost: the stored list brings the file back at the
// next load and it is paid then, once. The failed start stores nothing more (its stop
// included) and the event file says the refund was not stored.
TEST_F(CrashRecoveryTest, RefundNotCommittedIsRepeatedAtTheNextStart) {
  auto ann = AddAccount("Ann");
  ann->SaveAccount();
  HouseAccounts().IncRingBalance(C(5), "Ann joins T and U");
  StoreList("Ring-P-T.dat", {"Ann=4"});
  StoreList("Ring-P-U.dat", {"Ann=1"});
  AccountsManager().Stop();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "Accounts.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(
        db,
        "CREATE TRIGGER refuse BEFORE DELETE ON CrashLists BEGIN SELECT RAISE(ABORT, 'no'); END;",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  module_.reset();
  module_ = std::make_unique<ScopedAccountsModule>();
  LoadStore();
  std::string notStored;
  const int first = CrashRecovery(&notStored);
  EXPECT_EQ(notStored, "no");
  // The first list is set aside, not deleted; the recovery ends there.
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u);
  const bool tFirst = files[0] == "Ring-P-T.dat.rec";
  EXPECT_EQ(files, tFirst ? (std::vector<std::string>{"Ring-P-T.dat.rec", "Ring-P-U.dat"})
                          : (std::vector<std::string>{"Ring-P-T.dat", "Ring-P-U.dat.rec"}));
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(HasEvent(std::string("Account|Crash recovery from ") + (tFirst ? "T" : "U") +
                       " not stored; repeated at the next start"));
  EXPECT_FALSE(AccountsManager().DBReady()) << "the stop must not store the refund";
  ann->SaveAccount();
  EXPECT_EQ(AccountsManager().QueueCount(), 0);
  AccountsManager().Stop();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "Accounts.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  module_.reset();
  module_ = std::make_unique<ScopedAccountsModule>();
  LoadStore();
  EXPECT_EQ(Files(), (std::vector<std::string>{"Ring-P-T.dat", "Ring-P-U.dat"}));
  ASSERT_EQ(CrashRecovery(), 2);
  EXPECT_EQ(GetAccount("Ann")->Balance(), C(5));
  EXPECT_EQ(HouseAccounts().RingBalance(), 0);
  AccountsManager().Stop();
  module_.reset();
  module_ = std::make_unique<ScopedAccountsModule>();
  LoadStore();
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(GetAccount("Ann")->Balance(), C(5)) << "paid once";
}

}  // namespace
}  // namespace zr::test
