// The "Session" request that sets up a new session, and "Reconnect", which moves a
// session to a new connection.
#include <array>
#include <mutex>

#include "accounts/ConnectionLog.h"
#include "accounts/PWHack.h"
#include "foundation/ClientLogGate.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/Secrets.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"

namespace zr {

namespace {

std::string Setting(TVarType vt) { return JSONString(SysVar(vt).sValue()); }
std::string Switch(bool on) { return JSONString(YesNo(on)); }
std::string Hex8(uint32_t v) { return JSONString(IntToHex(v, 8)); }

ClientPacket LanguagePacket(int lang) {
  ClientPacket p;
  p.AddPair("Command", "\"Language\"");
  p.AddPair("Language", IntToStr(lang));
  p.AddPair("Languages", IntToStr(LanguageCount()));
  p.AddPair("FontFamily", JSONString(Globals().FontFamily(lang)));
  for (TLangVar* v : LangVarList())
    if (!v->IsHeader() && v->Send()) p.AddPair(v->Key(), JSONString(v->Value(lang)));
  return p;
}

// The "Language" packet of a slot, kept while its texts, the language count and the font
// stay as they were: it carries every client text (about a thousand), and every new
// session gets it.
TSharedText LanguageText(int lang) {
  if (lang < 0 || lang >= LanguageSlotCount) return SharedPacketText(LanguagePacket(lang));
  struct TKept {
    uint64_t generation = 0;
    int count = -1;
    std::string font;
    TSharedText text;
  };
  static std::mutex lock;
  static std::array<TKept, LanguageSlotCount> kept;
  // Read before the texts: a change made while the packet is built moves the generation on.
  const uint64_t generation = LangTextGeneration();
  const int count = LanguageCount();
  std::string font = Globals().FontFamily(lang);
  TKept& k = kept[static_cast<size_t>(lang)];
  {
    std::lock_guard<std::mutex> g(lock);
    if (k.text && k.generation == generation && k.count == count && k.font == font) return k.text;
  }
  TSharedText text = SharedPacketText(LanguagePacket(lang));
  std::lock_guard<std::mutex> g(lock);
  k = {generation, count, std::move(font), text};
  return text;
}

ClientPacket SessionPacket(const TPlayerSession& s) {
  auto b = [](TVarType vt) { return SysVar(vt).bValue(); };
  ClientPacket p;
  p.AddPair("Command", "\"Session\"");
  p.AddPair("ID", JSONString(s.ID()));
  p.AddPair("Site", Setting(vtSiteName));
  p.AddPair("Email", Setting(vtSiteEmail));
  p.AddPair("Web", Setting(vtWebSite));
  p.AddPair("AudioCrc", Hex8(Globals().AudioCheckSum()));
  p.AddPair("ImageCrc", Hex8(Globals().ImageCheckSum()));
  p.AddPair("Avatars", IntToStr(Globals().AvatarCount()));
  p.AddPair("BackgroundColor", Setting(vtClientColorBackground));
  p.AddPair("WindowColor", Setting(vtClientColorWindow));
  p.AddPair("WindowTextColor", Setting(vtClientColorWindowText));
  p.AddPair("ButtonColor", Setting(vtClientColorButton));
  p.AddPair("ButtonBorderColor", Setting(vtClientColorButtonBorder));
  p.AddPair("ButtonTextColor", Setting(vtClientColorButtonText));
  p.AddPair("ButtonDisabledColor", Setting(vtClientColorButtonDisabled));
  p.AddPair("ListColor", Setting(vtClientColorList));
  p.AddPair("ListTextColor", Setting(vtClientColorListText));
  p.AddPair("ListDisabledColor", Setting(vtClientColorListDisabled));
  p.AddPair("SeatEmptyOpacity", Setting(vtSeatEmptyOpacity));
  p.AddPair("SeatOpacity", Setting(vtSeatOpacity));
  p.AddPair("RealNameEnable", Setting(vtRealNameEnable));
  p.AddPair("LocationEnable", Setting(vtLocationEnable));
  p.AddPair("GenderEnable", Setting(vtGenderEnable));
  p.AddPair("CustomMouseOver", Setting(vtClientCustom1));
  p.AddPair("Lurking", Setting(vtAllowLurkers));
  p.AddPair("LobbyChat", Setting(vtLobbyChat));
  p.AddPair("NewAccounts", Setting(vtAllowNewAccounts));
  p.AddPair("AccountChanges", Setting(vtAllowAccountChanges));
  p.AddPair("CanSuspend", Setting(vtAllowSuspend));
  p.AddPair("BalanceResets", Setting(vtAllowBalanceResets));
  p.AddPair("BalanceResets2", Switch(b(vtSecondaryCurrency) && b(vtAllowBalanceResets2)));
  p.AddPair("ChipTransfers", Setting(vtAllowTransfers));
  p.AddPair("ChipTransfers2", Switch(b(vtSecondaryCurrency) && b(vtAllowTransfers2)));
  p.AddPair("PasswordRecovery", Setting(vtAllowPasswordRecovery));
  p.AddPair("ValidateEmails", Setting(vtValidateEmails));
  p.AddPair("ProfileURL", JSONString(Trim(SysVar(vtPlayerProfileURL).sValue())));
  p.AddPair("AccountURL", JSONString(Trim(SysVar(vtPlayerAccountURL).sValue())));
  p.AddPair("ReconKey", JSONString(s.ReconKey()));
  p.AddPair("TicketsMenu", Setting(vtTicketsMenu));
  p.AddPair("PermissionsMenu", Setting(vtPermissionsMenu));
  p.AddPair("PrimaryMask", Setting(vtFormatPrimary));
  p.AddPair("SecondaryMask", Setting(vtFormatSecondary));
  p.AddPair("Secondary", Setting(vtSecondaryCurrency));
  p.AddPair("RemoveAbout", Setting(vtClientRemoveAbout));
  std::string logo = Trim(SysVar(vtBGLogoFile).sValue());
  p.AddPair("BackgroundGraphic", JSONString(logo.empty() ? "Default" : logo));
  p.AddPair("BackgroundLink", Setting(vtBGLogoLink));
  p.AddPair("BackgroundTile", Setting(vtBGLogoTile));
  return p;
}

}  // namespace

void TPlayerSession::ProcessSession(const ClientRequest& packet) {
  {
    WriteGuard g(Lock());
    if (sessionStarted_) return;  // a session is set up once
    sessionStarted_ = true;
  }
  const std::string a = IPWithProxy(IP(), ProxyIP());
  SetLanguage(SessionLanguage(StrToIntDef(packet.Values("Language"), 0)));
  if (packet.Values("SitePassword") != SysVar(vtSitePassword).sValue()) {
    SendKillMessage(Text(lkSitePWIncorrect));
    return;
  }
  SetPC(packet.Values("PC"));
  if (IsBlacklisted("", IP(), PC())) {
    LogData().AddEvent("Login", "Connection denied to IP " + a + ", PC " + ClientLogText(PC()) +
                                    " due to blacklisting");
    SendKillMessage(Text(lkAccountBanned));
    return;
  }
  const std::string version = packet.Values("Version");
  if (version != kClientVersion) {
    LogData().AddError("Connection denied to " + a + " due to client/server version mismatch (" +
                       ClientLogText(version) + "/" + kClientVersion + ")");
    SendKillMessage(Text(lkMessageMismatch));
    return;
  }
  int64_t pnum = 0;
  if (!TryStrToInt64(packet.Values("PNum"), pnum) || pnum != 1) {
    LogData().AddEvent("Connect", "Connection denied to " + a + " due to invalid packet number");
    SleepMs(1000);
    if (auto c = Connection()) c->CloseSocket();
    return;
  }
  SetLastPNum(1);
  SetPacketsIn(1);
  ConnectionsGUIQueue().QueueAdd("Add", ID());
  const TVarType custom[] = {vtCustomField1, vtCustomField2, vtCustomField3, vtCustomField4,
                             vtCustomField5};
  const TLangKey captions[] = {lkAccountCustom1, lkAccountCustom2, lkAccountCustom3,
                               lkAccountCustom4, lkAccountCustom5};
  for (int i = 0; i < 5; ++i) LangVar(captions[i]).SetValue(0, Trim(SysVar(custom[i]).sValue()));
  SendShared(LanguageText(Language()));
  SendPacket(SessionPacket(*this));
  if (SysVar(vtAllowLurkers).bValue()) {
    SessionSteps().SendRingGameLobby(*this);
    SessionSteps().SendTournamentLobby(*this);
    SessionSteps().SendLoginList(*this);
    SetLogStage(2);
  }
  LogData().AddEvent(
      "Connect", "Connection " + ID() + " accepted from IP " + a + ", PC " + ClientLogText(PC()));
}

void TPlayerSession::ProcessReconnect(const ClientRequest& packet) {
  // Only a new connection that asked to take the session over has something to do; a
  // "Reconnect" on the session's own connection changes nothing.
  std::shared_ptr<TPlayerConnection> pending = Reconnection();
  if (!pending || pending.get() != RequestConnection()) return;
  TConnectRec* rec = pending->Context().ConnectRec();
  const std::string address = rec ? rec->IP() : std::string();

  bool proof =
      packet.Values("Player") == Player() && SameSecret(packet.Values("ReconKey"), ReconKey());
  if (!proof && !Player().empty())
    proof = SameSecret(packet.Values("PWHash"), SHA256Hex(Seed() + ID()));
  // Session IDs are sequential: guesses are counted like failed logins, and a blocked
  // address cannot take a session over at all.
  if (!proof || InvalidLogins().IsBlocked(address)) {
    LogData().AddError("Invalid reconnect attempt from " + pending->PeerIP());
    if (!proof) InvalidLogins().AddIP(address);
    {
      CSGuard g(PlayerLock());
      if (Reconnection() == pending) SetReconnection(nullptr);
    }
    // Only the new connection is refused; the live session stays as it is.
    SleepMs(1000);
    pending->CloseSocket();
    return;
  }

  std::string name;
  {
    CSGuard g(PlayerLock());
    if (Reconnection() != pending) return;
    TakeOverConnection(pending);
    SetReconnection(nullptr);
    int64_t pnum = 0;
    if (TryStrToInt64(packet.Values("PNum"), pnum) && pnum > LastPNum()) SetLastPNum(pnum);
    if (rec) rec->SetID(ID());
    SetStatus("Ok");
    SetDisconnected(0);
    name = Player().empty() ? "IP " + IP() : Player();
    LogData().AddEvent("Connect", name + " reconnects session " + ID());
    QueueConsoleRef();
  }
  if (!SysVar(vtAllowLurkers).bValue() && Player().empty()) return;
  SessionSteps().RefreshLogins(*this);
  SessionSteps().SendRingGameLobby(*this);
  SessionSteps().SendTournamentLobby(*this);
  ClientPacket p;
  p.AddPair("Command", "\"RefreshTables\"");
  SendPacket(p);
}

}  // namespace zr
