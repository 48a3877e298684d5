#pragma once
// The game server's tournament steps (bound into the service's hooks at start-up).
#include <string>
#include <string_view>
#include <vector>

namespace zr {

// Opens every tournament whose AutoStart is on ("*Auto*") but those held back at the
// start's check (ValidateAutoTournaments); answers how many there were.
int AutoStartTournaments(const std::vector<std::string>& heldBack = {});
// Takes every tournament offline ("*System*"); without force, stops at the first one that
// still has players and answers its refusal text (empty when all were closed).
std::string StopTournaments(bool force);
// Waits for every director to end (after StopTournaments; service stop and tests).
void ShutDownTournaments();
// The per-minute duties: the registration window's opening and the scheduled starts.
// now16: the local minute ("yyyy-mm-dd hh:mm"); empty takes the clock's.
void TourneyMinuteTick(std::string_view now16 = {});

}  // namespace zr
