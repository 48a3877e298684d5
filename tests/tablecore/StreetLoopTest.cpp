#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablecore/StreetLoop.h"

namespace zr {
namespace {

// A table whose rounds leave the scripted numbers of players in, writing each step as
// "deal<kind>/<left>", "bet" and "end"; it closes (answers false) at the step named StopAt.
class ScriptTable final : public IStreetTable {
 public:
  std::vector<int> Left;  // after each round
  std::string StopAt;
  std::string Steps;

  bool DealStreet(const TStreet& street, int left) override {
    static const char* kinds[] = {"first", "up", "seventh", "flop", "turn", "river"};
    return Step(std::string("deal") + kinds[street.Kind] + std::to_string(street.Number) + "/" +
                std::to_string(left));
  }
  int BetStreet(const TStreet&) override {
    Step("bet");
    return round_ < Left.size() ? Left[round_++] : 2;
  }
  bool EndStreet(const TStreet&) override { return Step("end"); }

 private:
  size_t round_ = 0;
  bool Step(const std::string& word) {
    Steps += (Steps.empty() ? "" : " ") + word;
    return word != StopAt;
  }
};

TEST(StreetLoopTest, StreetsUntilOnePlayerIsLeft) {
  struct Case {
    const char* name;
    const char* game;
    std::vector<int> left;
    const char* stopAt;
    const char* steps;
    bool showdown;
  };
  const std::vector<Case> cases = {
      {"hold'em to the river",
       "No Limit Hold'em",
       {3, 3, 2, 2},
       "",
       "dealfirst3/0 bet end dealflop3/3 bet end dealturn3/3 bet end dealriver3/2 bet end",
       true},
      {"everybody folds to the blind: no flop",
       "No Limit Hold'em",
       {1},
       "",
       "dealfirst3/0 bet end",
       true},
      {"won on the turn: no river",
       "Pot Limit Omaha Hi-Lo",
       {4, 2, 1},
       "",
       "dealfirst3/0 bet end dealflop3/4 bet end dealturn3/2 bet end",
       true},
      {"stud: third to seventh street",
       "Limit Stud Hi-Lo",
       {5, 4, 3, 2, 2},
       "",
       "dealfirst3/0 bet end dealup4/5 bet end dealup5/4 bet end dealup6/3 bet end "
       "dealseventh7/2 bet end",
       true},
      {"razz won on fifth street",
       "Limit Razz",
       {3, 1},
       "",
       "dealfirst3/0 bet end dealup4/3 bet end",
       true},
      {"the table closes while the first street waits",
       "No Limit Hold'em",
       {},
       "dealfirst3/0",
       "dealfirst3/0",
       false},
      {"the table closes after the first round",
       "No Limit Hold'em",
       {3, 3},
       "end",
       "dealfirst3/0 bet end",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptTable table;
    table.Left = c.left;
    table.StopAt = c.stopAt;
    EXPECT_EQ(PlayStreets(table, ParseGameName(c.game)), c.showdown);
    EXPECT_EQ(table.Steps, c.steps);
  }
}

}  // namespace
}  // namespace zr
