// Readers of a tournament's tables and counts for sessions, the console and the API.
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

ITourneyTable* GetTable(TTournament& t, int n) {
  ReadGuard g(t.Lock());
  if (n < 1 || n > t.Tables || n > kTrnyMaxTables) return nullptr;
  return t.Director->Table[static_cast<size_t>(n)].get();
}

int GetTableCount(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.Tables;
}

int TablesRemaining(TTournament& t) {
  ReadGuard g(t.Lock());
  return static_cast<int>(t.Director->ActiveTables.size());
}

int IsSeated(TTournament& t, std::string_view player, int n) {
  if (n > 0) {
    ITourneyTable* table = GetTable(t, n);
    return table && table->IsSeated(player) ? n : 0;
  }
  const int tables = GetTableCount(t);
  for (int k = 1; k <= tables; ++k)
    if (ITourneyTable* table = GetTable(t, k); table && table->IsSeated(player)) return k;
  return 0;
}

std::string SeatedTable(TTournament& t, std::string_view player) {
  const int n = IsSeated(t, player, 0);
  return n == 0 ? "" : t.GameID() + " - Table " + IntToStr(n);
}

std::string PlayerCounts(TTournament& t) {
  std::vector<std::string> counts;
  const int tables = GetTableCount(t);
  for (int k = 1; k <= tables; ++k)
    if (ITourneyTable* table = GetTable(t, k)) counts.push_back(IntToStr(table->Players(false)));
  return "[" + JoinStrings(counts, ",") + "]";
}

bool IsSitnGo(TTournament& t) {
  return (t.StartFull() || t.StartOnDemand()) && SysVar(vtSitAndGoTab).bValue();
}

namespace {
int Slot(int lang) { return lang < 0 || lang >= kTrnySlots ? 0 : lang; }
}  // namespace

std::string GetInfoPacket(TTournament& t, const std::string& tableID, int lang) {
  TStringList p;
  {
    ReadGuard g(t.Lock());
    p = t.InfoPacket[static_cast<size_t>(Slot(lang))];
  }
  if (!tableID.empty() && !p.Empty()) p.SetValue("Table", JSONString(tableID));
  return p.Text();
}

std::string GetLobbyPacket(TTournament& t, int lang) {
  ReadGuard g(t.Lock());
  return t.LobbyPacket[static_cast<size_t>(Slot(lang))].Text();
}

std::string GetWaiting(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.Waiting.Text();
}

std::string GetWaitPacket(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.WaitPacket.Text();
}

std::string GetPlayerInfo(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.PlayerInfo.Text();
}

std::string GetPlayerPacket(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.PlayerPacket.Text();
}

std::string GetStatusInfo(TTournament& t) {
  ReadGuard g(t.Lock());
  return t.StatusInfo.Text();
}

void UpdatePackets(TTournament& t) {
  RebuildLobby(t);
  RebuildPlayerInfo(t);
  RebuildWaiting(t);
}

int PayoutRangeStart(std::string_view row) {
  const size_t dash = row.find('-');
  if (dash == std::string_view::npos) return 0;
  return StrToIntDef(Trim(row.substr(0, dash)), 0);
}

}  // namespace zr
