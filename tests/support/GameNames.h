#pragma once
// The 44 game names with what each table engine reads from them, written out family by
// family so the expectations do not come from the code under test.
#include <string>
#include <vector>

namespace zr::test {

struct GameFacts {
  std::string name;
  std::string flags;  // s stud family, r razz, h hi-lo, H hold'em, 6 six-plus, o omaha
                      // family, c courchevel, l fixed limit, C cap limit
  std::string shortType;
  std::string shortLimit;
  int holeCards;
  bool Has(char flag) const { return flags.find(flag) != std::string::npos; }
};

// In catalogue order.
inline std::vector<GameFacts> AllGames() {
  std::vector<GameFacts> g;
  struct Limit {
    const char* prefix;
    const char* flag;
    const char* shortLimit;
  };
  const Limit all[] = {{"Limit ", "l", "fixed"},
                       {"Pot Limit ", "", "pot"},
                       {"No Limit ", "", "no"},
                       {"Cap Limit ", "C", "cap"}};
  struct Family {
    const char* name;
    const char* flags;
    const char* shortType;
    int hole;
    bool fixedLimit;
  };
  const Family families[] = {
      {"Hold'em", "H", "holdem", 4, true},     {"6+Hold'em", "H6", "holdem", 4, false},
      {"Omaha", "o", "omaha", 4, true},        {"Omaha Hi-Lo", "oh", "omaha", 4, true},
      {"Omaha-5", "o", "omaha5", 5, true},     {"Omaha-5 Hi-Lo", "oh", "omaha5", 5, true},
      {"Omaha-6", "o", "omaha6", 6, true},     {"Omaha-6 Hi-Lo", "oh", "omaha6", 6, true},
      {"Courchevel", "oc", "omaha5", 5, true}, {"Courchevel Hi-Lo", "och", "omaha5", 5, true},
  };
  for (const Family& f : families)
    for (const Limit& l : all) {
      if (!f.fixedLimit && std::string(l.flag) == "l") continue;
      g.push_back({std::string(l.prefix) + f.name, std::string(f.flags) + l.flag, f.shortType,
                   l.shortLimit, f.hole});
    }
  g.push_back({"Limit Razz", "srl", "razz", "fixed", 4});
  g.push_back({"Limit Stud", "sl", "stud", "fixed", 4});
  g.push_back({"Limit Stud Hi-Lo", "shl", "stud", "fixed", 4});
  // A mixed table without a list plays its own name: no family at all.
  g.push_back({"Mixed", "", "error", "", 4});
  g.push_back({"Mixed Choice", "", "error", "", 4});
  return g;
}

}  // namespace zr::test
