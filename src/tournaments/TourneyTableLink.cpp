// The director's view of a real tournament table (TTourneyTable), and the table's notices
// answered by the director: after each hand the eliminations are placed and paid, the chip
// counts ranked, the no-shows removed, and the tables balanced (or a shootout round closed).
#include "tournaments/TourneyTableLink.h"

#include "foundation/EventLog.h"
#include "foundation/Text.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

class TTableLink;

// One per table: the players its last hand eliminated wait here for the hand's end.
class TDirectorNotices : public TTourneyTableNotices {
 public:
  TDirectorNotices(TTournament& t, TTableLink& link) : t_(t), link_(link) {}

  void HandEnded(TTourneyTable& table) override;
  void PlayerBusted(TTourneyTable&, TTourneyPlayer& player) override {
    busted_.push_back(&player);
  }
  bool AddRebuy(TTourneyPlayer&) override { return zr::AddRebuy(t_); }
  bool AddAddOn(TTourneyPlayer&) override { return zr::AddAddOn(t_); }
  void SaveCrashRunList() override {
    if (auto& h = TourneyRunHooks().SaveCrashRunList) h(t_);
  }
  bool AlreadyPlayed(const std::string& player) override { return zr::AlreadyPlayed(t_, player) > 0; }
  int TourneyRunTimer() override { return static_cast<int>(zr::TourneyRunTimer(t_)); }
  int TourneyLevelTimer() override { return static_cast<int>(zr::TourneyLevelTimer(t_)); }
  int PlayerRank(const std::string& player) override { return GetPlayerRank(t_, player); }

 private:
  TTournament& t_;
  TTableLink& link_;
  std::vector<TTourneyPlayer*> busted_;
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
    for (int s = 1; s <= table_->Seats; ++s)
      if (table_->Seat[static_cast<size_t>(s)] == p) table_->ClearSeat(s);
  }
  std::vector<TTourneyPlayer*> GetPlayerList() override { return table_->GetPlayerList(); }
  std::vector<TTourneyPlayer*> GetNoShowList() override { return table_->GetNoShowList(); }
  bool IsSeated(std::string_view player) const override { return table_->IsSeated(player); }
  int RoundWinner() const override { return table_->RoundWinner; }
  void SetRoundWinner(int seat) override { table_->RoundWinner = seat; }
  std::string GraphicID() const override { return table_->GetGraphicID(); }
  void SetGraphicID(const std::string& id) override {
    table_->SetGraphicID(id);
    if (started_) SendTableState();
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
  void SendTableState() override {
    table_->SetTablePacket();
    PlayerServices().SendTable(table_->GetTableID(), kTourneyType, false);
  }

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

void TDirectorNotices::HandEnded(TTourneyTable& table) {
  if (!busted_.empty()) {
    std::vector<TTourneyPlayer*> out;
    out.swap(busted_);
    UnseatPlayers(t_, out);
  }
  std::vector<TTourneyPlayer*> players = table.GetPlayerList();
  UpdateChips(t_, players);
  if (t_.EjectNoShows()) {
    for (TTourneyPlayer* p : ProcessNoShows(t_, link_))
      LogData().AddEvent("Table", p->Player + " removed from " + table.GetTableID());
    players = table.GetPlayerList();
  }
  // The last player of the run has won it.
  if (t_.PlayersRemaining() == 1 && players.size() == 1) {
    UnseatPlayers(t_, players);
    return;
  }
  if (t_.Shootout()) {
    if (players.size() == 1 && table.RoundWinner == 0) table.RoundWinner = players[0]->SeatNum;
    if (table.RoundWinner != 0) NextRound(t_, link_, table.RoundWinner);
    return;
  }
  for (TTourneyPlayer* p : BalanceTables(t_, link_))
    if (p->TableNum != link_.TableNum()) link_.AnnounceMove(p);
}

}  // namespace

std::unique_ptr<ITourneyTable> MakeTourneyTable(TTournament& t, int num) {
  return std::make_unique<TTableLink>(t, num);
}

}  // namespace zr
