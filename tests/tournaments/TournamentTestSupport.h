#pragma once
// Fixture for tournament tests: the account fixture's private data folder and log
// recorders, and an empty tournament registry before and after each test.
#include <gtest/gtest.h>

#include <string>

#include "accounts/AccountTestSupport.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr::test {

class TournamentTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    FreeTournaments();
  }

  void TearDown() override {
    FreeTournaments();
    std::string cmd, key;
    while (TournamentsGUIQueue().QueueNext(cmd, key)) {
    }
    // The log's writer thread would otherwise still be naming itself while a short test's
    // process exits; later lines are written directly.
    LogData().Stop();
    AccountsTest::TearDown();
  }

  // Settings at their defaults with a name (valid as they stand).
  static void Defaults(TTrnySettings& s, const std::string& name) {
    s.ResetDefaults();
    s.GameID.Value = name;
  }

  // A tournament with the row defaults plus changes, filed in TournamentList.
  TTournamentPtr NewTournament(const std::string& name) {
    TTrnySettings s;
    Defaults(s, name);
    TTournamentPtr t = TTournament::Create(name, "");
    s.SaveTo(*t);
    EXPECT_TRUE(TournamentList().AddKeyObject(name, t));
    return t;
  }
};

}  // namespace zr::test
