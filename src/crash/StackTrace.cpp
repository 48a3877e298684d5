#include "crash/StackTrace.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unwind.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "crash/CrashText.h"
#include "crash/CrashZip.h"
#include "crash/Disasm.h"
#include "crash/HoldSafeMutex.h"
#include "crash/MapFile.h"
#include "crash/Modules.h"

namespace zr {

using namespace crash;

namespace {

size_t Digits(int64_t v) { return std::to_string(v).size(); }

// Right-aligned in width with the last position blank; blanks when empty.
std::string NumberColumn(const std::string& number, size_t width) {
  if (width == 0) return {};
  std::string cell = number;
  if (cell.size() + 1 < width) cell.insert(0, width - 1 - cell.size(), ' ');
  return cell + ' ';
}

std::string Padded(const std::string& text, size_t width) {
  std::string out = text;
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

uint32_t AddUtf16(uint32_t crc, const std::string& utf8) {
  std::u16string wide = DecodeUtf8Text(LowerCase(utf8));
  std::string bytes;
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return AddToCrc32(crc, bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
}

// The checksum value of a frame: the offset in its function and its names, so that the same
// call stack gives the same value in every run; without a function, the offset in the
// module, so that address-space randomisation does not change it either.
uint32_t FrameValue(const TFrameRecord& f) {
  if (f.PublicAddr && !f.ModuleName.empty() && !f.PublicName.empty()) {
    uint32_t crc = static_cast<uint32_t>(f.Addr - f.PublicAddr);
    crc = AddUtf16(crc, f.ModuleName);
    if (!f.UnitName.empty()) crc = AddUtf16(crc, f.UnitName);
    return AddUtf16(crc, f.PublicName);
  }
  uintptr_t v = f.ModuleBase && f.Addr >= f.ModuleBase ? f.Addr - f.ModuleBase : f.Addr;
  return static_cast<uint32_t>(v);
}

}  // namespace

TStackTraceResult ComposeStackText(const std::vector<TFrameRecord>& frames,
                                   const TStackTraceOptions& options) {
  TStackTraceResult r;
  const size_t n = frames.size();
  auto shown = [&](size_t i) {
    const TFrameRecord& f = frames[i];
    if (!f.Valid) return false;
    if (f.TopItem) return true;
    if (i + 1 == n && options.hasCreatorFrame) return true;
    return !f.PublicName.empty() && (f.Line > 0 || !options.hideUglyItems);
  };
  for (const TFrameRecord& f : frames) {
    if (f.Valid) {
      r.innermostAddr = f.Addr;
      break;
    }
  }

  // Pass 1: the column widths.
  size_t relWidth = 0, moduleWidth = 0, unitWidth = 0, lineWidth = 0, relLineWidth = 0;
  bool functionFound = false;
  for (size_t i = 0; i < n; ++i) {
    if (!shown(i)) continue;
    const TFrameRecord& f = frames[i];
    if (options.showRelativeAddrs && f.PublicAddr && f.PublicAddr < f.Addr)
      relWidth = std::max(relWidth, 2 + IntToHexText(f.Addr - f.PublicAddr).size());
    moduleWidth = std::max(moduleWidth, f.ModuleName.size() + 1);
    unitWidth = std::max(unitWidth, f.UnitName.size() + 1);
    if (f.PublicLine > 0) lineWidth = std::max(lineWidth, Digits(f.PublicLine) + 1);
    if (f.PublicLine > 0 || f.Line > 0)
      relLineWidth = std::max(
          relLineWidth, Digits(f.Line) + (options.showRelativeLines && f.PublicLine > 0 ? 2 : 1));
    if (!functionFound && f.PublicAddr && f.PublicLine > 0) {
      functionFound = true;
      r.functionStart = f.PublicAddr;
      r.functionAddr = f.Addr;
    }
  }

  // Pass 2: the lines.
  std::string text;
  bool first = true, haveLast = false;
  uintptr_t lastAddr = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!shown(i)) continue;
    const TFrameRecord& f = frames[i];
    bool creator = i + 1 == n && options.hasCreatorFrame;
    if (!f.TopItem && !creator && haveLast && f.Addr == lastAddr) continue;
    haveLast = true;
    lastAddr = f.Addr;
    TStackItem item;
    item.Addr = f.Addr;
    item.relAddr =
        f.PublicAddr && f.PublicAddr < f.Addr ? static_cast<uint32_t>(f.Addr - f.PublicAddr) : 0;
    item.ModuleName = f.ModuleName;
    item.UnitName = f.UnitName;
    item.FunctionName = f.PublicName;
    item.Line = f.PublicLine;
    item.relLine = f.PublicLine > 0 || f.Line > 0 ? f.Line : 0;
    r.trace.push_back(item);

    std::string line = "\r\n" + AddressText(f.Addr) + " ";
    if (relWidth > 0) {
      std::string digits = IntToHexText(item.relAddr);
      if (digits.size() < relWidth - 2) digits.insert(0, relWidth - 2 - digits.size(), '0');
      line += "+" + digits + " ";
    }
    line += Padded(f.ModuleName, moduleWidth);
    line += Padded(f.UnitName, unitWidth);
    line += NumberColumn(f.PublicLine > 0 ? std::to_string(f.PublicLine) : "", lineWidth);
    std::string rel;
    if (f.PublicLine > 0 || f.Line > 0)
      rel = (options.showRelativeLines && f.PublicLine > 0 ? "+" : "") + std::to_string(f.Line);
    line += NumberColumn(rel, relLineWidth);
    line += f.PublicName;
    text += line;

    uint32_t value = FrameValue(f);
    if (first) {
      r.crc1 = r.crc2 = value;
      r.anyLineNumbers = f.Line > 0;
    } else {
      uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
      r.crc2 = AddToCrc32(r.crc2, bytes, 4);
      if (f.Line > 0) r.anyLineNumbers = true;
    }
    if (!functionFound && f.PublicAddr) {
      functionFound = true;
      r.functionStart = f.PublicAddr;
      r.functionAddr = f.Addr;
    }
    first = false;
  }
  r.text = text.size() >= 2 ? text.substr(2) : std::string();
  return r;
}

std::vector<TFrameRecord> AttributeFrames(const std::vector<uintptr_t>& addresses,
                                          bool topIsInstruction, const TStackTraceOptions& options,
                                          std::vector<std::string>* minDebugInfos) {
  std::vector<TFrameRecord> out;
  out.reserve(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    TFrameRecord f;
    f.TopItem = i == 0;
    bool isReturn = !(i == 0 && topIsInstruction);
    uintptr_t value = addresses[i];
    // A return address may be the first byte of the next function (a call that never
    // returns ends its function): look it up one byte back.
    uintptr_t probe = isReturn && value > 0 ? value - 1 : value;
    f.Addr = value;
    TModuleImage image;
    try {
      if (ModuleOfAddress(probe, image)) {
        f.ModuleName = FileNameOnly(image.path);
        f.ModuleBase = image.base;
        auto map = GetModuleMapFile(probe);
        if (map->IsValid()) {
          TMfPublic p = map->FindPublic(probe);
          if (p.IsValid) {
            f.PublicName = p.Name;
            f.PublicAddr = p.Address;
          }
        }
        if (isReturn) {
          uintptr_t call = CallSiteOf(value, f.PublicAddr);
          if (call) f.Addr = call;
        }
        if (map->IsValid()) {
          if (minDebugInfos && !map->MinDebugInfo().empty()) {
            std::string entry = f.ModuleName + "|" + map->MinDebugInfo();
            if (std::find(minDebugInfos->begin(), minDebugInfos->end(), entry) ==
                minDebugInfos->end())
              minDebugInfos->push_back(entry);
          }
          f.UnitName = FileNameOnly(map->FindSegment(true, f.Addr).Unit_);
          f.Line = std::max(0, map->FindLine(f.Addr));
          if (f.Line > 0 && options.showRelativeLines && f.PublicAddr) {
            int start = std::max(0, map->FindLine(f.PublicAddr));
            if (start > 0) {
              f.PublicLine = f.Line;  // absolute
              f.Line -= start;
            }
          }
        }
      } else {
        f.ModuleName = "???";
      }
    } catch (...) {
      f.ModuleName = f.ModuleName.empty() ? "???" : f.ModuleName;
    }
    out.push_back(std::move(f));
  }
  return out;
}

void RemoveRecursion(std::vector<uintptr_t>& a) {
  // Sweep from the outermost end toward the innermost, as often as one sweep removes any.
  std::vector<bool> gone(a.size(), false);
  bool removed = true;
  while (removed) {
    removed = false;
    for (size_t x = 0; x < a.size(); ++x) {
      if (gone[x]) continue;
      // Look toward older frames (higher index) for the same address.
      size_t i = x + 1;
      for (; i < a.size(); ++i) {
        if (gone[i]) continue;
        if (a[i] == a[x]) break;
      }
      if (i >= a.size()) continue;
      // The sequence from x up to i must repeat right after i.
      bool same = true;
      std::vector<size_t> seqX{x}, seqI{i};
      for (size_t k = x + 1; k < i; ++k)
        if (!gone[k]) seqX.push_back(k);
      for (size_t k = i + 1; k < a.size() && seqI.size() < seqX.size(); ++k)
        if (!gone[k]) seqI.push_back(k);
      if (seqI.size() < seqX.size()) continue;
      for (size_t k = 0; k < seqX.size() && same; ++k) same = a[seqX[k]] == a[seqI[k]];
      if (!same) continue;
      for (size_t k : seqX) gone[k] = true;
      removed = true;
    }
  }
  std::vector<uintptr_t> kept;
  for (size_t k = 0; k < a.size(); ++k)
    if (!gone[k]) kept.push_back(a[k]);
  a = std::move(kept);
}

TStackTraceResult TraceStack(std::vector<uintptr_t> addresses, bool topIsInstruction,
                             const TStackTraceOptions& options) {
  try {
    if (!options.rawTrace && addresses.size() > 1) {
      // The innermost frame stays where it is.
      std::vector<uintptr_t> rest(addresses.begin() + 1, addresses.end());
      RemoveRecursion(rest);
      rest.insert(rest.begin(), addresses.front());
      addresses = std::move(rest);
    }
    if (options.creatorAddr && !addresses.empty()) {
      addresses.push_back(options.creatorAddr);
      TStackTraceOptions withCreator = options;
      withCreator.creatorAddr = 0;
      withCreator.hasCreatorFrame = true;
      withCreator.rawTrace = true;  // recursion is already gone
      return TraceStack(std::move(addresses), topIsInstruction, withCreator);
    }
    std::vector<std::string> minDebugInfos;
    TStackTraceResult r = ComposeStackText(
        AttributeFrames(addresses, topIsInstruction, options, &minDebugInfos), options);
    r.minDebugInfos = std::move(minDebugInfos);
    return r;
  } catch (...) {
    TStackTraceResult r;
    r.text = InternalErrorText("TraceStack", options.showRelativeAddrs, options.showRelativeLines,
                               options.exceptAddr);
    return r;
  }
}

// ---------------------------------------------------------------------------------------
// Capturing.

namespace {

struct UnwindState {
  uintptr_t* buffer;
  size_t capacity;
  size_t skip;
  size_t count;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg) {
  auto* s = static_cast<UnwindState*>(arg);
  int beforeInsn = 0;
  uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInsn);
  if (ip == 0) return _URC_END_OF_STACK;
  if (s->skip > 0) {
    --s->skip;
    return _URC_NO_REASON;
  }
  if (s->count >= s->capacity) return _URC_END_OF_STACK;
  s->buffer[s->count++] = ip;
  return _URC_NO_REASON;
}

// The unwinder registers its frame tables and may allocate on first use; do that at load,
// never first inside a signal handler.
struct WarmUp {
  WarmUp() {
    uintptr_t frames[4];
    CaptureReturnAddresses(frames, 4, 0);
  }
} gWarmUp;

// Throws recorded by the interposer, per thread: the thrown object and the return addresses
// of the throw, so that a handler can show where its exception came from.
struct ThrowRecord {
  const void* object = nullptr;
  size_t count = 0;
  uintptr_t frames[64];
};
constexpr size_t kThrowRecords = 4;
thread_local ThrowRecord tThrows[kThrowRecords];
thread_local size_t tNextThrow = 0;
thread_local uint64_t tThrowCount = 0;

// The newest record of the object: its memory is reused by later exceptions.
const ThrowRecord* FindThrow(const void* object) {
  if (!object) return nullptr;
  for (size_t k = 1; k <= kThrowRecords; ++k) {
    const ThrowRecord& r = tThrows[(tNextThrow + kThrowRecords - k) % kThrowRecords];
    if (r.object == object && r.count > 0) return &r;
  }
  return nullptr;
}

using CxaThrow = void (*)(void*, void*, void (*)(void*));

extern "C" const void* _Unwind_Find_FDE(void* pc, void* bases);

}  // namespace

__attribute__((noinline)) size_t CaptureReturnAddresses(uintptr_t* buffer, size_t capacity,
                                                        size_t skip) {
  UnwindState s{buffer, capacity, skip + 1, 0};
  _Unwind_Backtrace(CollectFrame, &s);
  return s.count;
}

uint64_t RecordedThrowCount() { return tThrowCount; }

bool RecordedThrowFrames(const void* thrownObject, std::vector<uintptr_t>& frames) {
  const ThrowRecord* r = FindThrow(thrownObject);
  if (!r) return false;
  frames.assign(r->frames, r->frames + r->count);
  return true;
}

void ForgetRecordedThrows() {
  for (ThrowRecord& r : tThrows) {
    r.object = nullptr;
    r.count = 0;
  }
}

const void* CurrentExceptionObject() {
  std::exception_ptr p = std::current_exception();
  if (!p) return nullptr;
  // libstdc++ keeps the thrown object's address as the exception_ptr's only member.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  const void* object = nullptr;
  std::memcpy(&object, &p, sizeof object);
  return object;
}

bool CurrentThreadStackBounds(uintptr_t& low, uintptr_t& high) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void* addr = nullptr;
  size_t size = 0;
  bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!ok) return false;
  low = reinterpret_cast<uintptr_t>(addr);
  high = low + size;
  return true;
}

namespace {

// Whether the unwinder has tables for a return address. A walk whose last frame has none was
// cut short (a smashed stack, or code without unwind tables); every regular walk ends in a
// frame that has them (_start, the thread start).
bool HasUnwindInfo(uintptr_t returnAddress) {
  void* bases[3] = {};
  return _Unwind_Find_FDE(reinterpret_cast<void*>(returnAddress - 1), bases) != nullptr;
}

}  // namespace

bool UnwinderStoppedEarly(const uintptr_t* returnAddresses, size_t count, size_t capacity) {
  return count == 0 || (count < capacity && !HasUnwindInfo(returnAddresses[count - 1]));
}

namespace {

// The frames of the calling thread, innermost first; skip counts the caller's own frames.
__attribute__((noinline)) std::vector<uintptr_t> LiveFrames(size_t skip, bool& scanned) {
  uintptr_t frames[128];
  size_t n = CaptureReturnAddresses(frames, 128, skip + 1);
  scanned = false;
  if (n <= 1 || UnwinderStoppedEarly(frames, n, 128)) {
    uintptr_t low = 0, high = 0;
    if (CurrentThreadStackBounds(low, high)) {
      uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
      std::vector<uintptr_t> chain =
          ScanStackForCallChain(std::max(low, sp), high, n > 0 ? frames[n - 1] : 0);
      if (chain.size() > 1) {
        scanned = true;
        chain.insert(chain.begin(), frames, frames + (n > 0 ? n - 1 : 0));
        return chain;
      }
    }
  }
  return std::vector<uintptr_t>(frames, frames + n);
}

}  // namespace

__attribute__((noinline)) TStackTraceResult CurrentThreadStack(const TStackTraceOptions& options,
                                                               size_t skip) {
  try {
    const ThrowRecord* thrown = FindThrow(CurrentExceptionObject());
    if (thrown) {
      std::vector<uintptr_t> frames(thrown->frames, thrown->frames + thrown->count);
      return TraceStack(std::move(frames), false, options);
    }
    bool scanned = false;
    std::vector<uintptr_t> frames = LiveFrames(skip + 1, scanned);
    TStackTraceResult r = TraceStack(std::move(frames), false, options);
    r.scanned = scanned;
    return r;
  } catch (...) {
    TStackTraceResult r;
    r.text = InternalErrorText("CurrentThreadStack", options.showRelativeAddrs,
                               options.showRelativeLines, options.exceptAddr);
    return r;
  }
}

__attribute__((noinline)) std::string CurrentThreadStackText(bool hideUglyItems,
                                                             bool showRelativeAddrs,
                                                             bool showRelativeLines) {
  TStackTraceOptions options;
  options.hideUglyItems = hideUglyItems;
  options.showRelativeAddrs = showRelativeAddrs;
  options.showRelativeLines = showRelativeLines;
  return CurrentThreadStack(options, 1).text;
}

std::string StackAddrText(uintptr_t address, bool showRelativeAddr, bool showRelativeLine) {
  std::string out = AddressText(address);
  TAddressSymbol info;
  bool ok = false;
  try {
    // 0 is no address (a thread with no exception), not the caller's own place.
    ok = address != 0 && AddressSymbolInfo(address, info);
  } catch (...) {
  }
  if (!ok) {
    if (showRelativeAddr) out += " +0";
    return out + " ???";
  }
  if (showRelativeAddr)
    out += " +" + IntToHexText(info.functionStart && info.functionStart <= address
                                   ? address - info.functionStart
                                   : 0);
  out += " " + FileNameOnly(info.module) + " " + FileNameOnly(info.unit) + " ";
  if (info.line > 0) out += std::to_string(info.line) + " ";
  if (showRelativeLine) {
    int start = 0;
    if (info.functionStart) {
      auto map = GetModuleMapFile(info.functionStart);
      start = std::max(0, map->FindLine(info.functionStart));
    }
    out += "+" + std::to_string(info.line - start) + " ";
  }
  return out + info.function;
}

std::string InternalErrorText(const std::string& name, bool showRelativeAddr, bool showRelativeLine,
                              uintptr_t originalAddr) {
  std::string out = ">> internal error in " + name;
  try {
    const ThrowRecord* thrown = FindThrow(CurrentExceptionObject());
    if (thrown && thrown->count > 0) {
      uintptr_t site = CallSiteOf(thrown->frames[0]);
      out += ":\r\n" +
             StackAddrText(site ? site : thrown->frames[0], showRelativeAddr, showRelativeLine);
    }
    if (originalAddr)
      out += "\r\n>> original exception location: \r\n" +
             StackAddrText(originalAddr, showRelativeAddr, showRelativeLine);
  } catch (...) {
  }
  return out;
}

}  // namespace zr

// Every throw passes here first: record the thrower's return addresses for the handler,
// then hand over to the runtime's own routine (or the sanitizer's in front of it).
extern "C" void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
  using namespace zr;
  static std::atomic<void*> next{nullptr};
  const auto real = reinterpret_cast<CxaThrow>(NextDefinition(next, "__cxa_throw"));
  for (ThrowRecord& old : tThrows)
    if (old.object == object) old.object = nullptr;
  ThrowRecord& r = tThrows[tNextThrow % kThrowRecords];
  tNextThrow = (tNextThrow + 1) % kThrowRecords;
  r.object = object;
  r.count = CaptureReturnAddresses(r.frames, 64, 1);
  ++tThrowCount;
  if (!real) std::abort();
  real(object, type, destructor);
  __builtin_unreachable();
}
