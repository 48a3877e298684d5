#pragma once
// Accounts.db as after its writer failed: loaded over a file whose trigger refuses one
// House row, and that row written, so the store saves no more money until a restart
// (MoneyWritable() false). restart makes the accounts module afresh, as a new process has
// it, between the trigger and the load.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "accounts/AccountsStore.h"
#include "foundation/EventLog.h"

namespace zr::test {

inline void LoadAccountsNotSaving(const std::string& dataFolder,
                                  const std::function<void()>& restart) {
  ASSERT_TRUE(AccountsManager().LoadAccounts());
  AccountsManager().Stop();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataFolder + "Accounts.db").c_str(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db,
                              "CREATE TRIGGER refuse BEFORE INSERT ON House WHEN NEW.Name = "
                              "'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                              nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
  restart();
  ASSERT_TRUE(AccountsManager().LoadAccounts());
  AccountsManager().QueueAdd({"HouseUpdate", {"Refused", "1"}});
  for (int i = 0; i < 1000 && AccountsManager().MoneyWritable(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(AccountsManager().MoneyWritable());
  LogData().ClearErrorLog();
}

}  // namespace zr::test
