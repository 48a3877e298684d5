#pragma once
// The Accounts commands of the API: player accounts, their money, tokens, notes and
// transactions, and the checks outside software makes against a player's password or key.
//
// Money moves only through the account's balance operations, each booked the opposite way
// on the house Master balance inside one money step, so the site's total never changes.
#include <functional>
#include <string>

#include "foundation/StringList.h"

namespace zr {

void APIAccountsAdd(const TStringList& params, const std::string& caller, bool json,
                    std::string& reply);
void APIAccountsDecBalance(const TStringList& params, const std::string& caller, bool json,
                           std::string& reply);
void APIAccountsDecBalance2(const TStringList& params, const std::string& caller, bool json,
                            std::string& reply);
void APIAccountsDelete(const TStringList& params, const std::string& caller, bool json,
                       std::string& reply);
void APIAccountsEdit(const TStringList& params, const std::string& caller, bool json,
                     std::string& reply);
void APIAccountsGet(const TStringList& params, const std::string& caller, bool json,
                    std::string& reply);
void APIAccountsIncBalance(const TStringList& params, const std::string& caller, bool json,
                           std::string& reply);
void APIAccountsIncBalance2(const TStringList& params, const std::string& caller, bool json,
                            std::string& reply);
void APIAccountsList(const TStringList& params, const std::string& caller, bool json,
                     std::string& reply);
void APIAccountsPassword(const TStringList& params, const std::string& caller, bool json,
                         std::string& reply);
void APIAccountsPermission(const TStringList& params, const std::string& caller, bool json,
                           std::string& reply);
void APIAccountsSearch(const TStringList& params, const std::string& caller, bool json,
                       std::string& reply);
void APIAccountsNotes(const TStringList& params, const std::string& caller, bool json,
                      std::string& reply);
void APIAccountsSessionKey(const TStringList& params, const std::string& caller, bool json,
                           std::string& reply);
void APIAccountsTicket(const TStringList& params, const std::string& caller, bool json,
                       std::string& reply);
void APIAccountsTransactions(const TStringList& params, const std::string& caller, bool json,
                             std::string& reply);
void APIAccountsVerifyKey(const TStringList& params, const std::string& caller, bool json,
                          std::string& reply);

}  // namespace zr
