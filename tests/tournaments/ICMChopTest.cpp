#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/Money.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "support/Amounts.h"
#include "support/TourneyTableTestAccess.h"
#include "tournaments/ICMChop.h"
#include "tournaments/TournamentTestSupport.h"

namespace zr::test {
namespace {

// Records what reaches the players; the logged-in players have a session.
class RecordingServices : public TNullPlayerServices {
 public:
  std::set<std::string> online;
  std::vector<std::pair<std::string, std::string>> packets;  // player, packet text
  std::vector<std::string> chat;                             // slot-0 texts
  std::vector<std::string> folds;
  std::string FindPlayerSessionID(const std::string& player) override {
    return online.count(player) ? "S-" + player : "";
  }
  void SendPacketToPlayer(const std::string& player, const TStringList& packet) override {
    packets.emplace_back(player, packet.Text());
  }
  void SendTableChat(const std::string&, const std::string&, const std::string&, bool,
                     const LanguageTexts& text, const LanguageTexts&, const std::string&) override {
    chat.push_back(text[0]);
  }
  void SendFoldCards(const std::string& player, const std::string&, const std::string&,
                     bool) override {
    folds.push_back(player);
  }
};

class FakeTable : public TChopTable {
 public:
  explicit FakeTable(VirtualClock& clock) : clock_(clock) {}
  std::array<TTourneyPlayer*, 10> seats{};
  std::function<void()> onServe;
  std::vector<std::string> timers;     // "pause" / "play"
  std::vector<std::string> chopSeats;  // the "ICMChop" seat texts
  std::vector<std::string> captions;   // slot 0
  std::vector<std::string> history;
  std::vector<TTourneyPlayer*> finished;
  int serves = 0;

  std::string TableID() const override { return "Cup - Table 1"; }
  int SeatCount() const override { return 9; }
  TTourneyPlayer* SeatPlayer(int seat) const override {
    return seat >= 1 && seat <= 9 ? seats[static_cast<size_t>(seat)] : nullptr;
  }
  void ClearSeat(int seat) override { seats[static_cast<size_t>(seat)] = nullptr; }
  void RebuildTablePacket() override {}
  void ServeCommands() override {
    ++serves;
    if (onServe) onServe();
  }
  bool Delay(int ms) override {
    clock_.Advance(ms);
    return true;
  }
  int Level() const override { return 3; }
  int LevelTimer() const override { return 120; }
  void SendLevelTimer(bool pause) override { timers.push_back(pause ? "pause" : "play"); }
  void SendICMChop(const std::string& s, const LanguageTexts& c) override {
    chopSeats.push_back(s);
    captions.push_back(c[0]);
  }
  void RecordHistory(const LanguageTexts& text) override { history.push_back(text[0]); }
  void FinishPlayers(const std::vector<TTourneyPlayer*>& players) override { finished = players; }

 private:
  VirtualClock& clock_;
};

class ICMChopTest : public TournamentTest {
 protected:
  void SetUp() override {
    TournamentTest::SetUp();
    t_ = NewTournament("Cup");
    t_->SetPlayerChopMax(3);
    t_->SetGameStatus(tsPlaying);
    WriteGuard g(t_->Lock());
    t_->MinPrize = kCurrencyUnit;
    t_->PrizePool = C(100);
    t_->PrizePlaces = 3;
    t_->Prizes[1] = C(50);
    t_->Prizes[2] = C(30);
    t_->Prizes[3] = C(20);
  }

  // Seats players 1.. with these stacks at the fake table (and in PlayerList).
  void Seat(std::initializer_list<std::pair<const char*, int64_t>> players, bool seatThem = true) {
    WriteGuard g(t_->Lock());
    int seat = 0;
    for (const auto& [name, chips] : players) {
      auto p = std::make_unique<TTourneyPlayer>();
      p->Player = name;
      p->Chips = p->LastChips = chips;
      p->TableNum = 1;
      p->SeatNum = ++seat;
      if (seatThem) table_.seats[static_cast<size_t>(seat)] = p.get();
      services_.online.insert(name);
      t_->PlayerList.push_back(std::move(p));
    }
  }
  void TickAll() {
    for (TTourneyPlayer* p : table_.seats)
      if (p) p->ICMChop = true;
  }
  void AnswerAtFirstServe(std::map<std::string, std::string> answers) {
    table_.onServe = [this, answers] {
      for (TTourneyPlayer* p : table_.seats)
        if (p && answers.count(p->Player)) p->ICMResponse = answers.at(p->Player);
    };
  }
  std::vector<std::string> PacketsWith(const std::string& part) {
    std::vector<std::string> out;
    for (const auto& [player, text] : services_.packets)
      if (text.find(part) != std::string::npos) out.push_back(player);
    return out;
  }

  VirtualClock clock_;
  ScopedClock scopedClock_{clock_};
  RecordingServices services_;
  ScopedPlayerServices scopedServices_{services_};
  FakeTable table_{clock_};
  TTournamentPtr t_;
};

TEST_F(ICMChopTest, ProposalPacketAndExactShares) {
  Seat({{"Cid", 2000}, {"Ann", 5000}, {"Ben", 3000}});
  std::vector<TTourneyPlayer*> list(table_.seats.begin() + 1, table_.seats.begin() + 4);
  ASSERT_TRUE(ICMChopCalc(*t_, "Cup - Table 1", list));
  ASSERT_EQ(list[0]->Player, "Ann");  // most chips first
  const Currency total = list[0]->ICMShare + list[1]->ICMShare + list[2]->ICMShare;
  EXPECT_EQ(total, C(100));
  for (TTourneyPlayer* p : list) EXPECT_EQ(p->ICMShare % kCurrencyUnit, 0) << p->Player;
  ASSERT_EQ(services_.packets.size(), 3u);
  const std::string expected =
      "Command=\"ICMChopCalc\"\r\nTable=\"Cup - Table 1\"\r\nType=\"T\"\r\nShow=\"Yes\"\r\n"
      "Payouts=[\"50\",\"30\",\"20\"]\r\nPlayers=[\"Ann\",\"Ben\",\"Cid\"]\r\n"
      "Stacks=[\"5000\",\"3000\",\"2000\"]\r\nChops=[\"" +
      FormatAmount(list[0]->ICMShare) + "\",\"" + FormatAmount(list[1]->ICMShare) + "\",\"" +
      FormatAmount(list[2]->ICMShare) + "\"]\r\n";
  EXPECT_EQ(services_.packets[0].second, expected);
}

TEST_F(ICMChopTest, ProposalRefusals) {
  std::vector<std::unique_ptr<TTourneyPlayer>> owned;
  std::vector<TTourneyPlayer*> eleven;
  for (int i = 0; i < 11; ++i) {
    owned.push_back(std::make_unique<TTourneyPlayer>());
    owned.back()->Player = "P" + std::to_string(i);
    owned.back()->Chips = 1000 + i;
    services_.online.insert(owned.back()->Player);
    eleven.push_back(owned.back().get());
  }
  EXPECT_FALSE(ICMChopCalc(*t_, "x", eleven));
  std::vector<TTourneyPlayer*> one(eleven.begin(), eleven.begin() + 1);
  EXPECT_FALSE(ICMChopCalc(*t_, "x", one));
  std::vector<TTourneyPlayer*> two(eleven.begin(), eleven.begin() + 2);
  {
    WriteGuard g(t_->Lock());
    t_->PrizePlaces = 0;
  }
  EXPECT_FALSE(ICMChopCalc(*t_, "x", two));
  EXPECT_TRUE(services_.packets.empty());
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ICMChopTest, RequestsAndCaptions) {
  Seat({{"Ann", 5000}, {"Ben", 3000}, {"Cid", 2000}});
  SetICMChopRequest(*t_, table_, "Ben", "yes");
  EXPECT_TRUE(table_.captions.back().empty());  // ICMChopOK off: no caption, ticks cleared
  EXPECT_FALSE(table_.seats[2]->ICMChop);
  t_->SetICMChopOK(true);
  SetICMChopRequest(*t_, table_, "Ben", "Yes");
  SetICMChopRequest(*t_, table_, "ben", "Yes");  // exact names only
  EXPECT_EQ(table_.captions.back(), "ICM Chop (1/3)");
  EXPECT_EQ(table_.chopSeats.back(), R"(["No","Yes","No","No","No","No","No","No","No"])");
  EXPECT_FALSE(AllRequestedChop(table_));
  SetICMChopRequest(*t_, table_, "Ann", "Yes");
  SetICMChopRequest(*t_, table_, "Cid", "Yes");
  EXPECT_EQ(table_.captions.back(), "ICM Chop (3/3)");
  EXPECT_TRUE(AllRequestedChop(table_));
  SetICMChopRequest(*t_, table_, "Cid", "maybe");  // not Yes: unticked
  EXPECT_FALSE(AllRequestedChop(table_));
}

TEST_F(ICMChopTest, AcceptedVoteEndsTheRunWithTheShares) {
  Seat({{"Ann", 5000}, {"Ben", 3000}, {"Cid", 2000}});
  t_->SetICMChopOK(true);
  TickAll();
  AnswerAtFirstServe({{"Ann", "Accept"}, {"Ben", "Accept"}, {"Cid", "Accept"}});
  const int64_t before = clock_.MonotonicMs();
  OfferICMChop(*t_, table_);
  EXPECT_TRUE(t_->ICMChopAccepted());
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  EXPECT_LT(clock_.MonotonicMs() - before, 1000);
  EXPECT_EQ(table_.timers, (std::vector<std::string>{"pause", "play"}));
  EXPECT_EQ(services_.chat,
            (std::vector<std::string>{"Play paused for chop agreement (30 seconds max)",
                                      "All players accept chop agreement"}));
  EXPECT_EQ(table_.history, (std::vector<std::string>{"All players accept chop agreement"}));
  EXPECT_TRUE(PacketsWith("Show=\"No\"").empty());

  EndByChop(*t_, table_);
  ASSERT_EQ(table_.finished.size(), 3u);
  for (TTourneyPlayer* p : table_.finished) {
    EXPECT_EQ(p->KO, p->Player);
    EXPECT_EQ(p->LastChips, p->Chips);
  }
  for (int s = 1; s <= 9; ++s) EXPECT_EQ(table_.SeatPlayer(s), nullptr);
  EXPECT_EQ(services_.folds.size(), 3u);
  EXPECT_FALSE(t_->ICMChopOK());
  // The payout pays each his share, which adds up to the prizes considered.
  Currency paid = 0;
  for (size_t i = 0; i < table_.finished.size(); ++i) {
    const TTourneyPlayer& p = *table_.finished[i];
    const Currency prize = ChopPrize(*t_, p, static_cast<int>(3 - i), i == 2);
    EXPECT_EQ(prize, p.ICMShare);
    paid += prize;
  }
  EXPECT_EQ(paid, C(100));
}

TEST_F(ICMChopTest, OneDeclineEndsTheWaitAtOnce) {
  Seat({{"Ann", 5000}, {"Ben", 3000}, {"Cid", 2000}});
  services_.online.erase("Cid");  // not logged in: gets no packet
  t_->SetICMChopOK(true);
  TickAll();
  AnswerAtFirstServe({{"Ann", "Accept"}, {"Ben", "Decline"}, {"Cid", "Accept"}});
  const int64_t before = clock_.MonotonicMs();
  OfferICMChop(*t_, table_);
  EXPECT_LT(clock_.MonotonicMs() - before, 1000);
  EXPECT_FALSE(t_->ICMChopAccepted());
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  EXPECT_EQ(services_.chat.back(), "Chop agreement was not accepted");
  EXPECT_EQ(PacketsWith("Show=\"No\""), (std::vector<std::string>{"Ann", "Ben"}));
  EXPECT_TRUE(table_.history.empty());
  EXPECT_TRUE(AllRequestedChop(table_));  // the requests stay for the next hand
}

TEST_F(ICMChopTest, AnOtherAnswerWaitsTheFullTime) {
  ScopedSetting seconds(vtChopSeconds, "20");
  Seat({{"Ann", 5000}, {"Ben", 3000}});
  t_->SetICMChopOK(true);
  TickAll();
  AnswerAtFirstServe({{"Ann", "Accept"}, {"Ben", "Later"}});
  const int64_t before = clock_.MonotonicMs();
  OfferICMChop(*t_, table_);
  EXPECT_GE(clock_.MonotonicMs() - before, 20000);
  EXPECT_LT(clock_.MonotonicMs() - before, 20200);
  EXPECT_FALSE(t_->ICMChopAccepted());
}

TEST_F(ICMChopTest, AStopDuringTheVoteStands) {
  Seat({{"Ann", 5000}, {"Ben", 3000}});
  t_->SetICMChopOK(true);
  TickAll();
  table_.onServe = [this] {
    t_->SetGameStatus(tsClosing);
    for (TTourneyPlayer* p : table_.seats)
      if (p) p->ICMResponse = "Accept";
  };
  OfferICMChop(*t_, table_);
  EXPECT_EQ(t_->GameStatus(), tsClosing);
  EXPECT_FALSE(t_->ICMChopAccepted());
}

TEST_F(ICMChopTest, NoVoteUnlessThisTableHoldsTheWholeField) {
  Seat({{"Ann", 5000}, {"Ben", 3000}});
  Seat({{"Dan", 1000}}, false);  // still playing at another table
  t_->SetICMChopOK(true);
  TickAll();
  OfferICMChop(*t_, table_);
  EXPECT_EQ(table_.serves, 0);
  EXPECT_TRUE(services_.packets.empty());
  EXPECT_EQ(t_->GameStatus(), tsPlaying);

  t_->SetICMChopOK(false);  // and none without the director's leave
  {
    WriteGuard g(t_->Lock());
    t_->PlayerList.pop_back();
  }
  OfferICMChop(*t_, table_);
  EXPECT_TRUE(services_.packets.empty());
}

// The whole vote through a tournament table: the ticks and answers arrive as queued
// commands, and the accepted chop takes every player off the table.
TEST_F(ICMChopTest, VoteAtATournamentTable) {
  Seat({{"Ann", 5000}, {"Ben", 3000}, {"Cid", 2000}}, false);
  std::shared_ptr<TTourneyTable> table = TTourneyTable::Create(t_, 1);
  int seat = 0;
  for (auto& p : t_->PlayerList) table->AssignSeat(++seat, p.get());
  t_->SetICMChopOK(true);
  auto queue = [&](const char* command, const std::string& player, const char* choice) {
    EngineCommand c;
    c.Command = command;
    c.Player = player;
    c.Checked = true;
    c.Choice = choice;
    table->QueueAdd(c);
  };
  std::vector<TTourneyPlayer*> finished;
  TTourneyTableChop chop(*table,
                         [&](const std::vector<TTourneyPlayer*>& players) { finished = players; });
  for (const char* name : {"Ann", "Ben", "Cid"}) queue("ICMChop", name, "");
  chop.ServeCommands();
  ASSERT_TRUE(AllRequestedChop(chop));
  for (const char* name : {"Ann", "Ben", "Cid"}) queue("ICMChopSelect", name, "Accept");
  OfferICMChop(*t_, chop);
  EXPECT_TRUE(t_->ICMChopAccepted());
  EXPECT_EQ(t_->GameStatus(), tsPlaying);
  EXPECT_EQ(HandOf(table).HHList[0].Text(), "All players accept chop agreement\r\n");
  EndByChop(*t_, chop);
  EXPECT_EQ(finished.size(), 3u);
  for (int s = 1; s <= 3; ++s) EXPECT_TRUE(table->SeatEmpty(s)) << s;
}

TEST_F(ICMChopTest, WhenTheVoteBecomesPossible) {
  Seat({{"Ann", 5000}, {"Ben", 3000}, {"Cid", 2000}, {"Dan", 1000}}, false);
  t_->SetLateRegPeriod(false);
  EXPECT_FALSE(CheckICMChop(*t_));  // four left, PlayerChopMax 3
  {
    WriteGuard g(t_->Lock());
    t_->PlayerList.pop_back();
  }
  t_->SetLateRegPeriod(true);
  EXPECT_FALSE(CheckICMChop(*t_));
  t_->SetLateRegPeriod(false);
  EXPECT_TRUE(CheckICMChop(*t_));
  EXPECT_TRUE(t_->ICMChopOK());
  EXPECT_FALSE(CheckICMChop(*t_));  // already set
  t_->SetICMChopOK(false);
  t_->SetPlayerChopMax(0);
  EXPECT_FALSE(CheckICMChop(*t_));
}

// ---- automatic chops ----

class AutoChopTest : public TournamentTest {
 protected:
  TTournamentPtr Run(const std::string& mode, std::vector<Currency> prizes,
                     std::vector<std::pair<int64_t, int>> chipsAndTable) {
    TTournamentPtr t = NewTournament("Chop " + std::to_string(++runs_));
    t->SetAutoChop(mode);
    WriteGuard g(t->Lock());
    t->MinPrize = kCurrencyUnit;
    t->PrizePlaces = static_cast<int>(prizes.size());
    for (size_t i = 0; i < prizes.size(); ++i) t->Prizes[i + 1] = prizes[i];
    t->ChopCount = AutoChopCount(C(100), t->PrizePlaces, t->Prizes, {});
    int n = 0;
    for (const auto& [chips, table] : chipsAndTable) {
      auto p = std::make_unique<TTourneyPlayer>();
      p->Player = "P" + std::to_string(++n);
      p->Chips = p->LastChips = chips;
      p->TableNum = table;
      t->PlayerList.push_back(std::move(p));
    }
    return t;
  }
  int runs_ = 0;
  // Places the players from the smallest stack up, each asked before he leaves the list.
  static std::vector<Currency> PlaceAll(TTournament& t) {
    std::vector<Currency> paid;
    while (!t.PlayerList.empty()) {
      WriteGuard g(t.Lock());
      auto it = std::min_element(t.PlayerList.begin(), t.PlayerList.end(),
                                 [](const auto& a, const auto& b) { return a->Chips < b->Chips; });
      const int place = static_cast<int>(t.PlayerList.size());
      paid.push_back(ChopPrize(t, **it, place, place == 1));
      t.PlayerList.erase(it);
    }
    return paid;
  }
};

TEST_F(AutoChopTest, EqualStopsAtThreeAndPaysThePlacePrizes) {
  TTournamentPtr t =
      Run("Equal", {C(30), C(30), C(30), C(10)}, {{5000, 1}, {3000, 1}, {2000, 1}, {1000, 1}});
  EXPECT_EQ(t->ChopCount, 3);
  EXPECT_FALSE(t->StopByChop());
  {
    WriteGuard g(t->Lock());
    t->PlayerList.pop_back();
  }
  EXPECT_TRUE(t->StopByChop());
  EXPECT_EQ(PlaceAll(*t), (std::vector<Currency>{C(30), C(30), C(30)}));
  TTournamentPtr none = Run("Equal", {C(40), C(30), C(30)}, {{1, 1}});
  EXPECT_EQ(none->ChopCount, 0);
}

TEST_F(AutoChopTest, ThreeWayTicketTie) {
  TTournamentPtr t = NewTournament("Tickets");
  t->SetAutoChop("Equal");
  t->SetPayoutTickets("Seat, Seat, Seat, Cap");
  t->SetPayout("2-100, 40, 30, 20, 10");
  t->SetBuyIn(0);
  t->SetEntryFee(0);
  t->SetPrizeBonus(0);
  t->SetEntrants(10);
  t->CalcPrizes(true);
  EXPECT_EQ(t->PrizePool, 0);
  EXPECT_EQ(t->ChopCount, 3);
  {
    WriteGuard g(t->Lock());
    for (int i = 0; i < 3; ++i) t->PlayerList.push_back(std::make_unique<TTourneyPlayer>());
  }
  EXPECT_TRUE(t->StopByChop());
  for (int place = 1; place <= 3; ++place) EXPECT_EQ(t->TicketPrizes[place - 1], "Seat");
}

TEST_F(AutoChopTest, FiftyFiftyPaysThePoolExactly) {
  TTournamentPtr t = Run("50/50", {C(30), C(30), C(30)}, {{5000, 1}, {3000, 1}, {2000, 1}});
  // 15 + 45 x 0.2 = 24; 15 + 13.50 = 28.50 -> 28; the chip leader the remaining 38.
  EXPECT_EQ(PlaceAll(*t), (std::vector<Currency>{C(24), C(28), C(38)}));
  EXPECT_EQ(t->ChopRemaining, 0);
}

// Players at another table count with the chips they started their hand with; whatever
// their stacks are when their table stops, the pool is paid exactly.
TEST_F(AutoChopTest, FiftyFiftyAcrossTablesUsesTheSnapshot) {
  TTournamentPtr t = Run("50/50", {C(30), C(30), C(30)}, {{5000, 1}, {3000, 2}, {2000, 1}});
  {
    WriteGuard g(t->Lock());
    t->PlayerList[1]->Chips = 4000;  // mid-hand at table 2; started it with 3000
  }
  const std::vector<Currency> paid = PlaceAll(*t);
  EXPECT_EQ(t->ChopChips, 10000);
  EXPECT_EQ(paid[0], C(24));
  EXPECT_EQ(paid[0] + paid[1] + paid[2], C(90));
}

}  // namespace
}  // namespace zr::test
