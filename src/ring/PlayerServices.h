#pragma once
// What the ring engine asks of the layers above it: the player connections (every packet a
// table sends to its viewers or to one player, the players' table lists and the lobby),
// the admin consoles' table views and the callback manager. The higher layers bind their
// implementations at start-up; until then every call does nothing, so a table runs the
// same with nobody watching.
//
// No sender returns a result and none raises for an absent player, a closed connection or
// an empty table. Texts passed as LanguageTexts reach each session in its own slot.
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/AccountHooks.h"
#include "cards/Cards.h"
#include "cards/HandEval.h"
#include "foundation/GameTypes.h"
#include "foundation/LangSettings.h"
#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "platform/SeamSlot.h"

namespace zr {

// The type letter of a ring table in every packet.
inline constexpr const char* kRingType = "R";

// The "Buttons" packet: four captions, the pre-flop flag and the amounts of a turn.
struct TButtonsPacket {
  std::string Button1, Button2, Button3, Button4;
  bool Preflop = false;
  Currency BringIn = 0;
  Currency Call = 0;
  Currency MinRaise = 0;
  Currency MaxRaise = 0;
  Currency IncRaise = 0;
  Currency Multiple = 0;
  Currency BB = 0;
  Currency Bet = 0;
  Currency Pot = 0;
  int TimeBank = 0;
};

// What a player's client needs to open a tournament table.
struct TTourneyTableLoad {
  std::string Game, Limit, Mix, Graphic, ColorOn, ColorOff;
  bool SitnGo = false, Primary = true, CanResign = false, OnBreak = false;
  Currency RebuyPrice = 0;
};

// Per language slot, one whole packet (Name=Value lines, the command first).
using TSlotPackets = std::array<TStringList, LanguageSlotCount>;

// The cards of one seat as "Street" sends them, seats 1 to 10 at index 0 to 9.
using TStreetCards = std::array<CardNumber, 10>;

class TPlayerServices {
 public:
  virtual ~TPlayerServices() = default;

  // ---- queries ----
  // The logged-in session of the player (name compared ignoring case); empty when none.
  virtual std::string FindPlayerSessionID(const std::string& player) = 0;
  // Time of the session's last activity (0 without a session); ping also sends it "Ping".
  virtual TDateTime PingPlayer(const std::string& player, bool ping) = 0;

  // ---- to the viewers of a table ----
  virtual void SendToTable(const std::string& table, const std::string& type,
                           const TStringList& packet) = 0;
  virtual void SendActionChips(const std::string& table, const std::string& type,
                               const std::string& sound, TPlayerAction action1,
                               TPlayerAction action2, int timeMs, int seat, Currency chips) = 0;
  virtual void SendBet(const std::string& table, const std::string& type, int seat,
                       Currency amount) = 0;
  // lines: "Seat" + seat + "=" + amount of one gathering pass.
  virtual void SendBetCollection(const std::string& table, const std::string& type, int pot,
                                 const TStringList& lines) = 0;
  virtual void SendCards(const std::string& table, const std::string& type, const THoleCards& cards,
                         int seat, CardNumber com7) = 0;
  virtual void SendDeal(const std::string& table, const std::string& type,
                        const std::string& seats) = 0;
  virtual void SendDealer(const std::string& table, const std::string& type, int seat) = 0;
  virtual void SendFlop(const std::string& table, const std::string& type, int stage,
                        bool courchevel, CardNumber card1, CardNumber card2, CardNumber card3) = 0;
  // texts: per slot, the lines separated by CR LF.
  virtual void SendHistory(const std::string& table, const std::string& type,
                           const std::string& hand, const LanguageTexts& texts) = 0;
  virtual void SendHotSeat(const std::string& table, const std::string& type, int seat) = 0;
  // lines: "Seat" + seat + "=" + amount and "Mask" + seat + "=" + a JSON string.
  virtual void SendPotAward(const std::string& table, const std::string& type, int pot,
                            const TStringList& lines, int board) = 0;
  virtual void SendPotRake(const std::string& table, const std::string& type, int pot,
                           Currency rake, Currency total, Currency value) = 0;
  virtual void SendPreFlop(const std::string& table, const std::string& type, CardNumber card) = 0;
  virtual void SendReplay(const std::string& table, const std::string& type,
                          const TReplayRec& replay) = 0;
  virtual void SendReserve(const std::string& table, const std::string& type,
                           const std::string& player, int seat) = 0;
  virtual void SendRiver(const std::string& table, const std::string& type, int stage,
                         CardNumber card) = 0;
  // seats: a JSON array text.
  virtual void SendRunItTwice(const std::string& table, const std::string& type,
                              const std::string& seats) = 0;
  virtual void SendSpecialSeat(const std::string& table, const std::string& type, int seat) = 0;
  virtual void SendStraddleLive(const std::string& table, const std::string& type, bool live) = 0;
  virtual void SendStreet(const std::string& table, const std::string& type, int street,
                          const TStreetCards& cards) = 0;
  virtual void SendSuspendChat(const std::string& table, const std::string& type, bool suspend) = 0;
  // "Table": the table's prepared table-state packet plus Closed.
  virtual void SendTable(const std::string& table, const std::string& type, bool closed) = 0;
  virtual void SendTableBanners(const std::string& table, const std::string& type) = 0;
  virtual void SendTableChat(const std::string& table, const std::string& type,
                             const std::string& color, bool chips, const LanguageTexts& text,
                             const LanguageTexts& speaker, const std::string& title) = 0;
  virtual void SendTableGame(const std::string& table, const std::string& type,
                             const std::string& game, bool straddle, const std::string& limit) = 0;
  virtual void SendTableHeader(const std::string& table, const std::string& type) = 0;
  virtual void SendTableWaitMessages(const std::string& table, const std::string& type) = 0;
  virtual void SendTimeLeft(const std::string& table, const std::string& type, int seat,
                            int seconds, bool beep) = 0;
  virtual void SendTotal(const std::string& table, const std::string& type, Currency total) = 0;
  virtual void SendTurn(const std::string& table, const std::string& type, int stage,
                        CardNumber card) = 0;

  // ---- to one player ----
  virtual void SendButtons(const std::string& player, const std::string& table,
                           const std::string& type, const TButtonsPacket& buttons) = 0;
  virtual void SendClear(const std::string& player, const std::string& table,
                         const std::string& type) = 0;
  // Hole cards 1 to 6 (index 0 to 5 of cards).
  virtual void SendECards(const std::string& player, const std::string& table,
                          const std::string& type, const std::string& hand, const THoleCards& cards,
                          bool show) = 0;
  virtual void SendFoldCards(const std::string& player, const std::string& table,
                             const std::string& type, bool ghost) = 0;
  virtual void SendHandHelper(const std::string& player, const std::string& table,
                              const std::string& type, bool sixPlus, LowValue low,
                              HandValue high) = 0;
  virtual void SendInvite(const std::string& player, const std::string& table, int seconds,
                          Currency minimum, Currency maximum, Currency def, bool primary,
                          bool rathole) = 0;
  // games: a JSON array text; "[]" withdraws the choice.
  virtual void SendMixedChoice(const std::string& table, const std::string& player,
                               const std::string& games, int select) = 0;
  virtual void SendNextMove(const std::string& player, const std::string& table,
                            const std::string& type, Currency call) = 0;
  // A ready packet (Name=Value lines with JSON values, the command first).
  virtual void SendPacketToPlayer(const std::string& player, const TStringList& packet) = 0;
  virtual void SendPlayerMessage(const std::string& player, const std::string& text,
                                 const std::string& table, const std::string& type) = 0;
  virtual void SendPlayerTableMessage(const std::string& player, const std::string& table,
                                      const std::string& type, const std::string& text) = 0;
  virtual void SendRules6Holdem(const std::string& player, const std::string& table,
                                const std::string& type) = 0;
  virtual void SendSitOut(const std::string& player, const std::string& table,
                          const std::string& type, bool show) = 0;
  virtual void SendTableCapBanner(const std::string& player, const std::string& table,
                                  const std::string& type, const std::string& text) = 0;
  // Opens the table in the player's client.
  virtual void LoadPlayerTable(const std::string& player, const std::string& table,
                               const std::string& type, Currency smallestChip, bool primary,
                               bool straddle, const std::string& colorOff,
                               const std::string& colorOn, const std::string& graphic,
                               const std::string& shortMix, const std::string& shortLimit,
                               const std::string& shortGame) = 0;

  // ---- the players' table lists and the lobby ----
  virtual void AddPlayerSitting(const std::string& player, const std::string& table,
                                const std::string& type) = 0;
  virtual void RemovePlayerSitting(const std::string& player, const std::string& table,
                                   const std::string& type) = 0;
  virtual void AddPlayerWaiting(const std::string& player, const std::string& table,
                                const std::string& type) = 0;
  virtual void RemovePlayerWaiting(const std::string& player, const std::string& table,
                                   const std::string& type) = 0;
  virtual void BroadcastGamePlayers(const std::string& game, const std::string& type) = 0;
  virtual void BroadcastGameWaiters(const std::string& game, const std::string& type) = 0;
  // TGameListManager: queue one table for the next lobby broadcast, or the whole list.
  virtual void UpdateRingGame(const std::string& table) = 0;
  virtual void SetRefreshRingGameList(bool refresh) = 0;

  // ---- tournament tables ----
  // The language slot of the player's session; -1 without one.
  virtual int FindPlayerLanguage(const std::string& player) = 0;
  virtual void SendLevelTimer(const std::string& table, const std::string& type, int level,
                              int timer, bool pause) = 0;
  // The table's image (its registered graphic name) to the viewers.
  virtual void SendTableImage(const std::string& table, const std::string& type,
                              const std::string& graphic) = 0;
  virtual void SendEndBreak(const std::string& table, const std::string& type,
                            const LanguageTexts& captions) = 0;
  // seats: a JSON array text.
  virtual void SendICMChop(const std::string& table, const std::string& type,
                           const std::string& seats, const LanguageTexts& captions) = 0;
  virtual void SendMessageAddon(const std::string& player, const std::string& text,
                                const std::string& table, const std::string& type) = 0;
  // Each viewer of the table gets the packet of his language slot.
  virtual void SendToTablePerSlot(const std::string& table, const std::string& type,
                                  const TSlotPackets& packets) = 0;
  virtual void LoadTourneyTable(const std::string& player, const std::string& table,
                                const std::string& type, const TTourneyTableLoad& load) = 0;
};

// Nobody is connected: every packet goes nowhere. Simulated players derive from it and
// answer only the packets they play by.
class TNullPlayerServices : public TPlayerServices {
 public:
  std::string FindPlayerSessionID(const std::string&) override { return {}; }
  TDateTime PingPlayer(const std::string&, bool) override { return 0; }
  void SendToTable(const std::string&, const std::string&, const TStringList&) override {}
  void SendActionChips(const std::string&, const std::string&, const std::string&, TPlayerAction,
                       TPlayerAction, int, int, Currency) override {}
  void SendBet(const std::string&, const std::string&, int, Currency) override {}
  void SendBetCollection(const std::string&, const std::string&, int, const TStringList&) override {
  }
  void SendCards(const std::string&, const std::string&, const THoleCards&, int,
                 CardNumber) override {}
  void SendDeal(const std::string&, const std::string&, const std::string&) override {}
  void SendDealer(const std::string&, const std::string&, int) override {}
  void SendFlop(const std::string&, const std::string&, int, bool, CardNumber, CardNumber,
                CardNumber) override {}
  void SendHistory(const std::string&, const std::string&, const std::string&,
                   const LanguageTexts&) override {}
  void SendHotSeat(const std::string&, const std::string&, int) override {}
  void SendPotAward(const std::string&, const std::string&, int, const TStringList&, int) override {
  }
  void SendPotRake(const std::string&, const std::string&, int, Currency, Currency,
                   Currency) override {}
  void SendPreFlop(const std::string&, const std::string&, CardNumber) override {}
  void SendReplay(const std::string&, const std::string&, const TReplayRec&) override {}
  void SendReserve(const std::string&, const std::string&, const std::string&, int) override {}
  void SendRiver(const std::string&, const std::string&, int, CardNumber) override {}
  void SendRunItTwice(const std::string&, const std::string&, const std::string&) override {}
  void SendSpecialSeat(const std::string&, const std::string&, int) override {}
  void SendStraddleLive(const std::string&, const std::string&, bool) override {}
  void SendStreet(const std::string&, const std::string&, int, const TStreetCards&) override {}
  void SendSuspendChat(const std::string&, const std::string&, bool) override {}
  void SendTable(const std::string&, const std::string&, bool) override {}
  void SendTableBanners(const std::string&, const std::string&) override {}
  void SendTableChat(const std::string&, const std::string&, const std::string&, bool,
                     const LanguageTexts&, const LanguageTexts&, const std::string&) override {}
  void SendTableGame(const std::string&, const std::string&, const std::string&, bool,
                     const std::string&) override {}
  void SendTableHeader(const std::string&, const std::string&) override {}
  void SendTableWaitMessages(const std::string&, const std::string&) override {}
  void SendTimeLeft(const std::string&, const std::string&, int, int, bool) override {}
  void SendTotal(const std::string&, const std::string&, Currency) override {}
  void SendTurn(const std::string&, const std::string&, int, CardNumber) override {}
  void SendButtons(const std::string&, const std::string&, const std::string&,
                   const TButtonsPacket&) override {}
  void SendClear(const std::string&, const std::string&, const std::string&) override {}
  void SendECards(const std::string&, const std::string&, const std::string&, const std::string&,
                  const THoleCards&, bool) override {}
  void SendFoldCards(const std::string&, const std::string&, const std::string&, bool) override {}
  void SendHandHelper(const std::string&, const std::string&, const std::string&, bool, LowValue,
                      HandValue) override {}
  void SendInvite(const std::string&, const std::string&, int, Currency, Currency, Currency, bool,
                  bool) override {}
  void SendMixedChoice(const std::string&, const std::string&, const std::string&, int) override {}
  void SendNextMove(const std::string&, const std::string&, const std::string&, Currency) override {
  }
  void SendPacketToPlayer(const std::string&, const TStringList&) override {}
  void SendPlayerMessage(const std::string&, const std::string&, const std::string&,
                         const std::string&) override {}
  void SendPlayerTableMessage(const std::string&, const std::string&, const std::string&,
                              const std::string&) override {}
  void SendRules6Holdem(const std::string&, const std::string&, const std::string&) override {}
  void SendSitOut(const std::string&, const std::string&, const std::string&, bool) override {}
  void SendTableCapBanner(const std::string&, const std::string&, const std::string&,
                          const std::string&) override {}
  void LoadPlayerTable(const std::string&, const std::string&, const std::string&, Currency, bool,
                       bool, const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {}
  void AddPlayerSitting(const std::string&, const std::string&, const std::string&) override {}
  void RemovePlayerSitting(const std::string&, const std::string&, const std::string&) override {}
  void AddPlayerWaiting(const std::string&, const std::string&, const std::string&) override {}
  void RemovePlayerWaiting(const std::string&, const std::string&, const std::string&) override {}
  void BroadcastGamePlayers(const std::string&, const std::string&) override {}
  void BroadcastGameWaiters(const std::string&, const std::string&) override {}
  void UpdateRingGame(const std::string&) override {}
  void SetRefreshRingGameList(bool) override {}
  int FindPlayerLanguage(const std::string&) override { return -1; }
  void SendLevelTimer(const std::string&, const std::string&, int, int, bool) override {}
  void SendTableImage(const std::string&, const std::string&, const std::string&) override {}
  void SendEndBreak(const std::string&, const std::string&, const LanguageTexts&) override {}
  void SendICMChop(const std::string&, const std::string&, const std::string&,
                   const LanguageTexts&) override {}
  void SendMessageAddon(const std::string&, const std::string&, const std::string&,
                        const std::string&) override {}
  void SendToTablePerSlot(const std::string&, const std::string&, const TSlotPackets&) override {}
  void LoadTourneyTable(const std::string&, const std::string&, const std::string&,
                        const TTourneyTableLoad&) override {}
};

// The bound services; the do-nothing one until the player side binds its own
// (BindPlayerTableServices). Bind at start-up, before any table runs.
TPlayerServices& PlayerServices();
// Binds an implementation (nullptr restores the do-nothing one); the caller keeps it alive.
void BindPlayerServices(TPlayerServices* services);
using ScopedPlayerServices = TScopedSeam<TPlayerServices, PlayerServices, BindPlayerServices>;

// A callback event as ordered name/value fields, "Event" first (the accounts' form).
using RingCallbackFields = CallbackFields;

// The admin consoles' ring-game view: the player and waiting lists of the table named go
// to the consoles viewing it, each the table's own text. Bound by the service.
class IRingConsole {
 public:
  virtual ~IRingConsole() = default;
  virtual void BroadcastRingGamesPlaying(const std::string& table,
                                         const std::string& playerInfo) = 0;
  virtual void BroadcastRingGamesWaiting(const std::string& table, const std::string& waiting) = 0;
};

// No consoles: nothing is pushed.
class TNullRingConsole : public IRingConsole {
 public:
  void BroadcastRingGamesPlaying(const std::string&, const std::string&) override {}
  void BroadcastRingGamesWaiting(const std::string&, const std::string&) override {}
};

// The bound consoles; the null one until BindRingConsole. Bind before any table runs.
IRingConsole& RingConsole();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindRingConsole(IRingConsole* consoles);
using ScopedRingConsole = TScopedSeam<IRingConsole, RingConsole, BindRingConsole>;

}  // namespace zr
