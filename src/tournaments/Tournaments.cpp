#include "tournaments/Tournaments.h"

#include <algorithm>

#include "accounts/AdminRights.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Text.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyRequests.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

// Splits at every ", "; empty items are dropped.
std::vector<std::string> SplitGames(std::string_view list) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t next = list.find(", ", pos);
    if (next == std::string_view::npos) next = list.size();
    if (next > pos) out.emplace_back(list.substr(pos, next - pos));
    pos = next + 2;
  }
  return out;
}

}  // namespace

TTournament::TTournament(std::string id, std::string_view source) {
  GameID_ = std::move(id);
  GameList.Add(GameType_);  // the game type, still empty here
  TicketPlayers.SetSorted(true);
  TicketPlayers.SetDuplicates(TStringList::dupIgnore);
  Director = std::make_shared<TTourneyDirectorState>();
  ResetRun();
  if (!source.empty())
    LogData().AddEvent("Table", GameID_ + " created (" + std::string(source) + ")");
}

std::shared_ptr<TTournament> TTournament::Create(std::string id, std::string_view source) {
  return std::shared_ptr<TTournament>(new TTournament(std::move(id), source));
}

TTournament::~TTournament() { ShutDownDirector(*this); }

void TTournament::AddStatusWaiter(TEvent* e) {
  std::lock_guard<std::mutex> g(waitersLock_);
  statusWaiters_.push_back(e);
}

void TTournament::RemoveStatusWaiter(TEvent* e) {
  std::lock_guard<std::mutex> g(waitersLock_);
  statusWaiters_.erase(std::remove(statusWaiters_.begin(), statusWaiters_.end(), e),
                       statusWaiters_.end());
}

void TTournament::WakeStatusWaiters() {
  std::lock_guard<std::mutex> g(waitersLock_);
  for (TEvent* e : statusWaiters_) e->SetEvent();
}

void TTournament::SetMixedList(std::string v) {
  WriteGuard g(Lock());
  MixedList_ = std::move(v);
  GameList.Clear();
  for (std::string& game : SplitGames(MixedList_)) GameList.Add(std::move(game));
  if (GameList.Empty()) GameList.Add(GameType_);
  GameListIndex = 0;
}

void TTournament::SetPayoutTickets(std::string_view v) {
  std::vector<std::string> items;
  for (const std::string& item : SplitString(v, ',')) items.push_back(Trim(item));
  while (!items.empty() && items.front().empty()) items.erase(items.begin());
  while (!items.empty() && items.back().empty()) items.pop_back();
  Put(PayoutTickets_, JoinStrings(items, ", "));
}

bool TTournament::PreRegistration() const {
  ReadGuard g(Lock());
  if (StartTime_ == kNoStartTime || RegMinutes_ == 0) return false;
  if (RegMinutes_ == -1) return GameStatus_ != tsRegistering;
  // A start time that is not a date never opens a window of its own.
  if (!ValidDateTimeText(StartTime_)) return false;
  const TDateTime start = TextToDateTime(StartTime_);
  if (start == 0) return false;
  return Now() < start - RegMinutes_ / 1440.0;
}

void TTournament::PruneTicketPlayers() {
  for (int i = TicketPlayers.Count() - 1; i >= 0; --i)
    if (!Waiting.HasName(TicketPlayers[i])) TicketPlayers.Delete(i);
}

void TTournament::ResetRun() {
  const bool preReg = PreRegistration();
  WriteGuard g(Lock());
  LastGame_ = false;
  PlayerList.clear();
  FinishedList.clear();
  PlayerRank.Clear();
  PruneTicketPlayers();
  PreviousTickets = 0;
  TicketPrizes.Clear();
  NoShowCount_ = Entrants_ = Uniques_ = LateEntrants_ = NoShowChips_ = NoShowTickets_ = 0;
  MoneyPaid_ = false;
  PrizePool = 0;
  PrizePlaces = 0;
  ChopCount = 0;
  ChopChips = 0;
  ChopPool = ChopRemaining = 0;
  ICMChopOK_ = ICMChopAccepted_ = false;
  RebuyCount_ = AddOnCount_ = 0;
  RebuyPeriod_ = AddOnPeriod_ = false;
  PreRegPeriod_ = preReg;
  LateRegPeriod_ = FinalAfterLate_ = EjectNoShows_ = false;
  StartMinutes_ = 0;
  StartReason_ = srNone;
  StopReset_ = false;
  TourneyNumber_ = 0;
  Prizes.fill(0);
  TrnyStart_ = 0;
  PauseTime_ = 0;
  GameListIndex = 0;
  NextBreak_ = -1;
}

void TTournament::CalcPrizes(bool takeLock) {
  if (!takeLock) {
    CalcPrizesLocked();
    return;
  }
  WriteGuard g(Lock());
  CalcPrizesLocked();
}

TPrizeInputs TTournament::PrizeInputs(int noShows, int noShowTickets) const {
  TPrizeInputs in;
  in.Entrants = Entrants_;
  in.NoShowCount = NoShowCount_ + noShows;
  in.TicketEntrants = UnpaidTicketEntrants(TicketRequired_, TicketFunded_, TicketPlayers.Count(),
                                           PreviousTickets, NoShowTickets_ + noShowTickets);
  in.RebuyCount = RebuyCount_;
  in.AddOnCount = AddOnCount_;
  in.BuyIn = BuyIn_;
  in.Bounty = Bounty_;
  in.RebuyCost = RebuyCost_;
  in.PrizeBonus = PrizeBonus_;
  in.MultiplyBonus = MultiplyBonus_;
  in.Payout = Payout_;
  in.PayoutTickets = PayoutTickets_;
  in.AutoChop = AutoChop_ != "No";
  in.MinPrize = MinPrize > 0 ? MinPrize : PrizeUnit(PayoutFractions_);
  return in;
}

void TTournament::CalcPrizesLocked() {
  const TPrizeTable t = CalcPrizeTable(PrizeInputs());
  TicketPrizes.Clear();
  for (const std::string& ticket : t.TicketPrizes) TicketPrizes.Add(ticket);
  PrizePool = t.PrizePool;
  NetBonus_ = t.NetBonus;
  PrizePlaces = t.PrizePlaces;
  Prizes = t.Prizes;
  ChopCount = t.ChopCount;
  if (t.PlacesCapped)
    LogData().AddError("Payout structure of tournament " + GameID_ + " pays more than " +
                       IntToStr(kMaxPrizePlaces) + " places; only the first " +
                       IntToStr(kMaxPrizePlaces) + " are paid");
}

bool TTournament::StopByChop() const {
  ReadGuard g(Lock());
  return AutoChop_ != "No" && ChopCount >= static_cast<int>(PlayerList.size());
}

void TTournament::SetupChop() {
  WriteGuard g(Lock());
  const size_t count = std::clamp<size_t>(static_cast<size_t>(std::max(ChopCount, 0)), 0,
                                          std::min<size_t>(PlayerList.size(), kMaxPrizePlaces));
  std::vector<int64_t> chips;
  for (size_t i = 0; i < count; ++i) chips.push_back(PlayerList[i]->Chips);
  const TFiftyFiftyChop chop =
      SetupFiftyFiftyChop(std::span<const Currency>(Prizes.data() + 1, count), chips);
  ChopChips = chop.Chips;
  ChopPool = chop.Pool;
  ChopRemaining = chop.Remaining;
}

int TTournament::PlayersRemaining() const {
  ReadGuard g(Lock());
  return static_cast<int>(PlayerList.size());
}

int TTournament::WaitCount() const {
  ReadGuard g(Lock());
  return Waiting.Count();
}

// ---- module state --------------------------------------------------------------------

ZRObjectList& TournamentList() {
  static ZRObjectList list;
  return list;
}

TGUIUpdate& TournamentsGUIQueue() {
  static TGUIUpdate queue;
  return queue;
}

ZRHold<TTournament> GetTournament(std::string_view name) {
  return TournamentList().GetKey<TTournament>(name);
}

namespace {

// The rights catalogue's tournament rows: each setting row in order, the status row last.
class TTrnyRightsRows final : public IRightsRows {
 public:
  TRightsRows Rows() override {
    const TTrnySettings rows;
    TRightsRows out;
    for (const auto& [name, row] : rows.PropertyList)
      out.push_back({row->AdminKey, row->PropLabel});
    out.push_back({rows.Status.AdminKey, rows.Status.PropLabel});
    return out;
  }
};

// Tournaments registering or later.
class TTrnyCounter final : public IGameCounter {
 public:
  void Count(int& noPassword, int& withPassword) override {
    for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
      if (t->GameStatus() < tsRegistering) continue;
      if (t->Password().empty())
        ++noPassword;
      else
        ++withPassword;
    }
  }
};

}  // namespace

void BindTournamentServices() {
  BindTourneyRequests();
  static TTrnyRightsRows rightsRows;
  BindTrnyRightsRows(&rightsRows);
  static TTrnyCounter counter;
  BindTournamentCounter(&counter);
}

bool HoldsTourneySeat(std::string_view player) {
  for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) {
    if (IsSeated(*t, player, 0) > 0) return true;
    // A player the run has still to pay holds his place without a seat too: on his way to
    // another table, or after a stop "now" has closed his table ahead of the refunds.
    ReadGuard g(t->Lock());
    for (const auto& p : t->PlayerList)
      if (SameText(p->Player, player)) return true;
  }
  return false;
}

namespace {

class TTourneyEntryHold final : public IEntryHold {
 public:
  TTourneyEntryHold() {
    for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>())
      held_.push_back(std::move(t));
    for (ZRHold<TTournament>& t : held_) t->Lock().BeginWrite();
  }
  ~TTourneyEntryHold() override {
    for (auto t = held_.rbegin(); t != held_.rend(); ++t) (*t)->Lock().EndWrite();
    out_.Flush();
    for (TTournament* t : dropped_) {
      RebuildLobby(*t);
      RebuildWaiting(*t);
    }
  }
  bool DropEntries(const std::string& player) override {
    // A paid entry anywhere refuses the whole deletion before any list changes.
    for (ZRHold<TTournament>& t : held_)
      if (EntryHoldsMoney(*t, player)) return false;
    for (ZRHold<TTournament>& t : held_) {
      if (!t->Waiting.HasName(player)) continue;
      DropDeletedEntrant(*t, player, out_);
      dropped_.push_back(t.get());
    }
    return true;
  }

 private:
  std::vector<ZRHold<TTournament>> held_;
  std::vector<TTournament*> dropped_;
  TTourneyOutbox out_;
};

}  // namespace

std::unique_ptr<IEntryHold> HoldTourneyEntries() { return std::make_unique<TTourneyEntryHold>(); }

void FreeTournaments() {
  // Every director ends (paying out what it holds) before its tournament can go.
  for (ZRHold<TTournament>& t : TournamentList().Snapshot<TTournament>()) ShutDownDirector(*t);
  TournamentList().Clear(true);
}

}  // namespace zr
