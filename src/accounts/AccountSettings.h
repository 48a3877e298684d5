#pragma once
// Settings rows of an account (the row lists are foundation/SettingsRows.h), the account editor's
// copy and validation passes, and salted password hashes.
//
// A TAcctSettings is a short-lived working object: each console command, API call, sign-up,
// load or save makes one, fills it, uses it and frees it. Rows hold text and never refuse a
// value; the two validation passes answer the first failure.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accounts/AccountsStore.h"
#include "foundation/GameTypes.h"
#include "foundation/SettingsRows.h"

namespace zr {

class TAccountData;

// TPropType and PropTypeName come from foundation/GameTypes.h.

class TAcctProp : public TPropRow {
 public:
  using TPropRow::TPropRow;
  bool canEdit = false;
};

using TPropList = TPropListOf<TAcctProp>;

class TAcctSettings {
 public:
  // Reads BalanceStarting, BalanceStarting2 and the clock for the defaults.
  TAcctSettings();
  TAcctSettings(const TAcctSettings&) = delete;
  TAcctSettings& operator=(const TAcctSettings&) = delete;

  // Every row of EditList takes its default.
  void ResetDefaults();
  // Copies the account into the rows; with api, also the run-time rows marked apiInclude.
  void LoadFrom(const TAccountData& acct, bool api);
  // Copies every row (all) or the rows marked canEdit into the account. Balance rows go
  // through SetBalance/SetBalance2 and the opposite change through the house Master
  // balances; reason is source, or source + ": " + log when log is not empty.
  void SaveTo(TAccountData& acct, bool all, std::string_view source, std::string_view log);
  // The account's "PlayerUpdate" write record: the 42 DBList values in list order.
  AccountWriteRecord DBSave() const;
  // The same record read straight from the account, without the rows: an account is
  // saved several times a hand.
  static AccountWriteRecord DBSave(const TAccountData& acct);

  // The first failure, or "" when every check passes.
  std::string Validate1(bool checkName, bool checkDupeEmail) const;
  std::string Validate2() const;

  // Control characters become blanks in the rows a person types free text into (Title,
  // RealName, Location, Note, Custom1-5): every door that takes account text from outside
  // (console, import, API) calls it before validating, so a line break there is no refusal.
  void BlankFreeText();

  // PasswordHash = new salt + "-" + SHA256Hex(SHA256Hex(Password + salt)).
  void PasswordToHash();
  // True when PasswordHash has the stored form (8 hex, "-", 64 hex, either case); an
  // accepted hash is brought to upper case so that it can always match at login.
  bool HashOK();

  TPropList DBList;    // 42 stored names (Players columns, export keys)
  TPropList GridList;  // 42 console grid columns
  TPropList EditList;  // 43: DBList with "Password" after "RealName"
  TPropList APIList;   // 48: EditList with PW/PWHash, then the run-time rows

  TAcctProp Player, LoggedIn, Creator, AdminProfile, Title, Level, RealName, Password, PasswordHash,
      Gender, Location, Balance, Balance2, LastReset, LastReset2, Permissions, Tickets,
      ChipsTransfer, ChipsTransfer2, ChipsAccept, ChipsAccept2, Suspend, Chat, ChatColor1,
      ChatColor2, FirstLogin, LastLogin, Logins, Email, ValCode, Avatar, AvatarFile, Custom1,
      Custom2, Custom3, Custom4, Custom5, Note, ERake, ERake2, PRake, PRake2, TFees, TFees2;
  // Run-time rows, filled only for the HTTP API.
  TAcctProp RingChips, RingChips2, RegChips, RegChips2, SessionID;

 private:
  TAcctProp* Custom(int n);
  const TAcctProp* Custom(int n) const;
};

// ---- password hashes ----

// The stored form for a password and salt: salt + "-" + SHA256Hex(SHA256Hex(password + salt)).
std::string MakePasswordHash(std::string_view password, std::string_view salt);
// True when the stored hash matches the plain password.
bool PasswordMatches(std::string_view stored, std::string_view password);
// True when the stored hash matches a client's proof SHA256Hex(password + salt).
bool PasswordProofMatches(std::string_view stored, std::string_view proof);

// ---- avatar files ----

// Avatar images live in this folder under the data folder; AvatarFile names a file there.
constexpr const char* kAvatarFolder = "Avatars";
constexpr uint64_t kAvatarFileMaxBytes = 256 * 1024;
// "" when fileName may be served as an avatar (a plain PNG, JPEG, GIF, BMP or WebP image
// of at most kAvatarFileMaxBytes inside the avatar folder, named by file name or by a path
// in that folder, no links); otherwise the refusal text. The resolved path goes to path.
std::string CheckAvatarFile(std::string_view fileName, std::string* path = nullptr);
// The checksum text a table shows beside a player's custom avatar: the CRC-32 of the file
// as 8 hexadecimal digits; "" when the account names no avatar file or the file may not be
// served.
std::string AvatarCrcText(std::string_view avatarFile);

}  // namespace zr
