#pragma once
// How far a balance may go, and the checks behind it. The console and API doors that
// create or set money (balance edits, account adds and imports, house actions) ask these
// first and refuse the whole change; every player balance, house balance and Players total
// then stays inside kBalanceBound, so the room's own transfers, which only move money,
// stay far from a Currency's end. The account and house arithmetic refuses a sum that does
// not fit all the same (AddCurrency), with an error line.
#include <string>

#include "accounts/Accounts.h"
#include "accounts/HouseAccounts.h"
#include "foundation/Types.h"

namespace zr {

class TAcctSettings;

// 10^14 units either way.
constexpr Currency kBalanceBound = Currency{100'000'000'000'000} * kCurrencyUnit;
constexpr bool InBalanceBound(Currency v) { return v >= -kBalanceBound && v <= kBalanceBound; }
// The text every door answers when a change would cross the bound.
std::string BalanceBoundError();
// a + b into out; false (out untouched) when the sum does not fit a Currency.
bool AddCurrency(Currency a, Currency b, Currency& out);

// What a debit of chips from balance takes in the mode.
Currency DebitAmount(Currency balance, Currency chips, TAllowNegative mode);

// Empty when a player balance of `balance` may move by `change` booked against house
// balance `against` (which moves by -change), the Players total of that currency moving
// with it, all inside the bound; else BalanceBoundError().
std::string PlayerChangeError(Currency balance, Currency change, THouseBalance against);
// The same for house balance b moving by change.
std::string HouseChangeError(THouseBalance b, Currency change);
// The same for the balance rows TAcctSettings::SaveTo writes (every row with all, else the
// marked ones), against the house Master balances; acct is null for an account still to
// be made (balances 0).
std::string BalanceRowsError(const TAcctSettings& st, const TAccountData* acct, bool all);

}  // namespace zr
