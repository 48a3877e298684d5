#pragma once
// Lobby, chat and one-player builders: the ring-table and tournament lobby lists, the
// selected game's player and waiting lists, table, tournament-wide and lobby chat, messages
// and packets addressed to one player, and the players' sitting and waiting lists. They run
// on the caller's thread, hold no lock of their own, and take sessions, tables and
// tournaments from their registries only while they read them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/LangSettings.h"
#include "foundation/StringList.h"
#include "platform/SeamSlot.h"

namespace zr {

class TPlayerSession;

// Which lobby-chat lines raise the LobbyChat callback: the callback settings' pattern,
// bound by BindProgramHooks.
class ILobbyChatFilter {
 public:
  virtual ~ILobbyChatFilter() = default;
  virtual bool Matches(const std::string& text) = 0;
};
// No callback filter: no line raises the callback.
class TNullLobbyChatFilter : public ILobbyChatFilter {
 public:
  bool Matches(const std::string&) override { return false; }
};
ILobbyChatFilter& LobbyChatFilter();
void BindLobbyChatFilter(ILobbyChatFilter* filter);
using ScopedLobbyChatFilter = TScopedSeam<ILobbyChatFilter, LobbyChatFilter, BindLobbyChatFilter>;

// ---- lobby lists ----
// names: table names one per line, or empty for the whole list (Clear "Yes").
std::string BuildRingGameLobby(int lang, std::string_view names);
std::string BuildTournamentLobby(int lang, std::string_view names);
// The whole list to one session.
void SendRingGameLobby(TPlayerSession& s);
void SendTournamentLobby(TPlayerSession& s);
void BroadcastRingGameLobby(std::string_view names);
void BroadcastTournamentLobby(std::string_view names);
std::string GetGamePlayerPacket(const std::string& game, const std::string& type);
std::string GetGameWaitPacket(const std::string& game, const std::string& type);
void BroadcastGamePlayers(const std::string& game, const std::string& type);
void BroadcastGameWaiters(const std::string& game, const std::string& type);

// The lobby list packet from prepared rows (exposed for the column tests).
std::string BuildLobbyPacket(const char* command, const std::vector<std::string>& rows, bool clear);

// ---- chat ----
void SendTableChat(const std::string& table, const std::string& type, const std::string& color,
                   const std::string& title, const LanguageTexts& players,
                   const LanguageTexts& texts, bool chips);
void SendTournamentChat(const std::string& tournament, const std::string& color,
                        const LanguageTexts& players, const LanguageTexts& texts,
                        bool writeHistory);
void SendLobbyChat(const std::string& player, const std::string& text, const std::string& color,
                   const std::string& title);

// ---- one player ----
void SendPlayerMessage(const std::string& player, const std::string& msg, const std::string& table,
                       const std::string& type);
void SendMessageAddon(const std::string& player, const std::string& msg, const std::string& table,
                      const std::string& type);
void SendPacketToPlayer(const std::string& player, const TStringList& packet);
void SendPermissions(const std::string& player, const std::string& perms);
// The player's notes packet, or a message when the store cannot read them.
void SendPlayerNotes(TPlayerSession& s);
void AddPlayerSitting(const std::string& player, const std::string& table, const std::string& type);
void RemovePlayerSitting(const std::string& player, const std::string& table,
                         const std::string& type);
void AddPlayerWaiting(const std::string& player, const std::string& table, const std::string& type);
void RemovePlayerWaiting(const std::string& player, const std::string& table,
                         const std::string& type);

// The session-list keys as they stand (sorted, case ignored).
std::vector<std::string> SessionKeys();

}  // namespace zr
