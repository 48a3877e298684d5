// The game server's tournament steps: opening the auto-start tournaments, closing them
// all, and the minute tick that drives scheduled starts.
#include "tournaments/TourneyServer.h"

#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/SettingsRows.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "tournaments/TourneyDirector.h"

namespace zr {

namespace {

std::vector<std::string> TournamentNames() {
  const std::string keys = TournamentList().GetKeyList();
  std::vector<std::string> names;
  for (const std::string& n : SplitString(keys, '\n')) {
    std::string name = Trim(n);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Asks the director to cut the reset pause short, then waits, holding no lock, until it
// has left the resetting state or a second has passed, so this minute's start sees the
// run's registration open.
void StopReset(TTournament& t) {
  TEvent changed;
  t.AddStatusWaiter(&changed);
  t.SetStopReset(true);
  const int64_t until = GetTickCount64() + 1000;
  for (int64_t left = 1000; t.GameStatus() == tsResetting && left > 0;
       left = until - GetTickCount64())
    changed.WaitFor(left);
  t.RemoveStatusWaiter(&changed);
}

}  // namespace

int AutoStartTournaments(const std::vector<std::string>& heldBack) {
  int n = 0;
  for (const std::string& name : TournamentNames()) {
    ZRHold<TTournament> t = GetTournament(name);
    if (!t || !t->AutoStart() || HeldBack(name, heldBack)) continue;
    ++n;
    std::string why;
    if (!StartGame(*t, "*Auto*", &why) && t->GameStatus() == tsClosed)
      LogData().AddError("Tournament " + name + " did not open: " + why);
  }
  return n;
}

std::string StopTournaments(bool force) {
  for (const std::string& name : TournamentNames()) {
    ZRHold<TTournament> t = GetTournament(name);
    if (!t) continue;
    if (!force && t->PlayersRemaining() > 0)
      return t->GameID() +
             " has seated players. You must close it manually before stopping the game server.";
    StopGame(*t, "*System*");
  }
  return "";
}

void ShutDownTournaments() {
  for (const std::string& name : TournamentNames())
    if (ZRHold<TTournament> t = GetTournament(name)) ShutDownDirector(*t);
}

void TourneyMinuteTick(std::string_view now16) {
  const std::string now = now16.empty() ? FormatDateTimeText(16, Now()) : std::string(now16);
  try {
    for (const std::string& name : TournamentNames()) {
      ZRHold<TTournament> t = GetTournament(name);
      if (!t) continue;
      if (t->PreRegPeriod() && !t->PreRegistration()) {
        t->SetPreRegPeriod(false);
        RebuildLobby(*t);
        TimerCallback(*t, "RegOpens", t->RegMinutes());
      }
      if (t->StartTime() == now) {
        t->SetStartMinutes(t->StartTimeHold() + 1);
        if (t->GameStatus() == tsResetting) StopReset(*t);
      }
      if (t->StartMinutes() <= 0) continue;
      t->SetStartMinutes(t->StartMinutes() - 1);
      if (t->GameStatus() != tsRegistering) {
        t->SetStartMinutes(0);
        SetNextStartTime(*t);
        continue;
      }
      const int w = t->WaitCount(), min = t->MinPlayers();
      if (w < min && t->StartMinutes() > 0) continue;
      SetNextStartTime(*t);
      t->SetPreRegPeriod(t->PreRegistration());
      if (w >= min) {
        t->SetStartMinutes(0);
        t->SetStartReason(srTimer);
        continue;
      }
      if (t->RecurMinutes() > 0) UnregisterPlayers(*t);
      LogData().AddEvent("Table", t->GameID() + " did not meet min player requirement (" +
                                      IntToStr(w) + "/" + IntToStr(min) + ")");
      QueueTourneyCallback({{"Event", "TourneyCancel"},
                            {"Name", t->GameID()},
                            {"Players", IntToStr(w) + "/" + IntToStr(min)}},
                           vtCallbackTourneyCancel);
    }
  } catch (...) {
    // A failing tournament ends this minute's walk; the next minute tries again.
  }
}

}  // namespace zr
