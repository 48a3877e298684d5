#pragma once
// The service manager's two conventions a program can follow without its library: state
// messages as datagrams to the socket NOTIFY_SOCKET names, and a priority prefix ("<3>")
// on lines that reach its journal directly.
#include <string>
#include <string_view>

namespace zr {

// Sends one state message ("READY=1", "STOPPING=1"). Nothing happens when NOTIFY_SOCKET is
// not set; answers false only when it is set and the message could not be sent.
bool NotifyServiceManager(std::string_view state);

// True when JOURNAL_STREAM names standard error's device and inode ("DEV:INODE"): the
// journal itself reads standard error, not a terminal, a pipe or a file it was moved to.
bool StderrIsJournal();

// The line with the journal's error priority in front when standard error is the journal;
// unchanged otherwise.
std::string ErrorLineForStderr(const std::string& text);

}  // namespace zr
