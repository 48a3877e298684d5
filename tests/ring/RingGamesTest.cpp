#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/SQLiteTestDir.h"
#include "ring/RingGamesTestSupport.h"
#include "support/FullDisk.h"
#include "support/GameNames.h"

namespace zr::test {
namespace {

using RingGameTest = RingTest;

TEST_F(RingGameTest, EveryGameAgainstEveryNameTest) {
  const std::vector<GameFacts> games = AllGames();
  ASSERT_EQ(games.size(), static_cast<size_t>(kGameTypeCount));
  TRingGamePtr t = TRingGame::Create("T", "");
  for (size_t i = 0; i < games.size(); ++i) {
    const GameFacts& g = games[i];
    SCOPED_TRACE(g.name);
    EXPECT_EQ(GameTypeName(static_cast<int>(i)), g.name) << "the catalogue order";
    t->SetGameType(g.name);
    auto has = [&](char c) { return g.Has(c); };
    EXPECT_EQ(t->CurrentGame(), g.name);
    const TGameRules& r = t->CurrentGameRules();
    EXPECT_EQ(&r, &ParseGameName(g.name));
    EXPECT_EQ(r.Stud(), has('s'));
    EXPECT_EQ(r.Razz(), has('r'));
    EXPECT_EQ(r.HiLo(), has('h'));
    EXPECT_EQ(r.Holdem(), has('H'));
    EXPECT_EQ(r.SixPlus(), has('6'));
    EXPECT_EQ(r.Omaha(), has('o'));
    EXPECT_EQ(r.Courchevel(), has('c'));
    EXPECT_EQ(r.FixedLimit(), has('l'));
    EXPECT_EQ(r.CapLimit(), has('C'));
    EXPECT_EQ(t->IsMixedGame(), g.name.rfind("Mixed", 0) == 0);
    EXPECT_EQ(t->ShortType(), g.shortType);
    EXPECT_EQ(t->ShortLimit(), g.shortLimit);
    EXPECT_EQ(r.HoleCards(), g.holeCards);
    t->SetAllowStraddle(true);
    EXPECT_EQ(t->StraddleOk(), !has('s'));
  }
}

TEST_F(RingGameTest, MixedTablePlaysTheGameOfItsRotation) {
  TRingGamePtr t = TRingGame::Create("T", "");
  t->SetGameType("Mixed");
  t->SetMixedList("Limit Razz, No Limit Hold'em, Pot Limit Courchevel Hi-Lo");
  EXPECT_EQ(t->MixedGameCount(), 3);
  EXPECT_EQ(t->CurrentGame(), "Limit Razz");
  EXPECT_TRUE(t->CurrentGameRules().Razz());
  t->SetGameListIndex(1);
  EXPECT_TRUE(t->CurrentGameRules().Holdem());
  EXPECT_FALSE(t->CurrentGameRules().Stud());
  EXPECT_TRUE(t->IsMixedGame()) << "the table's type, not the current game";
  EXPECT_EQ(t->ShortType(), "holdem");
  EXPECT_EQ(t->ShortLimit(), "no");
  EXPECT_EQ(t->ShortMix(), "rho");
  t->SetGameListIndex(3);
  EXPECT_EQ(t->CurrentGame(), "") << "an index outside the list";
  EXPECT_EQ(t->ShortType(), "error");
  t->SetGameListIndex(-1);
  EXPECT_EQ(t->CurrentGame(), "");

  // A new list restarts the rotation.
  t->SetGameListIndex(2);
  t->SetMixedList("Limit Stud, Limit Omaha");
  EXPECT_EQ(t->GameListIndex(), 0);
  EXPECT_EQ(t->GameList(), (std::vector<std::string>{"Limit Stud", "Limit Omaha"}));
}

TEST_F(RingGameTest, EmptyMixedListLeavesTheGameType) {
  TRingGamePtr t = TRingGame::Create("T", "");
  t->SetGameType("Pot Limit Omaha");
  t->SetGameListIndex(4);
  t->SetMixedList("");
  EXPECT_EQ(t->GameList(), std::vector<std::string>{"Pot Limit Omaha"});
  EXPECT_EQ(t->GameListIndex(), 0);
  EXPECT_EQ(t->ShortMix(), "");
  t->SetGameType("Limit Stud");
  EXPECT_EQ(t->GameList(), std::vector<std::string>{"Limit Stud"});
}

TEST_F(RingGameTest, ConstructionDefaults) {
  TRingGamePtr t = TRingGame::Create("Table 1", "");
  EXPECT_EQ(t->GameID(), "Table 1");
  EXPECT_EQ(t->GameStatus(), rsClosed);
  EXPECT_TRUE(t->AutoStart());
  EXPECT_EQ(t->BankClock(), 60);
  EXPECT_EQ(t->BigBlind(), C(20));
  EXPECT_EQ(t->SmallBlind(), C(10));
  EXPECT_EQ(t->BuyInMin(), C(400));
  EXPECT_EQ(t->BuyInMax(), C(2000));
  EXPECT_EQ(t->BuyInDef(), C(1200));
  EXPECT_EQ(t->Seats(), 10);
  EXPECT_EQ(t->SmallestChip(), C(1));
  EXPECT_EQ(t->TurnClock(), 30);
  EXPECT_EQ(t->GameType(), "No Limit Hold'em");
  EXPECT_FALSE(t->PrimaryCurrency()) << "every other setting is off";
  EXPECT_EQ(t->HHDate(), FormatDateTimeText(10, Now()));
  EXPECT_TRUE(Engine(t).NewGame);
  EXPECT_EQ(Engine(t).NPot, 1);
  EXPECT_EQ(Engine(t).CardPtr, 1);
  EXPECT_EQ(Engine(t).Dealer, 1);
  EXPECT_EQ(Engine(t).Deck[0], 1);
  EXPECT_EQ(Engine(t).Deck[51], 52);
  EXPECT_EQ(Engine(t).Deck6[0], 17);
  EXPECT_EQ(Engine(t).Deck6[35], 52);
  EXPECT_EQ(Engine(t).Seat[5].TimeBank, 60);
  EXPECT_EQ(Engine(t).Seat[5].Status.get(), ssEmpty);
  EXPECT_TRUE(Events().empty()) << "no source, nothing logged";

  TRingGamePtr u = TRingGame::Create("Table 2", "*API*");
  EXPECT_EQ(Events(), std::vector<std::string>{"Table|Table 2 created (*API*)"});
}

TEST_F(RingGameTest, SeatQueries) {
  TRingGamePtr t = NewTable("T", "No Limit Hold'em", 6);
  Engine(t).Seat[1].Player = "Ann";
  Engine(t).Seat[1].Status = ssReserved;
  Engine(t).Seat[2].Player = "Bob";
  Engine(t).Seat[2].Status = ssPlaying;
  Engine(t).Seat[2].IP = "10.0.0.2";
  Engine(t).Seat[3].Player = "ann";
  Engine(t).Seat[3].Status = ssSitOut;
  Engine(t).Seat[3].Straddle = true;
  Engine(t).Seat[4].Player = "Cid";
  Engine(t).Seat[4].Status = ssSkip;
  Engine(t).Seat[4].IP = "127.0.0.1";
  Engine(t).Seat[7].Player = "Beyond";  // past the table's six seats
  Engine(t).Seat[7].Status = ssPlaying;

  EXPECT_EQ(t->PlayerToSeat("ANN"), 3) << "the reserved seat of the same name is skipped";
  EXPECT_EQ(t->PlayerToSeat("bob"), 2);
  EXPECT_EQ(t->PlayerToSeat("Nobody"), 0);
  EXPECT_EQ(t->PlayerToSeat("Beyond"), 0);
  EXPECT_FALSE(t->IsPlayerStraddled("Ann")) << "the first seat of the name, reserved or not";
  EXPECT_TRUE(t->IsPlayerStraddled("Zed") == false);
  Engine(t).Seat[1].Straddle = true;
  EXPECT_TRUE(t->IsPlayerStraddled("ANN"));
  EXPECT_EQ(t->Players(), 4) << "reserved seats count";
  EXPECT_EQ(t->PlayersReady(), 2);
  EXPECT_FALSE(t->FullTable());
  EXPECT_TRUE(t->IsDupeIP("10.0.0.2"));
  EXPECT_FALSE(t->IsDupeIP("10.0.0.3"));
  EXPECT_FALSE(t->IsDupeIP("127.0.0.1")) << "loopback never counts";
  for (int s = 5; s <= 6; ++s) {
    Engine(t).Seat[static_cast<size_t>(s)].Player = "P" + IntToStr(s);
    Engine(t).Seat[static_cast<size_t>(s)].Status = ssPlaying;
  }
  EXPECT_TRUE(t->FullTable());
}

TEST_F(RingGameTest, WaitingListQueries) {
  TRingGamePtr t = NewTable("T");
  Engine(t).Waiting.Add("Ann=10.0.0.1|3");
  Engine(t).Waiting.Add("Bob=10.0.0.2|x");
  Engine(t).Waiting.Add("Cid=10.0.0.3");
  EXPECT_EQ(t->WaitPosition("bob"), 2);
  EXPECT_EQ(t->WaitPosition("Dan"), 0);
  EXPECT_EQ(t->WaitLanguage("ANN"), 3);
  EXPECT_EQ(t->WaitLanguage("Bob"), 0) << "not a number";
  EXPECT_EQ(t->WaitLanguage("Cid"), 0) << "no language part";
  EXPECT_EQ(t->WaitLanguage("Dan"), 0);
  EXPECT_EQ(t->GetWaiting(), "Ann=10.0.0.1|3\r\nBob=10.0.0.2|x\r\nCid=10.0.0.3\r\n");
}

struct StakeCase {
  const char* game;
  int64_t smallBet;      // units
  int64_t smallestChip;  // hundredths
  bool anteAll;
  int64_t expectSB;       // hundredths
  int64_t expectBetUnit;  // units
  int64_t expectAnte;     // units
};

TEST_F(RingGameTest, DerivedStakes) {
  // Table: small blind 10, big blind 20, ante 3.
  const StakeCase cases[] = {
      {"Limit Hold'em", 5, 100, false, 200, 5, 0},      // half of 5 chips is 2 chips
      {"Limit Hold'em", 1, 100, false, 100, 1, 0},      // 0 chips: one smallest chip
      {"Limit Hold'em", 20, 500, false, 1000, 20, 0},   // 4 chips of 5 -> 2 chips
      {"Limit Hold'em", 25, 1000, false, 1000, 25, 0},  // 2.5 chips round to 2 -> 1 chip
      {"Limit Omaha", 35, 1000, true, 2000, 35, 3},     // 3.5 chips round to 4 -> 2 chips
      {"No Limit Hold'em", 40, 100, false, 1000, 20, 0},
      {"No Limit Hold'em", 40, 100, true, 1000, 20, 3},
      {"Pot Limit 6+Hold'em", 40, 100, false, 0, 0, 3},
      {"Limit Stud", 40, 100, false, 2000, 40, 3},
      {"Limit Razz", 40, 100, false, 2000, 40, 3},
  };
  TRingGamePtr t = TRingGame::Create("T", "");
  t->SetAnte(C(3));
  for (const StakeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.game << " small bet " << c.smallBet);
    t->SetGameType(c.game);
    t->SetSmallBet(C(c.smallBet));
    t->SetSmallestChip(c.smallestChip * kCurrencyUnit / 100);
    t->SetAnteAll(c.anteAll);
    EXPECT_EQ(t->SmallBlindAmount(), c.expectSB * kCurrencyUnit / 100);
    EXPECT_EQ(t->BetUnit(), C(c.expectBetUnit));
    EXPECT_EQ(t->CurrentAnte(), C(c.expectAnte));
  }
}

// The chips a seat needs to be dealt in, which "Ready" and the busted players' rebuy offer
// ask too. Table: ante 1, bring-in 2, small bet 10, big blind 20.
TEST_F(RingGameTest, PlayStakePerGame) {
  const struct {
    const char* game;
    const char* mixedList;  // "" for a table of one game
    int stake;
  } cases[] = {
      {"Limit Stud", "", 3},  // ante + bring-in
      {"Limit Razz", "", 3},
      {"Mixed", "Limit Stud, Limit Razz", 11},  // ante + small bet
      {"Mixed", "Limit Razz, No Limit Hold'em", 11},
      {"Mixed", "No Limit Hold'em, Limit Stud", 20},  // the hold'em game's big blind
      {"Mixed Choice", "Limit Stud Hi-Lo, Limit Hold'em", 11},
      {"Limit Hold'em", "", 10},
      {"No Limit Hold'em", "", 20},
      {"Pot Limit 6+Hold'em", "", 2},  // twice the ante
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.game) + " " + c.mixedList);
    TRingGamePtr t = TRingGame::Create("T", "");
    t->SetGameType(c.game);
    t->SetMixedList(c.mixedList);
    t->SetAnte(C(1));
    t->SetBringIn(C(2));
    t->SetSmallBet(C(10));
    t->SetBigBlind(C(20));
    EXPECT_EQ(t->PlayStake(), C(c.stake));
  }
}

TEST_F(RingGameTest, ResetSeatKeepsChoiceTurnAndStraddleOwed) {
  TRingGamePtr t = NewTable("T");
  t->SetBankClock(45);
  t->SetDisconBank(20);
  TRingGameSeat& s = Engine(t).Seat[3];
  s.Player = "Ann";
  s.Status = ssPlaying;
  s.Chips = C(100);
  s.Cards = {1, 2, 3, 4, 5, 6, 7};
  s.Choice = 2;
  s.HadTurn = true;
  s.OweStraddle = true;
  s.Straddle = true;
  s.Summary.Cards = "[2c]";
  s.Summary.Action[4] = "x";
  s.PotChips[2][9] = C(5);
  Engine(t).ResetSeat(3);
  EXPECT_EQ(s.Player.get(), "");
  EXPECT_EQ(s.Status.get(), ssEmpty);
  EXPECT_EQ(s.Chips, 0);
  EXPECT_EQ(s.Cards, THoleCards{});
  EXPECT_FALSE(s.Straddle.get());
  EXPECT_EQ(s.PotChips[2][9], 0);
  EXPECT_EQ(s.Summary.Cards, "");
  EXPECT_EQ(s.Summary.Action[4], "");
  EXPECT_EQ(s.Choice, 2);
  EXPECT_TRUE(s.HadTurn);
  EXPECT_TRUE(s.OweStraddle);
  EXPECT_EQ(s.TimeBank, 45);
  EXPECT_EQ(s.DisTimeBank, 20);
}

TEST_F(RingGameTest, ResetTableReturnsToIdle) {
  TRingGamePtr t = NewTable("T");
  Engine(t).NewGame = false;
  Engine(t).Dealer = 5;
  Engine(t).Turn = 3;
  Engine(t).BringInPos = 4;
  Engine(t).NPot = 3;
  Engine(t).Pot[2][3] = C(7);
  Engine(t).Raked[1][1] = C(1);
  Engine(t).Board[1] = {1, 2, 3, 4, 5};
  std::swap(Engine(t).Deck[0], Engine(t).Deck[1]);
  Engine(t).Vacated[2].Player = "Gone";
  Engine(t).Vacated[2].DealtIn = true;
  Engine(t).Seat[4].Player = "Ann";
  Engine(t).ResetTable();
  EXPECT_TRUE(Engine(t).NewGame);
  EXPECT_EQ(Engine(t).Dealer, 1);
  EXPECT_EQ(Engine(t).Turn, 0);
  EXPECT_EQ(Engine(t).BringInPos, 1);
  EXPECT_EQ(Engine(t).NPot, 1);
  EXPECT_EQ(Engine(t).Pot[2][3], 0);
  EXPECT_EQ(Engine(t).Raked[1][1], C(1)) << "the hand loop clears the rake";
  EXPECT_EQ(Engine(t).Board[1], TBoardCards{});
  EXPECT_EQ(Engine(t).Deck[0], 1);
  EXPECT_EQ(Engine(t).Vacated[2].Player, "");
  EXPECT_FALSE(Engine(t).Vacated[2].DealtIn);
  EXPECT_EQ(Engine(t).Seat[4].Player.get(), "");
}

TEST_F(RingGameTest, CommandsQueueInOrderAndTextCannotGainFields) {
  TRingGamePtr t = NewTable("T");
  EngineCommand a;
  a.Command = "SeatPlayer";
  a.Player = "Ann|Command=UnseatPlayer";
  a.BuyIn = "1234.5";
  a.AutoRebuy = true;
  a.Lang = 2;
  EngineCommand b;
  b.Command = "ButtonClick";
  b.Player = "Bob";
  b.Button = "Raise\r\nX=1";
  b.Amount = "40|Choice=9";
  EXPECT_TRUE(t->QueueEmpty());
  t->QueueAdd(a);
  t->QueueAdd(b);
  EXPECT_EQ(t->QueueCount(), 2);
  EngineCommand out;
  ASSERT_TRUE(t->QueueNext(out));
  EXPECT_EQ(out.Player, "Ann|Command=UnseatPlayer") << "the struct keeps the value whole";
  EXPECT_EQ(out.Text(),
            "Command=SeatPlayer|Player=Ann Command=UnseatPlayer|Lang=2|BuyIn=1234.5|AutoRebuy=Yes");
  ASSERT_TRUE(t->QueueNext(out));
  EXPECT_EQ(out.Text(), "Command=ButtonClick|Player=Bob|Amount=40 Choice=9|Button=Raise  X=1");
  EXPECT_FALSE(t->QueueNext(out));
  Engine(t).ExecuteCommand();  // an empty queue does nothing
}

TEST_F(RingGameTest, HandHistoryFilePerTableAndDay) {
  ScopedSetting save(vtHistorySave, "Yes");
  TRingGamePtr t = NewTable("A/B");
  t->SetHHDate("2025-01-31");
  t->HandHistory("Hand #1-1");
  t->HandHistory("");
  EXPECT_TRUE(Engine(t).HandHistoryOpen());
  Engine(t).CloseHandHistory();
  t->HandHistory("Hand #1-2");
  Engine(t).CloseHandHistory();
  const std::string file = dir_ + "HandHistory/HH2025-01-31 A%2FB.txt";
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFHand #1-1\r\n\r\nHand #1-2\r\n") << "one mark, appended";
  EXPECT_EQ(Engine(t).HHCacheText(), "Hand #1-1\r\n\r\nHand #1-2\r\n");
  Engine(t).ClearHHCache();
  EXPECT_EQ(Engine(t).HHCacheText(), "");

  ScopedSetting off(vtHistorySave, "No");
  t->SetHHDate("2025-02-01");
  t->HandHistory("kept in the cache only");
  EXPECT_FALSE(Engine(t).HandHistoryOpen());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "HandHistory/HH2025-02-01 A%2FB.txt"));
  EXPECT_EQ(Engine(t).HHCacheText(), "kept in the cache only\r\n");
}

TEST_F(RingGameTest, HandHistoryWriteFailureIsLogged) {
  ScopedSetting save(vtHistorySave, "Yes");
  TRingGamePtr t = NewTable("T");
  std::ofstream(dir_ + "HandHistory") << "a file where the folder should be";
  t->HandHistory("line");
  EXPECT_TRUE(Errors().empty()) << "a hand's lines are written together at its end";
  t->HandHistory("");
  EXPECT_TRUE(Engine(t).HandHistoryOpen()) << "the hand is kept for a later try";
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("Error writing to hand history file for T (", 0), 0u);
  EXPECT_EQ(Engine(t).HHCacheText(), "line\r\n\r\n");
}

TEST_F(RingGameTest, HandHistoryOnAFullDiskKeepsWholeHands) {
  ScopedSetting save(vtHistorySave, "Yes");
  TRingGamePtr t = NewTable("T");
  t->SetHHDate("2025-01-31");
  ScopedFullDisk disk(3 + 12);  // the mark and part of the first hand
  t->HandHistory("Hand #1-1");
  t->HandHistory("Ann wins 5");
  t->HandHistory("");
  const std::string file = dir_ + "HandHistory/HH2025-01-31 T.txt";
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF") << "the torn hand is cut off again";
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].rfind("Error writing to hand history file for T (", 0), 0u);
  disk.Free();
  t->HandHistory("Hand #1-2");
  t->HandHistory("");
  EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBFHand #1-1\r\nAnn wins 5\r\n\r\nHand #1-2\r\n\r\n");
  Engine(t).CloseHandHistory();
}

}  // namespace
}  // namespace zr::test
