#pragma once
// Uploading a bug report over HTTP or HTTPS (libcurl): the multipart form post to the
// operator's script with the report fields and files, server authentication after a 401
// (one resend with the offered scheme), the reply's entity replacement, and the XML value
// extraction the bug trackers use. Certificates are always verified (TLS 1.2 at least);
// redirects are answers, never followed. Without TLS, passwords go to loopback only: the
// Basic resend after a 401 and the trackers' password fields are withheld from any other
// host, and the request fails with an error naming the setting. Nothing raises; every request is
// bounded in time.
#include <string>
#include <utility>
#include <vector>

namespace zr {

class TProgressAlert;

using TFieldList = std::vector<std::pair<std::string, std::string>>;

// "&quot;", "&amp;", "&apos;", "&lt;", "&gt;" replaced in that order, one pass each.
std::string ReplaceReplyEntities(std::string text);
// A mailbox without "<" and ">" (the command form's address).
std::string CleanMailField(const std::string& value);

struct TUploadFile {
  std::string path, sendAs, field;
};
// The form body: every field, then every file that can be read, then the closing boundary.
std::string BuildFormBody(const TFieldList& fields, const std::vector<TUploadFile>& files,
                          bool writeEncodings, int* filesSent = nullptr);

// The tag-path extraction of the trackers' XML replies. elements: "<a>|<b>|<c>"; a step
// without ">" also matches tags with attributes.
std::string ExtractXml(const std::string& data, const std::string& elements, int extractIndex = 0,
                       const std::string& nameElement = "", const std::string& name = "",
                       bool resolveName = false, std::vector<std::string>* names = nullptr);
// The contents of every match of one step at the top level of data, in order.
std::vector<std::string> XmlElements(const std::string& data, const std::string& step);
// The canonical form of a value among the allowed ones (ids: the form sent for it).
bool CheckListValue(std::string& value, const std::vector<std::string>& list,
                    const std::vector<std::string>* ids = nullptr);
bool CheckDoubleListValue(std::string& value1, const std::vector<std::string>& list1,
                          const std::string& value2, const std::vector<std::string>& list2,
                          const std::vector<std::string>* ids = nullptr);

class TWinHttp {
 public:
  TWinHttp(const std::string& url, bool ssl, int port, bool ignoreRedirect,
           const std::string& httpAuthUser, const std::string& httpAuthPassword,
           const std::string& bugTrackerUser, const std::string& bugTrackerPassword,
           TProgressAlert* pa = nullptr, int timeoutMs = 30000);

  const std::string& Server() const { return server_; }
  const std::string& Url() const { return url_; }
  const std::string& BugTrackerUser() const { return trackerUser_; }
  const std::string& BugTrackerPassword() const { return trackerPassword_; }
  int LastErrorNo() const { return lastErrorNo_; }
  const std::string& LastErrorStr() const { return lastErrorStr_; }
  void SetLastErrorStr(const std::string& s);
  bool AuthRequested() const { return authRequested_; }
  bool AuthAccepted() const { return authAccepted_; }
  int LastStatus() const { return lastStatus_; }
  TProgressAlert* Progress() const { return pa_; }
  // True (with the error set) when the tracker password would go unencrypted to a host that
  // is not this computer; callers then send nothing that carries it.
  bool WithholdTrackerPassword();

  // A GET of a path on the server; the body with entities replaced.
  bool Get(const std::string& path, std::string& reply);
  // A POST of a finished body (XML calls).
  bool PostBody(const std::string& path, const std::string& contentType, const std::string& body,
                std::string& reply);
  // The multipart form post of fields and files (cleanEmail strips "MailFrom"/"MailAddr" to
  // the bare mailbox; maybeBlockBase64 sends UTF-8 values as they are).
  bool InternalPost(const std::string& path, const std::string& mailFrom,
                    const std::vector<TUploadFile>& files, TFieldList fields, std::string& reply,
                    bool cleanEmail, bool maybeBlockBase64);
  // The upload to the configured script.
  bool Post(const std::string& mailFrom, const TFieldList& fields,
            const std::vector<TUploadFile>& files);

 private:
  // No TLS and a host other than loopback.
  bool InTheClear() const;
  bool Request(const std::string& verb, const std::string& path,
               const std::vector<std::string>& headers, const std::string& body,
               std::string& reply);

  std::string server_, url_;
  bool ssl_;
  int port_;
  bool ignoreRedirect_;
  std::string authUser_, authPassword_, trackerUser_, trackerPassword_;
  TProgressAlert* pa_;
  int timeoutMs_;
  long authScheme_ = 0;  // chosen after the first 401
  bool authRequested_ = false, authAccepted_ = false;
  int lastErrorNo_ = 0, lastStatus_ = 0;
  std::string lastErrorStr_;
};

}  // namespace zr
