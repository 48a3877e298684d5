#pragma once
// Stand-in for the network framework's URL parser (libcurl's URL API).
#include <string>
#include <string_view>

namespace zr {

// The host part of a URL: bracketed for IPv6 ("[::1]"), without user, port or path; empty
// when the text is no URL the parser accepts.
std::string UrlHostPart(std::string_view url) noexcept;

}  // namespace zr
