#include "foundation/LangSettings.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>

#include "foundation/LanguageDB.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

namespace {

struct TEntryDef {
  const char* key;  // nullptr for a group header
  bool send;
  const char* def;
  const char* desc;
  const char* help;
};

constexpr TEntryDef kEntries[] = {
#define ZR_LANG_GROUP(name, help) {nullptr, false, "", name, help},
#define ZR_LANG_TEXT(key, send, def, desc, help) {#key, send, def, desc, help},
#include "foundation/LangTextTable.inc"
#undef ZR_LANG_TEXT
#undef ZR_LANG_GROUP
};

struct TLangTable {
  std::vector<std::unique_ptr<TLangVar>> owned;  // list order
  std::vector<TLangVar*> texts;                  // by TLangKey
  std::map<std::string, TLangVar*, TextLess> byKey;
  TLangVarList list;
};

}  // namespace

namespace {

// Never destroyed: the empty slots of every entry point at it.
const std::string& EmptyText() {
  static const std::string* empty = new std::string;
  return *empty;
}

}  // namespace

TLangVar::TLangVar(std::string key, std::string def, std::string desc, std::string help, bool send)
    : key_(std::move(key)), desc_(std::move(desc)), help_(std::move(help)), send_(send) {
  texts_.push_back(std::make_unique<const std::string>(std::move(def)));
  value_[0].store(texts_.back().get(), std::memory_order_relaxed);
  for (int i = 1; i < LanguageSlotCount; ++i)
    value_[i].store(&EmptyText(), std::memory_order_relaxed);
}

const std::string& TLangVar::ValueRef(int slot, bool exact) const {
  const std::string& def = *value_[0].load(std::memory_order_acquire);
  if (slot < 1 || slot >= LanguageSlotCount) return def;
  const std::string& v = *value_[slot].load(std::memory_order_acquire);
  if (exact) return v;
  // Trimmed: blank answers the default, "%blank%" the empty text.
  size_t b = 0, e = v.size();
  while (b < e && static_cast<unsigned char>(v[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(v[e - 1]) <= ' ') --e;
  if (b == e) return def;
  if (std::string_view(v).substr(b, e - b) == "%blank%") return EmptyText();
  return v;
}

namespace {

// Bumped after every text change; LanguageTwin's answers hold for one generation.
std::atomic<uint64_t> gTextGeneration{0};
// The generation (40 bits) above the six twins (3 bits each); all ones before the first.
std::atomic<uint64_t> gTwins{~uint64_t{0}};
constexpr uint64_t kGenerationMask = (uint64_t{1} << 40) - 1;

}  // namespace

void TLangVar::SetValue(int slot, std::string v) {
  if (slot < 0 || slot >= LanguageSlotCount) return;
  std::lock_guard g(lock_);
  // Texts are never freed, so setting the text the slot already holds (each session start
  // sets the custom field captions) must not keep another copy.
  const std::string* current = value_[slot].load(std::memory_order_acquire);
  if (current && *current == v) return;
  texts_.push_back(std::make_unique<const std::string>(std::move(v)));
  value_[slot].store(texts_.back().get(), std::memory_order_release);
  gTextGeneration.fetch_add(1, std::memory_order_acq_rel);
}

namespace {

TLangTable& Table() {
  // Never destroyed: threads still composing messages at exit must not find it gone.
  static TLangTable* table = [] {
    auto* t = new TLangTable;
    std::vector<TLangVar*> items;
    t->owned.reserve(std::size(kEntries));
    t->texts.reserve(LangTextCount);
    for (const TEntryDef& e : kEntries) {
      t->owned.push_back(
          std::make_unique<TLangVar>(e.key ? e.key : "", e.def, e.desc, e.help, e.send));
      TLangVar* v = t->owned.back().get();
      items.push_back(v);
      if (e.key) {
        t->texts.push_back(v);
        t->byKey.emplace(e.key, v);
      }
    }
    t->list = TLangVarList(std::move(items));
    return t;
  }();
  return *table;
}

}  // namespace

TLangVar* TLangVarList::Find(std::string_view key) const {
  for (TLangVar* v : items_)
    if (SameText(v->Key(), key)) return v;
  return nullptr;
}

const TLangVarList& LangVarList() { return Table().list; }

TLangVar& LangVar(TLangKey key) {
  TLangTable& t = Table();
  if (key >= t.texts.size()) throw std::out_of_range("LangVar: no client text " + IntToStr(key));
  return *t.texts[key];
}

uint64_t LangTextGeneration() { return gTextGeneration.load(std::memory_order_acquire); }

int LanguageTwin(int slot) {
  if (slot <= 0 || slot >= LanguageSlotCount) return slot;
  // Read before the texts: a change made meanwhile moves the generation past this one, so
  // an answer worked out from a mix of old and new texts is never used again.
  const uint64_t generation = gTextGeneration.load(std::memory_order_acquire) & kGenerationMask;
  uint64_t packed = gTwins.load(std::memory_order_acquire);
  if (packed >> 24 != generation) {
    const std::vector<TLangVar*>& texts = Table().texts;
    std::array<int, LanguageSlotCount> twin{};
    for (int s = 0; s < LanguageSlotCount; ++s) {
      twin[static_cast<size_t>(s)] = s;
      for (int t = 0; t < s; ++t) {
        if (twin[static_cast<size_t>(t)] != t) continue;
        bool same = true;
        for (const TLangVar* v : texts) {
          const std::string& a = v->ValueRef(s);
          const std::string& b = v->ValueRef(t);
          if (&a != &b && a != b) {
            same = false;
            break;
          }
        }
        if (same) {
          twin[static_cast<size_t>(s)] = t;
          break;
        }
      }
    }
    packed = generation << 24;
    for (int s = 0; s < LanguageSlotCount; ++s)
      packed |= static_cast<uint64_t>(twin[static_cast<size_t>(s)]) << (3 * s);
    gTwins.store(packed, std::memory_order_release);
  }
  return static_cast<int>((packed >> (3 * slot)) & 7);
}

TLangVar* FindLangVar(std::string_view key) {
  if (key.empty()) return nullptr;
  TLangTable& t = Table();
  auto it = t.byKey.find(key);
  return it == t.byKey.end() ? nullptr : it->second;
}

namespace {

constexpr TVarType kLanguageSettings[] = {vtLanguage1, vtLanguage2, vtLanguage3, vtLanguage4,
                                          vtLanguage5};

bool LanguageOn(int n) { return SysVar(kLanguageSettings[n - 1]).bValue(); }

}  // namespace

int LanguageCount() {
  int count = 0;
  for (int n = 1; n <= 5; ++n) count += LanguageOn(n);
  return count;
}

bool LanguageEnabled(int slot) {
  if (slot == 0) return LanguageCount() == 0;
  if (slot < 1 || slot > 5) return false;
  return LanguageOn(slot);
}

int DefaultLanguage() { return LanguageOn(1) ? 1 : 0; }

int SessionLanguage(int requested) {
  return LanguageEnabled(requested) ? requested : DefaultLanguage();
}

std::string LanguageSlotsError() {
  for (int n = 5; n >= 2; --n)
    if (LanguageOn(n) && !LanguageOn(n - 1))
      return "You cannot enable Language " + IntToStr(n) + " unless Language " + IntToStr(n - 1) +
             " is also enabled.";
  return {};
}

void FillLanguageSlots(LanguageTexts& texts, std::string_view s) {
  for (auto& t : texts) t.assign(s);
}

void FillLanguageSlotsFromVar(LanguageTexts& texts, const TLangVar& var) {
  for (int i = 0; i < LanguageSlotCount; ++i)
    texts[static_cast<size_t>(i)] = var.ValueRef(i, false);
}

namespace {

template <typename Values>
std::string FillFirst(std::string_view text, const Values& values) {
  const size_t n = std::size(values);
  size_t room = text.size();
  for (const auto& v : values) room += std::string_view(v).size();
  unsigned done = 0;  // placeholders %1% to %9% already filled
  std::string out;
  out.reserve(room);
  size_t start = 0;  // text not yet copied
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
    if (i + 2 < text.size() && text[i + 2] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const size_t k = static_cast<size_t>(text[i + 1] - '1');
      if (k < n && !(done & (1u << k))) {
        done |= 1u << k;
        out.append(text.substr(start, i - start));
        out.append(*(std::begin(values) + static_cast<std::ptrdiff_t>(k)));
        i += 3;
        start = i;
        continue;
      }
    }
    ++i;
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string FillPlaceholders(std::string_view text,
                             std::initializer_list<std::string_view> values) {
  return FillFirst(text, values);
}

std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& values) {
  return FillFirst(text, values);
}

std::string FillPlaceholderEverywhere(std::string_view text, int n, std::string_view value) {
  if (n < 1 || n > 9) return std::string(text);
  const char ph[] = {'%', static_cast<char>('0' + n), '%'};
  return StringReplace(text, std::string_view(ph, 3), value, true, false);
}

void FillLanguageSlotsFromVar(LanguageTexts& texts, const TLangVar& var,
                              std::initializer_list<std::string_view> values) {
  const std::string* source[LanguageSlotCount];
  for (size_t i = 0; i < texts.size(); ++i) {
    source[i] = &var.ValueRef(static_cast<int>(i), false);
    size_t same = 0;
    while (same < i && *source[same] != *source[i]) ++same;
    if (same < i)
      texts[i] = texts[same];
    else
      texts[i] = FillFirst(*source[i], values);
  }
}

void FillPlaceholders(LanguageTexts& texts, std::initializer_list<std::string_view> values) {
  // Slots of one language (all of them while no custom language is on) hold one text:
  // it is filled once.
  LanguageTexts original;
  for (size_t i = 0; i < texts.size(); ++i) {
    original[i] = std::move(texts[i]);
    size_t same = 0;
    while (same < i && original[same] != original[i]) ++same;
    texts[i] = same < i ? texts[same] : FillFirst(original[i], values);
  }
}

void LoadLanguageSettings(const std::string& dataFolder, std::string& message) {
  LoadLanguageSettings(LanguageDB(), dataFolder, message);
}

void LoadLanguageSettings(TLanguageDB& db, const std::string& dataFolder, std::string& message) {
  db.LoadSettings(dataFolder, message);
  std::vector<TLangVar*> missing;
  for (TLangVar* v : LangVarList())
    if (!db.ReadStoredSettings(*v) && !v->IsHeader()) missing.push_back(v);
  db.SaveSettingsList(missing);
}

}  // namespace zr
