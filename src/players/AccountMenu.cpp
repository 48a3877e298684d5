// The account menu and player pop-ups: self-suspension, one's permissions and tickets,
// notes on other players, and the client's display settings.
#include <algorithm>
#include <locale>
#include <stdexcept>

#include "accounts/Accounts.h"
#include "accounts/BalanceBound.h"
#include "accounts/PData.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/ClientSettings.h"
#include "players/Sessions.h"

namespace zr {

namespace {

constexpr size_t kNoteMaxChars = 250;
// Client settings kept per player: names and total stored size.
constexpr int kSettingsMaxNames = 100;
constexpr size_t kSettingsMaxBytes = 16 * 1024;

}  // namespace

void TPlayerSession::ProcessSuspend(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty() || !SysVar(vtAllowSuspend).bValue()) return;
  const int minutes = StrToIntDef(packet.Values("Minutes"), -1);
  if (minutes < 0 || minutes > 1000000) return;
  // A suspension that a restart undoes would let a self-excluded player back in unawares.
  if (std::string closed = AccountDoorError(); !closed.empty()) {
    SendMessage(Text(lkDialogMessage), closed, "", "");
    return;
  }
  std::string answer, until;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    if (minutes == 0) {
      until = "0000-00-00 00:00";
      answer = Text(lkSuspendCleared);
    } else {
      until = FormatDateTimeText(16, Now() + (minutes + 1) / 1440.0);
      answer = Text(lkSuspendNotice);
    }
    a->SetSuspend(until);
    a->SaveAccount();
    AccountsGUIQueue().QueueAdd("Ref", a->Player());
  }
  LogData().AddEvent("Account", player + " self-suspends account to " + until);
  SendMessage(Text(lkDialogMessage), answer, "", "");
}

void TPlayerSession::ProcessPermissions(const ClientRequest&) {
  const std::string player = Player();
  if (player.empty() || !SysVar(vtPermissionsMenu).bValue()) return;
  std::string perms;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    perms = a->Permissions();
  }
  if (Trim(perms).empty()) perms = Text(lkMessageNoPerm);
  SendMessage(Text(lkMessageYourPerm), perms, "", "");
}

void TPlayerSession::ProcessTickets(const ClientRequest&) {
  const std::string player = Player();
  if (player.empty() || !SysVar(vtTicketsMenu).bValue()) return;
  std::string tickets;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    tickets = a->Tickets();
  }
  std::vector<std::string> names;
  if (!tickets.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t at = tickets.find(", ", start);
      names.push_back(
          tickets.substr(start, at == std::string::npos ? std::string::npos : at - start));
      if (at == std::string::npos) break;
      start = at + 2;
    }
  }
  // Locale-aware, case-sensitive order, as the platform's list sort gives.
  std::locale loc;
  try {
    loc = std::locale("");
  } catch (const std::runtime_error&) {
    // An unknown locale in the environment: the classic order.
  }
  const auto& coll = std::use_facet<std::collate<char>>(loc);
  std::stable_sort(names.begin(), names.end(), [&](const std::string& x, const std::string& y) {
    return coll.compare(x.data(), x.data() + x.size(), y.data(), y.data() + y.size()) < 0;
  });
  std::string out;
  int count = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && names[i] == names[i - 1]) {
      ++count;
      continue;
    }
    if (count > 1) out += "(" + IntToStr(count) + ")";
    if (i > 0) out += ", ";
    out += names[i];
    count = 1;
  }
  if (count > 1) out += "(" + IntToStr(count) + ")";
  if (Trim(out).empty()) out = Text(lkMessageNoTickets);
  SendMessage(Text(lkMessageYourTickets), out, "", "");
}

void TPlayerSession::ProcessPlayerNote(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty() || !GetAccount(player)) return;
  const std::string subject = packet.Values("Subject");
  if (subject != kLabelsSubject && (subject.empty() || !GetAccount(subject))) return;
  int color = StrToIntDef(packet.Values("Color"), 0);
  if (color < 0 || color > 10) color = 0;
  const std::string chat = packet.Values("Chat") == "No" ? "No" : "Yes";
  // The note keeps its line breaks: only its author sees it, as a JSON string.
  const std::string note = CutUtf16(packet.Values("Note"), kNoteMaxChars);
  if (std::string closed = PlayerData().DoorError(); !closed.empty()) {
    SendMessage(Text(lkDialogMessage), closed, "", "");
    return;
  }
  PlayerData().SaveNote(player, subject, IntToStr(color), chat, note, true);
  LogData().AddEvent("Account", player + " saved a player note");
}

void TPlayerSession::ProcessPlayerSettings(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty() || !GetAccount(player)) return;
  const std::string text = packet.Values("Settings");
  if (text.size() > kSettingsMaxBytes) return;
  if (std::string closed = PlayerData().DoorError(); !closed.empty()) {
    SendMessage(Text(lkDialogMessage), closed, "", "");
    return;
  }
  bool clean = false;
  const TStringList pairs = ReadClientSettings(text, clean);
  TStringList settings = ClientSettings();
  for (int i = 0; i < pairs.Count(); ++i) {
    const std::string name = pairs.Names(i), value = pairs.ValueFromIndex(i);
    const int at = settings.IndexOfName(name);
    if (value.empty()) {
      if (at >= 0) settings.Delete(at);
    } else if (at >= 0) {
      settings.SetString(at, name + "=" + value);
    } else {
      settings.Add(name + "=" + value);
    }
  }
  settings.Sort();
  const std::string json = ClientSettingsJSON(settings);
  // Over the limits the request changes nothing.
  if (settings.Count() > kSettingsMaxNames || json.size() > kSettingsMaxBytes) return;
  SetClientSettings(settings);
  PlayerData().SaveSettings(player, json);
}

}  // namespace zr
