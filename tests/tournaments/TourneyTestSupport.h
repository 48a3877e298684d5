#pragma once
// Director tests: a fake table that keeps seats and a queue like a tournament table but
// plays no hands (the test plays them by calling the director's table entries), recorders
// for the director's messages and announcements, and the money books of one currency.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TournamentTestSupport.h"
#include "foundation/Text.h"
#include "tournaments/TourneyDirector.h"

namespace zr::test {

class FakeTable : public ITourneyTable {
 public:
  FakeTable(TTournament& t, int num) : t_(t), num_(num), seats_(t.SeatsPerTable()) {}

  int TableNum() const override { return num_; }
  std::string TableID() const override { return t_.GameID() + " - Table " + IntToStr(num_); }
  int Players(bool seatedOnly) const override {
    int n = 0;
    for (int s = 1; s <= 10; ++s)
      if (Seat[static_cast<size_t>(s)]) ++n;
    return seatedOnly ? n : n + static_cast<int>(Queue.size());
  }
  bool SeatEmpty(int seat) const override { return !Seat[static_cast<size_t>(seat)]; }
  void AssignSeat(TTourneyPlayer* p, int seat) override {
    EXPECT_TRUE(seat >= 1 && seat <= seats_) << "seat " << seat;
    EXPECT_EQ(Seat[static_cast<size_t>(seat)], nullptr) << "seat " << seat << " taken";
    Seat[static_cast<size_t>(seat)] = p;
    p->SeatNum = seat;
  }
  void AddNewPlayer(TTourneyPlayer* p) override { Queue.push_back(p); }
  void ClearSeat(TTourneyPlayer* p) override {
    for (auto& s : Seat)
      if (s == p) s = nullptr;
    Queue.erase(std::remove(Queue.begin(), Queue.end(), p), Queue.end());
  }
  std::vector<TTourneyPlayer*> GetPlayerList() override {
    SeatQueued();
    std::vector<TTourneyPlayer*> out;
    for (int k = 0; k < seats_; ++k) {
      const int s = (UTG - 1 + k) % seats_ + 1;
      if (Seat[static_cast<size_t>(s)]) out.push_back(Seat[static_cast<size_t>(s)]);
    }
    return out;
  }
  std::vector<TTourneyPlayer*> GetNoShowList() override {
    std::vector<TTourneyPlayer*> out;
    for (int s = 1; s <= seats_; ++s)
      if (Seat[static_cast<size_t>(s)] && Seat[static_cast<size_t>(s)]->NoShow)
        out.push_back(Seat[static_cast<size_t>(s)]);
    return out;
  }
  bool IsSeated(std::string_view player) const override {
    for (auto* p : Seat)
      if (p && SameText(p->Player, player)) return true;
    return false;
  }
  int RoundWinner() const override { return Winner; }
  void SetRoundWinner(int seat) override { Winner = seat; }
  std::string GraphicID() const override { return Graphic; }
  void SetGraphicID(const std::string& id) override { Graphic = id; }
  bool OnBreak() const override { return Break.load(); }
  bool OnPause() const override { return Pause.load(); }
  bool OnSync() const override { return Sync.load(); }
  void StartThread() override { Started = true; }
  void StopThread() override { Stopped = true; }
  bool HasClosed() const override { return Closed.load() || Stopped.load(); }
  // The test plays a table's part from its own thread under PlayLock(); like joining a real
  // table's thread, the join waits for that step, so the director never frees a table the
  // test is still playing on.
  void JoinThread() override { std::lock_guard<std::mutex> g(PlayLock()); }
  static std::mutex& PlayLock() {
    static std::mutex m;
    return m;
  }
  void OfferAddOn() override { ++AddOnOffers; }
  void ICMChopUpdate() override { ++ChopUpdates; }
  void AnnounceMove(TTourneyPlayer* p) override { Moves.push_back(p->Player); }
  void SendTableState(bool waitTexts) override {
    ++StateSends;
    if (waitTexts) ++WaitTextSends;
  }

  void SeatQueued() {
    for (TTourneyPlayer* p : Queue)
      for (int s = 1; s <= seats_; ++s)
        if (!Seat[static_cast<size_t>(s)]) {
          Seat[static_cast<size_t>(s)] = p;
          p->SeatNum = s;
          break;
        }
    Queue.clear();
  }

  TTournament& t_;
  int num_;
  int seats_;
  std::array<TTourneyPlayer*, 11> Seat{};
  std::vector<TTourneyPlayer*> Queue;
  int UTG = 1;
  int Winner = 0;
  std::string Graphic;
  std::atomic<bool> Break{false}, Pause{false}, Sync{false};
  std::atomic<bool> Started{false}, Stopped{false}, Closed{false};
  int AddOnOffers = 0, ChopUpdates = 0, StateSends = 0, WaitTextSends = 0;
  std::vector<std::string> Moves;
};

class TourneyTest : public TournamentTest {
 protected:
  // The director's run with fake tables: the messages, announcements, registration refund
  // lists and results are recorded, the other steps do nothing. A test may replace the
  // table factory (tableMaker_) or watch the announcements and the lobby and Waiting
  // rebuilds in order (watch_).
  class TRecordingRun : public ITourneyRun {
   public:
    explicit TRecordingRun(TourneyTest& f) : f_(f) {}
    std::unique_ptr<ITourneyTable> Table(TTournament& t, int num) override {
      if (f_.tableMaker_) return f_.tableMaker_(t, num);
      return f_.MakeFakeTable(t, num);
    }
    void Announce(TTournament&, const LanguageTexts& texts, bool history) override {
      if (f_.watch_) return f_.watch_(texts[0]);
      std::lock_guard g(f_.rm_);
      f_.announced_.push_back(texts[0] + (history ? " [H]" : ""));
    }
    void PlayerMessage(const std::string& p, const std::string& text) override {
      std::lock_guard g(f_.rm_);
      f_.messages_.push_back(p + ": " + text);
    }
    void PlayerTableMessage(const std::string& p, const std::string& table,
                            const std::string& text) override {
      std::lock_guard g(f_.rm_);
      f_.tableMessages_.push_back(p + "@" + table + ": " + text);
    }
    void SaveCrashRegList(TTournament& t) override {
      std::lock_guard g(f_.rm_);
      f_.regList_ = t.CrashRegList.Lines();
    }
    void WriteResults(TTournament&, const std::string&, const std::string& stop,
                      bool aborted) override {
      std::lock_guard g(f_.rm_);
      f_.stops_.push_back(stop + (aborted ? " (Abort)" : ""));
    }
    void SetLobbyPacket(TTournament&) override {
      if (f_.watch_) f_.watch_("lobby");
    }
    void BuildWaitingPacket(TTournament&) override {
      if (f_.watch_) f_.watch_("waiting");
    }
    void SaveCrashRunList(TTournament&) override {}
    void DeleteCrashRegFile(TTournament&) override {}
    void DeleteCrashRunFile(TTournament&) override {}
    void BuildPlayerInfo(TTournament&) override {}
    void BuildTableInfo(TTournament&) override {}
    void SendTournamentInfo(TTournament&) override {}
    void OpenTableFor(TTournament&, const std::string&, const std::string&) override {}
    void RefreshTournamentList() override {}

   private:
    TourneyTest& f_;
  };

  std::unique_ptr<ITourneyTable> MakeFakeTable(TTournament& t, int num) {
    auto table = std::make_unique<FakeTable>(t, num);
    std::lock_guard g(rm_);
    made_[num] = table.get();
    return table;
  }

  void SetUp() override {
    TournamentTest::SetUp();
    run_ = std::make_unique<ScopedTourneyRun>(recordingRun_);
    store_ = std::make_unique<ScopedSetting>(vtCrashRecovery, "No");
  }
  void TearDown() override {
    FreeTournaments();
    run_.reset();
    store_.reset();
    TournamentTest::TearDown();
  }

  // The players' balances plus the house Tourney and Fee balances (primary currency).
  static Currency Books() {
    return HouseAccounts().PlayerBalance() + HouseAccounts().TourneyBalance() +
           HouseAccounts().FeeBalance();
  }

  FakeTable& Table(int n) {
    std::lock_guard g(rm_);
    return *made_.at(n);
  }
  std::vector<std::string> Announced() {
    std::lock_guard g(rm_);
    return announced_;
  }
  std::vector<std::string> Messages() {
    std::lock_guard g(rm_);
    return messages_;
  }
  std::vector<std::string> TableMessages() {
    std::lock_guard g(rm_);
    return tableMessages_;
  }
  void ClearMessages() {
    std::lock_guard g(rm_);
    messages_.clear();
    tableMessages_.clear();
    announced_.clear();
  }

  // Registers each name (accounts with the given balance made when missing).
  void RegisterAll(TTournament& t, const std::vector<std::string>& names, Currency balance) {
    for (const std::string& n : names) {
      if (!GetAccount(n)) AddAccount(n, balance);
      RegisterPlayer(t, n, true, 0, false, false);
    }
  }
  static std::vector<std::string> Names(int n, const std::string& prefix = "P") {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(prefix + IntToStr(i));
    return out;
  }

  std::mutex rm_;
  std::map<int, FakeTable*> made_;
  std::vector<std::string> announced_, messages_, tableMessages_, stops_;
  std::vector<std::string> regList_;
  std::function<std::unique_ptr<ITourneyTable>(TTournament& t, int num)> tableMaker_;
  std::function<void(const std::string& what)> watch_;
  TRecordingRun recordingRun_{*this};
  std::unique_ptr<ScopedTourneyRun> run_;
  std::unique_ptr<ScopedSetting> store_;
};

}  // namespace zr::test
