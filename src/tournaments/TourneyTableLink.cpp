// The director's view of a real tournament table (TTourneyTable), and the table's notices
// answered by the director: after each hand the eliminations are placed and paid, the chip
// counts ranked, the no-shows removed, and the tables balanced (or a shootout round closed).
#include "tournaments/TourneyTableLink.h"

#include <algorithm>

#include "foundation/EventLog.h"
#include "foundation/Text.h"
#include "ring/PlayerServices.h"
#include "tournaments/ICMChop.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

class TTableLink;

// One per table: the director's answers to the table's thread.
class TDirectorNotices : public TTourneyTableNotices {
 public:
  TDirectorNotices(TTournament& t, TTableLink& link) : t_(t), link_(link) {}

  void HandEnded(TTourneyTable& table) override;
  void PlayerBusted(TTourneyTable& table, TTourneyPlayer& player) override;
  void UnseatPlayers(TTourneyTable&, std::vector<TTourneyPlayer*>& players,
                     const std::function<void()>& bounties) override {
    std::stable_sort(players.begin(), players.end(), [](TTourneyPlayer* a, TTourneyPlayer* b) {
      return CompareFinishOrder({a->LastChips, a->LastPosition}, {b->LastChips, b->LastPosition}) <
             0;
    });
    zr::UnseatPlayers(t_, players, bounties);
  }
  int FinishedEntries(const std::string& player) override { return zr::AlreadyPlayed(t_, player); }
  void LastPlayer(TTourneyTable&, TTourneyPlayer& player,
                  const std::function<void()>& bounties) override {
    zr::UnseatPlayers(t_, {&player}, bounties);
  }
  void PlayersChopped(TTourneyTable&, const std::vector<TTourneyPlayer*>& players,
                      const std::function<void()>& bounties) override {
    zr::UnseatPlayers(t_, players, bounties);
  }
  void BalanceTables(TTourneyTable& table, std::vector<TTourneyPlayer*>& list) override;
  bool CurrentBlinds(TTourneyTable&, TTourneyLevel& level) override {
    const TTourneyBlinds b = GetCurrentBlinds(t_);
    level.Level = b.Level;
    level.SmallBlind = b.SmallBlind;
    level.BigBlind = b.BigBlind;
    level.Ante = b.Ante;
    level.BringIn = b.BringIn;
    level.Game = b.Game;
    return true;
  }
  void NextBlinds(TTourneyTable&, TTourneyLevel& level) override {
    const TTourneyBlinds b = GetNextBlinds(t_);
    level.Level = b.Level;
    level.SmallBlind = b.SmallBlind;
    level.BigBlind = b.BigBlind;
    level.Ante = b.Ante;
  }
  std::vector<std::string> ProcessNoShows(TTourneyTable& table) override;
  bool AddRebuy(TTourneyPlayer&) override { return zr::AddRebuy(t_); }
  bool AddAddOn(TTourneyPlayer&) override { return zr::AddAddOn(t_); }
  void SaveCrashRunList() override { TourneyRun().SaveCrashRunList(t_); }
  bool AlreadyPlayed(const std::string& player) override {
    return zr::AlreadyPlayed(t_, player) > 0;
  }
  int TourneyRunTimer() override { return static_cast<int>(zr::TourneyRunTimer(t_)); }
  int TourneyLevelTimer() override { return static_cast<int>(zr::TourneyLevelTimer(t_)); }
  int PlayerRank(const std::string& player) override { return GetPlayerRank(t_, player); }
  bool ICMChopCalc(const std::string& tableID,
                   const std::vector<TTourneyPlayer*>& players) override {
    std::vector<TTourneyPlayer*> list = players;
    return zr::ICMChopCalc(t_, tableID, list);
  }

 private:
  TTournament& t_;
  TTableLink& link_;
};

class TTableLink : public ITourneyTable {
 public:
  TTableLink(TTournament& t, int num) : t_(t), num_(num), notices_(t, *this) { Make(); }
  ~TTableLink() override {
    table_->StopThread();
    table_->WaitForThread();
    UnregisterTourneyTable(table_);
  }

  int TableNum() const override { return num_; }
  std::string TableID() const override { return table_->GetTableID(); }
  int Players(bool seatedOnly) const override { return table_->Players(seatedOnly); }
  bool SeatEmpty(int seat) const override { return table_->SeatEmpty(seat); }
  void AssignSeat(TTourneyPlayer* p, int seat) override {
    // Once its thread runs only the table seats players: the drawn seat becomes a queue entry.
    if (started_ && !table_->OnTableThread()) {
      p->SeatNum = 0;
      table_->AddNewPlayer(p);
      return;
    }
    table_->AssignSeat(seat, p);
    p->SeatNum = seat;
  }
  void AddNewPlayer(TTourneyPlayer* p) override { table_->AddNewPlayer(p); }
  void ClearSeat(TTourneyPlayer* p) override {
    for (int s = 1; s <= table_->SeatCount(); ++s)
      if (table_->SeatPlayer(s) == p) table_->ClearSeat(s);
  }
  std::vector<TTourneyPlayer*> GetPlayerList() override { return table_->GetPlayerList(); }
  std::vector<TTourneyPlayer*> GetNoShowList() override { return table_->GetNoShowList(); }
  bool IsSeated(std::string_view player) const override { return table_->IsSeated(player); }
  int RoundWinner() const override { return table_->GetRoundWinner(); }
  void SetRoundWinner(int seat) override {
    WriteGuard g(t_.Lock());  // the other tables read it in the round check under this lock
    table_->SetRoundWinner(seat);
  }
  std::string GraphicID() const override { return table_->GetGraphicID(); }
  void SetGraphicID(const std::string& id) override {
    table_->SetGraphicID(id);
    // The table packet carries no image: the viewers get the new one in its own packet.
    if (started_) PlayerServices().SendTableImage(TableID(), kTourneyType, id);
  }
  bool OnBreak() const override { return table_->GetOnBreak(); }
  bool OnPause() const override { return table_->GetOnPause(); }
  bool OnSync() const override { return table_->GetOnSync(); }
  void StartThread() override {
    started_ = true;
    table_->StartThread();
  }
  void StopThread() override { table_->StopThread(); }
  // A table whose thread never ran has nothing to close.
  bool HasClosed() const override { return !started_ || table_->GetHasClosed(); }
  void JoinThread() override {
    table_->WaitForThread();
    if (!started_) return;
    // A table's thread runs once: the table kept between runs starts the next one afresh.
    const std::string graphic = table_->GetGraphicID();
    UnregisterTourneyTable(table_);
    Make();
    table_->SetGraphicID(graphic);
    started_ = false;
  }
  void OfferAddOn() override { table_->SendAddOnMessages(); }
  void ICMChopUpdate() override {}  // the chop vote's own refresh runs at the table
  void AnnounceMove(TTourneyPlayer* p) override { table_->AnnounceMove(*p); }
  void SendTableState(bool waitTexts) override { table_->SendTableState(waitTexts); }

  TTourneyTable& Table() { return *table_; }

 private:
  void Make() {
    table_ = TTourneyTable::Create(t_.shared_from_this(), num_);
    table_->SetNotices(&notices_);
    RegisterTourneyTable(table_);
  }

  TTournament& t_;
  int num_;
  TDirectorNotices notices_;
  TTourneyTablePtr table_;
  bool started_ = false;
};

// The table reports its bust-outs one by one after clearing all their seats; the first
// report places every player of the hand's table who is out (no seat there, no chips), so
// players busted together are placed together by their chips at the start of the hand.
void TDirectorNotices::PlayerBusted(TTourneyTable& table, TTourneyPlayer& player) {
  std::vector<TTourneyPlayer*> out;
  {
    ReadGuard g(t_.Lock());
    bool stillIn = false;
    for (const auto& p : t_.PlayerList) {
      stillIn = stillIn || p.get() == &player;
      if (p->TableNum == table.TableNum() && p->Chips <= 0 && !table.IsSeated(p->Player))
        out.push_back(p.get());
    }
    if (!stillIn) return;  // placed with an earlier report of this hand
  }
  if (std::find(out.begin(), out.end(), &player) == out.end()) out.push_back(&player);
  zr::UnseatPlayers(t_, out);
}

void TDirectorNotices::BalanceTables(TTourneyTable& table, std::vector<TTourneyPlayer*>& list) {
  if (t_.Shootout()) {
    list = table.GetPlayerList();
    {  // the other tables read it in the round check under this lock
      WriteGuard g(t_.Lock());
      if (list.size() == 1 && t_.PlayersRemaining() > 1 && table.GetRoundWinner() == 0)
        table.SetRoundWinner(list[0]->SeatNum);
    }
    if (table.GetRoundWinner() != 0) NextRound(t_, link_, table.GetRoundWinner());
    return;
  }
  list = zr::BalanceTables(t_, link_);
}

std::vector<std::string> TDirectorNotices::ProcessNoShows(TTourneyTable&) {
  std::vector<std::string> names;
  for (TTourneyPlayer* p : zr::ProcessNoShows(t_, link_)) names.push_back(p->Player);
  return names;
}

void TDirectorNotices::HandEnded(TTourneyTable& table) { UpdateChips(t_, table.GetPlayerList()); }

}  // namespace

std::unique_ptr<ITourneyTable> MakeTourneyTable(TTournament& t, int num) {
  return std::make_unique<TTableLink>(t, num);
}

}  // namespace zr
