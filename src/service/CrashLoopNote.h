#pragma once
// The error log's side of a crash loop: crash capture ends the program for good after ten
// exceptions within CrashAutoClose seconds, and the operator reads why in the error log
// (whose echo puts it on the terminal or in the journal too).
namespace zr {

// Registers the note with crash capture's action handlers, once per process.
void NoteCrashLoopStops();

}  // namespace zr
