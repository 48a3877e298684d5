#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ClientLogGate.h"

namespace zr {
namespace {

TEST(ClientLogGateTest, NamesAreCutWithoutSplittingACharacter) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"short", "Table 1", "Table 1"},
      {"exactly the limit", std::string(kClientLogNameBytes, 'a'),
       std::string(kClientLogNameBytes, 'a')},
      {"one byte over", std::string(kClientLogNameBytes + 1, 'a'),
       std::string(kClientLogNameBytes, 'a') + "..."},
      {"a character across the limit", std::string(kClientLogNameBytes - 1, 'a') + euro + "b",
       std::string(kClientLogNameBytes - 1, 'a') + "..."},
      {"a character ending at the limit", std::string(kClientLogNameBytes - 3, 'a') + euro + "b",
       std::string(kClientLogNameBytes - 3, 'a') + euro + "..."},
  };
  for (const Case& k : cases) EXPECT_EQ(ClientLogName(k.in), k.out) << k.name;
}

}  // namespace
}  // namespace zr
