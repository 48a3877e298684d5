#include "accounts/HouseAccounts.h"

#include "accounts/Accounts.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/Text.h"

namespace zr {

namespace {

struct HouseRow {
  const char* row;
  const char* incLabel;
  const char* setLabel;
};

const HouseRow kRows[kHouseBalanceCount] = {
    {"MasterAccount", "Master ", "Master set balance "},
    {"MasterAccount2", "Master2 ", "Master set balance2 "},
    {"RingAccount", "Ring ", "Ring set balance "},
    {"RingAccount2", "Ring2 ", "Ring set balance2 "},
    {"RakeAccount", "Rake ", "Rake account set balance "},
    {"RakeAccount2", "Rake2 ", "Rake account set balance2 "},
    {"TourneyAccount", "Tourney ", "Tourney set balance "},
    {"TourneyAccount2", "Tourney2 ", "Tourney set balance2 "},
    {"EntryFeeAccount", "Entry Fee ", "Entry Fee set balance "},
    {"EntryFeeAccount2", "Entry Fee2 ", "Entry Fee set balance2 "},
};

std::string Signed(Currency amount) { return (amount >= 0 ? "+" : "") + FormatAmount(amount); }

}  // namespace

const char* HouseRowName(THouseBalance b) { return kRows[b].row; }

// Every row lock in row order, then the players' lock: what the single lock gave before.
struct THouseAccounts::TAllLocks {
  explicit TAllLocks(const THouseAccounts& h) : h_(h) {
    for (TCriticalSection& l : h_.rowLock_) l.Enter();
    h_.playerLock_.Enter();
  }
  ~TAllLocks() {
    h_.playerLock_.Leave();
    for (int b = kHouseBalanceCount; b-- > 0;) h_.rowLock_[b].Leave();
  }
  TAllLocks(const TAllLocks&) = delete;
  TAllLocks& operator=(const TAllLocks&) = delete;

 private:
  const THouseAccounts& h_;
};

Currency THouseAccounts::Balance(THouseBalance b) const {
  CSGuard g(rowLock_[b]);
  return balances_[b];
}

Currency THouseAccounts::IncBalance(THouseBalance b, Currency amount, std::string_view source) {
  Currency now;
  AccountWriteRecord rec{"HouseUpdate", {kRows[b].row, std::string()}};
  {
    CSGuard g(rowLock_[b]);
    balances_[b] += amount;
    now = balances_[b];
    // Queued under the lock so the row's records reach the store in the order of changes.
    rec.Values[1] = FormatAmount(now);
    AccountsManager().QueueAdd(std::move(rec));
  }
  LogData().AddEvent("House", kRows[b].incLabel + Signed(amount) + " balance " + FormatAmount(now) +
                                  " (" + std::string(source) + ")");
  return now;
}

Currency THouseAccounts::SetBalance(THouseBalance b, Currency amount, std::string_view source) {
  Currency change;
  {
    CSGuard g(rowLock_[b]);
    change = amount - balances_[b];
    balances_[b] = amount;
    AccountsManager().QueueAdd({"HouseUpdate", {kRows[b].row, FormatAmount(amount)}});
  }
  LogData().AddEvent("House", kRows[b].setLabel + FormatAmount(amount) + " net " + Signed(change) +
                                  " (" + std::string(source) + ")");
  return change;
}

Currency THouseAccounts::PlayerBalance() const {
  CSGuard g(playerLock_);
  return playerBalance_;
}

Currency THouseAccounts::PlayerBalance2() const {
  CSGuard g(playerLock_);
  return playerBalance2_;
}

void THouseAccounts::SetPlayerBalance(Currency v) {
  CSGuard g(playerLock_);
  playerBalance_ = v;
}

void THouseAccounts::SetPlayerBalance2(Currency v) {
  CSGuard g(playerLock_);
  playerBalance2_ = v;
}

void THouseAccounts::IncPlayerBalance(Currency amount) {
  CSGuard g(playerLock_);
  playerBalance_ += amount;
}

void THouseAccounts::IncPlayerBalance2(Currency amount) {
  CSGuard g(playerLock_);
  playerBalance2_ += amount;
}

int32_t THouseAccounts::NextNumber(int32_t& counter, const char* row) {
  CSGuard g(numberLock_);
  // Wraps instead of overflowing after 2^31 - 1 numbers.
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
  AccountsManager().QueueAdd({"HouseUpdate", {row, IntToStr(counter)}});
  return counter;
}

int32_t THouseAccounts::NextHandNumber() { return NextNumber(handNumber_, "LastHandNumber"); }
int32_t THouseAccounts::NextTourneyNumber() { return NextNumber(tourneyNumber_, "LastTournamentNumber"); }

int32_t THouseAccounts::HandNumber() const {
  CSGuard g(numberLock_);
  return handNumber_;
}

int32_t THouseAccounts::TourneyNumber() const {
  CSGuard g(numberLock_);
  return tourneyNumber_;
}

void THouseAccounts::GetAll(Currency& master, Currency& ring, Currency& rake, Currency& tourney,
                            Currency& fee, Currency& player) const {
  TAllLocks g(*this);
  master = balances_[hbMaster];
  ring = balances_[hbRing];
  rake = balances_[hbRake];
  tourney = balances_[hbTourney];
  fee = balances_[hbFee];
  player = playerBalance_;
}

void THouseAccounts::GetAll2(Currency& master2, Currency& ring2, Currency& rake2, Currency& tourney2,
                             Currency& fee2, Currency& player2) const {
  TAllLocks g(*this);
  master2 = balances_[hbMaster2];
  ring2 = balances_[hbRing2];
  rake2 = balances_[hbRake2];
  tourney2 = balances_[hbTourney2];
  fee2 = balances_[hbFee2];
  player2 = playerBalance2_;
}

Currency THouseAccounts::BooksTotal(bool primary) const {
  Currency m, r, k, t, f, p;
  primary ? GetAll(m, r, k, t, f, p) : GetAll2(m, r, k, t, f, p);
  return m + r + k + t + f + p;
}

void THouseAccounts::LoadRows(const TStringList& rows) {
  TAllLocks g(*this);
  for (int b = 0; b < kHouseBalanceCount; ++b) balances_[b] = ParseAmount(rows.Values(kRows[b].row), 0);
  CSGuard n(numberLock_);
  handNumber_ = StrToIntDef(rows.Values("LastHandNumber"), 0);
  tourneyNumber_ = StrToIntDef(rows.Values("LastTournamentNumber"), 0);
}

void THouseAccounts::LoadAccounts(TSQLite3Database& db) {
  TStringList rows;
  {
    std::unique_ptr<TSQLite3Statement> st = db.Prepare("SELECT Name, Value FROM House");
    while (st->Step() == 100) rows.AddPair(st->ColumnText(0), st->ColumnText(1));
  }
  LoadRows(rows);
}

}  // namespace zr
