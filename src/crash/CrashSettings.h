#pragma once
// Crash settings: every key with its kind, the built-in default and this system's value,
// read through a settings object. A report object carries its own record for changes that
// apply to one exception only; the process-wide module record holds this system's values and
// takes setters for the rest of the process.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "crash/AssistantForms.h"
#include "crash/HoldSafeMutex.h"

namespace zr {

enum TCrashSettingKind { ptBoolean, ptInteger, ptString };

// One stored value. A getter reads the field of its own kind whatever kind the entry was
// stored with (a bool getter on an int entry reads false).
struct TPropValue {
  TCrashSettingKind kind = ptBoolean;
  bool b = false;
  int32_t i = 0;
  std::string s;
};

struct TSettingDef {
  const char* key;
  TCrashSettingKind kind;
  bool b;
  int32_t i;
  const char* s;
};

// The built-in table (used when no record holds a key) and this system's resource (a key
// may appear twice; the first entry is read).
const std::vector<TSettingDef>& BuiltInSettings();
const std::vector<TSettingDef>& SystemSettingsResource();

enum TVXDupDef { ddExceptAddrIdentical = 0, ddCrashStackIdentical = 1, ddAllStacksIdentical = 2 };
enum TVXShowSetting { ssFullBox, ssAssistant, ssDetailBox, ssSimpleBox, ssNothing };

// A set of values keyed without case.
class TSettingsRecord {
 public:
  // Filled from the resource table (first entry of a key wins) when fromResource is set.
  explicit TSettingsRecord(bool fromResource);
  bool Find(const std::string& key, TPropValue& out) const;
  bool Has(const std::string& key) const;
  // False when the key is stored with another kind.
  bool Set(const std::string& key, const TPropValue& value);

 private:
  mutable THoldSafeMutex lock_;
  std::map<std::string, TPropValue> values_;  // keys upper-cased
};

class TIVXSettings {
 public:
  // Reads the process-wide record of this system's values.
  TIVXSettings();
  // With own set, changes go into a record of this object alone; reads look there first,
  // then in the process-wide record, then in the built-in table.
  explicit TIVXSettings(bool own);
  virtual ~TIVXSettings() = default;

  bool IsValid() const { return true; }

  bool GetBool(const std::string& key) const;
  int32_t GetInt(const std::string& key) const;
  // Texts come with their placeholders filled (ExpandReportPlaceholders), all but
  // "FrozenMsg"'s; a plain settings object leaves the report's own ones ("%exceptClass%",
  // "%exceptMsg%", "%errorDetails%", "%bugReport%") as they are.
  std::string GetText(const std::string& key) const;
  bool SetBool(const std::string& key, bool value);
  bool SetInt(const std::string& key, int32_t value);
  bool SetText(const std::string& key, const std::string& value);

  bool Enabled() const { return GetBool("Enabled"); }
  bool LinkInSettings() const { return !GetBool("NoSettings"); }
  bool CheckForFreeze() const { return GetBool("CheckFreeze"); }
  int32_t FreezeTimeout() const { return GetInt("FreezeTimeout"); }
  bool LinkInMapFile() const { return GetText("MinDebugInfo").empty(); }
  std::string PluginEnabled() const { return GetText("Plugins"); }
  // Whether the name is an item of the "|"-separated "Plugins" list (letter case ignored);
  // the setter appends it or removes every occurrence, and answers false when the list
  // cannot be written.
  bool GetPluginEnabled(const std::string& name) const;
  bool SetPluginEnabled(const std::string& name, bool on);
  // The guarded memory's choice ("CrashOnBuffer", and "CrashOnUnderrun" for the side).
  bool CrashOnOverrun() const { return GetBool("CrashOnBuffer") && !GetBool("CrashOnUnderrun"); }
  bool CrashOnUnderrun() const { return GetBool("CrashOnBuffer") && GetBool("CrashOnUnderrun"); }
  bool AutoSave() const { return GetBool("AutoSave"); }
  bool AutoContinue() const { return GetBool("AutoContinue"); }
  bool SuspendThreads() const { return GetBool("PauseThreads"); }
  bool ShowPleaseWaitBox() const { return GetBool("PlWaitBox"); }
  bool SetShowPleaseWaitBox(bool v) { return SetBool("PlWaitBox", v); }
  std::string BugReportFile() const { return GetText("BugRepFile"); }
  bool AppendBugReports() const { return GetBool("AppendBugReps"); }
  int32_t BugReportFileSize() const { return GetInt("BugRepFileSize"); }
  bool NoDupExcepts() const { return GetBool("NoDupExcepts"); }
  bool NoDupFreezes() const { return GetBool("NoDupFreezes"); }
  TVXDupDef DupExceptDef() const { return static_cast<TVXDupDef>(GetInt("DupExceptDef")); }
  TVXDupDef DupFreezeDef() const { return static_cast<TVXDupDef>(GetInt("DupFreezeDef")); }
  bool ListThreads() const { return GetBool("ListThreads"); }
  bool ShowCpuRegisters() const { return GetBool("CpuRegs"); }
  bool ShowStackDump() const { return GetBool("StackDump"); }
  bool ShowDisAsm() const { return GetBool("ShowDisAsm"); }
  bool HideUglyItems() const { return GetBool("HideUglyItems"); }
  bool ShowRelativeAddrs() const { return GetBool("ShowRelAddrs"); }
  bool ShowRelativeLines() const { return GetBool("ShowRelLines"); }
  bool FormatDisassembly() const { return GetBool("FormatDisAsm"); }
  int32_t LimitDisassembly() const { return GetInt("LimitDisAsm"); }
  std::string FrozenMsg() const { return GetText("FrozenMsg"); }
  std::string SaveBtnCaption() const { return GetText("SaveBtnTxt"); }
  int32_t SmtpPort() const { return GetInt("SmtpPort"); }
  // "Assistant1", "Assistant2", ...: empty beyond the last.
  std::string GetAssistant(int index) const {
    return GetText("Assistant" + std::to_string(index + 1));
  }
  // The assistant defined under that name (letter case ignored) with its forms, filled from
  // the form cache; none when no "AssistantN" entry names it. "ScrShotForm" is left out
  // when no screenshot is taken (a report object that takes none, or "ScrShotDepth" 0).
  std::optional<TNVAssistantData> GetAssistant(const std::string& name) const;
  // The form cache: what the user entered in the forms closed with OK (check boxes as "+"
  // or "-", edits as their text), kept across reports by this object and its copies, and
  // put back into an assistant's forms.
  void FillFormCache(const TNVAssistantData& assistant);
  void ReadFormCache(TNVAssistantData& assistant) const;

  // "AddFields" as name=content pairs and "AddAttachs" as entries of four parts.
  std::vector<std::pair<std::string, std::string>> GetAdditionalFields() const;

 protected:
  bool FindProp(const std::string& key, TPropValue& out) const;
  // A report object's values for its placeholders; false: keep them.
  virtual bool ReportPlaceholderValues(std::string& exceptClass, std::string& errorDetails,
                                       std::string& exceptMessage) const;

 private:
  bool Set(const std::string& key, const TPropValue& value);
  std::shared_ptr<TSettingsRecord> own_;  // nullptr: changes go into the process-wide record
  std::shared_ptr<std::vector<std::pair<std::string, std::string>>> formCache_;
};

// The process-wide record of this system's values.
TSettingsRecord& ModuleSettingsRecord();

}  // namespace zr
