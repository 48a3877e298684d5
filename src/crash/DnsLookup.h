#pragma once
// Finding a recipient domain's mail exchanger with a small DNS client of its own (UDP, NS
// and MX questions, RFC 1035 names with pointer-loop protection), the configured servers
// from /etc/resolv.conf, a walk from the root servers when none are configured, and the
// online check's echo probe over an unprivileged ICMP datagram socket. Nothing raises;
// every wait is bounded.
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

enum TDnsType { dtNS = 2, dtMX = 15 };

struct TDnsResult {
  std::vector<std::string> answers;      // target names of the answer records
  std::vector<std::string> authorities;  // NS names of the authority records (NS questions)
};

// The query datagram: the given id, recursion desired, one question.
std::string BuildDnsQuery(const std::string& domain, TDnsType type, uint16_t id);
// A fresh random query id (a fixed one lets anyone on the path answer for the server).
uint16_t RandomDnsId();
// True when reply answers query: a response with the query's id that echoes its question.
bool DnsReplyMatches(const std::string& reply, const std::string& query);
// The names of a reply (empty when it does not match the query, its response code is not 0
// or it is malformed).
TDnsResult ParseDnsReply(const std::string& reply, const std::string& query, TDnsType type);
// Reads a name at pos (following pointers, never looping, never past the message).
bool ReadDnsName(const std::string& message, size_t pos, std::string& name, size_t* next = nullptr);

// Asks every server (addresses or names) and answers the first reply that names anything;
// each wait is at most timeoutMs. Only datagrams from an asked server's address and DNS port
// that match the query count; anything else is dropped unread.
TDnsResult QueryDns(const std::string& domain, const std::vector<std::string>& servers,
                    TDnsType type, int timeoutMs = 5000);
// The nameserver lines of a resolv.conf, in order, without repeats.
std::vector<std::string> ListDnsServers(const std::string& resolvConf = "/etc/resolv.conf");
// The last three labels of a domain.
std::string ShortDomain(const std::string& domain);
// The exchanger's host name for an address; servers empty: the walk from the roots.
std::string FindMailExchanger(const std::string& address, const std::vector<std::string>& servers,
                              const std::vector<std::string>& roots);
// With the system's configured servers and the two built-in roots.
std::string FindMailExchanger(const std::string& address);

// Where DNS servers listen (53; tests move it to their loopback fakes).
void SetDnsServerPort(uint16_t port);
uint16_t DnsServerPort();

// The online check: true while SkipOnlineCheck is on (always, in this system); else an
// echo probe to a well-known host.
bool IsInternetReachable(bool tryToConnect);
// One ICMP echo through a datagram socket (needs net.ipv4.ping_group_range to include the
// process's group); false when the system does not allow it or nothing answers in 1 s.
bool EchoProbe(const std::string& host);
// The 32-byte request (type 8) with its Internet checksum, and the checksum itself.
std::string EchoRequest(uint16_t identifier, uint16_t sequence);
uint16_t InternetChecksum(const std::string& bytes);

}  // namespace zr
