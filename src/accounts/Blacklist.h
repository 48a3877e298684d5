#pragma once
// The blacklist: entries that bar players by name, address pattern or computer identifier,
// kept in the registry BlacklistEntries and stored whole in Blacklist.db.
#include <string>

#include "foundation/Result.h"
#include "foundation/ZRObject.h"

namespace zr {

class TBlacklistData : public ZRObject {
 public:
  // id: the entry's registry key for this run (keys are not stored).
  TBlacklistData(std::string id, std::string date, std::string player, std::string ip,
                 std::string pc, std::string match, std::string note);

  std::string ID() const;
  // "YYYY-MM-DD HH:MM" local time of the entry.
  std::string Date() const;
  std::string Player() const;
  std::string IP() const;  // an address pattern
  std::string PC() const;
  // "All" (every non-empty field must match) or "Any"; any other text never matches.
  std::string Match() const;
  std::string Note() const;
  void SetDate(std::string v);
  void SetPlayer(std::string v);
  void SetIP(std::string v);
  void SetPC(std::string v);
  void SetMatch(std::string v);
  void SetNote(std::string v);

 private:
  std::string Get(const std::string& field) const;
  void Set(std::string& field, std::string v);

  std::string date_, id_, ip_, match_, note_, pc_, player_;
};

ZRObjectList& BlacklistEntries();

// Loads the entries of DataFolder + "Blacklist.db", or creates the file. Refuses with
// the error text; raises ESQLite3Error when an existing file cannot be read.
TResult LoadBlacklist();
// Rewrites the stored rows from the registry in one transaction; on failure nothing
// changes and the refusal is "Error updating Blacklist.db". Never writes a file that the
// load refused.
TResult SaveBlacklist();
// Held by the console while it copies the file.
void LockBlacklist(bool lock);
TResult VacuumBlacklist();

}  // namespace zr
