#include "crash/SystemFacts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "crash/CrashText.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

std::atomic<int64_t> gProgramStartMs{-1};

int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value of "key<sep>value" lines (first match), trimmed.
std::string KeyValue(const std::string& text, const std::string& key, char sep) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t p = line.find(sep);
    if (p == std::string::npos) continue;
    if (TrimText(line.substr(0, p)) == key) return TrimText(line.substr(p + 1));
  }
  return {};
}

std::string CollapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if ((c == ' ' || c == '\t') && (out.empty() || out.back() == ' ')) continue;
    out += (c == '\t') ? ' ' : c;
  }
  return TrimText(out);
}

int64_t MeminfoKb(const std::string& text, const char* key) {
  const std::string v = KeyValue(text, key, ':');
  return v.empty() ? -1 : std::atoll(v.c_str());
}

}  // namespace

std::string DurationText(int64_t s) {
  if (s < 0) s = 0;
  const int64_t days = s / 86400, hours = (s / 3600) % 24, minutes = (s / 60) % 60,
                seconds = s % 60;
  struct Unit {
    int64_t n;
    const char* word;
  };
  Unit a, b;
  if (days > 0) {
    a = {days, "day"}, b = {hours, "hour"};
  } else if (hours > 0) {
    a = {hours, "hour"}, b = {minutes, "minute"};
  } else {
    a = {minutes, "minute"}, b = {seconds, "second"};
  }
  std::string out;
  for (const Unit& u : {a, b}) {
    if (u.n == 0) continue;
    out += std::to_string(u.n) + " " + u.word + (u.n == 1 ? " " : "s ");
  }
  return out;
}

bool UserIsAdministrator() { return geteuid() == 0; }

std::string ComputerNameText() {
  utsname u;
  return uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

std::string UserNameText() {
  passwd pw, *found = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) return pw.pw_name;
  return std::to_string(geteuid());
}

std::string TerminalClientName() {
  const char* c = std::getenv("SSH_CLIENT");
  if (!c) return {};
  std::string v = c;
  return v.substr(0, v.find(' '));
}

std::string OsVersionText() {
  std::string name = KeyValue(ReadWholeFile("/etc/os-release"), "PRETTY_NAME", '=');
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  utsname u;
  if (uname(&u) != 0) return name;
  if (name.empty()) name = u.sysname;
  return name + " build " + u.release;
}

std::string OsLanguageText() {
  const char* lang = std::getenv("LC_ALL");
  if (!lang || !*lang) lang = std::getenv("LANG");
  std::string code = (lang && *lang) ? lang : "C";
  code = code.substr(0, code.find_first_of("_.@"));
  static const struct {
    const char* code;
    const char* name;
  } names[] = {{"C", "English"},     {"POSIX", "English"}, {"en", "English"}, {"de", "German"},
               {"fr", "French"},     {"es", "Spanish"},    {"it", "Italian"}, {"nl", "Dutch"},
               {"pt", "Portuguese"}, {"ru", "Russian"},    {"pl", "Polish"},  {"sv", "Swedish"},
               {"ja", "Japanese"},   {"zh", "Chinese"}};
  for (const auto& n : names)
    if (code == n.code) return n.name;
  return code;
}

std::string SystemUpTimeText() {
  const std::string t = ReadWholeFile("/proc/uptime");
  if (t.empty()) return {};
  return DurationText(static_cast<int64_t>(std::atof(t.c_str())));
}

void RecordProgramStart() { gProgramStartMs.store(MonotonicMs()); }

std::string ProgramUpTimeText() {
  const int64_t start = gProgramStartMs.load();
  if (start < 0) return {};
  const int64_t ms = MonotonicMs() - start;
  std::string d = DurationText(ms / 1000);
  return d.empty() ? std::to_string(ms) + " milliseconds" : d;
}

std::string ProcessorNameText() {
  return CollapseBlanks(KeyValue(ReadWholeFile("/proc/cpuinfo"), "model name", ':'));
}

int ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : static_cast<int>(n);
}

std::string MemoryStatusText() {
  const std::string t = ReadWholeFile("/proc/meminfo");
  const int64_t total = MeminfoKb(t, "MemTotal"), avail = MeminfoKb(t, "MemAvailable");
  if (total < 0 || avail < 0) return {};
  auto mb = [](int64_t kb) { return (kb * 1024 + 524288) / 1048576; };
  return std::to_string(mb(avail)) + "/" + std::to_string(mb(total)) + " MB (free/total)";
}

std::string DisplayModeText() { return {}; }

std::string AllocatedMemoryText() {
  // Private memory the process has touched (anonymous and copied-on-write pages).
  const std::string t = ReadWholeFile("/proc/self/smaps_rollup");
  const int64_t clean = MeminfoKb(t, "Private_Clean"), dirty = MeminfoKb(t, "Private_Dirty");
  if (clean < 0 || dirty < 0) return {};
  return SizeToText((clean + dirty) * 1024);
}

std::string LargestFreeBlockText() {
  std::ifstream in("/proc/self/maps");
  if (!in) return {};
  std::string line;
  uint64_t prevEnd = 0x10000, largest = 0;  // below mmap_min_addr nothing can be mapped
  const uint64_t userTop = 0x7ffffffff000ull;
  while (std::getline(in, line)) {
    uint64_t lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &lo, &hi) != 2 || lo >= userTop) continue;
    if (lo > prevEnd) largest = std::max(largest, lo - prevEnd);
    prevEnd = std::max(prevEnd, hi);
  }
  if (userTop > prevEnd) largest = std::max(largest, userTop - prevEnd);
  return largest ? SizeToText(static_cast<int64_t>(largest)) : std::string();
}

std::string FreeDiskSpaceText(const std::string& programPath) {
  auto freeOf = [](const std::string& path) -> std::string {
    struct statvfs v;
    if (statvfs(path.c_str(), &v) != 0) return {};
    return "(" + path + ") " +
           SizeToText(static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize));
  };
  std::string out = freeOf("/");
  struct stat root, prog;
  const std::string folder = FileDirOnly(programPath);
  if (!folder.empty() && stat("/", &root) == 0 && stat(folder.c_str(), &prog) == 0 &&
      root.st_dev != prog.st_dev) {
    const std::string second = freeOf(folder);
    if (!second.empty()) out += (out.empty() ? "" : " ") + second;
  }
  return out;
}

std::string ProgramPath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string CommandLineText() {
  const std::string raw = ReadWholeFile("/proc/self/cmdline");
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '\0') {
      args.push_back(raw.substr(start, k - start));
      start = k + 1;
    }
  }
  if (args.size() < 2) return {};
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
  }
  return out;
}

}  // namespace zr
