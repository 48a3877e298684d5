#pragma once
// Language.db: the stored translations (slots 1..5) of the client texts, one row per key.
// Read once at service start; afterwards only written, one text at a time by the console's
// edit and in one transaction by its copy, delete and import.
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/LangSettings.h"
#include "foundation/Locks.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/Text.h"

namespace zr {

class TLanguageDB {
 public:
  TLanguageDB() = default;
  ~TLanguageDB();
  TLanguageDB(const TLanguageDB&) = delete;
  TLanguageDB& operator=(const TLanguageDB&) = delete;

  // Opens (or creates) folder + "Language.db" and reads every row. message: empty, or the
  // refusal of a file of another version or without one (the file is then left alone and
  // nothing is ever written). SQLite failures raise ESQLite3Error. A second call after a
  // successful one does nothing.
  void LoadSettings(const std::string& folder, std::string& message);
  // Fills slots 1..5 of a text from the rows read; a text the file lacks gets empty slots
  // and a new row. Group headers are left alone.
  void ReadSettings(TLangVar& data);
  // The same without the write: answers false for a text the file lacks (or a header).
  bool ReadStoredSettings(TLangVar& data);
  // Writes the row of one text (its exact slots 1..5). A failure goes to the error log,
  // puts the text's slots back to what the file holds, and is answered ("" on success).
  std::string SaveSettings(TLangVar& data);
  // Writes the rows of all the texts in one transaction, all or none: any failure rolls
  // the batch back, goes to the error log, puts every text of the list back to what the
  // file holds (so that what the console shows is what a restart loads), and is answered.
  // An empty list writes nothing.
  std::string SaveSettingsList(const std::vector<TLangVar*>& dataList);
  // message: empty on success.
  void Vacuum(std::string& message);
  // true holds the store's lock (no write changes the file while it is copied); false
  // releases a hold this thread took so, and does nothing on any other thread.
  void LockDatabase(bool dbLock);

  bool Ready() const { return dbReady_.load(); }
  void Close();

 private:
  using TSlots = std::array<std::string, 5>;
  // Binds and steps one row: empty, or "Language.db <what> error, code <n> (<message>)".
  std::string WriteRow(TSQLite3Statement& st, const TLangVar& data, std::string_view what);
  // Under lock_: the file's rows now hold these texts' slots.
  void Stored(const std::vector<TLangVar*>& texts);
  // Under lock_: what the file holds for each text (empty slots for a text it lacks).
  std::vector<TSlots> StoredSlots(const std::vector<TLangVar*>& texts) const;
  static void PutBack(const std::vector<TLangVar*>& texts, const std::vector<TSlots>& slots);

  TCriticalSection lock_;
  TSQLite3Database db_;
  // What the file holds, kept current by every write.
  std::vector<std::string> keyList_;
  std::array<std::vector<std::string>, 5> langList_;
  std::map<std::string, size_t, TextLess> keyIndex_;  // first position of each key
  std::atomic<bool> dbReady_{false};
  // The thread holding lock_ through LockDatabase(true), and how often; written only by it.
  std::atomic<std::thread::id> consoleHolder_{};
  int consoleHolds_ = 0;
};

// The one store of the process, from program load on.
TLanguageDB& LanguageDB();

// --- The language file: one slot's exact texts as XML ----------------------------------

inline constexpr std::string_view LanguageFileRoot = "Poker_Corvane_Language_Settings";
inline constexpr std::string_view LanguageFileVersion = "7.29";

// The file's content: UTF-8 with a byte-order mark, CR LF line ends, every text with a key
// in list order (empty ones as empty elements). Slots outside 0..5 read as slot 0.
std::string LanguageFileText(int slot);
// Writes that text; false when the file cannot be written.
bool ExportLanguageFile(const std::string& fileName, int slot);

struct TLanguageImport {
  enum TStatus { liImported, liNoSlot, liUnreadable, liInvalid, liNotSaved } status = liNoSlot;
  std::string version;           // the file's Version
  std::string error;             // liNotSaved: the store's failure
  std::vector<TLangVar*> texts;  // the texts whose slot the file set, in list order
};
// Reads a language file and sets the slot (1..5) of every text whose element it holds
// (element names ignore letter case), then stores those texts in one batch in db.
// liNoSlot: slot outside 1..5, nothing read; liUnreadable: the file cannot be read;
// liInvalid: no root element with a non-empty Version; liNotSaved: the batch failed and
// the texts are as the file holds them. Only liImported changes texts.
TLanguageImport ImportLanguageFile(TLanguageDB& db, const std::string& fileName, int slot);

}  // namespace zr
