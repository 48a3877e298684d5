#pragma once
// The house books: where the money that is not in a player's balance lies, in both
// currencies, and the site-wide hand and tournament numbers.
//
// Every movement between a player and a table, a tournament or the house is a signed
// increment here, so Master + Ring + Rake + Tourney + Fee + Player stays constant per
// currency: money enters or leaves the site only through the Master balance. The Player
// balances mirror the sum of all account balances and are rebuilt at every start.
#include <cstdint>
#include <string>
#include <string_view>

#include "accounts/AccountsStore.h"
#include "foundation/Locks.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"

namespace zr {

class TSQLite3Database;

// The ten stored balances, in the order of their House rows' table.
enum THouseBalance : uint8_t {
  hbMaster,
  hbMaster2,
  hbRing,
  hbRing2,
  hbRake,
  hbRake2,
  hbTourney,
  hbTourney2,
  hbFee,
  hbFee2,
};
constexpr int kHouseBalanceCount = 10;

// House row name of a stored balance ("MasterAccount", "EntryFeeAccount2", ...).
const char* HouseRowName(THouseBalance b);

class THouseAccounts {
 public:
  THouseAccounts() = default;
  THouseAccounts(const THouseAccounts&) = delete;
  THouseAccounts& operator=(const THouseAccounts&) = delete;

  // Generic forms of the twenty operations below.
  Currency Balance(THouseBalance b) const;
  // Adds a signed amount; queues the row's new value and logs a "House" event.
  Currency IncBalance(THouseBalance b, Currency amount, std::string_view source);
  // Sets the balance (console and API only); answers new minus old. Queues and logs even
  // when nothing changed.
  Currency SetBalance(THouseBalance b, Currency amount, std::string_view source);

  Currency MasterBalance() const { return Balance(hbMaster); }
  Currency MasterBalance2() const { return Balance(hbMaster2); }
  Currency RingBalance() const { return Balance(hbRing); }
  Currency RingBalance2() const { return Balance(hbRing2); }
  Currency RakeBalance() const { return Balance(hbRake); }
  Currency RakeBalance2() const { return Balance(hbRake2); }
  Currency TourneyBalance() const { return Balance(hbTourney); }
  Currency TourneyBalance2() const { return Balance(hbTourney2); }
  Currency FeeBalance() const { return Balance(hbFee); }
  Currency FeeBalance2() const { return Balance(hbFee2); }
  Currency PlayerBalance() const;
  Currency PlayerBalance2() const;
  // Stored without a record or an event.
  void SetPlayerBalance(Currency v);
  void SetPlayerBalance2(Currency v);

  Currency IncMasterBalance(Currency a, std::string_view src) {
    return IncBalance(hbMaster, a, src);
  }
  Currency IncMasterBalance2(Currency a, std::string_view src) {
    return IncBalance(hbMaster2, a, src);
  }
  Currency IncRingBalance(Currency a, std::string_view src) { return IncBalance(hbRing, a, src); }
  Currency IncRingBalance2(Currency a, std::string_view src) { return IncBalance(hbRing2, a, src); }
  Currency IncRakeBalance(Currency a, std::string_view src) { return IncBalance(hbRake, a, src); }
  Currency IncRakeBalance2(Currency a, std::string_view src) { return IncBalance(hbRake2, a, src); }
  Currency IncTourneyBalance(Currency a, std::string_view src) {
    return IncBalance(hbTourney, a, src);
  }
  Currency IncTourneyBalance2(Currency a, std::string_view src) {
    return IncBalance(hbTourney2, a, src);
  }
  Currency IncFeeBalance(Currency a, std::string_view src) { return IncBalance(hbFee, a, src); }
  Currency IncFeeBalance2(Currency a, std::string_view src) { return IncBalance(hbFee2, a, src); }

  Currency SetMasterBalance(Currency a, std::string_view src) {
    return SetBalance(hbMaster, a, src);
  }
  Currency SetMasterBalance2(Currency a, std::string_view src) {
    return SetBalance(hbMaster2, a, src);
  }
  Currency SetRingBalance(Currency a, std::string_view src) { return SetBalance(hbRing, a, src); }
  Currency SetRingBalance2(Currency a, std::string_view src) { return SetBalance(hbRing2, a, src); }
  Currency SetRakeBalance(Currency a, std::string_view src) { return SetBalance(hbRake, a, src); }
  Currency SetRakeBalance2(Currency a, std::string_view src) { return SetBalance(hbRake2, a, src); }
  Currency SetTourneyBalance(Currency a, std::string_view src) {
    return SetBalance(hbTourney, a, src);
  }
  Currency SetTourneyBalance2(Currency a, std::string_view src) {
    return SetBalance(hbTourney2, a, src);
  }
  Currency SetFeeBalance(Currency a, std::string_view src) { return SetBalance(hbFee, a, src); }
  Currency SetFeeBalance2(Currency a, std::string_view src) { return SetBalance(hbFee2, a, src); }

  // Only the account operations and the account load call these.
  void IncPlayerBalance(Currency amount);
  void IncPlayerBalance2(Currency amount);
  // Adds to the Players total of the currency unless the sum does not fit an amount; false
  // (nothing changed) then.
  bool TryIncPlayerBalance(bool primary, Currency amount);

  // Next site-wide number, queued for storage; the first on a new database is 1.
  int32_t NextHandNumber();
  int32_t NextTourneyNumber();
  int32_t HandNumber() const;
  int32_t TourneyNumber() const;

  // The six balances of one currency read together.
  void GetAll(Currency& master, Currency& ring, Currency& rake, Currency& tourney, Currency& fee,
              Currency& player) const;
  void GetAll2(Currency& master2, Currency& ring2, Currency& rake2, Currency& tourney2,
               Currency& fee2, Currency& player2) const;
  // Sum of the six balances of one currency under one read: constant while money only
  // moves between players and the house (0 for books that started empty).
  Currency BooksTotal(bool primary) const;

  // Reads the House table (run by the accounts load, before the accounts are read).
  void LoadAccounts(TSQLite3Database& db);
  // The same from House rows as Name=Value lines; missing or unreadable rows give 0.
  void LoadRows(const TStringList& rows);

 private:
  // GetAll (second 0) or GetAll2 (second 1).
  void ReadCurrency(int second, Currency& master, Currency& ring, Currency& rake, Currency& tourney,
                    Currency& fee, Currency& player) const;
  int32_t NextNumber(int32_t& counter, int row, const char* name);

  // Nearly every use writes (tables book rake and buy-ins several times a hand), so
  // exclusive locks, one per row and one for the players' totals: a table booking its rake
  // does not wait for another's buy-in. Reading all of them takes every lock, rows first.
  // Each row's record is queued after its lock is released, carrying the row's change
  // count, so a table holds the row only while it adds. Rows sit on cache lines of their
  // own: every table writes Ring and Rake.
  struct TAllLocks;
  struct alignas(64) TRow {
    TCriticalSection lock;
    Currency balance = 0;
    TAccountsManager::TQueuedAt queued;  // under the accounts queue's lock, not this one
  };
  mutable TRow rows_[kHouseBalanceCount];
  alignas(64) mutable TCriticalSection playerLock_;
  Currency playerBalance_ = 0;
  Currency playerBalance2_ = 0;
  // The numbers have their own lock: every table draws one per hand, which must not wait
  // behind the balances' traffic.
  alignas(64) mutable TCriticalSection numberLock_;
  int32_t handNumber_ = 0;
  int32_t tourneyNumber_ = 0;
  TAccountsManager::TQueuedAt numberQueued_[2];  // hand, tournament (as TRow::queued)
};

}  // namespace zr
