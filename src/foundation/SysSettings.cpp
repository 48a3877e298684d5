#include "foundation/SysSettings.h"

#include <map>
#include <memory>
#include <stdexcept>

#include "foundation/Money.h"
#include "foundation/SysSettingsCatalogue.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"

namespace zr {

std::string_view EditTypeName(TEditType t) {
  switch (t) {
    case etBool:
      return "Bool";
    case etColor:
      return "Color";
    case etCurrency:
      return "Currency";
    case etFile:
      return "File";
    case etFolder:
      return "Folder";
    case etGraphic:
      return "Graphic";
    case etHash:
      return "Hash";
    case etLookup:
      return "Lookup";
    case etMemo:
      return "Memo";
    case etNone:
      return "None";
    case etPick:
      return "Pick";
    case etText:
      return "Text";
  }
  return "None";
}

TSysVar::TSysVar(TVarType varType, TEditType editType, std::string key, std::string def,
                 std::string desc, std::string help, std::vector<std::string> pickList)
    : varType_(varType),
      editType_(editType),
      key_(std::move(key)),
      default_(std::move(def)),
      desc_(std::move(desc)),
      help_(std::move(help)),
      pickList_(std::move(pickList)) {
  SetValue(default_);
}

// Every form is read many times a hand on every table: the typed ones are parsed once per
// change and read as relaxed atomics, the text through its per-thread copies.
void TSysVar::SetValue(std::string v) {
  // Letters A to Z fold; nothing else does.
  const bool yes =
      v.size() == 3 && (v[0] | 0x20) == 'y' && (v[1] | 0x20) == 'e' && (v[2] | 0x20) == 's';
  const Currency amount = ParseAmount(v, 0);
  const int number = StrToIntDef(v, 0);
  std::lock_guard<std::mutex> g(valueLock_);
  value_.Set(std::move(v));
  bValue_.store(yes, std::memory_order_relaxed);
  cValue_.store(amount, std::memory_order_relaxed);
  iValue_.store(number, std::memory_order_relaxed);
}

bool TSysVar::bValue() const { return bValue_.load(std::memory_order_relaxed); }
Currency TSysVar::cValue() const { return cValue_.load(std::memory_order_relaxed); }
int TSysVar::iValue() const { return iValue_.load(std::memory_order_relaxed); }

std::string TSysVar::sValue() const { return value_.Get(); }

bool TSysVar::SetbValue(bool v) { return SetsValue(v ? "Yes" : "No"); }
bool TSysVar::SetcValue(Currency v) { return SetsValue(FormatAmount(v)); }
bool TSysVar::SetiValue(int v) { return SetsValue(IntToStr(v)); }
bool TSysVar::SetsValue(std::string v) {
  bool saved = false;
  Store(std::move(v), saved);
  return saved;
}
std::string TSysVar::SaveValue(std::string v) {
  bool saved = false;
  return Store(std::move(v), saved);
}

std::string TSysVar::Store(std::string v, bool& saved) {
  std::string error;
  {
    // Writers of one setting queue on saveLock_, so System.db receives its values in the
    // order they were made; readers never wait for the file (the console may hold System.db
    // locked while it copies the file), and see the old value until the new one is saved.
    std::lock_guard<std::mutex> s(saveLock_);
    saved = SystemDB().SaveSetting(key_, v, &error);
    if (error.empty()) SetValue(std::move(v));
  }
  // Reported after every lock is gone: the error log reads settings of its own.
  if (!error.empty()) ReportSystemDBError(error);
  return error;
}

void TSysVar::BindValue(std::string v) { SetValue(std::move(v)); }

namespace {

std::vector<std::string> SplitPickList(const char* text) {
  if (!text) return {};
  return SplitString(text, '\n');
}

struct TSysVarRegistry {
  std::vector<std::unique_ptr<TSysVar>> owned;  // settings in catalogue order, then headers
  std::vector<TSysVar*> byType;                 // indexed by TVarType; [vtHeader] unused
  std::vector<TSysVar*> all;
  std::vector<TSysVar*> list;
  std::map<std::string, TSysVar*, TextLess> listed;

  TSysVarRegistry() {
    byType.assign(kSysVarCount + 1, nullptr);
    for (const TSysVarDef& d : kSysVarCatalogue) {
      owned.push_back(std::make_unique<TSysVar>(d.varType, d.editType, d.key, d.def, d.desc, d.help,
                                                SplitPickList(d.pickList)));
      TSysVar* v = owned.back().get();
      byType.at(d.varType) = v;
      all.push_back(v);
    }
    for (int g = 1; g <= kSysVarGroupCount; ++g) {
      const TSysVarGroupDef& gd = kSysVarGroups[g - 1];
      owned.push_back(
          std::make_unique<TSysVar>(vtHeader, etNone, "", "", gd.caption, gd.description));
      list.push_back(owned.back().get());
      for (int i = 0; i < kSysVarCount; ++i) {
        if (kSysVarCatalogue[i].group != g) continue;
        list.push_back(all[static_cast<size_t>(i)]);
        listed.emplace(all[static_cast<size_t>(i)]->Key(), all[static_cast<size_t>(i)]);
      }
    }
  }
};

// Built on first use and never destroyed: threads and other static objects may read
// settings up to the very end of the process.
TSysVarRegistry& Registry() {
  static TSysVarRegistry* r = new TSysVarRegistry();
  return *r;
}

}  // namespace

TSysVar& SysVar(TVarType vt) {
  TSysVarRegistry& r = Registry();
  if (vt == vtHeader || static_cast<size_t>(vt) >= r.byType.size())
    throw std::invalid_argument("SysVar: not a setting identifier: " +
                                std::to_string(static_cast<int>(vt)));
  return *r.byType[vt];
}

TSysVar* FindSysVar(std::string_view key) {
  TSysVarRegistry& r = Registry();
  auto it = r.listed.find(key);
  return it == r.listed.end() ? nullptr : it->second;
}

const std::vector<TSysVar*>& SysVarList() { return Registry().list; }

const std::vector<TSysVar*>& AllSysVars() { return Registry().all; }

void RestoreSysVarDefaults() {
  for (TSysVar* v : Registry().all) v->BindValue(v->Default());
}

}  // namespace zr
