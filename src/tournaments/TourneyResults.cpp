#include "tournaments/TourneyResults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "tournaments/TRCache.h"
#include "tournaments/TourneyCrashLists.h"

namespace zr {

namespace {

std::string PlayerLine(const TTournament& t, const TTourneyPlayer& p) {
  std::string v = p.Player + " (" + FormatAmount(p.Winnings);
  if (t.Bounty() > 0) v += "+" + FormatAmount(p.Bounties);
  v += ")";
  if (!p.TicketWon.empty()) v += "(" + p.TicketWon + ")";
  v += " Paid:" + FormatAmount(p.PaidChips);
  if (TicketEntrant(p.PaidTicket)) v += "+" + t.Ticket();
  if (t.MaxRebuys() != 0) v += " Rebuys:" + IntToStr(p.RebuyCount);
  if (t.AddOnChips() > 0) v += " AddOn:" + YesNo(p.AddOnCount > 0);
  v += " KO:" + p.KO;
  return "Place" + IntToStr(p.Place) + "=" + v;
}

void WriteAllBytes(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
}

// Creates the file with a byte-order mark when it does not exist yet, then appends text.
void AppendWithBom(const std::string& path, const std::string& text) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    try {
      WriteAllBytes(fd, "\xEF\xBB\xBF");
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  } else if (errno != EEXIST) {
    throw std::runtime_error(std::strerror(errno));
  }
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  try {
    WriteAllBytes(fd, text);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw std::runtime_error(std::strerror(errno));
}

}  // namespace

TStringList TourneyResultsBlock(const TTournament& t, const std::string& start,
                                const std::string& stop, bool aborted) {
  ReadGuard g(t.Lock());
  TStringList b;
  b.Add("Tournament=" + t.GameID());
  b.Add("Number=" + IntToStr(t.TourneyNumber()));
  b.Add(std::string("Currency=") + (t.PrimaryCurrency() ? "Primary" : "Secondary"));
  b.Add("BuyIn=" + FormatAmount(t.BuyIn()) + "+" + FormatAmount(t.EntryFee()));
  std::string bounty = FormatAmount(t.Bounty());
  if (t.Bounty() > 0 && t.PKOBounty()) bounty += " (PKO)";
  b.Add("Bounty=" + bounty);
  b.Add("PrizeBonus=" + FormatAmount(t.PrizeBonus()));
  b.Add("MultiplyBonus=" + t.MultiplyBonus());
  b.Add("Entrants=" + IntToStr(t.Entrants()));
  b.Add("Uniques=" + IntToStr(t.Uniques()));
  b.Add("Late=" + IntToStr(t.LateEntrants()));
  b.Add("Tickets=" + IntToStr(t.TicketPlayers.Count() + t.PreviousTickets));
  b.Add("Removed=" + IntToStr(t.NoShowCount()));
  b.Add("Rebuys=" + IntToStr(t.RebuyCount()));
  b.Add("AddOns=" + IntToStr(t.AddOnCount()));
  b.Add("RebuyCost=" + FormatAmount(t.RebuyCost()) + "+" + FormatAmount(t.RebuyFee()));
  b.Add("NetBonus=" + FormatAmount(t.NetBonus()));
  b.Add("AutoChop=" + t.AutoChop());
  b.Add("PlayerChop=" + YesNo(t.ICMChopAccepted()));
  b.Add("Start=" + start);
  for (const auto& p : t.FinishedList) b.Add(PlayerLine(t, *p));
  b.Add("Stop=" + stop + (aborted ? " (Abort)" : ""));
  b.Add("");
  return b;
}

std::string TourneyResultsFile(const std::string& gameID, TDateTime when) {
  return Globals().DataFolder() + "TourneyResults/TR" + FormatDateTimeText(10, when) + " " +
         EscapeFileName(gameID) + ".txt";
}

void WriteTourneyResults(TTournament& t, const std::string& start, const std::string& stop,
                         bool aborted) {
  if (!SysVar(vtTourneySave).bValue()) return;
  TStringList block;
  std::string number, gameID;
  {
    WriteGuard g(t.Lock());
    block = TourneyResultsBlock(t, start, stop, aborted);
    number = IntToStr(t.TourneyNumber());
    gameID = t.GameID();
  }
  const std::string text = block.Text();
  const std::string path = TourneyResultsFile(gameID, Now());
  try {
    std::filesystem::create_directories(Globals().DataFolder() + "TourneyResults");
    AppendWithBom(path, text);
  } catch (const std::exception& e) {
    LogData().AddError("Error (" + std::string(e.what()) + ") writing tournament results: " + path);
  }
  CacheTourneyResult(number, text);
}

}  // namespace zr
