#pragma once
// Per-player data kept outside the account record, in PlayerData.db: the log of account
// transactions, the notes players write about each other, and each player's client
// settings. Writes are queued and applied by the "ZR_PlayerData" thread, which sleeps while
// nothing is queued; the first request wakes it, it collects for 100 ms and writes the batch
// in one transaction. Reads query the database on the caller's thread.
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/Result.h"
#include "foundation/StringList.h"
#include "platform/Clock.h"

namespace zr {

class TSQLite3Database;
class TSQLite3Statement;
class TZRThread;

// The keyless scrambling of stored notes (players' clients and the API rely on this form):
// each UTF-8 byte XOR its 1-based position mod 256, then base64 with CR LF after every
// 76 characters. Empty in, empty out. Undecodable text gives an empty note.
std::string NoteEncrypt(std::string_view note);
std::string NoteDecrypt(std::string_view enote);
// The label names of a stored "*labels*" note, scrambled or plain, as the JSON array that
// starts with colour 0's empty name (the "|" text of older clients read the same way).
TStringList ParseLabels(std::string_view stored);
// The "*labels*" note for the names of colours 1 on (the API's and the notes files' Label
// items): the JSON array colour 0's empty name first, padded to ten names; empty for none.
std::string LabelsNote(const TStringList& names);

// The subject under which an author's label names are kept, as a JSON array of strings.
inline constexpr std::string_view kLabelsSubject = "*labels*";

// What a reader is told when a read of the store cannot finish (the cause is in the error
// log): the console, the API and the player's client answer it instead of a list.
inline constexpr const char* kPlayerDataUnreadableText =
    "Player data cannot be read now; try again later";
// What a person is told when a note or his client settings are refused because the store
// has stopped saving.
inline constexpr const char* kPlayerDataNotSavedText =
    "The server cannot save player data now; try again later";

class TPlayerData {
 public:
  // The queued writes, one statement each.
  enum TRequestKind {
    rkAddTransaction,      // Date, Player, Currency, Change, Balance, Source
    rkDeleteNotes,         // Author
    rkDeleteNotesSubject,  // Author, Subject (both the player)
    rkDeleteSettings,      // Player
    rkDeleteTransactions,  // Player
    rkExpireTransactions,  // cut-off date-time
    rkSaveNote,            // Author, Subject, Color, Chat, Note
    rkSaveNoteDelete,      // Author, Subject
    rkSaveSettings,        // Player, Value
    rkCount
  };

  TPlayerData();
  ~TPlayerData();  // Shutdown()
  TPlayerData(const TPlayerData&) = delete;
  TPlayerData& operator=(const TPlayerData&) = delete;

  // Opens or creates DataFolder + "PlayerData.db" and starts the writer. False (logged)
  // for a file of another version, which is then left alone for the run. Raises
  // ESQLite3Error when the file cannot be opened.
  bool OpenDB();
  bool DBReady() const { return ready_.load(); }
  // At program end: stops the writer after it has written what is queued and closes the
  // database; the store is not ready afterwards.
  void Shutdown();

  // Queued writes; each returns at once and does nothing while the store is not ready.
  // Every balance change of an account: currency "Primary", "Secondary" or "Ticket"; change
  // an amount text (tickets: "+" or "-" and the token); balance the amount after it.
  void AddTransaction(std::string_view player, std::string_view currency, std::string_view change,
                      std::string_view balance, std::string_view source);
  void DeleteNotes(std::string_view player, bool subjectToo);
  void DeleteSettings(std::string_view player);
  void DeleteTransactions(std::string_view player);
  // Deletes transactions older than DBTransDays whole days (from now, not from midnight).
  void ExpireTransactions();
  // A note at its defaults (color "0", chat "Yes", empty text) deletes the stored one. The
  // label list is stored scrambled whatever encrypt says: a "*labels*" note given as its
  // plain JSON array (which no scrambled text can start like) is a list of names, never a
  // stored form, so every door stores it alike.
  void SaveNote(std::string_view author, std::string_view subject, std::string_view color,
                std::string_view chat, std::string_view note, bool encrypt);
  void SaveSettings(std::string_view player, std::string_view value);

  // Reads see the writes still queued: a note or settings saved a moment ago read back at
  // once. A read the store cannot finish (a damaged page) is logged and answers -1 with
  // empty lists, never the rows read before it.
  // The author's notes as four JSON arrays of strings, notes in clear (a label list stored
  // plain by earlier builds as it stands); answers the count.
  int GetNotes(std::string_view author, std::string& subject, std::string& color, std::string& chat,
               std::string& note);
  // The author's notes in their stored form, without the label row, whose names go to labels.
  int GetNotesAPI(std::string_view author, TStringList& subject, TStringList& color,
                  TStringList& chat, TStringList& note, TStringList& labels);
  // The stored client settings, "{}" when the player has none.
  std::string GetSettings(std::string_view player);
  // Transactions dated from dateStart to dateEnd (19-character texts), of one account
  // (letter case and surrounding blanks ignored) or of everyone when account is blank; six
  // JSON arrays of strings; dates converted to UTC when utc is set. Answers the count.
  int GetTransactions(std::string_view dateStart, std::string_view dateEnd,
                      std::string_view account, bool utc, std::string& date, std::string& player,
                      std::string& currency, std::string& change, std::string& balance,
                      std::string& source);

  // Held by the console while it copies the file: blocks the writer and readers; requests
  // still queue.
  void LockDatabase(bool dbLock);
  TResult Vacuum();

  // Requests waiting for the writer.
  int QueueCount();
  // True keeps the writer from writing (requests still queue) until false; while held,
  // DropQueuedFrom(n) drops every request after the first n: what they record was not
  // stored elsewhere (a crash-recovery refund Accounts.db could not keep).
  void HoldWrites(bool hold);
  void DropQueuedFrom(int n);
  // The writer has ended after a fatal write error.
  bool WriterFailed() const { return failed_.load(); }
  // Empty while what is queued can be stored; once the writer has failed, the text every
  // door a person uses to store notes or settings refuses with (kPlayerDataNotSavedText),
  // before anything changes: the writes would be dropped unseen.
  std::string DoorError() const {
    return failed_.load() ? std::string(kPlayerDataNotSavedText) : std::string();
  }
  // After Shutdown: empty when everything queued was written, else why it could not be
  // (SQLite's message); `lost` then holds how many requests went unwritten.
  std::string NotSavedAtStop(int& lost);

 private:
  struct Request {
    TRequestKind kind;
    std::vector<std::string> values;
  };
  void Queue(TRequestKind kind, std::vector<std::string> values);
  struct NoteRow {
    std::string subject, color, chat, note;  // note as stored
  };
  // The author's stored notes with the queued writes applied. Raises ESQLite3Error.
  std::vector<NoteRow> ReadNotes(std::string_view author);
  void WriterLoop(TZRThread& self);
  // Writes what is queued in one transaction; false after a fatal error.
  bool WriteBatch(std::vector<std::unique_ptr<TSQLite3Statement>>& statements);

  // Lock order: lock_, then queueLock_. Producers take only queueLock_, so a table never
  // waits for a write cycle (or for the console's copy of the file).
  TCriticalSection lock_;       // every use of the database; one write cycle at a time
  TCriticalSection queueLock_;  // queue_'s membership
  std::unique_ptr<TSQLite3Database> db_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> failed_{false};
  std::string lastError_;  // under lock_: the last failed batch's error text
  std::string notSaved_;   // under lock_: set by Shutdown
  int lostAtStop_ = 0;     // under lock_
  std::deque<Request> queue_;
  TEvent wake_;  // a request reached an empty queue, or a stop
  std::unique_ptr<TZRThread> thread_;
};

TPlayerData& PlayerData();

}  // namespace zr
