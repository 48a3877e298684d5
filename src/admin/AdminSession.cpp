#include "admin/AdminSession.h"

#include <cctype>

#include "accounts/AdminRights.h"
#include "admin/AdminAccess.h"
#include "foundation/DateText.h"
#include "foundation/Json.h"
#include "platform/Clock.h"

namespace zr {

TAdminSession::TAdminSession(TAdminLink* link, std::string proxyIP, std::string ip, std::string id)
    : id_(std::move(id)),
      ip_(std::move(ip)),
      proxyIP_(std::move(proxyIP)),
      created_(Now()),
      link_(link),
      lastAction_(created_),
      ping_(GetTickCount()) {}

TAdminLink* TAdminSession::Connection() const {
  ReadGuard g(Lock());
  return link_;
}
void TAdminSession::SetConnection(TAdminLink* link) {
  WriteGuard g(Lock());
  link_ = link;
}
TAdminDownload TAdminSession::Download() const {
  ReadGuard g(Lock());
  return download_;
}
void TAdminSession::SetDownload(TAdminDownload v) {
  WriteGuard g(Lock());
  download_ = std::move(v);
}
TDateTime TAdminSession::LastAction() const {
  ReadGuard g(Lock());
  return lastAction_;
}
void TAdminSession::SetLastAction(TDateTime v) {
  WriteGuard g(Lock());
  lastAction_ = v;
}
TDateTime TAdminSession::LoggedIn() const {
  ReadGuard g(Lock());
  return loggedIn_;
}
void TAdminSession::SetLoggedIn(TDateTime v) {
  WriteGuard g(Lock());
  loggedIn_ = v;
}
std::string TAdminSession::RingView() const {
  ReadGuard g(Lock());
  return ringView_;
}
void TAdminSession::SetRingView(std::string v) {
  WriteGuard g(Lock());
  ringView_ = std::move(v);
}
std::string TAdminSession::TrnyView() const {
  ReadGuard g(Lock());
  return trnyView_;
}
void TAdminSession::SetTrnyView(std::string v) {
  WriteGuard g(Lock());
  trnyView_ = std::move(v);
}
std::string TAdminSession::UserName() const {
  ReadGuard g(Lock());
  return userName_;
}
void TAdminSession::SetUserName(std::string v) {
  WriteGuard g(Lock());
  userName_ = std::move(v);
}
void TAdminSession::Logout() {
  {
    WriteGuard g(Lock());
    userName_.clear();
    rights_.clear();
    download_ = {};  // a download key is good only while its session is logged in
  }
  DropReconnectToken(id_);  // nor can the console come back without a new login
}
uint32_t TAdminSession::Ping() const {
  ReadGuard g(Lock());
  return ping_;
}
void TAdminSession::SetPing(uint32_t tick) {
  WriteGuard g(Lock());
  ping_ = tick;
}

void TAdminSession::SendPacket(const TStringList& packet) {
  if (packet.Count() == 0) return;
  std::string s = "{";
  for (int i = 0; i < packet.Count(); ++i) {
    if (i) s += ",";
    s += "\"" + packet.Names(i) + "\":" + packet.ValueFromIndex(i);
  }
  QueueAdd(s + "}");
}

void TAdminSession::AdminMessage(std::string_view text) {
  TStringList lines;
  size_t start = 0;
  // Split at CR LF, CR or LF, as the console shows each line on its own.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      lines.Add(std::string(text.substr(start, i - start)));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  TStringList p;
  p.Add("Command=\"AdminMessage\"");
  p.Add("Message=" + JSONArray(lines, true));
  SendPacket(p);
}

void TAdminSession::QueueAdd(std::string text) {
  WriteGuard g(Lock());
  if (static_cast<int>(queue_.size()) >= kAdminQueueCap) return;
  queue_.push_back(std::move(text));
  if (link_) link_->WakeWriter();
}

bool TAdminSession::QueueNext(std::string& text) {
  WriteGuard g(Lock());
  if (queue_.empty()) {
    text.clear();
    return false;
  }
  text = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void TAdminSession::QueueClear() {
  WriteGuard g(Lock());
  queue_.clear();
}

int TAdminSession::QueueCount() const {
  ReadGuard g(Lock());
  return static_cast<int>(queue_.size());
}

void TAdminSession::LoadRights(std::string_view profile) {
  TStringList pairs = ParseJSONObject(AdminRights().GetRights(profile));
  WriteGuard g(Lock());
  rights_.clear();
  for (int i = 0; i < pairs.Count(); ++i) rights_[pairs.Names(i)] = pairs.ValueFromIndex(i);
}

void TAdminSession::ClearRights() {
  WriteGuard g(Lock());
  rights_.clear();
}

bool TAdminSession::AdminRead(std::string_view key) const {
  ReadGuard g(Lock());
  if (userName_ == "Administrator") return true;
  auto it = rights_.find(std::string(key));
  return it != rights_.end() && !it->second.empty();
}

bool TAdminSession::AdminWrite(std::string_view key) const {
  ReadGuard g(Lock());
  if (userName_ == "Administrator") return true;
  auto it = rights_.find(std::string(key));
  return it != rights_.end() && it->second == "ReadWrite";
}

bool TAdminSession::CanReadAcct(std::string_view creator) const {
  return creator == UserName() || AdminRead("acctNonCreator");
}
bool TAdminSession::CanReadRing(std::string_view creator) const {
  return creator == UserName() || AdminRead("ringNonCreator");
}
bool TAdminSession::CanReadTrny(std::string_view creator) const {
  return creator == UserName() || AdminRead("trnyNonCreator");
}
bool TAdminSession::CanWriteAcct(std::string_view creator) const {
  return creator == UserName() || AdminWrite("acctNonCreator");
}
bool TAdminSession::CanWriteRing(std::string_view creator) const {
  return creator == UserName() || AdminWrite("ringNonCreator");
}
bool TAdminSession::CanWriteTrny(std::string_view creator) const {
  return creator == UserName() || AdminWrite("trnyNonCreator");
}

bool TAdminSession::ViewOk(TAdminView v) const {
  ReadGuard g(Lock());
  return viewOk_[v];
}
void TAdminSession::SetViewOk(TAdminView v, bool ok) {
  WriteGuard g(Lock());
  viewOk_[v] = ok;
}
bool TAdminSession::AdminMessageOk() const {
  ReadGuard g(Lock());
  return adminMessageOk_;
}
void TAdminSession::SetAdminMessageOk(bool v) {
  WriteGuard g(Lock());
  adminMessageOk_ = v;
}
std::string TAdminSession::GridFields(std::string_view area) const {
  ReadGuard g(Lock());
  auto it = gridFields_.find(std::string(area));
  return it == gridFields_.end() ? std::string() : it->second;
}
void TAdminSession::SetGridFields(std::string_view area, std::string v) {
  WriteGuard g(Lock());
  gridFields_[std::string(area)] = std::move(v);
}

ZRObjectList& AdminSessionList() {
  static ZRObjectList* list = new ZRObjectList();  // threads may still look sessions up at exit
  return *list;
}

TGUIUpdate& AdminSessionsGUIQueue() {
  static TGUIUpdate* queue = new TGUIUpdate();
  return *queue;
}

std::vector<std::string> AdminSessionIDs() {
  std::vector<std::string> ids;
  const std::string keys = AdminSessionList().GetKeyList();
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find_first_of("\r\n", start);
    if (end == std::string::npos) end = keys.size();
    if (end > start) ids.push_back(keys.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

ZRHold<TAdminSession> FindAdminSession(std::string_view id) {
  return AdminSessionList().GetKey<TAdminSession>(id);
}

std::string StoredHashValue(std::string_view text) {
  if (text.size() != 73 || text[8] != '-') return {};
  for (size_t i = 0; i < text.size(); ++i)
    if (i != 8 && !std::isxdigit(static_cast<unsigned char>(text[i]))) return {};
  return std::string(text.substr(0, 9)) + UpperCase(text.substr(9));
}

}  // namespace zr
