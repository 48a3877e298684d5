#pragma once
// The director's bookings in the tournament's currency: the player's balance and fee
// total, and the house Tourney and Fee balances. Callers run them inside one TMoneyStep
// under the tournament's write lock. Lock order: the store's money step first, then the
// tournament's lock (a table buying a rebuy asks the director from inside its step).
#include <string>

#include "accounts/Accounts.h"
#include "accounts/HouseAccounts.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/Types.h"

namespace zr {

struct TTourneyBooks {
  bool Primary = true;

  void Credit(TAccountData& a, Currency amount, const std::string& source) const {
    if (amount <= 0) return;
    if (Primary)
      a.IncBalance(amount, source);
    else
      a.IncBalance2(amount, source);
  }
  // Answers the amount taken; a partial debit is given back and answers 0, so a refused
  // debit never moves money.
  Currency DebitAll(TAccountData& a, Currency amount, const std::string& source,
                    bool negative) const {
    const TAllowNegative mode = negative ? negAllow : negSkip;
    const Currency taken =
        Primary ? a.DecBalance(amount, source, mode) : a.DecBalance2(amount, source, mode);
    if (taken == amount) return taken;
    Credit(a, taken, source);
    return 0;
  }
  void Fees(TAccountData& a, Currency fee) const {
    if (fee == 0) return;
    if (Primary)
      a.IncFees(fee);
    else
      a.IncFees2(fee);
  }
  void HouseTourney(Currency amount, const std::string& source) const {
    if (amount == 0) return;
    if (Primary)
      HouseAccounts().IncTourneyBalance(amount, source);
    else
      HouseAccounts().IncTourneyBalance2(amount, source);
  }
  void HouseFee(Currency amount, const std::string& source) const {
    if (amount == 0) return;
    if (Primary)
      HouseAccounts().IncFeeBalance(amount, source);
    else
      HouseAccounts().IncFeeBalance2(amount, source);
  }
  // Money owed to a player whose account is gone (deleted while he was registered or
  // playing): it leaves the house Tourney and Fee balances for Master, with an error line,
  // rather than stay in the tournament's books for good.
  void NoAccount(const std::string& player, const std::string& gameID, Currency tourney,
                 Currency fee, const std::string& what) const {
    const Currency amount = tourney + fee;
    if (amount == 0) return;
    LogData().AddError("Tournament " + gameID + ": no account " + player + " to pay " +
                       FormatAmount(amount) + " (" + what + "); moved to the house Master" +
                       (Primary ? "" : "2") + " balance");
    HouseTourney(-tourney, player + " " + what + " " + gameID);
    HouseFee(-fee, player + " " + what + " " + gameID);
    const std::string source = "No account " + player + " at " + gameID;
    if (Primary)
      HouseAccounts().IncMasterBalance(amount, source);
    else
      HouseAccounts().IncMasterBalance2(amount, source);
  }
};

}  // namespace zr
