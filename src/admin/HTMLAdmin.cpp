#include "admin/HTMLAdmin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "admin/ServerFiles.h"
#include "foundation/Crc.h"
#include "foundation/EventLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "net/Routing.h"
#include "net/WebConnection.h"
#include "platform/ProcessInfo.h"
#include "platform/SameFile.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/NetErrors.h"

namespace zr {

namespace {

std::mutex gResLock;
struct TAdminResources {
  std::vector<TAdminMemFile> sources, images;
  uint32_t crc = 0;
};
std::shared_ptr<const TAdminResources>& Resources() {
  static auto* r = new std::shared_ptr<const TAdminResources>(std::make_shared<TAdminResources>());
  return *r;
}
std::shared_ptr<const TAdminResources> Current() {
  std::lock_guard g(gResLock);
  return Resources();
}

int64_t ProgramDate() {
  struct stat st {};
  return ::stat(ProgramFilePath().c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

const TAdminMemFile* FindIn(const std::vector<TAdminMemFile>& list, std::string_view name) {
  for (const TAdminMemFile& f : list)
    if (SameText(f.name, name)) return &f;
  return nullptr;
}

std::string Hex8(uint32_t v) {
  static const char* d = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = d[v & 15];
  return s;
}

std::string SourceLink(std::string_view name, uint32_t crc) {
  return "AdminSource?Name=" + std::string(name) + "&amp;Ver=" + URLEncode("7.29") +
         "&amp;Crc=" + Hex8(crc);
}

void SendAdminFile(TWebConnection& connection, const THttpRequest& request, THttpResponse& response,
                   const TAdminMemFile& file, const std::string& client) {
  response.SetContentType(file.mime);
  response.SetCharset("utf-8");
  if (response.NotModifiedSince(request.IfModifiedSince(), file.date)) return;
  response.SetLastModified(file.date);
  response.SetBytes(file.bytes);
  try {
    response.SendNow(connection);
  } catch (const ENetError&) {
    throw;
  } catch (const std::exception& e) {
    LogData().AddError("Error sending file to " + client + ": " + file.name + " (" + e.what() +
                       ")");
    throw;
  }
}

void SendAdminDownload(TWebConnection& connection, THttpResponse& response, int fd,
                       const std::string& name) {
  response.SetContentType("application/octet-stream");
  response.SetCharset("utf-8");
  response.SetFileDescriptor(fd, name);
  response.SendNow(connection);
}

// A store goes out as a copy made under its lock, never as its live file: the store's
// lock is held for the copy only, not while a slow client reads.
void SendStoreDownload(TWebConnection& connection, THttpResponse& response, const TAdminDownload& d,
                       const std::string& user, TAdminSession& session) {
  const std::string& file = d.path;
  int fd = -1;
  std::string failure;
  try {
    // Still the file the console chose (not a link put there meanwhile).
    ::close(OpenSameFile(d.path, d.identity, d.beneath));
    const std::string copy = CopyStoreForDownload(file);
    fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    ::unlink(copy.c_str());  // the open descriptor keeps it for the transfer
    if (fd < 0) throw std::runtime_error(std::strerror(openError));
  } catch (const EStoreDamaged& e) {
    // Not sent: the operator learns that the store itself is damaged, wherever he looks.
    const std::string line = std::string(e.what()) + "; not downloaded";
    LogData().AddError(line);
    LogData().AddEvent("Admin", user + " did not download " + file + ": " + line);
    session.AdminMessage(line);
    response.SetStatus(500);
    response.SetText(XMLEscape(line));
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    LogData().AddError("Admin file download error (" + failure + ") - " + file);
    response.SetStatus(500);
    response.SetText("Admin file download error");
    return;
  }
  try {
    SendAdminDownload(connection, response, fd, file);
  } catch (const ENetError&) {
    throw;
  } catch (const std::exception& e) {
    LogData().AddError("Admin file download error (" + std::string(e.what()) + ") - " + file);
    throw;
  }
  LogData().AddEvent("Admin", user + " downloaded " + file);
}

}  // namespace

void LoadAdminResources(const TAdminResourceLookup& lookup) {
  auto r = std::make_shared<TAdminResources>();
  const int64_t date = ProgramDate();
  auto make = [&](std::string_view name, std::string_view mime, std::vector<TAdminMemFile>& list) {
    std::span<const uint8_t> bytes = lookup ? lookup(name) : std::span<const uint8_t>();
    if (bytes.empty()) return false;
    TAdminMemFile f;
    f.name = std::string(name);
    f.mime = std::string(mime);
    f.bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(bytes.data()),
                                                  bytes.size());
    uint32_t crc = 0xFFFFFFFFu;
    UpdateCrc(crc, f.bytes->data(), f.bytes->size());
    f.crc = ~crc;
    f.date = date;
    list.push_back(std::move(f));
    return true;
  };
  for (size_t i = 0; i < std::size(kAdminSourceNames); ++i)
    if (make(kAdminSourceNames[i], kAdminSourceMimes[i], r->sources))
      r->crc += r->sources.back().crc;
  for (std::string_view name : kAdminImageNames) make(name, "image/png", r->images);
  std::lock_guard g(gResLock);
  Resources() = std::move(r);
}

void FreeAdminResources() {
  std::lock_guard g(gResLock);
  Resources() = std::make_shared<TAdminResources>();
}

const TAdminMemFile* FindAdminSource(std::string_view name) {
  return FindIn(Current()->sources, name);
}
const TAdminMemFile* FindAdminImage(std::string_view name) {
  return FindIn(Current()->images, name);
}
uint32_t AdminSourceCrc() { return Current()->crc; }

std::string BuildAdminPage(bool secure) {
  const uint32_t crc = AdminSourceCrc();
  const std::string port = (!secure || SysVar(vtProxyWSS).bValue()) ? SysVar(vtWSPort).sValue()
                                                                    : SysVar(vtWSSPort).sValue();
  // Only digits reach the script: the port is a setting an operator types.
  std::string digits;
  for (char c : port)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.empty()) digits = "0";
  const std::vector<std::string> lines = {
      "<!DOCTYPE html>",
      "<html style=\"width: 100%; height: 100%; overflow: hidden;\">",
      "  <head>",
      "    <title>Poker Corvane Admin</title>",
      "    <meta charset=\"UTF-8\">",
      "    <meta id=\"viewport\" name=\"viewport\" content=\"width=960\">",
      "    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">",
      "    <link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"AdminImage?Name=MobileIcon\">",
      "    <meta name=\"mobile-web-app-capable\" content=\"yes\">",
      "    <link rel=\"icon\" sizes=\"128x128\" href=\"AdminImage?Name=MobileIcon\">",
      "    <link rel=\"manifest\" href=\"AdminSource?Name=AManifest\">",
      "    <link href=\"" + SourceLink("AdminMinCss", crc) +
          "\" rel=\"stylesheet\" type=\"text/css\" />",
      "    <style type=\"text/css\">",
      "      body { font: 0.9em Arial, sans-serif; height: 100%; margin: 0; padding: 0; overflow: "
      "hidden; }",
      "      .centerpanel { position: absolute; overflow: hidden; }",
      "      #client_div { top: 0px; left: 0px; right: 0px; bottom: 0px; background: #C9BBA1 "
      "url(\"AdminImage?Name=Loader\") no-repeat center; }",
      "      #client_div button, #client_div input, #client_div select { font-family: inherit; "
      "font-size: "
      "inherit; }",
      "      #client_div div, #client_div table, #client_div canvas { position: absolute; }",
      "    </style>",
      "    <script>",
      "      var params = {};",
      "      params.wsPort = " + digits + ";",
      "      params.useSSL = \"" + JSEscape(secure ? "Yes" : "No") + "\";",
      "    </script>",
      "    <script src=\"" + SourceLink("AJQueryMinJs", crc) +
          "\" type=\"text/javascript\"></script>",
      "    <script src=\"" + SourceLink("AdminMinJs", crc) +
          "\" type=\"text/javascript\"></script>",
      "  </head>",
      "  <body>",
      "    <div id=\"client_div\" class=\"centerpanel\"></div>",
      "    <script>",
      "      if (!(\"WebSocket\" in window)) alert(\"Error: this browser does not support "
      "WebSockets\");",
      "    </script>",
      "    <script>",
      "      window.addEventListener(\"load\", function() { $(\"#client_div\").load(\"" +
          SourceLink("AdminHtm", crc) + "\", admin); });",
      "    </script>",
      "  </body>",
      "</html>",
  };
  std::string page;
  for (size_t i = 0; i < lines.size(); ++i) page += (i ? "\r\n" : "") + lines[i];
  return page;
}

void AdminCommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                     bool isLocal) {
  const bool secure = (std::to_string(request.LocalPort()) == Trim(SysVar(vtHTTPSPort).sValue())) ||
                      (SysVar(vtProxyWSS).bValue() && !isLocal);
  const std::string header = Trim(SysVar(vtProxyIPHeader).sValue());
  const TClientAddress address =
      ClientAddress(request.PeerIP(), header.empty() ? "" : request.Header(header));
  const std::string client = IPWithProxy(address.ip, address.proxy);
  response.SetContentType("text/html");
  response.SetCharset("utf-8");
  const std::string path = StringReplace(request.Document(), "/", "\\");
  const std::string lower = LowerCase(path);
  if (lower == "\\" + LowerCase(SysVar(vtAdminPath).sValue())) {
    response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
    response.SetLastModified(ProgramDate());
    response.SetText(BuildAdminPage(secure));
  } else if (lower == "\\adminimage" || lower == "\\adminsource") {
    const auto res = Current();  // the file lives while it is sent
    const TAdminMemFile* f =
        FindIn(lower == "\\adminimage" ? res->images : res->sources, request.Param("Name"));
    if (!f) {
      response.SetStatus(404);
      return;
    }
    SendAdminFile(connection, request, response, *f, client);
  } else if (lower == "\\admindownload") {
    std::string user;
    TAdminDownload download;
    const ZRHold<TAdminSession> session = FindAdminDownload(request.Param("Key"), user, download);
    if (!session) {
      response.SetStatus(404);
      return;
    }
    const std::string& file = download.path;
    if (IsStoreFile(file)) {
      SendStoreDownload(connection, response, download, user, *session);
      return;
    }
    std::string failure;
    try {
      SendAdminDownload(connection, response,
                        OpenSameFile(download.path, download.identity, download.beneath), file);
    } catch (const ENetError&) {
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      LogData().AddError("Admin file download error (" + failure + ") - " + file);
      throw std::runtime_error(failure);
    }
    LogData().AddEvent("Admin", user + " downloaded " + file);
  } else {
    response.SetStatus(404);
    response.SetText("Invalid admin command: " + XMLEscape(path));
  }
}

}  // namespace zr
