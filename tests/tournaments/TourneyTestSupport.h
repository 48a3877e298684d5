#pragma once
// Director tests: a fake table that keeps seats and a queue like a tournament table but
// plays no hands (the test plays them by calling the director's table entries), recorders
// for the director's messages and announcements, and the money books of one currency.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Text.h"
#include "tournaments/TourneyDirector.h"
#include "TournamentTestSupport.h"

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
  void JoinThread() override {}
  void OfferAddOn() override { ++AddOnOffers; }
  void ICMChopUpdate() override { ++ChopUpdates; }
  void AnnounceMove(TTourneyPlayer* p) override { Moves.push_back(p->Player); }
  void SendTableState() override { ++StateSends; }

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
  int AddOnOffers = 0, ChopUpdates = 0, StateSends = 0;
  std::vector<std::string> Moves;
};

class TourneyTest : public TournamentTest {
 protected:
  void SetUp() override {
    TournamentTest::SetUp();
    oldHooks_ = TourneyRunHooks();
    TTourneyRunHooks& h = TourneyRunHooks();
    h.Table = [this](TTournament& t, int num) -> std::unique_ptr<ITourneyTable> {
      auto table = std::make_unique<FakeTable>(t, num);
      std::lock_guard g(rm_);
      made_[num] = table.get();
      return table;
    };
    h.Announce = [this](TTournament&, const LanguageTexts& texts, bool history) {
      std::lock_guard g(rm_);
      announced_.push_back(texts[0] + (history ? " [H]" : ""));
    };
    h.PlayerMessage = [this](const std::string& p, const std::string& text) {
      std::lock_guard g(rm_);
      messages_.push_back(p + ": " + text);
    };
    h.PlayerTableMessage = [this](const std::string& p, const std::string& table,
                                  const std::string& text) {
      std::lock_guard g(rm_);
      tableMessages_.push_back(p + "@" + table + ": " + text);
    };
    h.SaveCrashRegList = [this](TTournament& t) {
      std::lock_guard g(rm_);
      regList_ = t.CrashRegList.Lines();
    };
    h.SaveCrashRunList = nullptr;
    h.WriteResults = [this](TTournament&, const std::string&, const std::string& stop,
                            bool aborted) {
      std::lock_guard g(rm_);
      stops_.push_back(stop + (aborted ? " (Abort)" : ""));
    };
    h.SaveCrashRunList = nullptr;
    h.DeleteCrashRegFile = nullptr;
    h.DeleteCrashRunFile = nullptr;
    h.SetLobbyPacket = nullptr;
    h.BuildPlayerInfo = nullptr;
    h.BuildWaitingPacket = nullptr;
    h.BuildTableInfo = nullptr;
    h.SendTournamentInfo = nullptr;
    h.RefreshTournamentList = nullptr;
    store_ = std::make_unique<ScopedSetting>(vtCrashRecovery, "No");
  }
  void TearDown() override {
    FreeTournaments();
    TourneyRunHooks() = oldHooks_;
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
  TTourneyRunHooks oldHooks_;
  std::unique_ptr<ScopedSetting> store_;
};

}  // namespace zr::test
