// Table and lobby chat typed by a player: switches, permissions, the account's chat ban,
// the flood limit, then the cleaned line to the chat builders.
#include <optional>

#include "accounts/Accounts.h"
#include "foundation/ChatFilters.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/InputText.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/Lobby.h"
#include "players/PlayerHooks.h"
#include "players/Sessions.h"
#include "players/TourneySide.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

constexpr size_t kChatMaxChars = 250;

// Blanks for control characters first, so a line break cannot forge a log or history line.
std::string CleanChat(std::string_view text) {
  return ApplyEmoticons(FilterProfanity(CutUtf16(Trim(BlankControls(text)), kChatMaxChars)));
}

// The account's chat ban as a refusal text, or none.
std::optional<std::string> ChatStatus(const TAccountData& a, const TPlayerSession& s) {
  const std::string chat = a.Chat();
  if (chat == "0000-00-00 00:00") return std::nullopt;
  if (chat == "9999-99-99 99:99") return s.Text(lkMessageChatDisabled);
  const TDateTime until = TextToDateTime(chat);
  const TDateTime now = Now();
  if (until == 0 || until <= now) return std::nullopt;
  const int64_t m = static_cast<int64_t>((until - now) * 1440.0);
  int64_t days = m / 1440, hours = (m / 60) % 24, minutes = m % 60;
  if (days == 0 && hours == 0 && minutes == 0) minutes = 1;
  return FillPlaceholders(s.Text(lkMessageChatSuspended), {LocalToUTCText(chat, 16), IntToStr(days),
                                                           IntToStr(hours), IntToStr(minutes)});
}

bool FloodOn() {
  return SysVar(vtChatFloodMax).iValue() > 0 && SysVar(vtChatFloodPeriod).iValue() > 0 &&
         SysVar(vtChatFloodPenalty).iValue() > 0;
}

std::string ColorOr(const std::string& own, TVarType setting) {
  const std::string c = Trim(own);
  return c.empty() ? SysVar(setting).sValue() : c;
}

LanguageTexts Same(const std::string& text) {
  LanguageTexts t;
  t.fill(text);
  return t;
}

bool SeatedAt(const std::string& player, const std::string& table, const std::string& type) {
  if (type == "R") {
    ZRHold<TRingGame> g = GetRingGame(table);
    return g && g->PlayerToSeat(player) > 0;
  }
  for (const TTourneyPlace& p : TourneySide().TourneyPlaces(player))
    if (!p.SeatedTable.empty() && SameText(p.SeatedTable, table)) return true;
  return false;
}

}  // namespace

void TPlayerSession::ProcessChat(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty()) return;
  const std::string table = packet.Values("Table"), type = packet.Values("Type");
  const bool seated = SeatedAt(player, table, type);
  // A private table's chat is for those who have it open or sit there.
  if (!seated && !HasTable(tlOpen, type + table)) return;
  const std::string dialog = Text(lkDialogMessage);
  if (!SysVar(vtTableChat).bValue()) {
    SendMessage(dialog, Text(lkMessageTableChatDisabled), table, type);
    return;
  }
  std::string title, colorPlayer, colorObserver;
  bool flooded = false;
  std::string refusal;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    if (auto refusal = ChatStatus(*a, *this)) {
      SendMessage(dialog, *refusal, table, type);
      return;
    }
    flooded = FloodOn() && !a->FloodCheck();
    if (SysVar(vtChatTitle).bValue()) title = Trim(a->Title());
    colorPlayer = ColorOr(a->ChatColor1(), vtChatColorPlayer);
    colorObserver = ColorOr(a->ChatColor2(), vtChatColorObserver);
    refusal =
        seated ? AllowPlayerChat(a.get(), table, type) : AllowObserverChat(a.get(), table, type);
  }
  if (!refusal.empty()) {
    SendMessage(dialog, refusal, table, type);
    return;
  }
  if (flooded) {
    LanguageTexts speaker, notice;
    FillLanguageSlotsFromVar(speaker, lkReservedSystem);
    FillLanguageSlotsFromVar(notice, lkMessageChatFlood);
    FillPlaceholders(notice, {player});
    SendTableChat(table, type, SysVar(vtChatColorSystem).sValue(), "", speaker, notice, false);
    return;
  }
  const std::string text = CleanChat(packet.Values("Text"));
  if (text.empty()) return;
  SendTableChat(table, type, seated ? colorPlayer : colorObserver, title, Same(player), Same(text),
                false);
}

void TPlayerSession::ProcessLobbyChat(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty()) return;
  const std::string dialog = Text(lkDialogMessage);
  std::string title, color;
  bool flooded = false;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    if (!SysVar(vtLobbyChat).bValue()) {
      SendMessage(dialog, Text(lkMessageLobbyChatDisabled), "", "");
      return;
    }
    if (!a->HasPermission(Trim(SysVar(vtLobbyChatPermission).sValue()))) {
      SendMessage(dialog, Text(lkMessageLobbyChatPerm), "", "");
      return;
    }
    if (auto refusal = ChatStatus(*a, *this)) {
      SendMessage(dialog, *refusal, "", "");
      return;
    }
    flooded = FloodOn() && !a->FloodCheck();
    if (SysVar(vtChatTitle).bValue()) title = Trim(a->Title());
    color = ColorOr(a->ChatColor1(), vtChatColorPlayer);
  }
  const bool save = SysVar(vtLobbyChatSave).bValue();
  if (flooded) {
    const std::string notice = FillPlaceholders(Text(lkMessageChatFlood), {player});
    if (save) LogData().AddChat("", Text(lkReservedSystem), notice);
    SendLobbyChat("*System*", notice, SysVar(vtChatColorSystem).sValue(), "");
    return;
  }
  const std::string text = CleanChat(packet.Values("Text"));
  if (text.empty()) return;
  if (save) LogData().AddChat(title, player, text);
  SendLobbyChat(player, text, color, title);
}

}  // namespace zr
