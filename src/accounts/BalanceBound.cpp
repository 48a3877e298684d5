#include "accounts/BalanceBound.h"

#include <algorithm>
#include <cstdint>

#include "accounts/AccountSettings.h"
#include "accounts/AccountsStore.h"
#include "foundation/Money.h"

namespace zr {

namespace {

bool Moves(Currency from, Currency change) {
  Currency to;
  return AddCurrency(from, change, to) && InBalanceBound(to);
}

}  // namespace

std::string MoneyDoorError() {
  return AccountsManager().MoneyWritable() ? std::string() : std::string(kMoneyNotSavedText);
}

std::string AccountDoorError() {
  return AccountsManager().MoneyWritable() ? std::string() : std::string(kAccountNotSavedText);
}

std::string BalanceBoundError() {
  return "Balance limit exceeded: no balance may go beyond +/-100,000,000,000,000";
}

bool AddCurrency(Currency a, Currency b, Currency& out) {
  Currency sum;
  if (__builtin_add_overflow(a, b, &sum)) return false;
  out = sum;
  return true;
}

Currency DebitAmount(Currency balance, Currency chips, TAllowNegative mode) {
  switch (mode) {
    case negAllow:
      break;
    case negZero:
      // Never more than the balance holds; a balance at or below zero gives nothing
      // (taking a negative amount would create money).
      return std::max<Currency>(0, std::min(chips, balance));
    case negSkip:
      return balance < chips ? 0 : chips;
  }
  return chips;
}

std::string PlayerChangeError(Currency balance, Currency change, THouseBalance against) {
  const THouseAccounts& house = HouseAccounts();
  const bool primary = against % 2 == 0;  // the rows alternate: primary, secondary
  const bool ok = change != INT64_MIN && Moves(balance, change) &&
                  Moves(house.Balance(against), -change) &&
                  Moves(primary ? house.PlayerBalance() : house.PlayerBalance2(), change);
  return ok ? std::string() : BalanceBoundError();
}

std::string HouseChangeError(THouseBalance b, Currency change) {
  return Moves(HouseAccounts().Balance(b), change) ? std::string() : BalanceBoundError();
}

std::string BalanceRowsError(const TAcctSettings& st, const TAccountData* acct, bool all) {
  for (const bool primary : {true, false}) {
    const TAcctProp& row = primary ? st.Balance : st.Balance2;
    if (!all && !row.canEdit) continue;
    const Currency now = acct ? (primary ? acct->Balance() : acct->Balance2()) : 0;
    Currency change;
    if (__builtin_sub_overflow(ParseAmount(row.Value, 0), now, &change)) return BalanceBoundError();
    if (change != 0) {
      std::string closed = MoneyDoorError();
      if (!closed.empty()) return closed;
    }
    std::string error = PlayerChangeError(now, change, primary ? hbMaster : hbMaster2);
    if (!error.empty()) return error;
  }
  // A ticket pays a tournament's entry: a grant or removal moves money's worth. The list is
  // compared as SetTickets would store it, so a grid sent back unchanged passes.
  if (all || st.Tickets.canEdit) {
    TAccountData edited("");
    edited.SetTickets(st.Tickets.Value);
    if (edited.Tickets() != (acct ? acct->Tickets() : std::string()))
      if (std::string closed = MoneyDoorError(); !closed.empty()) return closed;
  }
  return {};
}

}  // namespace zr
