#pragma once
// Delivering a finished bug report: the attachments (the report file or the report, the
// screenshot, additional files, zipped by archive name), the report fields, and the routes
// in order: a bug tracker or the upload script, mail to each recipient's exchanger or through
// the configured SMTP server. The platform mail interface (MAPI) and printing are Windows
// only and are not built; the mailto route needs a desktop's handler, which a service does
// not have, so it answers that it cannot. Reports the worker could not deliver wait in an
// outbox folder and are delivered by the next start.
#include <functional>
#include <string>
#include <vector>

#include "crash/ImageFiles.h"

namespace zr {

class TIVXSettings;
class TProgressAlert;

// 1 delivered, 0 not (2, "cancelled in the mail dialog", never happens without one).
int DeliverBugReport(const std::string& report, INVBitmap screenshot, const TIVXSettings& settings,
                     bool hidden, std::string* why = nullptr);

struct TSendFile {
  std::string path, sendAs, field;
};
struct TAttachEntry {
  std::string source, sendAs, zip, field;
};
// Files of the entries that exist, those with a zip archive name packed into one archive
// per name (in tempFolder, a delivery's own), in list order.
std::vector<TSendFile> CollectAttachments(const std::vector<TAttachEntry>& entries,
                                          const std::string& tempFolder);
// "source>send-as>zip>field|..." of the AddAttachs setting.
std::vector<TAttachEntry> ParseAttachmentSetting(const std::string& text);
// Fills the placeholders of a mail subject or body, or a tracker's title or description, with
// the report text's exception class and message and its "error details" section.
std::string ExpandDeliveryPlaceholders(const std::string& text, const std::string& report);
// Owner-only folder for the files deliveries build ("CrashTemp/" in the report folder).
std::string CrashTempFolder();
// Removes everything in the crash temporary folder and the folder itself, except the
// subfolders of deliveries still running in this process. Does nothing until the report
// folder is set: the program's own folder is not ours to empty. False, with the reason, when
// something could not be removed.
bool ClearCrashTempFolder(std::string* why = nullptr);

// A delivery's own subfolder of the crash temporary folder ("<pid>-<n>/"), so that the
// outbox thread and a crash's delivery never remove each other's files. The copies hold a
// whole report the operator may have had deleted (DelBugRepFile): the folder goes with
// everything in it when the delivery ends, sent or failed.
class TDeliveryTemp {
 public:
  TDeliveryTemp();
  ~TDeliveryTemp();
  TDeliveryTemp(const TDeliveryTemp&) = delete;
  TDeliveryTemp& operator=(const TDeliveryTemp&) = delete;
  // With a trailing "/"; empty when it could not be made.
  const std::string& Folder() const { return folder_; }

 private:
  std::string name_, folder_;
};

// Outbox: a report is written here before it is sent and removed once delivered.
std::string SpoolReport(const std::string& report);
void UnspoolReport(const std::string& path);
std::vector<std::string> SpooledReports();
// Delivers every waiting report; answers how many went out (and left the outbox).
int DeliverSpooledReports(const TIVXSettings& settings);
// An operator's changes from the registry file: for every key, a value named "Crash" + key
// (e.g. "CrashAutoSend=Yes", "CrashMailAddr=ops@example.com") replaces this system's value.
// Answers how many were applied; values of the wrong kind are skipped and named in bad.
int ApplyCrashRegistryValues(const std::function<std::string(const std::string& name)>& read,
                             std::vector<std::string>* bad = nullptr);

// Binds delivery into crash capture (AutoSend); crash capture's start calls it.
void StartReportDelivery();
// Delivers what an earlier run left in the outbox (AutoSend on), on a thread of its own so
// the start is not held up; once the report folder is known.
void StartOutboxDelivery();
void StopReportDelivery();

}  // namespace zr
