#pragma once
// Facts about the machine and the process for a report's header, read from /proc, uname and
// /etc/os-release. Each answers an empty text (or false, or 0) when it cannot tell.
#include <cstdint>
#include <string>

namespace zr {

// "1 day 1 hour ", "1 hour 2 minutes ", "59 seconds ": the two largest units, each shown
// when not 0; 0 seconds give "".
std::string DurationText(int64_t seconds);

bool UserIsAdministrator();  // effective user is root
std::string ComputerNameText();
std::string UserNameText();
std::string TerminalClientName();  // the SSH client's address of the session, if any
std::string OsVersionText();       // os-release's PRETTY_NAME + " build " + kernel release
std::string OsLanguageText();      // English name of the locale's language
std::string SystemUpTimeText();
// Since RecordProgramStart; "N milliseconds" below one second.
void RecordProgramStart();
std::string ProgramUpTimeText();
std::string ProcessorNameText();
int ProcessorCount();
std::string MemoryStatusText();  // "free/total MB (free/total)"
std::string DisplayModeText();   // a server has no screen: ""
std::string AllocatedMemoryText();
std::string LargestFreeBlockText();
std::string FreeDiskSpaceText(const std::string& programPath);
std::string ProgramPath();      // /proc/self/exe
std::string CommandLineText();  // arguments after the program, "" without any

}  // namespace zr
