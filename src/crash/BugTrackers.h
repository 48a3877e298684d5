#pragma once
// Filing a bug report as a new case in a bug tracker, each through its own interface:
// FogBugz (XML API over GET plus a form post), Bugzilla (XML-RPC) and Mantis (SOAP). Each
// reads the tracker's version and lists first, fits the configured values to them, creates
// the case and attaches every file. Values inserted into XML are escaped. Nothing raises;
// the reason of a failure is the connection's LastErrorStr.
#include <string>
#include <vector>

#include "crash/HttpUpload.h"

namespace zr {

struct TTrackerLists {
  std::string version, script, token;
  std::vector<std::string> projects, projectIds, areas, areaProjects, categories, priorities,
      priorityIds, severities, severityIds, oss, platforms, versions, versionProjects, users,
      userIds, userProjects;
};

struct TTrackerCase {
  std::string title, description, project, area, assignTo, version, computerOrOs, email, checksum;
};

bool InitFogBugz(TWinHttp& http, TTrackerLists& lists);
bool UploadBugToFogBugz(TWinHttp& http, const TTrackerCase& c, TFieldList fields,
                        const std::vector<TUploadFile>& files);
bool InitBugZilla(TWinHttp& http, TTrackerLists& lists);
bool UploadBugToBugZilla(TWinHttp& http, const TTrackerCase& c,
                         const std::vector<TUploadFile>& files);
// Whether the tracker knows the login name ("User.get" with log-on).
bool VerifyBugZillaUser(TWinHttp& http, const std::string& user);
bool InitMantis(TWinHttp& http, TTrackerLists& lists);
bool UploadBugToMantis(TWinHttp& http, const TTrackerCase& c,
                       const std::vector<TUploadFile>& files);

// The request texts (for the tests and the calls above).
std::string XmlEscape(const std::string& text);
struct TRpcMember {
  std::string name, type, value;
  bool array = false;
};
std::string EncodeBugZillaParams(const std::vector<TRpcMember>& members);
std::string BugZillaRequest(const std::string& method, const std::string& user,
                            const std::string& password, const std::vector<TRpcMember>& members,
                            const std::string* fileBytes = nullptr);
std::string MantisRequest(const std::string& method, const std::string& user,
                          const std::string& password, const std::string& params,
                          const std::string& multiRefs, const std::string* fileBytes = nullptr);
// The Bugzilla alias from the report's "callstack crc": blanks and commas removed.
std::string TrackerChecksumText(const std::string& callstackCrc, const std::string& computer);
// A Mantis operating system: cut before the word "build" and to 31 characters.
std::string MantisOsText(std::string os);

}  // namespace zr
