#include "net/ConnectionEntries.h"

namespace zr {

void TNullConsoleEntries::AdminCommandGet(TWebConnection&, THttpRequest&, THttpResponse& response,
                                          bool) {
  response.SetStatus(404);
}

void TNullConsoleEntries::AdminConnect(TWebConnection& connection, const std::string& ip,
                                       const std::string& proxy) {
  TConnectRec::Create(connection, "", ip, proxy, false, true);
}

void TNullConsoleEntries::AdminExecute(TWebConnection& connection) { connection.Disconnect(); }

void TNullPlayerEntries::PlayerCommandGet(TWebConnection&, THttpRequest&, THttpResponse& response,
                                          bool) {
  response.SetStatus(404);
}

void TNullPlayerEntries::PlayerConnect(TWebConnection& connection, const std::string&,
                                       const std::string&) {
  connection.Disconnect();
}

void TNullPlayerEntries::PlayerExecute(TWebConnection& connection) { connection.Disconnect(); }

ZR_DEFINE_SEAM(IConsoleEntries, TNullConsoleEntries, ConsoleEntries, BindConsoleEntries);
ZR_DEFINE_SEAM(IPlayerEntries, TNullPlayerEntries, PlayerEntries, BindPlayerEntries);

}  // namespace zr
