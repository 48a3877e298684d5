#pragma once
// Client texts: every text the player client shows or the server composes for players,
// each with a built-in English default (slot 0) and up to five operator translations
// (slots 1 to 5, switched on by the settings Language1..Language5).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Locks.h"

namespace zr {

// Slot 0 is the built-in text, slots 1..5 the custom languages.
inline constexpr int LanguageSlotCount = 6;

// One message in every language slot; each receiving session takes its own element.
using LanguageTexts = std::array<std::string, LanguageSlotCount>;

// One handle per client text, in display order: lkLanguageTitle, lkDealerWins, ...
enum TLangKey : uint16_t {
#define ZR_LANG_GROUP(name, help)
#define ZR_LANG_TEXT(key, send, def, desc, help) lk##key,
#include "foundation/LangTextTable.inc"
#undef ZR_LANG_TEXT
#undef ZR_LANG_GROUP
  lkCount
};

inline constexpr int LangTextCount = lkCount;  // 1035
inline constexpr int LangGroupCount = 53;

class TLangVar {
 public:
  // Slot 0 := def, slots 1..5 empty. An empty key makes a group header.
  TLangVar(std::string key, std::string def, std::string desc, std::string help, bool send);
  TLangVar(const TLangVar&) = delete;
  TLangVar& operator=(const TLangVar&) = delete;

  // Fixed at creation, so read without the lock.
  const std::string& Key() const { return key_; }
  const std::string& Desc() const { return desc_; }
  const std::string& Help() const { return help_; }
  bool Send() const { return send_; }
  bool IsHeader() const { return key_.empty(); }

  // Slot 0 or any number outside 1..5: the default. Otherwise the stored text; unless
  // exact, a blank slot answers the default and "%blank%" (trimmed) the empty text.
  std::string Value(int slot, bool exact = false) const {
    return std::string(ValueRef(slot, exact));
  }
  // The same without a copy; the text stays valid for the life of the entry (a change
  // installs a new text and keeps the old one).
  const std::string& ValueRef(int slot, bool exact = false) const;
  // Slots outside 0..5 are ignored. Slot 0 is never stored, so a change to it lasts
  // until the process ends.
  void SetValue(int slot, std::string v);

 private:
  const std::string key_, desc_, help_;
  const bool send_;
  // Read for almost every message a table sends and changed only from the console or a
  // load: readers take no lock, they load the slot's current text. Replaced texts are
  // kept (never freed while the entry lives), so a reader's text never goes away.
  std::mutex lock_;  // writers
  std::atomic<const std::string*> value_[LanguageSlotCount];
  std::vector<std::unique_ptr<const std::string>> texts_;  // every text ever installed
};

// The console's ordered list: each of the 53 group headers followed by its texts, 1087
// entries. Built once and never changed; it needs no lock.
class TLangVarList {
 public:
  TLangVarList() = default;
  explicit TLangVarList(std::vector<TLangVar*> items) : items_(std::move(items)) {}
  int Count() const { return static_cast<int>(items_.size()); }
  TLangVar& Item(int i) const { return *items_[static_cast<size_t>(i)]; }
  TLangVar& operator[](int i) const { return Item(i); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  // First entry whose key matches ignoring letter case (the empty key finds the first
  // group header); nullptr when none.
  TLangVar* Find(std::string_view key) const;

 private:
  std::vector<TLangVar*> items_;
};

// Every text exists with its default from first use on (program load).
TLangVar& LangVar(TLangKey key);
// The first slot (0..slot) where every text reads as it does in slot (Value, not exact):
// whatever is made for that slot from the texts serves this one unchanged. Slots outside
// 0..5 answer themselves. Worked out again after any text changes.
int LanguageTwin(int slot);
// Moves on whenever any text changes: what was made from the texts at one value is stale
// once it moved.
uint64_t LangTextGeneration();
const TLangVarList& LangVarList();
// The text of that key ignoring letter case; nullptr for an unknown or empty key.
TLangVar* FindLangVar(std::string_view key);

// Language slots, from the settings Language1..Language5.
int LanguageCount();                 // how many custom languages are on
bool LanguageEnabled(int slot);      // slot 0 only while none is on; others false outside 1..5
int DefaultLanguage();               // 1 when Language1 is on, else 0
int SessionLanguage(int requested);  // the requested slot when enabled, else the default
// The refusal text for custom languages that are not on from Language1 upwards without a
// gap; empty when they are.
std::string LanguageSlotsError();

void FillLanguageSlots(LanguageTexts& texts, std::string_view s);
void FillLanguageSlotsFromVar(LanguageTexts& texts, const TLangVar& var);
inline void FillLanguageSlotsFromVar(LanguageTexts& texts, TLangKey key) {
  FillLanguageSlotsFromVar(texts, LangVar(key));
}
// Every slot's text of the entry with the values filled in (FillPlaceholders); slots that
// share a text are filled once.
void FillLanguageSlotsFromVar(LanguageTexts& texts, const TLangVar& var,
                              std::initializer_list<std::string_view> values);

// Value n of the list (counted from 1) replaces the first "%n%" of the text; values are
// inserted as they stand and never searched for placeholders themselves.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);
std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& values);
// Replaces every "%n%" (DealerGameChoice repeats its placeholder).
std::string FillPlaceholderEverywhere(std::string_view text, int n, std::string_view value);
// Fills each slot of a message with the same values.
void FillPlaceholders(LanguageTexts& texts, std::initializer_list<std::string_view> values);

// Service start: opens dataFolder + "Language.db", then gives every text its stored
// translations (and writes empty rows for texts the file lacks). Answers the database's
// message, empty on success; SQLite failures raise ESQLite3Error.
// The rows of texts the file lacks are written in one transaction (a new file would
// otherwise take a thousand commits).
void LoadLanguageSettings(const std::string& dataFolder, std::string& message);
// The same on a store other than LanguageDB().
class TLanguageDB;
void LoadLanguageSettings(TLanguageDB& db, const std::string& dataFolder, std::string& message);

}  // namespace zr
