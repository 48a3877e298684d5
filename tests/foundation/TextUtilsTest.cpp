#include <gtest/gtest.h>

#include "support/SettingOverride.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"
#include "platform/HostResolver.h"
#include "platform/Seams.h"
#include "platform/ShellFolders.h"

namespace zr {
namespace {

TEST(TextUtilsTest, DecodingTable) {
  struct Case {
    std::string (*fn)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {URLDecode, "a+b%41%zz", "a bA?"},          // bad escape: "?" and both characters eaten
      {URLDecode, "%C3%A9", "\xC3\xA9"},          // bytes assembled as UTF-8
      {URLDecode, "\xC3\xA9+%21", "\xC3\xA9 !"},  // non-ASCII input passes through
      {URLDecode, "50%", "50?"},                  // escape cut short by the end
      {URLDecode, "%\xC3\xA9x", "?"},             // two characters, not two bytes, are eaten
      {URLDecode, "%FF", "\xEF\xBF\xBD"},         // a lone high byte is no UTF-8
      {PercentDecode, "A%2FB%3AC", "A/B:C"},
      {PercentDecode, "%E9", "\xC3\xA9"},  // the character U+00E9, not a byte
      {PercentDecode, "%zz1+", "%1+"},
      {URLEncode, "a b/\xC3\xA9-_.!~*'()", "a%20b%2F%C3%A9-_.!~*'()"},
      {EscapeFileName, "A/B:C", "A%2FB%3AC"},
      {EscapeFileName, "\\?*|\"<>%\xC3\xA9", "%5C%3F%2A%7C%22%3C%3E%25\xC3\xA9"},
      {JSEscape, "</script>&\"x'", "\\x3C/script\\x3E\\x26\\x22x\\x27"},
      {JSEscape, "a\\b\r\nc\t\x7F", "a\\\\b\\r\\nc\\x09\\x7F"},
      {JSEscape, "\xE2\x80\xA8|\xE2\x80\xA9|\xE2\x82\xAC", "\\u2028|\\u2029|\xE2\x82\xAC"},
      {XMLEscape, "a&b<c>\"d'\r\n", "a&amp;b&lt;c&gt;&quot;d'&#13;&#10;"},
      {XMLUnescape, "&LT;&Gt;&apos;&QUOT;&#10;&#13;&AMP;", "<>'\"\n\r&"},
      {XMLUnescape, "&amp;lt;", "&lt;"},  // each entity undone exactly once
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(TextUtilsTest, EncodingsRoundTrip) {
  const char* texts[] = {"",
                         "plain",
                         "a b+c%d&e=f",
                         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                         "\xF0\x9F\x98\x80 smile",
                         "&quot; &lt; literal",
                         "x\r\ny\n'\"<>",
                         "C:\\dir/file?.txt*|%"};
  for (const char* t : texts) {
    EXPECT_EQ(URLDecode(URLEncode(t)), t) << t;
    EXPECT_EQ(PercentDecode(EscapeFileName(t)), t) << t;
    EXPECT_EQ(XMLUnescape(XMLEscape(t)), t) << t;
  }
}

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("zr_tu_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& data) const {
    std::ofstream(path_ / name, std::ios::binary) << data;
    return (path_ / name).string();
  }
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

TEST(TextUtilsTest, XMLRoundTripKeepsLettersThatChangeLengthWhenLowerCased) {
  for (const std::string text :
       {"\xE2\x84\xAA>\xAF", "\xC8\xBA &amp; \xC4\xB0<b>", "\xC4\xB0\xC4\xB0&\"'"})
    EXPECT_EQ(XMLUnescape(XMLEscape(text)), text) << text;
}

TEST(TextUtilsTest, ParseSimpleXMLGivesElementPaths) {
  TempDir dir;
  std::string file = dir.Write("lang.xml",
                               "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<a><b>x &amp; y</b><c/><d k=\"1\">two\r\nlines &lt;br&gt;</d></a>"
                               "<e>tail</e>");
  TStringList list;
  list.Add("stale");
  ASSERT_TRUE(ParseSimpleXML(file, list));
  EXPECT_EQ(list.Text(),
            "<a>=\r\n"
            "<a><b>=x & y\r\n"
            "<a><c>=\r\n"
            "<a><d k=\"1\">=two\r\nlines <br>\r\n"
            "<e>=tail\r\n");
  EXPECT_FALSE(ParseSimpleXML(dir.Write("x", "") + ".missing", list));
}

TEST(TextUtilsTest, ParseSimpleXMLKeepsAtMostTenTagsOnThePath) {
  TempDir dir;
  std::string xml;
  for (int i = 0; i < 12; ++i) xml += "<t" + std::to_string(i) + ">";
  TStringList list;
  ASSERT_TRUE(ParseSimpleXML(dir.Write("deep.xml", xml), list));
  ASSERT_EQ(list.Count(), 12);
  EXPECT_EQ(list[11], "<t0><t1><t2><t3><t4><t5><t6><t7><t8><t9><t11>=\r\n");
}

TEST(TextUtilsTest, ValidTokenTable) {
  struct Case {
    const char* text;
    bool negation;
    bool valid;
  } cases[] = {
      {"", false, true},
      {"VIP", false, true},
      {"-VIP", true, true},
      {"-VIP", false, false},
      {"-", true, false},
      {"ABCDEFGHIJKLMNO", false, true},    // 15
      {"ABCDEFGHIJKLMNOP", false, false},  // 16
      {"ABCDEFGHIJKLMNOP", true, false},   // 16 without "-"
      {"-ABCDEFGHIJKLMNO", true, true},    // "-" and 15
      {"-ABCDEFGHIJKLMNOP", true, false},
      {"Gold2026", false, true},
      {"\xC3\x9C"
       "berVIP",
       false, true},  // Unicode letter
      {"\xD9\xA3"
       "x",
       false, true},  // Arabic-Indic digit three
      {"two words", false, false},
      {"a_b", false, false},
      {"a--b", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidToken(c.text, c.negation), c.valid) << c.text;
}

class TextOverride {
 public:
  TextOverride(TLangKey key, int slot, std::string value)
      : key_(key), slot_(slot), old_(LangVar(key).Value(slot, true)) {
    LangVar(key).SetValue(slot, std::move(value));
  }
  ~TextOverride() { LangVar(key_).SetValue(slot_, old_); }

 private:
  TLangKey key_;
  int slot_;
  std::string old_;
};

std::string NameError(std::string_view name, int slot = 0, bool checkName = true,
                      std::string_view password = "pw", std::string_view email = "a@b.example") {
  std::string error = "stale";
  ValidatePlayerName(name, password, email, error, slot, checkName);
  return error;
}

TEST(TextUtilsTest, ValidatePlayerNameTable) {
  const std::string kLength = "Player name must from 3 to 12 characters in length";
  const std::string kChar =
      "Player name may only contain letters, numbers, dashes, and underscores";
  const std::string kScript = "\xF0\x9D\x92\x9C";  // U+1D49C, two UTF-16 units
  struct Case {
    std::string name;
    bool unicode;
    std::string error;
  } cases[] = {
      {"Alice", true, ""},
      {"Al", true, kLength},
      {"abcdefghijkl", true, ""},
      {"abcdefghijklm", true, kLength},
      {kScript + "bcdefghijk", true, ""},        // 11 characters, 12 units
      {kScript + "bcdefghijkl", true, kLength},  // 12 characters, 13 units
      {"J\xC3\xB6rg_2-x", true, ""},
      {"\xE5\x90\x8D\xE4\xBA\xBA\xE7\x8E\x8B", true, ""},  // CJK letters
      {"J\xC3\xB6rg", false, kChar},
      {"Jo_rg-1", false, ""},
      {"two words", true, kChar},
      {"a.b.c", true, kChar},
      {"smile\xF0\x9F\x98\x80", true, kChar},  // emoji are no letters
      {"dealer", true, "dealer is a reserved player name"},
      {"SYSTEM", false, "SYSTEM is a reserved player name"},
  };
  for (const auto& c : cases) {
    SettingOverride unicode(vtAllowUnicodeNames, c.unicode ? "Yes" : "No");
    EXPECT_EQ(NameError(c.name), c.error) << c.name;
  }
  SettingOverride min(vtPlayerNameMin, "1");
  EXPECT_EQ(NameError("x"), "");
  EXPECT_EQ(NameError("abcdefghijklm"), "Player name must from 1 to 12 characters in length");
}

TEST(TextUtilsTest, ValidatePlayerNamePasswordAndEmail) {
  // The name is checked first, and only when asked.
  EXPECT_EQ(NameError("abcdefghijklm", 0, true, ""),
            "Player name must from 3 to 12 characters in length");
  EXPECT_EQ(NameError("abcdefghijklm", 0, false), "");
  EXPECT_EQ(NameError("x", 0, false, ""), "Password cannot be blank");
  std::string longMail = std::string(95, 'a') + "@b.com";  // 101
  EXPECT_EQ(NameError("Alice", 0, true, "pw", longMail),
            "Email address cannot exceed 100 characters in length");
  for (const char* bad : {"", "nobody", "a@b", "a.b"})
    EXPECT_EQ(NameError("Alice", 0, true, "pw", bad), "Email address is invalid or incomplete")
        << bad;
  // Texts come in the caller's language slot.
  SettingOverride lang1(vtLanguage1, "Yes");
  TextOverride german(lkAccountPWLength, 1, "Passwort fehlt");
  EXPECT_EQ(NameError("Alice", 1, true, ""), "Passwort fehlt");
  EXPECT_EQ(NameError("Alice", 0, true, ""), "Password cannot be blank");
}

TEST(TextUtilsTest, ReservedNamesOfEveryLanguageAsDisplayed) {
  // Custom languages on and untranslated: sessions show the built-in names, so those stay
  // reserved although no slot in use holds them.
  SettingOverride lang1(vtLanguage1, "Yes");
  SettingOverride lang2(vtLanguage2, "Yes");
  EXPECT_EQ(NameError("dealer"), "dealer is a reserved player name");
  EXPECT_EQ(NameError("System"), "System is a reserved player name");
  TextOverride croupier(lkReservedDealer, 1, "Croupier");
  TextOverride blank(lkReservedSystem, 1, "%blank%");
  TextOverride chef(lkReservedAdmin, 2, "Chef");
  TextOverride spaces(lkReservedDealer, 2, "   ");
  TextOverride off(lkReservedDealer, 3, "Banquier");  // language 3 is not in use
  for (const char* name : {"croupier", "Dealer", "system", "CHEF"})
    EXPECT_EQ(NameError(name), std::string(name) + " is a reserved player name") << name;
  EXPECT_EQ(NameError("Banquier"), "");
}

class FakeResolver {
 public:
  FakeResolver() {
    SetHostResolver([](std::string_view host, bool ipv6) -> std::string {
      if (host == "office.example") return ipv6 ? "2001:db8:0:0:0:0:0:7" : "192.0.2.7";
      return {};
    });
  }
  ~FakeResolver() { SetHostResolver(nullptr); }
};

TEST(TextUtilsTest, IPMatchesTable) {
  FakeResolver resolver;
  struct Case {
    const char* ip;
    const char* pattern;
    bool match;
  } cases[] = {
      {"192.168.1.20", "192.168.1.20", true},
      {"192.168.1.20", "192.168.*.*", true},
      {"192.168.1.20", "192.168.*", false},  // fourth group of the pattern is empty
      {"192.168.1.20", "*.*.*.*", true},
      {"192.168.1.20", "192.168.1.2", false},
      {"10.0.0.5", "10.0.0.05", false},  // exact text per group
      {"10.0.0.05", "10.0.0.05", true},
      {"192.0.2.7", "office.example", true},  // host name, resolved in the address's family
      {"192.0.2.8", "office.example", false},
      {"192.0.2.7", "unknown.example", false},  // unresolvable: matches nothing
      {"192.0.2.7", "", false},
      {"2001:db8:0:0:0:0:0:7", "office.example", true},
      {"2001:db8:0:0:0:0:0:1", "2001:db8:0:0:0:0:0:1", true},
      {"2001:db8:0:0:0:0:0:1", "2001:db8:*:*:*:*:*:*", true},
      {"2001:db8::1", "2001:db8:0:*:*:*:*:*", false},  // "::" is not expanded
      {"2001:db8::1", "2001:db8:*:*:*:*:*:*", true},   // "*" also matches an empty group
      {"2001:db8::1", "2001:db8::1", true},
      {"::1", "::1", true},
      {"1:2:3:4:5:6:7:8:junk", "1:2:3:4:5:6:7:8", true},  // text after the eighth ":" ignored
      {"192.168.1.20", "::1", false},                     // family mismatch both ways
      {"::1", "127.0.0.1", false},
      {"::1", "*.*.*.*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IPMatches(c.ip, c.pattern), c.match) << c.ip << " ~ " << c.pattern;
}

TEST(TextUtilsTest, HostHelpers) {
  struct Case {
    const char* host;
    bool isName;
    bool local;
  } cases[] = {
      {"poker.example.com", true, false},
      {"poker.example.com:8080", true, false},
      {"192.168.1.5", false, false},
      {"192.168.1.5:80", false, false},
      {"localhost", false, true},
      {"localhost:8080", false, true},
      {"LOCALHOST", false, false},  // exact text
      {"127.0.0.1:443", false, true},
      {"[::1]:8080", false, true},
      {"[0:0:0:0:0:0:0:1]", false, true},
      {"example.", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostIsName(c.host), c.isName) << c.host;
    EXPECT_EQ(IsLocalHost(c.host), c.local) << c.host;
  }
  EXPECT_EQ(URLHost("https://user@cb.example.org:8443/hook?x=1"), "cb.example.org");
  EXPECT_EQ(URLHost("not a url"), "");
  EXPECT_EQ(IPWithProxy("10.0.0.1", ""), "10.0.0.1");
  EXPECT_EQ(IPWithProxy("10.0.0.1", "10.0.0.2"), "10.0.0.1 (proxy 10.0.0.2)");
}

TEST(TextUtilsTest, EmailInUseWalksTheBoundRegistry) {
  auto unbound = [] {
    const std::vector<std::string> seams = UnboundSeams();
    return std::find(seams.begin(), seams.end(), "AccountEmails") != seams.end();
  };
  EXPECT_TRUE(unbound());  // the program refuses to listen so
  EXPECT_FALSE(EmailInUse("a@b.example", "Alice"));
  struct Registry final : TNullAccountEmails {
    void Walk(const AccountEmailVisitor& visit) override {
      for (auto [name, mail] :
           {std::pair{"Alice", "alice@x.example"}, {"Bob", ""}, {"Carol", "CAROL@x.example"}})
        if (!visit(name, mail)) return;
    }
  } registry;
  {
    ScopedAccountEmails bound(registry);
    EXPECT_TRUE(EmailInUse("carol@X.example", "Alice"));
    EXPECT_FALSE(EmailInUse("carol@x.example", "carol"));  // the player's own address
    EXPECT_FALSE(EmailInUse("", "Alice"));                 // empty addresses never count
    EXPECT_FALSE(EmailInUse("nobody@x.example", "Alice"));
    EXPECT_FALSE(unbound());
  }
  EXPECT_TRUE(unbound());
}

TEST(TextUtilsTest, DigestsAndKeys) {
  EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(SHA256Hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(SHA256Hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
  EXPECT_EQ(SHA256Hex("\xC3\xA9"),
            "4A99557E4033C3539DE2EB65472017CAD5F9557F7A0625A09F1C3F6E2BA69C4C")
      << "digest of the UTF-8 bytes";
}

TEST(TextUtilsTest, SplitSaltHash) {
  std::string salt = "x", hash = "y";
  EXPECT_FALSE(SplitSaltHash("nodash", salt, hash));
  EXPECT_EQ(salt, "");
  EXPECT_EQ(hash, "");
  EXPECT_TRUE(SplitSaltHash("0A1B2C3D-AB-CD", salt, hash));
  EXPECT_EQ(salt, "0A1B2C3D");
  EXPECT_EQ(hash, "AB-CD");
  std::string longHash(70, 'F');
  EXPECT_TRUE(SplitSaltHash("S-" + longHash, salt, hash));
  EXPECT_EQ(hash, std::string(64, 'F'));
  EXPECT_TRUE(SplitSaltHash("-", salt, hash));
  EXPECT_EQ(salt + hash, "");
}

TEST(TextUtilsTest, StreamToAnsiStringReadsAllAndKeepsPosition) {
  std::stringstream s("hello\0world", std::ios::in | std::ios::out | std::ios::binary);
  std::string data("hello\0world", 11);
  s.str(data);
  s.seekg(3);
  EXPECT_EQ(StreamToAnsiString(s, true), data);
  EXPECT_EQ(s.tellg(), std::streampos(3));
}

TEST(TextUtilsTest, YesNo) {
  EXPECT_EQ(YesNo(true), "Yes");
  EXPECT_EQ(YesNo(false), "No");
  EXPECT_TRUE(ParseYesNo("YES", false));
  EXPECT_FALSE(ParseYesNo("no", true));
  EXPECT_TRUE(ParseYesNo(" no", true));  // anything else: the default
  EXPECT_FALSE(ParseYesNo("", false));
}

TEST(TextUtilsTest, ProcessFigures) {
  EXPECT_GT(ProcessMemoryUsage(), 0u);
  uint32_t other = 0;
  std::thread t([&] { other = static_cast<uint32_t>(::syscall(SYS_gettid)); });
  t.join();
  std::string ids = ProcessThreadIDs();
  std::string me = std::to_string(::syscall(SYS_gettid)) + "\r\n";
  EXPECT_NE(ids.find(me), std::string::npos) << ids;
  EXPECT_EQ(ids.find(std::to_string(other) + "\r\n"), std::string::npos) << "ended thread listed";
  EXPECT_GE(ProcessThreadCount(), 1);
  EXPECT_EQ(SpecialFolderPath(46), CommonDocumentsFolder());
  EXPECT_EQ(SpecialFolderPath(9999), "");
}

}  // namespace
}  // namespace zr
