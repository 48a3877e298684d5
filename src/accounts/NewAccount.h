#pragma once
// Filing a new account under its name, for every door that creates accounts (the client's
// "NewAccount", the console's and the API's adds and imports).
#include <string_view>

#include "accounts/Accounts.h"

namespace zr {

// False when the name is taken, by a loaded account or by one the start held back (its
// stored row must not be saved over: that would lose its balance and history).
bool AddNewAccount(std::string_view player, const TAccountDataPtr& acct);

}  // namespace zr
