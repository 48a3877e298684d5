#pragma once
// "pokercorvane7 --set-admin-password [--registry FILE]": the first (or a new) console
// password for the built-in Administrator. The password is read from standard input (a
// prompt without echo, asked twice, on a terminal; the first line otherwise) and only its
// salted hash is written, as AdminHash, into the registry file (atomically, owner-only).
// The running server reads it at its next start.
#include <istream>
#include <string>

namespace zr {

// Answers the process exit code: 0 stored, 1 refused or not written, with the reason on
// standard error.
int SetAdminPasswordCommand(const std::string& registryFile);
// The non-interactive part: reads the first line of in (CR LF or LF ended) and stores its
// hash. An empty password or one of fewer than 8 characters is refused. Answers "" or the reason.
std::string StoreAdminPassword(std::istream& in, const std::string& registryFile);

}  // namespace zr
