// Tournament simulator: whole tournaments through the real director, registrations, house
// accounts and Accounts.db, in virtual time. By default each table plays quick heads-up
// all-in hands between two of its players (chips move, nothing else), asking the director
// before each hand to balance it (or to close its shootout round) and reporting
// eliminations and chip counts after it, as a table does. With --real-hands the director's
// own tournament tables deal every hand and simulated players answer their prompts with
// real commands. At the end the money is read back from Accounts.db.
//
// trnysim --data DIR --game NAME --players N --seed X [--hands H] [--real-hands] [--history]
//         [--mixed-list "GAME, GAME, ..."]
//         [--scenario single|sng|mtt|rebuy|shootout|pko|stop|chop-equal|chop-5050|chop-icm|
//                     crash|crash-hand|crash-hand-pko|crash-hand-rebuy]
//
// --game Mixed plays the games of --mixed-list in turn, a level each (by default
// kDefaultMix: a flop game, an Omaha hi-lo game and a stud game); the list must hold at
// least two games, as the tournament's validation asks. With real hands the run lists the
// hands dealt per game and fails when a table deals a game outside the list.
// --history keeps the tables' hand histories in the folder (real hands only).
// --real-hands outside the chop and crash scenarios also plays unruly players: one in eight
// never shows up (removed after five minutes), a player sat out may stay away for hands
// (blinded off), now and then a prompt is left to time out or a player resigns. A player
// who resigns with chips takes them out of play: the field's chips are not checked after.
// --real-hands: chips_conserved checks, before every hand dealt while one table holds the
// whole field and again when the run ends, that the field's chips are those handed out: the
// entrants' stacks (a late entrant's less his penalty), the rebuys and add-ons the tournament
// counted (a shootout's final table, checked before its hands only: the fresh stacks it
// started with). In "rebuy" the players answer the rebuy prompt (rebuy, double rebuy or
// leave), ask for rebuys in hands and mostly take the add-on. The scenarios whose votes or
// kills the quick tables play for the players (chop-icm, crash) do not take it.
//
// The chop scenarios end the run early: "chop-equal" and "chop-5050" by the automatic chop
// when the players left all share the top prizes, "chop-icm" by the final table's vote
// (every player ticks the box; the first proposal of a run may be declined). In the chop
// scenarios no table plays while the field would fit on fewer tables, so the final table
// always forms before the players left are few enough to chop. With --real-hands one hand
// may knock out all but one of a field larger than the chop's: such a run passes without a
// chop, as long as no hand was ever dealt to a field the automatic chop should have ended.
//
// "crash" plays the tournament in a child process with CrashRecovery on and kills it with
// SIGKILL once it has played a number of hands drawn from the seed (the child stops dealing
// there and waits); then the program (pokercorvane7 beside this tool's folder) starts on
// the folder with ManualStart, pays the crash lists back at start-up, and is stopped.
// recovery_ok: every balance and the house Tourney and Fee balances came out as the lists
// stored at the kill promised, no list is left and every store of the folder passes its
// integrity check. More than 9 players: a multi-table run.
//
// "crash-hand" (and "crash-hand-pko", a progressive-knockout field, and "crash-hand-rebuy",
// the rebuy run's field with its late entries, rebuys and add-ons) plays real hands in a
// child process with CrashRecovery on and kills it right after a money step a table thread
// committed (a bust-out, a win, a chop, a bounty, a rebuy or an add-on; the seed picks
// which), then restarts
// the program on the folder as "crash" does. recovery_ok also needs the house Tourney
// balance to end between 0 and a prize unit per player the lists named: a bounty or prize
// paid twice, or held back, shows there. Needs a build with -DZR_TEST_HOOKS=ON.
//
// Last line: runs=R entrants=E hands=H money_conserved=.. chips_conserved=.. prizes_paid=..
// balance_ok=.. recovery_ok=n/a hands_per_s=F; exit status 1 on any "no".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../ProgramReady.h"
#include "../StoreIntegrity.h"
#include "../ToolArgs.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/CrashLists.h"
#include "accounts/MoneyStepHook.h"
#include "accounts/PData.h"
#include "crash/Threads.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "tournaments/ICMChop.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/TourneyBooks.h"
#include "tournaments/TourneyChop.h"
#include "tournaments/TourneyDirector.h"
#include "tournaments/TourneyTable.h"

using namespace zr;
using zr::tools::DamagedStores;
using zr::tools::ParseInt;
using zr::tools::TProgramStart;
using zr::tools::WaitForReadyLine;

namespace {

struct Options {
  std::string data, game, scenario = "single";
  std::string mixedList;  // the games of a Mixed tournament, normalised
  int players = 9, hands = 0;
  long seed = 7;
  bool realHands = false;
  bool history = false;  // --history: the tables write their hand histories
  // Real hands with away players, time-outs, resignations and no-shows (--real-hands in
  // the runs that play them out: not the chops, whose end they would change).
  bool unruly = false;
};

// The scenarios with rebuys, add-ons, late entries and re-entries.
bool Rebuys(const Options& o) { return o.scenario == "rebuy" || o.scenario == "crash-hand-rebuy"; }

constexpr const char* kDefaultMix = "Limit Hold'em, Pot Limit Omaha Hi-Lo, Limit Stud";

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "trnysim: %s\nusage: trnysim --data DIR --game NAME --players N --seed X "
               "[--hands H] [--real-hands] [--history] [--mixed-list \"GAME, GAME, ...\"] "
               "[--scenario "
               "single|sng|mtt|rebuy|shootout|pko|stop|chop-equal|"
               "chop-5050|chop-icm|crash|crash-hand|crash-hand-pko|crash-hand-rebuy]\n",
               why.c_str());
  return 2;
}

constexpr Currency kFund = 1000 * kCurrencyUnit;
constexpr int kSecondsLimit = 240;  // real time without progress: give up

struct Shared {
  Options o;
  TTournament* t = nullptr;
  std::mutex rngLock;
  std::mt19937 rng;
  std::atomic<int> hands{0};
  std::atomic<bool> chipsOk{true}, balanceOk{true};
  std::atomic<int64_t> issued{0};  // chips handed out: starting stacks, rebuys, add-ons
  // What late entrants got below a starting stack (the late penalty); written and read
  // under the tournament's lock.
  int64_t latePenalty = 0;
  std::atomic<int64_t> lastProgressMs{0};
  std::atomic<bool> stopHands{false};
  std::once_flag counted;
  std::atomic<bool> started{false};
  std::atomic<bool> chopped{false};      // a chop ended the run
  std::atomic<int> leastField{1 << 30};  // --real-hands: the fewest players a hand began with
  int handPipe = -1;                     // crash: the child tells its parent it may be killed
  int killAfter = 0;  // crash: hands (crash-hand: a table's money steps) before the kill
  std::atomic<bool> told{false};
  std::atomic<int> tableSteps{0};  // crash-hand: money steps the tables' threads ended
  std::mutex gamesLock;
  std::map<std::string, int> gamesDealt;  // real hands: the hands each game was dealt

  // The chips in play when the first hand begins (no hand has moved any yet).
  void CountIssued() {
    std::call_once(counted, [this] {
      ReadGuard g(t->Lock());
      int64_t sum = t->NoShowChips();
      for (const auto& p : t->PlayerList) sum += p->Chips;
      issued = sum;
      started = true;
    });
  }

  int Random(int n) {
    std::lock_guard g(rngLock);
    return static_cast<int>(rng() % static_cast<uint32_t>(n));
  }
};

// The director and the tables play in virtual time, each thread on its own clock; the store
// writers keep real time. A table stops at its next wait, which takes it real time to
// reach: the director's waits while a run ends (its tables closing, the reset pause) pass
// real time too, up to 100 ms a wait, so its 10 s close wait is never used up in an instant.
// With real hands so do its waits while the add-on is offered: the players' requests reach
// the tables before the break is over.
class SimClock final : public IClock {
 public:
  explicit SimClock(const Shared& s)
      : s_(s), virtual_([] { return ThreadName().starts_with("ZR_Trny"); }) {}
  int64_t MonotonicMs() override { return virtual_.MonotonicMs(); }
  int64_t UnixMs() override { return virtual_.UnixMs(); }
  bool IsVirtual() const override { return virtual_.IsVirtual(); }
  void SleepMs(int64_t ms) override {
    if (virtual_.IsVirtual() && (Ending() || AddOnOffered()) &&
        ThreadName().starts_with("ZR_Trny ("))
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ms, 100)));
    virtual_.SleepMs(ms);
  }

 private:
  static std::string ThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
  }
  bool Ending() const {
    const TTournament* t = s_.t;
    if (t == nullptr) return false;
    const TTrnyStatus st = t->GameStatus();
    return st == tsResetting || st <= tsClosing;
  }

  bool AddOnOffered() const {
    const TTournament* t = s_.t;
    return t != nullptr && s_.o.realHands && t->AddOnPeriod();
  }

  const Shared& s_;
  ThreadVirtualClock virtual_;
};

int64_t RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The chips of everyone still in plus those no-shows took out equal every chip handed out.
void CheckChips(Shared& s) {
  TTournament& t = *s.t;
  ReadGuard g(t.Lock());
  int64_t sum = t.NoShowChips();
  for (const auto& p : t.PlayerList) sum += p->Chips;
  if (t.GameStatus() >= tsStarting && !t.PlayerList.empty() && sum != s.issued.load()) {
    std::fprintf(stderr, "chips: %lld in play, %lld issued\n", static_cast<long long>(sum),
                 static_cast<long long>(s.issued.load()));
    s.chipsOk = false;
  }
}

class SimTable : public ITourneyTable, public TChopTable {
 public:
  SimTable(Shared& s, TTournament& t, int num)
      : s_(s), t_(t), num_(num), seats_(t.SeatsPerTable()) {}
  ~SimTable() override {
    StopThread();
    JoinThread();
  }

  int TableNum() const override { return num_; }
  std::string TableID() const override { return t_.GameID() + " - Table " + std::to_string(num_); }
  int Players(bool seatedOnly) const override {
    std::lock_guard g(m_);
    int n = 0;
    for (int k = 1; k <= seats_; ++k) n += seat_[static_cast<size_t>(k)] != nullptr;
    return seatedOnly ? n : n + static_cast<int>(queue_.size());
  }
  bool SeatEmpty(int k) const override {
    std::lock_guard g(m_);
    return seat_[static_cast<size_t>(k)] == nullptr;
  }
  void AssignSeat(TTourneyPlayer* p, int k) override {
    std::lock_guard g(m_);
    if (seat_[static_cast<size_t>(k)]) {
      queue_.push_back(p);
      p->SeatNum = 0;
      return;
    }
    seat_[static_cast<size_t>(k)] = p;
    p->SeatNum = k;
  }
  void AddNewPlayer(TTourneyPlayer* p) override {
    std::lock_guard g(m_);
    queue_.push_back(p);
  }
  void ClearSeat(TTourneyPlayer* p) override {
    std::lock_guard g(m_);
    for (auto& x : seat_)
      if (x == p) x = nullptr;
    queue_.erase(std::remove(queue_.begin(), queue_.end(), p), queue_.end());
  }
  std::vector<TTourneyPlayer*> GetPlayerList() override {
    WriteGuard tg(t_.Lock());  // seating writes seat numbers the director lists read
    std::lock_guard g(m_);
    SeatQueued();
    std::vector<TTourneyPlayer*> out;
    for (int k = 1; k <= seats_; ++k)
      if (seat_[static_cast<size_t>(k)]) out.push_back(seat_[static_cast<size_t>(k)]);
    return out;
  }
  std::vector<TTourneyPlayer*> GetNoShowList() override {
    std::lock_guard g(m_);
    SeatQueued();
    std::vector<TTourneyPlayer*> out;
    for (int k = 1; k <= seats_; ++k)
      if (seat_[static_cast<size_t>(k)] && seat_[static_cast<size_t>(k)]->NoShow)
        out.push_back(seat_[static_cast<size_t>(k)]);
    return out;
  }
  bool IsSeated(std::string_view player) const override {
    std::lock_guard g(m_);
    for (auto* p : seat_)
      if (p && p->Player == player) return true;
    return false;
  }
  int RoundWinner() const override { return winner_.load(); }
  void SetRoundWinner(int k) override { winner_ = k; }
  std::string GraphicID() const override {
    std::lock_guard g(m_);
    return graphic_;
  }
  void SetGraphicID(const std::string& id) override {
    std::lock_guard g(m_);
    graphic_ = id;
  }
  bool OnBreak() const override { return onBreak_.load(); }
  bool OnPause() const override { return onPause_.load(); }
  bool OnSync() const override { return onSync_.load(); }
  void StartThread() override {
    if (thread_) return;
    closed_ = false;
    stop_ = false;
    thread_ = std::make_unique<TZRThread>("ZR_TrnyTable (" + TableID() + ")",
                                          [this](TZRThread&) { Run(); });
    thread_->Start();
  }
  void StopThread() override { stop_ = true; }
  bool HasClosed() const override { return !thread_ || closed_.load(); }
  void JoinThread() override {
    if (thread_) thread_->WaitFor();
    thread_.reset();
  }
  void OfferAddOn() override { offerAddOn_ = true; }
  void ICMChopUpdate() override {}
  void AnnounceMove(TTourneyPlayer*) override {}
  void SendTableState(bool) override {}
  // ---- the chop vote's view of the table ----
  int SeatCount() const override { return seats_; }
  TTourneyPlayer* SeatPlayer(int k) const override {
    std::lock_guard g(m_);
    return k >= 1 && k <= seats_ ? seat_[static_cast<size_t>(k)] : nullptr;
  }
  void ClearSeat(int k) override {
    std::lock_guard g(m_);
    seat_[static_cast<size_t>(k)] = nullptr;
  }
  void RebuildTablePacket() override {}
  // The simulated players answer the proposal: one refusal now and then, else agreement.
  void ServeCommands() override {
    for (int k = 1; k <= seats_; ++k)
      if (TTourneyPlayer* p = SeatPlayer(k); p && p->ICMResponse.empty())
        p->ICMResponse = declineNext_.exchange(false) ? "Decline" : "Accept";
  }
  bool Delay(int ms) override {
    SleepMs(ms);
    return !stop_.load();
  }
  int Level() const override { return t_.Level(); }
  int LevelTimer() const override { return 0; }
  void SendLevelTimer(bool) override {}
  void SendICMChop(const std::string&, const LanguageTexts&) override {}
  void RecordHistory(const LanguageTexts&) override {}
  void FinishPlayers(const std::vector<TTourneyPlayer*>& players) override {
    UnseatPlayers(t_, players);
  }

  static int64_t ChipsInPlay(TTournament& t) {  // caller holds the lock
    int64_t sum = 0;
    for (const auto& p : t.PlayerList) sum += p->Chips;
    return sum;
  }

 private:
  void SeatQueued() {
    while (!queue_.empty()) {
      int free = 0;
      for (int k = 1; k <= seats_ && !free; ++k)
        if (!seat_[static_cast<size_t>(k)]) free = k;
      if (!free) return;
      seat_[static_cast<size_t>(free)] = queue_.front();
      queue_.front()->SeatNum = free;
      queue_.erase(queue_.begin());
    }
  }

  void Run() {
    while (!stop_.load()) {
      const TTrnyStatus st = t_.GameStatus();
      onBreak_ = st == tsBreak;
      onSync_ = st == tsSync;
      onPause_ = st == tsPaused && t_.PauseAfterHand();
      if (st == tsBreak && offerAddOn_.exchange(false)) BuyAddOns();
      if (st != tsPlaying || s_.stopHands.load()) {
        SleepMs(50);
        continue;
      }
      if (!PlayOne()) SleepMs(50);
    }
    closed_ = true;
  }

  // Every seated player takes the add-on while its period is open (the table's booking).
  void BuyAddOns() {
    for (TTourneyPlayer* p : GetPlayerList()) Buy(*p, true);
  }

  // One rebuy or add-on, booked as a table books it.
  bool Buy(TTourneyPlayer& p, bool addOn) {
    const Currency cost = t_.RebuyCost(), fee = t_.RebuyFee();
    ZRHold<TAccountData> a = GetAccount(p.Player);
    if (!a) return false;
    TMoneyStep step;
    const TTourneyBooks books{t_.PrimaryCurrency()};
    if (books.DebitAll(*a, cost + fee, t_.GameID() + (addOn ? " add-on" : " rebuy"), false) !=
        cost + fee)
      return false;
    if (!(addOn ? AddAddOn(t_) : AddRebuy(t_))) {
      books.Credit(*a, cost + fee, t_.GameID() + " refund");
      return false;
    }
    books.HouseTourney(cost, p.Player + " rebuy " + t_.GameID());
    books.HouseFee(fee, p.Player + " rebuy " + t_.GameID());
    books.Fees(*a, fee);
    a->SaveAccount();
    WriteGuard g(t_.Lock());
    const int64_t chips = addOn ? t_.AddOnChips() : t_.StartingChips();
    p.Chips += chips;
    s_.issued += chips;
    if (addOn)
      ++p.AddOnCount;
    else
      ++p.RebuyCount;
    return true;
  }

  void CheckBalance() {
    ReadGuard g(t_.Lock());
    const auto& act = t_.Director->ActiveTables;
    if (std::find(act.begin(), act.end(), this) == act.end() || act.size() < 2) return;
    const int remaining = static_cast<int>(t_.PlayerList.size());
    const int seatsPer = std::max(1, t_.SeatsPerTable());
    if ((remaining + seatsPer - 1) / seatsPer < static_cast<int>(act.size())) {
      // One table too many: only the emptiest acts, and it must have broken.
      if (act.back() == this) s_.balanceOk = false;
      return;
    }
    const int average = remaining / static_cast<int>(act.size());
    const int here = Players(false), last = act.back()->Players(false);
    if (here > average && here > last + 1) s_.balanceOk = false;
  }

  // The field fits on fewer tables than are playing: the emptiest one has yet to break.
  static bool OneTableTooMany(TTournament& t) {  // caller holds the lock
    const auto& act = t.Director->ActiveTables;
    const int seatsPer = std::max(1, t.SeatsPerTable());
    const int needed = (static_cast<int>(t.PlayerList.size()) + seatsPer - 1) / seatsPer;
    return act.size() >= 2 && needed < static_cast<int>(act.size());
  }

  bool PlayOne() {
    TTournament& t = t_;
    s_.CountIssued();
    std::vector<TTourneyPlayer*> list;
    if (t.Shootout()) {
      list = GetPlayerList();
      if (list.size() == 1 && t.PlayersRemaining() > 1) {
        if (!winner_.load()) winner_ = list[0]->SeatNum;
        // A new round hands out fresh stacks.
        TMoneyStep step;
        WriteGuard g(t.Lock());
        const int64_t before = ChipsInPlay(t);
        NextRound(t, *this, winner_.load());
        s_.issued += ChipsInPlay(t) - before;
        return false;
      }
    } else {
      bool waitForBreak = false;
      {
        // Checked in the same hold as the balance, before other tables change the counts.
        TMoneyStep step;
        WriteGuard g(t.Lock());
        list = BalanceTables(t, *this);
        CheckBalance();
        waitForBreak = s_.o.scenario.starts_with("chop-") && OneTableTooMany(t);
      }
      if (waitForBreak) {
        // Hands here take no real time, so which table plays next is up to the scheduler:
        // a loaded machine could let this table play the field down to its last players
        // before the table that must break gets to run. The vote would then never find one
        // table holding the field, and an automatic chop would end only this table's part
        // of it. Playing on only once the field has met keeps a chop run the same on every
        // machine; the break itself is the emptiest table's, as always.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
      }
    }
    list = GetPlayerList();
    {
      WriteGuard g(t.Lock());
      for (TTourneyPlayer* p : list) p->NoShow = false;
    }
    if (list.size() < 2) {
      if (list.size() == 1 && t.PlayersRemaining() == 1) UnseatPlayers(t, list);
      return false;
    }
    if (s_.o.scenario == "chop-icm" && t.ICMChopOK()) {
      for (TTourneyPlayer* p : list) p->ICMChop = true;
      zr::ICMChopUpdate(t, *this);
      if (!votedOnce_) declineNext_ = s_.Random(2) == 0;
      votedOnce_ = true;
      OfferICMChop(t, *this);
      if (t.ICMChopAccepted()) {
        EndByChop(t, *this);
        s_.chopped = true;
        return false;
      }
    }
    // A heads-up all-in between two players of the table.
    TTourneyPlayer* a = list[static_cast<size_t>(s_.Random(static_cast<int>(list.size())))];
    TTourneyPlayer* b = a;
    while (b == a) b = list[static_cast<size_t>(s_.Random(static_cast<int>(list.size())))];
    std::vector<TTourneyPlayer*> busted;
    {
      WriteGuard g(t.Lock());
      for (size_t i = 0; i < list.size(); ++i) {
        list[i]->LastChips = list[i]->Chips;
        list[i]->LastPosition = static_cast<int>(i);
      }
      TTourneyPlayer* loser = s_.Random(2) ? a : b;
      TTourneyPlayer* winner = loser == a ? b : a;
      const int64_t amount = std::min(a->Chips, b->Chips);
      loser->Chips -= amount;
      winner->Chips += amount;
      if (loser->Chips == 0) {
        busted.push_back(loser);
        if (t.Bounty() > 0 && t.PKOBounty()) {
          const TBountySplit split = SplitProgressiveBounty(loser->OwnBounty, t.MinPrize);
          winner->OwnBounty += split.Rest;
          winner->Bounties += split.Cash;
          loser->OwnBounty = 0;
          pendingBounty_.push_back({winner->Player, split.Cash});
        }
      }
    }
    SleepMs(20000);
    PayBounties();
    for (auto it = busted.begin(); it != busted.end();) {
      TTourneyPlayer* p = *it;
      if (t.RebuyPeriod() && p->RebuyCount < t.MaxRebuys() && Buy(*p, false))
        it = busted.erase(it);
      else
        ++it;
    }
    for (TTourneyPlayer* p : busted) ClearSeat(p);
    if (!busted.empty()) UnseatPlayers(t, busted);
    UpdateChips(t, GetPlayerList());
    if (t.StopByChop() && t.PlayersRemaining() > 1) {
      // The players left share the top prizes: the table ends the run with their chips.
      std::vector<TTourneyPlayer*> rest = GetPlayerList();
      for (TTourneyPlayer* p : rest) {
        p->LastChips = p->Chips;
        ClearSeat(p);
      }
      UnseatPlayers(t, rest);
      s_.chopped = true;
    }
    if (t.EjectNoShows()) ProcessNoShows(t, *this);
    s_.hands++;
    s_.lastProgressMs = RealMs();
    CheckChips(s_);
    if (s_.handPipe >= 0 && s_.hands.load() >= s_.killAfter && !s_.told.exchange(true)) {
      // No more hands; what they booked is committed, then the parent kills the process.
      s_.stopHands = true;
      AccountsManager().Flush();
      const char c = 'k';
      [[maybe_unused]] const ssize_t n = ::write(s_.handPipe, &c, 1);
    }
    if (s_.o.hands > 0 && s_.hands.load() >= s_.o.hands) s_.stopHands = true;
    return true;
  }

  void PayBounties() {
    for (const auto& [name, cash] : pendingBounty_) {
      if (cash <= 0) continue;
      TMoneyStep step;
      if (ZRHold<TAccountData> a = GetAccount(name)) {
        const TTourneyBooks books{t_.PrimaryCurrency()};
        books.Credit(*a, cash, t_.GameID() + " bounty");
        books.HouseTourney(-cash, name + " bounty from " + t_.GameID());
        a->SaveAccount();
      }
    }
    pendingBounty_.clear();
  }

  Shared& s_;
  TTournament& t_;
  const int num_;
  const int seats_;
  mutable std::mutex m_;
  std::array<TTourneyPlayer*, 11> seat_{};
  std::vector<TTourneyPlayer*> queue_;
  std::string graphic_;
  std::atomic<int> winner_{0};
  std::atomic<bool> onBreak_{false}, onPause_{false}, onSync_{false}, offerAddOn_{false};
  std::atomic<bool> stop_{false}, closed_{false};
  std::unique_ptr<TZRThread> thread_;
  std::vector<std::pair<std::string, Currency>> pendingBounty_;
  std::atomic<bool> declineNext_{false};
  bool votedOnce_ = false;
};

// The chips a field was handed (caller holds the lock): the entrants' stacks less what late
// entrants lost to the late penalty, and the rebuys and add-ons the tournament counted.
int64_t HandedOut(const Shared& s, const TTournament& t) {
  return static_cast<int64_t>(t.Entrants() + t.RebuyCount()) * t.StartingChips() - s.latePenalty +
         static_cast<int64_t>(t.AddOnCount()) * t.AddOnChips();
}

// The players of --real-hands: every prompt of a tournament table is answered with a click
// through that table's command queue, as a client would; each hand's start is counted and,
// while one table holds the whole field, its chips are checked.
class SimPlayers : public TNullPlayerServices {
 public:
  explicit SimPlayers(Shared& s) : s_(s), rng_(static_cast<uint32_t>(s.o.seed) * 2654435761u + 1) {}

  void SendButtons(const std::string& player, const std::string& table, const std::string&,
                   const TButtonsPacket& b) override {
    // Mostly calls and checks, some folds and raises, an all-in now and then.
    const uint32_t r = Next() % 100;
    if (Unruly()) {
      // A no-show never answers; a player sat out stays away for some hands (blinded off)
      // and is back at a later hand's start.
      if (NoShow(player)) return;
      if (b.Button2 == "Ready" && Next() % 2 == 0) {
        std::lock_guard lk(m_);
        away_.emplace_back(table, player);
        return;
      }
      // A prompt left to time out, or a resignation.
      if (!b.Button3.empty() || b.Button2 == "Call" || b.Button2 == "Check") {
        const uint32_t odd = Next() % 1000;
        if (odd < 30) return;
        if (odd < 33) return Command(table, player, "Resign");
      }
    }
    if (b.Button2 == "Ready") return Click(table, player, "Ready", "");
    if (b.Button2 == "Rebuy") {
      if (r < 20) return Click(table, player, "Leave", "");
      return Click(table, player, r < 45 && !b.Button3.empty() ? b.Button3 : b.Button2, "");
    }
    if (b.Button1 == "Muck") return Click(table, player, r % 2 ? "Muck" : "Show", "");
    if (b.Button1 == "Leave" || b.Button1 == "Bring") return Click(table, player, b.Button1, "");
    // Now and then a rebuy asked for in a hand: bought after it while the stack is small
    // enough, refused with a message otherwise.
    if (Rebuys(s_.o) && (b.Button2 == "Call" || b.Button2 == "Check") && Next() % 8 == 0)
      Command(table, player, "Rebuy");
    if (r < 30 && b.Button2 == "Call") return Click(table, player, "Fold", "");
    if (r >= 85 && !b.Button3.empty())
      return Click(table, player, b.Button3, r >= 97 ? "100000000" : FormatAmount(b.MinRaise));
    Click(table, player, b.Button2, "");
  }

  // The automatic chop's line is how a real table ends the run by a chop.
  void SendTableChat(const std::string&, const std::string&, const std::string&, bool,
                     const LanguageTexts& text, const LanguageTexts&, const std::string&) override {
    if (text[0] == LangVar(lkDealerChopAuto).Value(0)) s_.chopped = true;
    // A player who resigns with chips takes them out of play, by an amount no packet
    // tells: the field's chips are not checked after that.
    if (text[0].ends_with(FillPlaceholders(LangVar(lkDealerResigned).Value(0), {""}))) {
      std::lock_guard lk(m_);
      resigned_ = true;
    }
  }

  // Three players in four take the add-on when it is offered (a no-show never answers).
  void SendMessageAddon(const std::string& player, const std::string&, const std::string& table,
                        const std::string&) override {
    if (Unruly() && NoShow(player)) return;
    if (Next() % 4 != 0) Command(table, player, "AddOn");
  }

  bool Resigned() {
    std::lock_guard lk(m_);
    return resigned_;
  }

  // Called by a table's thread before it deals; no chips of this table are in its pots.
  void SendTableHeader(const std::string& tableID, const std::string&) override {
    s_.started = true;
    s_.hands++;
    s_.lastProgressMs = RealMs();
    if (Unruly()) {
      std::vector<std::string> back;
      {
        std::lock_guard lk(m_);
        for (auto it = away_.begin(); it != away_.end();) {
          if (it->first == tableID && (rng_ = rng_ * 1103515245u + 12345u, (rng_ >> 16) % 4 == 0)) {
            back.push_back(it->second);
            it = away_.erase(it);
          } else {
            ++it;
          }
        }
      }
      for (const std::string& p : back) Click(tableID, p, "Ready", "");
    }
    const TTourneyTablePtr table = FindTourneyTable(tableID);
    TTournament& t = *s_.t;
    if (!table) return;
    {
      std::lock_guard g(s_.gamesLock);
      ++s_.gamesDealt[table->GetCurrentGame()];
    }
    const int here = table->TableNum();
    // Only the tournament's lock: whom a table holds is read from the players' table numbers.
    ReadGuard g(t.Lock());
    const int remaining = static_cast<int>(t.PlayerList.size());
    for (int least = s_.leastField.load();
         remaining < least && !s_.leastField.compare_exchange_weak(least, remaining);) {
    }
    if (remaining < 2) return;
    {
      std::lock_guard lk(m_);
      if (resigned_) return;
    }
    int64_t sum = t.NoShowChips();
    for (const auto& p : t.PlayerList) {
      if (p->TableNum != here) return;
      sum += p->Chips;
    }
    std::lock_guard lk(m_);
    if (!t.Shootout()) {
      // A purchase is counted and its chips given on the buyer's table thread, this one
      // while it holds the field: none is half done here.
      expected_ = HandedOut(s_, t);
    } else if (finalTable_ != tableID) {
      finalTable_ = tableID;  // a shootout's last round starts on fresh stacks
      // beside the chips of the no-shows earlier rounds removed
      expected_ = static_cast<int64_t>(remaining) * t.StartingChips() + t.NoShowChips();
    }
    if (sum != expected_) {
      std::fprintf(stderr, "hand at %s: the field holds %lld chips, not %lld\n", tableID.c_str(),
                   static_cast<long long>(sum), static_cast<long long>(expected_));
      s_.chipsOk = false;
    }
  }

 private:
  uint32_t Next() {
    std::lock_guard lk(m_);
    rng_ = rng_ * 1103515245u + 12345u;
    return rng_ >> 16;
  }
  // Away players, time-outs, resignations and no-shows: the runs that take them.
  bool Unruly() const { return s_.o.unruly; }
  // One player in eight never shows up (none in a field of two).
  bool NoShow(const std::string& player) const {
    if (s_.o.players <= 2) return false;
    uint32_t h = static_cast<uint32_t>(s_.o.seed) * 2654435761u;
    for (char c : player) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h % 8 == 0;
  }
  static void Command(const std::string& tableID, const std::string& player,
                      const std::string& command) {
    const TTourneyTablePtr table = FindTourneyTable(tableID);
    if (!table) return;
    EngineCommand c;
    c.Command = command;
    c.Player = player;
    table->QueueAdd(c);
  }
  static void Click(const std::string& tableID, const std::string& player,
                    const std::string& button, const std::string& amount) {
    const TTourneyTablePtr table = FindTourneyTable(tableID);
    if (!table) return;
    EngineCommand c;
    c.Command = "ButtonClick";
    c.Player = player;
    c.Button = button;
    c.Amount = amount;
    table->QueueAdd(c);
  }

  Shared& s_;
  std::mutex m_;
  uint32_t rng_;
  std::string finalTable_;
  int64_t expected_ = 0;
  std::vector<std::pair<std::string, std::string>> away_;  // table, player
  bool resigned_ = false;
};

// An administrator's balance edit: the Master balance pays.
void AdminFund(TAccountData& account, Currency amount) {
  TAcctSettings rows;
  rows.LoadFrom(account, false);
  rows.Balance.Value = FormatAmount(account.Balance() + amount);
  rows.Balance.canEdit = true;
  rows.SaveTo(account, false, "trnysim", "funding");
  account.SaveAccount();
}

// What Accounts.db holds: every player's balance and the house Tourney and Fee balances.
struct StoredBooks {
  Currency Players = 0, Tourney = 0, Fee = 0;
  Currency Master = 0;  // what found no account to pay (a resigned player's bounty)
};
StoredBooks ReadStore() {
  StoredBooks b;
  TSQLite3Database db;
  db.Open(Globals().DataFolder() + "Accounts.db");
  auto players = db.Prepare("SELECT Balance FROM Players");
  while (players->Step() == kSQLiteRow) b.Players += ParseAmount(players->ColumnText(0), 0);
  auto house = db.Prepare("SELECT Name, Value FROM House");
  while (house->Step() == kSQLiteRow) {
    const std::string name = house->ColumnText(0);
    if (name == "TourneyAccount") b.Tourney = ParseAmount(house->ColumnText(1), 0);
    if (name == "EntryFeeAccount") b.Fee = ParseAmount(house->ColumnText(1), 0);
    if (name == "MasterAccount") b.Master = ParseAmount(house->ColumnText(1), 0);
  }
  return b;
}

void Configure(TTournament& t, const Options& o) {
  t.SetGameType(o.game);
  t.SetMixedList(o.mixedList);
  t.SetPrimaryCurrency(true);
  t.SetBuyIn(10 * kCurrencyUnit);
  t.SetEntryFee(1 * kCurrencyUnit);
  t.SetBounty(0);
  t.SetPKOBounty(false);
  t.SetStartingChips(1500);
  // Nine a table, or fewer where a game's deck allows fewer (the validation's limits).
  int seats = 9;
  for (const std::string& game : t.GameList) seats = std::min(seats, TourneySeatLimit(game));
  t.SetSeatsPerTable(seats);
  t.SetMaxEntrants(std::max(2, o.players));
  t.SetMinPlayers(2);
  t.SetStartFull(false);
  t.SetStartOnDemand(false);
  t.SetStartMin(0);
  t.SetLevelDuration(1);
  t.SetBlinds(DefaultBlindLevels());
  t.SetPayout(DefaultPayoutStructure());
  t.SetPayoutFractions(true);
  t.SetBreakTime(0);
  t.SetRebuyLevels(0);
  t.SetMaxRebuys(0);
  t.SetAddOnChips(0);
  t.SetLateRegMinutes(0);
  t.SetMaxReentries(0);
  t.SetNoShowMinutes(0);
  t.SetShootout(false);
  // The players who never show up are removed after five minutes of the run.
  if (o.unruly) t.SetNoShowMinutes(5);
  t.SetResetSeconds(1);
  t.SetMaxRuns(1);
  t.SetStartTime(std::string(kNoStartTime));
  t.SetTicket("");
  t.SetAutoChop("No");
  t.SetPrizeBonus(0);
  t.SetMultiplyBonus("No");
  if (o.scenario == "sng" || o.scenario == "single" ||
      (o.scenario.starts_with("crash") && !Rebuys(o) && o.players <= 9)) {
    t.SetStartFull(true);
  } else if (Rebuys(o)) {
    t.SetRebuyLevels(3);
    t.SetMaxRebuys(2);
    t.SetRebuyCost(10 * kCurrencyUnit);
    t.SetRebuyFee(1 * kCurrencyUnit);
    t.SetAddOnChips(2000);
    t.SetBreakTime(1);
    t.SetBreakInterval(3);
    t.SetLateRegMinutes(30);
    t.SetMaxReentries(1);
    t.SetLatePenalty(-50);
    t.SetMaxEntrants(o.players + o.players / 5 + 5);
    // The director's virtual clock runs ahead of real tables: longer levels give the rebuy
    // period hands enough to bust and buy in again.
    if (o.realHands) t.SetLevelDuration(10);
  } else if (o.scenario == "shootout") {
    t.SetShootout(true);
  } else if (o.scenario == "pko" || o.scenario == "crash-hand-pko") {
    t.SetBounty(4 * kCurrencyUnit);
    t.SetPKOBounty(true);
  } else if (o.scenario == "chop-equal" || o.scenario == "chop-5050") {
    // The top three places pay the same, so three players left share them.
    t.SetPayout("2-1000, 30.00, 30.00, 30.00, 10.00");
    t.SetAutoChop(o.scenario == "chop-equal" ? "Equal" : "50/50");
  } else if (o.scenario == "chop-icm") {
    t.SetPlayerChopMax(4);
  }
}

// ---- crash ----

// Hands played before the kill: from the seed, always before the run can be over (a hand
// knocks out at most one player).
int KillAfter(const Options& o) {
  std::mt19937 rng(static_cast<uint32_t>(o.seed) * 7919u + 13u);
  // crash-hand: one of the tables' money steps; a run has at least one per hand that
  // knocks someone out, and at least one at its end (the win or the chop). Rebuys and
  // add-ons are steps too, about two a player (a count past the run's end kills at its last).
  const int span = !o.scenario.starts_with("crash-hand") ? std::max(1, o.players / 2)
                   : Rebuys(o)                           ? std::max(1, 2 * o.players)
                                                         : std::max(1, o.players);
  return 1 + static_cast<int>(rng() % static_cast<uint32_t>(span));
}

bool CrashHand(const Options& o) { return o.scenario.starts_with("crash-hand"); }

struct Books {
  std::map<std::string, Currency> Balances;
  Currency Tourney = 0, Fee = 0;
  std::vector<std::pair<std::string, std::string>> Lists;  // stored crash lists
};

Books ReadBooks(const std::string& folder) {
  Books b;
  TSQLite3Database db;
  db.Open(folder + "Accounts.db");
  auto players = db.Prepare("SELECT " + PlayersColumns()[0] + ", Balance FROM Players");
  while (players->Step() == kSQLiteRow)
    b.Balances[players->ColumnText(0)] = ParseAmount(players->ColumnText(1), 0);
  auto house = db.Prepare("SELECT Name, Value FROM House");
  while (house->Step() == kSQLiteRow) {
    const std::string name = house->ColumnText(0);
    if (name == "TourneyAccount") b.Tourney = ParseAmount(house->ColumnText(1), 0);
    if (name == "EntryFeeAccount") b.Fee = ParseAmount(house->ColumnText(1), 0);
  }
  auto lists = db.Prepare("SELECT Name, Value FROM CrashLists");
  while (lists->Step() == kSQLiteRow)
    b.Lists.emplace_back(lists->ColumnText(0), lists->ColumnText(1));
  return b;
}

// A free TCP port on the loopback address (closed again; the program opens it next).
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Starts the program on the folder, waits for its ready line (crash recovery runs before
// it), stops it with SIGTERM; true when it exits 0.
bool RestartProgram(const std::string& folder, const std::string& base) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string program =
      (self.parent_path().parent_path() / "src/service/main/pokercorvane7").string();
  const std::string registry = base + ".registry.conf", log = base + ".program.log";
  const int http = FreePort(), ws = FreePort();
  {
    std::FILE* f = std::fopen(registry.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "DataFolder=%s\nHTTPPort=%d\nWSPort=%d\nSSL=No\nLocalIP=127.0.0.1\n",
                 folder.c_str(), http, ws);
    std::fclose(f);
  }
  std::ofstream(log, std::ios::trunc).close();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen(log.c_str(), "w", stdout);
    std::freopen(log.c_str(), "a", stderr);
    ::execl(program.c_str(), "pokercorvane7", "--registry", registry.c_str(), "ManualStart",
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  if (pid < 0) return false;
  int status = 0;
  if (WaitForReadyLine(pid, log, 120, status) != TProgramStart::kEnded) {
    ::kill(pid, SIGTERM);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr,
                 "trnysim: the program did not start and stop cleanly (status %d, see %s)\n",
                 status, log.c_str());
    return false;
  }
  return true;
}

int RunCrash(const Options& o, pid_t child, int pipeFd) {
  const int after = KillAfter(o);
  pollfd p{pipeFd, POLLIN, 0};
  char c = 0;
  const bool reached = ::poll(&p, 1, kSecondsLimit * 1000) == 1 && ::read(pipeFd, &c, 1) == 1;
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(pipeFd);
  if (!reached) {
    std::fprintf(stderr, "trnysim: the run ended before %d hands\n", after);
    return 1;
  }
  const std::string base = std::filesystem::absolute(o.data).string();
  const std::string folder = base + "/";
  // What the stored lists promise, read as the recovery reads them.
  const Books before = ReadBooks(folder);
  std::map<std::string, Currency> promised;
  Currency tourney = 0, fee = 0;
  int lines = 0;
  for (const auto& [file, text] : before.Lists) {
    for (const std::string& line : CrashListLines(text)) {
      const size_t eq = line.find('=');
      std::string value = line.substr(eq + 1);
      value = value.substr(0, value.find('|'));
      const size_t plus = value.find('+');
      const Currency amount = ParseAmount(value.substr(0, plus), -1);
      const Currency paid = plus == std::string::npos ? 0 : ParseAmount(value.substr(plus + 1), -1);
      if (amount < 0 || paid < 0 || !file.starts_with("T")) continue;
      promised[line.substr(0, eq)] += amount + paid;
      tourney += amount;
      fee += paid;
      ++lines;
    }
  }
  const bool restarted = RestartProgram(folder, base);
  const Books afterBooks = ReadBooks(folder);
  // crash-hand may kill after the run's last step, which leaves no list to pay.
  bool ok = restarted && (lines > 0 || CrashHand(o)) && afterBooks.Lists.empty();
  if (lines == 0 && !CrashHand(o))
    std::fprintf(stderr, "trnysim: no crash list was stored at the kill\n");
  if (!afterBooks.Lists.empty())
    std::fprintf(stderr, "trnysim: crash lists left after the start\n");
  for (const auto& [name, balance] : before.Balances) {
    auto it = afterBooks.Balances.find(name);
    const Currency want = balance + (promised.count(name) ? promised[name] : 0);
    if (it == afterBooks.Balances.end() || it->second != want) {
      std::fprintf(
          stderr, "trnysim: %s has %s, the lists promised %s\n", name.c_str(),
          it == afterBooks.Balances.end() ? "no account" : FormatAmount(it->second).c_str(),
          FormatAmount(want).c_str());
      ok = false;
    }
  }
  if (afterBooks.Tourney != before.Tourney - tourney || afterBooks.Fee != before.Fee - fee) {
    std::fprintf(stderr, "trnysim: house Tourney %s Fee %s, expected %s and %s\n",
                 FormatAmount(afterBooks.Tourney).c_str(), FormatAmount(afterBooks.Fee).c_str(),
                 FormatAmount(before.Tourney - tourney).c_str(),
                 FormatAmount(before.Fee - fee).c_str());
    ok = false;
  }
  // What the house keeps of the run after the refunds: never less than nothing, and never
  // more than the part of a unit each equal share drops.
  if (CrashHand(o) && (afterBooks.Tourney < 0 || (lines == 0 && afterBooks.Tourney != 0) ||
                       afterBooks.Tourney >= std::max(1, lines) * kCurrencyUnit)) {
    std::fprintf(stderr, "trnysim: the house Tourney balance ends at %s after the refunds\n",
                 FormatAmount(afterBooks.Tourney).c_str());
    ok = false;
  }
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder + "CrashProtect", ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".dat") {
      std::fprintf(stderr, "trnysim: file left: %s\n", it->path().filename().c_str());
      ok = false;
    }
  for (const std::string& store : DamagedStores(folder)) {
    std::fprintf(stderr, "trnysim: integrity_check of %s\n", store.c_str());
    ok = false;
  }
  Currency sumBefore = before.Tourney + before.Fee, sumAfter = afterBooks.Tourney + afterBooks.Fee;
  for (const auto& [name, b] : before.Balances) sumBefore += b;
  for (const auto& [name, b] : afterBooks.Balances) sumAfter += b;
  const bool money = sumBefore == sumAfter;
  std::printf(
      "runs=1 entrants=%d hands=%d money_conserved=%s chips_conserved=n/a prizes_paid=n/a "
      "balance_ok=n/a recovery_ok=%s hands_per_s=0\n",
      o.players, after, money ? "yes" : "no", ok ? "yes" : "no");
  return ok && money ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long v = 0;
    if (a == "--real-hands") {
      o.realHands = true;
      continue;
    }
    if (a == "--history") {
      o.history = true;
      continue;
    }
    if (i + 1 >= argc) return Usage("missing value for " + a);
    if (a == "--data") {
      o.data = argv[++i];
    } else if (a == "--game") {
      o.game = argv[++i];
    } else if (a == "--mixed-list") {
      o.mixedList = argv[++i];
    } else if (a == "--scenario") {
      o.scenario = argv[++i];
    } else if (a == "--players" && ParseInt(argv[++i], 2, 1000, v)) {
      o.players = static_cast<int>(v);
    } else if (a == "--hands" && ParseInt(argv[++i], 1, 100000000, v)) {
      o.hands = static_cast<int>(v);
    } else if (a == "--seed" && ParseInt(argv[++i], 0, 1L << 30, v)) {
      o.seed = v;
    } else {
      return Usage("bad option " + a);
    }
  }
  static const char* kScenarios[] = {"single",
                                     "sng",
                                     "mtt",
                                     "rebuy",
                                     "shootout",
                                     "pko",
                                     "stop",
                                     "chop-equal",
                                     "chop-5050",
                                     "chop-icm",
                                     "crash",
                                     "crash-hand",
                                     "crash-hand-pko",
                                     "crash-hand-rebuy"};
  if (std::find(std::begin(kScenarios), std::end(kScenarios), o.scenario) == std::end(kScenarios))
    return Usage("unknown scenario " + o.scenario);
  if (o.data.empty() || o.game.empty()) return Usage("--data and --game are required");
  if (GameTypeIndex(o.game) < 0) return Usage("unknown game " + o.game);
  if (o.game != "Mixed" && !o.mixedList.empty()) return Usage("--mixed-list needs --game Mixed");
  if (o.game == "Mixed") {
    if (o.mixedList.empty()) o.mixedList = kDefaultMix;
    for (const std::string& item : SplitString(o.mixedList, ',')) {
      const std::string name = Trim(item);
      const int index = GameTypeIndex(name);
      if (index < 0 || index >= GameTypeIndex("Mixed"))
        return Usage("--mixed-list: \"" + name + "\" is no single game");
    }
    o.mixedList = NormalizeMixedList(o.mixedList);
  }
  if (o.realHands && (o.scenario == "chop-icm" || o.scenario == "crash"))
    return Usage("--real-hands does not play the " + o.scenario + " scenario");
  if (o.realHands && o.hands > 0) return Usage("--hands stops the quick tables only");
  o.unruly = o.realHands && !o.scenario.starts_with("chop-") && !o.scenario.starts_with("crash");

  if (CrashHand(o)) {
#ifndef ZR_TEST_HOOKS
    return Usage(o.scenario + " needs a build with -DZR_TEST_HOOKS=ON");
#endif
    o.realHands = true;
  }
  int handPipe = -1;
  if (o.scenario.starts_with("crash")) {
    int fds[2];
    if (::pipe(fds) != 0) return Usage("no pipe");
    const pid_t child = ::fork();
    if (child < 0) return Usage("cannot fork");
    if (child > 0) {
      ::close(fds[1]);
      return RunCrash(o, child, fds[0]);
    }
    ::close(fds[0]);
    handPipe = fds[1];
  }

  std::error_code ec;
  std::filesystem::remove_all(o.data, ec);
  std::filesystem::create_directories(o.data, ec);
  if (ec) return Usage("cannot create " + o.data);
  Globals().SetDataFolder(std::filesystem::absolute(o.data).string() + "/");
  BindAccountServices();
  if (!AccountsManager().LoadAccounts()) return Usage("Accounts.db refused");
  if (!PlayerData().OpenDB()) return Usage("PlayerData.db refused");
  SysVar(vtTourneyStartSeconds).BindValue("0");
  SysVar(vtCrashRecovery).BindValue(handPipe >= 0 ? "Yes" : "No");

  Shared s;
  SimClock clock(s);
  ScopedClock scopedClock(clock);

  s.o = o;
  s.rng.seed(static_cast<uint32_t>(o.seed));
  s.handPipe = handPipe;
  s.killAfter = KillAfter(o);
#ifdef ZR_TEST_HOOKS
  if (CrashHand(o))
    SetMoneyStepEndHook([&s] {
      // Only the tables' steps: bust-outs, wins, chops and bounties.
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      if (!std::string_view(name).starts_with("ZR_TrnyTable")) return;
      // The run's last step (its win or chop) is a kill point whatever the count.
      if ((++s.tableSteps < s.killAfter && s.t->PlayersRemaining() > 0) || s.told.exchange(true))
        return;
      // What the step booked is committed; the parent kills the process while this thread
      // waits here.
      AccountsManager().Flush();
      const char c = 'k';
      [[maybe_unused]] const ssize_t n = ::write(s.handPipe, &c, 1);
      for (;;) ::pause();
    });
#endif
  TTournamentPtr t = TTournament::Create("Sim Cup", "trnysim");
  Configure(*t, o);
  // The mix as the tournament's own validation reads it (a list of one game is refused).
  if (const std::string problem = TournamentStartProblem(*t); problem.starts_with("Mixed "))
    return Usage(problem);
  TournamentList().AddKeyObject("Sim Cup", t);
  s.t = t.get();
  t->Director->RandomBelow = [&s](int n) { return s.Random(n); };
  std::unique_ptr<SimPlayers> bots;
  std::unique_ptr<ScopedPlayerServices> scopedBots;
  if (o.realHands) {
    if (!o.history) SysVar(vtHistorySave).BindValue("No");
    bots = std::make_unique<SimPlayers>(s);
    scopedBots = std::make_unique<ScopedPlayerServices>(*bots);
  }
  // The simulator's run: its own tables unless real hands are played, no announcements or
  // player messages, and its own books kept after the results are written.
  struct TSimRun final : TTourneyRun {
    Shared& s;
    std::function<void(TTournament&, bool)> afterResults;
    explicit TSimRun(Shared& shared) : s(shared) {}
    std::unique_ptr<ITourneyTable> Table(TTournament& tt, int num) override {
      if (s.o.realHands) return TTourneyRun::Table(tt, num);
      return std::make_unique<SimTable>(s, tt, num);
    }
    void Announce(TTournament&, const LanguageTexts&, bool) override {}
    void PlayerMessage(const std::string&, const std::string&) override {}
    void WriteResults(TTournament& tt, const std::string& start, const std::string& stop,
                      bool abort) override {
      TTourneyRun::WriteResults(tt, start, stop, abort);
      afterResults(tt, abort);
    }
  } run(s);
  ScopedTourneyRun boundRun(run);
  // The run's places and prizes, read while the director writes its results.
  Currency paid = 0, pool = 0;
  int entrants = 0;
  bool aborted = false;
  int chopCount = 0;  // players who share the automatic chop
  run.afterResults = [&](TTournament& tt, bool abort) {
    aborted = abort;
    std::string winner;
    Currency bounty = 0;
    {
      ReadGuard g(tt.Lock());
      pool = tt.PrizePool;
      entrants = tt.Entrants();
      chopCount = tt.ChopCount;
      for (const auto& p : tt.FinishedList) paid += p->Winnings;
      // Real hands: at the end the places hold every chip handed out, but what no-shows and
      // resignations took out (the no-shows' part is counted apart).
      if (s.o.realHands && !abort && !tt.Shootout() && !bots->Resigned()) {
        int64_t held = tt.NoShowChips();
        for (const auto& p : tt.FinishedList)
          if (!p->Removed) held += p->Chips;
        for (const auto& p : tt.PlayerList) held += p->Chips;
        if (held != HandedOut(s, tt)) {
          std::fprintf(stderr, "the run ends with %lld chips, not %lld\n",
                       static_cast<long long>(held), static_cast<long long>(HandedOut(s, tt)));
          s.chipsOk = false;
        }
      }
      if (!tt.FinishedList.empty()) {
        winner = tt.FinishedList.back()->Player;
        bounty = tt.FinishedList.back()->OwnBounty;
      }
    }
    // The winner of a knockout tournament keeps his own bounty (a real table pays it when
    // he is placed).
    if (!aborted && bounty > 0 && !s.o.realHands) {
      TMoneyStep step;
      if (ZRHold<TAccountData> a = GetAccount(winner)) {
        const TTourneyBooks books{tt.PrimaryCurrency()};
        books.Credit(*a, bounty, tt.GameID() + " bounty");
        books.HouseTourney(-bounty, winner + " bounty from " + tt.GameID());
        a->SaveAccount();
      }
    }
  };

  const int extra = Rebuys(o) ? o.players / 5 : 0;  // late entrants
  std::vector<std::string> names;
  for (int i = 1; i <= o.players + extra; ++i) {
    const std::string name = "Sim" + std::to_string(i);
    auto a = std::make_shared<TAccountData>(name);
    AccountList().AddKeyObject(name, a);
    AdminFund(*a, kFund);
    names.push_back(name);
  }
  AccountsManager().Flush();
  const StoredBooks before = ReadStore();

  const auto start = std::chrono::steady_clock::now();
  s.lastProgressMs = RealMs();
  if (!StartGame(*t, "trnysim")) return Usage("the tournament did not open");
  for (int i = 0; i < o.players; ++i) {
    TTourneyCommand c;
    c.Command = "Register";
    c.Player = names[static_cast<size_t>(i)];
    c.Lang = "0";
    QueueTourneyCommand(*t, c);
  }
  auto wait = [&](const std::function<bool()>& done) {
    while (!done()) {
      if (RealMs() - s.lastProgressMs.load() > kSecondsLimit * 1000) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  bool ok = wait([&] { return t->WaitCount() >= o.players || t->GameStatus() > tsRegistering; });
  if (o.scenario != "sng" && o.scenario != "single") t->SetStartReason(srAdmin);
  // In virtual time a whole run can pass between two looks of this thread: a run already
  // over (or a tournament already offline) counts as started.
  ok = ok && wait([&] {
         const TTrnyStatus st = t->GameStatus();
         return st >= tsPlaying || st <= tsClosing || s.started.load();
       });
  // Real tables already post blinds from their own threads here, and their field check
  // counts what it expects by itself. The simulated tables count the chips before their
  // first hand; counting here once instead (whichever comes first) keeps a late look from
  // counting a field that has already lost players.
  if (!o.realHands) s.CountIssued();
  if (Rebuys(o)) {
    // Late entrants, and a re-entry for the first players who bust.
    // Entered here rather than through the queue so that the chips they bring count in
    // the same hold; the money path is the director's own.
    wait([&] { return s.started.load(); });
    auto enter = [&](const std::string& name) {
      TMoneyStep step;
      WriteGuard g(t->Lock());
      if (!t->LateRegPeriod()) return;  // as the director's queue would
      if (!LateRegister(*t, name, false, 0, false, false, false)) return;
      // Real tables move chips without this lock: the entrant's own stack is what he brought.
      for (const auto& p : t->PlayerList)
        if (p->Player == name) {
          s.issued += p->Chips;
          s.latePenalty += t->StartingChips() - p->Chips;
        }
    };
    for (int i = o.players; i < o.players + extra; ++i) enter(names[static_cast<size_t>(i)]);
    // Re-entries: the first players out buy in again while late registration lasts.
    wait([&] { return t->PlayersRemaining() < t->Entrants() - 3 || !t->LateRegPeriod(); });
    std::vector<std::string> out;
    {
      ReadGuard g(t->Lock());
      for (const auto& p : t->FinishedList) out.push_back(p->Player);
    }
    for (const std::string& name : out) enter(name);
  }
  if (o.scenario == "stop") {
    ok = ok && wait([&] { return s.hands.load() >= 20 || t->GameStatus() >= tsResetting; });
    StopGame(*t, "trnysim");
  }
  ok = ok && wait([&] { return t->GameStatus() >= tsResetting || t->GameStatus() <= tsClosing; });
  ok = ok && wait([&] { return t->GameStatus() == tsClosed; });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ShutDownDirector(*t);
  AccountsManager().SaveAccounts(true);
  AccountsManager().Flush();
  const StoredBooks after = ReadStore();

  const bool money = (after.Players - before.Players) + (after.Tourney - before.Tourney) +
                         (after.Fee - before.Fee) + (after.Master - before.Master) ==
                     0;
  const bool stopped = o.scenario == "stop";
  // Every prize went out as the table says, and nothing stayed in the house Tourney
  // balance (an aborted run shares what was left; its units' remainder stays).
  if (!stopped && paid != pool)
    std::fprintf(stderr, "prizes: %s paid of a pool of %s\n", FormatAmount(paid).c_str(),
                 FormatAmount(pool).c_str());
  if (!stopped && after.Tourney != 0)
    std::fprintf(stderr, "the house Tourney balance ends at %s\n",
                 FormatAmount(after.Tourney).c_str());
  // A chop scenario must have ended by its chop. Real hands can knock out every player
  // but one in a single hand; when no hand ever began with a field the automatic chop
  // shares, there was nothing to chop (a hand dealt to such a field would be a fault).
  const bool chopScenario = o.scenario.starts_with("chop-");
  const bool chopSkipped = o.realHands && s.leastField.load() > chopCount;
  if (chopScenario && !s.chopped.load()) {
    if (chopSkipped)
      std::fprintf(stderr, "one hand took the field from %d players to one: no chop to make\n",
                   s.leastField.load());
    else
      std::fprintf(stderr, "the run did not end by a chop\n");
  }
  const bool chopOk = !chopScenario || s.chopped.load() || chopSkipped;
  const bool prizes = stopped ? after.Tourney >= 0 && after.Tourney < kCurrencyUnit * 10
                              : paid == pool && after.Tourney == 0 && chopOk;
  // Every table stops within the director's close wait.
  const bool tablesClosed =
      LogData().GetAllErrors().find("Error closing table") == std::string::npos;
  if (!tablesClosed) std::fprintf(stderr, "a table did not close in time\n");
  const bool chips = s.chipsOk.load();
  const bool balance = s.balanceOk.load();
  const int runs = t->RunCount();
  // Real hands of a mix: the hands of each game, and none of a game outside the list.
  bool gamesOk = true;
  if (o.realHands && o.game == "Mixed") {
    std::string dealt;
    for (const auto& [game, count] : s.gamesDealt) {
      dealt += (dealt.empty() ? "" : ", ") + game + " " + std::to_string(count);
      if (t->GameList.IndexOf(game) < 0) {
        std::fprintf(stderr, "a table dealt %s, which the mix does not hold\n",
                     game.empty() ? "no game" : game.c_str());
        gamesOk = false;
      }
    }
    std::printf("hands by game: %s\n", dealt.c_str());
  }
  AccountsManager().Stop();
  PlayerData().Shutdown();
  FreeTournaments();
  t.reset();
  LogData().Stop();

  // The balancing rule is checked by the quick tables only.
  const char* balanceText =
      o.realHands || o.scenario == "shootout" || o.scenario == "sng" || o.scenario == "single"
          ? "n/a"
          : (balance ? "yes" : "no");
  std::printf(
      "runs=%d entrants=%d hands=%d money_conserved=%s chips_conserved=%s prizes_paid=%s "
      "balance_ok=%s recovery_ok=n/a hands_per_s=%.0f\n",
      runs, entrants, s.hands.load(), money ? "yes" : "no", chips ? "yes" : "no",
      prizes ? "yes" : "no", balanceText, seconds > 0 ? s.hands.load() / seconds : 0.0);
  return ok && money && chips && prizes && tablesClosed && gamesOk &&
                 (balance || std::string(balanceText) == "n/a")
             ? 0
             : 1;
}
