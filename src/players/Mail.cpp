#include "players/Mail.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "foundation/EventLog.h"
#include "foundation/Locks.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "platform/SmtpClient.h"

namespace zr {

namespace {

std::mutex caLock;
std::string caFile;

std::string Base64(std::string_view in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  if (i + 1 == in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The address of one list entry: the part in angle brackets when there is one.
std::string Address(std::string_view entry) {
  std::string e = Trim(entry);
  size_t lt = e.rfind('<'), gt = e.rfind('>');
  if (lt != std::string::npos && gt != std::string::npos && gt > lt)
    return Trim(e.substr(lt + 1, gt - lt - 1));
  return e;
}

void AddAddresses(std::string_view list, std::vector<std::string>& out) {
  for (const std::string& entry : SplitString(list, ',')) {
    std::string a = Address(entry);
    if (!a.empty()) out.push_back(a);
  }
}

std::string DateHeader(int64_t unixMs) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t t = static_cast<time_t>(unixMs / 1000);
  struct tm tmv;
  gmtime_r(&t, &tmv);
  char buf[64];
  snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tmv.tm_wday], tmv.tm_mday,
           months[tmv.tm_mon], tmv.tm_year + 1900, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

// Body lines end with CR LF whatever the caller used.
std::string CRLFLines(std::string_view body) {
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\r') {
      if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

}  // namespace

std::string EncodeHeaderWord(std::string_view text) {
  // 45 bytes of text make 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays
  // within 75 characters. Words break only between whole UTF-8 characters.
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = std::min(text.size(), i + 45);
    while (end < text.size() && end > i && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string ComposeMail(std::string_view from, std::string_view to, std::string_view cc,
                        std::string_view subject, std::string_view body, int64_t unixMs) {
  std::string m;
  m += "Date: " + DateHeader(unixMs) + "\r\n";
  m += "From: " + std::string(from) + "\r\n";
  m += "To: " + std::string(to) + "\r\n";
  if (!Trim(cc).empty()) m += "Cc: " + std::string(cc) + "\r\n";
  m += "Subject: " + EncodeHeaderWord(subject) + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: 8bit\r\n";
  m += "\r\n";
  m += CRLFLines(body);
  return m;
}

void SetMailCAFileForTest(std::string path) {
  std::lock_guard<std::mutex> g(caLock);
  caFile = std::move(path);
}

void SendMail(std::string_view to, std::string_view cc, std::string_view bcc,
              std::string_view subject, std::string_view body, std::string& errorText) {
  CSGuard mail(MailLock());
  try {
    TSmtpRequest r;
    r.host = Trim(SysVar(vtSMTPHost).sValue());
    r.port = SysVar(vtSMTPPort).iValue();
    r.userName = SysVar(vtSMTPUserName).sValue();
    r.password = SysVar(vtSMTPPassword).sValue();
    r.implicitTLS = SysVar(vtSMTPSecure).bValue();
    {
      std::lock_guard<std::mutex> g(caLock);
      r.caFile = caFile;
    }
    const std::string from = SysVar(vtSMTPFrom).sValue();
    // A line break in a header value would let it add headers or recipients.
    for (std::string_view v : {std::string_view(from), to, cc, bcc, subject}) {
      if (HasLineBreak(v)) {
        errorText = "Line break in a mail header value";
        return;
      }
    }
    r.mailFrom = Address(from);
    AddAddresses(to, r.recipients);
    AddAddresses(cc, r.recipients);
    AddAddresses(bcc, r.recipients);
    r.message = ComposeMail(from, to, cc, subject, body, Clock().UnixMs());
    errorText.clear();
    errorText = SmtpSend(r);
  } catch (const std::exception& e) {
    LogData().AddError(std::string("SendMail error: ") + e.what());
  }
}

}  // namespace zr
