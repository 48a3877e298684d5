#pragma once
// The packets a table sends: to its viewers (every session with the table open, seated
// or watching), and to one player (buttons, hole cards, invitations). A table engine never
// writes to a socket; it calls these, and they queue the packet on each receiving session.
//
// Viewers are found through an index from table key to session IDs kept by
// TPlayerSession::OpenTable/CloseTable, walked in session-ID order, so a packet costs its
// viewers and not the whole room. Per-language texts are built once per packet per slot.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/Cards.h"
#include "cards/HandEval.h"
#include "foundation/GameTypes.h"
#include "foundation/LangSettings.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "foundation/ZRObject.h"
#include "players/Sessions.h"
#include "players/TourneySide.h"
#include "ring/PlayerServices.h"

namespace zr {

class TPlayerSession;
struct EngineCommand;

// ---- the viewer index (TPlayerSession::OpenTable/CloseTable keep it) ----
// The key of a table in the open-table list: the type letter followed by the name.
std::string TableKey(std::string_view table, std::string_view type);
// Adds or removes the key in the session's open list and the index as one step.
void ViewerIndexOpen(TPlayerSession& s, std::string_view key);
void ViewerIndexClose(TPlayerSession& s, std::string_view key);
// The sessions that have the table open, in session-ID order, each held open.
std::vector<ZRHold<TPlayerSession>> TableViewers(std::string_view table, std::string_view type);
// Forgets every index entry (game-server start, tests).
void ClearViewerIndex();

// ---- helpers shared with the session table views ----
// "Table", Table and Type lines followed by the table's full state.
TStringList BuildTablePacket(const std::string& table, const std::string& type);
// The table's information packet in slot lang; empty when the table is missing.
TStringList BuildTableInfo(const std::string& table, const std::string& type, int lang);
std::array<std::string, 3> GetTableBannerTexts(const std::string& table, const std::string& type,
                                               int lang);
// The viewer's own status at the table: the waiting-list place or the visitors' hint; empty
// for a player who holds a seat there, a reserved one included.
std::string GetWaitStatusText(const std::string& player, const std::string& table,
                              const std::string& type, int lang);
bool GetTableHandNumber(const std::string& table, const std::string& type, std::string& hand);
bool IsPlayerStraddled(const std::string& player, const std::string& table,
                       const std::string& type);
// A session's language slot, clamped to 0..5.
int ViewerSlot(const TPlayerSession& s);

// ---- the tournament tables' own broadcasts (not part of TPlayerServices) ----
void SendLevelTimer(const std::string& table, const std::string& type, int level, int timer,
                    bool pause);
void SendTableImage(const std::string& table, const std::string& type, const std::string& graphic);
// seats: a JSON array text; captions per slot.
void SendICMChop(const std::string& table, const std::string& type, const std::string& seats,
                 const LanguageTexts& captions);
void SendEndBreak(const std::string& table, const std::string& type, const LanguageTexts& captions);
// The tournament's info packet (one per language slot) to the viewers of each of its tables.
void SendTournamentInfo(const std::string& tourney);

// ---- hidden-card masking ----
// Key byte i (1..6) of a 64-digit digest; the rank key (first eight digits).
int DigestKeyByte(std::string_view digest, int i);
uint32_t DigestRankKey(std::string_view digest);
// The "ECards" / "HandHelper" packets for a seed and salts (the senders draw the salts).
TStringList BuildECards(const std::string& seed, const std::string& salt, const std::string& table,
                        const std::string& type, const std::string& hand,
                        const std::array<CardNumber, 6>& cards, bool show);
TStringList BuildHandHelper(const std::string& seed, const std::string& hsalt,
                            const std::string& lsalt, const std::string& table,
                            const std::string& type, HandValue high, LowValue low, bool sixPlus);

// The real services bound at program start (see BindPlayerTableServices).
class TPlayerServicesImpl final : public TPlayerServices {
 public:
  std::string FindPlayerSessionID(const std::string& player) override;
  TDateTime PingPlayer(const std::string& player, bool ping) override;

  void SendToTable(const std::string& table, const std::string& type,
                   const TStringList& packet) override;
  void SendActionChips(const std::string& table, const std::string& type, const std::string& sound,
                       TPlayerAction action1, TPlayerAction action2, int timeMs, int seat,
                       Currency chips) override;
  void SendBet(const std::string& table, const std::string& type, int seat,
               Currency amount) override;
  void SendBetCollection(const std::string& table, const std::string& type, int pot,
                         const TStringList& lines) override;
  void SendCards(const std::string& table, const std::string& type, const THoleCards& cards,
                 int seat, CardNumber com7) override;
  void SendDeal(const std::string& table, const std::string& type,
                const std::string& seats) override;
  void SendDealer(const std::string& table, const std::string& type, int seat) override;
  void SendFlop(const std::string& table, const std::string& type, int stage, bool courchevel,
                CardNumber card1, CardNumber card2, CardNumber card3) override;
  void SendHistory(const std::string& table, const std::string& type, const std::string& hand,
                   const LanguageTexts& texts) override;
  void SendHotSeat(const std::string& table, const std::string& type, int seat) override;
  void SendPotAward(const std::string& table, const std::string& type, int pot,
                    const TStringList& lines, int board) override;
  void SendPotRake(const std::string& table, const std::string& type, int pot, Currency rake,
                   Currency total, Currency value) override;
  void SendPreFlop(const std::string& table, const std::string& type, CardNumber card) override;
  void SendReplay(const std::string& table, const std::string& type,
                  const TReplayRec& replay) override;
  void SendReserve(const std::string& table, const std::string& type, const std::string& player,
                   int seat) override;
  void SendRiver(const std::string& table, const std::string& type, int stage,
                 CardNumber card) override;
  void SendRunItTwice(const std::string& table, const std::string& type,
                      const std::string& seats) override;
  void SendSpecialSeat(const std::string& table, const std::string& type, int seat) override;
  void SendStraddleLive(const std::string& table, const std::string& type, bool live) override;
  void SendStreet(const std::string& table, const std::string& type, int street,
                  const TStreetCards& cards) override;
  void SendSuspendChat(const std::string& table, const std::string& type, bool suspend) override;
  void SendTable(const std::string& table, const std::string& type, bool closed) override;
  void SendTableBanners(const std::string& table, const std::string& type) override;
  void SendTableChat(const std::string& table, const std::string& type, const std::string& color,
                     bool chips, const LanguageTexts& text, const LanguageTexts& speaker,
                     const std::string& title) override;
  void SendTableGame(const std::string& table, const std::string& type, const std::string& game,
                     bool straddle, const std::string& limit) override;
  void SendTableHeader(const std::string& table, const std::string& type) override;
  void SendTableWaitMessages(const std::string& table, const std::string& type) override;
  void SendTimeLeft(const std::string& table, const std::string& type, int seat, int seconds,
                    bool beep) override;
  void SendTotal(const std::string& table, const std::string& type, Currency total) override;
  void SendTurn(const std::string& table, const std::string& type, int stage,
                CardNumber card) override;

  void SendButtons(const std::string& player, const std::string& table, const std::string& type,
                   const TButtonsPacket& buttons) override;
  void SendClear(const std::string& player, const std::string& table,
                 const std::string& type) override;
  void SendECards(const std::string& player, const std::string& table, const std::string& type,
                  const std::string& hand, const THoleCards& cards, bool show) override;
  void SendFoldCards(const std::string& player, const std::string& table, const std::string& type,
                     bool ghost) override;
  void SendHandHelper(const std::string& player, const std::string& table, const std::string& type,
                      bool sixPlus, LowValue low, HandValue high) override;
  void SendInvite(const std::string& player, const std::string& table, int seconds,
                  Currency minimum, Currency maximum, Currency def, bool primary,
                  bool rathole) override;
  void SendMixedChoice(const std::string& table, const std::string& player,
                       const std::string& games, int select) override;
  void SendNextMove(const std::string& player, const std::string& table, const std::string& type,
                    Currency call) override;
  void SendPacketToPlayer(const std::string& player, const TStringList& packet) override;
  void SendPlayerMessage(const std::string& player, const std::string& text,
                         const std::string& table, const std::string& type) override;
  void SendPlayerTableMessage(const std::string& player, const std::string& table,
                              const std::string& type, const std::string& text) override;
  void SendRules6Holdem(const std::string& player, const std::string& table,
                        const std::string& type) override;
  void SendSitOut(const std::string& player, const std::string& table, const std::string& type,
                  bool show) override;
  void SendTableCapBanner(const std::string& player, const std::string& table,
                          const std::string& type, const std::string& text) override;
  void LoadPlayerTable(const std::string& player, const std::string& table, const std::string& type,
                       Currency smallestChip, bool primary, bool straddle,
                       const std::string& colorOff, const std::string& colorOn,
                       const std::string& graphic, const std::string& shortMix,
                       const std::string& shortLimit, const std::string& shortGame) override;

  void AddPlayerSitting(const std::string& player, const std::string& table,
                        const std::string& type) override;
  void RemovePlayerSitting(const std::string& player, const std::string& table,
                           const std::string& type) override;
  void AddPlayerWaiting(const std::string& player, const std::string& table,
                        const std::string& type) override;
  void RemovePlayerWaiting(const std::string& player, const std::string& table,
                           const std::string& type) override;
  void BroadcastGamePlayers(const std::string& game, const std::string& type) override;
  void BroadcastGameWaiters(const std::string& game, const std::string& type) override;
  void UpdateRingGame(const std::string& table) override;
  void SetRefreshRingGameList(bool refresh) override;

  int FindPlayerLanguage(const std::string& player) override;
  void SendLevelTimer(const std::string& table, const std::string& type, int level, int timer,
                      bool pause) override;
  void SendTableImage(const std::string& table, const std::string& type,
                      const std::string& graphic) override;
  void SendEndBreak(const std::string& table, const std::string& type,
                    const LanguageTexts& captions) override;
  void SendICMChop(const std::string& table, const std::string& type, const std::string& seats,
                   const LanguageTexts& captions) override;
  void SendMessageAddon(const std::string& player, const std::string& text,
                        const std::string& table, const std::string& type) override;
  void SendToTablePerSlot(const std::string& table, const std::string& type,
                          const TSlotPackets& packets) override;
  void LoadTourneyTable(const std::string& player, const std::string& table,
                        const std::string& type, const TTourneyTableLoad& load) override;
};

// Binds the real services at program start.
void BindPlayerTableServices();

}  // namespace zr
