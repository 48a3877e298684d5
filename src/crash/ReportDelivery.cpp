#include "crash/ReportDelivery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "crash/BugReport.h"
#include "crash/BugReportFile.h"
#include "crash/BugTrackers.h"
#include "crash/CrashCapture.h"
#include "crash/CrashSettings.h"
#include "crash/CrashText.h"
#include "crash/CrashZip.h"
#include "crash/DnsLookup.h"
#include "crash/HoldSafeMutex.h"
#include "crash/HttpUpload.h"
#include "crash/ProgressAlert.h"
#include "crash/ReportPlaceholders.h"
#include "crash/SmtpClient.h"
#include "crash/SystemFacts.h"

namespace zr {

using crash::FileNameOnly;
using crash::SameText;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Owner-only, whole or not at all.
bool WriteFile(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = ::fsync(fd) == 0 && ::close(fd) == 0 && done == bytes.size();
  if (!ok || ::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

// Whether the report is in the report file already: a report object knows whether it saved
// it; for a report from the outbox, the file's text tells.
bool ReportAlreadySaved(const TIVXSettings& s, const std::string& report, const std::string& file) {
  if (const auto* e = dynamic_cast<const TIVXException*>(&s)) return e->GetMailWasSaved();
  return file.find(report) != std::string::npos;
}

// Sets the field of that name (the first one; later ones of the name go), or adds it.
void SetField(TFieldList& fields, const std::string& name, const std::string& value) {
  bool set = false;
  for (auto it = fields.begin(); it != fields.end();) {
    if (!SameText(it->first, name)) {
      ++it;
    } else if (!set) {
      it->second = value;
      set = true;
      ++it;
    } else {
      it = fields.erase(it);
    }
  }
  if (!set) fields.emplace_back(name, value);
}

std::string OutboxFolder() { return BugReportFilePath("CrashOutbox/"); }

struct EAttachFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

THoldSafeMutex gSpoolLock;
std::atomic<int> gSpoolCounter{0};
std::thread gStartupDelivery;

}  // namespace

std::string CrashTempFolder() {
  const std::string folder = BugReportFilePath("CrashTemp/");
  ForceFileFolder(folder + "x");
  return folder;
}

namespace {

// The subfolders of deliveries running in this process; a clear leaves them.
THoldSafeMutex gTempLock;
std::vector<std::string> gActiveTemps;
std::atomic<int> gTempCounter{0};

// Removes a file, a link (not what it points at) or a folder with everything in it.
bool RemoveEntry(const std::string& path, std::string& why) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (!ec) return true;
  if (why.empty()) why = path + ": " + ec.message();
  return false;
}

}  // namespace

bool ClearCrashTempFolder(std::string* why) {
  if (!BugReportFolderSet()) return true;
  const std::string folder = BugReportFilePath("CrashTemp");
  std::string error;
  std::lock_guard<THoldSafeMutex> g(gTempLock);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = folder + ": " + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    RemoveEntry(folder, error);  // not a folder: nothing of ours can be in it
  } else if (DIR* d = ::opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : names)
      if (std::find(gActiveTemps.begin(), gActiveTemps.end(), name) == gActiveTemps.end())
        RemoveEntry(folder + "/" + name, error);
    if (gActiveTemps.empty() && ::rmdir(folder.c_str()) != 0 && errno != ENOENT && error.empty())
      error = folder + ": " + std::strerror(errno);
  } else {
    error = folder + ": " + std::strerror(errno);
  }
  if (why) *why = error;
  return error.empty();
}

TDeliveryTemp::TDeliveryTemp() {
  std::lock_guard<THoldSafeMutex> g(gTempLock);
  name_ = std::to_string(getpid()) + "-" + std::to_string(++gTempCounter);
  const std::string folder = CrashTempFolder() + name_;
  std::string ignored;
  RemoveEntry(folder, ignored);  // a name an earlier process of the same id left
  if (::mkdir(folder.c_str(), 0700) != 0) return;
  gActiveTemps.push_back(name_);
  folder_ = folder + "/";
}

TDeliveryTemp::~TDeliveryTemp() {
  std::lock_guard<THoldSafeMutex> g(gTempLock);
  if (folder_.empty()) return;
  std::string ignored;
  RemoveEntry(folder_, ignored);
  const auto it = std::find(gActiveTemps.begin(), gActiveTemps.end(), name_);
  if (it != gActiveTemps.end()) gActiveTemps.erase(it);
}

std::string ExpandDeliveryPlaceholders(const std::string& text, const std::string& report) {
  return ExpandReportPlaceholders(ProgramPath(), text, ReportHeaderValue(report, "exception class"),
                                  ReportSectionText(report, "error details"), report,
                                  ReportHeaderValue(report, "exception message"));
}

std::vector<TAttachEntry> ParseAttachmentSetting(const std::string& text) {
  std::vector<TAttachEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t bar = text.find('|', pos);
    if (bar == std::string::npos) bar = text.size();
    const std::string entry = text.substr(pos, bar - pos);
    std::vector<std::string> parts;
    size_t p = 0;
    while (true) {
      const size_t gt = entry.find('>', p);
      parts.push_back(entry.substr(p, gt == std::string::npos ? std::string::npos : gt - p));
      if (gt == std::string::npos) break;
      p = gt + 1;
    }
    parts.resize(4);
    if (!parts[0].empty()) {
      TAttachEntry e{parts[0], parts[1], parts[2], parts[3]};
      if (e.sendAs.empty()) e.sendAs = FileNameOnly(e.source);
      if (e.field.empty()) e.field = e.sendAs.substr(0, e.sendAs.rfind('.'));
      out.push_back(e);
    }
    pos = bar + 1;
  }
  return out;
}

std::vector<TSendFile> CollectAttachments(const std::vector<TAttachEntry>& entries,
                                          const std::string& tempFolder) {
  std::vector<TSendFile> out;
  std::vector<std::string> zipped;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TAttachEntry& e = entries[i];
    const std::string path = BugReportFilePath(e.source);
    if (!Exists(path)) continue;
    if (e.zip.empty()) {
      out.push_back({path, e.sendAs, e.field});
      continue;
    }
    if (std::find(zipped.begin(), zipped.end(), Lower(e.zip)) != zipped.end()) continue;
    zipped.push_back(Lower(e.zip));
    std::vector<std::string> files, names;
    for (size_t j = i; j < entries.size(); ++j) {
      if (Lower(entries[j].zip) != Lower(e.zip)) continue;
      const std::string p = BugReportFilePath(entries[j].source);
      if (!Exists(p)) continue;
      files.push_back(p);
      names.push_back(entries[j].sendAs);
    }
    if (tempFolder.empty()) continue;
    const std::string archive = tempFolder + FileNameOnly(e.zip);
    ::unlink(archive.c_str());
    if (CreateZipFile(archive, files, names)) out.push_back({archive, e.zip, e.zip});
  }
  return out;
}

int DeliverBugReport(const std::string& report, INVBitmap screenshot, const TIVXSettings& s,
                     bool hidden, std::string* why) {
  std::string error;
  int result = 0;
  try {
    if (report.empty()) return 0;
    const std::string subject = ExpandDeliveryPlaceholders(s.GetText("MailSubj"), report);
    const std::string body = ExpandDeliveryPlaceholders(s.GetText("MailBody"), report);
    std::string recipients = s.GetText("MailAddr");
    CountRecipients(recipients);
    std::string sender = s.GetText("MailFrom");
    if (sender.empty() && !recipients.empty())
      sender = "vexExcept " + MailboxText(recipients.substr(0, recipients.find(',')), false);
    const bool smtpServer = s.GetBool("MailAsSmtpServer"),
               smtpClient = s.GetBool("MailAsSmtpClient");
    const bool script = s.GetBool("UploadViaHttp"), fogBugz = s.GetBool("FogBugz"),
               bugZilla = s.GetBool("BugZilla"), mantis = s.GetBool("Mantis");
    std::vector<TSendFile> files;
    const TDeliveryTemp temp;
    bool deleteAfter = false;
    std::string copied;  // the report file as it was attached
    std::string shotFile;
    if (smtpServer || smtpClient || script || fogBugz || bugZilla || mantis ||
        s.GetBool("MailViaMapi")) {
      std::vector<TAttachEntry> entries;
      if (s.GetBool("AttachBugRep")) {
        const std::string reportFile = BugReportFilePath(s.BugReportFile());
        const std::string tmp = temp.Folder() + FileNameOnly(reportFile);
        if (!temp.Folder().empty() && s.GetBool("AttachBugRepFile") && Exists(reportFile) &&
            ReadWholeFile(reportFile, copied) && WriteFile(tmp, copied)) {
          deleteAfter = s.GetBool("DelBugRepFile");
          // The file may not hold this report yet (saved only when not sent, or not at all):
          // the mail then carries it too, since DelBugRepFile removes the file once sent.
          if (!ReportAlreadySaved(s, report, copied) && !SaveBugReportFile(tmp, report, s))
            throw EAttachFailed("The report cannot be attached: " + tmp + " cannot be written");
        } else if (!temp.Folder().empty()) {
          WriteFile(tmp, report + "\r\n\r\n");
        }
        // A mail without the report it is meant to carry would say nothing: the report
        // waits in the outbox instead.
        if (temp.Folder().empty() || !Exists(tmp))
          throw EAttachFailed("The report cannot be attached: " + CrashTempFolder() +
                              " cannot be written");
        entries.push_back({tmp, s.GetText("BugRepSendAs"), s.GetText("BugRepZip"), "BugReport"});
      }
      if (screenshot && !temp.Folder().empty()) {
        shotFile = temp.Folder() + "screenShot.png";
        ::unlink(shotFile.c_str());
        if (screenshot->SavePng(shotFile, PngFormatOfDepth(s.GetInt("ScrShotDepth"))))
          entries.push_back(
              {shotFile, s.GetText("ScrShotSendAs"), s.GetText("ScrShotZip"), "ScreenShot"});
      }
      for (const TAttachEntry& e : ParseAttachmentSetting(s.GetText("AddAttachs")))
        entries.push_back(e);
      for (TAttachEntry& e : entries)
        if (e.sendAs.empty()) e.sendAs = FileNameOnly(e.source);
      files = CollectAttachments(entries, temp.Folder());
    }
    TFieldList fields = s.GetAdditionalFields();
    for (auto [name, value] : {std::pair{"MailFrom", sender}, std::pair{"MailSubject", subject},
                               std::pair{"MailBody", body}, std::pair{"MailAddr", recipients}})
      if (!value.empty()) SetField(fields, name, value);
    std::vector<TUploadFile> uploads;
    for (const TSendFile& f : files) uploads.push_back({f.path, f.sendAs, f.field});
    TProgressAlert pa(s.GetText("SendBoxTitle"));

    if ((fogBugz || bugZilla || mantis || script) && !s.GetText("HttpServer").empty() &&
        IsInternetReachable(!hidden)) {
      std::string url = s.GetText("HttpServer");
      if ((fogBugz || bugZilla || mantis) && !url.empty() && url.back() == '/') url.pop_back();
      TWinHttp http(url, s.GetBool("HttpSsl"), s.GetInt("HttpPort"), false,
                    s.GetText("HttpAccount"), s.GetText("HttpPassword"), s.GetText("BugTrAccount"),
                    s.GetText("BugTrPassword"), &pa);
      TTrackerCase c;
      c.title = ExpandDeliveryPlaceholders(s.GetText("BugTrTitle"), report);
      c.description = ExpandDeliveryPlaceholders(s.GetText("BugTrDescr"), report);
      c.project = s.GetText("BugTrProject");
      c.area = s.GetText("BugTrArea");
      c.assignTo = s.GetText("BugTrAssignTo");
      c.version = ReportHeaderValue(report, "version");
      c.email = sender;
      const std::string computer = ReportHeaderValue(report, "computer name");
      c.checksum = TrackerChecksumText(ReportHeaderValue(report, "callstack crc"), computer);
      bool ok;
      if (fogBugz) {
        c.computerOrOs = computer;
        c.checksum = ReportHeaderValue(report, "callstack crc");
        ok = UploadBugToFogBugz(http, c, fields, uploads);
      } else if (bugZilla || mantis) {
        c.computerOrOs = ReportHeaderValue(report, "operating system");
        ok = bugZilla ? UploadBugToBugZilla(http, c, uploads) : UploadBugToMantis(http, c, uploads);
      } else {
        ok = http.Post(sender, fields, uploads);
      }
      if (ok)
        result = 1;
      else
        error = http.LastErrorStr();
    }
    if (result == 0 && !recipients.empty() && (smtpServer || smtpClient) &&
        IsInternetReachable(!hidden)) {
      TSmtpRoute route;
      route.mailFrom = sender;
      route.rcptTo = recipients;
      route.replyTo = sender;
      route.subject = subject;
      route.body = body;
      for (const TSendFile& f : files) {
        route.files.push_back(f.path);
        route.sendAs.push_back(f.sendAs);
      }
      bool go = true;
      if (smtpServer) {
        route.findMx = [](const std::string& address) { return FindMailExchanger(address); };
      } else {
        route.server = s.GetText("SmtpServer");
        route.port = s.GetInt("SmtpPort");
        route.ssl = s.GetBool("SmtpSsl");
        route.tls = s.GetBool("SmtpTls");
        route.user = s.GetText("SmtpAccount");
        route.password = s.GetText("SmtpPassword");
        go = !route.server.empty();
      }
      std::string smtpError;
      if (go && SendBySmtp(route, &pa, &smtpError))
        result = 1;
      else if (go)
        error = smtpError;
    }
    if (!shotFile.empty()) ::unlink(shotFile.c_str());
    if (result == 0 && s.GetBool("MailViaMailto") && !hidden && error.empty())
      error = "No mail program on this system";
    // Only the file that was mailed: reports saved into it meanwhile have not been sent.
    std::string now;
    const std::string reportFile = BugReportFilePath(s.BugReportFile());
    if (result == 1 && deleteAfter && s.GetBool("DelBugRepFile") &&
        ReadWholeFile(reportFile, now) && now == copied)
      ::unlink(reportFile.c_str());
  } catch (const EAttachFailed& e) {
    result = 0;
    error = e.what();
  } catch (...) {
    result = 0;
    error = "Delivery failed";
  }
  if (why)
    *why =
        result ? std::string() : (error.empty() ? std::string("No delivery route is set") : error);
  return result;
}

std::string SpoolReport(const std::string& report) {
  std::lock_guard<THoldSafeMutex> g(gSpoolLock);
  const std::string folder = OutboxFolder();
  ForceFileFolder(folder + "x");
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string path =
      folder + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
      "-" + std::to_string(getpid()) + "-" + std::to_string(++gSpoolCounter) + ".txt";
  return WriteFile(path, report) ? path : std::string();
}

void UnspoolReport(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

std::vector<std::string> SpooledReports() {
  std::vector<std::string> out;
  const std::string folder = OutboxFolder();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      out.push_back(folder + name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

int DeliverSpooledReports(const TIVXSettings& settings) {
  int sent = 0;
  for (const std::string& path : SpooledReports()) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (ss.str().empty()) {
      UnspoolReport(path);
      continue;
    }
    if (DeliverBugReport(ss.str(), nullptr, settings, true) == 1) {
      UnspoolReport(path);
      ++sent;
    }
  }
  return sent;
}

void StartReportDelivery() {
  SetReportDeliverer([](TIVXException& report, const std::string& text) {
    const std::string spooled = SpoolReport(text);
    if (DeliverBugReport(text, nullptr, report, true) == 1) {
      UnspoolReport(spooled);
      report.SetMailWasSent(true);
    }
  });
}

void StartOutboxDelivery() {
  if (gStartupDelivery.joinable() || !TIVXSettings().GetBool("AutoSend") ||
      SpooledReports().empty())
    return;
  gStartupDelivery = std::thread([] { DeliverSpooledReports(TIVXSettings()); });
}

void StopReportDelivery() {
  SetReportDeliverer(nullptr);
  if (gStartupDelivery.joinable()) gStartupDelivery.join();
}

}  // namespace zr
