#pragma once
// Every outgoing mail of the server: validation and reset codes for players, and the
// console's e-mail lists. One mail at a time for the whole process (MailLock), on the
// caller's thread, with the SMTP settings as they stand at the call.
#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

// Sends one plain-text UTF-8 mail. To, Cc and Bcc are address lists split at ","; Bcc
// addresses get the mail but never appear in its headers. Answers with ErrorText empty on
// success, else the failure's text. A header value holding CR or LF is refused unsent.
void SendMail(std::string_view to, std::string_view cc, std::string_view bcc,
              std::string_view subject, std::string_view body, std::string& errorText);

// The message as handed to the server (tests and the console's preview use it).
std::string ComposeMail(std::string_view from, std::string_view to, std::string_view cc,
                        std::string_view subject, std::string_view body, int64_t unixMs);
// "Subject" as RFC 2047 encoded words (UTF-8, base64), folded so that no line passes 76.
std::string EncodeHeaderWord(std::string_view text);

// Tests: trust anchors for the SMTP server's certificate instead of the system's store.
void SetMailCAFileForTest(std::string path);

}  // namespace zr
