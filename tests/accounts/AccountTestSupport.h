#pragma once
// Fixture for account tests: a private data folder, fresh account globals, and recorders
// for the services the accounts call (transactions, callbacks, deletions).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/AccountHooks.h"
#include "accounts/Accounts.h"
#include "cards/PRNG.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/StoreHealth.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"

namespace zr::test {

// Sets a setting for one scope and restores its previous text.
class ScopedSetting {
 public:
  ScopedSetting(TVarType v, std::string value) : v_(v), old_(SysVar(v).sValue()) {
    SysVar(v).SetsValue(std::move(value));
  }
  ~ScopedSetting() { SysVar(v_).SetsValue(old_); }

 private:
  TVarType v_;
  std::string old_;
};

struct Tx {
  std::string player, currency, change, balance, source;
  bool operator==(const Tx&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Tx& t) {
  return os << "{" << t.player << "," << t.currency << "," << t.change << "," << t.balance << ","
            << t.source << "}";
}

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/zr_accounts_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    oldFolder_ = Globals().DataFolder();
    Globals().SetDataFolder(dir_);
    // Tests expect every error line, repeats included.
    oldDupes_ = SysVar(vtLogErrorDupes).sValue();
    SysVar(vtLogErrorDupes).BindValue("0");
    module_ = std::make_unique<ScopedAccountsModule>();
    BindAccountServices();
    oldHooks_ = AccountHooks();
    TAccountHooks& h = AccountHooks();
    h.AddTransaction = [this](const std::string& p, const std::string& c, const std::string& ch,
                              const std::string& b, const std::string& s) {
      std::lock_guard g(m_);
      tx_.push_back({p, c, ch, b, s});
    };
    h.QueueCallback = [this](const CallbackFields& f) {
      std::lock_guard g(m_);
      callbacks_.push_back(f);
    };
    h.DeletePlayerData = [this](const std::string& p) {
      std::lock_guard g(m_);
      deleted_.push_back("data:" + p);
    };
    h.DeleteAdminSettings = [this](const std::string& p) {
      std::lock_guard g(m_);
      deleted_.push_back("admin:" + p);
    };
    // Every error line shows, also one that an earlier case wrote moments ago.
    dupes_ = std::make_unique<ScopedSetting>(vtLogErrorDupes, "0");
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }

  std::string oldDupes_;

  void TearDown() override {
    dupes_.reset();
    module_.reset();
    // A write failure a test provoked must not show in the next test's status.
    NoteStoreWrite("Accounts.db", "");
    SetAccountEmailWalk(nullptr);
    SetHandNumberSource(nullptr);
    AccountHooks() = oldHooks_;
    Globals().SetDataFolder(oldFolder_);
    SysVar(vtLogErrorDupes).BindValue(oldDupes_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Loads (creating) Accounts.db in the test's data folder.
  void LoadStore() { ASSERT_TRUE(AccountsManager().LoadAccounts()); }

  // A new account filed in AccountList, with its balances loaded into the house books.
  std::shared_ptr<TAccountData> AddAccount(const std::string& name, Currency bal = 0, Currency bal2 = 0) {
    auto a = std::make_shared<TAccountData>(name);
    a->LoadBalance(bal);
    a->LoadBalance2(bal2);
    HouseAccounts().IncPlayerBalance(bal);
    HouseAccounts().IncPlayerBalance2(bal2);
    EXPECT_TRUE(AccountList().AddKeyObject(name, a));
    return a;
  }

  // Event lines as "Category|text" (the date-time cut off).
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (int i = 0; i < LogData().EventCount(); ++i) {
      std::string line = LogData().GetEvent(i);
      out.push_back(line.substr(line.find('|') + 1));
    }
    return out;
  }
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (int i = 0; i < LogData().ErrorCount(); ++i) {
      std::string line = LogData().GetError(i);
      out.push_back(line.substr(line.find('|') + 1));
    }
    return out;
  }
  std::vector<Tx> Transactions() {
    std::lock_guard g(m_);
    return tx_;
  }
  std::vector<CallbackFields> Callbacks() {
    std::lock_guard g(m_);
    return callbacks_;
  }
  void ClearRecorders() {
    std::lock_guard g(m_);
    tx_.clear();
    callbacks_.clear();
    deleted_.clear();
    std::string cmd, key;
    while (AccountsGUIQueue().QueueNext(cmd, key)) {
    }
    LogData().ClearEventLog();
    LogData().ClearErrorLog();
  }

  std::string dir_;
  std::string oldFolder_;
  std::unique_ptr<ScopedAccountsModule> module_;
  std::unique_ptr<ScopedSetting> dupes_;
  TAccountHooks oldHooks_;
  std::mutex m_;
  std::vector<Tx> tx_;
  std::vector<CallbackFields> callbacks_;
  std::vector<std::string> deleted_;
};

}  // namespace zr::test
