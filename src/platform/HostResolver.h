#pragma once
// Stand-in for the platform's host-name resolver.
#include <functional>
#include <string>
#include <string_view>

namespace zr {

// The first address of the host in the requested family as text ("192.0.2.1", "2001:db8::1"),
// empty when the name does not resolve.
std::string ResolveHostAddress(std::string_view host, bool ipv6) noexcept;

// True for an IPv4 or IPv6 literal ("[...]" allowed).
bool IsIPLiteral(std::string_view text);

// Replaces the resolver for the whole process (tests); an empty function restores the system's.
using HostResolverFn = std::function<std::string(std::string_view host, bool ipv6)>;
void SetHostResolver(HostResolverFn fn);

}  // namespace zr
