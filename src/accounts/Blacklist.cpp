#include "accounts/Blacklist.h"

#include <sqlite3.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/SQLite3Utils.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/WholeStore.h"

namespace zr {

namespace {

// Lives to program end.
TWholeStore& Store() {
  static TWholeStore* store = new TWholeStore(
      "Blacklist.db",
      "CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)");
  return *store;
}

}  // namespace

TBlacklistData::TBlacklistData(std::string id, std::string date, std::string player, std::string ip,
                               std::string pc, std::string match, std::string note)
    : date_(std::move(date)),
      id_(std::move(id)),
      ip_(std::move(ip)),
      match_(std::move(match)),
      note_(std::move(note)),
      pc_(std::move(pc)),
      player_(std::move(player)) {}

std::string TBlacklistData::Get(const std::string& field) const {
  try {
    ReadGuard g(Lock());
    return field;
  } catch (...) {
    return {};
  }
}

void TBlacklistData::Set(std::string& field, std::string v) {
  WriteGuard g(Lock());
  field = std::move(v);
}

std::string TBlacklistData::ID() const { return Get(id_); }
std::string TBlacklistData::Date() const { return Get(date_); }
std::string TBlacklistData::Player() const { return Get(player_); }
std::string TBlacklistData::IP() const { return Get(ip_); }
std::string TBlacklistData::PC() const { return Get(pc_); }
std::string TBlacklistData::Match() const { return Get(match_); }
std::string TBlacklistData::Note() const { return Get(note_); }
void TBlacklistData::SetDate(std::string v) { Set(date_, std::move(v)); }
void TBlacklistData::SetPlayer(std::string v) { Set(player_, std::move(v)); }
void TBlacklistData::SetIP(std::string v) { Set(ip_, std::move(v)); }
void TBlacklistData::SetPC(std::string v) { Set(pc_, std::move(v)); }
void TBlacklistData::SetMatch(std::string v) { Set(match_, std::move(v)); }
void TBlacklistData::SetNote(std::string v) { Set(note_, std::move(v)); }

ZRObjectList& BlacklistEntries() {
  static ZRObjectList* list = new ZRObjectList;  // lives to program end
  return *list;
}

TResult LoadBlacklist() {
  return Store().Load(BlacklistEntries(), "SELECT Date, Player, IP, PC, Match, Note FROM Blacklist",
                      [](TSQLite3Statement& st) {
                        std::string id = Globals().NextBlackListKey();
                        auto entry = std::make_shared<TBlacklistData>(
                            id, st.ColumnText(0), st.ColumnText(1), st.ColumnText(2),
                            st.ColumnText(3), st.ColumnText(4), st.ColumnText(5));
                        BlacklistEntries().AddKeyObject(id, std::move(entry));
                      });
}

TResult SaveBlacklist() {
  // The entries as they stand, read through their getters outside the registry's lock.
  return Store().Save("Blacklist", {"Date", "Player", "IP", "PC", "Match", "Note"}, [] {
    TWholeStore::TRows rows;
    for (ZRHold<TBlacklistData>& e : BlacklistEntries().Snapshot<TBlacklistData>())
      rows.push_back({e->Date(), e->Player(), e->IP(), e->PC(), e->Match(), e->Note()});
    return rows;
  });
}

void LockBlacklist(bool lock) { Store().Lock(lock); }

TResult VacuumBlacklist() { return Store().Vacuum(); }

}  // namespace zr
