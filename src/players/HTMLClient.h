#pragma once
// The client sources (the client's HTML fragment, scripts, style sheet and manifest, held
// in memory like the media of Media.h) and the start page that wraps the client.
#include <cstdint>
#include <string>
#include <string_view>

#include "players/Media.h"

namespace zr {

// Registry of the five sources in their fixed order (not sorted). Read under MediaLock.
const TMemFileRegistry& ClientSourceRegistry();
TMemFilePtr FindClientSource(std::string_view name);  // under the read side of MediaLock
// Wrapping sum of the five sources' CRC-32 values; 0 while they are not loaded.
uint32_t ClientSourcesCrc();

// Under the caller's write side of MediaLock (LoadPlayerMedia, FreePlayerMedia).
void LoadClientSources();
void FreeClientSources();

// What the start page request hands the page.
struct TClientPageArgs {
  std::string LoginName, LoginPassword, SessionKey, TableName, TableType, TablePassword,
      TableDelimiter, GUIMode;
  int Language = 0;     // an enabled language slot
  bool Secure = false;  // the request came over TLS, or ProxyWSS applies
};

// The start page: lines end in CR LF and are indented by two blanks per level; every text
// placed in the inline script is a fully escaped JavaScript string.
std::string BuildClientPage(const TClientPageArgs& args);

// Link of a client source with the version and the sources' checksum, as written in HTML
// attributes ("&amp;" between parameters); with html false as a script uses it ("&").
std::string ClientSourceLink(std::string_view name, bool html = true);

}  // namespace zr
