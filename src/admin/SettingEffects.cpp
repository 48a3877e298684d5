#include "admin/SettingEffects.h"

#include "admin/AdminPushes.h"
#include "admin/AdminServices.h"
#include "foundation/GameTypes.h"
#include "foundation/Globals.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "net/Listeners.h"

namespace zr {

void ApplySettingEffects(const TSysVar& v) {
  switch (v.VarType()) {
    case vtAppendPort:
    case vtInternetURL:
    case vtSitePassword:
      PrepareInternetURL();
      break;
    case vtSiteNews:
      StampSiteNewsDate();
      break;
    case vtKeepAlive:
      SetHTTPKeepAlive(v.bValue());  // both HTTP servers; connections accepted from now on
      break;
    case vtTrafficInterval:
      Globals().ResetBytesIn();
      Globals().ResetBytesOut();
      break;
    default:
      break;
  }
  if (ListingChange(v, Globals().Running()))
    AdminHost().UpdateListing(SysVar(vtDirListing).bValue());
  BroadcastSystemUpdate(v);
}

}  // namespace zr
