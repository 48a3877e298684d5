#include "players/PlayerLookups.h"

#include <vector>

#include "accounts/AccountHooks.h"
#include "accounts/Blacklist.h"
#include "foundation/LangSettings.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/PlayerHooks.h"
#include "players/Sessions.h"
#include "players/TourneySide.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

// Player names compare with the letters A to Z folded.
bool SamePlayer(std::string_view a, std::string_view b) { return SameRequestName(a, b); }

std::vector<TTourneyPlace> TourneyPlaces(const std::string& player) {
  return TourneySide().TourneyPlaces(player);
}

std::string Filled(TLangKey key, int lang, std::string_view value) {
  return FillPlaceholders(LangVar(key).Value(lang), {XMLEscape(value)});
}

}  // namespace

ZRHold<TPlayerSession> FindPlayerSession(std::string_view player) {
  if (player.empty()) return {};
  for (ZRHold<TPlayerSession>& s : SessionsOfPlayer(player))
    if (SamePlayer(s->Player(), player)) return std::move(s);
  return {};
}

std::string FindPlayerSessionID(std::string_view player) {
  ZRHold<TPlayerSession> s = FindPlayerSession(player);
  return s ? s->ID() : std::string();
}

int FindPlayerLanguage(std::string_view player) {
  if (player.empty()) return -1;
  for (const ZRHold<TPlayerSession>& s : SessionsOfPlayer(player))
    if (SamePlayer(s->Player(), player)) return s->Language();
  return -1;
}

TDateTime PingPlayer(std::string_view player, bool ping) {
  TDateTime last = 0;
  for (const ZRHold<TPlayerSession>& s : SessionsOfPlayer(player)) {
    if (s->Player() != player) continue;
    TDateTime action = s->LastAction();
    if (ping) {
      ClientPacket p;
      p.AddPair("Command", "\"Ping\"");
      p.AddPair("Pong", "\"Yes\"");
      s->SendPacket(p);
    }
    if (action == 0) continue;
    last = action;
    break;
  }
  return last;
}

bool IsPlayerSeatedAnywhere(std::string_view player) {
  if (player.empty()) return false;
  for (ZRHold<TRingGame>& t : RingGameList().Snapshot<TRingGame>())
    if (t->PlayerToSeat(player) > 0) return true;
  for (const TTourneyPlace& t : TourneyPlaces(std::string(player)))
    if (!t.SeatedTable.empty()) return true;
  return false;
}

int CountLoggedInSessions() {
  int n = 0;
  for (ZRHold<TPlayerSession>& s : SessionList().Snapshot<TPlayerSession>())
    if (!s->Player().empty()) ++n;
  return n;
}

bool IsBlacklisted(std::string_view player, std::string_view ip, std::string_view pc) {
  bool matched = false;
  for (ZRHold<TBlacklistData>& e : BlacklistEntries().Snapshot<TBlacklistData>()) {
    const std::string ePlayer = e->Player(), eIP = e->IP(), ePC = e->PC(), match = e->Match();
    int fields = 0, hits = 0;
    if (!ePlayer.empty()) {
      ++fields;
      if (SamePlayer(ePlayer, player)) ++hits;
    }
    if (!eIP.empty()) {
      ++fields;
      if (IPMatches(ip, eIP)) ++hits;
    }
    if (!ePC.empty()) {
      ++fields;
      if (ePC == pc) ++hits;
    }
    if (match == "All")
      matched = hits == fields;
    else if (match == "Any")
      matched = hits > 0;
    if (matched) break;
  }
  return matched;
}

Currency RingChipsInPlay(std::string_view player, bool primary) {
  Currency sum = 0;
  for (ZRHold<TRingGame>& t : RingGameList().Snapshot<TRingGame>()) {
    if (t->PrimaryCurrency() != primary || t->GameStatus() == rsClosed) continue;
    TStringList lines(t->GetBalancePacket());
    for (int i = 0; i < lines.Count(); ++i)
      if (SamePlayer(lines.Names(i), player)) {
        sum += ParseAmount(lines.ValueFromIndex(i), 0);
        break;
      }
  }
  return sum;
}

Currency TourneyChipsInPlay(std::string_view player, bool primary) {
  Currency sum = 0;
  for (const TTourneyPlace& t : TourneyPlaces(std::string(player)))
    if (t.Primary == primary && t.Registered && t.Paid) sum += t.BuyInAndFee;
  return sum;
}

std::string PlayerSearchReport(std::string_view rawName, int lang) {
  const std::string name = Trim(rawName);
  if (name.empty()) return LangVar(lkSearchNoName).Value(lang);
  std::string r = "<b>";
  r += Filled(FindPlayerSessionID(name).empty() ? lkSearchNotLogged : lkSearchLogged, lang, name);
  r += "</b><br><br><b>" + LangVar(lkSearchRing).Value(lang) + "</b><br>";
  bool any = false;
  for (ZRHold<TRingGame>& t : RingGameList().Snapshot<TRingGame>()) {
    const std::string id = t->GameID();
    if (t->WaitPosition(name) > 0) {
      r += Filled(lkSearchWaiting, lang, id) + "<br>";
      any = true;
    }
    if (t->PlayerToSeat(name) > 0) {
      r += Filled(lkSearchSeated, lang, id) + "<br>";
      any = true;
    }
  }
  const std::string none = "(" + LangVar(lkSearchNone).Value(lang) + ")<br>";
  if (!any) r += none;
  r += "<br><b>" + LangVar(lkSearchTrny).Value(lang) + "</b><br>";
  any = false;
  for (const TTourneyPlace& t : TourneyPlaces(name)) {
    if (t.Registered) {
      r += Filled(lkSearchWaiting, lang, t.GameID) + "<br>";
      any = true;
    }
    if (!t.SeatedTable.empty()) {
      r += Filled(lkSearchSeated, lang, t.SeatedTable) + "<br>";
      any = true;
    }
  }
  if (!any) r += none;
  return r;
}

namespace {

class TAccountSessions final : public IAccountSessions {
 public:
  std::string FindPlayerSessionID(const std::string& player) override {
    return ::zr::FindPlayerSessionID(player);
  }
  Currency RingChipsInPlay(const std::string& player, bool primary) override {
    return ::zr::RingChipsInPlay(player, primary);
  }
  Currency TourneyChipsInPlay(const std::string& player, bool primary) override {
    return ::zr::TourneyChipsInPlay(player, primary);
  }
};

}  // namespace

void BindPlayerLookups() {
  static TAccountSessions sessions;
  BindAccountSessions(&sessions);
}

}  // namespace zr
