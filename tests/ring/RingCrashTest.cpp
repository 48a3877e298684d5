#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/SQLiteTestDir.h"
#include "ring/RingCrash.h"
#include "ring/RingGamesTestSupport.h"
#include "ring/testing/RingCrashTesting.h"

namespace zr::test {
namespace {

class RingCrashConcurrencyTest : public RingTest {
 protected:
  // A table that has been open once, so its crash file name is set; closed again so the
  // test plays the table thread's part.
  TRingGamePtr OpenedTable(const std::string& name, bool primary = true) {
    TRingGamePtr t = NewTable(name);
    t->SetPrimaryCurrency(primary);
    EXPECT_TRUE(t->StartGame("Admin"));
    t->StopGameNow("Admin");
    t->WaitForThread();
    return t;
  }

  std::string File(const TRingGame& t) {
    if (!std::filesystem::exists(t.CrashFile)) return "(none)";
    const std::string bytes = ReadBytes(t.CrashFile);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    return bytes.substr(3);
  }
};

TEST_F(RingCrashConcurrencyTest, FileNameEscapesTheTableName) {
  TRingGamePtr p = OpenedTable("A/B:C");
  EXPECT_EQ(p->CrashFile, dir_ + "CrashProtect/Ring-P-A%2FB%3AC.dat");
  TRingGamePtr s = OpenedTable("Sec", false);
  EXPECT_EQ(s->CrashFile, dir_ + "CrashProtect/Ring-S-Sec.dat");
}

// The file after each event that changes what a player has on the table.
TEST_F(RingCrashConcurrencyTest, FileFollowsEveryChange) {
  TRingGamePtr t = OpenedTable("T1");
  TRingGameSeat& ann = t->Seat[1];
  TRingGameSeat& bob = t->Seat[3];
  EXPECT_EQ(File(*t), "(none)");

  ann.Player = "Ann";
  ann.Chips = C(1500) + kCurrencyUnit / 2;
  t->SaveCrashList(1);
  EXPECT_EQ(File(*t), "Ann=1500.50\r\n");

  bob.Player = "Bob";
  bob.Chips = C(200);
  t->SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=1500.50\r\nBob=200\r\n");

  // A hand: both dealt in; Ann bets 100 and adds 50, Bob puts 20 in, folds and leaves.
  ann.LastChips = ann.Chips;
  bob.LastChips = bob.Chips;
  ann.Chips -= C(100);
  ann.PotChips[1][1] = C(100);
  ann.Chips += C(50);
  ann.Added = C(50);
  t->SaveCrashList(1);
  EXPECT_EQ(File(*t), "Ann=1550.50\r\nBob=200\r\n") << "stacks as the hand began, plus chips added";
  bob.Chips -= C(20);
  bob.PotChips[1][1] = C(20);
  t->Vacated[3].DealtIn = true;
  t->Vacated[3].Player = "Bob";
  t->Vacated[3].Stack = bob.LastChips;
  t->Vacated[3].PotChips = bob.PotChips;
  bob.DealtIn = true;
  t->SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=1550.50\r\nBob=200\r\n") << "not yet paid out: 180 + 20";
  bob.Chips = 0;  // paid out
  t->SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=1550.50\r\nBob=20\r\n") << "his chips in the pot are still his";
  t->ResetSeat(3);

  // The end of the hand: Ann takes the pot.
  ann.Chips += C(120);
  ann.LastChips = 0;
  ann.Added = 0;
  ann.PotChips = {};
  t->ClearVacated();
  t->SaveCrashList(0);
  EXPECT_EQ(File(*t), "Ann=1570.50\r\n");

  // Busting removes the line and the file; a rebuy writes them back.
  ann.Chips = 0;
  t->SaveCrashList(1);
  EXPECT_EQ(File(*t), "(none)");
  ann.Chips = C(100);
  bob.Player = "Bob";
  bob.Chips = C(5);
  t->SaveCrashList(0);
  EXPECT_EQ(File(*t), "Ann=100\r\nBob=5\r\n");

  // Leaving: the last one out removes the file.
  t->ResetSeat(3);
  t->SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=100\r\n");
  t->ResetSeat(1);
  t->SaveCrashList(1);
  EXPECT_EQ(File(*t), "(none)");
  EXPECT_TRUE(Errors().empty());
}

// A seat paid out while its stack at the hand's start is still on record, though the seat
// was not dealt in: the list stored with the payment must not owe him that stack again.
TEST_F(RingCrashConcurrencyTest, SeatPaidOutBeforeTheHandEndsLeavesTheList) {
  struct Case {
    std::string Name;
    TRingSeatStatus Status;  // Bob's, when he leaves
    bool Dealing;            // a hand is running (else one was called off before the deal)
  };
  const Case cases[] = {
      {"SittingOutDuringTheHand", ssSitOut, true},
      {"BetweenHandsAfterACallOff", ssPlaying, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRingGamePtr t = OpenedTable("T-" + c.Name);
    Fund("Ann" + c.Name, C(100));
    Fund("Bob" + c.Name, C(60));
    Sit(*t, 1, "Ann" + c.Name, C(100));
    Sit(*t, 2, "Bob" + c.Name, C(60), c.Status);
    for (int s : {1, 2}) t->Seat[s].LastChips = t->Seat[s].Chips;
    if (c.Dealing) {
      t->Seat[1].DealtIn = true;
      t->Seat[1].Chips -= C(10);
      t->Seat[1].PotChips[1][1] = C(10);
    }
    t->SaveCrashList(0);
    ASSERT_EQ(t->CrashList.Text(), "Ann" + c.Name + "=100\r\nBob" + c.Name + "=60\r\n");
    t->UnseatPlayer("Bob" + c.Name);
    EXPECT_EQ(Balance("Bob" + c.Name), C(60));
    EXPECT_EQ(t->CrashList.Text(), "Ann" + c.Name + "=100\r\n");
  }
}

// The end of a hand asks whether the saved list still holds before it makes any text: the
// answer must be the one comparing the texts gives, also where amounts differ by less than
// a shown cent or names only by letter case.
TEST_F(RingCrashConcurrencyTest, CurrentListAgreesWithItsText) {
  struct Case {
    const char* name;
    std::function<void(TRingGame&)> change;
    bool current;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](TRingGame&) {}, true},
      {"a stack changed", [](TRingGame& t) { t.Seat[3].Chips += C(1); }, false},
      {"a stack changed by less than a cent shown",
       [](TRingGame& t) { t.Seat[1].Chips += 1; }, true},
      {"a player sat down",
       [](TRingGame& t) {
         t.Seat[5].Player = "Cy";
         t.Seat[5].Chips = C(7);
       },
       false},
      {"a player sat down with nothing", [](TRingGame& t) { t.Seat[5].Player = "Cy"; }, true},
      {"a player left", [](TRingGame& t) { t.ResetSeat(3); }, false},
      {"a name now spelt in other letter case",
       [](TRingGame& t) { t.Seat[1].Player = "ANN"; }, true},
      {"a name beyond ASCII now in other letter case",
       [](TRingGame& t) { t.Seat[8].Player = "\xC3\xA5SA"; }, true},
      {"a name beyond ASCII changed",
       [](TRingGame& t) { t.Seat[8].Player = "\xC3\xA5sb"; }, false},
      {"two seats now swapped",
       [](TRingGame& t) {
         t.Seat[1].Player = "Bob";
         t.Seat[3].Player = "Ann";
         std::swap(t.Seat[1].Chips, t.Seat[3].Chips);
       },
       true},
      {"a leaver's pot chips still his",
       [](TRingGame& t) {
         t.Vacated[7].DealtIn = true;
         t.Vacated[7].Player = "Dee";
         t.Vacated[7].PotChips[1][1] = C(3);
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    TRingGamePtr t = OpenedTable("T" + std::to_string(++n));
    t->Seat[1].Player = "Ann";
    t->Seat[1].Chips = C(1500) + kCurrencyUnit / 2;
    t->Seat[3].Player = "Bob";
    t->Seat[3].Chips = C(200);
    t->Seat[8].Player = "\xC3\x85sa";
    t->Seat[8].Chips = C(9);
    t->SaveCrashList(0);
    c.change(*t);
    EXPECT_EQ(t->CrashListCurrent(), c.current) << c.name;
    EXPECT_EQ(t->CrashListCurrent(), t->FreshCrashList().Lines() == t->CrashList.Lines()) << c.name;
    t->ClearCrashList();
  }
}

TEST_F(RingCrashConcurrencyTest, CrashInTheMiddleOfAWriteLeavesTheLastWholeList) {
  TRingGamePtr t = OpenedTable("T1");
  t->Seat[1].Player = "Ann";
  t->Seat[1].Chips = C(100);
  t->Seat[2].Player = "Bob";
  t->Seat[2].Chips = C(40);
  t->SaveCrashList(0);
  const std::string before = ReadBytes(t->CrashFile);

  t->Seat[1].Chips = C(300);
  InterruptNextCrashListWrite(7);
  t->SaveCrashList(1);
  EXPECT_EQ(ReadBytes(t->CrashFile), before) << "the old list survives the crash whole";
  EXPECT_EQ(ReadBytes(CrashListTempPath(t->CrashFile)).size(), 7u);

  // Recovery reads only "*.dat" files; the next save replaces the leftover.
  t->SaveCrashList(1);
  EXPECT_EQ(File(*t), "Ann=300\r\nBob=40\r\n");
  EXPECT_FALSE(std::filesystem::exists(CrashListTempPath(t->CrashFile)));
}

TEST_F(RingCrashConcurrencyTest, NothingIsWrittenOrDeletedWhileCrashRecoveryIsOff) {
  TRingGamePtr t = OpenedTable("T1");
  t->Seat[1].Player = "Ann";
  t->Seat[1].Chips = C(100);
  t->SaveCrashList(1);
  {
    ScopedSetting off(vtCrashRecovery, "No");
    t->Seat[1].Chips = C(50);
    t->SaveCrashList(1);
    EXPECT_EQ(File(*t), "Ann=100\r\n");
    t->ResetSeat(1);
    t->SaveCrashList(1);
    EXPECT_EQ(File(*t), "Ann=100\r\n");
  }
}

TEST_F(RingCrashConcurrencyTest, FailedWriteIsLoggedAndKeepsTheList) {
  TRingGamePtr t = NewTable("T1");
  t->CrashFile = dir_ + "no/such/folder/Ring-P-T1.dat";
  t->Seat[1].Player = "Ann";
  t->Seat[1].Chips = C(10);
  t->SaveCrashList(1);
  EXPECT_EQ(t->CrashList.Text(), "Ann=10\r\n");
  EXPECT_EQ(Errors(), std::vector<std::string>{
                          "Error (No such file or directory) saving crash list: " + t->CrashFile});
}

TEST_F(RingCrashConcurrencyTest, ClosingTheTableDeletesTheFile) {
  TRingGamePtr t = OpenedTable("T1");
  Fund("Ann", C(100));
  Sit(*t, 1, "Ann", C(100));
  t->SaveCrashList(1);
  ASSERT_EQ(File(*t), "Ann=100\r\n");
  ASSERT_TRUE(t->StartGame("Admin"));
  t->StopGameNow("Admin");
  t->WaitForThread();
  EXPECT_EQ(File(*t), "(none)");
  EXPECT_TRUE(t->CrashList.Empty());
  EXPECT_EQ(Balance("Ann"), C(100));
}

}  // namespace
}  // namespace zr::test
