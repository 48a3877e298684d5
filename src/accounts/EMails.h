#pragma once
// Named e-mail address lists kept by the administrators, in the registry EMailLists
// (keyed by list name, letter case ignored) and stored whole in EMailLists.db.
#include <string>
#include <string_view>

#include "foundation/Result.h"
#include "foundation/StringList.h"
#include "foundation/ZRObject.h"

namespace zr {

class TEMailData : public ZRObject {
 public:
  // id: the list's name; elist: the addresses, one per line.
  TEMailData(std::string id, std::string_view elist);

  std::string ID() const;
  // The addresses, each line followed by CR LF.
  std::string EList() const;
  void SetEList(std::string_view elist);
  TStringList Addresses() const;

 private:
  const std::string id_;
  TStringList elist_;
};

ZRObjectList& EMailLists();

// Loads the lists of DataFolder + "EMailLists.db", or creates the file. Refuses with
// the error text; raises ESQLite3Error when an existing file cannot be read.
TResult LoadEMailLists();
// Rewrites the stored lists from the registry in one transaction; on failure nothing
// changes and the refusal is "Error updating EMailLists.db". Never writes a file that the
// load refused.
TResult SaveEMailLists();
// Held by the console while it copies the file.
void LockEMailLists(bool lock);
TResult VacuumEMailLists();

}  // namespace zr
