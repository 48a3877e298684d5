#pragma once
// Fixture for account tests: a private data folder, fresh account globals, and recorders
// for the services the accounts call (transactions, callbacks, deletions).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "accounts/AccountHooks.h"
#include "accounts/Accounts.h"
#include "accounts/CallbackQueue.h"
#include "cards/PRNG.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/StoreHealth.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"
#include "support/RecordedCallbacks.h"
#include "support/StoreNotSaving.h"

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
    records_ = std::make_unique<ScopedAccountRecords>(writes_);
    console_ = std::make_unique<ScopedAccountConsole>(writes_);
    callbackQueue_ = std::make_unique<ScopedCallbackQueue>(recorder_);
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
    BindAccountEmails(nullptr);
    BindHandNumbers(nullptr);
    console_.reset();
    records_.reset();
    callbackQueue_.reset();
    Globals().SetDataFolder(oldFolder_);
    SysVar(vtLogErrorDupes).BindValue(oldDupes_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Loads (creating) Accounts.db in the test's data folder.
  void LoadStore() { ASSERT_TRUE(AccountsManager().LoadAccounts()); }

  // Accounts.db whose writer has failed (support/StoreNotSaving.h); the accounts module
  // starts empty, as after a restart.
  void StopSaving() {
    LoadAccountsNotSaving(dir_, [this] {
      module_.reset();
      module_ = std::make_unique<ScopedAccountsModule>();
      BindAccountServices();
    });
  }

  // A new account filed in AccountList, with its balances loaded into the house books.
  std::shared_ptr<TAccountData> AddAccount(const std::string& name, Currency bal = 0,
                                           Currency bal2 = 0) {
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
  std::vector<CallbackFields> Callbacks() { return recorder_.Events(); }
  void ClearRecorders() {
    std::lock_guard g(m_);
    tx_.clear();
    recorder_.Clear();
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
  // The player data and console writes, kept for the test to read.
  class TRecorder final : public IAccountRecords, public IAccountConsole {
   public:
    explicit TRecorder(AccountsTest& t) : t_(t) {}
    void AddTransaction(const std::string& p, const std::string& c, const std::string& ch,
                        const std::string& b, const std::string& s) override {
      std::lock_guard g(t_.m_);
      t_.tx_.push_back({p, c, ch, b, s});
    }
    void DeletePlayerData(const std::string& p) override {
      std::lock_guard g(t_.m_);
      t_.deleted_.push_back("data:" + p);
    }
    void DeleteAdminSettings(const std::string& p) override {
      std::lock_guard g(t_.m_);
      t_.deleted_.push_back("admin:" + p);
    }

   private:
    AccountsTest& t_;
  } writes_{*this};
  std::unique_ptr<ScopedAccountRecords> records_;
  std::unique_ptr<ScopedAccountConsole> console_;
  std::mutex m_;
  std::vector<Tx> tx_;
  TRecordedCallbacks recorder_;
  std::unique_ptr<ScopedCallbackQueue> callbackQueue_;
  std::vector<std::string> deleted_;
};

}  // namespace zr::test
