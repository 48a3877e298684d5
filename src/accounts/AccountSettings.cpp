#include "accounts/AccountSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <array>
#include <cerrno>
#include <cwctype>

#include "accounts/AccountHooks.h"
#include "accounts/Accounts.h"
#include "cards/PRNG.h"
#include "foundation/Crc.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "foundation/InputText.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/Secrets.h"
#include "foundation/SysSettings.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

constexpr const char* kNoDate = "0000-00-00 00:00";
constexpr const char* kForever = "9999-99-99 99:99";

bool IsHexText(std::string_view s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool WholeNumber(std::string_view text, int64_t& v) { return TryStrToInt64(text, v); }

bool ValidTokenList(std::string_view text) {
  for (const std::string& piece : SplitString(text, ','))
    if (!ValidToken(Trim(piece), false)) return false;
  return true;
}

bool SuspendOrChatDate(std::string_view text) {
  return text == kForever || ValidDateTimeText(text);
}

}  // namespace

// clang-format off
TAcctSettings::TAcctSettings()
    : Player(ptStr, "acctPlayer", "Player", "", "", "The player name; it identifies the account everywhere and cannot be shared."),
      LoggedIn(ptStr, "acctLoggedIn", "Logged In", "", "", "Yes while the player is logged in. Read only."),
      Creator(ptStr, "acctCreator", "Creator", "", "", "The administrator who created the account; empty when the player created it."),
      AdminProfile(ptAP, "acctAdminProfile", "Admin profile", "", "", "The rights profile that lets this player use the admin console; empty for none."),
      Title(ptStr, "acctTitle", "Title", "", "", "Site title shown in the player's hint at a table, such as moderator. At most 15 characters."),
      Level(ptStr, "acctLevel", "Level", "", "", "Level or rank shown in the player's hint at a table. At most 50 characters."),
      RealName(ptStr, "acctRealName", "Real name", "", "", "The player's actual name."),
      Password(ptStr, "acctPassword", "Password", "", "", "Enter a new password to replace the current one. The password itself is never stored."),
      PasswordHash(ptHash, "acctPasswordHash", "Password hash", "", "", "The stored salted hash of the password: 8 hex digits of salt, a dash and 64 hex digits."),
      Gender(ptPick, "acctGender", "Gender", "Unspecified", "Male|Female|Unspecified", "The player's gender."),
      Location(ptStr, "acctLocation", "Location", "", "", "The player's location, such as a city."),
      Balance(ptCur, "acctBalance", "Balance", SysVar(vtBalanceStarting).sValue(), "", "Primary currency balance. A change here is balanced by the house Master account."),
      Balance2(ptCur, "acctBalance2", "Balance2", SysVar(vtBalanceStarting2).sValue(), "", "Secondary currency balance. A change here is balanced by the house Master2 account."),
      LastReset(ptDate, "acctLastReset", "Last reset", FormatDateTimeText(16, Now()), "", "When the primary balance was last reset (YYYY-MM-DD HH:MM)."),
      LastReset2(ptDate, "acctLastReset2", "Last reset2", LastReset.Default, "", "When the secondary balance was last reset (YYYY-MM-DD HH:MM)."),
      Permissions(ptStr, "acctPermissions", "Permissions", "", "", "Comma-separated permission tokens (letters and digits, at most 15 each) that tables, tournaments and chat may require."),
      Tickets(ptMemo, "acctTickets", "Tickets", "", "", "Comma-separated tournament ticket tokens (letters and digits, at most 15 each)."),
      ChipsTransfer(ptPick, "acctChipsTransfer", "Chips transfer", "Yes", "Yes|No", "Whether the player may transfer primary chips to other players."),
      ChipsTransfer2(ptPick, "acctChipsTransfer2", "Chips transfer2", "Yes", "Yes|No", "Whether the player may transfer secondary chips to other players."),
      ChipsAccept(ptPick, "acctChipsAccept", "Chips accept", "Yes", "Yes|No", "Whether the player may accept primary chip transfers from other players."),
      ChipsAccept2(ptPick, "acctChipsAccept2", "Chips accept2", "Yes", "Yes|No", "Whether the player may accept secondary chip transfers from other players."),
      Suspend(ptDate, "acctSuspend", "Suspend", kNoDate, "", "Logins are refused until this time (YYYY-MM-DD HH:MM); 9999-99-99 99:99 suspends for good."),
      Chat(ptDate, "acctChat", "Chat", kNoDate, "", "Chat is barred until this time (YYYY-MM-DD HH:MM); 9999-99-99 99:99 bars it for good."),
      ChatColor1(ptColor, "acctChatColor1", "Chat color 1", "", "", "Chat colour (#RRGGBB) when seated and in the lobby; empty for the site default."),
      ChatColor2(ptColor, "acctChatColor2", "Chat color 2", "", "", "Chat colour (#RRGGBB) when observing; empty for the site default."),
      FirstLogin(ptDate, "acctFirstLogin", "First login", kNoDate, "", "Time of the player's first login (YYYY-MM-DD HH:MM)."),
      LastLogin(ptDate, "acctLastLogin", "Last login", kNoDate, "", "Time of the player's last login (YYYY-MM-DD HH:MM)."),
      Logins(ptInt, "acctLogins", "Logins", "0", "", "Number of times the player has logged in."),
      Email(ptStr, "acctEmail", "Email", "", "", "E-mail address to which validation and password reset codes are sent."),
      ValCode(ptStr, "acctValCode", "Val code", "", "", "The code last mailed to the player for validation or a password reset."),
      Avatar(ptInt, "acctAvatar", "Avatar index", "1", "", "Avatar number in the shared avatar set, 1 to 64; 0 uses the avatar file instead."),
      AvatarFile(ptFile, "acctAvatarFile", "Avatar file", "", "", "Image file in the Avatars folder of the data folder, used when the avatar index is 0."),
      Custom1(ptStr, "acctCustom1", "Custom1", "", "", "Site-defined field captioned by the setting CustomField1. At most 100 characters."),
      Custom2(ptStr, "acctCustom2", "Custom2", "", "", "Site-defined field captioned by the setting CustomField2. At most 100 characters."),
      Custom3(ptStr, "acctCustom3", "Custom3", "", "", "Site-defined field captioned by the setting CustomField3. At most 100 characters."),
      Custom4(ptStr, "acctCustom4", "Custom4", "", "", "Site-defined field captioned by the setting CustomField4. At most 100 characters."),
      Custom5(ptStr, "acctCustom5", "Custom5", "", "", "Site-defined field captioned by the setting CustomField5. At most 100 characters."),
      Note(ptStr, "acctNote", "Note", "", "", "Administrators' note on the player. At most 250 characters."),
      ERake(ptCur, "acctERake", "ERake", "0", "", "Primary rake contributed, each hand's rake shared equally among the players dealt in."),
      ERake2(ptCur, "acctERake2", "ERake2", "0", "", "Secondary rake contributed, each hand's rake shared equally among the players dealt in."),
      PRake(ptCur, "acctPRake", "PRake", "0", "", "Primary rake contributed, each hand's rake shared in proportion to the player's contribution to the pot."),
      PRake2(ptCur, "acctPRake2", "PRake2", "0", "", "Secondary rake contributed, each hand's rake shared in proportion to the player's contribution to the pot."),
      TFees(ptCur, "acctTFees", "TFees", "0", "", "Primary tournament entry fees paid."),
      TFees2(ptCur, "acctTFees2", "TFees2", "0", "", "Secondary tournament entry fees paid."),
      RingChips(ptCur, "", "", "", "", ""),
      RingChips2(ptCur, "", "", "", "", ""),
      RegChips(ptCur, "", "", "", "", ""),
      RegChips2(ptCur, "", "", "", "", ""),
      SessionID(ptStr, "", "", "", "", "") {
  // clang-format on
  const std::pair<const char*, TAcctProp*> stored[] = {
      {"Player", &Player},
      {"Creator", &Creator},
      {"AdminProfile", &AdminProfile},
      {"Title", &Title},
      {"Level", &Level},
      {"RealName", &RealName},
      {"PasswordHash", &PasswordHash},
      {"Gender", &Gender},
      {"Location", &Location},
      {"Balance", &Balance},
      {"Balance2", &Balance2},
      {"LastReset", &LastReset},
      {"LastReset2", &LastReset2},
      {"Permissions", &Permissions},
      {"Tickets", &Tickets},
      {"ChipsTransfer", &ChipsTransfer},
      {"ChipsTransfer2", &ChipsTransfer2},
      {"ChipsAccept", &ChipsAccept},
      {"ChipsAccept2", &ChipsAccept2},
      {"Suspend", &Suspend},
      {"Chat", &Chat},
      {"ChatColor1", &ChatColor1},
      {"ChatColor2", &ChatColor2},
      {"FirstLogin", &FirstLogin},
      {"LastLogin", &LastLogin},
      {"Logins", &Logins},
      {"Email", &Email},
      {"ValCode", &ValCode},
      {"Avatar", &Avatar},
      {"AvatarFile", &AvatarFile},
      {"Custom1", &Custom1},
      {"Custom2", &Custom2},
      {"Custom3", &Custom3},
      {"Custom4", &Custom4},
      {"Custom5", &Custom5},
      {"Note", &Note},
      {"ERake", &ERake},
      {"ERake2", &ERake2},
      {"PRake", &PRake},
      {"PRake2", &PRake2},
      {"TFees", &TFees},
      {"TFees2", &TFees2},
  };
  for (const auto& [name, row] : stored) {
    DBList.Add(name, row);
    const bool hash = row == &PasswordHash;
    EditList.Add(name, row);
    APIList.Add(hash ? "PWHash" : name, row);
    if (row == &RealName) {
      EditList.Add("Password", &Password);
      APIList.Add("PW", &Password);
    }
  }
  APIList.Add("RingChips", &RingChips);
  APIList.Add("RingChips2", &RingChips2);
  APIList.Add("RegChips", &RegChips);
  APIList.Add("RegChips2", &RegChips2);
  APIList.Add("SessionID", &SessionID);

  const std::pair<const char*, TAcctProp*> grid[] = {
      {"Player", &Player},
      {"Online", &LoggedIn},
      {"Creator", &Creator},
      {"Admin", &AdminProfile},
      {"Title", &Title},
      {"Level", &Level},
      {"RealName", &RealName},
      {"Gender", &Gender},
      {"Location", &Location},
      {"Balance", &Balance},
      {"Balance2", &Balance2},
      {"LReset", &LastReset},
      {"LReset2", &LastReset2},
      {"Perms", &Permissions},
      {"Tickets", &Tickets},
      {"ChipTr", &ChipsTransfer},
      {"ChipTr2", &ChipsTransfer2},
      {"ChipAc", &ChipsAccept},
      {"ChipAc2", &ChipsAccept2},
      {"Suspend", &Suspend},
      {"Chat", &Chat},
      {"ChatCo1", &ChatColor1},
      {"ChatCo2", &ChatColor2},
      {"FLogin", &FirstLogin},
      {"LLogin", &LastLogin},
      {"Logins", &Logins},
      {"Email", &Email},
      {"ValCode", &ValCode},
      {"AvIndex", &Avatar},
      {"AvFile", &AvatarFile},
      {"Custom1", &Custom1},
      {"Custom2", &Custom2},
      {"Custom3", &Custom3},
      {"Custom4", &Custom4},
      {"Custom5", &Custom5},
      {"Note", &Note},
      {"ERake", &ERake},
      {"ERake2", &ERake2},
      {"PRake", &PRake},
      {"PRake2", &PRake2},
      {"TFees", &TFees},
      {"TFees2", &TFees2},
  };
  for (const auto& [name, row] : grid) GridList.Add(name, row);
}

TAcctProp* TAcctSettings::Custom(int n) {
  TAcctProp* rows[] = {&Custom1, &Custom2, &Custom3, &Custom4, &Custom5};
  return rows[n - 1];
}

const TAcctProp* TAcctSettings::Custom(int n) const {
  return const_cast<TAcctSettings*>(this)->Custom(n);
}

void TAcctSettings::ResetDefaults() {
  for (const auto& [name, row] : EditList.Items) row->Value = row->Default;
}

void TAcctSettings::LoadFrom(const TAccountData& acct, bool api) {
  auto yesNo = [](bool b) { return std::string(b ? "Yes" : "No"); };
  {
    // One consistent picture of the record (the getters below read again, re-entrantly).
    ReadGuard g(acct.Lock());
    Player.Value = acct.Player();
    LoggedIn.Value = yesNo(acct.LoggedIn());
    Creator.Value = acct.Creator();
    AdminProfile.Value = acct.AdminProfile();
    Title.Value = acct.Title();
    Level.Value = acct.Level();
    RealName.Value = acct.RealName();
    Password.Value.clear();
    PasswordHash.Value = acct.PasswordHash();
    Gender.Value = acct.Gender();
    Location.Value = acct.Location();
    Balance.Value = FormatAmount(acct.Balance());
    Balance2.Value = FormatAmount(acct.Balance2());
    LastReset.Value = acct.LastReset();
    LastReset2.Value = acct.LastReset2();
    Permissions.Value = acct.Permissions();
    Tickets.Value = acct.Tickets();
    ChipsTransfer.Value = yesNo(acct.ChipsTransfer());
    ChipsTransfer2.Value = yesNo(acct.ChipsTransfer2());
    ChipsAccept.Value = yesNo(acct.ChipsAccept());
    ChipsAccept2.Value = yesNo(acct.ChipsAccept2());
    Suspend.Value = acct.Suspend();
    Chat.Value = acct.Chat();
    ChatColor1.Value = acct.ChatColor1();
    ChatColor2.Value = acct.ChatColor2();
    FirstLogin.Value = acct.FirstLogin();
    LastLogin.Value = acct.LastLogin();
    Logins.Value = IntToStr(acct.Logins());
    Email.Value = acct.Email();
    ValCode.Value = acct.ValCode();
    Avatar.Value = IntToStr(acct.Avatar());
    AvatarFile.Value = acct.AvatarFile();
    for (int n = 1; n <= 5; ++n) Custom(n)->Value = acct.Custom(n);
    Note.Value = acct.Note();
    ERake.Value = FormatAmount(acct.ERake());
    ERake2.Value = FormatAmount(acct.ERake2());
    PRake.Value = FormatAmount(acct.PRake());
    PRake2.Value = FormatAmount(acct.PRake2());
    TFees.Value = FormatAmount(acct.TFees());
    TFees2.Value = FormatAmount(acct.TFees2());
  }
  if (!api) return;
  IAccountSessions& sessions = AccountSessions();
  const std::string player = Player.Value;
  if (RingChips.apiInclude) RingChips.Value = FormatAmount(sessions.RingChipsInPlay(player, true));
  if (RingChips2.apiInclude)
    RingChips2.Value = FormatAmount(sessions.RingChipsInPlay(player, false));
  if (RegChips.apiInclude) RegChips.Value = FormatAmount(sessions.TourneyChipsInPlay(player, true));
  if (RegChips2.apiInclude)
    RegChips2.Value = FormatAmount(sessions.TourneyChipsInPlay(player, false));
  if (SessionID.apiInclude) SessionID.Value = sessions.FindPlayerSessionID(player);
}

void TAcctSettings::SaveTo(TAccountData& acct, bool all, std::string_view source,
                           std::string_view log) {
  auto take = [all](const TAcctProp& row) { return all || row.canEdit; };
  const std::string reason =
      log.empty() ? std::string(source) : std::string(source) + ": " + std::string(log);
  auto balance = [&](bool primary) {
    const TAcctProp& row = primary ? Balance : Balance2;
    if (!take(row)) return;
    const Currency amount = ParseAmount(row.Value, 0);
    // The account row and the Master row are stored together (see TMoneyStep).
    TMoneyStep step;
    const Currency net =
        primary ? acct.SetBalance(amount, reason) : acct.SetBalance2(amount, reason);
    // Money put into an account leaves the Master balance, money taken out returns to it.
    const std::string src = std::string(source) + " " + acct.Player();
    primary ? HouseAccounts().IncMasterBalance(-net, src)
            : HouseAccounts().IncMasterBalance2(-net, src);
    if (net != 0) acct.SaveAccount();
  };
  auto date = [](const std::string& v) { return v.empty() ? std::string(kNoDate) : v; };

  if (take(Player)) acct.SetPlayer(Player.Value);
  if (take(Creator)) acct.SetCreator(Creator.Value);
  if (take(AdminProfile)) acct.SetAdminProfile(AdminProfile.Value);
  if (take(Title)) acct.SetTitle(Title.Value);
  if (take(Level)) acct.SetLevel(Level.Value);
  if (take(RealName)) acct.SetRealName(CutUtf16(Trim(RealName.Value), 50));
  if (take(PasswordHash)) acct.SetPasswordHash(PasswordHash.Value);
  if (take(Gender)) {
    const std::string g = LowerCase(Gender.Value);
    Gender.Value = g == "male" ? "Male" : g == "female" ? "Female" : "Unspecified";
    acct.SetGender(Gender.Value);
  }
  if (take(Location)) acct.SetLocation(CutUtf16(Trim(Location.Value), 50));
  balance(true);
  balance(false);
  if (take(LastReset)) acct.SetLastReset(date(LastReset.Value));
  if (take(LastReset2)) acct.SetLastReset2(date(LastReset2.Value));
  if (take(Permissions)) acct.SetPermissions(Permissions.Value);
  if (take(Tickets)) acct.SetTickets(Tickets.Value);
  if (take(ChipsTransfer)) acct.SetChipsTransfer(ParseYesNo(ChipsTransfer.Value, true));
  if (take(ChipsTransfer2)) acct.SetChipsTransfer2(ParseYesNo(ChipsTransfer2.Value, true));
  if (take(ChipsAccept)) acct.SetChipsAccept(ParseYesNo(ChipsAccept.Value, true));
  if (take(ChipsAccept2)) acct.SetChipsAccept2(ParseYesNo(ChipsAccept2.Value, true));
  if (take(Suspend)) acct.SetSuspend(Suspend.Value);
  if (take(Chat)) {
    if (Chat.Value == "Yes")
      Chat.Value = kNoDate;
    else if (Chat.Value == "No")
      Chat.Value = kForever;
    acct.SetChat(Chat.Value);
  }
  if (take(ChatColor1)) acct.SetChatColor1(ChatColor1.Value);
  if (take(ChatColor2)) acct.SetChatColor2(ChatColor2.Value);
  if (take(FirstLogin)) acct.SetFirstLogin(FirstLogin.Value);
  if (take(LastLogin)) acct.SetLastLogin(LastLogin.Value);
  if (take(Logins)) acct.SetLogins(StrToIntDef(Logins.Value, 0));
  if (take(Email)) acct.SetEmail(CutUtf16(Trim(Email.Value), 100));
  if (take(ValCode)) acct.SetValCode(Trim(ValCode.Value));
  if (take(Avatar)) acct.SetAvatar(StrToIntDef(Avatar.Value, 0));
  if (take(AvatarFile)) acct.SetAvatarFile(AvatarFile.Value);
  for (int n = 1; n <= 5; ++n)
    if (take(*Custom(n))) acct.SetCustom(n, CutUtf16(Custom(n)->Value, 100));
  if (take(Note)) acct.SetNote(Note.Value);
  if (take(ERake)) acct.SetERake(ParseAmount(ERake.Value, 0));
  if (take(ERake2)) acct.SetERake2(ParseAmount(ERake2.Value, 0));
  if (take(PRake)) acct.SetPRake(ParseAmount(PRake.Value, 0));
  if (take(PRake2)) acct.SetPRake2(ParseAmount(PRake2.Value, 0));
  if (take(TFees)) acct.SetTFees(ParseAmount(TFees.Value, 0));
  if (take(TFees2)) acct.SetTFees2(ParseAmount(TFees2.Value, 0));
}

AccountWriteRecord TAcctSettings::DBSave() const {
  AccountWriteRecord rec{"PlayerUpdate", {}};
  rec.Values.reserve(DBList.Items.size());
  for (const auto& [name, row] : DBList.Items) rec.Values.push_back(row->Value);
  return rec;
}

AccountWriteRecord TAcctSettings::DBSave(const TAccountData& acct) { return acct.WriteRecord(); }

void TAcctSettings::BlankFreeText() {
  for (TAcctProp* row :
       {&Title, &RealName, &Location, &Note, &Custom1, &Custom2, &Custom3, &Custom4, &Custom5})
    row->Value = BlankControls(row->Value);
}

std::string TAcctSettings::Validate1(bool checkName, bool checkDupeEmail) const {
  for (const auto& [name, row] : DBList.Items)
    if (row->Value.find_first_of("\r\n") != std::string::npos)
      return "Invalid line terminator character in " + name;

  if (checkName) {
    const std::string& name = Player.Value;
    const size_t len = Utf16Length(name);
    const int minLen = SysVar(vtPlayerNameMin).iValue();
    if (static_cast<int64_t>(len) < minLen || len > 12)
      return "Player name must from " + SysVar(vtPlayerNameMin).sValue() +
             " to 12 characters in length";
    const bool unicode = SysVar(vtAllowUnicodeNames).bValue();
    for (char32_t c : DecodeUtf8(name)) {
      if (c == '-' || c == '_') continue;
      if (unicode) {
        if (!IsLetterOrDigit(c))
          return "Player name may only contain letters, numbers, dashes, and underscores";
      } else if (c >= 128 || !std::isalnum(static_cast<int>(c))) {
        return "Player name may only contain ASCII letters, numbers, dashes, and underscores";
      }
    }
    for (int slot = 0; slot <= 5; ++slot) {
      if (!LanguageEnabled(slot)) continue;
      for (TLangKey key : {lkReservedAdmin, lkReservedDealer, lkReservedSystem}) {
        const std::string reserved = LangVar(key).Value(slot, true);
        if (!reserved.empty() && SameText(name, reserved))
          return name + " is a reserved player name";
      }
    }
  }

  if (Utf16Length(Title.Value) > 15) return "Title cannot exceed 15 characters in length";
  if (Utf16Length(Level.Value) > 50) return "Level cannot exceed 50 characters in length";
  if (Email.Value.find('@') == std::string::npos || Email.Value.find('.') == std::string::npos)
    return "Email address is invalid or incomplete";
  if (checkDupeEmail && EmailInUse(Email.Value, Player.Value))
    return "Email address already used by another player";
  int64_t avatar = 0;
  if (!WholeNumber(Avatar.Value, avatar) || avatar < 0 || avatar > 64)
    return "Avatar index must be from 0 to 64";
  if (avatar == 0 && Trim(AvatarFile.Value).empty())
    return "Must specify an avatar file when avatar index is 0";
  if (!AvatarFile.Value.empty()) {
    std::string err = CheckAvatarFile(AvatarFile.Value);
    if (!err.empty()) return err;
  }
  for (int n = 1; n <= 5; ++n)
    if (Utf16Length(Custom(n)->Value) > 100)
      return "Custom field " + IntToStr(n) + " exceeds 100 character limit";
  if (Utf16Length(Note.Value) > 250) return "Note exceeds 250 character limit";
  return {};
}

std::string TAcctSettings::Validate2() const {
  if (!Permissions.Value.empty() && !ValidTokenList(Permissions.Value))
    return "Permissions contains invalid token";
  if (!Tickets.Value.empty() && !ValidTokenList(Tickets.Value))
    return "Tickets contains invalid token";
  Currency c;
  if (!TryParseAmount(Balance.Value, c)) return "Balance is not a valid number";
  if (!TryParseAmount(Balance2.Value, c)) return "Balance2 is not a valid number";
  int64_t logins = 0;
  if (!WholeNumber(Logins.Value, logins) || logins < 0 || logins > INT32_MAX)
    return "Logins is not a valid number";
  if (!ValidDateTimeText(FirstLogin.Value)) return "First Login must in the form: YYYY-MM-DD HH:MM";
  if (!ValidDateTimeText(LastLogin.Value)) return "Last Login must in the form: YYYY-MM-DD HH:MM";
  if (!ValidDateTimeText(LastReset.Value)) return "Last Reset must in the form: YYYY-MM-DD HH:MM";
  if (!ValidDateTimeText(LastReset2.Value)) return "Last Reset2 must in the form: YYYY-MM-DD HH:MM";
  if (!SuspendOrChatDate(Suspend.Value)) return "Suspend date must in the form: YYYY-MM-DD HH:MM";
  if (!SuspendOrChatDate(Chat.Value)) return "Chat date must in the form: YYYY-MM-DD HH:MM";
  return {};
}

void TAcctSettings::PasswordToHash() {
  PasswordHash.Value = MakePasswordHash(Password.Value, RandomHex(4));
}

bool TAcctSettings::HashOK() {
  const std::string& h = PasswordHash.Value;
  if (h.size() != 73 || h[8] != '-' || !IsHexText(std::string_view(h).substr(0, 8)) ||
      !IsHexText(std::string_view(h).substr(9)))
    return false;
  // Stored in upper case: the login compares the hash exactly.
  PasswordHash.Value = AsciiUpper(h);
  return true;
}

// ---- password hashes ----

std::string MakePasswordHash(std::string_view password, std::string_view salt) {
  std::string inner = SHA256Hex(std::string(password) + std::string(salt));
  return std::string(salt) + "-" + SHA256Hex(inner);
}

bool PasswordMatches(std::string_view stored, std::string_view password) {
  std::string salt, hash;
  if (!SplitSaltHash(stored, salt, hash)) return false;
  return SameSecret(SHA256Hex(SHA256Hex(std::string(password) + salt)), AsciiUpper(hash));
}

bool PasswordProofMatches(std::string_view stored, std::string_view proof) {
  std::string salt, hash;
  if (!SplitSaltHash(stored, salt, hash)) return false;
  return SameSecret(SHA256Hex(proof), AsciiUpper(hash));
}

// ---- avatar files ----

std::string CheckAvatarFile(std::string_view fileName, std::string* path) {
  static const std::string kNotInFolder =
      std::string("Avatar file must be a file name in the ") + kAvatarFolder + " folder";
  const std::string name = Trim(fileName);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos ||
      name.find(':') != std::string::npos)
    return kNotInFolder;
  const std::string ext =
      AsciiLower(name.substr(name.rfind('.') == std::string::npos ? name.size() : name.rfind('.')));
  static const char* const kExts[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
  bool extOk = false;
  for (const char* e : kExts) extOk = extOk || ext == e;
  static const std::string kNotImage = "Avatar file must be a PNG, JPEG, GIF, BMP or WebP image";
  if (!extOk) return kNotImage;

  const std::string full = Globals().DataFolder() + kAvatarFolder + "/" + name;
  // O_NOFOLLOW: a link never leads out of the folder.
  int fd;
  do {
    fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? kNotImage : "Avatar file not found";
  struct stat st {};
  std::array<unsigned char, 12> head{};
  ssize_t got = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do {
      got = ::pread(fd, head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  if (got < 0) return kNotImage;
  if (static_cast<uint64_t>(st.st_size) > kAvatarFileMaxBytes)
    return "Avatar file exceeds the " + IntToStr(kAvatarFileMaxBytes / 1024) + " KB limit";
  auto starts = [&](std::initializer_list<int> sig, size_t at = 0) {
    if (static_cast<size_t>(got) < at + sig.size()) return false;
    size_t i = at;
    for (int b : sig)
      if (head[i++] != b) return false;
    return true;
  };
  const bool image = starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
                     starts({0xFF, 0xD8, 0xFF}) || starts({'G', 'I', 'F', '8'}) ||
                     starts({'B', 'M'}) ||
                     (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8));
  if (!image) return kNotImage;
  if (path) *path = full;
  return {};
}

std::string AvatarCrcText(std::string_view avatarFile) {
  std::string path;
  if (Trim(avatarFile).empty() || !CheckAvatarFile(avatarFile, &path).empty()) return {};
  return IntToHex(FileCrc(path), 8);
}

}  // namespace zr
