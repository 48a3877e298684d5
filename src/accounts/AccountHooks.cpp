#include "accounts/AccountHooks.h"

namespace zr {

ZR_DEFINE_SEAM(IAccountRecords, TNullAccountRecords, AccountRecords, BindAccountRecords);
ZR_DEFINE_SEAM(IAccountSeats, TNullAccountSeats, AccountSeats, BindAccountSeats);
ZR_DEFINE_SEAM(IAccountSessions, TNullAccountSessions, AccountSessions, BindAccountSessions);
ZR_DEFINE_SEAM(IAccountConsole, TNullAccountConsole, AccountConsole, BindAccountConsole);

}  // namespace zr
