// The crash-protection list: what every player has on an open table. With Accounts.db
// loaded the list is queued with the money step that changed it and the accounts writer
// rewrites the file after the commit; without the store the file is written at once.
// The service host pays the files back at the next start. Each line is name=amount.
#include "ring/RingCrash.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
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
bool Same(std::string_view a, std::string_view b) { return a == b || SameText(a, b); }

// A hash of an ASCII name with A-Z folded: names SameText equates hash alike, so unequal
// hashes of two ASCII names settle a comparison at once. 0 for a name with other bytes,
// which only SameText can compare.
uint64_t FoldedHash(std::string_view name) {
  uint64_t h = 14695981039346656037ull;
  for (const char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return 0;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h ^ c) * 1099511628211ull;
  }
  return h | 1;
}

// The name of a list line: the text before its "=" (none without one).
std::string_view LineName(std::string_view line) {
  const size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

struct TCrashLine {
  std::string_view Name;
  Currency Amount;
  uint64_t Hash;  // FoldedHash(Name)
};

bool Same(const TCrashLine& line, std::string_view name, uint64_t hash) {
  return (line.Hash == hash || line.Hash == 0 || hash == 0) && Same(line.Name, name);
}

// The list's lines as they would be now, in their order; the names point into list and
// into this thread's refunds, valid until its next call. The list is asked for several
// times a hand (whether it changed, then its text): nothing here allocates once warm.
const std::vector<TCrashLine>& FreshLines(const TRingGame& table, const TStringList& list) {
  thread_local std::vector<TRingRefund> refunds;
  thread_local std::vector<TCrashLine> totals, lines;
  table.CollectRefunds(refunds);
  // A player's line is everything he has on the table, which may come from more than one
  // record (a seat, and the pot chips of an earlier seat he left during the hand).
  totals.clear();
  for (const TRingRefund& r : refunds) {
    const uint64_t hash = FoldedHash(r.Player);
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const TCrashLine& t) { return Same(t, r.Player, hash); });
    if (it == totals.end())
      totals.push_back({r.Player, r.Amount, hash});
    else
      it->Amount += r.Amount;
  }
  // Players keep the place (and the spelling) of their first line; a line shows a
  // positive amount only.
  lines.clear();
  for (int i = 0; i < list.Count(); ++i) {
    const std::string_view name = LineName(list[i]);
    const uint64_t hash = FoldedHash(name);
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const TCrashLine& t) { return Same(t, name, hash); });
    if (it == totals.end()) continue;
    if (it->Amount > 0) lines.push_back({name, it->Amount, hash});
    totals.erase(it);
  }
  for (const TCrashLine& t : totals)
    if (t.Amount > 0) lines.push_back(t);
  return lines;
}

void PutLine(std::string& out, const TCrashLine& line) {
  out.assign(line.Name);
  out += '=';
  AppendAmount(out, line.Amount);
}

}  // namespace

TStringList TRingGame::FreshCrashList() const {
  TStringList fresh;
  std::string text;
  for (const TCrashLine& line : FreshLines(*this, CrashList)) {
    PutLine(text, line);
    fresh.Add(text);
  }
  return fresh;
}

bool TRingGame::CrashListCurrent() const {
  const std::vector<TCrashLine>& lines = FreshLines(*this, CrashList);
  if (lines.size() != static_cast<size_t>(CrashList.Count())) return false;
  thread_local std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    PutLine(text, lines[i]);
    if (text != CrashList[static_cast<int>(i)]) return false;
  }
  return true;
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
    if (!RemoveCrashListFile(CrashFile, error))
      LogData().AddError("Error (" + error + ") saving crash list: " + CrashFile);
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
