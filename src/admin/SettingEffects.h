#pragma once
// What follows a stored System.db value, for both doors that change one (the console's
// SystemEdit and the API's SystemSet): the public address, the news date, the HTTP
// servers' keep-alive, the traffic counters, the directory listing and the open consoles.
// The callback client's rebuild is each door's own (the console asks it only while the
// game server runs).
namespace zr {

class TSysVar;

// Runs after the value is stored.
void ApplySettingEffects(const TSysVar& setting);

}  // namespace zr
