#pragma once
// System settings. Every setting is one TSysVar that exists from program load with its
// catalogue default; loading System.db (foundation/SystemDB.h) then binds the stored
// values. Code reads a setting through its typed view each time it needs it, so a change
// takes effect at the next read:
//
//   if (SysVar(vtLogAccount).bValue()) ...
//
// Values are held as text: switches "Yes"/"No", money in units with "." as decimal point.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ReadMostlyText.h"
#include "foundation/SysSettingsVarTypes.h"
#include "foundation/Types.h"

namespace zr {

// How the console edits a value.
enum TEditType : uint8_t {
  etBool,      // "Yes" or "No"
  etColor,     // "#RRGGBB"
  etCurrency,  // amount in currency units
  etFile,      // path of a file on the server
  etFolder,    // path of a folder
  etGraphic,   // path of a local image file
  etHash,      // salted password hash
  etLookup,    // text the console can fill by a look-up
  etMemo,      // several lines
  etNone,      // group headers; never stored
  etPick,      // one entry of PickList()
  etText,      // single-line text, numbers included
};

// The edit kind as the console receives it: "Bool", "Color", ..., "None", "Pick", "Text".
std::string_view EditTypeName(TEditType t);

class TSysVar {
 public:
  TSysVar(TVarType varType, TEditType editType, std::string key, std::string def, std::string desc,
          std::string help, std::vector<std::string> pickList = {});
  TSysVar(const TSysVar&) = delete;
  TSysVar& operator=(const TSysVar&) = delete;

  // Fixed at creation, so read without the lock.
  TVarType VarType() const { return varType_; }
  TEditType EditType() const { return editType_; }
  const std::string& Key() const { return key_; }  // empty for a group header
  const std::string& Default() const { return default_; }
  const std::string& Desc() const { return desc_; }  // label; a header's group caption
  const std::string& Help() const { return help_; }  // a header's group description
  const std::vector<std::string>& PickList() const { return pickList_; }  // etPick only
  bool IsHeader() const { return varType_ == vtHeader; }

  // Typed reads; text that does not parse gives false, 0 and 0.
  bool bValue() const;      // "yes" in any letter case
  Currency cValue() const;  // ParseAmount, rounded to cents
  int iValue() const;       // decimal integer within 32 bits
  std::string sValue() const;

  // Typed writes: the text form ("Yes"/"No", FormatAmount, decimal digits, the text) is
  // saved to System.db, and only once saved put in force, so a change the store refuses
  // changes nothing a restart would undo. True when the row was saved; false when the save
  // failed (the failure goes to the error log and the old value stays) or System.db is not
  // loaded (the value is then in force in memory only: tests, the start before the load).
  bool SetbValue(bool v);
  bool SetcValue(Currency v);
  bool SetiValue(int v);
  bool SetsValue(std::string v);
  // The same write for a person's command: empty when the value was saved and is in force
  // (or System.db is not loaded); else the store's error, to answer with.
  std::string SaveValue(std::string v);

  // Sets the value without saving it (System.db binding its stored rows).
  void BindValue(std::string v);

 private:
  // Answers the store's error, empty when saved or not loaded; saved tells which.
  std::string Store(std::string v, bool& saved);
  void SetValue(std::string v);

  std::mutex saveLock_;   // one write (value and its save) at a time
  std::mutex valueLock_;  // writers: the text and its typed forms change together
  const TVarType varType_;
  const TEditType editType_;
  const std::string key_;
  const std::string default_;
  const std::string desc_;
  const std::string help_;
  const std::vector<std::string> pickList_;
  TReadMostlyText value_;
  std::atomic<bool> bValue_{false};
  std::atomic<Currency> cValue_{0};
  std::atomic<int> iValue_{0};
};

// The setting of that identifier; throws std::invalid_argument for vtHeader or a value
// outside the enumeration.
TSysVar& SysVar(TVarType vt);

// The console's and the API's view: a listed setting by key, ignoring letter case.
// Headers (empty key) and the unlisted SiteNewsDate are not found.
TSysVar* FindSysVar(std::string_view key);

// The console's display order: each of the 14 group headers followed by its settings
// (275 entries; SiteNewsDate is not among them).
const std::vector<TSysVar*>& SysVarList();

// Every setting in catalogue order: the 261 listed ones, then SiteNewsDate.
const std::vector<TSysVar*>& AllSysVars();

// Tests: puts every setting back to its catalogue default without saving anything.
void RestoreSysVarDefaults();

}  // namespace zr
