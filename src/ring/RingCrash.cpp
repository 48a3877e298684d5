// The crash-protection list: what every player has on an open table. With Accounts.db
// loaded the list is queued with the money step that changed it and the accounts writer
// rewrites the file after the commit; without the store the file is written at once.
// The service host pays the files back at the next start. Each line is name=amount.
#include "ring/RingCrash.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "accounts/Accounts.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "ring/RingGames.h"

namespace zr {

namespace {
// Names match ignoring letter case; mostly they are spelt alike, which is quicker to see.
bool Same(const std::string& a, const std::string& b) { return a == b || SameText(a, b); }
}  // namespace

TStringList TRingGame::FreshCrashList() const {
  // A player's line is everything he has on the table, which may come from more than one
  // record (a seat, and the pot chips of an earlier seat he left during the hand).
  std::vector<std::pair<std::string, Currency>> totals;
  for (const TRingRefund& r : CollectRefunds()) {
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const auto& t) { return Same(t.first, r.Player); });
    if (it == totals.end())
      totals.emplace_back(r.Player, r.Amount);
    else
      it->second += r.Amount;
  }
  TStringList fresh;
  // Players keep the place of their first line.
  for (int i = 0; i < CrashList.Count(); ++i) {
    const std::string name = CrashList.Names(i);
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const auto& t) { return Same(t.first, name); });
    if (it == totals.end()) continue;
    const std::string value = FormatAmount(it->second);
    if (value != "0" && it->second > 0) fresh.Add(name + "=" + value);
    totals.erase(it);
  }
  for (const auto& [name, amount] : totals) {
    const std::string value = FormatAmount(amount);
    if (value != "0" && amount > 0) fresh.Add(name + "=" + value);
  }
  return fresh;
}

void TRingGame::SaveCrashList(int) {
  if (!SysVar(vtCrashRecovery).bValue()) return;
  CrashList = FreshCrashList();
  WriteCrashFile();
}

void TRingGame::SaveCrashList(TStringList fresh) {
  CrashList = std::move(fresh);
  WriteCrashFile();
}

void TRingGame::WriteCrashFile() {
  if (CrashFile.empty()) return;
  TAccountsManager& store = AccountsManager();
  if (store.DBReady()) {
    // Stored with the balances of the same money step; the file follows the commit.
    store.QueueCrashList(CrashFile.substr(CrashFile.rfind('/') + 1), CrashList, &CrashListQueued);
    return;
  }
  std::string error;
  if (CrashList.Empty()) {
    if (::unlink(CrashFile.c_str()) != 0 && errno != ENOENT)
      LogData().AddError("Error (" + std::string(std::strerror(errno)) +
                         ") saving crash list: " + CrashFile);
    return;
  }
  if (!WriteCrashListFile(CrashFile, CrashList, error))
    LogData().AddError("Error (" + error + ") saving crash list: " + CrashFile);
}

void TRingGame::ClearCrashList() {
  CrashList.Clear();
  WriteCrashFile();
}

}  // namespace zr
