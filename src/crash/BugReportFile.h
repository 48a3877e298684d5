#pragma once
// The crash report file: reports appended one after the other, a repeated crash counted in
// the "count" field of its latest report instead of written twice, and the file cut from the
// front when it grows beyond its limit.
#include <string>

namespace zr {

class TIVXSettings;
class TIVXException;

// The folder that relative report file names resolve against (the server's data folder;
// until set, the program's own folder).
void SetBugReportFolder(const std::string& folder);
std::string BugReportFilePath(const std::string& fileName);
// Whether SetBugReportFolder has named a folder (files beside the program are not ours).
bool BugReportFolderSet();

// Writes the report (plus two line breaks) into fileName, or into the setting BugRepFile when
// fileName is empty. The file is written aside and renamed over the old one (a save cut
// short leaves the old file whole), owner-only on every save, while the lock file beside it
// ("<name>.lock") is held. True when written. With exception given and no file name, marks
// its report saved.
bool SaveBugReportFile(const std::string& fileName, const std::string& report,
                       const TIVXSettings& settings, TIVXException* exception = nullptr);

// The value after the first ":" of the header line "name ...: value", trimmed; "" when absent
// (the first line of a report is never found).
std::string ReportHeaderValue(const std::string& report, const std::string& field);
// The lines of a section, from the line break after its title to the next blank line.
std::string ReportSectionText(const std::string& report, const std::string& section);
// Inserts "newField: value" after the line of afterField, colons lined up.
std::string InsertReportHeaderLine(const std::string& report, const std::string& newField,
                                   const std::string& afterField, const std::string& value);
bool SameReportHeaderValue(const std::string& a, const std::string& b, const std::string& field);
// Creates the folder of a file path and its parents.
bool ForceFileFolder(const std::string& path);

}  // namespace zr
