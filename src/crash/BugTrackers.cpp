#include "crash/BugTrackers.h"

#include <fstream>
#include <sstream>

#include "crash/CrashCrypt.h"
#include "crash/ProgressAlert.h"
#include "crash/SmtpClient.h"

namespace zr {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

std::string Escaped(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void Progress(TWinHttp& http, int thousandths) {
  if (http.Progress()) http.Progress()->SetPosition(thousandths);
}

std::vector<TUploadFile> ReadableFiles(const std::vector<TUploadFile>& files) {
  std::vector<TUploadFile> out;
  for (const TUploadFile& f : files) {
    std::ifstream in(f.path, std::ios::binary);
    if (in) out.push_back(f);
  }
  return out;
}

// ---- FogBugz

bool FogBugzCall(TWinHttp& http, const TTrackerLists& l, const std::string& cmd,
                 const std::vector<std::pair<std::string, std::string>>& params,
                 std::string& reply) {
  if (cmd == "logon" && http.WithholdTrackerPassword()) return false;
  std::string path = http.Url() + l.script + "?cmd=" + cmd;
  for (const auto& [n, v] : params) path += "&" + n + "=" + Escaped(v);
  if (!http.Get(path, reply)) return false;
  if (reply.find("<error") != std::string::npos) {
    http.SetLastErrorStr(ExtractXml(reply, "<error"));
    return false;
  }
  reply = ExtractXml(reply, "<response>");
  return true;
}

std::vector<std::string> Names(const std::string& data, const std::string& path,
                               const std::string& nameElement) {
  std::vector<std::string> out;
  ExtractXml(data, path, 0, nameElement, "", false, &out);
  return out;
}

// ---- Bugzilla

bool BugZillaCall(TWinHttp& http, const std::string& method, bool logon,
                  const std::vector<TRpcMember>& members, std::string& reply,
                  const std::string* file = nullptr) {
  if (logon && http.WithholdTrackerPassword()) return false;
  const std::string body = BugZillaRequest(method, logon ? http.BugTrackerUser() : "",
                                           logon ? http.BugTrackerPassword() : "", members, file);
  std::string answer;
  if (!http.PostBody(http.Url() + "/xmlrpc.cgi", "text/xml", body, answer)) return false;
  const std::string value = ExtractXml(answer, "<methodResponse>|<params>|<value>");
  if (value.empty()) {
    http.SetLastErrorStr(
        ExtractXml(answer, "<fault>|<struct>|<member>", 0, "<name>", "faultString", true));
    if (http.LastErrorStr().empty()) http.SetLastErrorStr("Bugzilla call " + method + " failed");
    return false;
  }
  reply = value;
  return true;
}

// The "<string>" values of a struct member holding an array of structs' "name" members, or
// of plain strings.
std::vector<std::string> MemberNames(const std::string& structText, const std::string& member) {
  const std::string array = ExtractXml(structText, "<member>", 0, "<name>", member);
  std::vector<std::string> out;
  for (const std::string& v : XmlElements(ExtractXml(array, "<array>|<data>"), "<value>")) {
    const std::string inner = v.find("<struct>") != std::string::npos
                                  ? ExtractXml(v, "<struct>|<member>", 0, "<name>", "name", true)
                                  : ExtractXml(v, "<string>");
    out.push_back(inner.empty() ? v : inner);
  }
  return out;
}

// ---- Mantis

bool MantisCall(TWinHttp& http, const std::string& method, bool logon, const std::string& params,
                const std::string& multiRefs, std::string& reply,
                const std::string* file = nullptr) {
  if (logon && http.WithholdTrackerPassword()) return false;
  const std::string body =
      MantisRequest(method, logon ? http.BugTrackerUser() : "",
                    logon ? http.BugTrackerPassword() : "", params, multiRefs, file);
  std::string answer;
  if (!http.PostBody(http.Url() + "/api/soap/mantisconnect.php", "text/xml", body, answer))
    return false;
  if (answer.find("<return") == std::string::npos) {
    http.SetLastErrorStr(ExtractXml(answer, "<faultstring"));
    if (http.LastErrorStr().empty()) http.SetLastErrorStr("Mantis call " + method + " failed");
    return false;
  }
  reply = ExtractXml(answer, "<return");
  return true;
}

void ReadProjectTree(const std::string& items, const std::string& prefix, TTrackerLists& l) {
  for (const std::string& item : XmlElements(items, "<item")) {
    const std::string name = prefix + ExtractXml(item, "<name");
    l.projects.push_back(name);
    l.projectIds.push_back(ExtractXml(item, "<id"));
    const std::string sub = ExtractXml(item, "<subprojects");
    if (!sub.empty()) ReadProjectTree(sub, name + "/", l);
  }
}

std::string IdElement(const std::string& name, const std::string& type, const std::string& value) {
  return "<" + name + " xsi:type=\"xsd:" + type + "\">" + value + "</" + name + ">";
}

}  // namespace

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string TrackerChecksumText(const std::string& crc, const std::string& computer) {
  // The second checksum (the one over the failing thread's stack with line numbers), without
  // its "$"; the computer's name when it is all zeros.
  std::string part = crc;
  const size_t comma = crc.find(',');
  if (comma != std::string::npos) {
    const size_t next = crc.find(',', comma + 1);
    part = crc.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
  }
  std::string out;
  for (char c : part)
    if (c != ' ' && c != ',') out += c;
  if (!out.empty() && out[0] == '$') out.erase(0, 1);
  return out == "00000000" ? computer : out;
}

std::string MantisOsText(std::string os) {
  const size_t at = Lower(os).find("build");
  if (at != std::string::npos) os = os.substr(0, at > 0 ? at - 1 : 0);
  if (os.size() >= 32) os.resize(31);
  return os;
}

std::string EncodeBugZillaParams(const std::vector<TRpcMember>& members) {
  std::string out;
  for (const TRpcMember& m : members) {
    if (m.value.empty()) continue;
    out += "<member><name>" + m.name + "</name><value>";
    if (m.array) out += "<array><data><value>";
    out += "<" + m.type + ">" + XmlEscape(m.value) + "</" + m.type + ">";
    if (m.array) out += "</value></data></array>";
    out += "</value></member>";
  }
  return out;
}

std::string BugZillaRequest(const std::string& method, const std::string& user,
                            const std::string& password, const std::vector<TRpcMember>& members,
                            const std::string* fileBytes) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>" + method +
                  "</methodName><params><param><value><struct>";
  if (!user.empty() || !password.empty())
    s += EncodeBugZillaParams(
        {{"Bugzilla_login", "string", user}, {"Bugzilla_password", "string", password}});
  s += EncodeBugZillaParams(members);
  if (fileBytes)
    s += "<member><name>data</name><value><base64>" + EncodeBase64(*fileBytes) +
         "</base64></value></member>";
  return s + "</struct></value></param></params></methodCall>";
}

std::string MantisRequest(const std::string& method, const std::string& user,
                          const std::string& password, const std::string& params,
                          const std::string& multiRefs, const std::string* fileBytes) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><ns1:" +
      method + " xmlns:ns1=\"ns1\">";
  if (!user.empty() || !password.empty())
    s += "<username xsi:type=\"xsd:string\">" + XmlEscape(user) +
         "</username><password xsi:type=\"xsd:string\">" + XmlEscape(password) + "</password>";
  s += params;
  if (fileBytes)
    s += "<content xsi:type=\"xsd:base64Binary\">" + EncodeBase64(*fileBytes) +
         "</content></ns1:mc_issue_attachment_add>";
  else
    s += "</ns1:" + method + ">" + multiRefs;
  return s + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

bool InitFogBugz(TWinHttp& http, TTrackerLists& l) {
  std::string api;
  if (!http.Get(http.Url() + "/api.xml", api)) return false;
  const std::string minVersion = ExtractXml(api, "<minversion>");
  if (minVersion.empty() || std::atoi(minVersion.c_str()) >= 9) {
    http.SetLastErrorStr("FogBugz server not supported");
    return false;
  }
  l.version = ExtractXml(api, "<version>");
  std::string url = ExtractXml(api, "<url>");
  if (!url.empty()) url.pop_back();
  l.script = "/" + url;
  Progress(http, 111);
  std::string reply;
  if (!FogBugzCall(http, l, "logon",
                   {{"email", http.BugTrackerUser()}, {"password", http.BugTrackerPassword()}},
                   reply))
    return false;
  Progress(http, 222);
  l.token = ExtractXml(reply, "<token>");
  if (l.token.empty()) {
    http.SetLastErrorStr("FogBugz logon failed");
    return false;
  }
  if (FogBugzCall(http, l, "listProjects", {{"fWrite", "1"}, {"token", l.token}}, reply))
    l.projects = Names(reply, "<projects>|<project>", "<sProject>");
  Progress(http, 333);
  if (!l.projects.empty()) {
    if (FogBugzCall(http, l, "listAreas", {{"fWrite", "1"}, {"token", l.token}}, reply)) {
      l.areas = Names(reply, "<areas>|<area>", "<sArea>");
      l.areaProjects = Names(reply, "<areas>|<area>", "<sProject>");
    }
    Progress(http, 444);
    if (FogBugzCall(http, l, "listCategories", {{"token", l.token}}, reply))
      l.categories = Names(reply, "<categories>|<category>", "<sCategory>");
    Progress(http, 555);
    if (FogBugzCall(http, l, "listPriorities", {{"token", l.token}}, reply))
      l.priorities = Names(reply, "<priorities>|<priority>", "<sPriority>");
    Progress(http, 666);
    if (FogBugzCall(http, l, "listPeople", {{"token", l.token}}, reply))
      l.users = Names(reply, "<people>|<person>", "<sFullName>");
    Progress(http, 777);
  }
  FogBugzCall(http, l, "logoff", {{"token", l.token}}, reply);
  Progress(http, 888);
  return true;
}

bool UploadBugToFogBugz(TWinHttp& http, const TTrackerCase& c, TFieldList fields,
                        const std::vector<TUploadFile>& files) {
  if (http.WithholdTrackerPassword()) return false;
  std::vector<TUploadFile> opened = ReadableFiles(files);
  TTrackerLists l;
  if (!InitFogBugz(http, l)) return false;
  std::string reply;
  if (!FogBugzCall(http, l, "logon",
                   {{"email", http.BugTrackerUser()}, {"password", http.BugTrackerPassword()}},
                   reply))
    return false;
  l.token = ExtractXml(reply, "<token>");
  for (size_t i = 0; i < opened.size(); ++i) opened[i].field = "File" + std::to_string(i + 1);
  if (http.Progress()) http.Progress()->AreaDone();
  std::string project = c.project, area = c.area, category = "bug", assignTo = c.assignTo;
  bool known = false;
  for (const std::string& p : l.projects) known = known || Lower(p) == Lower(project);
  if (!known) {
    project.clear();
    area.clear();
  } else {
    auto areaOf = [&](const std::string& a) {
      for (size_t i = 0; i < l.areas.size() && i < l.areaProjects.size(); ++i)
        if (Lower(l.areas[i]) == Lower(a) && Lower(l.areaProjects[i]) == Lower(project))
          return true;
      return false;
    };
    if (!areaOf(area)) area = areaOf("not spam") ? "not spam" : "";
  }
  bool hasBug = false;
  for (const std::string& cat : l.categories) hasBug = hasBug || Lower(cat) == "bug";
  if (!hasBug && !l.categories.empty()) category = l.categories.front();
  bool userKnown = false;
  for (const std::string& u : l.users) userKnown = userKnown || Lower(u) == Lower(assignTo);
  if (!userKnown) assignTo.clear();
  auto set = [&](const std::string& name, const std::string& value) {
    for (auto it = fields.begin(); it != fields.end(); ++it)
      if (it->first == name) {
        fields.erase(it);
        break;
      }
    if (!value.empty()) fields.emplace_back(name, value);
  };
  set("cmd", "new");
  set("token", l.token);
  set("sTitle", c.title);
  set("sEvent", c.description);
  set("sProject", project);
  set("sArea", area);
  set("sCategory", category);
  set("sPersonAssignedTo", assignTo);
  set("sVersion", c.version);
  set("sComputer", c.computerOrOs);
  set("sCustomerEmail", c.email);
  set("ixMailbox", c.email);
  set("sScoutDescription", c.checksum);
  set("nFileCount", std::to_string(opened.size()));
  const bool sent =
      http.InternalPost(http.Url() + l.script, "", opened, fields, reply, false, false);
  const bool made = sent && reply.find("<case ixBug=") != std::string::npos;
  std::string ignored;
  FogBugzCall(http, l, "logoff", {{"token", l.token}}, ignored);
  if (sent && !made) http.SetLastErrorStr("FogBugz did not create the case");
  return made;
}

bool InitBugZilla(TWinHttp& http, TTrackerLists& l) {
  l.script = "/xmlrpc.cgi";
  std::string reply;
  if (!BugZillaCall(http, "Bugzilla.version", false, {}, reply)) return false;
  l.version = ExtractXml(reply, "<struct>|<member>", 0, "<name>", "version", true);
  if (l.version.empty()) return false;
  Progress(http, 167);
  if (!http.BugTrackerUser().empty() && !http.BugTrackerPassword().empty() &&
      !BugZillaCall(http, "Bugzilla.version", true, {}, reply))
    return false;
  Progress(http, 333);
  if (!BugZillaCall(http, "Product.get_enterable_products", true, {}, reply)) return false;
  Progress(http, 500);
  // Product.get takes the enterable ids as one array member.
  std::string idArray;
  for (const std::string& id :
       XmlElements(ExtractXml(reply, "<struct>|<member>|<value>|<array>|<data>"), "<value>"))
    idArray += "<value><int>" + XmlEscape(ExtractXml(id, "<int>")) + "</int></value>";
  const std::string members = idArray.empty() ? ""
                                              : "<member><name>ids</name><value><array><data>" +
                                                    idArray + "</data></array></value></member>";
  std::string products;
  {
    if (http.WithholdTrackerPassword()) return false;
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodCall><methodName>Product.get</methodName>"
        "<params><param><value><struct>" +
        EncodeBugZillaParams({{"Bugzilla_login", "string", http.BugTrackerUser()},
                              {"Bugzilla_password", "string", http.BugTrackerPassword()}}) +
        members + "</struct></value></param></params></methodCall>";
    std::string answer;
    if (!http.PostBody(http.Url() + "/xmlrpc.cgi", "text/xml", s, answer)) return false;
    products = ExtractXml(answer, "<methodResponse>|<params>|<value>");
  }
  Progress(http, 667);
  const std::string list = ExtractXml(products, "<struct>|<member>|<value>|<array>|<data>");
  for (const std::string& product : XmlElements(list, "<value>")) {
    const std::string st = ExtractXml(product, "<struct>");
    const std::string name = ExtractXml(st, "<member>", 0, "<name>", "name", true);
    if (name.empty()) continue;
    l.projects.push_back(name);
    for (const std::string& a : MemberNames(st, "components")) {
      l.areas.push_back(a);
      l.areaProjects.push_back(name);
    }
    for (const std::string& v : MemberNames(st, "versions")) {
      l.versions.push_back(v);
      l.versionProjects.push_back(name);
    }
  }
  if (BugZillaCall(http, "Bug.fields", true, {}, reply)) {
    const std::string fieldsList = ExtractXml(reply, "<struct>|<member>|<value>|<array>|<data>");
    for (const std::string& f : XmlElements(fieldsList, "<value>")) {
      const std::string st = ExtractXml(f, "<struct>");
      const std::string name = ExtractXml(st, "<member>", 0, "<name>", "name", true);
      std::vector<std::string>* target = nullptr;
      if (name == "priority") target = &l.priorities;
      if (name == "bug_severity" || (name == "severity" && l.severities.empty()))
        target = &l.severities;
      if (name == "op_sys") target = &l.oss;
      if (name == "rep_platform" || (name == "platform" && l.platforms.empty()))
        target = &l.platforms;
      if (target) *target = MemberNames(st, "values");
    }
  }
  Progress(http, 833);
  return true;
}

bool VerifyBugZillaUser(TWinHttp& http, const std::string& user) {
  std::string reply;
  return BugZillaCall(http, "User.get", true, {{"names", "string", user, true}}, reply) &&
         !ExtractXml(reply, "<array>|<value>").empty();
}

bool UploadBugToBugZilla(TWinHttp& http, const TTrackerCase& c,
                         const std::vector<TUploadFile>& files) {
  if (http.WithholdTrackerPassword()) return false;
  const std::vector<TUploadFile> opened = ReadableFiles(files);
  TTrackerLists l;
  if (!InitBugZilla(http, l)) return false;
  std::string project = c.project, area = c.area, version = c.version, os = c.computerOrOs,
              priority = "P2", severity = "normal", platform = "PC";
  CheckListValue(project, l.projects);
  CheckDoubleListValue(area, l.areas, project, l.areaProjects);
  CheckDoubleListValue(version, l.versions, project, l.versionProjects);
  if (!CheckListValue(os, l.oss)) {
    std::string other = "other";
    if (CheckListValue(other, l.oss)) os = other;
  }
  CheckListValue(priority, l.priorities);
  CheckListValue(severity, l.severities);
  CheckListValue(platform, l.platforms);
  std::string alias;
  for (char ch : c.checksum)
    if (ch != ' ' && ch != ',') alias += ch;
  std::string reply;
  if (!BugZillaCall(http, "Bug.create", true,
                    {{"product", "string", project},
                     {"component", "string", area},
                     {"summary", "string", c.title},
                     {"version", "string", version},
                     {"description", "string", c.description},
                     {"op_sys", "string", os},
                     {"alias", "string", alias},
                     {"priority", "string", priority},
                     {"severity", "string", severity},
                     {"platform", "string", platform},
                     {"assigned_to", "string", c.assignTo}},
                    reply))
    return false;
  if (http.Progress()) http.Progress()->AreaDone();
  const std::string id =
      ExtractXml(ExtractXml(reply, "<struct>|<member>", 0, "<name>", "id"), "<int>");
  for (const TUploadFile& f : opened) {
    std::string bytes;
    if (!ReadWhole(f.path, bytes) || bytes.empty()) continue;
    if (!BugZillaCall(http, "Bug.add_attachment", true,
                      {{"exclude_fields", "string", "data", true},
                       {"ids", "int", id, true},
                       {"file_name", "string", f.sendAs},
                       {"summary", "string", f.sendAs},
                       {"content_type", "string", MimeTypeOfFile(f.sendAs)}},
                      reply, &bytes))
      return false;
    if (http.Progress()) http.Progress()->AreaDone();
  }
  return true;
}

bool InitMantis(TWinHttp& http, TTrackerLists& l) {
  l.script = "/api/soap/mantisconnect.php";
  std::string reply;
  if (!MantisCall(http, "mc_version", false, "", "", reply) || reply.empty()) return false;
  l.version = reply;
  Progress(http, 50);
  if (!MantisCall(http, "mc_projects_get_user_accessible", true, "", "", reply)) return false;
  Progress(http, 100);
  ReadProjectTree(reply, "", l);
  std::string userFilter;
  if (MantisCall(http, "mc_enum_access_levels", true, "", "", reply)) {
    for (const std::string& item : XmlElements(reply, "<item"))
      if (ExtractXml(item, "<name") == "developer")
        userFilter = "<access xsi:type=\"xsd:integer\">" + ExtractXml(item, "<id") + "</access>";
  }
  Progress(http, 150);
  const size_t n = l.projects.size();
  for (size_t i = 0; i < n; ++i) {
    const std::string pid =
        "<project_id xsi:type=\"xsd:integer\">" + l.projectIds[i] + "</project_id>";
    if (MantisCall(http, "mc_project_get_categories", true, pid, "", reply))
      for (const std::string& item : XmlElements(reply, "<item")) {
        l.areas.push_back(item);
        l.areaProjects.push_back(l.projects[i]);
      }
    if (MantisCall(http, "mc_project_get_versions", true, pid, "", reply))
      for (const std::string& item : XmlElements(reply, "<item")) {
        l.versions.push_back(ExtractXml(item, "<name"));
        l.versionProjects.push_back(l.projects[i]);
      }
    if (MantisCall(http, "mc_project_get_users", true, pid + userFilter, "", reply))
      for (const std::string& item : XmlElements(reply, "<item")) {
        l.users.push_back(ExtractXml(item, "<name"));
        l.userIds.push_back(ExtractXml(item, "<id"));
        l.userProjects.push_back(l.projects[i]);
      }
    Progress(http, static_cast<int>(700 / n / 3 * (3 * i + 3) + 150));
  }
  if (MantisCall(http, "mc_enum_priorities", true, "", "", reply))
    for (const std::string& item : XmlElements(reply, "<item")) {
      l.priorities.push_back(ExtractXml(item, "<name"));
      l.priorityIds.push_back(ExtractXml(item, "<id"));
    }
  Progress(http, 900);
  if (MantisCall(http, "mc_enum_severities", true, "", "", reply))
    for (const std::string& item : XmlElements(reply, "<item")) {
      l.severities.push_back(ExtractXml(item, "<name"));
      l.severityIds.push_back(ExtractXml(item, "<id"));
    }
  Progress(http, 950);
  return true;
}

bool UploadBugToMantis(TWinHttp& http, const TTrackerCase& c,
                       const std::vector<TUploadFile>& files) {
  if (http.WithholdTrackerPassword()) return false;
  const std::vector<TUploadFile> opened = ReadableFiles(files);
  TTrackerLists l;
  if (!InitMantis(http, l)) return false;
  std::string priority = "normal", severity = "crash", description;
  for (char ch : c.description)
    if (ch != '"' && ch != '&' && ch != '<' && ch != '>') description += ch;
  std::string project = c.project;
  std::string projectId;
  for (size_t i = 0; i < l.projects.size(); ++i)
    if (Lower(l.projects[i]) == Lower(project)) {
      project = l.projects[i];
      projectId = l.projectIds[i];
    }
  if (projectId.empty() && !l.projects.empty()) {
    project = l.projects.front();
    projectId = l.projectIds.front();
  }
  std::string version = c.version;
  if (!CheckDoubleListValue(version, l.versions, project, l.versionProjects)) version.clear();
  std::string userId;
  for (size_t i = 0; i < l.users.size() && i < l.userProjects.size(); ++i)
    if (Lower(l.users[i]) == Lower(c.assignTo) && l.userProjects[i] == project)
      userId = l.userIds[i];
  if (!CheckListValue(priority, l.priorities, &l.priorityIds)) priority.clear();
  if (!CheckListValue(severity, l.severities, &l.severityIds)) severity.clear();
  std::string category = c.area;
  CheckDoubleListValue(category, l.areas, project, l.areaProjects);
  std::string refs =
      "<ns2:IssueData id=\"1\" xsi:type=\"ns2:IssueData\" xmlns:ns2=\"ns2\"><project href=\"#2\"/>";
  if (!version.empty()) refs += IdElement("version", "string", XmlEscape(version));
  if (!userId.empty()) refs += "<handler href=\"#3\"/>";
  if (!priority.empty()) refs += "<priority href=\"#4\"/>";
  if (!severity.empty()) refs += "<severity href=\"#5\"/>";
  refs += IdElement("summary", "string", XmlEscape(c.title)) +
          IdElement("category", "string", XmlEscape(category)) +
          IdElement("os", "string", XmlEscape(MantisOsText(c.computerOrOs))) +
          IdElement("description", "string", description) + "</ns2:IssueData>";
  refs += "<ns2:project id=\"2\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" +
          projectId + "</id></ns2:project>";
  if (!userId.empty())
    refs += "<ns2:handler id=\"3\" xsi:type=\"ns2:AccountData\"><id xsi:type=\"xsd:long\">" +
            userId + "</id></ns2:handler>";
  if (!priority.empty())
    refs += "<ns2:priority id=\"4\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" +
            priority + "</id></ns2:priority>";
  if (!severity.empty())
    refs += "<ns2:severity id=\"5\" xsi:type=\"ns2:ObjectRef\"><id xsi:type=\"xsd:long\">" +
            severity + "</id></ns2:severity>";
  std::string issue;
  if (!MantisCall(http, "mc_issue_add", true, "<issue href=\"#1\"/>", refs, issue)) return false;
  if (http.Progress()) http.Progress()->AreaDone();
  for (const TUploadFile& f : opened) {
    std::string bytes, reply;
    if (!ReadWhole(f.path, bytes) || bytes.empty()) continue;
    const std::string params = IdElement("issue_id", "long", issue) +
                               IdElement("name", "string", XmlEscape(f.sendAs)) +
                               IdElement("file_type", "string", MimeTypeOfFile(f.sendAs));
    if (!MantisCall(http, "mc_issue_attachment_add", true, params, "", reply, &bytes)) return false;
    if (http.Progress()) http.Progress()->AreaDone();
  }
  return true;
}

}  // namespace zr
