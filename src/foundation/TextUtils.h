#pragma once
// Small shared routines of the network, file and account code: escaping and decoding,
// the language file reader, name/token/e-mail checks, address matching, handshake key and
// digests, and the process figures of the status display. None of them raises.
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "foundation/StringList.h"
#include "platform/SeamSlot.h"

namespace zr {

// --- Escaping and decoding -------------------------------------------------------------

// Form decoding of a request parameter: "+" is a blank, "%XX" a byte ("?" when XX is not
// hexadecimal, the two characters still consumed); the bytes are then read as UTF-8.
std::string URLDecode(std::string_view text);
// "%XX" becomes the character U+00XX (not assembled as UTF-8); undoes EscapeFileName.
std::string PercentDecode(std::string_view text);
// Every UTF-8 byte except A-Z a-z 0-9 - _ . ! ~ * ' ( ) as "%XX".
std::string URLEncode(std::string_view text);
// The characters a file name cannot hold (/ \ ? * : | " < > and %) as "%XX".
std::string EscapeFileName(std::string_view text);
// For text inside a quoted string of an inline script: backslash, CR, LF, both quotes,
// < > & and every other control character as escapes, U+2028 and U+2029 as \u escapes, so
// no value can end the string, the line or the script element.
std::string JSEscape(std::string_view text);
std::string XMLEscape(std::string_view text);
// Undoes each entity exactly once ("&amp;" last).
std::string XMLUnescape(std::string_view text);
// One line per element: the path of opening tags, "=", the element's text. False when the
// file cannot be read.
bool ParseSimpleXML(const std::string& fileName, TStringList& list);
// The same for text already read (the console decodes its files itself).
bool ParseSimpleXMLText(const std::string& text, TStringList& list);

// --- Checks -------------------------------------------------------------------------------

// The first failing check's client text in the language slot, empty when all pass.
void ValidatePlayerName(std::string_view name, std::string_view password, std::string_view email,
                        std::string& error, int slot, bool checkName);
// A permission or ticket token: letters and digits, up to 15 (16 with a leading "-" when
// negation is allowed); the empty text is valid.
bool ValidToken(std::string_view text, bool allowNegation);

// The account registry lives above this layer: BindAccountServices binds a walk over every
// account's name and e-mail address. The visitor answers false to stop the walk.
using AccountEmailVisitor = std::function<bool(std::string_view player, std::string_view email)>;
class IAccountEmails {
 public:
  virtual ~IAccountEmails() = default;
  virtual void Walk(const AccountEmailVisitor& visit) = 0;
  // True when an account other than player has this (non-empty) address. By default a walk;
  // a registry that files its addresses answers from its index.
  virtual bool InUse(std::string_view email, std::string_view player);
};
// No registry: no addresses.
class TNullAccountEmails : public IAccountEmails {
 public:
  void Walk(const AccountEmailVisitor&) override {}
};
IAccountEmails& AccountEmails();
void BindAccountEmails(IAccountEmails* emails);
using ScopedAccountEmails = TScopedSeam<IAccountEmails, AccountEmails, BindAccountEmails>;
// True when an account other than player has this (non-empty) e-mail address.
bool EmailInUse(std::string_view email, std::string_view player);

// --- Addresses and hosts -------------------------------------------------------------------

bool IPMatches(std::string_view ip, std::string_view pattern);
bool HostIsName(std::string_view host);
bool IsLocalHost(std::string_view host);
std::string IPWithProxy(std::string_view ip, std::string_view proxyIP);
std::string URLHost(std::string_view url);

// --- Keys, digests and streams -------------------------------------------------------------

std::string WebSocketAcceptKey(std::string_view clientKey);
// 64 upper-case hexadecimal digits.
std::string SHA256Hex(std::string_view text);
// Splits "salt-hash" at the first "-"; false (both empty) without one.
bool SplitSaltHash(std::string_view text, std::string& salt, std::string& hash);
// The whole stream from its start; its position is restored. A std::string carries no
// code page, so the UTF-8 mark of the original has nothing to set.
std::string StreamToAnsiString(std::istream& stream, bool utf8 = false);

// --- Yes and no ------------------------------------------------------------------------------

inline std::string YesNo(bool b) { return b ? "Yes" : "No"; }
bool ParseYesNo(std::string_view text, bool def);

// --- Process figures ---------------------------------------------------------------------------

uint64_t ProcessMemoryUsage();   // resident bytes; 0 when unknown
int ProcessThreadCount();        // 0 when unknown
std::string ProcessThreadIDs();  // decimal ids, each followed by CR LF
std::string SpecialFolderPath(int csidl);

}  // namespace zr
