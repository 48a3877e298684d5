#pragma once
// The console's HTTP side: its page, its embedded sources and images, and file downloads.
// The network layer hands every request for the console's paths to AdminCommandGet on the
// connection's own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

class TWebConnection;
class THttpRequest;
class THttpResponse;

// One served file held in memory from program load.
struct TAdminMemFile {
  std::string name;
  std::string mime;
  std::shared_ptr<const std::string> bytes;
  uint32_t crc = 0;
  int64_t date = 0;  // seconds since 1970: the program file's time
};

// The five console sources, in page order, and the 18 images.
inline constexpr std::string_view kAdminSourceNames[5] = {"AdminHtm", "AJQueryMinJs", "AdminMinCss",
                                                          "AdminMinJs", "AManifest"};
inline constexpr std::string_view kAdminSourceMimes[5] = {"text/html", "application/javascript",
                                                          "text/css", "application/javascript",
                                                          "application/manifest+json"};
inline constexpr std::string_view kAdminImageNames[18] = {
    "Checked", "Close",  "CloseHover", "Drive",        "Folder", "Grad16H",
    "Grad32H", "Grad16", "Grad20",     "Grad25",       "Grad30", "Grad35",
    "Grad40",  "Loader", "MobileIcon", "RadioChecked", "Resize", "Unchecked"};

// The embedded bytes of a resource by name; empty when the program holds none.
using TAdminResourceLookup = std::function<std::span<const uint8_t>(std::string_view name)>;
// Builds both lists (a resource the program lacks is left out and answers 404) and the
// checksum of the sources.
void LoadAdminResources(const TAdminResourceLookup& lookup);
void FreeAdminResources();
const TAdminMemFile* FindAdminSource(std::string_view name);
const TAdminMemFile* FindAdminImage(std::string_view name);
// Wrapping sum of the sources' CRC-32 values.
uint32_t AdminSourceCrc();

// The page, lines joined with CR LF.
std::string BuildAdminPage(bool secure);

// The request handler; isLocal: the request's host is a loopback name or address.
void AdminCommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                     bool isLocal);

}  // namespace zr
