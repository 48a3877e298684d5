#include "accounts/HouseAccounts.h"

#include <atomic>
#include <cstdint>

#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Utils.h"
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

// Change counts of the ten balance rows and the two number rows, taken under the row's lock.
// Process-wide and never reset, so they keep rising across reloads and swapped instances,
// as the accounts writer expects of one row's records.
struct alignas(64) TOrder {
  std::atomic<uint64_t> next{0};
};
TOrder gOrder[kHouseBalanceCount + 2];
constexpr int kHandNumberRow = kHouseBalanceCount;
constexpr int kTourneyNumberRow = kHouseBalanceCount + 1;

uint64_t NextOrder(int row) { return gOrder[row].next.fetch_add(1, std::memory_order_relaxed) + 1; }

}  // namespace

const char* HouseRowName(THouseBalance b) { return kRows[b].row; }

namespace {

// Wrapping would silently create money: the change is refused with an error line instead.
bool CheckedInc(Currency& v, Currency change, std::string_view what) {
  if (AddCurrency(v, change, v)) return true;
  LogData().AddError("Balance overflow: " + std::string(what) + " " + FormatAmount(v) + " " +
                     Signed(change) + " refused");
  return false;
}

}  // namespace

// Every row lock in row order, then the players' lock: what the single lock gave before.
struct THouseAccounts::TAllLocks {
  explicit TAllLocks(const THouseAccounts& h) : h_(h) {
    for (TRow& r : h_.rows_) r.lock.Enter();
    h_.playerLock_.Enter();
  }
  ~TAllLocks() {
    h_.playerLock_.Leave();
    for (int b = kHouseBalanceCount; b-- > 0;) h_.rows_[b].lock.Leave();
  }
  TAllLocks(const TAllLocks&) = delete;
  TAllLocks& operator=(const TAllLocks&) = delete;

 private:
  const THouseAccounts& h_;
};

Currency THouseAccounts::Balance(THouseBalance b) const {
  CSGuard g(rows_[b].lock);
  return rows_[b].balance;
}

Currency THouseAccounts::IncBalance(THouseBalance b, Currency amount, std::string_view source) {
  Currency now;
  uint64_t order;
  {
    CSGuard g(rows_[b].lock);
    if (!CheckedInc(rows_[b].balance, amount, kRows[b].row)) return rows_[b].balance;
    now = rows_[b].balance;
    order = NextOrder(b);
  }
  // Queued after the lock: the store keeps the record with the highest order of the row.
  AccountsManager().QueueRow({"HouseUpdate", {kRows[b].row, FormatAmount(now)}, order},
                             rows_[b].queued);
  LogData().AddEvent("House", kRows[b].incLabel + Signed(amount) + " balance " + FormatAmount(now) +
                                  " (" + std::string(source) + ")");
  return now;
}

Currency THouseAccounts::SetBalance(THouseBalance b, Currency amount, std::string_view source) {
  Currency change;
  uint64_t order;
  {
    CSGuard g(rows_[b].lock);
    if (__builtin_sub_overflow(amount, rows_[b].balance, &change)) {
      LogData().AddError(std::string("Balance overflow: ") + kRows[b].row + " set to " +
                         FormatAmount(amount) + " refused");
      return 0;
    }
    rows_[b].balance = amount;
    order = NextOrder(b);
  }
  AccountsManager().QueueRow({"HouseUpdate", {kRows[b].row, FormatAmount(amount)}, order},
                             rows_[b].queued);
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
  CheckedInc(playerBalance_, amount, "Players total");
}

void THouseAccounts::IncPlayerBalance2(Currency amount) {
  CSGuard g(playerLock_);
  CheckedInc(playerBalance2_, amount, "Players total2");
}

bool THouseAccounts::TryIncPlayerBalance(bool primary, Currency amount) {
  CSGuard g(playerLock_);
  Currency& total = primary ? playerBalance_ : playerBalance2_;
  Currency after;
  if (!AddCurrency(total, amount, after)) return false;
  total = after;
  return true;
}

int32_t THouseAccounts::NextNumber(int32_t& counter, int row, const char* name) {
  int32_t number;
  uint64_t order;
  {
    CSGuard g(numberLock_);
    // Wraps instead of overflowing after 2^31 - 1 numbers.
    number = counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    order = NextOrder(row);
  }
  AccountsManager().QueueRow({"HouseUpdate", {name, IntToStr(number)}, order},
                             numberQueued_[row - kHouseBalanceCount]);
  return number;
}

int32_t THouseAccounts::NextHandNumber() {
  return NextNumber(handNumber_, kHandNumberRow, "LastHandNumber");
}
int32_t THouseAccounts::NextTourneyNumber() {
  return NextNumber(tourneyNumber_, kTourneyNumberRow, "LastTournamentNumber");
}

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
  ReadCurrency(0, master, ring, rake, tourney, fee, player);
}

void THouseAccounts::GetAll2(Currency& master2, Currency& ring2, Currency& rake2,
                             Currency& tourney2, Currency& fee2, Currency& player2) const {
  ReadCurrency(1, master2, ring2, rake2, tourney2, fee2, player2);
}

void THouseAccounts::ReadCurrency(int second, Currency& master, Currency& ring, Currency& rake,
                                  Currency& tourney, Currency& fee, Currency& player) const {
  // Each row's second-currency twin follows it.
  static_assert(hbMaster2 == hbMaster + 1 && hbRing2 == hbRing + 1 && hbRake2 == hbRake + 1 &&
                hbTourney2 == hbTourney + 1 && hbFee2 == hbFee + 1);
  TAllLocks g(*this);
  master = rows_[hbMaster + second].balance;
  ring = rows_[hbRing + second].balance;
  rake = rows_[hbRake + second].balance;
  tourney = rows_[hbTourney + second].balance;
  fee = rows_[hbFee + second].balance;
  player = second ? playerBalance2_ : playerBalance_;
}

Currency THouseAccounts::BooksTotal(bool primary) const {
  Currency m, r, k, t, f, p;
  primary ? GetAll(m, r, k, t, f, p) : GetAll2(m, r, k, t, f, p);
  return m + r + k + t + f + p;
}

void THouseAccounts::LoadRows(const TStringList& rows) {
  TAllLocks g(*this);
  for (int b = 0; b < kHouseBalanceCount; ++b)
    rows_[b].balance = ParseAmount(rows.Values(kRows[b].row), 0);
  CSGuard n(numberLock_);
  handNumber_ = StrToIntDef(rows.Values("LastHandNumber"), 0);
  tourneyNumber_ = StrToIntDef(rows.Values("LastTournamentNumber"), 0);
}

void THouseAccounts::LoadAccounts(TSQLite3Database& db) {
  TStringList rows;
  {
    std::unique_ptr<TSQLite3Statement> st = db.Prepare("SELECT Name, Value FROM House");
    while (NextRow(*st, "Accounts.db")) rows.AddPair(st->ColumnText(0), st->ColumnText(1));
  }
  LoadRows(rows);
}

}  // namespace zr
