#pragma once
// One open browser console: its session record, out queue, view gates and rights.
//
// Any thread may queue text for a console (command replies on the connection's thread,
// pushes from the GUI thread, the event log's callers and table threads); only the
// connection's thread writes frames. Fields are guarded by the record's lock (ZRObject);
// each view has its own critical section that orders its initial list before the first
// push (admin/AdminPushes.h).
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "admin/AdminLink.h"
#include "foundation/StringList.h"
#include "foundation/Text.h"
#include "foundation/Types.h"
#include "foundation/ZRObject.h"
#include "platform/SameFile.h"

namespace zr {

// The nine live views a console can open.
enum TAdminView : uint8_t {
  avAccounts,
  avAdminConnections,
  avBlacklist,
  avConnections,
  avEMailLists,
  avErrors,
  avEvents,
  avRingGames,
  avTournaments,
};
inline constexpr int kAdminViewCount = avTournaments + 1;

// A file offered for download: the key in its link, the file as checked when the link was
// made, and for a console limited to the data folder that folder (the file is opened
// beneath it).
struct TAdminDownload {
  std::string key;
  std::string path;  // canonical
  TFileIdentity identity;
  std::string beneath;
};

// Texts waiting beyond this are dropped until the queue drains.
inline constexpr int kAdminQueueCap = 10000;

class TAdminSession : public ZRObject {
 public:
  TAdminSession(TAdminLink* link, std::string proxyIP, std::string ip, std::string id);

  const std::string& ID() const { return id_; }
  const std::string& IP() const { return ip_; }
  const std::string& ProxyIP() const { return proxyIP_; }
  TDateTime Created() const { return created_; }

  TAdminLink* Connection() const;
  // The network layer's connection ends: nothing may reach it afterwards.
  void SetConnection(TAdminLink* link);
  TAdminDownload Download() const;
  void SetDownload(TAdminDownload v);
  TDateTime LastAction() const;
  void SetLastAction(TDateTime v);
  TDateTime LoggedIn() const;
  void SetLoggedIn(TDateTime v);
  std::string RingView() const;
  void SetRingView(std::string v);
  std::string TrnyView() const;
  void SetTrnyView(std::string v);
  std::string UserName() const;
  void SetUserName(std::string v);
  // Clears the user name, rights and pending download: the session is anonymous again.
  void Logout();
  uint32_t Ping() const;
  void SetPing(uint32_t tick);

  // ---- out queue ----
  // {"name":value,...} of the Name=Value lines (values already JSON); nothing when empty.
  void SendPacket(const TStringList& packet);
  // {"Command":"AdminMessage","Message":[lines]}.
  void AdminMessage(std::string_view text);
  void QueueAdd(std::string text);
  bool QueueNext(std::string& text);
  void QueueClear();
  int QueueCount() const;

  // ---- rights ----
  // The profile's rights object; an unknown or empty profile grants nothing.
  void LoadRights(std::string_view profile);
  void ClearRights();
  bool AdminRead(std::string_view key) const;
  bool AdminWrite(std::string_view key) const;
  bool CanReadAcct(std::string_view creator) const;
  bool CanReadRing(std::string_view creator) const;
  bool CanReadTrny(std::string_view creator) const;
  bool CanWriteAcct(std::string_view creator) const;
  bool CanWriteRing(std::string_view creator) const;
  bool CanWriteTrny(std::string_view creator) const;

  // ---- views ----
  TCriticalSection& ViewCS(TAdminView v) { return viewCS_[v]; }
  bool ViewOk(TAdminView v) const;
  void SetViewOk(TAdminView v, bool ok);
  // Lets one refusal of the rights editor through after the profile list opened.
  bool AdminMessageOk() const;
  void SetAdminMessageOk(bool v);

  // Grid column configuration (account, ring and tournament grids): the raw "Fields"
  // values stored in AdminData.db, handed on at login.
  std::string GridFields(std::string_view area) const;
  void SetGridFields(std::string_view area, std::string v);

 private:
  const std::string id_;
  const std::string ip_;
  const std::string proxyIP_;
  const TDateTime created_;
  TAdminLink* link_;
  TAdminDownload download_;
  TDateTime lastAction_;
  TDateTime loggedIn_ = 0;
  uint32_t ping_;
  std::deque<std::string> queue_;
  std::string ringView_, trnyView_;
  std::string userName_;
  std::map<std::string, std::string, TextLess> rights_;
  std::map<std::string, std::string, TextLess> gridFields_;
  std::array<TCriticalSection, kAdminViewCount> viewCS_;
  std::array<bool, kAdminViewCount> viewOk_{};
  bool adminMessageOk_ = false;
};

// Every console session keyed by its id ("A-" + 8 hexadecimal digits).
ZRObjectList& AdminSessionList();
// Session-row changes ("Add", "Del", "Ref" with the id) for the GUI thread.
TGUIUpdate& AdminSessionsGUIQueue();

// The session ids in key order (a snapshot: broadcasters open each in turn).
std::vector<std::string> AdminSessionIDs();
ZRHold<TAdminSession> FindAdminSession(std::string_view id);

// The value to store for a submitted hash (8 hexadecimal digits, "-", 64 hexadecimal
// digits): the salt exactly as sent, since it is hashed as text, and the hash part in upper
// case, the form every check compares. Empty when the text is not of that form.
std::string StoredHashValue(std::string_view text);

}  // namespace zr
