#pragma once
// One player's account as the server holds it from start-up to shut-down, and the module's
// globals (store, registry, account-view queue, house books).
//
// Money moves only through the balance operations here. Each keeps the house Player
// balance equal to the sum of all account balances, logs an "Account" event, asks the
// player data for a transaction record and may raise a balance callback. They release the
// account's write lock before calling those services; the permission, ticket and save
// operations call the log, the player data, the view queue and the store's queue while
// still holding it (none of those ever calls back into an account).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/AccountsStore.h"
#include "accounts/HouseAccounts.h"
#include "foundation/LockedFields.h"
#include "foundation/Types.h"
#include "foundation/ZRObject.h"

namespace zr {

// The debit mode.
enum TAllowNegative : uint8_t {
  negAllow,  // the balance may go below zero
  negZero,   // takes at most what the balance holds (nothing from a balance at or below 0)
  negSkip,   // takes nothing unless the whole amount is there
};

// How a transfer between two accounts ended (TAccountData::Transfer).
enum TTransferResult : uint8_t {
  trDone,
  trShort,           // the sender holds less than the amount
  trRecipientLimit,  // the recipient would pass kBalanceBound
  trNoAccount,       // either account was deleted meanwhile
};

// Shared ownership lets a money step keep a saved account alive until its record is queued.
class TAccountData : public ZRObject,
                     public TLockedFields<TAccountData>,
                     public std::enable_shared_from_this<TAccountData> {
 public:
  explicit TAccountData(std::string player);

  // Properties (AccountFields.inc): getters take the read side, setters the write side and
  // set Modified.
#define ZR_ACCT_FIELD(type, Name, init)      \
  type Name() const { return Get(Name##_); } \
  void Set##Name(type v) { Put(Name##_, std::move(v)); }
#define ZR_ACCT_READ(type, Name, init) \
  type Name() const { return Get(Name##_); }
#include "accounts/AccountFields.inc"
#undef ZR_ACCT_FIELD
#undef ZR_ACCT_READ
  // The recent chat tick counts, one 8-digit hex entry per line.
  std::string ChatTimes() const;
  // Custom fields 1 to 5.
  std::string Custom(int n) const;
  void SetCustom(int n, std::string v);
  // The permission tokens joined by ", ". Writing rebuilds the list from a comma text.
  void SetPermissions(std::string_view text);
  // Also files the address in the registry's e-mail index (AccountsWithEmail).
  void SetEmail(std::string v);
  // Not stored: writing does not set Modified.
  void SetSessionKey(std::string v);
  // The ticket tokens joined by ", ". Writing rebuilds the list (repeats kept only while
  // AllowDupeTickets is on).
  void SetTickets(std::string_view text);
  // Not stored: writing does not set Modified.
  void SetLoggedIn(bool v);
  void SetModified(bool v);

  // Balances. A negative amount does nothing (a debit then answers 0).
  // A credit has no refusal: one that would take the balance beyond kBalanceBound (or the
  // Players total past what an amount holds), or that reaches a deleted account, goes to
  // the house Master balance
  // instead, with an error line naming the player, the amount and the source. The caller's
  // own booking against the house balance that held the money stands, so the money moves
  // from there to Master, as for a player without an account.
  void IncBalance(Currency chips, std::string_view source) { Credit(true, chips, source); }
  void IncBalance2(Currency chips, std::string_view source) { Credit(false, chips, source); }
  // Answers the amount actually taken.
  Currency DecBalance(Currency chips, std::string_view source, TAllowNegative allowNeg) {
    return Debit(true, chips, source, allowNeg);
  }
  Currency DecBalance2(Currency chips, std::string_view source, TAllowNegative allowNeg) {
    return Debit(false, chips, source, allowNeg);
  }
  // Answers new minus old.
  Currency SetBalance(Currency chips, std::string_view source) {
    return Assign(true, chips, source);
  }
  Currency SetBalance2(Currency chips, std::string_view source) {
    return Assign(false, chips, source);
  }
  // A player's transfer: the whole amount leaves `from` and reaches `to`, or nothing moves.
  // Both write locks are held together (taken in name order), so the sender's balance and
  // the recipient's bound are checked with the move itself. Each side is then logged,
  // recorded and announced like a debit and a credit.
  static TTransferResult Transfer(TAccountData& from, TAccountData& to, bool primary,
                                  Currency amount, std::string_view fromSource,
                                  std::string_view toSource);
  // Only the accounts load uses these: no event, record, notice or Modified.
  void LoadBalance(Currency chips);
  void LoadBalance2(Currency chips);

  void IncRake(Currency eRake, Currency pRake);
  void IncRake2(Currency eRake2, Currency pRake2);
  void IncFees(Currency fee);
  void IncFees2(Currency fee2);
  int32_t IncLogins();

  bool AddPermission(std::string_view perm, std::string_view source);
  bool DeletePermission(std::string_view perm, std::string_view source);
  // Empty: true. "-x": true when x is NOT held. Otherwise: held (case-sensitive).
  bool HasPermission(std::string_view perm) const;
  int CountPermissions() const;

  bool AddTicket(std::string_view ticket, std::string_view source);
  bool DeleteTicket(std::string_view ticket, std::string_view source);
  // Copies held.
  int32_t HasTicket(std::string_view ticket) const;
  int CountTickets() const;
  // Removes the first ticket (sorted order) that begins with prefix and answers the number
  // after the prefix; 0 (ticket kept) when there is none or it is not a positive number.
  int32_t RedeemBonusTicket(std::string_view prefix, std::string_view source);

  // Records one chat message; false when it breaks the flood limit (chat is then barred
  // for ChatFloodPenalty minutes plus 30 seconds and the account saved).
  bool FloodCheck();

  // Empties the account before it is removed from AccountList; answers both balances,
  // which the caller moves to the house Master balances. The stored row is deleted and
  // later saves of this record are ignored.
  void DeleteRecord(Currency& bal, Currency& bal2);

  // Queues the whole record for Accounts.db (nothing while the store is not loaded).
  void SaveAccount();
  // The "PlayerUpdate" record of the stored columns in column order, read under one lock.
  AccountWriteRecord WriteRecord() const;

 private:
  friend class TLockedFields<TAccountData>;
  // A Put marks the record for the next save under the same lock.
  void FieldWritten() { Modified_ = true; }
  void Credit(bool primary, Currency chips, std::string_view source);
  Currency Debit(bool primary, Currency chips, std::string_view source, TAllowNegative mode);
  Currency Assign(bool primary, Currency chips, std::string_view source);
  void BalanceChanged(bool primary, const std::string& player, const std::string& change,
                      const std::string& balance, std::string_view source, bool notify);
  // The event line and BalanceChanged of a credit or a debit of chips, once the balance
  // holds it (the write side released).
  void Booked(bool primary, bool debit, const std::string& player, Currency chips,
              const std::string& balance, std::string_view source);
  void RebuildPermissions();
  void RebuildTickets();
  AccountWriteRecord WriteRecordLocked() const;  // caller holds the lock
  // Asks the console to show this account again (once while a request waits).
  void QueueRef(const std::string& player);

#define ZR_ACCT_FIELD(type, Name, init) type Name##_ = init;
#define ZR_ACCT_READ(type, Name, init) type Name##_ = init;
#include "accounts/AccountFields.inc"
#undef ZR_ACCT_FIELD
#undef ZR_ACCT_READ
  std::vector<uint32_t> chatTimes_;  // oldest first
  std::string custom_[5];
  const TRefWaiting refWaiting_ = std::make_shared<std::atomic<bool>>(false);
  TAccountsManager::TQueuedAt queuedAt_;  // this row's record still waiting in the queue
  std::vector<std::string> permList_;     // sorted, case-sensitive, no repeats
  std::vector<std::string> ticketList_;   // sorted, case-sensitive, repeats kept
};

using TAccountDataPtr = std::shared_ptr<TAccountData>;

// ---- module globals ----

TAccountsManager& AccountsManager();
// Every account, keyed by player name (letter case ignored).
ZRObjectList& AccountList();
// Requests for the console's account view: "Ref"/"Add"/"Del" with a name, "Pause"/"Resume" with
// "*".
TGUIUpdate& AccountsGUIQueue();
THouseAccounts& HouseAccounts();

// Opens an account by name; empty when there is none.
ZRHold<TAccountData> GetAccount(std::string_view player);
// The accounts whose address was last set to email (letter case ignored), from the index
// SetEmail keeps; an account dropped from AccountList may still be among them.
std::vector<TAccountDataPtr> AccountsWithEmail(std::string_view email);

enum TDeleteAccountResult : uint8_t {
  daDeleted,
  daLoggedIn,
  daSeated,
  daNotFound,
  daDenied,
  daNotSaved
};
// The one deletion behind every door that deletes an account (the console, the API; they
// add their own texts). Refused, in this order: while the player is logged in; while he
// holds a seat or reservation at a ring table, a seat at a tournament table or a place in a
// run that has still to pay him, or has money in play (chips on a table, a paid
// registration); when there is no such account; when mayDelete (if given) refuses it; while
// Accounts.db cannot store money changes (the balances would come back at a restart).
// Otherwise every registration holding no money of his (free, or a ticket's, which goes
// with the account) is taken off its tournament's list, nothing refunded, then the record is
// deleted, its balances go to the house Master balances with the source source + " " +
// player, and it leaves AccountList. The checks and the deletion are one money step with
// every tournament's registrations held, so no registration comes between them.
TDeleteAccountResult DeleteAccount(
    std::string_view player, std::string_view source,
    const std::function<bool(const TAccountData&)>& mayDelete = nullptr);
// Binds what other modules reach of the accounts: the e-mail index behind EmailInUse, the
// house hand numbers behind the shuffles, and the rights profiles' Accounts.db records and
// account rows. Called once at service start-up, before the stores load.
void BindAccountServices();
// Sums every account's balances (compare with the house Player balances when quiet).
void SumAccountBalances(Currency& bal, Currency& bal2);

// Replaces the module globals with fresh ones for the life of the object (tests). The
// previous globals come back afterwards. Not for use while other threads use accounts.
class ScopedAccountsModule {
 public:
  ScopedAccountsModule();
  ~ScopedAccountsModule();
  ScopedAccountsModule(const ScopedAccountsModule&) = delete;
  ScopedAccountsModule& operator=(const ScopedAccountsModule&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zr
