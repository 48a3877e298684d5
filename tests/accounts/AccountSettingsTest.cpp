#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "accounts/AccountSettings.h"
#include "accounts/AccountTestSupport.h"
#include "accounts/Accounts.h"
#include "foundation/Crc.h"
#include "foundation/DateText.h"
#include "foundation/LangSettings.h"
#include "platform/Clock.h"
#include "support/AccountAnswers.h"
#include "support/Amounts.h"

namespace zr::test {
namespace {

class AccountSettingsTest : public AccountsTest {
 protected:
  // A row set that passes both validation passes.
  void MakeValid(TAcctSettings& s) {
    s.Player.Value = "Valid_1";
    s.Email.Value = "a@b.c";
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir_ + "Avatars");
    std::ofstream(dir_ + "Avatars/" + name, std::ios::binary) << bytes;
  }
};

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x');

TEST_F(AccountSettingsTest, RowListsAndTypes) {
  TAcctSettings s;
  EXPECT_EQ(s.DBList.Count(), 42);
  EXPECT_EQ(s.GridList.Count(), 42);
  EXPECT_EQ(s.EditList.Count(), 43);
  EXPECT_EQ(s.APIList.Count(), 48);
  EXPECT_EQ(s.EditList.Items[6].first, "Password");
  EXPECT_EQ(s.APIList.Items[6].first, "PW");
  EXPECT_EQ(s.APIList.Items[7].first, "PWHash");
  EXPECT_EQ(s.APIList.Items[47].first, "SessionID");
  EXPECT_EQ(s.GridList.Find("online"), &s.LoggedIn);
  EXPECT_EQ(s.GridList.Find("AvIndex"), &s.Avatar);
  EXPECT_EQ(s.DBList.Find("Password"), nullptr);
  std::vector<std::string> names;
  for (const auto& [n, r] : s.DBList.Items) names.push_back(n);
  EXPECT_EQ(names, PlayersColumns());
  EXPECT_EQ(s.Balance.AdminKey, "acctBalance");
  EXPECT_TRUE(s.Logins.isNum());
  EXPECT_TRUE(s.Tickets.isStr());
  EXPECT_EQ(PropTypeName(ptStr), "ptStr");
  EXPECT_EQ(PropTypeName(ptAP), "ptAP");
  EXPECT_EQ(PropTypeName(14), "?");
  EXPECT_EQ(PropTypeName(-1), "?");
}

TEST_F(AccountSettingsTest, DefaultsTakenAtCreation) {
  VirtualClock clock(1767225600000LL + 90500);  // 2026-01-01 00:01:30.5 UTC
  ScopedClock scoped(clock);
  ScopedSetting start(vtBalanceStarting, "250");
  TAcctSettings s;
  SysVar(vtBalanceStarting).SetsValue("999");
  EXPECT_EQ(s.Balance.Value, "250");
  EXPECT_EQ(s.Balance2.Value, "0");
  EXPECT_EQ(s.LastReset.Value, FormatDateTimeText(16, Now()));
  EXPECT_EQ(s.LastReset.Value.size(), 16u);
  EXPECT_EQ(s.Gender.Value, "Unspecified");
  EXPECT_EQ(s.Avatar.Value, "1");
  s.Gender.Value = "Male";
  s.ResetDefaults();
  EXPECT_EQ(s.Gender.Value, "Unspecified");
}

TEST_F(AccountSettingsTest, ValidationMessages) {
  ScopedSetting nameMin(vtPlayerNameMin, "3");
  AddAccount("Other")->SetEmail("taken@example.com");
  WriteFile("ok.png", kPng);
  const std::string s100(100, 'c');
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    TAcctProp TAcctSettings::*row;
    std::string value;
    std::string message;
  };
  const Case cases[] = {
      {&TAcctSettings::Note, "a\nb", "Invalid line terminator character in Note"},
      {&TAcctSettings::Custom3, "x\r", "Invalid line terminator character in Custom3"},
      {&TAcctSettings::PasswordHash, "a\r\nb", "Invalid line terminator character in PasswordHash"},
      {&TAcctSettings::Player, "ab", "Player name must from 3 to 12 characters in length"},
      {&TAcctSettings::Player, "abcdefghijklm",
       "Player name must from 3 to 12 characters in length"},
      {&TAcctSettings::Player, "abcdefghijkl", ""},
      {&TAcctSettings::Player, "bad name",
       "Player name may only contain letters, numbers, dashes, and underscores"},
      {&TAcctSettings::Player, "Zoë-Ж_9", ""},
      {&TAcctSettings::Player, "sYsTeM", "sYsTeM is a reserved player name"},
      {&TAcctSettings::Player, "administrator",
       "Player name must from 3 to 12 characters in length"},
      {&TAcctSettings::Player, "Dealer", "Dealer is a reserved player name"},
      {&TAcctSettings::Title, std::string(15, 't'), ""},
      {&TAcctSettings::Title, std::string(16, 't'), "Title cannot exceed 15 characters in length"},
      {&TAcctSettings::Title, emoji + emoji + emoji + emoji + emoji + emoji + emoji + "t", ""},
      {&TAcctSettings::Title, emoji + emoji + emoji + emoji + emoji + emoji + emoji + emoji,
       "Title cannot exceed 15 characters in length"},
      {&TAcctSettings::Level, std::string(51, 'l'), "Level cannot exceed 50 characters in length"},
      {&TAcctSettings::Email, "", "Email address is invalid or incomplete"},
      {&TAcctSettings::Email, "a@b", "Email address is invalid or incomplete"},
      {&TAcctSettings::Email, "ab.c", "Email address is invalid or incomplete"},
      {&TAcctSettings::Email, "TAKEN@example.com", "Email address already used by another player"},
      {&TAcctSettings::Avatar, "65", "Avatar index must be from 0 to 64"},
      {&TAcctSettings::Avatar, "-1", "Avatar index must be from 0 to 64"},
      {&TAcctSettings::Avatar, "x", "Avatar index must be from 0 to 64"},
      {&TAcctSettings::Avatar, "0", "Must specify an avatar file when avatar index is 0"},
      {&TAcctSettings::AvatarFile, "missing.png", "Avatar file not found"},
      {&TAcctSettings::AvatarFile, "ok.png", ""},
      {&TAcctSettings::Custom2, s100 + "c", "Custom field 2 exceeds 100 character limit"},
      {&TAcctSettings::Custom5, s100, ""},
      {&TAcctSettings::Note, std::string(250, 'n'), ""},
      {&TAcctSettings::Note, std::string(251, 'n'), "Note exceeds 250 character limit"},
  };
  for (const Case& c : cases) {
    TAcctSettings s;
    MakeValid(s);
    (s.*c.row).Value = c.value;
    EXPECT_EQ(s.Validate1(true, true), c.message) << c.value;
  }
  {
    TAcctSettings s;
    MakeValid(s);
    s.Player.Value = "x y";
    EXPECT_EQ(s.Validate1(false, false), "") << "name checks only when asked";
    s.Player.Value = "Other";
    s.Email.Value = "taken@example.com";
    EXPECT_EQ(s.Validate1(true, true), "") << "the account's own address";
  }
  {
    ScopedSetting ascii(vtAllowUnicodeNames, "No");
    TAcctSettings s;
    MakeValid(s);
    s.Player.Value = "Zoë";
    EXPECT_EQ(s.Validate1(true, false),
              "Player name may only contain ASCII letters, numbers, dashes, and underscores");
  }

  const Case cases2[] = {
      {&TAcctSettings::Permissions, "a, ,b", ""},
      {&TAcctSettings::Permissions, "a, -b", "Permissions contains invalid token"},
      {&TAcctSettings::Tickets, "x y", "Tickets contains invalid token"},
      {&TAcctSettings::Balance, "abc", "Balance is not a valid number"},
      {&TAcctSettings::Balance, "-12.345", ""},
      {&TAcctSettings::Balance2, "", "Balance2 is not a valid number"},
      {&TAcctSettings::Logins, "-1", "Logins is not a valid number"},
      {&TAcctSettings::Logins, "1.5", "Logins is not a valid number"},
      {&TAcctSettings::FirstLogin, "9999-99-99 99:99",
       "First Login must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::LastLogin, "2025-13-01 00:00",
       "Last Login must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::LastReset, "", "Last Reset must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::LastReset2, "2025-01-01", "Last Reset2 must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::Suspend, "9999-99-99 99:99", ""},
      {&TAcctSettings::Suspend, "tomorrow", "Suspend date must in the form: YYYY-MM-DD HH:MM"},
      {&TAcctSettings::Chat, "9999-99-99 99:99", ""},
      {&TAcctSettings::Chat, "yes", "Chat date must in the form: YYYY-MM-DD HH:MM"},
  };
  for (const Case& c : cases2) {
    TAcctSettings s;
    MakeValid(s);
    (s.*c.row).Value = c.value;
    EXPECT_EQ(s.Validate2(), c.message) << c.value;
  }
}

TEST_F(AccountSettingsTest, SaveToConvertsRowsAndBalancesAgainstMaster) {
  auto a = AddAccount("Ann", C(40));
  a->SetModified(false);
  TAcctSettings s;
  s.LoadFrom(*a, false);
  s.Title.Value = "Changed";
  s.SaveTo(*a, false, "Console", "");
  EXPECT_EQ(a->Title(), "");
  EXPECT_FALSE(a->Modified()) << "no row marked: nothing copied";

  s.Gender.Value = "FEMALE";
  s.Chat.Value = "No";
  s.RealName.Value = "  " + std::string(60, 'r') + "  ";
  s.Balance.Value = "100";
  s.LastReset.Value = "";
  s.Logins.Value = "abc";
  s.ChipsAccept.Value = "maybe";
  s.ChipsTransfer.Value = "NO";
  s.Tickets.Value = "b, a";
  s.Email.Value = "  x@y.z ";
  s.SaveTo(*a, true, "Console", "edit");
  EXPECT_EQ(s.Gender.Value, "Female");
  EXPECT_EQ(a->Gender(), "Female");
  EXPECT_EQ(a->Chat(), "9999-99-99 99:99");
  EXPECT_EQ(s.Chat.Value, "9999-99-99 99:99");
  EXPECT_EQ(a->RealName(), std::string(50, 'r'));
  EXPECT_EQ(a->Balance(), C(100));
  EXPECT_EQ(HouseAccounts().MasterBalance(), -C(60));
  EXPECT_EQ(HouseAccounts().BooksTotal(true), C(40)) << "only what AddAccount loaded";
  EXPECT_EQ(a->LastReset(), "0000-00-00 00:00");
  EXPECT_EQ(a->Logins(), 0);
  EXPECT_TRUE(a->ChipsAccept());
  EXPECT_FALSE(a->ChipsTransfer());
  EXPECT_EQ(a->Tickets(), "a, b");
  EXPECT_EQ(a->Email(), "x@y.z");
  const auto ev = Events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0], "Account|Ann set balance 100 net +60 (Console: edit)");
  EXPECT_EQ(ev[1], "House|Master -60 balance -60 (Console Ann)");

  for (auto [in, out] : {std::pair{"f", "Unspecified"}, {"male", "Male"}, {"", "Unspecified"}}) {
    s.Gender.Value = in;
    s.Gender.canEdit = true;
    s.SaveTo(*a, false, "x", "");
    EXPECT_EQ(a->Gender(), out) << in;
  }
  s.Chat.Value = "yes";
  s.SaveTo(*a, true, "x", "");
  EXPECT_EQ(a->Chat(), "yes") << "only the exact words convert";
  s.Chat.Value = "Yes";
  s.SaveTo(*a, true, "x", "");
  EXPECT_EQ(a->Chat(), "0000-00-00 00:00");
}

// The doors that take account text from outside blank control characters in the free-text
// rows before validating: a line break there is no refusal and never reaches the record.
TEST_F(AccountSettingsTest, FreeTextHasControlsBlanked) {
  struct Case {
    TAcctProp TAcctSettings::*row;
    std::string sent, kept;
  } cases[] = {
      {&TAcctSettings::RealName, " Al\r\nFake: line\t", " Al  Fake: line "},
      {&TAcctSettings::Location, "Town\x01\x7F", "Town  "},
      {&TAcctSettings::Title, "Boss\n", "Boss "},
      {&TAcctSettings::Note, "a\r\nb", "a  b"},
      {&TAcctSettings::Custom1, "x\ny", "x y"},
      {&TAcctSettings::Custom5, "\x1Bz", " z"},
      {&TAcctSettings::Level, "x\ry", "x\ry"},  // not free text: Validate1 refuses it
      {&TAcctSettings::Email, "a@b.c\n", "a@b.c\n"},
  };
  for (const Case& c : cases) {
    TAcctSettings s;
    MakeValid(s);
    (s.*c.row).Value = c.sent;
    s.BlankFreeText();
    EXPECT_EQ((s.*c.row).Value, c.kept) << c.sent;
    EXPECT_EQ(s.Validate1(false, false).empty(), c.kept.find_first_of("\r\n") == std::string::npos)
        << c.sent;
  }
}

// The direct save record must stay the rows' record field for field: a drift would store
// one field's value under another's column.
TEST_F(AccountSettingsTest, DirectSaveRecordMatchesTheRows) {
  auto a = AddAccount("Rec", C(40));
  TAcctSettings s;
  s.LoadFrom(*a, false);
  int n = 0;
  for (const auto& [name, row] : s.DBList.Items) {
    if (name == "Player" || name == "PasswordHash") continue;
    // A distinct value per row, in the form the row takes.
    const std::string v = IntToStr(++n);
    if (row->PropType == ptCur || row->PropType == ptInt)
      row->Value = v;
    else if (row->PropType == ptDate)
      row->Value = "2026-01-" + std::string(n < 10 ? "0" : "") + v + " 10:00";
    else if (row->PropType == ptPick)
      row->Value = row->Default;
    else if (row->PropType == ptColor)
      row->Value = "#0000" + std::string(n < 10 ? "0" : "") + v;
    else
      row->Value = "t" + v;
  }
  s.Email.Value = "r@e.c";
  s.ChipsTransfer.Value = "No";
  s.ChipsAccept2.Value = "No";
  s.Gender.Value = "Female";
  s.SaveTo(*a, true, "test", "");
  TAcctSettings rows;
  rows.LoadFrom(*a, false);
  const AccountWriteRecord viaRows = rows.DBSave(), direct = TAcctSettings::DBSave(*a);
  EXPECT_EQ(direct.Kind, viaRows.Kind);
  EXPECT_EQ(direct.Values, viaRows.Values);
}

TEST_F(AccountSettingsTest, LoadFromApiExtras) {
  TAccountAnswers answers;
  answers.ringChips = [](const std::string& p, bool primary) {
    return p == "Api" ? C(primary ? 5 : 6) : 0;
  };
  answers.sessionID = [](const std::string&) { return std::string("S42"); };
  ScopedAccountAnswers bound(answers);
  auto a = AddAccount("Api", C(1));
  a->SetLoggedIn(true);
  TAcctSettings s;
  s.RingChips.apiInclude = true;
  s.RingChips2.apiInclude = true;
  s.SessionID.apiInclude = true;
  s.Password.Value = "typed";
  s.LoadFrom(*a, true);
  EXPECT_EQ(s.RingChips.Value, "5");
  EXPECT_EQ(s.RingChips2.Value, "6");
  EXPECT_EQ(s.RegChips.Value, "") << "not asked for";
  EXPECT_EQ(s.SessionID.Value, "S42");
  EXPECT_EQ(s.LoggedIn.Value, "Yes");
  EXPECT_EQ(s.Password.Value, "") << "never filled from the account";
  EXPECT_EQ(s.Balance.Value, "1");
}

TEST_F(AccountSettingsTest, JsonTextRoundTrip) {
  TAcctSettings s;
  s.Player.Value = "Q\"uote";
  s.Note.Value = "back\\slash/";
  const std::string json = PropsToJSON(s.DBList);
  EXPECT_EQ(json.rfind("{\"Player\":\"Q\\\"uote\",\"Creator\":\"\",", 0), 0u) << json;
  EXPECT_EQ(json.find("\", "), std::string::npos) << "no blanks between members";
  EXPECT_EQ(json.find("\": "), std::string::npos);

  TAcctSettings t;
  t.Title.Value = "stale";
  PropsFromJSON(t.DBList,
                R"({"Player":"Q\"uote","Note":"back\\slash\/","Unknown":"x","Logins":"9"})");
  EXPECT_EQ(t.Player.Value, "Q\"uote");
  EXPECT_EQ(t.Note.Value, "back\\slash/");
  EXPECT_EQ(t.Logins.Value, "9");
  EXPECT_EQ(t.Title.Value, "") << "a missing entry takes the default";
  EXPECT_EQ(t.Gender.Value, "Unspecified");
}

TEST_F(AccountSettingsTest, PasswordHashes) {
  struct {
    const char* password;
    const char* salt;
    const char* inner;
    const char* hash;
  } const vectors[] = {
      {"secret", "0A1B2C3D", "B5DEA4E8B924EF761DD255D78D321E49EB7165B0A7C2CA945C9570D860242B86",
       "4EAEF286724CE4864737B5409AC98958C2E692593E8DBE69806A1324F6F73151"},
      {"pässwörd", "DEADBEEF", "7CF3CDB19205BB7D9F032F85B2BDA570CB2888FA3CEB6E6215F330BFB34BE0CB",
       "20C3ED2BDED18E937737F5D627D7E4A9BBD0A519BA60184F58C0FFF65FD7691E"},
      {"", "00000000", "7E071FD9B023ED8F18458A73613A0834F6220BD5CC50357BA3493C6040A9EA8C",
       "CBE7B8542EB0883C2378ED26FBAEFD1133DED23663386FBF5D6EC642B5036773"},
  };
  for (const auto& v : vectors) {
    const std::string stored = MakePasswordHash(v.password, v.salt);
    EXPECT_EQ(stored, std::string(v.salt) + "-" + v.hash);
    EXPECT_TRUE(PasswordMatches(stored, v.password));
    EXPECT_FALSE(PasswordMatches(stored, std::string(v.password) + "x"));
    EXPECT_TRUE(PasswordProofMatches(stored, v.inner));
    EXPECT_FALSE(PasswordProofMatches(stored, v.hash));
  }
  EXPECT_FALSE(PasswordMatches("nodash", "secret"));

  TAcctSettings s;
  s.Password.Value = "secret";
  s.PasswordToHash();
  ASSERT_EQ(s.PasswordHash.Value.size(), 73u);
  EXPECT_TRUE(s.HashOK());
  EXPECT_TRUE(PasswordMatches(s.PasswordHash.Value, "secret"));
  EXPECT_EQ(s.Password.Value, "secret");

  const std::string lower =
      "0a1b2c3d-4eaef286724ce4864737b5409ac98958c2e692593e8dbe69806a1324f6f73151";
  s.PasswordHash.Value = lower;
  EXPECT_TRUE(s.HashOK());
  EXPECT_EQ(s.PasswordHash.Value,
            "0A1B2C3D-4EAEF286724CE4864737B5409AC98958C2E692593E8DBE69806A1324F6F73151")
      << "stored in upper case";
  EXPECT_TRUE(PasswordMatches(s.PasswordHash.Value, "secret")) << "an accepted hash can log in";
  for (const std::string& bad :
       {lower.substr(0, 72), lower + "0", std::string(lower).replace(8, 1, "+"),
        std::string(lower).replace(3, 1, "g"), std::string(lower).replace(40, 1, " "),
        std::string()}) {
    s.PasswordHash.Value = bad;
    EXPECT_FALSE(s.HashOK()) << bad;
    EXPECT_EQ(s.PasswordHash.Value, bad);
  }
}

TEST_F(AccountSettingsTest, AvatarFileStaysInItsFolder) {
  WriteFile("ok.png", kPng);
  WriteFile("ok.gif", "GIF89a" + std::string(10, '\0'));
  WriteFile("fake.png", "<html>not an image</html>");
  WriteFile("big.jpg", "\xFF\xD8\xFF" + std::string(kAvatarFileMaxBytes, 'j'));
  WriteFile("page.html", "<html>");
  std::filesystem::create_directories(dir_ + "Avatars/sub");
  std::ofstream(dir_ + "outside.png", std::ios::binary) << kPng;
  ASSERT_EQ(symlink((dir_ + "outside.png").c_str(), (dir_ + "Avatars/link.png").c_str()), 0);
  std::filesystem::create_directories(dir_ + "Avatars/dir.png");

  const std::string notIn = "Avatar file must be a file name in the Avatars folder";
  const std::string notImage = "Avatar file must be a PNG, JPEG, GIF, BMP or WebP image";
  struct {
    std::string name, message;
  } const cases[] = {
      {"ok.png", ""},
      {"OK.gif", "Avatar file not found"},
      {"ok.gif", ""},
      {"../outside.png", notIn},
      {dir_ + "outside.png", notIn},
      {dir_ + "Avatars/ok.png", notIn},
      {"sub/ok.png", notIn},
      {"..\\outside.png", notIn},
      {"..", notIn},
      {"link.png", notImage},
      {"dir.png", notImage},
      {"fake.png", notImage},
      {"page.html", notImage},
      {"big.jpg", "Avatar file exceeds the 256 KB limit"},
      {"none.png", "Avatar file not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckAvatarFile(c.name), c.message) << c.name;
  std::string path;
  EXPECT_EQ(CheckAvatarFile(" ok.png ", &path), "");
  EXPECT_EQ(path, dir_ + "Avatars/ok.png");

  // The checksum a table shows is of the checked file only: none for a missing, refused or
  // unnamed one, which the client would otherwise fetch in vain.
  EXPECT_EQ(AvatarCrcText(" ok.png "), IntToHex(FileCrc(dir_ + "Avatars/ok.png"), 8));
  for (const char* refused : {"", "none.png", "fake.png", "link.png", "../outside.png"})
    EXPECT_EQ(AvatarCrcText(refused), "") << refused;
}

}  // namespace
}  // namespace zr::test
