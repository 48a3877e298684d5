#include "crash/FunctionListing.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crash/CrashTestSupport.h"
#include "crash/CrashText.h"
#include "crash/Disasm.h"
#include "crash/Modules.h"

namespace zr {
namespace {

__attribute__((noinline)) int ListedFunction(const int* values, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    if (values[i] < 0) return -1;
    sum += values[i] * (i + 1);
  }
  asm volatile("" ::: "memory");
  return sum;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

uintptr_t Entry() { return reinterpret_cast<uintptr_t>(&ListedFunction); }

TEST(FunctionListingTest, ListingFollowsObjdumpWithLabels) {
  TFunctionInfo info;
  std::string text = ParseFunctionEx(Entry(), 0, true, 0, &info);
  ASSERT_TRUE(info.IsValid) << info.LastErrorStr;
  EXPECT_EQ(info.EntryPoint, Entry());
  std::vector<std::string> lines = Lines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("public "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("ListedFunction"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("  ; function entry point"), std::string::npos) << lines[0];

  // Instruction boundaries as objdump reads the program.
  TModuleImage self;
  ASSERT_TRUE(ModuleOfAddress(Entry(), self));
  char range[96];
  snprintf(range, sizeof range, "--start-address=0x%lx --stop-address=0x%lx",
           static_cast<unsigned long>(info.CodeBegin - self.bias),
           static_cast<unsigned long>(info.CodeBegin + info.CodeLen - self.bias));
  std::istringstream objdump(crashtest::RunCommand("objdump -d -w --no-show-raw-insn " +
                                                   std::string(range) + " '" + self.path + "'")
                                 .output);
  std::vector<uintptr_t> theirs;
  std::string line;
  while (std::getline(objdump, line)) {
    size_t colon = line.find(":\t");
    if (colon != std::string::npos && !line.empty() && line[0] == ' ')
      theirs.push_back(std::stoull(line.substr(0, colon), nullptr, 16) + self.bias);
  }
  EXPECT_EQ(info.Instructions, theirs);

  // Every instruction has its line, in order; jumps inside the function name their labels.
  size_t next = 0;
  for (const std::string& l : lines) {
    if (next < info.Instructions.size() &&
        l.rfind(CodeAddrHex(info.Instructions[next], true), 0) == 0 &&
        l.find(':') == std::string::npos)
      ++next;
  }
  EXPECT_EQ(next, info.Instructions.size()) << text;
  size_t labelJumps = 0;
  for (const std::string& l : lines) {
    size_t loc = l.rfind("loc_");
    if (loc == std::string::npos || l.back() == ':') continue;
    std::string label = l.substr(loc) + ":";
    bool defined = false;
    for (const std::string& other : lines)
      defined = defined || other.find(label) != std::string::npos;
    EXPECT_TRUE(defined) << label << "\n" << text;
    ++labelJumps;
  }
  EXPECT_GE(labelJumps, 1u) << text;
  EXPECT_NE(text.find("; ---------------------------------------------------------"),
            std::string::npos);
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");
}

TEST(FunctionListingTest, MarkerAndWindow) {
  TFunctionInfo info = ParseFunction(Entry());
  ASSERT_TRUE(info.IsValid);
  ASSERT_GT(info.Instructions.size(), 12u);
  uintptr_t mark = info.Instructions[info.Instructions.size() / 2];
  const size_t digits = CodeAddrHex(0, true).size();

  std::vector<std::string> all = Lines(ParseFunctionEx(Entry(), mark, true, 0));
  size_t marked = SIZE_MAX, count = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].size() > digits + 1 && all[i][digits + 1] == '>') {
      marked = i;
      ++count;
    }
  }
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(all[marked].rfind(CodeAddrHex(mark, true), 0), 0u) << all[marked];

  // A window of 3 lines either side, cut on both ends.
  std::vector<std::string> window = Lines(ParseFunctionEx(Entry(), mark, true, 3));
  ASSERT_GT(marked, 4u) << "the marked line lies beyond 3 * 12 / 10 lines";
  ASSERT_GT(all.size(), marked + 4);
  ASSERT_EQ(window.size(), 1u + 3 + 1 + 3 + 1);
  EXPECT_EQ(window.front(), "[...]");
  EXPECT_EQ(window.back(), "[...]");
  EXPECT_EQ(window[4], all[marked]);
  EXPECT_EQ(window[1], all[marked - 3]);

  // Close to the start nothing is cut in front.
  uintptr_t early = info.Instructions[1];
  std::vector<std::string> front = Lines(ParseFunctionEx(Entry(), early, true, 3));
  EXPECT_NE(front.front(), "[...]");
  EXPECT_EQ(front.back(), "[...]");
}

TEST(FunctionListingTest, FailsQuietlyOutsideFunctions) {
  TFunctionInfo info = ParseFunction(0x10);
  EXPECT_FALSE(info.IsValid);
  EXPECT_EQ(info.LastErrorNo, 87u);
  EXPECT_EQ(ParseFunctionEx(0x10, 0, true, 0), "");
}

}  // namespace
}  // namespace zr
