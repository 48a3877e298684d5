#pragma once
// Refunds after an unclean stop: every crash-protection file left in DataFolder +
// "CrashProtect/" belongs to a table or tournament that did not close, and its players get
// back what it lists. Runs once at service start, after the stores are loaded (the load has
// already brought the files up to date with the committed crash lists) and before any
// table or listener can start.
#include <string>

namespace zr {

// Pays back every "*.dat" file of the folder and answers the number of entries refunded.
// A file is set aside (".rec") before its credits are applied and removed only once the
// credits, the house debits and the removal of its stored list are committed together, so
// a refund is never paid twice nor lost; a file that cannot be read is renamed ".bad" with
// an error line. A refund Accounts.db cannot store ends the recovery: its event line says
// it is repeated at the next start, the store drops what is queued and stores nothing more
// in this run (the lists stay as they are), and notStored receives SQLite's reason
// ("database or disk is full"); the start must then end. Never raises.
int CrashRecovery(std::string* notStored = nullptr) noexcept;

}  // namespace zr
