#include "service/AdminPassword.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "admin/AdminAccess.h"
#include "platform/RegistryKey.h"

namespace zr {

namespace {

// The console is reachable from the network: a short password falls to guessing.
constexpr size_t kMinPasswordChars = 8;

// UTF-8 characters, not bytes: continuation bytes are not counted.
size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string StoreHash(const std::string& password, const std::string& registryFile) {
  if (password.empty()) return "An empty password is not allowed";
  if (CharCount(password) < kMinPasswordChars)
    return "The password has fewer than " + std::to_string(kMinPasswordChars) +
           " characters; choose a longer one";
  try {
    TRegistryKey key(registryFile);
    key.WriteString("AdminHash", MakeAdminStoredHash(password));
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// One line from the terminal with echo off; the echo comes back on every path.
bool ReadHidden(const char* prompt, std::string& line) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios old{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, line));
  if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
  std::fputs("\n", stderr);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

}  // namespace

std::string StoreAdminPassword(std::istream& in, const std::string& registryFile) {
  std::string line;
  if (!std::getline(in, line)) return "No password on standard input";
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return StoreHash(line, registryFile);
}

int SetAdminPasswordCommand(const std::string& registryFile) {
  std::string failure;
  if (::isatty(STDIN_FILENO)) {
    std::string first, second;
    if (!ReadHidden("New Administrator password: ", first) || !ReadHidden("Repeat it: ", second))
      failure = "No password given";
    else if (first != second)
      failure = "The two passwords differ";
    else
      failure = StoreHash(first, registryFile);
  } else {
    failure = StoreAdminPassword(std::cin, registryFile);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "pokercorvane7: %s\n", failure.c_str());
    return 1;
  }
  std::fprintf(
      stderr,
      "The Administrator password hash is stored in %s; the server uses it from its next start.\n",
      registryFile.c_str());
  return 0;
}

}  // namespace zr
