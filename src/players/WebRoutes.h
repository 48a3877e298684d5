#pragma once
// The player side of the web server: every HTTP request that is not the console's. The
// start page (behind the optional site password), the HTTP API's entry, the client's
// sources, images and sounds from memory (Media.h, HTMLClient.h), players' avatar files,
// and the operator's files in the data folder's WebRoot.
//
// Query strings are never written to a log: they can carry a login or site password.
#include <functional>
#include <string>
#include <string_view>

#include "foundation/StringList.h"
#include "net/WebConnection.h"
#include "platform/SeamSlot.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "players/Media.h"

namespace zr {

// The HTTP API's dispatcher, bound by the API layer (BindAPIServices).
class IAPIDispatch {
 public:
  virtual ~IAPIDispatch() = default;
  // The request's parameters as decoded Name=Value lines, the client address and the proxy
  // address; answers the reply text and may raise.
  virtual std::string ProcessAPI(const TStringList& params, const std::string& ip,
                                 const std::string& proxy) = 0;
};
// No API layer: every request is handled as a dispatcher that raised.
class TNullAPIDispatch : public IAPIDispatch {
 public:
  std::string ProcessAPI(const TStringList&, const std::string&, const std::string&) override;
};
IAPIDispatch& APIDispatch();
void BindAPIDispatch(IAPIDispatch* dispatch);
using ScopedAPIDispatch = TScopedSeam<IAPIDispatch, APIDispatch, BindAPIDispatch>;

// Handles one request (the player entry point the listeners call). isLocal: the request's
// host is a loopback name or address. Raises only while a file is being written (the
// listener then ends the connection).
void PlayerCommandGet(TWebConnection& connection, THttpRequest& request, THttpResponse& response,
                      bool isLocal);

// The site password form in a language slot.
std::string SitePasswordPage(int lang);

// The request's parameters: the unparsed parameter text split at every "&", each line
// form-decoded (so an encoded "&" stays in its value). Looked up with Values(), ignoring
// case.
TStringList PlayerRequestParams(const THttpRequest& request);

// Sends a file now, or answers 304 when the request's If-Modified-Since is the file's time
// to the second; logs "<name> served to <addr> in <s> seconds" under the file's Source.
// A failure to write is logged (unless the network's own) and raised again.
void SendPlayerFile(TWebConnection& connection, const THttpRequest& request,
                    THttpResponse& response, const TMemFile& file, const std::string& addr);
// The same for a file on disk (MIME from the extension unless given).
void SendPlayerDiskFile(TWebConnection& connection, const THttpRequest& request,
                        THttpResponse& response, const std::string& path, const std::string& addr,
                        const std::string& mime = "");

// False when the path holds a "..\" (or "../") component.
bool IsSafeWebPath(std::string_view path);
// The file under root named by the request path (as sent, before decoding), or empty when
// refused: decoded once; "." or ".." components, NUL bytes, backslashes and encoded
// separators are refused; each component matches a directory entry ignoring letter case
// (an exact match first); the result, links resolved, must be a regular file inside root.
std::string ResolveWebRootFile(const std::string& root, std::string_view rawPath);

}  // namespace zr
