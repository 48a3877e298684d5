// The account dialogs: new account, account change, the validation code again, the
// password-reset code, and the salt before a login.
#include <map>
#include <memory>
#include <mutex>

#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "accounts/CallbackQueue.h"
#include "accounts/NewAccount.h"
#include "accounts/PData.h"
#include "cards/PRNG.h"
#include "foundation/ChatFilters.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/InputText.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/Mail.h"
#include "players/Sessions.h"

namespace zr {

namespace {

const TVarType kCustomFields[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4,
                                  vtCustomField5};

bool CustomInUse(int i) { return !Trim(SysVar(kCustomFields[i]).sValue()).empty(); }

// An account's address is one plain address: nothing that could add a recipient or a
// header when it goes into a mail.
bool SingleAddress(std::string_view email) {
  return email.find_first_of("\r\n,; \t<>") == std::string_view::npos;
}

// At most one code mail per account per minute; requests that send mail need no login.
constexpr int64_t kCodeMailIntervalMs = 60000;
std::mutex throttleLock;
std::map<std::string, int64_t> lastCodeMail;  // lower-cased name -> monotonic ms

bool CodeMailAllowed(const std::string& player) {
  std::lock_guard<std::mutex> g(throttleLock);
  const int64_t now = GetTickCount64();
  for (auto it = lastCodeMail.begin(); it != lastCodeMail.end();)
    it = now - it->second >= kCodeMailIntervalMs ? lastCodeMail.erase(it) : std::next(it);
  auto [it, fresh] = lastCodeMail.emplace(AsciiLower(player), now);
  return fresh;
}

struct AccountForm {
  std::string player, realName, hash, location, email, gender;
  int avatar = -1;
  std::string custom[5];
};

AccountForm ReadForm(const ClientRequest& p) {
  AccountForm f;
  f.player = p.Values("Player");
  f.realName = Trim(BlankControls(p.Values("RealName")));
  f.hash = p.Values("Hash");
  f.location = Trim(BlankControls(p.Values("Location")));
  f.email = Trim(p.Values("Email"));
  f.avatar = StrToIntDef(p.Values("Avatar"), -1);
  f.gender = p.Values("Gender");
  for (int i = 0; i < 5; ++i) f.custom[i] = BlankControls(p.Values("Custom" + IntToStr(i + 1)));
  return f;
}

}  // namespace

void ClearCodeMailLimits() {
  std::lock_guard<std::mutex> g(throttleLock);
  lastCodeMail.clear();
}

bool TPlayerSession::MailCode(const std::string& player, const std::string& address,
                              TLangKey subjectKey, TLangKey bodyKey, bool withName,
                              const std::string& code, std::string& error) {
  if (!CodeMailAllowed(player)) {
    error = "a code was mailed for this account less than a minute ago";
    return false;
  }
  std::string subject = SysVar(vtSiteName).sValue() + " - ";
  if (withName) subject += player + " ";
  subject += Text(subjectKey);
  SendMail(address, "", "", subject, FillPlaceholders(Text(bodyKey), {code}), error);
  return error.empty();
}

void TPlayerSession::ProcessNewAccount(const ClientRequest& packet) {
  if (!SysVar(vtAllowNewAccounts).bValue()) {
    SendLoginError(Text(lkAccountNoNew));
    return;
  }
  if (!Player().empty()) {
    SendLoginError(FillPlaceholders(Text(lkAccountLogged), {Player()}));
    return;
  }
  const AccountForm f = ReadForm(packet);
  std::string error;
  ValidatePlayerName(f.player, f.hash, f.email, error, Language(), true);
  if (error.empty() && !SingleAddress(f.email)) error = Text(lkAccountEmailBad);
  if (error.empty() && !IsStoredHashForm(f.hash)) error = Text(lkAccountBadPW);
  if (error.empty() && HasProfanity(f.player)) error = Text(lkAccountBadName);
  if (error.empty() && HasProfanity(f.realName)) error = Text(lkAccountBadRealName);
  if (error.empty() && HasProfanity(f.location)) error = Text(lkAccountBadLocation);
  if (error.empty() && !SysVar(vtAllowDupeEmails).bValue() && EmailInUse(f.email, f.player))
    error = FillPlaceholders(Text(lkAccountDupeEmail), {f.email});
  // The starting balances leave the house Master balance.
  if (error.empty() && (ParseAmount(SysVar(vtBalanceStarting).sValue(), 0) != 0 ||
                        ParseAmount(SysVar(vtBalanceStarting2).sValue(), 0) != 0))
    error = MoneyDoorError();
  if (error.empty()) error = AccountDoorError();
  if (!error.empty()) {
    SendLoginError(error);
    return;
  }
  // Filed before its fields are filled, so the name is taken at once.
  auto created = std::make_shared<TAccountData>(f.player);
  if (!AddNewAccount(f.player, created)) {
    SendLoginError(FillPlaceholders(Text(lkAccountDupeName), {f.player}));
    return;
  }
  ZRHold<TAccountData> acct = OpenHold(created);
  if (!acct) return;
  PlayerData().DeleteTransactions(f.player);
  LogData().AddEvent("Account", "New account created for " + f.player);
  {
    // On the heap: the rows take 12 KB, and every connection thread's stack would keep the
    // pages this one request touched for the rest of its session.
    const auto rows = std::make_unique<TAcctSettings>();
    TAcctSettings& st = *rows;
    st.Player.Value = f.player;
    st.RealName.Value = f.realName;
    st.PasswordHash.Value = f.hash;
    st.Location.Value = f.location;
    st.Avatar.Value = IntToStr(f.avatar);
    st.Gender.Value = f.gender;
    st.Email.Value = f.email;
    TAcctProp* custom[] = {&st.Custom1, &st.Custom2, &st.Custom3, &st.Custom4, &st.Custom5};
    for (int i = 0; i < 5; ++i)
      if (CustomInUse(i)) custom[i]->Value = f.custom[i];
    st.LastReset.Value = FormatDateTimeText(16, Now());
    st.SaveTo(*acct, true, "New", "");
  }
  if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackNewAccount).bValue())
    CallbackQueue().QueueAdd({{"Event", "NewAccount"}, {"Player", f.player}, {"Source", "Client"}});
  const std::string title = Text(lkDialogMessage);
  SendValidation();
  SendMessage(title, FillPlaceholders(Text(lkAccountCreated), {f.player}), "", "");
  AccountsGUIQueue().QueueAdd("Add", f.player);
  if (SysVar(vtValidateEmails).bValue()) {
    const std::string code = RandomHex(4);
    acct->SetValCode(code);
    std::string mailError;
    if (MailCode(f.player, f.email, lkValCodeSubject, lkValCodeActivate, true, code, mailError)) {
      LogData().AddEvent(
          "Account", "Validation code emailed to " + f.player + " at " + ClientLogText(f.email));
      SendMessage(title, Text(lkValCodeSent), "", "");
    } else {
      LogData().AddError("Email failure (" + mailError + ") sending validation code to " +
                         f.player + " at " + ClientLogText(f.email));
      SendMessage(title, Text(lkValCodeError), "", "");
    }
  }
  acct->SaveAccount();
}

void TPlayerSession::ProcessChangeAccount(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty()) return;
  const std::string title = Text(lkDialogMessage);
  if (!SysVar(vtAllowAccountChanges).bValue()) {
    SendMessage(title, Text(lkAccountDisabled), "", "");
    return;
  }
  ZRHold<TAccountData> acct = GetAccount(player);
  if (!acct) {
    SendMessage(title, FillPlaceholders(Text(lkMessageUnknownPlayer), {XMLEscape(player)}), "", "");
    return;
  }
  const AccountForm f = ReadForm(packet);
  const std::string hash = f.hash.empty() ? acct->PasswordHash() : f.hash;
  std::string error;
  ValidatePlayerName(player, hash, f.email, error, Language(), false);
  if (error.empty() && !SingleAddress(f.email)) error = Text(lkAccountEmailBad);
  if (error.empty() && !f.hash.empty() && !IsStoredHashForm(f.hash)) error = Text(lkAccountBadPW);
  if (error.empty() && HasProfanity(f.realName)) error = Text(lkAccountBadRealName);
  if (error.empty() && HasProfanity(f.location)) error = Text(lkAccountBadLocation);
  if (error.empty() && !SysVar(vtAllowDupeEmails).bValue() && EmailInUse(f.email, player))
    error = FillPlaceholders(Text(lkAccountDupeEmail), {f.email});
  if (error.empty()) error = AccountDoorError();
  if (!error.empty()) {
    SendMessage(title, error, "", "");
    return;
  }
  SendValidation();
  if (SysVar(vtRealNameEnable).bValue()) acct->SetRealName(CutUtf16(f.realName, 50));
  acct->SetPasswordHash(hash);
  if (SysVar(vtLocationEnable).bValue()) acct->SetLocation(CutUtf16(f.location, 50));
  if (SysVar(vtGenderEnable).bValue()) acct->SetGender(f.gender.empty() ? "Unspecified" : f.gender);
  acct->SetAvatar(f.avatar);
  for (int i = 0; i < 5; ++i)
    if (CustomInUse(i)) acct->SetCustom(i + 1, CutUtf16(f.custom[i], 100));
  const std::string oldEmail = acct->Email();
  if (!f.email.empty()) acct->SetEmail(f.email);
  const std::string name = acct->Player();
  if (!f.email.empty() && !SameText(f.email, oldEmail) && SysVar(vtValidateEmails).bValue()) {
    const std::string code = RandomHex(4);
    acct->SetValCode(code);
    std::string mailError;
    if (MailCode(name, f.email, lkValCodeSubject, lkValCodeReactivate, false, code, mailError)) {
      LogData().AddEvent("Account",
                         "Validation code emailed to " + name + " at " + ClientLogText(f.email));
      SendMessage(title, FillPlaceholders(Text(lkValCodeNew), {f.email}), "", "");
    } else {
      LogData().AddError("Email failure (" + mailError + ") sending validation code to " + name +
                         " at " + ClientLogText(f.email));
      SendMessage(title, Text(lkValCodeError), "", "");
    }
  } else {
    SendMessage(title, Text(lkAccountUpdated), "", "");
  }
  acct->SaveAccount();
  AccountsGUIQueue().QueueAdd("Ref", name);
}

void TPlayerSession::ProcessResendValCode(const ClientRequest& packet) {
  const std::string title = Text(lkDialogMessage);
  if (!SysVar(vtValidateEmails).bValue() && !SysVar(vtAllowPasswordRecovery).bValue()) {
    SendMessage(title, Text(lkValCodeDisabled), "", "");
    return;
  }
  const std::string asked = packet.Values("Player");
  ZRHold<TAccountData> acct = GetAccount(asked);
  if (!acct) {
    SendMessage(title, FillPlaceholders(Text(lkMessageUnknownPlayer), {XMLEscape(asked)}), "", "");
    return;
  }
  const std::string code = acct->ValCode();
  if (code.empty()) {
    SendMessage(title, Text(lkValCodeBlank), "", "");
    return;
  }
  const std::string name = acct->Player(), address = acct->Email();
  acct.Release();
  std::string mailError;
  if (MailCode(name, address, lkValCodeSubject, lkValCodeActivate, false, code, mailError)) {
    LogData().AddEvent("Account",
                       "Validation code emailed to " + name + " at " + ClientLogText(address));
    SendMessage(title, Text(lkValCodeSent), "", "");
  } else {
    LogData().AddError("Email failure (" + mailError + ") sending validation code to " + name +
                       " at " + ClientLogText(address));
    SendMessage(title, Text(lkValCodeError), "", "");
  }
}

void TPlayerSession::ProcessResetPassword(const ClientRequest& packet) {
  const std::string title = Text(lkDialogMessage);
  // Only password recovery makes a reset code; validation alone must not let a player
  // trade a pending validation code for one.
  if (!SysVar(vtAllowPasswordRecovery).bValue()) {
    SendMessage(title, Text(lkValCodeDisabled2), "", "");
    return;
  }
  const std::string asked = packet.Values("Player");
  ZRHold<TAccountData> acct = GetAccount(asked);
  if (!acct) {
    SendMessage(title, FillPlaceholders(Text(lkMessageUnknownPlayer), {XMLEscape(asked)}), "", "");
    return;
  }
  // A pending validation code is replaced too: the reset code goes to the same address, and
  // the login that takes it both sets the new password and validates the address.
  const std::string name = acct->Player(), address = acct->Email();
  // A code the store cannot keep would be mailed for nothing.
  if (std::string closed = AccountDoorError(); !closed.empty()) {
    acct.Release();
    SendMessage(title, closed, "", "");
    return;
  }
  if (!CodeMailAllowed(name)) {
    acct.Release();
    LogData().AddError(
        "Email failure (a code was mailed for this account less than a minute "
        "ago) sending password change code to " +
        name + " at " + ClientLogText(address));
    SendMessage(title, Text(lkValCodeError), "", "");
    return;
  }
  const std::string code = "P" + RandomHex(4);
  acct->SetValCode(code);
  acct->SaveAccount();
  acct.Release();
  std::string mailError;
  std::string subject = SysVar(vtSiteName).sValue() + " - " + Text(lkValCodeSubject2);
  SendMail(address, "", "", subject, FillPlaceholders(Text(lkValCodeActivate2), {code}), mailError);
  if (mailError.empty()) {
    LogData().AddEvent("Account",
                       "Password change code emailed to " + name + " at " + ClientLogText(address));
    SendMessage(title, Text(lkValCodeSent2), "", "");
  } else {
    LogData().AddError("Email failure (" + mailError + ") sending password change code to " + name +
                       " at " + ClientLogText(address));
    SendMessage(title, Text(lkValCodeError), "", "");
  }
}

void TPlayerSession::ProcessLoginRequest(const ClientRequest& packet) {
  const std::string asked = packet.Values("Player");
  ZRHold<TAccountData> acct = GetAccount(asked);
  if (!acct) {
    SendLoginError(FillPlaceholders(Text(lkMessageUnknownPlayer), {XMLEscape(asked)}));
    return;
  }
  const std::string stored = acct->PasswordHash();
  acct.Release();
  size_t dash = stored.find('-');
  ClientPacket p;
  p.AddPair("Command", "\"LoginSalt\"");
  p.AddPair("Salt", JSONString(dash == std::string::npos ? std::string() : stored.substr(0, dash)));
  SendPacket(p);
}

}  // namespace zr
