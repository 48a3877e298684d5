// Ring-game and tournament definition files: export, import back, creators.
#include <fstream>

#include "admin/AdminTestSupport.h"
#include "ring/RingGameSettings.h"
#include "ring/RingGames.h"
#include "tournaments/TournamentSettings.h"
#include "tournaments/Tournaments.h"

namespace zr::test {
namespace {

class GameFilesTest : public AdminTest {
 protected:
  void TearDown() override {
    RingGameList().Clear(true);
    TournamentList().Clear(true);
    AdminTest::TearDown();
  }
};

TEST_F(GameFilesTest, RingGamesRoundTripTakeTheImportersName) {
  {
    TRingSettings st;
    st.GameID.Value = "Oak";
    st.Creator.Value = "Someone";
    ASSERT_EQ(st.Validate(false), "");
    auto t = TRingGame::Create("Oak", "");
    st.SaveTo(*t);
    ASSERT_TRUE(RingGameList().AddKeyObject("Oak", t));
  }
  Console a;
  LoginAdministrator(a);
  a.Cmd("RingGamesExport", "\"File\":\"ring.txt\",\"Tables\":[\"Oak\",\"Elm\"]");
  EXPECT_EQ(Lines(a.Last()), "Ring game not found: Elm|Ring games exported: 1");
  a.Cmd("RingGamesImport", "\"File\":\"ring.txt\"");
  EXPECT_EQ(Lines(a.Last()),
            "Error importing \"Oak\": Ring game already exists|Ring Games imported: 0");
  RingGameList().Clear(true);
  AddProfileAccount("Rex", "Ring", "{\"ringImportButton\":\"ReadWrite\"}");
  Console c;
  LoginAccount(c, "Rex");
  c.Queued();
  c.Cmd("RingGamesImport", "\"File\":\"ring.txt\"");
  EXPECT_EQ(Lines(c.Last()), "Ring Games imported: 1");
  ZRHold<TRingGame> oak = RingGameList().GetKey<TRingGame>("Oak");
  ASSERT_TRUE(oak);
  EXPECT_EQ(oak->Creator(), "Rex");
  oak.Release();
  c.Cmd("TournamentsImport", "\"File\":\"ring.txt\"");
  EXPECT_EQ(Lines(c.Last()), "You do not have write access to the Import feature");
  a.Cmd("TournamentsImport", "\"File\":\"ring.txt\"");
  EXPECT_EQ(Lines(a.Last()), "Invalid Tournament import file");
}

TEST_F(GameFilesTest, TournamentsKeepTheFilesCreator) {
  {
    TTrnySettings st;
    st.GameID.Value = "Sunday";
    st.Creator.Value = "Someone";
    ASSERT_EQ(st.Validate(false), "");
    auto t = TTournament::Create("Sunday", "");
    st.SaveTo(*t);
    ASSERT_TRUE(TournamentList().AddKeyObject("Sunday", t));
  }
  Console a;
  LoginAdministrator(a);
  a.Cmd("TournamentsExport", "\"File\":\"trny.txt\",\"Tables\":[\"Sunday\"]");
  EXPECT_EQ(Lines(a.Last()), "Tournaments exported: 1");
  TournamentList().Clear(true);
  a.Cmd("TournamentsImport", "\"File\":\"trny.txt\"");
  EXPECT_EQ(Lines(a.Last()), "Tournaments imported: 1");
  ZRHold<TTournament> t = TournamentList().GetKey<TTournament>("Sunday");
  ASSERT_TRUE(t);
  TTrnySettings st;
  st.LoadFrom(*t);
  EXPECT_EQ(st.Creator.Value, "Someone");
}

}  // namespace
}  // namespace zr::test
