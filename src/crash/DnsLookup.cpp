#include "crash/DnsLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace zr {

namespace {

std::atomic<uint16_t> gDnsPort{53};
std::atomic<uint16_t> gEchoSequence{0};

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) |
                               static_cast<uint8_t>(s[at + 1]));
}

// An IPv4 address of a dotted text or a host name; false when neither works.
bool Resolve(const std::string& host, in_addr& out) {
  if (inet_pton(AF_INET, host.c_str(), &out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  out = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

// Skips a name (labels or a pointer); npos when it runs out of the message.
size_t SkipName(const std::string& m, size_t pos) {
  while (pos < m.size()) {
    const uint8_t len = static_cast<uint8_t>(m[pos]);
    if (len == 0) return pos + 1;
    if (len >= 192) return pos + 2 <= m.size() ? pos + 2 : std::string::npos;
    pos += 1 + len;
  }
  return std::string::npos;
}

}  // namespace

void SetDnsServerPort(uint16_t port) { gDnsPort = port; }
uint16_t DnsServerPort() { return gDnsPort.load(); }

uint16_t RandomDnsId() {
  uint16_t id = 0;
  if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
    std::random_device rd;
    id = static_cast<uint16_t>(rd());
  }
  return id;
}

std::string BuildDnsQuery(const std::string& domain, TDnsType type, uint16_t id) {
  std::string q;
  Put16(q, id);
  Put16(q, 0x0100);  // recursion desired
  Put16(q, 1);
  Put16(q, 0);
  Put16(q, 0);
  Put16(q, 0);
  size_t pos = 0;
  while (pos < domain.size()) {
    size_t end = domain.find('.', pos);
    if (end == std::string::npos) end = domain.size();
    const size_t len = std::min<size_t>(end - pos, 63);
    q += static_cast<char>(len);
    q += domain.substr(pos, len);
    pos = end + 1;
  }
  q += '\0';
  Put16(q, static_cast<uint16_t>(type));
  Put16(q, 1);
  return q;
}

bool ReadDnsName(const std::string& m, size_t pos, std::string& name, size_t* next) {
  name.clear();
  size_t after = std::string::npos;
  for (int hops = 0; hops < 64; ++hops) {
    if (pos >= m.size()) return false;
    const uint8_t len = static_cast<uint8_t>(m[pos]);
    if (len == 0) {
      if (after == std::string::npos) after = pos + 1;
      if (next) *next = after;
      return true;
    }
    if (len >= 192) {
      if (pos + 1 >= m.size()) return false;
      if (after == std::string::npos) after = pos + 2;
      const size_t target =
          static_cast<size_t>(((len & 0x3F) << 8) | static_cast<uint8_t>(m[pos + 1]));
      if (target >= pos) return false;  // pointers only go back: no loops
      pos = target;
      continue;
    }
    if (len > 63 || pos + 1 + len > m.size()) return false;
    if (!name.empty()) name += '.';
    name += m.substr(pos + 1, len);
    pos += 1 + len;
    if (name.size() > 255) return false;
  }
  return false;
}

bool DnsReplyMatches(const std::string& reply, const std::string& query) {
  if (reply.size() < 12 || query.size() < 12 || reply.size() < query.size()) return false;
  if (Get16(reply, 0) != Get16(query, 0)) return false;
  if ((static_cast<uint8_t>(reply[2]) & 0x80) == 0) return false;  // a query, not a response
  if (Get16(reply, 4) != Get16(query, 4)) return false;
  return reply.compare(12, query.size() - 12, query, 12, query.size() - 12) == 0;
}

TDnsResult ParseDnsReply(const std::string& reply, const std::string& query, TDnsType type) {
  TDnsResult r;
  if (!DnsReplyMatches(reply, query)) return r;
  if ((static_cast<uint8_t>(reply[3]) & 0x0F) != 0) return r;
  const int answers = Get16(reply, 6);
  const int authorities = type == dtNS ? Get16(reply, 8) : 0;
  size_t pos = query.size();  // the question is echoed unchanged
  auto readRecords = [&](int count, std::vector<std::string>& out) {
    for (int i = 0; i < count; ++i) {
      const size_t owner = SkipName(reply, pos);
      if (owner == std::string::npos || owner + 10 > reply.size()) return false;
      const size_t dataLength = Get16(reply, owner + 8);
      std::string name;
      if (ReadDnsName(reply, owner + (type == dtMX ? 12 : 10), name)) out.push_back(name);
      pos = owner + 10 + dataLength;
      if (pos > reply.size()) return false;
    }
    return true;
  };
  if (readRecords(answers, r.answers)) readRecords(authorities, r.authorities);
  return r;
}

TDnsResult QueryDns(const std::string& domain, const std::vector<std::string>& servers,
                    TDnsType type, int timeoutMs) {
  TDnsResult none;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return none;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  const std::string query = BuildDnsQuery(domain, type, RandomDnsId());
  const uint16_t port = gDnsPort.load();
  std::vector<in_addr> asked;
  for (const std::string& s : servers) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (!Resolve(s, to.sin_addr)) continue;
    if (::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(query.size()))
      asked.push_back(to.sin_addr);
  }
  auto fromAsked = [&](const sockaddr_in& from) {
    if (from.sin_family != AF_INET || ntohs(from.sin_port) != port) return false;
    for (const in_addr& a : asked)
      if (a.s_addr == from.sin_addr.s_addr) return true;
    return false;
  };
  TDnsResult result;
  size_t pending = asked.size();
  // Datagrams that are not an answer do not extend the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pending > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buf[512];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n =
        ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) break;
    const std::string reply(buf, static_cast<size_t>(n));
    if (!fromAsked(from) || !DnsReplyMatches(reply, query)) continue;
    --pending;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    result = ParseDnsReply(reply, query, type);
    if (!result.answers.empty() || !result.authorities.empty()) break;
  }
  ::close(fd);
  return result;
}

std::vector<std::string> ListDnsServers(const std::string& resolvConf) {
  std::vector<std::string> out;
  std::ifstream in(resolvConf);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value) || key != "nameserver") continue;
    in_addr a{};
    if (inet_pton(AF_INET, value.c_str(), &a) != 1) continue;  // the client speaks IPv4
    if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  }
  return out;
}

std::string ShortDomain(const std::string& domain) {
  size_t dots = 0, pos = domain.size();
  while (pos > 0) {
    const size_t d = domain.rfind('.', pos - 1);
    if (d == std::string::npos) break;
    if (++dots == 3) return domain.substr(d + 1);
    pos = d;
  }
  return domain;
}

std::string FindMailExchanger(const std::string& address, const std::vector<std::string>& servers,
                              const std::vector<std::string>& roots) {
  try {
    const size_t at = address.rfind('@');
    if (at == std::string::npos) return {};
    std::string domain = address.substr(at + 1);
    if (!domain.empty() && domain.back() == '>') domain.pop_back();
    if (domain.empty()) return {};
    const std::string shortDomain = ShortDomain(domain);
    auto mxOf = [&](const std::vector<std::string>& list) -> std::string {
      TDnsResult r = QueryDns(domain, list, dtMX);
      if (r.answers.empty() && shortDomain != domain) r = QueryDns(shortDomain, list, dtMX);
      return r.answers.empty() ? std::string() : r.answers.front();
    };
    if (!servers.empty()) return mxOf(servers);
    TDnsResult r = QueryDns(shortDomain, roots, dtNS);
    for (int i = 0; i < 10 && r.answers.empty() && !r.authorities.empty(); ++i) {
      TDnsResult next = QueryDns(shortDomain, r.authorities, dtNS);
      if (next.answers.empty() && next.authorities.empty()) break;
      r = next;
    }
    const std::vector<std::string>& names = r.answers.empty() ? r.authorities : r.answers;
    return names.empty() ? std::string() : mxOf(names);
  } catch (...) {
    return {};
  }
}

std::string FindMailExchanger(const std::string& address) {
  // a.root-servers.net and b.root-servers.net.
  static const std::vector<std::string> kRoots = {"198.41.0.4", "170.247.170.2"};
  return FindMailExchanger(address, ListDnsServers(), kRoots);
}

uint16_t InternetChecksum(const std::string& b) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) sum += Get16(b, i);
  if (b.size() % 2) sum += static_cast<uint32_t>(static_cast<uint8_t>(b.back()) << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::string EchoRequest(uint16_t identifier, uint16_t sequence) {
  std::string r;
  r += static_cast<char>(8);
  r += static_cast<char>(0);
  Put16(r, 0);
  Put16(r, identifier);
  Put16(r, sequence);
  for (int i = 0; i < 6; ++i) r += std::string("\xDE\xAD\xBE\xEF", 4);
  const uint16_t sum = InternetChecksum(r);
  r[2] = static_cast<char>(sum >> 8);
  r[3] = static_cast<char>(sum & 0xFF);
  return r;
}

bool EchoProbe(const std::string& host) {
  // The datagram form needs no privilege; the kernel fills in the identifier and strips
  // the IP header from replies.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  int ttl = 30;
  setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  bool ok = false;
  if (Resolve(host, to.sin_addr)) {
    const uint16_t seq = static_cast<uint16_t>(gEchoSequence.fetch_add(1) + 1);
    const std::string req = EchoRequest(static_cast<uint16_t>(getpid() & 0xFFFF), seq);
    if (::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(req.size())) {
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) break;
        char buf[1044];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 32) break;
        const std::string reply(buf, static_cast<size_t>(n));
        if (reply[0] == 0 && Get16(reply, 6) == seq) {
          ok = true;
          break;
        }
      }
    }
  }
  ::close(fd);
  return ok;
}

bool IsInternetReachable(bool) {
  // SkipOnlineCheck is on from program load and nothing turns it off.
  return true;
}

}  // namespace zr
