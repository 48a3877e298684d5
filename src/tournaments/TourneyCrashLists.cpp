#include "tournaments/TourneyCrashLists.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/CrashLists.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "tournaments/TourneyChop.h"

namespace zr {

namespace {

// Stores the lines, or removes the list when there are none.
void WriteList(const std::string& path, const TStringList& lines) {
  TAccountsManager& store = AccountsManager();
  if (store.DBReady()) {
    store.QueueCrashList(path.substr(path.rfind('/') + 1), lines);
    return;
  }
  std::string error;
  if (lines.Empty()) {
    if (!RemoveCrashListFile(path, error))
      LogData().AddError("Error (" + error + ") saving crash list: " + path);
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(CrashProtectFolder(), ec);
  if (!WriteCrashListFile(path, lines, error))
    LogData().AddError("Error (" + error + ") saving crash list: " + path);
}

std::string RegFile(TTournament& t) {
  std::string f = TourneyCrashFile("TReg", t.GameID(), t.PrimaryCurrency());
  WriteGuard g(t.Lock());
  t.CrashRegFile = f;
  return f;
}

std::string RunFile(TTournament& t) {
  std::string f = TourneyCrashFile("TRun", t.GameID(), t.PrimaryCurrency());
  WriteGuard g(t.Lock());
  t.CrashRunFile = f;
  return f;
}

}  // namespace

std::string TourneyCrashFile(const std::string& type, const std::string& gameID, bool primary) {
  return CrashProtectFolder() + type + (primary ? "-P-" : "-S-") + EscapeFileName(gameID) + ".dat";
}

bool PaidMoneyEntry(bool paidTicket, bool ticketRequired, bool ticketFunded) {
  return !paidTicket || (ticketRequired && !ticketFunded);
}

std::string CrashRegValue(const TTournament& t, bool paid, bool ticketUsed) {
  std::string v = paid ? FormatAmount(t.BuyIn()) + "+" + FormatAmount(t.EntryFee()) : "0+0";
  if (ticketUsed) v += "|" + t.Ticket();
  return v;
}

Currency CrashRunShare(const TTournament& t) {
  ReadGuard g(t.Lock());
  std::vector<Currency> prizes, bounties;
  for (size_t i = 0; i < t.PlayerList.size(); ++i) {
    prizes.push_back(i + 1 <= kMaxPrizePlaces ? t.Prizes[i + 1] : 0);
    bounties.push_back(t.PlayerList[i]->OwnBounty);
  }
  // The same share the aborted run pays, so recovery never pays more than the house holds.
  return AbortShare(prizes, bounties, t.MinPrize > 0 ? t.MinPrize : PrizeUnit(t.PayoutFractions()));
}

TStringList CrashRunLines(const TTournament& t) {
  ReadGuard g(t.Lock());
  TStringList lines;
  const Currency share = CrashRunShare(t);
  const bool required = t.TicketRequired(), funded = t.TicketFunded();
  for (const auto& p : t.PlayerList) {
    Currency fee = t.RebuyFee() * (p->RebuyCount + p->AddOnCount);
    if (PaidMoneyEntry(TicketEntrant(p->PaidTicket), required, funded)) fee += t.EntryFee();
    std::string v = FormatAmount(share) + "+" + FormatAmount(fee);
    if (TicketEntrant(p->PaidTicket)) v += "|" + t.Ticket();
    lines.Add(p->Player + "=" + v);
  }
  return lines;
}

void SaveCrashRegList(TTournament& t) {
  if (!SysVar(vtCrashRecovery).bValue()) return;
  const std::string path = RegFile(t);
  TStringList lines;
  {
    ReadGuard g(t.Lock());
    lines = t.CrashRegList;
  }
  WriteList(path, lines);
}

void SaveCrashRunList(TTournament& t) {
  if (!SysVar(vtCrashRecovery).bValue()) return;
  const std::string path = RunFile(t);
  try {
    TStringList lines;
    {
      WriteGuard g(t.Lock());
      lines = CrashRunLines(t);
    }
    WriteList(path, lines);
  } catch (...) {
    // The run goes on; the next change writes the list again.
  }
}

void DeleteCrashRegList(TTournament& t) {
  const std::string path = RegFile(t);
  {
    WriteGuard g(t.Lock());
    t.CrashRegList.Clear();
  }
  WriteList(path, TStringList());
}

void DeleteCrashRunList(TTournament& t) { WriteList(RunFile(t), TStringList()); }

}  // namespace zr
