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
    if (!std::filesystem::exists(Engine(t).CrashFile)) return "(none)";
    const std::string bytes = ReadBytes(Engine(t).CrashFile);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    return bytes.substr(3);
  }
};

TEST_F(RingCrashConcurrencyTest, FileNameEscapesTheTableName) {
  TRingGamePtr p = OpenedTable("A/B:C");
  EXPECT_EQ(Engine(p).CrashFile, dir_ + "CrashProtect/Ring-P-A%2FB%3AC.dat");
  TRingGamePtr s = OpenedTable("Sec", false);
  EXPECT_EQ(Engine(s).CrashFile, dir_ + "CrashProtect/Ring-S-Sec.dat");
}

// The file after each event that changes what a player has on the table.
TEST_F(RingCrashConcurrencyTest, FileFollowsEveryChange) {
  TRingGamePtr t = OpenedTable("T1");
  TRingGameSeat& ann = Engine(t).Seat[1];
  TRingGameSeat& bob = Engine(t).Seat[3];
  EXPECT_EQ(File(*t), "(none)");

  ann.Player = "Ann";
  ann.Chips = C(1500) + kCurrencyUnit / 2;
  Engine(t).SaveCrashList(1);
  EXPECT_EQ(File(*t), "Ann=1500.50\r\n");

  bob.Player = "Bob";
  bob.Chips = C(200);
  Engine(t).SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=1500.50\r\nBob=200\r\n");

  // A hand: both dealt in; Ann bets 100 and adds 50, Bob puts 20 in, folds and leaves.
  ann.LastChips = ann.Chips;
  bob.LastChips = bob.Chips;
  ann.Chips -= C(100);
  ann.PotChips[1][1] = C(100);
  ann.Chips += C(50);
  ann.Added = C(50);
  Engine(t).SaveCrashList(1);
  EXPECT_EQ(File(*t), "Ann=1550.50\r\nBob=200\r\n") << "stacks as the hand began, plus chips added";
  bob.Chips -= C(20);
  bob.PotChips[1][1] = C(20);
  Engine(t).Vacated[3].DealtIn = true;
  Engine(t).Vacated[3].Player = "Bob";
  Engine(t).Vacated[3].Stack = bob.LastChips;
  Engine(t).Vacated[3].PotChips = bob.PotChips;
  bob.DealtIn = true;
  Engine(t).SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=1550.50\r\nBob=200\r\n") << "not yet paid out: 180 + 20";
  bob.Chips = 0;  // paid out
  Engine(t).SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=1550.50\r\nBob=20\r\n") << "his chips in the pot are still his";
  Engine(t).ResetSeat(3);

  // The end of the hand: Ann takes the pot.
  ann.Chips += C(120);
  ann.LastChips = 0;
  ann.Added = 0;
  ann.PotChips = {};
  Engine(t).ClearVacated();
  Engine(t).SaveCrashList(0);
  EXPECT_EQ(File(*t), "Ann=1570.50\r\n");

  // Busting removes the line and the file; a rebuy writes them back.
  ann.Chips = 0;
  Engine(t).SaveCrashList(1);
  EXPECT_EQ(File(*t), "(none)");
  ann.Chips = C(100);
  bob.Player = "Bob";
  bob.Chips = C(5);
  Engine(t).SaveCrashList(0);
  EXPECT_EQ(File(*t), "Ann=100\r\nBob=5\r\n");

  // Leaving: the last one out removes the file.
  Engine(t).ResetSeat(3);
  Engine(t).SaveCrashList(3);
  EXPECT_EQ(File(*t), "Ann=100\r\n");
  Engine(t).ResetSeat(1);
  Engine(t).SaveCrashList(1);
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
    for (int s : {1, 2}) Engine(t).Seat[s].LastChips = Engine(t).Seat[s].Chips;
    if (c.Dealing) {
      Engine(t).Seat[1].DealtIn = true;
      Engine(t).Seat[1].Chips -= C(10);
      Engine(t).Seat[1].PotChips[1][1] = C(10);
    }
    Engine(t).SaveCrashList(0);
    ASSERT_EQ(Engine(t).CrashList.Text(), "Ann" + c.Name + "=100\r\nBob" + c.Name + "=60\r\n");
    Engine(t).UnseatPlayer("Bob" + c.Name);
    EXPECT_EQ(Balance("Bob" + c.Name), C(60));
    EXPECT_EQ(Engine(t).CrashList.Text(), "Ann" + c.Name + "=100\r\n");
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
      {"a stack changed", [](TRingGame& t) { Engine(t).Seat[3].Chips += C(1); }, false},
      {"a stack changed by less than a cent shown",
       [](TRingGame& t) { Engine(t).Seat[1].Chips += 1; }, true},
      {"a player sat down",
       [](TRingGame& t) {
         Engine(t).Seat[5].Player = "Cy";
         Engine(t).Seat[5].Chips = C(7);
       },
       false},
      {"a player sat down with nothing", [](TRingGame& t) { Engine(t).Seat[5].Player = "Cy"; },
       true},
      {"a player left", [](TRingGame& t) { Engine(t).ResetSeat(3); }, false},
      {"a name now spelt in other letter case",
       [](TRingGame& t) { Engine(t).Seat[1].Player = "ANN"; }, true},
      {"a name beyond ASCII now in other letter case",
       [](TRingGame& t) { Engine(t).Seat[8].Player = "\xC3\xA5SA"; }, true},
      {"a name beyond ASCII changed", [](TRingGame& t) { Engine(t).Seat[8].Player = "\xC3\xA5sb"; },
       false},
      {"two seats now swapped",
       [](TRingGame& t) {
         Engine(t).Seat[1].Player = "Bob";
         Engine(t).Seat[3].Player = "Ann";
         std::swap(Engine(t).Seat[1].Chips, Engine(t).Seat[3].Chips);
       },
       true},
      {"a leaver's pot chips still his",
       [](TRingGame& t) {
         Engine(t).Vacated[7].DealtIn = true;
         Engine(t).Vacated[7].Player = "Dee";
         Engine(t).Vacated[7].PotChips[1][1] = C(3);
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    TRingGamePtr t = OpenedTable("T" + std::to_string(++n));
    Engine(t).Seat[1].Player = "Ann";
    Engine(t).Seat[1].Chips = C(1500) + kCurrencyUnit / 2;
    Engine(t).Seat[3].Player = "Bob";
    Engine(t).Seat[3].Chips = C(200);
    Engine(t).Seat[8].Player = "\xC3\x85sa";
    Engine(t).Seat[8].Chips = C(9);
    Engine(t).SaveCrashList(0);
    c.change(*t);
    EXPECT_EQ(Engine(t).CrashListCurrent(), c.current) << c.name;
    EXPECT_EQ(Engine(t).CrashListCurrent(),
              Engine(t).FreshCrashList().Lines() == Engine(t).CrashList.Lines())
        << c.name;
    Engine(t).ClearCrashList();
  }
}

TEST_F(RingCrashConcurrencyTest, CrashInTheMiddleOfAWriteLeavesTheLastWholeList) {
  TRingGamePtr t = OpenedTable("T1");
  Engine(t).Seat[1].Player = "Ann";
  Engine(t).Seat[1].Chips = C(100);
  Engine(t).Seat[2].Player = "Bob";
  Engine(t).Seat[2].Chips = C(40);
  Engine(t).SaveCrashList(0);
  const std::string before = ReadBytes(Engine(t).CrashFile);

  Engine(t).Seat[1].Chips = C(300);
  InterruptNextCrashListWrite(7);
  Engine(t).SaveCrashList(1);
  EXPECT_EQ(ReadBytes(Engine(t).CrashFile), before) << "the old list survives the crash whole";
  EXPECT_EQ(ReadBytes(CrashListTempPath(Engine(t).CrashFile)).size(), 7u);

  // Recovery reads only "*.dat" files; the next save replaces the leftover, which then
  // holds the list before (the file the next save reuses).
  Engine(t).SaveCrashList(1);
  EXPECT_EQ(File(*t), "Ann=300\r\nBob=40\r\n");
  EXPECT_EQ(ReadBytes(CrashListTempPath(Engine(t).CrashFile)), before);
}

TEST_F(RingCrashConcurrencyTest, NothingIsWrittenOrDeletedWhileCrashRecoveryIsOff) {
  TRingGamePtr t = OpenedTable("T1");
  Engine(t).Seat[1].Player = "Ann";
  Engine(t).Seat[1].Chips = C(100);
  Engine(t).SaveCrashList(1);
  {
    ScopedSetting off(vtCrashRecovery, "No");
    Engine(t).Seat[1].Chips = C(50);
    Engine(t).SaveCrashList(1);
    EXPECT_EQ(File(*t), "Ann=100\r\n");
    Engine(t).ResetSeat(1);
    Engine(t).SaveCrashList(1);
    EXPECT_EQ(File(*t), "Ann=100\r\n");
  }
}

TEST_F(RingCrashConcurrencyTest, FailedWriteIsLoggedAndKeepsTheList) {
  TRingGamePtr t = NewTable("T1");
  Engine(t).CrashFile = dir_ + "no/such/folder/Ring-P-T1.dat";
  Engine(t).Seat[1].Player = "Ann";
  Engine(t).Seat[1].Chips = C(10);
  Engine(t).SaveCrashList(1);
  EXPECT_EQ(Engine(t).CrashList.Text(), "Ann=10\r\n");
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"Error (No such file or directory) saving crash list: " +
                                     Engine(t).CrashFile});
}

TEST_F(RingCrashConcurrencyTest, ClosingTheTableDeletesTheFile) {
  TRingGamePtr t = OpenedTable("T1");
  Fund("Ann", C(100));
  Sit(*t, 1, "Ann", C(100));
  Engine(t).SaveCrashList(1);
  ASSERT_EQ(File(*t), "Ann=100\r\n");
  ASSERT_TRUE(t->StartGame("Admin"));
  t->StopGameNow("Admin");
  t->WaitForThread();
  EXPECT_EQ(File(*t), "(none)");
  EXPECT_TRUE(Engine(t).CrashList.Empty());
  EXPECT_EQ(Balance("Ann"), C(100));
}

}  // namespace
}  // namespace zr::test
