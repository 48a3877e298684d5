#pragma once
// A stand-in for the player connections that records every call as the packet it would
// send: the receiver (">" + table for the table's viewers, "@" + player for one player,
// "~lobby" for the lobby lists) and the packet as one JSON object. Texts that travel in
// every language are recorded in slot Slot. Cards and hand names travel unmasked (the real
// sender masks them with each session's seed).
//
// Header-only: every test binary links the support folder, and only the ring tests and
// above have the ring library.
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/PlayerServices.h"
#include "ring/RingGames.h"

namespace zr::test {

class RecordingPlayerServices : public TPlayerServices {
 public:
  struct Record {
    std::string To;       // ">table", "@player" or "~lobby"
    std::string Command;  // the packet's command
    std::string Json;     // the whole packet
    std::string Line() const { return To + " " + Json; }
  };

  int Slot = 0;
  // Called for every record, outside the recorder's lock (simulated clients answer here).
  std::function<void(const Record&)> Listener;
  // Simulated players (ring/testing/RingBots.h) take the packets they play by from these.
  std::function<void(const std::string& player, const std::string& table, const TButtonsPacket& b)>
      OnButtons;
  std::function<void(const std::string& table, const std::string& player, const std::string& games,
                     int select)>
      OnMixedChoice;

  std::vector<Record> Records() const {
    std::lock_guard<std::mutex> g(m_);
    return records_;
  }
  // Every record's line, each followed by "\n".
  std::string Text() const {
    std::string s;
    for (const Record& r : Records()) s += r.Line() + "\n";
    return s;
  }
  // The lines of the records with that command (and receiver, when given).
  std::vector<std::string> Lines(std::string_view command, std::string_view to = {}) const {
    std::vector<std::string> out;
    for (const Record& r : Records())
      if (r.Command == command && (to.empty() || r.To == to)) out.push_back(r.Line());
    return out;
  }
  int Count(std::string_view command) const { return static_cast<int>(Lines(command).size()); }
  void Clear() {
    std::lock_guard<std::mutex> g(m_);
    records_.clear();
  }
  // Players without a session: FindPlayerSessionID answers empty for them.
  void SetOffline(const std::string& player, bool offline) {
    std::lock_guard<std::mutex> g(m_);
    if (offline)
      offline_.insert(LowerCase(player));
    else
      offline_.erase(LowerCase(player));
  }
  void SetLastActivity(const std::string& player, TDateTime t) {
    std::lock_guard<std::mutex> g(m_);
    activity_[LowerCase(player)] = t;
  }

  // ---- queries ----
  std::string FindPlayerSessionID(const std::string& player) override {
    std::lock_guard<std::mutex> g(m_);
    if (player.empty() || offline_.count(LowerCase(player))) return {};
    return "S-" + player;
  }
  TDateTime PingPlayer(const std::string& player, bool ping) override {
    TDateTime t;
    {
      std::lock_guard<std::mutex> g(m_);
      auto it = activity_.find(LowerCase(player));
      t = it == activity_.end() ? 0 : it->second;
    }
    if (ping) ToPlayer(player, P("Ping").S("Pong", "Yes"));
    return t;
  }

  // ---- to the viewers ----
  void SendToTable(const std::string& table, const std::string&,
                   const TStringList& packet) override {
    Add(">" + table, packet);
  }
  void SendActionChips(const std::string& table, const std::string& type, const std::string& sound,
                       TPlayerAction action1, TPlayerAction action2, int timeMs, int seat,
                       Currency chips) override {
    ToTable(table, T("ActionChips", table, type)
                       .S("Sound", sound)
                       .N("Time", timeMs)
                       .A("Chips", chips)
                       .N("Seat", seat)
                       .S("Action1", PlayerActionText(action1, Slot))
                       .S("Action2", PlayerActionText(action2, Slot)));
  }
  void SendBet(const std::string& table, const std::string& type, int seat,
               Currency amount) override {
    ToTable(table, T("Bet", table, type).A("Bet", amount).N("Seat", seat));
  }
  void SendBetCollection(const std::string& table, const std::string& type, int pot,
                         const TStringList& lines) override {
    P p = T("BetCollection", table, type).N("Pot", pot);
    for (const std::string& l : lines) p.l.Add(l);
    ToTable(table, p);
  }
  void SendCards(const std::string& table, const std::string& type, const THoleCards& cards,
                 int seat, CardNumber com7) override {
    P p = T("Cards", table, type);
    for (int k = 0; k < 7; ++k) {
      CardNumber c = cards[static_cast<size_t>(k)];
      if (k == 6 && c == com7) c = 0;
      p.N("Card" + IntToStr(k + 1), c);
    }
    ToTable(table, p.N("Seat", seat));
  }
  void SendDeal(const std::string& table, const std::string& type,
                const std::string& seats) override {
    ToTable(table, T("Deal", table, type).S("Seats", seats));
  }
  void SendDealer(const std::string& table, const std::string& type, int seat) override {
    ToTable(table, T("Dealer", table, type).N("Dealer", seat));
  }
  void SendFlop(const std::string& table, const std::string& type, int stage, bool courchevel,
                CardNumber c1, CardNumber c2, CardNumber c3) override {
    ToTable(table, T("Flop", table, type)
                       .N("Stage", stage)
                       .S("Courchevel", YesNo(courchevel))
                       .N("Board1", c1)
                       .N("Board2", c2)
                       .N("Board3", c3));
  }
  void SendHistory(const std::string& table, const std::string& type, const std::string& hand,
                   const LanguageTexts& texts) override {
    TStringList lines(texts[static_cast<size_t>(Slot)]);
    ToTable(table, T("History", table, type).S("Hand", hand).R("Text", JSONArray(lines, true)));
  }
  void SendHotSeat(const std::string& table, const std::string& type, int seat) override {
    ToTable(table, T("HotSeat", table, type).N("Seat", seat));
  }
  void SendPotAward(const std::string& table, const std::string& type, int pot,
                    const TStringList& lines, int board) override {
    P p = T("PotAward", table, type).N("Pot", pot).N("Board", board);
    for (const std::string& l : lines) p.l.Add(l);
    ToTable(table, p);
  }
  void SendPotRake(const std::string& table, const std::string& type, int pot, Currency rake,
                   Currency total, Currency value) override {
    ToTable(table, T("PotRake", table, type)
                       .N("Pot", pot)
                       .A("Value", value)
                       .A("Total", total)
                       .A("Rake", rake));
  }
  void SendPreFlop(const std::string& table, const std::string& type, CardNumber card) override {
    ToTable(table, T("PreFlop", table, type).N("Board1", card));
  }
  void SendReplay(const std::string& table, const std::string& type,
                  const TReplayRec& replay) override {
    ToTable(table, T("Replay", table, type).R("Data", ReplayToJSON(replay, Slot)));
  }
  void SendReserve(const std::string& table, const std::string& type, const std::string& player,
                   int seat) override {
    ToTable(table, T("Reserve", table, type).S("Player", player).N("Seat", seat));
  }
  void SendRiver(const std::string& table, const std::string& type, int stage,
                 CardNumber card) override {
    ToTable(table, T("River", table, type).N("Stage", stage).N("Board5", card));
  }
  void SendRunItTwice(const std::string& table, const std::string& type,
                      const std::string& seats) override {
    ToTable(table, T("RunItTwice", table, type).R("Seats", seats));
  }
  void SendSpecialSeat(const std::string& table, const std::string& type, int seat) override {
    ToTable(table, T("SpecialSeat", table, type).N("Seat", seat));
  }
  void SendStraddleLive(const std::string& table, const std::string& type, bool live) override {
    ToTable(table, T("StraddleLive", table, type).S("Live", YesNo(live)));
  }
  void SendStreet(const std::string& table, const std::string& type, int street,
                  const TStreetCards& cards) override {
    TStringList items;
    for (CardNumber c : cards) items.Add(IntToStr(c));
    ToTable(table,
            T("Street", table, type).N("Street", street).R("Cards", JSONArray(items, false)));
  }
  void SendSuspendChat(const std::string& table, const std::string& type, bool suspend) override {
    ToTable(table, T("SuspendChat", table, type).S("Suspend", YesNo(suspend)));
  }
  void SendTable(const std::string& table, const std::string& type, bool closed) override {
    P p = T("Table", table, type);
    if (ZRHold<TRingGame> t = GetRingGame(table)) p.l.Append(TStringList(t->GetTablePacket()));
    ToTable(table, p.S("Closed", YesNo(closed)));
  }
  void SendTableBanners(const std::string& table, const std::string& type) override {
    ToTable(table, T("TableBanners", table, type));
  }
  void SendTableChat(const std::string& table, const std::string& type, const std::string& color,
                     bool chips, const LanguageTexts& text, const LanguageTexts& speaker,
                     const std::string& title) override {
    ToTable(table, T("Chat", table, type)
                       .S("Color", color)
                       .S("Title", title)
                       .S("Chips", YesNo(chips))
                       .S("Player", speaker[static_cast<size_t>(Slot)])
                       .S("Text", text[static_cast<size_t>(Slot)]));
  }
  void SendTableGame(const std::string& table, const std::string& type, const std::string& game,
                     bool straddle, const std::string& limit) override {
    ToTable(table, T("TableGame", table, type)
                       .S("Game", game)
                       .S("Limit", limit)
                       .S("Straddle", YesNo(straddle)));
  }
  void SendTableHeader(const std::string& table, const std::string& type) override {
    std::string hand;
    if (ZRHold<TRingGame> t = GetRingGame(table)) hand = t->GetHandNumber();
    ToTable(table, T("TableHeader", table, type).S("Hand", hand));
  }
  void SendTableWaitMessages(const std::string& table, const std::string& type) override {
    ToTable(table, T("TableMessage", table, type));
  }
  void SendTimeLeft(const std::string& table, const std::string& type, int seat, int seconds,
                    bool beep) override {
    ToTable(table,
            T("TimeLeft", table, type).N("Seat", seat).N("Time", seconds).S("Beep", YesNo(beep)));
  }
  void SendTotal(const std::string& table, const std::string& type, Currency total) override {
    ToTable(table, T("Total", table, type).A("Total", total));
  }
  void SendTurn(const std::string& table, const std::string& type, int stage,
                CardNumber card) override {
    ToTable(table, T("Turn", table, type).N("Stage", stage).N("Board4", card));
  }

  // ---- to one player ----
  void SendButtons(const std::string& player, const std::string& table, const std::string& type,
                   const TButtonsPacket& b) override {
    ToPlayer(player, T("Buttons", table, type)
                         .S("Button1", b.Button1)
                         .S("Button2", b.Button2)
                         .S("Button3", b.Button3)
                         .S("Button4", b.Button4)
                         .S("Preflop", YesNo(b.Preflop))
                         .A("BringIn", b.BringIn)
                         .A("Call", b.Call)
                         .A("MinRaise", b.MinRaise)
                         .A("MaxRaise", b.MaxRaise)
                         .A("IncRaise", b.IncRaise)
                         .A("Multiple", b.Multiple)
                         .A("BB", b.BB)
                         .A("Bet", b.Bet)
                         .A("Pot", b.Pot)
                         .N("TimeBank", b.TimeBank));
    if (OnButtons) OnButtons(player, table, b);
  }
  void SendClear(const std::string& player, const std::string& table,
                 const std::string& type) override {
    ToPlayer(player, T("Clear", table, type));
  }
  void SendECards(const std::string& player, const std::string& table, const std::string& type,
                  const std::string& hand, const THoleCards& cards, bool show) override {
    P p = T("ECards", table, type).S("Hand", hand);
    for (int k = 0; k < 6; ++k) p.N("Card" + IntToStr(k + 1), cards[static_cast<size_t>(k)]);
    ToPlayer(player, p.S("Show", YesNo(show)));
  }
  void SendFoldCards(const std::string& player, const std::string& table, const std::string& type,
                     bool ghost) override {
    ToPlayer(player, T("FoldCards", table, type).S("Ghost", YesNo(ghost)));
  }
  void SendHandHelper(const std::string& player, const std::string& table, const std::string& type,
                      bool sixPlus, LowValue low, HandValue high) override {
    ToPlayer(
        player,
        T("HandHelper", table, type).N("High", high).N("Low", low).S("SixPlus", YesNo(sixPlus)));
  }
  void SendInvite(const std::string& player, const std::string& table, int seconds,
                  Currency minimum, Currency maximum, Currency def, bool primary,
                  bool rathole) override {
    ToPlayer(player, T("Invite", table, kRingType)
                         .N("Timer", seconds)
                         .A("MinBuyIn", minimum)
                         .A("MaxBuyIn", maximum)
                         .A("DefBuyIn", def)
                         .S("Primary", YesNo(primary))
                         .S("Rathole", YesNo(rathole)));
  }
  void SendMixedChoice(const std::string& table, const std::string& player,
                       const std::string& games, int select) override {
    ToPlayer(player, T("MixedChoice", table, kRingType).R("Games", games).N("Select", select));
    if (OnMixedChoice) OnMixedChoice(table, player, games, select);
  }
  void SendNextMove(const std::string& player, const std::string& table, const std::string& type,
                    Currency call) override {
    ToPlayer(player, T("NextMove", table, type).A("Call", call));
  }
  void SendPacketToPlayer(const std::string& player, const TStringList& packet) override {
    Add("@" + player, packet);
  }
  void SendPlayerMessage(const std::string& player, const std::string& text,
                         const std::string& table, const std::string& type) override {
    ToPlayer(player, P("Message").S("Text", text).S("Table", table).S("Type", type));
  }
  void SendPlayerTableMessage(const std::string& player, const std::string& table,
                              const std::string& type, const std::string& text) override {
    ToPlayer(player, T("TableMessage", table, type).S("Text", text));
  }
  void SendRules6Holdem(const std::string& player, const std::string& table,
                        const std::string& type) override {
    ToPlayer(player, T("Rules6Holdem", table, type));
  }
  void SendSitOut(const std::string& player, const std::string& table, const std::string& type,
                  bool show) override {
    ToPlayer(player, T("SitOut", table, type).S("Show", YesNo(show)));
  }
  void SendTableCapBanner(const std::string& player, const std::string& table,
                          const std::string& type, const std::string& text) override {
    ToPlayer(player, T("TableCapBanner", table, type).S("Cap", text));
  }
  void LoadPlayerTable(const std::string& player, const std::string& table, const std::string& type,
                       Currency smallestChip, bool primary, bool straddle,
                       const std::string& colorOff, const std::string& colorOn,
                       const std::string& graphic, const std::string& shortMix,
                       const std::string& shortLimit, const std::string& shortGame) override {
    ToPlayer(player, T("LoadTable", table, type)
                         .A("SmallestChip", smallestChip)
                         .S("Primary", YesNo(primary))
                         .S("Straddle", YesNo(straddle))
                         .S("ColorOff", colorOff)
                         .S("ColorOn", colorOn)
                         .S("Graphic", graphic)
                         .S("Mix", shortMix)
                         .S("Limit", shortLimit)
                         .S("Game", shortGame));
  }

  // ---- table lists and the lobby ----
  void AddPlayerSitting(const std::string& player, const std::string& table,
                        const std::string& type) override {
    TableList(sitting_, "TablesSitting", player, table, type, true);
  }
  void RemovePlayerSitting(const std::string& player, const std::string& table,
                           const std::string& type) override {
    TableList(sitting_, "TablesSitting", player, table, type, false);
  }
  void AddPlayerWaiting(const std::string& player, const std::string& table,
                        const std::string& type) override {
    TableList(waiting_, "TablesWaiting", player, table, type, true);
  }
  void RemovePlayerWaiting(const std::string& player, const std::string& table,
                           const std::string& type) override {
    TableList(waiting_, "TablesWaiting", player, table, type, false);
  }
  void BroadcastGamePlayers(const std::string& game, const std::string& type) override {
    Add("~lobby", P("GamePlayers").S("Game", game).S("Type", type).l);
  }
  void BroadcastGameWaiters(const std::string& game, const std::string& type) override {
    Add("~lobby", P("GameWaiters").S("Game", game).S("Type", type).l);
  }
  void UpdateRingGame(const std::string& table) override {
    Add("~lobby", P("UpdateRingGame").S("Table", table).l);
  }
  void SetRefreshRingGameList(bool refresh) override {
    Add("~lobby", P("RefreshRingGameList").S("Refresh", YesNo(refresh)).l);
  }

  // ---- tournament tables ----
  // Slots of players' sessions; a player not listed has slot 0 (or none when offline).
  void SetLanguage(const std::string& player, int slot) {
    std::lock_guard<std::mutex> g(m_);
    lang_[LowerCase(player)] = slot;
  }
  int FindPlayerLanguage(const std::string& player) override {
    if (FindPlayerSessionID(player).empty()) return -1;
    std::lock_guard<std::mutex> g(m_);
    auto it = lang_.find(LowerCase(player));
    return it == lang_.end() ? 0 : it->second;
  }
  void SendLevelTimer(const std::string& table, const std::string& type, int level, int timer,
                      bool pause) override {
    ToTable(
        table,
        T("LevelTimer", table, type).N("Level", level).N("Timer", timer).S("Pause", YesNo(pause)));
  }
  void SendTableImage(const std::string& table, const std::string& type,
                      const std::string& graphic) override {
    ToTable(table, T("TableImage", table, type).S("Graphic", graphic));
  }
  void SendEndBreak(const std::string& table, const std::string& type,
                    const LanguageTexts& captions) override {
    ToTable(table, T("EndBreak", table, type).S("Caption", captions[static_cast<size_t>(Slot)]));
  }
  void SendICMChop(const std::string& table, const std::string& type, const std::string& seats,
                   const LanguageTexts& captions) override {
    ToTable(table, T("ICMChop", table, type)
                       .R("Seats", seats)
                       .S("Caption", captions[static_cast<size_t>(Slot)]));
  }
  void SendMessageAddon(const std::string& player, const std::string& text,
                        const std::string& table, const std::string& type) override {
    ToPlayer(player, P("MessageAddon").S("Text", text).S("Table", table).S("Type", type));
  }
  void SendToTablePerSlot(const std::string& table, const std::string&,
                          const TSlotPackets& packets) override {
    Add(">" + table, packets[static_cast<size_t>(Slot)]);
  }
  void LoadTourneyTable(const std::string& player, const std::string& table,
                        const std::string& type, const TTourneyTableLoad& load) override {
    ToPlayer(player, T("LoadTable", table, type)
                         .S("Game", load.Game)
                         .S("Limit", load.Limit)
                         .S("Mix", load.Mix)
                         .S("Graphic", load.Graphic)
                         .S("ColorOn", load.ColorOn)
                         .S("ColorOff", load.ColorOff)
                         .S("SnG", YesNo(load.SitnGo))
                         .S("Primary", YesNo(load.Primary))
                         .S("CanResign", YesNo(load.CanResign))
                         .S("OnBreak", YesNo(load.OnBreak))
                         .A("RebuyFee", load.RebuyPrice));
  }

 private:
  // Packet lines under construction: values already JSON.
  struct P {
    explicit P(const std::string& command) { l.Add("Command=" + JSONString(command)); }
    P& S(const std::string& name, const std::string& v) { return R(name, JSONString(v)); }
    P& N(const std::string& name, int64_t v) { return R(name, IntToStr(v)); }
    P& A(const std::string& name, Currency v) { return R(name, FormatAmount(v)); }
    P& R(const std::string& name, const std::string& json) {
      l.Add(name + "=" + json);
      return *this;
    }
    TStringList l;
  };
  static P T(const std::string& command, const std::string& table, const std::string& type) {
    P p(command);
    return std::move(p.S("Table", table).S("Type", type));
  }
  void ToTable(const std::string& table, const P& p) { Add(">" + table, p.l); }
  void ToPlayer(const std::string& player, const P& p) { Add("@" + player, p.l); }

  void Add(const std::string& to, const TStringList& lines) {
    Record r;
    r.To = to;
    r.Command = lines.Values("Command");
    if (r.Command.size() >= 2 && r.Command.front() == '"')
      r.Command = r.Command.substr(1, r.Command.size() - 2);
    r.Json = JSONObject(lines);
    {
      std::lock_guard<std::mutex> g(m_);
      records_.push_back(r);
    }
    if (Listener) Listener(r);
  }

  void TableList(std::map<std::string, std::vector<std::string>>& lists, const char* command,
                 const std::string& player, const std::string& table, const std::string& type,
                 bool add) {
    TStringList items;
    {
      std::lock_guard<std::mutex> g(m_);
      std::vector<std::string>& l = lists[LowerCase(player)];
      const std::string key = type + ":" + table;
      auto it = std::find(l.begin(), l.end(), key);
      if (add && it == l.end()) l.push_back(key);
      if (!add && it != l.end()) l.erase(it);
      for (const std::string& k : l) items.Add(k);
    }
    ToPlayer(player, P(command).R("Tables", JSONArray(items, true)));
  }

  mutable std::mutex m_;
  std::vector<Record> records_;
  std::set<std::string> offline_;
  std::map<std::string, TDateTime> activity_;
  std::map<std::string, int> lang_;
  std::map<std::string, std::vector<std::string>> sitting_;
  std::map<std::string, std::vector<std::string>> waiting_;
};

}  // namespace zr::test
