#include "service/CrashRecovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "accounts/CrashLists.h"
#include "accounts/PData.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

constexpr const char* kSource = "Crash Recovery";

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::strerror(errno);
    return false;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool ok = !std::ferror(f);
  if (!ok) error = std::strerror(errno);
  std::fclose(f);
  return ok;
}

// An amount text of a file: -1 when it is not a number.
Currency AmountOf(const std::string& text) {
  Currency v = 0;
  return TryParseAmount(Trim(text), v) ? v : -1;
}

struct FileName {
  std::string type, id;
  bool secondary = false;
};

FileName SplitName(const std::string& name) {
  FileName f;
  f.type = name.substr(0, 4);
  f.secondary = name.size() > 5 && (name[5] == 'S' || name[5] == 's');
  const size_t end = name.size() - 4;  // before ".dat"
  f.id = end > 7 ? PercentDecode(name.substr(7, end - 7)) : std::string();
  return f;
}

// Refunds one file (already set aside); answers the entries counted.
int RefundLines(const std::string& fileName, const TStringList& lines, const std::string& when) {
  const FileName f = SplitName(fileName);
  const bool ring = f.type == "Ring";
  Currency ringSum = 0, tourneySum = 0, feeSum = 0;
  int count = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    std::string ticket;
    if (const size_t bar = value.find('|'); bar != std::string::npos) {
      ticket = Trim(value.substr(bar + 1)).substr(0, 99);
      value = value.substr(0, bar);
    }
    std::string feeText = "0";
    if (!ring) {
      if (const size_t plus = value.find('+'); plus != std::string::npos) {
        feeText = Trim(value.substr(plus + 1)).substr(0, 99);
        value = value.substr(0, plus);
      }
    }
    const Currency amount = AmountOf(value);
    const Currency fee = AmountOf(feeText);
    if (amount < 0 || fee < 0) {
      LogData().AddError("Invalid crash recovery file entry found for player " + name + " in " +
                         f.id);
      continue;
    }
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct) {
      LogData().AddError("Unknown player " + name + " found in crash recovery file for " + f.id);
      continue;
    }
    if (f.secondary)
      acct->IncBalance2(amount + fee, kSource);
    else
      acct->IncBalance(amount + fee, kSource);
    if (!ticket.empty()) acct->AddTicket(ticket, kSource);
    acct->SaveAccount();
    acct.Release();
    if (ring) {
      ringSum += amount;
    } else {
      tourneySum += amount;
      feeSum += fee;
    }
    LogData().AddEvent("Account",
                       name + " crash recovery from " + f.id + " (" + f.type + ") " + when);
    ++count;
  }
  THouseAccounts& house = HouseAccounts();
  const std::string source = "Crash recovery from " + f.id;
  if (ringSum > 0)
    f.secondary ? house.IncRingBalance2(-ringSum, source) : house.IncRingBalance(-ringSum, source);
  if (tourneySum > 0)
    f.secondary ? house.IncTourneyBalance2(-tourneySum, source)
                : house.IncTourneyBalance(-tourneySum, source);
  if (feeSum > 0)
    f.secondary ? house.IncFeeBalance2(-feeSum, source) : house.IncFeeBalance(-feeSum, source);
  return count;
}

}  // namespace

int CrashRecovery(std::string* notStored) noexcept {
  int total = 0;
  try {
    namespace fs = std::filesystem;
    const std::string folder = CrashProtectFolder();
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() >= 4 && name.ends_with(".dat")) names.push_back(name);
    }
    TAccountsManager& store = AccountsManager();
    for (const std::string& name : names) {
      const std::string path = folder + name;
      struct stat st {};
      const std::string when =
          ::stat(path.c_str(), &st) == 0
              ? FormatDateTimeText(19, UnixMsToLocal(int64_t{st.st_mtim.tv_sec} * 1000 +
                                                     st.st_mtim.tv_nsec / 1000000))
              : FormatDateTimeText(19, Now());
      std::string text, error;
      const std::string aside = CrashListAsidePath(path);
      if (!ReadWhole(path, text, error) || std::rename(path.c_str(), aside.c_str()) != 0) {
        if (error.empty()) error = std::strerror(errno);
        // Read again at every start it would stop every start: kept aside for the
        // administrator, and its stored list goes (the house Ring balance shows the money).
        const std::string bad = path + ".bad";
        std::rename(path.c_str(), bad.c_str());
        LogData().AddError("Crash recovery file " + path + " cannot be read (" + error +
                           "); renamed to " + bad);
        {
          TMoneyStep step;
          store.QueueCrashList(name, TStringList());
        }
        // Not stored, the list writes the file again at the next start, which reads it then.
        if (std::string failure; store.DBReady() && !store.Flush(&failure)) {
          if (notStored) *notStored = StoreFailureReason(failure);
          store.Abandon();
          break;
        }
        continue;
      }
      // The transaction rows of the credits are written only with the credits.
      struct Hold {
        Hold() { PlayerData().HoldWrites(true); }
        ~Hold() { PlayerData().HoldWrites(false); }
      } hold;
      const int rowsBefore = PlayerData().QueueCount();
      {
        // The credits, the house debits and the removal of the stored list: one step.
        TMoneyStep step;
        // UTF-8 with or without a byte-order mark, or UTF-16 with one.
        total += RefundLines(name, CrashListLines(TextFromFileBytes(text)), when);
        store.QueueCrashList(name, TStringList());
      }
      // Without a store nothing is kept anywhere else; with one, the file set aside goes
      // only once the refunds are committed (the stored list brings it back otherwise).
      std::string failure;
      if (!store.DBReady() || store.Flush(&failure)) {
        ::unlink(aside.c_str());
        continue;
      }
      // The credits live in memory only: the run must not go on with them, nor the stop
      // store them after this line. The stored list brings the file back at the next start.
      LogData().AddEvent("Account", "Crash recovery from " + SplitName(name).id +
                                        " not stored; repeated at the next start");
      PlayerData().DropQueuedFrom(rowsBefore);
      if (notStored) *notStored = StoreFailureReason(failure);
      store.Abandon();
      break;
    }
  } catch (const std::exception& e) {
    LogData().AddError(std::string("CrashRecovery error: ") + e.what());
  } catch (...) {
    LogData().AddError("CrashRecovery error: unknown exception");
  }
  return total;
}

}  // namespace zr
