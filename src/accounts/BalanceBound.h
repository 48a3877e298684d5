#pragma once
// How far a balance may go, and the checks behind it. The console and API doors that
// create or set money (balance edits, account adds and imports, house actions) ask these
// first and refuse the whole change. Money that only moves can still pile up in one
// balance: a player's transfer checks the recipient with the move and refuses it whole
// (TAccountData::Transfer), and a payment that has no refusal (a cash-out, a prize, a
// refund) goes to the house Master balance instead, with an error line (TAccountData's
// credit). The house arithmetic refuses a sum that does not fit (AddCurrency), with an
// error line.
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

// Empty while Accounts.db can store money changes; once its writer has failed, the text
// the tables refuse with (kMoneyNotSavedText). Every door that moves or creates money on
// request (transfers, resets, balance and house commands, accounts with a balance,
// tickets, tournament entries and their refunds) asks this first: what it confirmed could
// not outlive a restart. Play already under way goes on through the crash lists.
std::string MoneyDoorError();
// The same test for every other change a person asks of Accounts.db, with
// kAccountNotSavedText: a confirmed password, suspension or permission that a restart
// undoes is worse than a refusal. Asked before anything changes in memory. Logins are not
// refused: the rotated hash or used code a lost login record leaves behind harms nobody.
std::string AccountDoorError();

// Empty when a player balance of `balance` may move by `change` booked against house
// balance `against` (which moves by -change), the Players total of that currency moving
// with it, all inside the bound; else BalanceBoundError().
std::string PlayerChangeError(Currency balance, Currency change, THouseBalance against);
// The same for house balance b moving by change.
std::string HouseChangeError(THouseBalance b, Currency change);
// The same for the balance rows TAcctSettings::SaveTo writes (every row with all, else the
// marked ones), against the house Master balances; acct is null for an account still to
// be made (balances 0). A row that changes a balance or the tickets also asks
// MoneyDoorError.
std::string BalanceRowsError(const TAcctSettings& st, const TAccountData* acct, bool all);

}  // namespace zr
