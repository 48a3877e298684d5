#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "DeliveryFakes.h"
#include "crash/DnsLookup.h"

namespace zr {
namespace {

using namespace crashtest;
using Reply = FakeDnsServer::Reply;

TEST(DnsTextTest, QueryNamesAndShortDomains) {
  EXPECT_EQ(BuildDnsQuery("mx.example", dtMX, 1),
            std::string("\0\x01\x01\0\0\x01\0\0\0\0\0\0\x02mx\x07"
                        "example\0\0\x0f\0\x01",
                        28));
  for (auto [domain, shortDomain] :
       {std::pair{"a.b.c.example", "b.c.example"}, std::pair{"room.example", "room.example"},
        std::pair{"x.room.example", "x.room.example"}, std::pair{"example", "example"}})
    EXPECT_EQ(ShortDomain(domain), shortDomain);
  // Names: labels, a pointer back, and the malformed ones.
  const std::string m = std::string(
      "\x03www\x07"
      "example\0\x04mail\xC0\x00\xC0\x14\xC0\x17",
      24);
  std::string name;
  ASSERT_TRUE(ReadDnsName(m, 0, name));
  EXPECT_EQ(name, "www.example");
  size_t next = 0;
  ASSERT_TRUE(ReadDnsName(m, 13, name, &next));
  EXPECT_EQ(name, "mail.www.example");
  EXPECT_EQ(next, 20u);
  EXPECT_FALSE(ReadDnsName(m, 20, name)) << "a pointer to itself";
  EXPECT_FALSE(ReadDnsName(m, 22, name)) << "a pointer forward";
  EXPECT_FALSE(ReadDnsName(std::string("\x05"
                                       "ab",
                                       3),
                           0, name))
      << "runs past the end";

  TempDir dir;
  const std::string conf = dir.Write("resolv.conf",
                                     "# comment\nsearch example\nnameserver 10.0.0.1\n"
                                     "nameserver  10.0.0.2\nnameserver 10.0.0.1\nnameserver ::1\n");
  EXPECT_EQ(ListDnsServers(conf), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_TRUE(ListDnsServers(dir.File("none")).empty());
}

TEST(DnsTextTest, EchoRequestChecksum) {
  const std::string r = EchoRequest(0x1234, 7);
  ASSERT_EQ(r.size(), 32u);
  EXPECT_EQ(InternetChecksum(r), 0) << "a packet with its checksum sums to zero";
  EXPECT_EQ(r.substr(4, 4), std::string("\x12\x34\x00\x07", 4));
  EXPECT_TRUE(IsInternetReachable(false));
  // The loopback answers where the system lets this group send echo requests.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  if (fd >= 0) {
    ::close(fd);
    EXPECT_TRUE(EchoProbe("127.0.0.1"));
  }
  EXPECT_FALSE(EchoProbe("no-such-host.invalid"));
}

class DnsLookupTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDnsServerPort(53); }
};

TEST_F(DnsLookupTest, ConfiguredServersAnswerTheExchanger) {
  FakeDnsServer bad("127.0.0.1", 0);
  FakeDnsServer good("127.0.0.2", bad.Port());
  SetDnsServerPort(bad.Port());
  bad.Add("mail.room.example", dtMX, {{3, {}, {}}});  // refuses: the next reply counts
  good.Add("mail.room.example", dtMX, {{0, {"mx1.mail.room.example", "mx0.other.example"}, {}}});
  EXPECT_EQ(FindMailExchanger("Ops <ops@mail.room.example>", {"127.0.0.1", "127.0.0.2"}, {}),
            "mx1.mail.room.example");

  // Nothing for the full domain: the short one is asked next.
  good.Add("room.example", dtMX, {{0, {"mx.room.example"}, {}}});
  EXPECT_EQ(FindMailExchanger("a@deep.sub.room.example", {"127.0.0.2"}, {}), "");
  good.Add("sub.room.example", dtMX, {{0, {"mx.sub.room.example"}, {}}});
  EXPECT_EQ(FindMailExchanger("a@deep.sub.room.example", {"127.0.0.2"}, {}), "mx.sub.room.example");
  EXPECT_EQ(FindMailExchanger("no-at-sign", {"127.0.0.2"}, {}), "");
}

TEST_F(DnsLookupTest, OnlyTheAskedServersOwnAnswerCounts) {
  using F = FakeDnsServer;
  for (F::Forgery forgery : {F::fOtherPort, F::fOtherAddress, F::fOtherId, F::fOtherQuestion}) {
    SCOPED_TRACE(forgery);
    FakeDnsServer server("127.0.0.1", 0);
    SetDnsServerPort(server.Port());
    server.Add("room.example", dtMX, {{0, {"mx.room.example"}, {}}});
    server.Forge(forgery);
    EXPECT_EQ(FindMailExchanger("ops@room.example", {"127.0.0.1"}, {}), "mx.room.example");
  }
  // Every query has an id of its own, so it cannot be answered blind.
  FakeDnsServer server("127.0.0.1", 0);
  SetDnsServerPort(server.Port());
  for (int i = 0; i < 4; ++i) FindMailExchanger("ops@room.example", {"127.0.0.1"}, {});
  const std::vector<uint16_t> ids = server.Ids();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_NE(std::set<uint16_t>(ids.begin(), ids.end()).size(), 1u) << "the same id for every query";

  const std::string query = BuildDnsQuery("room.example", dtMX, 0x1234);
  std::string reply = query;
  reply[2] = static_cast<char>(0x81);
  reply[3] = static_cast<char>(0x80);
  EXPECT_TRUE(DnsReplyMatches(reply, query));
  EXPECT_FALSE(DnsReplyMatches(query, query)) << "a query is no answer";
}

TEST_F(DnsLookupTest, WithoutServersTheWalkStartsAtTheRoots) {
  FakeDnsServer root("127.0.0.1", 0);
  FakeDnsServer tld("127.0.0.3", root.Port());
  FakeDnsServer zone("127.0.0.4", root.Port());
  SetDnsServerPort(root.Port());
  // The root refers to the TLD server, which refers to the zone's server, which answers.
  root.Add("room.example", dtNS, {{0, {}, {"127.0.0.3"}}});
  tld.Add("room.example", dtNS, {{0, {}, {"127.0.0.4"}}});
  zone.Add("room.example", dtNS, {{0, {"127.0.0.4"}, {}}});
  zone.Add("room.example", dtMX, {{0, {"mx.room.example"}, {}}});
  EXPECT_EQ(FindMailExchanger("ops@room.example", {}, {"127.0.0.1"}), "mx.room.example");
  EXPECT_EQ(root.Questions(), std::vector<std::string>{"room.example/2"});
  EXPECT_EQ(zone.Questions(), (std::vector<std::string>{"room.example/2", "room.example/15"}));
}

}  // namespace
}  // namespace zr
