#pragma once
// The Blacklist and Connections commands of the API: the entries that keep players,
// addresses or computers out, and the connected player clients.
#include <functional>
#include <string>

#include "foundation/StringList.h"

namespace zr {

#define ZR_API_CMD(name)                                                          \
  void API##name(const TStringList& params, const std::string& caller, bool json, \
                 std::string& reply);
ZR_API_CMD(BlacklistAdd)
ZR_API_CMD(BlacklistDelete)
ZR_API_CMD(BlacklistEdit)
ZR_API_CMD(BlacklistGet)
ZR_API_CMD(BlacklistList)
ZR_API_CMD(ConnectionsGet)
ZR_API_CMD(ConnectionsList)
ZR_API_CMD(ConnectionsMessage)
ZR_API_CMD(ConnectionsTerminate)
#undef ZR_API_CMD

}  // namespace zr
