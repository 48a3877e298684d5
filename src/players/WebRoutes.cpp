#include "players/WebRoutes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/ConnectionLog.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/StackTraceLog.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "net/Routing.h"
#include "platform/Clock.h"
#include "platform/net/NetErrors.h"
#include "players/HTMLClient.h"

namespace zr {

namespace {

// The client address pair: the ProxyIPHeader value counts only as the network layer's
// trusted-proxy rule allows (ClientAddress).
TClientAddress ClientAddressPair(const TWebConnection& connection, const THttpRequest& request) {
  const std::string header = Trim(SysVar(vtProxyIPHeader).sValue());
  const std::string forwarded = header.empty() ? std::string() : request.Header(header);
  return ClientAddress(connection.PeerIP(), forwarded);
}

// Writes the body now and logs it; the common tail of both file senders.
void SendBody(TWebConnection& connection, const THttpRequest& request, THttpResponse& response,
              const std::string& name, const std::string& source, const std::string& mime,
              int64_t date, const std::function<void()>& setBody, const std::string& addr) {
  response.SetContentType(mime);
  response.SetCharset("utf-8");
  if (response.NotModifiedSince(request.IfModifiedSince(), date)) return;
  const int64_t start = Clock().MonotonicMs();
  try {
    response.SetLastModified(date);
    setBody();
    response.SendNow(connection);
    LogData().AddEvent(source, name + " served to " + addr + " in " +
                                   FormatThousandths(Clock().MonotonicMs() - start) + " seconds");
  } catch (const ENetError&) {
    throw;
  } catch (const std::exception& e) {
    LogData().AddError("Error sending file to " + addr + ": " + name + " (" + e.what() + ")");
    throw;
  }
}

// Reads an avatar file (already checked by CheckAvatarFile) and sends it with the type its
// bytes show; false when it is no image after all.
bool SendAvatar(TWebConnection& connection, const THttpRequest& request, THttpResponse& response,
                const std::string& path, const std::string& addr) {
  TMemFilePtr file;
  try {
    file = std::make_shared<const TMemFile>(path, false, "application/octet-stream");
  } catch (const EMediaError&) {
    return false;
  }
  const std::string mime = ImageMimeOfBytes(file->Bytes());
  if (mime.empty() || static_cast<uint64_t>(file->Size()) > kAvatarFileMaxBytes) return false;
  SendBody(
      connection, request, response, file->Name(), "File", mime, file->Date(),
      [&] { response.SetBytes(file->SendStream()); }, addr);
  return true;
}

bool EqualsAt(std::string_view s, size_t at, std::string_view what) {
  if (at + what.size() > s.size()) return false;
  for (size_t i = 0; i < what.size(); ++i) {
    char c = s[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != what[i]) return false;
  }
  return true;
}

// The directory entry of dir matching name: the exact name first, else the one entry
// equal ignoring letter case; empty when none.
std::string MatchEntry(const std::string& dir, const std::string& name) {
  struct stat st {};
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (SameText(entry, name)) {
      found = entry;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string TNullAPIDispatch::ProcessAPI(const TStringList&, const std::string&,
                                         const std::string&) {
  throw std::runtime_error("The HTTP API is not available");
}

ZR_DEFINE_SEAM(IAPIDispatch, TNullAPIDispatch, APIDispatch, BindAPIDispatch);

TStringList PlayerRequestParams(const THttpRequest& request) {
  TStringList params;
  for (const std::string& line : SplitString(request.QueryText(), '&'))
    if (!line.empty()) params.Add(URLDecode(line));
  return params;
}

bool IsSafeWebPath(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '/') c = '\\';
  return p.find("..\\") == std::string::npos && !(p.size() >= 3 && p.ends_with("\\..")) &&
         p != "..";
}

std::string ResolveWebRootFile(const std::string& root, std::string_view rawPath) {
  // Encoded separators and NUL: refused before the one decoding.
  for (size_t i = 0; i < rawPath.size(); ++i)
    if (rawPath[i] == '%' &&
        (EqualsAt(rawPath, i, "%2f") || EqualsAt(rawPath, i, "%5c") || EqualsAt(rawPath, i, "%00")))
      return {};
  const std::string path = PercentDecode(rawPath, false);
  if (path.empty() || path[0] != '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return {};
  char realRoot[PATH_MAX];
  if (!::realpath(root.c_str(), realRoot)) return {};
  const std::string base = realRoot;
  std::string dir = base;
  const std::vector<std::string> parts = SplitString(std::string_view(path).substr(1), '/');
  for (const std::string& part : parts) {
    if (part.empty() || part == "." || part == "..") return {};
    const std::string entry = MatchEntry(dir, part);
    if (entry.empty()) return {};
    dir += "/" + entry;
  }
  char real[PATH_MAX];
  if (!::realpath(dir.c_str(), real)) return {};
  const std::string resolved = real;
  if (resolved.size() <= base.size() || resolved.compare(0, base.size(), base) != 0 ||
      resolved[base.size()] != '/')
    return {};
  struct stat st {};
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return resolved;
}

std::string SitePasswordPage(int lang) {
  auto text = [lang](TLangKey key) { return LangVar(key).Value(lang); };
  const std::string site = XMLEscape(SysVar(vtSiteName).sValue());
  const std::string method = SysVar(vtSitePasswordPOST).bValue() ? "post" : "get";
  std::string out;
  auto line = [&out](int level, const std::string& s) {
    out.append(static_cast<size_t>(level) * 2, ' ');
    out += s;
    out += "\r\n";
  };
  line(0, "<!DOCTYPE html>");
  line(0, "<html>");
  line(1, "<head>");
  line(2, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
  line(2, "<title>" + site + "</title>");
  line(1, "</head>");
  line(1, "<body>");
  line(2, "<form method=\"" + method + "\">");
  line(3, "<h3>" + FillPlaceholders(text(lkSitePWWelcome), {site}) + "</h3>");
  line(3, "<p>" + text(lkSitePWMessage) + "</p>");
  line(3, text(lkSitePWPrompt) + "<br>");
  line(3, "<input type=\"text\" size=\"30\" name=\"SitePassword\" autofocus>");
  line(3, "<input type=\"submit\" value=\"" + XMLEscape(text(lkSitePWButton)) + "\">");
  line(3, "<input type=\"hidden\" name=\"Language\" value=\"" + IntToStr(lang) + "\">");
  line(2, "</form>");
  line(1, "</body>");
  line(0, "</html>");
  return out;
}

void SendPlayerFile(TWebConnection& connection, const THttpRequest& request,
                    THttpResponse& response, const TMemFile& file, const std::string& addr) {
  SendBody(
      connection, request, response, file.Name(), file.Source(), file.Mime(), file.Date(),
      [&] { response.SetBytes(file.SendStream()); }, addr);
}

void SendPlayerDiskFile(TWebConnection& connection, const THttpRequest& request,
                        THttpResponse& response, const std::string& path, const std::string& addr,
                        const std::string& mime) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string type = mime.empty() ? MimeTypeOfFile(name) : mime;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 &&
      static_cast<uint64_t>(st.st_size) > TMemFile::kMaxFileBytes) {
    // Large files stream from disk instead of memory.
    SendBody(
        connection, request, response, name, "File", type, static_cast<int64_t>(st.st_mtime),
        [&] { response.SetFile(path); }, addr);
    return;
  }
  TMemFile file(path, false, type);  // raises when it cannot be read
  SendPlayerFile(connection, request, response, file, addr);
}

void PlayerCommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                      bool isLocal) {
  if (!Globals().Running()) {
    response.SetStatus(503);
    return;
  }
  const bool secure = connection.LocalPort() == SysVar(vtHTTPSPort).iValue() ||
                      (SysVar(vtProxyWSS).bValue() && !isLocal);
  const TClientAddress client = ClientAddressPair(connection, request);
  const std::string addr = IPWithProxy(client.ip, client.proxy);
  const TStringList params = PlayerRequestParams(request);
  response.SetContentType("text/html");
  response.SetCharset("utf-8");

  std::string route = request.Document();
  for (char& c : route)
    if (c == '/') c = '\\';
  route = LowerCase(route);
  bool active = false;

  if (route == "\\") {
    const std::string sitePassword = SysVar(vtSitePassword).sValue();
    const std::string given = params.Values("SitePassword");
    int lang = StrToIntDef(params.Values("Language"), 0);
    if (!LanguageEnabled(lang)) lang = 0;
    if (!sitePassword.empty() && given != sitePassword) {
      response.SetText(given.empty() ? SitePasswordPage(lang)
                                     : LangVar(lkSitePWIncorrect).Value(lang));
    } else {
      TClientPageArgs args;
      args.LoginName = params.Values("LoginName");
      args.LoginPassword = params.Values("LoginPassword");
      args.TableName = params.Values("TableName");
      args.TableType = params.Values("TableType");
      args.TablePassword = params.Values("TablePassword");
      args.TableDelimiter = params.Values("TableDelimiter");
      args.GUIMode = params.Values("GUIMode");
      args.SessionKey = request.Param("SessionKey");
      args.Language = lang;
      args.Secure = secure;
      response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
      response.SetLastModified(ProgramFileTime());
      response.SetText(BuildClientPage(args));
    }
    active = true;
  } else if (route == "\\" + LowerCase(SysVar(vtAPIPath).sValue())) {
    response.SetContentType("text/plain");
    response.SetCharset("utf-8");
    std::string reply;
    try {
      reply = APIDispatch().ProcessAPI(params, client.ip, client.proxy);
    } catch (const std::exception& e) {
      reply.clear();
      LogData().AddError("ProcessAPI (" + ClientLogText(params.Values("Command")) +
                         ") error: " + e.what());
      LogStackTrace("ProcessAPI");
    }
    response.SetText(reply);
    active = true;
  } else if (route == "\\avatar") {
    const std::string player = params.Values("Player");
    if (!player.empty()) {
      ZRHold<TAccountData> account = GetAccount(player);
      if (!account) {
        // Anyone can ask for any name here, so these lines are bounded.
        AddClientError(connection.PeerIP() + ":" + std::to_string(connection.Peer().port),
                       client.ip,
                       "Custom avatar error: account not found for " + ClientLogText(player));
      } else {
        const std::string file = Trim(account->AvatarFile());
        std::string path;
        if (file.empty() || !CheckAvatarFile(file, &path).empty() ||
            !SendAvatar(connection, request, response, path, addr)) {
          response.SetStatus(404);
          response.SetText("");
        }
      }
    }
    active = response.Status() != 404;
  } else if (route == "\\image" || route == "\\sound" || route == "\\source") {
    const std::string name = params.Values("Name");
    const TMemFilePtr file = route == "\\image"   ? FindImage(name)
                             : route == "\\sound" ? FindSound(name)
                                                  : FindClientSource(name);
    if (!file) {
      response.SetStatus(404);
    } else {
      SendPlayerFile(connection, request, response, *file, addr);
      active = true;
    }
  } else {
    const std::string target = request.Target();
    const std::string rawPath = target.substr(0, target.find('?'));
    std::string file;
    if (IsSafeWebPath(route))
      file = ResolveWebRootFile(Globals().DataFolder() + "WebRoot", rawPath);
    if (!file.empty()) {
      try {
        SendPlayerDiskFile(connection, request, response, file, addr);
        active = true;
      } catch (const EMediaError&) {
        file.clear();  // gone or unreadable since it was found
      }
    }
    if (file.empty()) {
      response.SetStatus(404);
      response.SetText("Invalid command: " + XMLEscape(route));
    }
  }
  if (active) ConnectData().TickHTTP(connection);
}

}  // namespace zr
