// The two server-information commands every console sends right after login.
#include "admin/AdminCommandsInternal.h"
#include "admin/AdminPushes.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"

namespace zr {

void CmdServerInfo(TAdminSession& s, const TStringList&) {
  TStringList p;
  p.Add("Command=\"ServerInfo\"");
  p.Add("SessionID=" + JSONString(s.ID()));
  p.Add("Version=\"7.29\"");
  p.Add("Is64Bit=" + JSONString(YesNo(sizeof(void*) == 8)));  // the build's real word size
  p.Add("LogMax=" + std::to_string(SysVar(vtLogMaxItems).iValue()));
  s.SendPacket(p);
}

void CmdStatusUpdate(TAdminSession& s, const TStringList&) { s.SendPacket(BuildStatusUpdate()); }

}  // namespace zr
