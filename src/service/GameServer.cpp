#include "service/GameServer.h"

#include <array>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "accounts/PData.h"
#include "api/Callbacks.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/SettingValidation.h"
#include "foundation/SettingsRows.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/Version.h"
#include "platform/Clock.h"
#include "players/GameList.h"
#include "players/Logins.h"
#include "players/Media.h"
#include "players/SessionEnd.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "service/Housekeeping.h"
#include "service/Status.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/TourneyServer.h"

namespace zr {

namespace {

// Two console commands (or a command and service stop) must not interleave their steps.
std::mutex gStartStopLock;

std::string CheckLanguageGaps() {
  static constexpr std::array<TVarType, 5> kSlots = {vtLanguage1, vtLanguage2, vtLanguage3,
                                                     vtLanguage4, vtLanguage5};
  for (int n = 5; n >= 2; --n) {
    if (SysVar(kSlots[n - 1]).bValue() && !SysVar(kSlots[n - 2]).bValue())
      return "You cannot enable Language " + std::to_string(n) + " unless Language " +
             std::to_string(n - 1) + " is also enabled.";
  }
  return {};
}

std::string ValidateSystemSettings() {
  for (const TSysVar* var : SysVarList()) {
    if (var->Key().empty()) continue;
    std::string problem = ValidateSetting(*var, var->sValue());
    if (!problem.empty()) return problem;
  }
  return {};
}

std::string HasPlayersText(const std::string& id) {
  return id + " has seated players. You must close it manually before stopping the game server.";
}

}  // namespace

std::string ValidateAutoRingGames(std::vector<std::string>& heldBack) {
  for (ZRHold<TRingGame>& table : RingGameList().Snapshot<TRingGame>()) {
    if (!table->AutoStart()) continue;
    TRingSettings settings;
    settings.LoadFrom(*table);
    const std::string problem = settings.Validate(true);
    if (problem.empty()) continue;
    const std::string line = "Error in ring game " + table->GameID() + ": " + problem;
    if (settings.MissingFileOnly().empty()) return line;
    HoldBackFromStart(table->GameID(), line, heldBack);
  }
  return {};
}

int AutoStartRingGames(const std::vector<std::string>& heldBack) {
  int count = 0;
  for (ZRHold<TRingGame>& table : RingGameList().Snapshot<TRingGame>()) {
    if (!table->AutoStart() || HeldBack(table->GameID(), heldBack)) continue;
    ++count;
    table->StartGame("*Auto*");
  }
  return count;
}

std::string StopRingGames(bool force) {
  for (ZRHold<TRingGame>& table : RingGameList().Snapshot<TRingGame>()) {
    if (!force && table->Players() > 0) return HasPlayersText(table->GameID());
    table->StopGameNow("*System*");
  }
  return {};
}

std::string StartServer() {
  std::lock_guard<std::mutex> serialise(gStartStopLock);
  // The callers check this too, but two commands may both have seen it offline.
  if (Globals().Running()) return kAlreadyOnline;
  std::string result = CheckLanguageGaps();
  if (!result.empty()) return result;
  // A look-up that finds no address leaves the operator's address in place: its text as
  // the room's address would send the listing's players nowhere.
  if (SysVar(vtAutoLookup).bValue()) {
    const TPublicAddress found = LookupPublicAddress();
    if (found.error.empty())
      SysVar(vtInternetURL).SetsValue(found.address);
    else
      LogData().AddError("Auto lookup IP: " + found.error + "; Internet URL kept as \"" +
                         SysVar(vtInternetURL).sValue() + "\"");
  }
  if (!(result = ValidateSystemSettings()).empty()) return result;
  // The names of each family the start leaves offline.
  std::vector<std::string> ringHeld, trnyHeld;
  if (!(result = ValidateAutoRingGames(ringHeld)).empty()) return result;
  if (!(result = ValidateAutoTournaments(trnyHeld)).empty()) return result;
  if (CountExpiredStartTimes() > 0) result = kExpiredStartWarning;

  LoadPlayerMedia();
  SetServerStartTime(UTCNow());
  ClearSessions();
  Globals().ResetSessionID();
  Globals().SetRunning(true);

  DeleteExpiredHistory();
  DeleteExpiredTourneyResults();
  LogData().DeleteExpiredLogs();
  LogData().DeleteExpiredCallbacks();
  LogData().DeleteExpiredChat();
  PlayerData().ExpireTransactions();

  LogData().AddEvent("System", "Game server started");
  StartGameListThread();
  AutoStartRingGames(ringHeld);
  AutoStartTournaments(trnyHeld);
  PrepareInternetURL();
  Globals().SetLastRefresh(0);
  UpdateListing(true);
  StartLoginsThread();
  StartCallbackThread();
  StartTimerThread();
  RequestStatusRefresh();
  return result;
}

std::string StopServer(bool force) {
  std::lock_guard<std::mutex> serialise(gStartStopLock);
  if (!Globals().Running()) return "Server not running";
  std::string result;
  try {
    result = StopRingGames(force);
    if (!result.empty()) return result;  // tables before it stay closing
    if (!(result = StopTournaments(force)).empty()) return result;

    StopTimerThread();
    Globals().ResetBytesIn();
    Globals().ResetBytesOut();
    // An online post still in flight would list the server again after the offline one.
    WaitForListing();
    UpdateListing(false);  // needs Running still on
    WaitForListing();
    StopGameListThread();
    Globals().SetRunning(false);
    LogoutAllSessions();
    SleepMs(250);  // the logout packets go out
    StopCallbackThread();
    StopLoginsThread();
    ClearSessions();
    FreePlayerMedia();
    LogData().AddEvent("System", "Game server stopped");
  } catch (const std::exception& e) {
    LogData().AddError(std::string("Stop Server error: ") + e.what());
    LogStackTrace("StopServer");
    result = "Error stopping server. See Error Log.";
  }
  LogData().CloseLogFiles();
  RequestStatusRefresh();
  return result;
}

}  // namespace zr
