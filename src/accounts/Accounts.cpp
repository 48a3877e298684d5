#include "accounts/Accounts.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/AdminRights.h"
#include "accounts/BalanceBound.h"
#include "accounts/CallbackQueue.h"
#include "accounts/NewAccount.h"
#include "accounts/PData.h"
#include "cards/PRNG.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"

namespace zr {

namespace {

// Trimmed, non-empty pieces of a comma text, in order.
std::vector<std::string> CommaTokens(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& piece : SplitString(text, ',')) {
    std::string t = Trim(piece);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

std::string JoinTokens(const std::vector<std::string>& list) {
  std::string s;
  for (const std::string& t : list) {
    if (Trim(t).empty()) continue;
    if (!s.empty()) s += ", ";
    s += t;
  }
  return s;
}

// A token may be a permission or ticket: letters or digits, at most 15, no negation.
// The empty token passes ValidToken but would only add an invisible entry, so it is refused.
bool UsableToken(std::string_view token) { return !token.empty() && ValidToken(token, false); }

}  // namespace

namespace {

// Addresses to the accounts last given them, so a new account's address check is one look-up
// instead of a walk over every account. Entries are never trusted alone: a look-up checks
// each account's own address and its place in AccountList.
class TEmailIndex {
 public:
  // Files acct under `to` instead of `from` (either may be empty: nothing filed).
  void Move(const std::string& from, const std::string& to, const TAccountDataPtr& acct) {
    std::lock_guard g(m_);
    if (!from.empty()) {
      auto [lo, hi] = map_.equal_range(from);
      for (auto it = lo; it != hi; ++it)
        if (it->second.lock() == acct) {
          map_.erase(it);
          break;
        }
    }
    if (!to.empty()) map_.emplace(to, acct);
  }
  std::vector<TAccountDataPtr> Holders(std::string_view email) {
    std::vector<TAccountDataPtr> out;
    std::lock_guard g(m_);
    auto [lo, hi] = map_.equal_range(email);
    for (auto it = lo; it != hi;) {
      if (TAccountDataPtr a = it->second.lock()) {
        out.push_back(std::move(a));
        ++it;
      } else {
        it = map_.erase(it);
      }
    }
    return out;
  }

 private:
  struct TTextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
  };
  std::mutex m_;
  std::multimap<std::string, std::weak_ptr<TAccountData>, TTextLess> map_;
};

TEmailIndex& EmailIndex();

}  // namespace

TAccountData::TAccountData(std::string player) : Player_(std::move(player)) {}

void TAccountData::SetEmail(std::string v) {
  // Filed under the account's lock, so two changes of one account reach the index in order.
  WriteGuard g(Lock());
  if (v == Email_) return;
  if (TAccountDataPtr self = weak_from_this().lock()) EmailIndex().Move(Email_, v, self);
  Email_ = std::move(v);
  Modified_ = true;
}

std::string TAccountData::ChatTimes() const {
  ReadGuard g(Lock());
  std::string s;
  for (uint32_t t : chatTimes_) s += IntToHex(t, 8) + "\r\n";
  return s;
}

std::string TAccountData::Custom(int n) const {
  if (n < 1 || n > 5) return {};
  return Get(custom_[n - 1]);
}

void TAccountData::SetCustom(int n, std::string v) {
  if (n < 1 || n > 5) return;
  Put(custom_[n - 1], std::move(v));
}

void TAccountData::SetSessionKey(std::string v) {
  WriteGuard g(Lock());
  SessionKey_ = std::move(v);
}

void TAccountData::SetLoggedIn(bool v) {
  WriteGuard g(Lock());
  LoggedIn_ = v;
}

void TAccountData::SetModified(bool v) {
  WriteGuard g(Lock());
  Modified_ = v;
}

void TAccountData::RebuildPermissions() { Permissions_ = JoinTokens(permList_); }
void TAccountData::RebuildTickets() { Tickets_ = JoinTokens(ticketList_); }

void TAccountData::SetPermissions(std::string_view text) {
  WriteGuard g(Lock());
  permList_.clear();
  for (std::string& t : CommaTokens(text)) {
    auto it = std::lower_bound(permList_.begin(), permList_.end(), t);
    if (it == permList_.end() || *it != t) permList_.insert(it, std::move(t));
  }
  RebuildPermissions();
  Modified_ = true;
}

void TAccountData::SetTickets(std::string_view text) {
  const bool dupes = SysVar(vtAllowDupeTickets).bValue();
  WriteGuard g(Lock());
  ticketList_.clear();
  for (std::string& t : CommaTokens(text)) {
    auto it = std::lower_bound(ticketList_.begin(), ticketList_.end(), t);
    if (!dupes && it != ticketList_.end() && *it == t) continue;
    ticketList_.insert(std::upper_bound(ticketList_.begin(), ticketList_.end(), t), std::move(t));
  }
  RebuildTickets();
  Modified_ = true;
}

// ---- balances ----

void TAccountData::QueueRef(const std::string& player) {
  if (refWaiting_->exchange(true, std::memory_order_acq_rel)) return;
  AccountsGUIQueue().QueueRef(player, refWaiting_);
}

void TAccountData::BalanceChanged(bool primary, const std::string& player,
                                  const std::string& change, const std::string& balance,
                                  std::string_view source, bool notify) {
  AccountRecords().AddTransaction(player, primary ? "Primary" : "Secondary", change, balance,
                                  std::string(source));
  if (!notify) return;
  QueueRef(player);
  if (!Globals().Running() || !SysVar(vtCallbackEnable).bValue()) return;
  if (!SysVar(primary ? vtCallbackBalance : vtCallbackBalance2).bValue()) return;
  CallbackQueue().QueueAdd(CallbackFields{{"Event", primary ? "Balance" : "Balance2"},
                                          {"Player", player},
                                          {"Change", change},
                                          {primary ? "Balance" : "Balance2", balance},
                                          {"Source", std::string(source)}});
}

namespace {

// Only a door without the bound's check can get here: the change is refused, not wrapped.
void BalanceOverflow(const std::string& player, Currency change, std::string_view source) {
  LogData().AddError("Balance overflow: " + player + " " + FormatAmount(change) + " (" +
                     std::string(source) + ") refused");
}

}  // namespace

void TAccountData::Booked(bool primary, bool debit, const std::string& player, Currency chips,
                          const std::string& balance, std::string_view source) {
  const std::string amount = FormatAmount(chips);
  LogData().AddEvent("Account", player + (debit ? " -" : " +") + amount +
                                    (primary ? " balance " : " balance2 ") + balance + " (" +
                                    std::string(source) + ")");
  BalanceChanged(primary, player, debit ? FormatAmount(-chips) : amount, balance, source,
                 chips > 0);
}

void TAccountData::Credit(bool primary, Currency chips, std::string_view source) {
  if (chips < 0) return;
  THouseAccounts& house = HouseAccounts();
  // The Players total takes the credit first and gives it back should the account refuse
  // it: every balance keeps inside the bound, but many of them could sum past what an
  // amount holds.
  const bool totalTook = house.TryIncPlayerBalance(primary, chips);
  std::string player, balText;
  bool deleted, beyond = !totalTook;
  {
    WriteGuard g(Lock());
    player = Player_;
    deleted = Deleted_;
    if (!deleted && !beyond) {
      Currency& bal = primary ? Balance_ : Balance2_;
      Currency after;
      if (AddCurrency(bal, chips, after) && InBalanceBound(after)) {
        bal = after;
        balText = FormatAmount(bal);
        Modified_ = true;
      } else {
        beyond = true;
      }
    }
  }
  if (!deleted && !beyond) return Booked(primary, false, player, chips, balText, source);
  if (totalTook) primary ? house.IncPlayerBalance(-chips) : house.IncPlayerBalance2(-chips);
  if (chips == 0) return;
  // No refusal can reach whoever pays here (a table's cash-out, a prize, a refund): the money
  // goes to the house rather than vanish or wrap.
  const std::string master =
      std::string(" moved to the house Master") + (primary ? "" : "2") + " balance";
  if (deleted) {
    // A credit through an old holder after the deletion: the balance went to the house
    // with the record, and so does this.
    LogData().AddError("Account " + player + " was deleted; " + FormatAmount(chips) + " from " +
                       std::string(source) + master);
  } else {
    LogData().AddError("Account " + player + " cannot take " + FormatAmount(chips) + " from " +
                       std::string(source) + ": no balance may go beyond +/-100,000,000,000,000;" +
                       master);
  }
  const std::string why = (deleted ? "Deleted account " : "Balance limit ") + player;
  primary ? house.IncMasterBalance(chips, why) : house.IncMasterBalance2(chips, why);
}

Currency TAccountData::Debit(bool primary, Currency chips, std::string_view source,
                             TAllowNegative mode) {
  if (chips < 0) return 0;
  std::string player, balText;
  bool overflow = false;
  {
    WriteGuard g(Lock());
    if (Deleted_) return 0;  // nothing left to take
    Currency& bal = primary ? Balance_ : Balance2_;
    chips = DebitAmount(bal, chips, mode);
    player = Player_;
    overflow = !AddCurrency(bal, -chips, bal);
    balText = FormatAmount(bal);
    if (chips > 0 && !overflow) Modified_ = true;
  }
  if (overflow) {
    BalanceOverflow(player, -chips, source);
    return 0;
  }
  THouseAccounts& house = HouseAccounts();
  primary ? house.IncPlayerBalance(-chips) : house.IncPlayerBalance2(-chips);
  Booked(primary, true, player, chips, balText, source);
  return chips;
}

TTransferResult TAccountData::Transfer(TAccountData& from, TAccountData& to, bool primary,
                                       Currency amount, std::string_view fromSource,
                                       std::string_view toSource) {
  if (&from == &to || amount <= 0) return trShort;
  // Name order, as anything that locks two accounts takes them, so two transfers between
  // the same pair never wait for each other's second lock.
  const bool fromFirst = CompareText(from.Player(), to.Player()) <= 0;
  TAccountData& first = fromFirst ? from : to;
  TAccountData& second = fromFirst ? to : from;
  std::string fromName, toName, fromText, toText;
  {
    WriteGuard g1(first.Lock());
    WriteGuard g2(second.Lock());
    if (from.Deleted_ || to.Deleted_) return trNoAccount;
    Currency& src = primary ? from.Balance_ : from.Balance2_;
    Currency& dst = primary ? to.Balance_ : to.Balance2_;
    if (src < amount) return trShort;
    Currency after;
    if (!AddCurrency(dst, amount, after) || !InBalanceBound(after)) return trRecipientLimit;
    src -= amount;  // src >= amount > 0: no wrap
    dst = after;
    from.Modified_ = true;
    to.Modified_ = true;
    fromName = from.Player_;
    toName = to.Player_;
    fromText = FormatAmount(src);
    toText = FormatAmount(dst);
  }
  // The Players total is unchanged.
  from.Booked(primary, true, fromName, amount, fromText, fromSource);
  to.Booked(primary, false, toName, amount, toText, toSource);
  return trDone;
}

Currency TAccountData::Assign(bool primary, Currency chips, std::string_view source) {
  Currency change;
  std::string player;
  bool overflow;
  {
    WriteGuard g(Lock());
    Currency& bal = primary ? Balance_ : Balance2_;
    player = Player_;
    overflow = __builtin_sub_overflow(chips, bal, &change);
    if (!overflow) {
      bal = chips;
      Modified_ = true;
    }
  }
  if (overflow) {
    BalanceOverflow(player, chips, source);
    return 0;
  }
  if (change == 0) return 0;
  THouseAccounts& house = HouseAccounts();
  primary ? house.IncPlayerBalance(change) : house.IncPlayerBalance2(change);
  const std::string balText = FormatAmount(chips);
  const std::string changeText = FormatAmount(change);
  LogData().AddEvent("Account", player + (primary ? " set balance " : " set balance2 ") + balText +
                                    " net " + (change >= 0 ? "+" : "") + changeText + " (" +
                                    std::string(source) + ")");
  BalanceChanged(primary, player, changeText, balText, source, true);
  return change;
}

void TAccountData::LoadBalance(Currency chips) {
  WriteGuard g(Lock());
  Balance_ = chips;
}

void TAccountData::LoadBalance2(Currency chips) {
  WriteGuard g(Lock());
  Balance2_ = chips;
}

// ---- rake, fees, logins ----

void TAccountData::IncRake(Currency eRake, Currency pRake) {
  std::string player;
  {
    WriteGuard g(Lock());
    ERake_ += eRake;
    PRake_ += pRake;
    Modified_ = true;
    player = Player_;
  }
  QueueRef(player);
}

void TAccountData::IncRake2(Currency eRake2, Currency pRake2) {
  std::string player;
  {
    WriteGuard g(Lock());
    ERake2_ += eRake2;
    PRake2_ += pRake2;
    Modified_ = true;
    player = Player_;
  }
  QueueRef(player);
}

void TAccountData::IncFees(Currency fee) {
  std::string player;
  {
    WriteGuard g(Lock());
    TFees_ += fee;
    Modified_ = true;
    player = Player_;
  }
  QueueRef(player);
}

void TAccountData::IncFees2(Currency fee2) {
  std::string player;
  {
    WriteGuard g(Lock());
    TFees2_ += fee2;
    Modified_ = true;
    player = Player_;
  }
  QueueRef(player);
}

int32_t TAccountData::IncLogins() {
  WriteGuard g(Lock());
  if (Logins_ < INT32_MAX) ++Logins_;
  Modified_ = true;
  return Logins_;
}

// ---- permissions ----

bool TAccountData::AddPermission(std::string_view perm, std::string_view source) {
  const std::string token = Trim(perm);
  if (!UsableToken(token)) return false;
  WriteGuard g(Lock());
  auto it = std::lower_bound(permList_.begin(), permList_.end(), token);
  if (it != permList_.end() && *it == token) return false;
  permList_.insert(it, token);
  RebuildPermissions();
  Modified_ = true;
  LogData().AddEvent(
      "Account", "Permission " + token + " added to " + Player_ + " (" + std::string(source) + ")");
  return true;
}

bool TAccountData::DeletePermission(std::string_view perm, std::string_view source) {
  const std::string token = Trim(perm);
  if (token.empty()) return false;
  WriteGuard g(Lock());
  auto it = std::lower_bound(permList_.begin(), permList_.end(), token);
  if (it == permList_.end() || *it != token) return false;
  permList_.erase(it);
  RebuildPermissions();
  Modified_ = true;
  LogData().AddEvent("Account", "Permission " + token + " removed from " + Player_ + " (" +
                                    std::string(source) + ")");
  return true;
}

bool TAccountData::HasPermission(std::string_view perm) const {
  if (Trim(perm).empty()) return true;
  bool negate = perm.front() == '-';
  std::string token(negate ? perm.substr(1, 255) : perm);
  ReadGuard g(Lock());
  bool held = std::binary_search(permList_.begin(), permList_.end(), token);
  return negate ? !held : held;
}

int TAccountData::CountPermissions() const {
  ReadGuard g(Lock());
  return static_cast<int>(permList_.size());
}

// ---- tickets ----

bool TAccountData::AddTicket(std::string_view ticket, std::string_view source) {
  if (!UsableToken(ticket)) return false;
  const bool dupes = SysVar(vtAllowDupeTickets).bValue();
  const std::string t(ticket);
  WriteGuard g(Lock());
  auto range = std::equal_range(ticketList_.begin(), ticketList_.end(), t);
  if (!dupes && range.first != range.second) return false;
  ticketList_.insert(range.second, t);
  RebuildTickets();
  Modified_ = true;
  LogData().AddEvent("Account", Player_ + " +ticket " + t + " (" + std::string(source) + ")");
  AccountRecords().AddTransaction(Player_, "Ticket", "+" + t, "", std::string(source));
  QueueRef(Player_);
  return true;
}

bool TAccountData::DeleteTicket(std::string_view ticket, std::string_view source) {
  if (ticket.empty()) return false;
  const std::string t(ticket);
  WriteGuard g(Lock());
  auto it = std::lower_bound(ticketList_.begin(), ticketList_.end(), t);
  if (it == ticketList_.end() || *it != t) return false;
  ticketList_.erase(it);
  RebuildTickets();
  Modified_ = true;
  LogData().AddEvent("Account", Player_ + " -ticket " + t + " (" + std::string(source) + ")");
  AccountRecords().AddTransaction(Player_, "Ticket", "-" + t, "", std::string(source));
  QueueRef(Player_);
  return true;
}

int32_t TAccountData::HasTicket(std::string_view ticket) const {
  if (ticket.empty()) return 0;
  const std::string t(ticket);
  ReadGuard g(Lock());
  auto range = std::equal_range(ticketList_.begin(), ticketList_.end(), t);
  return static_cast<int32_t>(range.second - range.first);
}

int TAccountData::CountTickets() const {
  ReadGuard g(Lock());
  return static_cast<int>(ticketList_.size());
}

int32_t TAccountData::RedeemBonusTicket(std::string_view prefix, std::string_view source) {
  if (prefix.empty()) return 0;
  WriteGuard g(Lock());
  auto it = std::find_if(ticketList_.begin(), ticketList_.end(),
                         [&](const std::string& t) { return t.starts_with(prefix); });
  if (it == ticketList_.end()) return 0;
  const std::string rest = it->substr(prefix.size(), 15);
  int32_t bonus = StrToIntDef(rest, 0);
  if (bonus <= 0 || Trim(rest) != rest) return 0;
  const std::string whole = *it;
  ticketList_.erase(it);
  RebuildTickets();
  Modified_ = true;
  LogData().AddEvent("Account", Player_ + " -ticket " + whole + " (" + std::string(source) + ")");
  return bonus;
}

// ---- chat flood ----

bool TAccountData::FloodCheck() {
  const int64_t maxCount = SysVar(vtChatFloodMax).iValue();
  // Periods beyond 24 days are clamped so the window fits the 32-bit tick arithmetic.
  const int period = std::clamp(SysVar(vtChatFloodPeriod).iValue(), 0, 2000000);
  const uint32_t window = static_cast<uint32_t>(period) * 1000u;
  const int64_t penaltyMin = SysVar(vtChatFloodPenalty).iValue();
  bool ok = true;
  {
    WriteGuard g(Lock());
    const uint32_t now = GetTickCount();
    // Unsigned difference: the 32-bit tick counter's wrap is harmless.
    while (!chatTimes_.empty() && static_cast<uint32_t>(now - chatTimes_.front()) > window)
      chatTimes_.erase(chatTimes_.begin());
    chatTimes_.push_back(now);
    if (static_cast<int64_t>(chatTimes_.size()) > maxCount) {
      const TDateTime until = Now() + (static_cast<double>(penaltyMin) * 60.0 + 30.0) / 86400.0;
      Chat_ = FormatDateTimeText(16, until);
      ok = false;
    }
  }
  if (!ok) SaveAccount();
  return ok;
}

// ---- deletion and saving ----

void TAccountData::DeleteRecord(Currency& bal, Currency& bal2) {
  std::string player;
  {
    WriteGuard g(Lock());
    bal = Balance_;
    bal2 = Balance2_;
    Balance_ = 0;
    Balance2_ = 0;
    player = Player_;
    Deleted_ = true;
    // Numbered under the account's lock like every save, so no later save of this record
    // can bring the row back.
    TAccountsManager& store = AccountsManager();
    store.QueueRow({"PlayerDelete", {player}, store.NextRowOrder()}, queuedAt_,
                   weak_from_this().lock());
  }
  HouseAccounts().IncPlayerBalance(-bal);
  HouseAccounts().IncPlayerBalance2(-bal2);
  AccountRecords().DeletePlayerData(player);
  AccountConsole().DeleteAdminSettings(player);
  LogData().AddEvent("Account", "Account deleted for " + player + " with balance " +
                                    FormatAmount(bal) + " balance2 " + FormatAmount(bal2));
}

void TAccountData::SaveAccount() {
  TAccountsManager& store = AccountsManager();
  if (!store.DBReady()) return;
  WriteGuard g(Lock());
  if (Deleted_) return;
  AccountWriteRecord rec = WriteRecordLocked();
  rec.Order = store.NextRowOrder();
  store.QueueRow(std::move(rec), queuedAt_, weak_from_this().lock());
  Modified_ = false;
}

AccountWriteRecord TAccountData::WriteRecord() const {
  ReadGuard g(Lock());
  return WriteRecordLocked();
}

// Tables save every seated account several times a hand: the fields are read directly,
// not through the getters (each of which would take the lock again), into a value list the
// writer handed back, whose texts keep their buffers.
AccountWriteRecord TAccountData::WriteRecordLocked() const {
  AccountWriteRecord rec{"PlayerUpdate", AccountsManager().TakeSpareValues()};
  std::vector<std::string>& v = rec.Values;
  v.resize(42);
  auto yesNo = [](bool b) { return b ? "Yes" : "No"; };
  // In the order of PlayersColumns.
  v[0] = Player_;
  v[1] = Creator_;
  v[2] = AdminProfile_;
  v[3] = Title_;
  v[4] = Level_;
  v[5] = RealName_;
  v[6] = PasswordHash_;
  v[7] = Gender_;
  v[8] = Location_;
  v[9] = FormatAmount(Balance_);
  v[10] = FormatAmount(Balance2_);
  v[11] = LastReset_;
  v[12] = LastReset2_;
  v[13] = Permissions_;
  v[14] = Tickets_;
  v[15] = yesNo(ChipsTransfer_);
  v[16] = yesNo(ChipsTransfer2_);
  v[17] = yesNo(ChipsAccept_);
  v[18] = yesNo(ChipsAccept2_);
  v[19] = Suspend_;
  v[20] = Chat_;
  v[21] = ChatColor1_;
  v[22] = ChatColor2_;
  v[23] = FirstLogin_;
  v[24] = LastLogin_;
  v[25] = IntToStr(Logins_);
  v[26] = Email_;
  v[27] = ValCode_;
  v[28] = IntToStr(Avatar_);
  v[29] = AvatarFile_;
  for (int i = 0; i < 5; ++i) v[static_cast<size_t>(30 + i)] = custom_[i];
  v[35] = Note_;
  v[36] = FormatAmount(ERake_);
  v[37] = FormatAmount(ERake2_);
  v[38] = FormatAmount(PRake_);
  v[39] = FormatAmount(PRake2_);
  v[40] = FormatAmount(TFees_);
  v[41] = FormatAmount(TFees2_);
  return rec;
}

// ---- module globals ----

namespace {

struct TAccountsModule {
  // Created in this order; at the end the store stops first (its writer drains the queue),
  // then the registry is cleared.
  TAccountsManager manager;
  TEmailIndex emails;
  ZRObjectList accounts;
  TGUIUpdate guiQueue;
  THouseAccounts house;
  ~TAccountsModule() {
    manager.Stop();
    accounts.Clear(true);
  }
};

std::atomic<TAccountsModule*> g_override{nullptr};

TAccountsModule& Module() {
  if (TAccountsModule* m = g_override.load(std::memory_order_acquire)) return *m;
  static TAccountsModule module;
  return module;
}

TEmailIndex& EmailIndex() { return Module().emails; }

}  // namespace

TAccountsManager& AccountsManager() { return Module().manager; }
ZRObjectList& AccountList() { return Module().accounts; }
TGUIUpdate& AccountsGUIQueue() { return Module().guiQueue; }
THouseAccounts& HouseAccounts() { return Module().house; }

struct ScopedAccountsModule::Impl {
  TAccountsModule module;
  TAccountsModule* previous = nullptr;
};

ScopedAccountsModule::ScopedAccountsModule() : impl_(std::make_unique<Impl>()) {
  impl_->previous = g_override.exchange(&impl_->module, std::memory_order_acq_rel);
}

ScopedAccountsModule::~ScopedAccountsModule() {
  // Stop the writer while this module is still the current one: its last cycle may log.
  impl_->module.manager.Stop();
  g_override.store(impl_->previous, std::memory_order_release);
}

ZRHold<TAccountData> GetAccount(std::string_view player) {
  return AccountList().GetKey<TAccountData>(player);
}

std::vector<TAccountDataPtr> AccountsWithEmail(std::string_view email) {
  return EmailIndex().Holders(email);
}

bool AddNewAccount(std::string_view player, const TAccountDataPtr& acct) {
  for (const std::string& held : AccountsManager().HeldBackAccounts())
    if (SameText(held, player)) return false;
  return AccountList().AddKeyObject(player, acct);
}

TDeleteAccountResult DeleteAccount(std::string_view player, std::string_view source,
                                   const std::function<bool(const TAccountData&)>& mayDelete) {
  const std::string name(player);
  IAccountSessions& sessions = AccountSessions();
  if (!sessions.FindPlayerSessionID(name).empty()) return daLoggedIn;
  // A registration takes the entry under its tournament's lock: with every tournament held
  // from the checks to the deletion, none comes between them. The step keeps the dropped
  // entries and the deleted record one write.
  std::unique_ptr<IEntryHold> entries;  // let go after the step; its notices go out then
  TMoneyStep step;
  entries = AccountSeats().HoldEntries();
  if (AccountSeats().PlayerSeated(name)) return daSeated;
  // Chips on a table or paid into a tournament would be lost with the record.
  for (bool primary : {true, false})
    if (sessions.RingChipsInPlay(name, primary) != 0 ||
        sessions.TourneyChipsInPlay(name, primary) != 0)
      return daSeated;
  ZRHold<TAccountData> acct = GetAccount(name);
  if (!acct) return daNotFound;
  if (mayDelete && !mayDelete(*acct)) return daDenied;
  if (!MoneyDoorError().empty()) return daNotSaved;
  const std::string stored = acct->Player();
  // Before the record goes: a list left holding his name would seat, and pay, the next
  // account of that name.
  if (!entries->DropEntries(stored)) return daSeated;
  Currency bal = 0, bal2 = 0;
  acct->DeleteRecord(bal, bal2);
  acct.Release();
  AccountList().RemoveKey(stored);
  const std::string src = std::string(source) + " " + stored;
  HouseAccounts().IncMasterBalance(bal, src);
  HouseAccounts().IncMasterBalance2(bal2, src);
  AccountsGUIQueue().QueueAdd("Del", stored);
  return daDeleted;
}

namespace {

// The player data store beside the accounts.
class TAccountRecords final : public IAccountRecords {
 public:
  void AddTransaction(const std::string& player, const std::string& currency,
                      const std::string& change, const std::string& balance,
                      const std::string& source) override {
    PlayerData().AddTransaction(player, currency, change, balance, source);
  }
  void DeletePlayerData(const std::string& player) override {
    PlayerData().DeleteNotes(player, true);
    PlayerData().DeleteSettings(player);
  }
};

// Every new account is checked against every address: one hold of the registry, each
// record's key as its name, rather than opening the records one by one.
class TRegistryEmails final : public IAccountEmails {
 public:
  void Walk(const AccountEmailVisitor& visit) override {
    const ZRObjectList::TReadHold hold(AccountList());
    for (const ZRObjectList::Entry& e : hold.Entries())
      if (!visit(e.key, static_cast<const TAccountData&>(*e.obj).Email())) return;
  }
  // From the index: the accounts filed under the address that still hold it and are still
  // the registry's account of their name.
  bool InUse(std::string_view email, std::string_view player) override {
    for (const TAccountDataPtr& a : AccountsWithEmail(email)) {
      const std::string name = a->Player();
      if (SameText(name, player) || !SameText(a->Email(), email)) continue;
      ZRHold<TAccountData> filed = GetAccount(name);
      if (filed && filed.get() == a.get()) return true;
    }
    return false;
  }
};

class THouseHandNumbers final : public IHandNumbers {
 public:
  int NextHandNumber() override { return static_cast<int>(HouseAccounts().NextHandNumber()); }
};

// The rights catalogue's account rows: each edited row in order, the logged-in row last.
class TAccountRightsRows final : public IRightsRows {
 public:
  TRightsRows Rows() override {
    TAcctSettings rows;
    TRightsRows out;
    for (const auto& [name, row] : rows.EditList.Items)
      out.push_back({row->AdminKey, row->PropLabel});
    out.push_back({rows.LoggedIn.AdminKey, rows.LoggedIn.PropLabel});
    return out;
  }
};

}  // namespace

void BindAccountServices() {
  static TAccountRecords records;
  BindAccountRecords(&records);
  static TRegistryEmails emails;
  BindAccountEmails(&emails);
  static THouseHandNumbers handNumbers;
  BindHandNumbers(&handNumbers);
  // Called under the rights lock, so a profile's stored rows follow the order of changes.
  AdminRights().SetWriter([](bool deleted, const std::string& profile, const std::string& rights) {
    if (deleted)
      AccountsManager().QueueAdd({"AdminDelete", {profile}});
    else
      AccountsManager().QueueAdd({"AdminUpdate", {profile, rights}});
  });
  static TAccountRightsRows rightsRows;
  BindAcctRightsRows(&rightsRows);
}

void SumAccountBalances(Currency& bal, Currency& bal2) {
  bal = 0;
  bal2 = 0;
  for (ZRHold<TAccountData>& acct : AccountList().Snapshot<TAccountData>()) {
    ReadGuard g(acct->Lock());
    bal += acct->Balance();
    bal2 += acct->Balance2();
  }
}

}  // namespace zr
