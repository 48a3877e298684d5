// One seeded, scripted hand per case at a tournament table in virtual time, its hand history
// and the players' chips after it compared line by line with a checked-in copy
// (tests/tournaments/golden/<name>.txt). ZR_UPDATE_GOLDEN=1 rewrites the copies from what
// the table wrote; read every changed line before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cards/testing/PRNGTesting.h"
#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "support/RecordingPlayerServices.h"
#include "support/ScriptedClick.h"
#include "support/SettingOverride.h"
#include "support/TourneyTableTestAccess.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyTable.h"

namespace zr::test {
namespace {

struct TGoldenSeat {
  int Seat;
  std::string Player;
  int64_t Chips;
  // Answers to this player's turns and offers, in order: "Fold", "Check", "Call", "Bring",
  // "Show", "Muck", "Raise N" / "Bet N" (to N, with the offered raise button), "AllIn" (the
  // largest raise offered), "Wait" (no click: the turn clock runs out). Once they are used
  // up, a betting turn checks, calls or brings in, and any other offer goes unanswered.
  std::vector<std::string> Answers;
};

struct TGoldenHand {
  std::string Name;  // also the golden file's name
  std::string Game;
  std::string Seed;  // the dealing key
  struct {
    int32_t SmallBlind, BigBlind, Ante, BringInPercent;
  } Stakes;
  int Dealer;  // the button is moved on from here when the hand opens
  std::vector<TGoldenSeat> Seats;
};

std::ostream& operator<<(std::ostream& os, const TGoldenHand& h) { return os << h.Name; }

const std::vector<TGoldenHand>& GoldenHands() {
  static const std::vector<TGoldenHand> hands = {
      // Blinds; two short stacks all in for different amounts make a main pot and two side
      // pots; a bet on the turn nobody calls comes back.
      {"NoLimitHoldemSidePots",
       "No Limit Hold'em",
       "trny-golden-1",
       {10, 20, 0, 0},
       4,
       {{1, "Ann", 45, {"Call"}},
        {2, "Bob", 1000, {"Raise 300", "Check", "Check", "Fold"}},
        {3, "Cid", 1000, {"Call", "Call", "Check", "Bet 200"}},
        {4, "Dee", 130, {"AllIn"}},
        {5, "Eve", 1000, {"Fold"}}}},
      // Antes and the bring-in, its completion; a player who lets his clock run out is
      // folded and sat out.
      {"LimitStudTimeOut",
       "Limit Stud",
       "trny-golden-2",
       {10, 20, 5, 25},
       0,
       {{1, "Ann", 500, {"Call", "Fold"}},
        {2, "Bob", 500, {"Bring", "Call", "Call"}},
        {3, "Cid", 500, {"Wait"}},
        {4, "Dee", 500, {"Raise 20", "Bet 20"}}}},
      // The pot split high and low.
      {"OmahaHiLoSplit",
       "Pot Limit Omaha Hi-Lo",
       "trny-golden-3",
       {10, 20, 0, 0},
       1,
       {{1, "Ann", 800, {"Raise 60"}},
        {2, "Bob", 800, {"Call"}},
        {3, "Cid", 800, {"Call"}},
        {4, "Dee", 800, {}}}},
      // Stud high-low: the low half taken, the odd chip of the split going high.
      {"StudHiLoSplit",
       "Limit Stud Hi-Lo",
       "trny-golden-11",
       {10, 20, 5, 25},
       0,
       {{1, "Ann", 500, {}}, {2, "Bob", 500, {}}, {3, "Cid", 500, {}}, {4, "Dee", 500, {"Fold"}}}},
  };
  return hands;
}

std::string GoldenPath(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / (name + ".txt")).string();
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t stop = text.find(end, at);
    if (stop == std::string::npos) stop = text.size();
    out.push_back(text.substr(at, stop - at));
    at = stop + end.size();
  }
  return out;
}

class TourneyGoldenHistoryTest : public TournamentTest,
                                 public ::testing::WithParamInterface<TGoldenHand> {
 protected:
  // The hand starts at this local time whatever the machine's zone.
  static int64_t StartUnixMs() { return LocalToUnixMs(EncodeDateTime(2026, 3, 14, 15, 9, 26)); }

  void SetUp() override {
    TournamentTest::SetUp();
    clock_ = std::make_unique<VirtualClock>(StartUnixMs());
    scopedClock_ = std::make_unique<ScopedClock>(*clock_);
    scoped_ = std::make_unique<ScopedPlayerServices>(rec_);
    site_ = std::make_unique<SettingOverride>(vtSiteName, "Test Site");
    save_ = std::make_unique<SettingOverride>(vtHistorySave, "No");
  }
  void TearDown() override {
    rec_.Listener = nullptr;
    rec_.OnButtons = nullptr;
    table_.reset();
    save_.reset();
    site_.reset();
    scoped_.reset();
    scopedClock_.reset();
    TournamentTest::TearDown();
  }

  // The table of the hand with its players seated and scripts armed, the deck seeded.
  void Prepare(const TGoldenHand& h) {
    tourney_ = NewTournament("Gold");
    tourney_->SetGameType(h.Game);
    tourney_->SetSeatsPerTable(6);
    tourney_->SetTurnClock(20);
    tourney_->SetTurnWarning(10);
    tourney_->SetBankClock(0);
    tourney_->SetDisconBank(0);
    tourney_->SetBringInPercent(h.Stakes.BringInPercent);
    {
      WriteGuard g(tourney_->Lock());
      tourney_->SmallBlinds = {h.Stakes.SmallBlind};
      tourney_->BigBlinds = {h.Stakes.BigBlind};
      tourney_->Antes = {h.Stakes.Ante};
    }
    tourney_->SetLevel(1);
    tourney_->SetGameStatus(tsPlaying);
    table_ = TTourneyTable::Create(tourney_, 1);
    HandOf(table_).NewGameType(h.Game);
    HandOf(table_).Dealer = h.Dealer;
    for (const TGoldenSeat& s : h.Seats) {
      auto p = std::make_unique<TTourneyPlayer>();
      p->Player = s.Player;
      p->Chips = s.Chips;
      p->NoShow = false;
      TTourneyPlayer* raw = p.get();
      {
        WriteGuard g(tourney_->Lock());
        tourney_->PlayerList.push_back(std::move(p));
      }
      table_->AssignSeat(s.Seat, raw);
      script_[s.Player].assign(s.Answers.begin(), s.Answers.end());
    }
    rec_.Listener = [this](const RecordingPlayerServices::Record& r) {
      if (r.To.empty() || r.To[0] != '@') return;
      std::lock_guard g(m_);
      std::string& last = lastToPlayer_[r.To.substr(1)];
      turnOpened_[r.To.substr(1)] = r.Command == "Buttons" && last == "Clear";
      last = r.Command;
    };
    rec_.OnButtons = [this](const std::string& player, const std::string&,
                            const TButtonsPacket& b) { Answer(player, b); };
    const std::vector<uint8_t> key(h.Seed.begin(), h.Seed.end());
    TestSeedRandomKey(key);
  }

  // The history of the hand, then each player's chips after it.
  std::vector<std::string> Played(const TGoldenHand& h) {
    std::vector<std::string> out = Lines(HandOf(table_).HHCacheText(), "\r\n");
    out.push_back("== chips ==");
    ReadGuard g(tourney_->Lock());
    for (const TGoldenSeat& s : h.Seats)
      for (const auto& p : tourney_->PlayerList)
        if (p->Player == s.Player) out.push_back(s.Player + " " + IntToStr(p->Chips));
    return out;
  }

  int64_t FieldChips() {
    int64_t n = 0;
    ReadGuard g(tourney_->Lock());
    for (const auto& p : tourney_->PlayerList) n += p->Chips;
    return n;
  }

  RecordingPlayerServices rec_;
  TTournamentPtr tourney_;
  TTourneyTablePtr table_;

 private:
  void Answer(const std::string& player, const TButtonsPacket& b) {
    std::unique_lock g(m_);
    // A turn opens with "Clear" then "Buttons"; a later repeat of the buttons in the same
    // turn is not a new turn.
    const bool betting = (b.Button1 == "Fold" || b.Button1 == "Bring") && turnOpened_[player];
    const bool offer = b.Button1 == "Show" || b.Button1 == "Muck";
    if (!betting && !offer) return;
    std::string answer;
    auto& q = script_[player];
    if (!q.empty()) {
      answer = q.front();
      q.pop_front();
    }
    g.unlock();
    if (answer == "Wait") return;
    if (answer.empty() && !betting) return;
    const std::string click = !answer.empty()        ? answer
                              : b.Button1 == "Bring" ? b.Button1
                                                     : b.Button2;
    table_->QueueAdd(ScriptedClick(player, b, click));
  }

  std::mutex m_;
  std::map<std::string, std::deque<std::string>> script_;
  std::map<std::string, std::string> lastToPlayer_;
  std::map<std::string, bool> turnOpened_;
  std::unique_ptr<VirtualClock> clock_;
  std::unique_ptr<ScopedClock> scopedClock_;
  std::unique_ptr<ScopedPlayerServices> scoped_;
  std::unique_ptr<SettingOverride> site_, save_;
};

TEST_P(TourneyGoldenHistoryTest, HandHistoryAndChipsMatchGoldenFile) {
  const TGoldenHand& h = GetParam();
  Prepare(h);
  const int64_t before = FieldChips();
  table_->PlayHand();
  EXPECT_EQ(FieldChips(), before) << "the hand's chips all went somewhere";

  const std::vector<std::string> lines = Played(h);
  const std::string path = GoldenPath(h.Name);
  if (const char* update = std::getenv("ZR_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& l : lines) out << l << "\n";
    GTEST_SKIP() << "rewrote " << path;
  }
  std::ifstream in(path);
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  ASSERT_FALSE(golden.empty()) << "no golden file " << path << " (ZR_UPDATE_GOLDEN=1 writes it)";
  for (size_t i = 0; i < std::max(lines.size(), golden.size()); ++i) {
    const std::string got = i < lines.size() ? lines[i] : "<missing>";
    const std::string want = i < golden.size() ? golden[i] : "<missing>";
    EXPECT_EQ(got, want) << h.Name << " line " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Hands, TourneyGoldenHistoryTest, ::testing::ValuesIn(GoldenHands()),
                         [](const ::testing::TestParamInfo<TGoldenHand>& i) {
                           return i.param.Name;
                         });

}  // namespace
}  // namespace zr::test
