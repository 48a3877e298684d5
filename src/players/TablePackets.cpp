// Table broadcast packets, player-directed packets and hidden-card masking.
#include "players/TablePackets.h"

#include <map>
#include <mutex>
#include <set>

#include "accounts/Accounts.h"
#include "cards/PRNG.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/GameList.h"
#include "players/Lobby.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "ring/RingGames.h"

namespace zr {

// ---- the viewer index ----------------------------------------------------------------

namespace {

// Table key -> session IDs, each with the session filed at open. Session IDs are upper-case
// hex, so map order is key order. The index only narrows the walk: every send re-tests the
// session's own open list, so an entry left behind by a removed session costs one look-up
// and sends nothing. The filed session is opened directly (a removed session is killed and
// no longer opens), so a table packet does not take the session registry's lock per viewer.
std::mutex& IndexLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::map<std::string, std::weak_ptr<TPlayerSession>>>& Index() {
  static std::map<std::string, std::map<std::string, std::weak_ptr<TPlayerSession>>> m;
  return m;
}

std::string UpperKey(std::string_view key) { return UpperCase(key); }

}  // namespace

std::string TableKey(std::string_view table, std::string_view type) {
  return std::string(type) + std::string(table);
}

void ViewerIndexOpen(TPlayerSession& s, std::string_view key) {
  const std::string id = s.ID();
  std::weak_ptr<TPlayerSession> filed;
  if (ZRHold<TPlayerSession> registered = GetSession(id); registered && registered.get() == &s)
    filed = registered.ptr();
  std::lock_guard<std::mutex> g(IndexLock());
  s.AddTable(TPlayerSession::tlOpen, key);
  Index()[UpperKey(key)][id] = filed;
}

void ViewerIndexClose(TPlayerSession& s, std::string_view key) {
  std::lock_guard<std::mutex> g(IndexLock());
  s.RemoveTable(TPlayerSession::tlOpen, key);
  auto it = Index().find(UpperKey(key));
  if (it == Index().end()) return;
  it->second.erase(s.ID());
  if (it->second.empty()) Index().erase(it);
}

std::vector<ZRHold<TPlayerSession>> TableViewers(std::string_view table, std::string_view type) {
  const std::string key = TableKey(table, type);
  // Sent to at every step: the filed sessions are taken under the lock without copying
  // their IDs; only an entry filed before its session was registered, or left by a removed
  // one, is looked up by ID.
  std::vector<std::shared_ptr<TPlayerSession>> filed;
  std::vector<std::string> unfiled;
  {
    std::lock_guard<std::mutex> g(IndexLock());
    auto it = Index().find(UpperKey(key));
    if (it == Index().end()) return {};
    filed.reserve(it->second.size());
    for (const auto& [id, weak] : it->second) {
      if (std::shared_ptr<TPlayerSession> s = weak.lock())
        filed.push_back(std::move(s));
      else
        unfiled.push_back(id);
    }
  }
  std::vector<ZRHold<TPlayerSession>> out;
  out.reserve(filed.size() + unfiled.size());
  auto take = [&](ZRHold<TPlayerSession> s) {
    if (s->HasTable(TPlayerSession::tlOpen, key)) out.push_back(std::move(s));
  };
  for (const std::shared_ptr<TPlayerSession>& p : filed) {
    if (ZRHold<TPlayerSession> s = OpenHold(p))
      take(std::move(s));
    else
      unfiled.push_back(p->ID());  // removed: filed again under its ID, or gone
  }
  std::vector<std::string> gone;
  for (std::string& id : unfiled) {
    if (ZRHold<TPlayerSession> s = GetSession(id))
      take(std::move(s));
    else
      gone.push_back(std::move(id));
  }
  if (!gone.empty()) {
    std::lock_guard<std::mutex> g(IndexLock());
    auto it = Index().find(UpperKey(key));
    if (it != Index().end()) {
      for (const std::string& id : gone)
        if (!SessionList().IsObject(id)) it->second.erase(id);
      if (it->second.empty()) Index().erase(it);
    }
  }
  return out;
}

void ClearViewerIndex() {
  std::lock_guard<std::mutex> g(IndexLock());
  Index().clear();
}

int ViewerSlot(const TPlayerSession& s) {
  const int l = s.Language();
  return (l >= 0 && l < LanguageSlotCount) ? l : 0;
}

// ---- packet helpers -------------------------------------------------------------------

namespace {

std::string Str(std::string_view s) { return JSONString(s); }
std::string Int(int64_t v) { return IntToStr(v); }
std::string Amt(Currency c) { return FormatAmount(c); }
std::string YN(bool b) { return JSONString(YesNo(b)); }

ClientPacket Head(std::string_view command, const std::string& table, const std::string& type) {
  ClientPacket p;
  p.AddPair("Command", Str(command));
  p.AddPair("Table", Str(table));
  p.AddPair("Type", Str(type));
  return p;
}

void SendPerSlot(
    const std::string& table, const std::string& type, const ClientPacket& base,
    const std::function<void(int slot, std::vector<std::pair<std::string, std::string>>&)>& fill) {
  std::vector<ZRHold<TPlayerSession>> viewers = TableViewers(table, type);
  if (viewers.empty()) return;
  // Each slot's text is written once, for the first viewer in that slot.
  std::array<TSharedText, LanguageSlotCount> texts;
  for (const ZRHold<TPlayerSession>& s : viewers) {
    const int slot = ViewerSlot(*s);
    TSharedText& text = texts[static_cast<size_t>(slot)];
    if (!text) {
      std::vector<std::pair<std::string, std::string>> lines;
      fill(slot, lines);
      ClientPacket p = base;
      for (const auto& [n, v] : lines) p.SetValue(n, v);
      text = SharedPacketText(p);
    }
    s->SendShared(text);
  }
}

void SendAll(const std::string& table, const std::string& type, const ClientPacket& p) {
  std::vector<ZRHold<TPlayerSession>> viewers = TableViewers(table, type);
  if (viewers.empty() || p.Count() == 0) return;
  const TSharedText text = SharedPacketText(p);
  for (const ZRHold<TPlayerSession>& s : viewers) s->SendShared(text);
}

void SendToPlayer(const std::string& player, const ClientPacket& p) {
  if (ZRHold<TPlayerSession> s = FindPlayerSession(player)) s->SendPacket(p);
}

// A text's lines (CR LF, CR or LF separated) as a JSON array; no lines gives [""].
std::string LinesArray(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  if (lines.empty()) lines.emplace_back();
  std::string out = "[";
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ',';
    out += Str(lines[i]);
  }
  return out + "]";
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------

TStringList BuildTablePacket(const std::string& table, const std::string& type) {
  ClientPacket p = Head("Table", table, type);
  if (type == kRingType) {
    if (ZRHold<TRingGame> g = GetRingGame(table)) p.Append(TStringList(g->GetTablePacket()));
  } else {
    p.Append(TourneySide().TablePacket(table));
  }
  return p;
}

TStringList BuildTableInfo(const std::string& table, const std::string& type, int lang) {
  if (type == kRingType) {
    if (ZRHold<TRingGame> g = GetRingGame(table)) return TStringList(g->GetInfoPacket(lang));
    return {};
  }
  return TStringList(TourneySide().InfoPacket(table, lang));
}

std::array<std::string, 3> GetTableBannerTexts(const std::string& table, const std::string& type,
                                               int lang) {
  std::array<std::string, 3> t;
  if (type != kRingType) {
    return TourneySide().Banners(table, lang);
  }
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g) return t;
  t[0] = GameTypeText(g->CurrentGame(), lang);
  if (g->CurrentGameRules().CapLimit()) t[0] += " - " + FormatAmount(g->CapLimit());
  const TRingStatus st = g->GameStatus();
  if (st == rsPaused)
    t[1] = LangVar(lkTableMessagePause).Value(lang);
  else if (st == rsWaiting)
    t[1] = FillPlaceholders(LangVar(lkTableMessageStartMin).Value(lang), {IntToStr(g->StartMin())});
  t[2] = g->GetStakesBanner();
  return t;
}

std::string GetWaitStatusText(const std::string& player, const std::string& table,
                              const std::string& type, int lang) {
  if (type != kRingType) {
    return TourneySide().WaitStatus(player, table, lang);
  }
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g) return {};
  // A reserved seat counts as held: its player is buying in, and a visitor's hint sent to
  // him now would stay on his table until something else writes there (at stud, nothing).
  if (!player.empty() && g->HoldsSeat(player)) return {};
  const int pos = player.empty() ? 0 : g->WaitPosition(player);
  if (pos > 0)
    return FillPlaceholders(LangVar(lkTableMessagePosition).Value(lang), {IntToStr(pos)});
  return LangVar(g->FullTable() ? lkTableMessageJoin : lkTableMessageClick).Value(lang);
}

bool GetTableHandNumber(const std::string& table, const std::string& type, std::string& hand) {
  if (type != kRingType) return TourneySide().HandNumber(table, hand);
  ZRHold<TRingGame> g = GetRingGame(table);
  if (!g) return false;
  hand = g->GetHandNumber();
  return true;
}

bool IsPlayerStraddled(const std::string& player, const std::string& table,
                       const std::string& type) {
  if (type != kRingType) return false;
  ZRHold<TRingGame> g = GetRingGame(table);
  return g && g->IsPlayerStraddled(player);
}

// ---- the tournament tables' own broadcasts ----

void SendLevelTimer(const std::string& table, const std::string& type, int level, int timer,
                    bool pause) {
  ClientPacket p = Head("LevelTimer", table, type);
  p.AddPair("Level", Int(level));
  p.AddPair("Timer", Int(timer));
  p.AddPair("Pause", YN(pause));
  SendAll(table, type, p);
}

void SendTableImage(const std::string& table, const std::string& type, const std::string& graphic) {
  ClientPacket p = Head("TableImage", table, type);
  p.AddPair("Graphic", Str(graphic));
  SendAll(table, type, p);
}

void SendICMChop(const std::string& table, const std::string& type, const std::string& seats,
                 const LanguageTexts& captions) {
  ClientPacket p = Head("ICMChop", table, type);
  p.AddPair("Seats", seats);
  SendPerSlot(table, type, p, [&](int slot, auto& l) {
    l.emplace_back("Caption", Str(captions[static_cast<size_t>(slot)]));
  });
}

void SendEndBreak(const std::string& table, const std::string& type,
                  const LanguageTexts& captions) {
  ClientPacket p = Head("EndBreak", table, type);
  SendPerSlot(table, type, p, [&](int slot, auto& l) {
    l.emplace_back("Caption", Str(captions[static_cast<size_t>(slot)]));
  });
}

void SendTournamentInfo(const std::string& tourney) {
  ITourneySide& h = TourneySide();
  const int count = h.TableCount(tourney);
  if (count < 0) return;
  std::array<ClientPacket, LanguageSlotCount> info;
  for (int slot = 0; slot < LanguageSlotCount; ++slot)
    info[static_cast<size_t>(slot)] = TStringList(h.TourneyInfoPacket(tourney, slot));
  for (int n = 1; n <= count; ++n) {
    const std::string table = tourney + " - Table " + IntToStr(n);
    for (const ZRHold<TPlayerSession>& s : TableViewers(table, "T")) {
      ClientPacket p = info[static_cast<size_t>(ViewerSlot(*s))];
      if (p.Count() == 0) continue;
      p.SetValue("Table", Str(table));
      s->SendPacket(p);
    }
  }
}

// ---- masking --------------------------------------------------------------------------

int DigestKeyByte(std::string_view digest, int i) {
  const size_t at = static_cast<size_t>(2 * (i - 1));
  return static_cast<int>(std::stoul(std::string(digest.substr(at, 2)), nullptr, 16));
}

uint32_t DigestRankKey(std::string_view digest) {
  return static_cast<uint32_t>(std::stoul(std::string(digest.substr(0, 8)), nullptr, 16));
}

TStringList BuildECards(const std::string& seed, const std::string& salt, const std::string& table,
                        const std::string& type, const std::string& hand,
                        const std::array<CardNumber, 6>& cards, bool show) {
  const std::string digest = SHA256Hex(seed + salt);
  ClientPacket p = Head("ECards", table, type);
  p.AddPair("Salt", Str(salt));
  p.AddPair("Hand", Str(hand));
  for (int i = 1; i <= 6; ++i) {
    const int masked =
        (static_cast<int>(cards[static_cast<size_t>(i - 1)]) ^ DigestKeyByte(digest, i)) & 0xFF;
    p.AddPair("Card" + IntToStr(i), Str(IntToHex(static_cast<uint64_t>(masked), 2)));
  }
  p.AddPair("Show", YN(show));
  return p;
}

TStringList BuildHandHelper(const std::string& seed, const std::string& hsalt,
                            const std::string& lsalt, const std::string& table,
                            const std::string& type, HandValue high, LowValue low, bool sixPlus) {
  if (low == 0xFFFFFF) low = 0;
  const uint32_t hkey = DigestRankKey(SHA256Hex(seed + hsalt));
  const uint32_t lkey = DigestRankKey(SHA256Hex(seed + lsalt));
  ClientPacket p = Head("HandHelper", table, type);
  p.AddPair("HSalt", Str(hsalt));
  p.AddPair("LSalt", Str(lsalt));
  p.AddPair("HRank", Str(IntToHex(static_cast<uint32_t>(high) ^ hkey, 8)));
  p.AddPair("LRank", Str(IntToHex(static_cast<uint32_t>(low) ^ lkey, 8)));
  p.AddPair("SixPlus", YN(sixPlus));
  return p;
}

// ---- the services ---------------------------------------------------------------------

std::string TPlayerServicesImpl::FindPlayerSessionID(const std::string& player) {
  return zr::FindPlayerSessionID(player);
}

TDateTime TPlayerServicesImpl::PingPlayer(const std::string& player, bool ping) {
  return zr::PingPlayer(player, ping);
}

void TPlayerServicesImpl::SendToTable(const std::string& table, const std::string& type,
                                      const TStringList& packet) {
  SendAll(table, type, packet);
}

void TPlayerServicesImpl::SendActionChips(const std::string& table, const std::string& type,
                                          const std::string& sound, TPlayerAction action1,
                                          TPlayerAction action2, int timeMs, int seat,
                                          Currency chips) {
  ClientPacket p = Head("ActionChips", table, type);
  p.AddPair("Sound", Str(sound));
  p.AddPair("Time", Int(timeMs));
  p.AddPair("Chips", Amt(chips));
  p.AddPair("Seat", Int(seat));
  SendPerSlot(table, type, p, [&](int slot, auto& l) {
    auto text = [&](TPlayerAction a) {
      return a == paNone ? std::string() : PlayerActionText(a, slot);
    };
    l.emplace_back("Action1", Str(text(action1)));
    l.emplace_back("Action2", Str(text(action2)));
  });
}

void TPlayerServicesImpl::SendBet(const std::string& table, const std::string& type, int seat,
                                  Currency amount) {
  ClientPacket p = Head("Bet", table, type);
  p.AddPair("Bet", Amt(amount));
  p.AddPair("Seat", Int(seat));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendBetCollection(const std::string& table, const std::string& type,
                                            int pot, const TStringList& lines) {
  ClientPacket p = Head("BetCollection", table, type);
  p.AddPair("Pot", Int(pot));
  p.Append(lines);
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendCards(const std::string& table, const std::string& type,
                                    const THoleCards& cards, int seat, CardNumber com7) {
  ClientPacket p = Head("Cards", table, type);
  for (int i = 0; i < 6; ++i) p.AddPair("Card" + Int(i + 1), Int(cards[static_cast<size_t>(i)]));
  p.AddPair("Card7", Int(cards[6] == com7 ? 0 : cards[6]));
  p.AddPair("Seat", Int(seat));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendDeal(const std::string& table, const std::string& type,
                                   const std::string& seats) {
  ClientPacket p = Head("Deal", table, type);
  p.AddPair("Seats", Str(seats));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendDealer(const std::string& table, const std::string& type, int seat) {
  ClientPacket p = Head("Dealer", table, type);
  p.AddPair("Dealer", Int(seat));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendFlop(const std::string& table, const std::string& type, int stage,
                                   bool courchevel, CardNumber card1, CardNumber card2,
                                   CardNumber card3) {
  ClientPacket p = Head("Flop", table, type);
  p.AddPair("Stage", Int(stage));
  p.AddPair("Courchevel", YN(courchevel));
  p.AddPair("Board1", Int(card1));
  p.AddPair("Board2", Int(card2));
  p.AddPair("Board3", Int(card3));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendHistory(const std::string& table, const std::string& type,
                                      const std::string& hand, const LanguageTexts& texts) {
  ClientPacket p = Head("History", table, type);
  p.AddPair("Hand", Str(hand));
  SendPerSlot(table, type, p, [&](int slot, auto& l) {
    l.emplace_back("Text", LinesArray(texts[static_cast<size_t>(slot)]));
  });
}

void TPlayerServicesImpl::SendHotSeat(const std::string& table, const std::string& type, int seat) {
  ClientPacket p = Head("HotSeat", table, type);
  p.AddPair("Seat", Int(seat));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendPotAward(const std::string& table, const std::string& type, int pot,
                                       const TStringList& lines, int board) {
  ClientPacket p = Head("PotAward", table, type);
  p.AddPair("Pot", Int(pot));
  p.AddPair("Board", Int(board));
  p.Append(lines);
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendPotRake(const std::string& table, const std::string& type, int pot,
                                      Currency rake, Currency total, Currency value) {
  ClientPacket p = Head("PotRake", table, type);
  p.AddPair("Pot", Int(pot));
  p.AddPair("Value", Amt(value));
  p.AddPair("Total", Amt(total));
  p.AddPair("Rake", Amt(rake));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendPreFlop(const std::string& table, const std::string& type,
                                      CardNumber card) {
  ClientPacket p = Head("PreFlop", table, type);
  p.AddPair("Board1", Int(card));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendReplay(const std::string& table, const std::string& type,
                                     const TReplayRec& replay) {
  ClientPacket p = Head("Replay", table, type);
  SendPerSlot(table, type, p,
              [&](int slot, auto& l) { l.emplace_back("Data", ReplayToJSON(replay, slot)); });
}

void TPlayerServicesImpl::SendReserve(const std::string& table, const std::string& type,
                                      const std::string& player, int seat) {
  ClientPacket p = Head("Reserve", table, type);
  p.AddPair("Player", Str(player));
  p.AddPair("Seat", Int(seat));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendRiver(const std::string& table, const std::string& type, int stage,
                                    CardNumber card) {
  ClientPacket p = Head("River", table, type);
  p.AddPair("Stage", Int(stage));
  p.AddPair("Board5", Int(card));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendRunItTwice(const std::string& table, const std::string& type,
                                         const std::string& seats) {
  ClientPacket p = Head("RunItTwice", table, type);
  p.AddPair("Seats", seats);
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendSpecialSeat(const std::string& table, const std::string& type,
                                          int seat) {
  ClientPacket p = Head("SpecialSeat", table, type);
  p.AddPair("Seat", Int(seat));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendStraddleLive(const std::string& table, const std::string& type,
                                           bool live) {
  ClientPacket p = Head("StraddleLive", table, type);
  p.AddPair("Live", YN(live));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendStreet(const std::string& table, const std::string& type, int street,
                                     const TStreetCards& cards) {
  ClientPacket p = Head("Street", table, type);
  p.AddPair("Street", Int(street));
  std::string a = "[";
  for (size_t i = 0; i < 8; ++i) a += (i ? "," : "") + Int(cards[i]);
  p.AddPair("Cards", a + "]");
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendSuspendChat(const std::string& table, const std::string& type,
                                          bool suspend) {
  ClientPacket p = Head("SuspendChat", table, type);
  p.AddPair("Suspend", YN(suspend));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendTable(const std::string& table, const std::string& type,
                                    bool closed) {
  ClientPacket p = BuildTablePacket(table, type);
  p.AddPair("Closed", YN(closed));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendTableBanners(const std::string& table, const std::string& type) {
  ClientPacket p = Head("TableBanners", table, type);
  SendPerSlot(table, type, p, [&](int slot, auto& l) {
    const auto t = GetTableBannerTexts(table, type, slot);
    l.emplace_back("Left", Str(t[0]));
    l.emplace_back("Middle", Str(t[1]));
    l.emplace_back("Right", Str(t[2]));
  });
}

// The engines' chat lines take the one table-chat path, hand history step included.
void TPlayerServicesImpl::SendTableChat(const std::string& table, const std::string& type,
                                        const std::string& color, bool chips,
                                        const LanguageTexts& text, const LanguageTexts& speaker,
                                        const std::string& title) {
  zr::SendTableChat(table, type, color, title, speaker, text, chips);
}

void TPlayerServicesImpl::SendTableGame(const std::string& table, const std::string& type,
                                        const std::string& game, bool straddle,
                                        const std::string& limit) {
  ClientPacket p = Head("TableGame", table, type);
  p.AddPair("Game", Str(game));
  p.AddPair("Limit", Str(limit));
  p.AddPair("Straddle", YN(straddle));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendTableHeader(const std::string& table, const std::string& type) {
  std::string hand;
  if (!GetTableHandNumber(table, type, hand)) return;
  ClientPacket p = Head("TableHeader", table, type);
  p.AddPair("Hand", Str(hand));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendTableWaitMessages(const std::string& table, const std::string& type) {
  // Each viewer's own status: nothing to share between viewers.
  for (const ZRHold<TPlayerSession>& s : TableViewers(table, type)) {
    const std::string text = GetWaitStatusText(s->Player(), table, type, ViewerSlot(*s));
    if (text.empty()) continue;
    ClientPacket p = Head("TableMessage", table, type);
    p.AddPair("Text", Str(text));
    s->SendPacket(p);
  }
}

void TPlayerServicesImpl::SendTimeLeft(const std::string& table, const std::string& type, int seat,
                                       int seconds, bool beep) {
  ClientPacket p = Head("TimeLeft", table, type);
  p.AddPair("Seat", Int(seat));
  p.AddPair("Time", Int(seconds));
  p.AddPair("Beep", YN(beep));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendTotal(const std::string& table, const std::string& type,
                                    Currency total) {
  ClientPacket p = Head("Total", table, type);
  p.AddPair("Total", Amt(total));
  SendAll(table, type, p);
}

void TPlayerServicesImpl::SendTurn(const std::string& table, const std::string& type, int stage,
                                   CardNumber card) {
  ClientPacket p = Head("Turn", table, type);
  p.AddPair("Stage", Int(stage));
  p.AddPair("Board4", Int(card));
  SendAll(table, type, p);
}

// ---- to one player ----

void TPlayerServicesImpl::SendButtons(const std::string& player, const std::string& table,
                                      const std::string& type, const TButtonsPacket& b) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  ClientPacket p = Head("Buttons", table, type);
  p.AddPair("Button1", Str(b.Button1));
  p.AddPair("Button2", Str(b.Button2));
  p.AddPair("Button3", Str(b.Button3));
  p.AddPair("Button4", Str(b.Button4));
  p.AddPair("Preflop", YN(b.Preflop));
  p.AddPair("BringIn", Amt(b.BringIn));
  p.AddPair("Call", Amt(b.Call));
  p.AddPair("MinRaise", Amt(b.MinRaise));
  p.AddPair("MaxRaise", Amt(b.MaxRaise));
  p.AddPair("IncRaise", Amt(b.IncRaise));
  p.AddPair("Multiple", Amt(b.Multiple));
  p.AddPair("BB", Amt(b.BB));
  p.AddPair("Bet", Amt(b.Bet));
  p.AddPair("Pot", Amt(b.Pot));
  p.AddPair("TimeBank", Int(b.TimeBank));
  s->SendPrompt(p);
}

void TPlayerServicesImpl::SendClear(const std::string& player, const std::string& table,
                                    const std::string& type) {
  SendToPlayer(player, Head("Clear", table, type));
}

void TPlayerServicesImpl::SendECards(const std::string& player, const std::string& table,
                                     const std::string& type, const std::string& hand,
                                     const THoleCards& cards, bool show) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  std::array<CardNumber, 6> six{};
  for (size_t i = 0; i < 6; ++i) six[i] = cards[i];
  s->SendPacket(BuildECards(s->Seed(), RandomHex(8), table, type, hand, six, show));
}

void TPlayerServicesImpl::SendFoldCards(const std::string& player, const std::string& table,
                                        const std::string& type, bool ghost) {
  ClientPacket p = Head("FoldCards", table, type);
  p.AddPair("Ghost", YN(ghost));
  SendToPlayer(player, p);
}

void TPlayerServicesImpl::SendHandHelper(const std::string& player, const std::string& table,
                                         const std::string& type, bool sixPlus, LowValue low,
                                         HandValue high) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  const std::string hsalt = RandomHex(8);
  const std::string lsalt = RandomHex(8);
  s->SendPacket(BuildHandHelper(s->Seed(), hsalt, lsalt, table, type, high, low, sixPlus));
}

void TPlayerServicesImpl::SendInvite(const std::string& player, const std::string& table,
                                     int seconds, Currency minimum, Currency maximum, Currency def,
                                     bool primary, bool rathole) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  ZRHold<TAccountData> a = GetAccount(player);
  if (!a) return;
  const Currency balance = primary ? a->Balance() : a->Balance2();
  a = {};
  ClientPacket p = Head("Invite", table, kRingType);
  p.AddPair("Timer", Int(seconds));
  p.AddPair("MinBuyIn", Amt(minimum));
  p.AddPair("MaxBuyIn", Amt(maximum));
  p.AddPair("DefBuyIn", Amt(def));
  p.AddPair("Balance", Amt(balance));
  p.AddPair("Primary", YN(primary));
  p.AddPair("Rathole", YN(rathole));
  s->SendPrompt(p);
}

void TPlayerServicesImpl::SendMixedChoice(const std::string& table, const std::string& player,
                                          const std::string& games, int select) {
  ClientPacket p = Head("MixedChoice", table, kRingType);
  p.AddPair("Games", games);
  p.AddPair("Select", Int(select));
  SendToPlayer(player, p);
}

void TPlayerServicesImpl::SendNextMove(const std::string& player, const std::string& table,
                                       const std::string& type, Currency call) {
  ClientPacket p = Head("NextMove", table, type);
  p.AddPair("Call", Amt(call));
  SendToPlayer(player, p);
}

void TPlayerServicesImpl::SendPacketToPlayer(const std::string& player, const TStringList& packet) {
  SendToPlayer(player, packet);
}

void TPlayerServicesImpl::SendPlayerMessage(const std::string& player, const std::string& text,
                                            const std::string& table, const std::string& type) {
  if (ZRHold<TPlayerSession> s = FindPlayerSession(player))
    s->SendMessage(s->Text(lkDialogMessage), text, table, type);
}

void TPlayerServicesImpl::SendPlayerTableMessage(const std::string& player,
                                                 const std::string& table, const std::string& type,
                                                 const std::string& text) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s || !s->IsTableOpen(table, type)) return;
  ClientPacket p = Head("TableMessage", table, type);
  p.AddPair("Text", Str(text));
  s->SendPacket(p);
}

void TPlayerServicesImpl::SendRules6Holdem(const std::string& player, const std::string& table,
                                           const std::string& type) {
  SendToPlayer(player, Head("Rules6Holdem", table, type));
}

void TPlayerServicesImpl::SendSitOut(const std::string& player, const std::string& table,
                                     const std::string& type, bool show) {
  ClientPacket p = Head("SitOut", table, type);
  p.AddPair("Show", YN(show));
  SendToPlayer(player, p);
}

void TPlayerServicesImpl::SendTableCapBanner(const std::string& player, const std::string& table,
                                             const std::string& type, const std::string& text) {
  ClientPacket p = Head("TableCapBanner", table, type);
  p.AddPair("Cap", Str(text));
  SendToPlayer(player, p);
}

void TPlayerServicesImpl::LoadPlayerTable(const std::string& player, const std::string& table,
                                          const std::string& type, Currency smallestChip,
                                          bool primary, bool straddle, const std::string& colorOff,
                                          const std::string& colorOn, const std::string& graphic,
                                          const std::string& shortMix,
                                          const std::string& shortLimit,
                                          const std::string& shortGame) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  TLoadTableArgs a;
  a.Table = table;
  a.TT = type;
  a.Game = shortGame;
  a.Limit = shortLimit;
  a.Mix = shortMix;
  a.Graphic = graphic;
  a.OnColor = colorOn;
  a.OffColor = colorOff;
  a.Straddle = straddle;
  a.Primary = primary;
  a.MinChip = smallestChip;
  s->LoadTable(a);
}

// ---- the players' table lists and the lobby ----

namespace {

void ChangeList(const std::string& player, const std::string& table, const std::string& type,
                TPlayerSession::TTableList list, bool add) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  const std::string key = TableKey(table, type);
  if (add)
    s->AddTable(list, key);
  else
    s->RemoveTable(list, key);
  ClientPacket p;
  p.AddPair("Command", Str(list == TPlayerSession::tlSitting ? "TablesSitting" : "TablesWaiting"));
  p.AddPair("Tables", list == TPlayerSession::tlSitting ? s->GetSitting() : s->GetWaiting());
  s->SendPacket(p);
}

}  // namespace

void TPlayerServicesImpl::AddPlayerSitting(const std::string& player, const std::string& table,
                                           const std::string& type) {
  ChangeList(player, table, type, TPlayerSession::tlSitting, true);
}
void TPlayerServicesImpl::RemovePlayerSitting(const std::string& player, const std::string& table,
                                              const std::string& type) {
  ChangeList(player, table, type, TPlayerSession::tlSitting, false);
}
void TPlayerServicesImpl::AddPlayerWaiting(const std::string& player, const std::string& table,
                                           const std::string& type) {
  ChangeList(player, table, type, TPlayerSession::tlWaiting, true);
}
void TPlayerServicesImpl::RemovePlayerWaiting(const std::string& player, const std::string& table,
                                              const std::string& type) {
  ChangeList(player, table, type, TPlayerSession::tlWaiting, false);
}
void TPlayerServicesImpl::BroadcastGamePlayers(const std::string& game, const std::string& type) {
  zr::BroadcastGamePlayers(game, type);
}
void TPlayerServicesImpl::BroadcastGameWaiters(const std::string& game, const std::string& type) {
  zr::BroadcastGameWaiters(game, type);
}
void TPlayerServicesImpl::UpdateRingGame(const std::string& table) {
  GameListManager().UpdateRingGame(table);
}
void TPlayerServicesImpl::SetRefreshRingGameList(bool refresh) {
  GameListManager().SetRefreshRingGameList(refresh);
}

// ---- tournament tables ----

int TPlayerServicesImpl::FindPlayerLanguage(const std::string& player) {
  return zr::FindPlayerLanguage(player);
}
void TPlayerServicesImpl::SendLevelTimer(const std::string& table, const std::string& type,
                                         int level, int timer, bool pause) {
  zr::SendLevelTimer(table, type, level, timer, pause);
}
void TPlayerServicesImpl::SendTableImage(const std::string& table, const std::string& type,
                                         const std::string& graphic) {
  zr::SendTableImage(table, type, graphic);
}
void TPlayerServicesImpl::SendEndBreak(const std::string& table, const std::string& type,
                                       const LanguageTexts& captions) {
  zr::SendEndBreak(table, type, captions);
}
void TPlayerServicesImpl::SendICMChop(const std::string& table, const std::string& type,
                                      const std::string& seats, const LanguageTexts& captions) {
  zr::SendICMChop(table, type, seats, captions);
}
void TPlayerServicesImpl::SendMessageAddon(const std::string& player, const std::string& text,
                                           const std::string& table, const std::string& type) {
  zr::SendMessageAddon(player, text, table, type);
}
void TPlayerServicesImpl::SendToTablePerSlot(const std::string& table, const std::string& type,
                                             const TSlotPackets& packets) {
  std::array<TSharedText, LanguageSlotCount> texts;
  for (const ZRHold<TPlayerSession>& s : TableViewers(table, type)) {
    const size_t slot = static_cast<size_t>(ViewerSlot(*s));
    if (packets[slot].Count() == 0) continue;
    if (!texts[slot]) texts[slot] = SharedPacketText(packets[slot]);
    s->SendShared(texts[slot]);
  }
}
void TPlayerServicesImpl::LoadTourneyTable(const std::string& player, const std::string& table,
                                           const std::string& type, const TTourneyTableLoad& load) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  if (!s) return;
  TLoadTableArgs a;
  a.Table = table;
  a.TT = type;
  a.Game = load.Game;
  a.Limit = load.Limit;
  a.Mix = load.Mix;
  a.Graphic = load.Graphic;
  a.OnColor = load.ColorOn;
  a.OffColor = load.ColorOff;
  a.SnG = load.SitnGo;
  a.Primary = load.Primary;
  a.CanResign = load.CanResign;
  a.OnBreak = load.OnBreak;
  a.RebuyFee = load.RebuyPrice;
  a.MinChip = kCurrencyUnit;
  s->LoadTable(a);
}

void BindPlayerTableServices() {
  static TPlayerServicesImpl services;
  BindPlayerServices(&services);
}

}  // namespace zr
