#include "crash/StackTrace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "crash/CrashTestSupport.h"
#include "crash/CrashText.h"
#include "crash/CrashZip.h"
#include "crash/Modules.h"

namespace zr {
namespace {

// The three levels are defined innermost first, so their lines rise from the top line of a
// stack text downward.
__attribute__((noinline)) std::string LevelThree() {
  std::string text = CurrentThreadStackText();
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return text;
}
__attribute__((noinline)) std::string LevelTwo() {
  std::string text = LevelThree();
  asm volatile("" ::: "memory");
  return text;
}
__attribute__((noinline)) std::string LevelOne() {
  std::string text = LevelTwo();
  asm volatile("" ::: "memory");
  return text;
}

__attribute__((noinline)) void ThrowDeep() {
  asm volatile("" ::: "memory");
  throw std::runtime_error("deep");
}
__attribute__((noinline)) void ThrowMiddle() {
  ThrowDeep();
  asm volatile("" ::: "memory");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The line number shown in a stack line of this file, 0 when the line is not of this file.
int LineOfThisFile(const std::string& line) {
  std::istringstream in(line);
  std::string addr, module, unit;
  int number = 0;
  in >> addr >> module >> unit >> number;
  return unit == "StackTraceTest.cpp" ? number : 0;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& function) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(function) != std::string::npos) return i;
  return SIZE_MAX;
}

TFrameRecord Frame(uintptr_t addr, const char* module, const char* unit, int line,
                   const char* function, uintptr_t start, int publicLine = 0) {
  TFrameRecord f;
  f.Addr = addr;
  f.ModuleName = module;
  f.UnitName = unit;
  f.Line = line;
  f.PublicName = function;
  f.PublicAddr = start;
  f.PublicLine = publicLine;
  return f;
}

TEST(StackTraceTest, TextLayerOverSyntheticFrames) {
  TStackTraceOptions plain;
  TStackTraceOptions report;
  report.showRelativeAddrs = true;
  report.showRelativeLines = true;
  TStackTraceOptions hide;
  hide.hideUglyItems = true;

  std::vector<TFrameRecord> three = {
      Frame(0x401010, "prog", "a.cpp", 12, "Inner", 0x401000),
      Frame(0x402020, "prog", "bb.cpp", 345, "Middle", 0x402000),
      Frame(0x7f0000001000, "libc.so.6", "", 0, "start", 0x7f0000000f00),
  };
  three[0].TopItem = true;
  struct Case {
    const char* name;
    std::vector<TFrameRecord> frames;
    TStackTraceOptions options;
    const char* text;
  };
  std::vector<TFrameRecord> relative = {
      Frame(0x401010, "prog", "a.cpp", 0, "Inner", 0x401000, 12),
      Frame(0x402120, "prog", "bb.cpp", 3, "Middle", 0x402000, 345),
  };
  relative[0].TopItem = true;
  std::vector<TFrameRecord> noSymbols = {Frame(0x401010, "prog", "", 0, "", 0),
                                         Frame(0x402020, "prog", "", 0, "", 0)};
  noSymbols[0].TopItem = true;
  std::vector<TFrameRecord> repeated = {
      Frame(0x401010, "prog", "a.cpp", 12, "Inner", 0x401000),
      Frame(0x402020, "prog", "a.cpp", 20, "Middle", 0x402000),
      Frame(0x402020, "prog", "a.cpp", 20, "Middle", 0x402000),
  };
  repeated[0].TopItem = true;
  TStackTraceOptions creator = hide;
  creator.hasCreatorFrame = true;
  std::vector<TFrameRecord> created = {Frame(0x401010, "prog", "a.cpp", 12, "Inner", 0x401000),
                                       Frame(0x402020, "prog", "", 0, "", 0),
                                       Frame(0x403030, "prog", "", 0, "", 0)};
  created[0].TopItem = true;
  const Case cases[] = {
      {"the creator frame stays without a function", created, creator,
       "0000000000401010 prog a.cpp 12 Inner\r\n"
       "0000000000403030 prog          "},
      {"columns padded to the widest name plus one", three, plain,
       "0000000000401010 prog      a.cpp   12 Inner\r\n"
       "0000000000402020 prog      bb.cpp 345 Middle\r\n"
       "00007f0000001000 libc.so.6            start"},
      {"ugly items hidden, the top item stays", three, hide,
       "0000000000401010 prog a.cpp   12 Inner\r\n"
       "0000000000402020 prog bb.cpp 345 Middle"},
      {"relative addresses and lines, +0 on the first line", relative, report,
       "0000000000401010 +010 prog a.cpp   12 +0 Inner\r\n"
       "0000000000402120 +120 prog bb.cpp 345 +3 Middle"},
      {"frames without symbols: only the top item", noSymbols, plain, "0000000000401010 prog  "},
      {"equal consecutive addresses give one line", repeated, plain,
       "0000000000401010 prog a.cpp 12 Inner\r\n"
       "0000000000402020 prog a.cpp 20 Middle"},
  };
  for (const Case& c : cases) {
    TStackTraceResult r = ComposeStackText(c.frames, c.options);
    EXPECT_EQ(r.text, c.text) << c.name;
  }

  TStackTraceResult rel = ComposeStackText(relative, report);
  ASSERT_EQ(rel.trace.size(), 2u);
  EXPECT_EQ(rel.trace[0].relAddr, 0x10u);
  EXPECT_EQ(rel.trace[0].Line, 12);
  EXPECT_EQ(rel.trace[0].relLine, 0);
  EXPECT_EQ(rel.trace[1].relLine, 3);
  EXPECT_TRUE(rel.anyLineNumbers) << "the second frame has a relative line above 0";
  EXPECT_FALSE(ComposeStackText({relative[0]}, report).anyLineNumbers)
      << "a call on the function's first line counts no line";
  EXPECT_EQ(rel.functionStart, 0x401000u);
  EXPECT_EQ(rel.functionAddr, 0x401010u);
}

// The checksums by hand: the offset as the starting value, then the lower-cased names as
// UTF-16; frames without a function give their offset in the module.
TEST(StackTraceTest, ChecksumsByHand) {
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  auto crc = [](uint32_t start, const std::string& bytes) {
    return AddToCrc32(start, bytes.data(), static_cast<ptrdiff_t>(bytes.size()));
  };
  std::vector<TFrameRecord> frames = {Frame(0x401010, "Prog", "A.cpp", 12, "Inner", 0x401000),
                                      Frame(0x555555602020, "prog", "", 0, "", 0)};
  frames[0].TopItem = true;
  frames[1].ModuleBase = 0x555555600000;
  frames[1].PublicName = "";
  TStackTraceOptions plain;
  TStackTraceResult r = ComposeStackText(frames, plain);
  uint32_t first = crc(crc(crc(0x10, utf16("prog")), utf16("a.cpp")), utf16("inner"));
  EXPECT_EQ(r.crc1, first);
  // The second frame is not shown (no function), so crc2 covers the first alone.
  EXPECT_EQ(r.crc2, first);

  frames[1].PublicName = "Outer";  // shown, but with no function start
  r = ComposeStackText(frames, plain);
  uint32_t second = 0x2020;
  uint8_t le[4] = {0x20, 0x20, 0, 0};
  EXPECT_EQ(r.crc2, AddToCrc32(first, le, 4));
  (void)second;
  EXPECT_TRUE(r.anyLineNumbers);

  // Shifting the whole stack (another load address) keeps both values.
  for (TFrameRecord& f : frames) {
    f.Addr += 0x10000;
    if (f.PublicAddr) f.PublicAddr += 0x10000;
    if (f.ModuleBase) f.ModuleBase += 0x10000;
  }
  TStackTraceResult moved = ComposeStackText(frames, plain);
  EXPECT_EQ(moved.crc1, r.crc1);
  EXPECT_EQ(moved.crc2, r.crc2);
}

TEST(StackTraceTest, RecursionKeepsOneRepetition) {
  struct Case {
    const char* name;
    std::vector<uintptr_t> in, out;
  };
  const Case cases[] = {
      {"three addresses four times", {9, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 8}, {9, 1, 2, 3, 8}},
      {"one address repeated", {5, 5, 5, 6}, {5, 6}},
      {"no repetition", {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"a repeat that is not a sequence", {1, 2, 1, 3}, {1, 2, 1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<uintptr_t> a = c.in;
    RemoveRecursion(a);
    EXPECT_EQ(a, c.out) << c.name;
  }
}

TEST(StackTraceTest, LiveStackNamesThreeLevelsInOrder) {
  std::string text = LevelOne();
  std::vector<std::string> lines = Lines(text);
  size_t three = IndexOf(lines, "LevelThree"), two = IndexOf(lines, "LevelTwo"),
         one = IndexOf(lines, "LevelOne");
  ASSERT_EQ(three, 0u) << text;
  ASSERT_EQ(two, 1u) << text;
  ASSERT_EQ(one, 2u) << text;
  int l3 = LineOfThisFile(lines[0]), l2 = LineOfThisFile(lines[1]), l1 = LineOfThisFile(lines[2]);
  EXPECT_GT(l3, 0) << text;
  EXPECT_LT(l3, l2) << text;
  EXPECT_LT(l2, l1) << text;
  EXPECT_NE(text.find("crash_tests"), std::string::npos) << "the module column";
  EXPECT_NE(IndexOf(lines, "LiveStackNamesThreeLevelsInOrder"), SIZE_MAX) << text;
}

TEST(StackTraceTest, InsideACatchTheThrowerComesFirst) {
  std::string inside, outside;
  try {
    ThrowMiddle();
  } catch (const std::exception&) {
    inside = CurrentThreadStackText();
  }
  outside = CurrentThreadStackText();
  std::vector<std::string> lines = Lines(inside);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("ThrowDeep"), std::string::npos) << inside;
  EXPECT_EQ(IndexOf(lines, "ThrowMiddle"), 1u) << inside;
  EXPECT_EQ(Lines(outside)[0].find("ThrowDeep"), std::string::npos) << outside;
  EXPECT_NE(Lines(outside)[0].find("InsideACatchTheThrowerComesFirst"), std::string::npos)
      << outside;
}

TEST(StackTraceTest, LibraryThrowsAreSeenByTheInterposer) {
  uint64_t before = RecordedThrowCount();
  std::string text;
  try {
    std::vector<int> empty;
    (void)empty.at(1);
  } catch (const std::out_of_range&) {
    text = CurrentThreadStackText();
  }
  EXPECT_EQ(RecordedThrowCount(), before + 1);
  std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  // The library's throw helper comes first. Its throwing part lies in a cold section that
  // only the library's exported symbols cover, hence the prefix.
  EXPECT_NE(lines[0].find("libstdc++"), std::string::npos) << text;
  EXPECT_NE(lines[0].find("__throw_out_of_range"), std::string::npos) << text;
  // Then the vector's range check (inlined into the test when optimised) and the test.
  EXPECT_LE(IndexOf(lines, "LibraryThrowsAreSeenByTheInterposer"), 3u) << text;
}

TEST(StackTraceTest, AddressLinesAndInternalErrors) {
  uintptr_t inside = reinterpret_cast<uintptr_t>(&LevelThree) + 4;
  std::string line = StackAddrText(inside, true, false);
  EXPECT_EQ(line.rfind(crash::AddressText(inside) + " +4 crash_tests StackTraceTest.cpp ", 0), 0u)
      << line;
  EXPECT_NE(line.find("LevelThree"), std::string::npos) << line;
  EXPECT_EQ(StackAddrText(0x10, true, false), crash::AddressText(0x10) + " +0 ???");
  EXPECT_EQ(StackAddrText(0, true, true), crash::AddressText(0) + " +0 ???");

  EXPECT_EQ(InternalErrorText("ComposeResult", false, false), ">> internal error in ComposeResult");
  try {
    ThrowDeep();
  } catch (...) {
    std::string text = InternalErrorText("ComposeResult", false, false);
    EXPECT_EQ(text.rfind(">> internal error in ComposeResult:\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("ThrowDeep"), std::string::npos) << text;
    // A walk for an exception names the exception's own place after its internal error.
    text = InternalErrorText("TraceStack", true, false, inside);
    EXPECT_EQ(text.rfind(">> internal error in TraceStack:\r\n", 0), 0u) << text;
    const std::string tail =
        "\r\n>> original exception location: \r\n" + StackAddrText(inside, true, false);
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  }
  EXPECT_EQ(InternalErrorText("TraceStack", false, false, inside),
            ">> internal error in TraceStack\r\n>> original exception location: \r\n" +
                StackAddrText(inside, false, false));
}

// Every frame of a live stack in this program is shown at a call instruction, as objdump
// reads the program.
TEST(StackTraceTest, ShownAddressesAreCallInstructions) {
  TStackTraceOptions options;
  TStackTraceResult r = CurrentThreadStack(options);
  TModuleImage self;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&Lines), self));
  size_t checked = 0;
  for (const TStackItem& item : r.trace) {
    if (item.Addr < self.codeStart || item.Addr >= self.codeEnd) continue;
    char range[96];
    uintptr_t at = item.Addr - self.bias;
    snprintf(range, sizeof range, "--start-address=0x%lx --stop-address=0x%lx",
             static_cast<unsigned long>(at), static_cast<unsigned long>(at + 16));
    std::string out = crashtest::RunCommand("objdump -d -w --no-show-raw-insn " +
                                            std::string(range) + " '" + self.path + "'")
                          .output;
    size_t first = out.find(":\t");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.compare(first + 2, 4, "call"), 0) << item.FunctionName << "\n" << out;
    ++checked;
  }
  EXPECT_GE(checked, 3u);
}

#if defined(__x86_64__)
// Calls fn(arg) through a routine without unwind tables, so the unwinder stops there.
extern "C" std::string* zr_call_without_unwind_info(std::string* (*fn)(std::string*),
                                                    std::string* arg);
asm(R"(
  .text
  .globl zr_call_without_unwind_info
  .type zr_call_without_unwind_info, @function
zr_call_without_unwind_info:
  push %rbp
  mov %rsp, %rbp
  mov %rdi, %rax
  mov %rsi, %rdi
  call *%rax
  pop %rbp
  ret
  .size zr_call_without_unwind_info, .-zr_call_without_unwind_info
)");

__attribute__((noinline)) std::string* ScanInner(std::string* out) {
  TStackTraceOptions options;
  TStackTraceResult r = CurrentThreadStack(options);
  *out = r.scanned ? r.text : "(not scanned) " + r.text;
  asm volatile("" ::: "memory");
  return out;
}
__attribute__((noinline)) std::string ScanLevelThree() {
  std::string text;
  zr_call_without_unwind_info(&ScanInner, &text);
  asm volatile("" ::: "memory");
  return text;
}
__attribute__((noinline)) std::string ScanLevelTwo() {
  std::string text = ScanLevelThree();
  asm volatile("" ::: "memory");
  return text;
}
__attribute__((noinline)) std::string ScanLevelOne() {
  std::string text = ScanLevelTwo();
  asm volatile("" ::: "memory");
  return text;
}

TEST(StackTraceTest, FallbackScanFindsTheChainTheUnwinderCannot) {
  std::string text = ScanLevelOne();
  ASSERT_EQ(text.rfind("(not scanned)", 0), std::string::npos) << text;
  std::vector<std::string> lines = Lines(text);
  size_t three = IndexOf(lines, "ScanLevelThree"), two = IndexOf(lines, "ScanLevelTwo"),
         one = IndexOf(lines, "ScanLevelOne"), test = IndexOf(lines, "FallbackScanFinds");
  ASSERT_NE(three, SIZE_MAX) << text;
  EXPECT_EQ(two, three + 1) << text;
  EXPECT_EQ(one, two + 1) << text;
  EXPECT_EQ(test, one + 1) << "no stale words between the frames\n" << text;
  EXPECT_LT(LineOfThisFile(lines[three]), LineOfThisFile(lines[two])) << text;
}
#endif

}  // namespace
}  // namespace zr
