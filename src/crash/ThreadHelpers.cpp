#include "crash/ThreadHelpers.h"

#include <cxxabi.h>
#include <dirent.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "crash/CrashText.h"
#include "crash/Disasm.h"
#include "crash/StackTrace.h"

namespace zr {

using namespace crash;

std::vector<ThreadId> ThreadIdList() {
  std::vector<ThreadId> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      ids.push_back(static_cast<ThreadId>(strtoul(e->d_name, nullptr, 10)));
    }
    closedir(d);
  }
  return ids;
}

bool ThreadIsSuspended(ThreadId id) {
  if (id == CurrentThreadId()) return false;
  if (ThreadIsHeld(id)) return true;
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%u/stat", id);
  FILE* f = fopen(path, "r");
  if (!f) return false;
  char buf[512] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  // The state follows the command name, which is in parentheses and may hold blanks.
  const char* close = strrchr(buf, ')');
  if (!close || close + 2 >= buf + n) return false;
  return close[2] == 'T' || close[2] == 't';
}

bool ReadThreadFacts(ThreadId id, bool& suspended, int& priority) {
  suspended = false;
  priority = 0;
  if (id == 0) return false;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(id));
  if (errno != 0) return false;  // no such thread (any more)
  priority = nice;
  suspended = ThreadIsSuspended(id);
  return true;
}

__attribute__((noinline)) bool ReadThreadState(ThreadId id, TThreadState& state) {
  state = {};
  if (id != 0 && id != CurrentThreadId()) return false;
  uintptr_t low = 0, high = 0;
  if (!CurrentThreadStackBounds(low, high)) return false;
  state.framePointer = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  state.stackPointer = state.framePointer;
  state.instructionPointer = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  state.stackTop = high;
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, CurrentThreadId());
  state.priority = errno == 0 ? nice : 0;
  return true;
}

bool CurrentExceptionInfo(TCurrentException& info) {
  info = {};
  info.object = std::current_exception();
  if (!info.object) return false;
  if (RecordedThrowFrames(CurrentExceptionObject(), info.preparedStack) &&
      !info.preparedStack.empty()) {
    uintptr_t site = CallSiteOf(info.preparedStack.front());
    info.address = site ? site : info.preparedStack.front();
  }
  return true;
}

void ForgetLastException() { ForgetRecordedThrows(); }

namespace {

const std::type_info* TypeOf(const std::exception_ptr& e) {
  if (!e) return nullptr;
  try {
    std::rethrow_exception(e);
  } catch (...) {
    return abi::__cxa_current_exception_type();
  }
}

std::string Demangled(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, decltype(&free)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                           &free);
  return status == 0 && d ? std::string(d.get()) : std::string(t.name());
}

// The class and its bases through the C++ ABI's class type information.
bool ClassOrBaseNamed(const std::type_info* t, const std::string& name, int depth) {
  if (!t || depth > 32) return false;
  std::string full = Demangled(*t);
  size_t colons = full.rfind("::");
  std::string bare = colons == std::string::npos ? full : full.substr(colons + 2);
  if (full == name || bare == name) return true;
  if (full == "std::exception" && name == "Exception") return true;
  if (auto* si = dynamic_cast<const abi::__si_class_type_info*>(t))
    return ClassOrBaseNamed(si->__base_type, name, depth + 1);
  if (auto* vmi = dynamic_cast<const abi::__vmi_class_type_info*>(t)) {
    for (unsigned i = 0; i < vmi->__base_count; ++i)
      if (ClassOrBaseNamed(vmi->__base_info[i].__base_type, name, depth + 1)) return true;
  }
  return false;
}

}  // namespace

std::string ExceptionClassName(const std::exception_ptr& e) {
  try {
    const std::type_info* t = TypeOf(e);
    return t ? Demangled(*t) : "Unknown";
  } catch (...) {
    return "Unknown";
  }
}

std::string ExceptionMessageText(const std::exception_ptr& e) {
  std::string text;
  try {
    if (!e) return "Unknown";
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      text = ex.what();
    } catch (...) {
      text = ExceptionClassName(e);
    }
  } catch (...) {
    return "Unknown";
  }
  std::string clean;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n') clean += c;
  clean = TrimText(clean);
  return clean.empty() ? "Unknown" : clean;
}

bool ObjectIsClass(const std::exception_ptr& e, const std::string& className) {
  try {
    return ClassOrBaseNamed(TypeOf(e), className, 0);
  } catch (...) {
    return false;
  }
}

std::string PunctuateMessage(const std::string& text) {
  std::string out = text;
  while (!out.empty() && (out.back() == '!' || out.back() == '.')) out.pop_back();
  return out + ".";
}

bool NeedsUnicode(const std::string& text) {
  for (char16_t c : DecodeUtf8Text(text))
    if (c > 255) return true;
  return false;
}

std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      out +=
          static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace zr
