#include "tournaments/ICMChop.h"

#include <algorithm>

#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "platform/Clock.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyChop.h"

namespace zr {

namespace {

std::string JsonStrings(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    out += JSONString(items[i]);
  }
  return out + "]";
}

void SystemChat(const std::string& tableID, TLangKey key) {
  LanguageTexts text, speaker;
  FillLanguageSlotsFromVar(text, key);
  FillLanguageSlotsFromVar(speaker, lkReservedSystem);
  PlayerServices().SendTableChat(tableID, kTourneyType, SysVar(vtChatColorSystem).sValue(), true,
                                 text, speaker, "");
}

void SendToLoggedIn(const std::string& player, const TStringList& packet) {
  if (!PlayerServices().FindPlayerSessionID(player).empty())
    PlayerServices().SendPacketToPlayer(player, packet);
}

std::vector<TTourneyPlayer*> Seated(const TChopTable& table) {
  std::vector<TTourneyPlayer*> out;
  for (int s = 1; s <= table.SeatCount(); ++s)
    if (TTourneyPlayer* p = table.SeatPlayer(s)) out.push_back(p);
  return out;
}

}  // namespace

// ---- the tournament table ----

TTourneyPlayer* TTourneyTableChop::SeatPlayer(int seat) const {
  if (seat < 1 || seat > table_.Seats || seat > kTrnyMaxSeats) return nullptr;
  return table_.Seat[static_cast<size_t>(seat)];
}

void TTourneyTableChop::ServeCommands() {
  while (table_.ProcessCommand()) {
  }
}

void TTourneyTableChop::SendLevelTimer(bool pause) {
  PlayerServices().SendLevelTimer(table_.GetTableID(), kTourneyType, table_.Level,
                                  table_.LevelTimer(), pause);
}

void TTourneyTableChop::SendICMChop(const std::string& seats, const LanguageTexts& captions) {
  PlayerServices().SendICMChop(table_.GetTableID(), kTourneyType, seats, captions);
}

void TTourneyTableChop::RecordHistory(const LanguageTexts& text) {
  for (int s = 0; s < kTrnySlots; ++s)
    table_.HHList[static_cast<size_t>(s)].Add(text[static_cast<size_t>(s)]);
  table_.HandHistory(text[0]);
}

// ---- automatic chops ----

void SetupChopSnapshot(TTournament& t, int stoppingTable) {
  WriteGuard g(t.Lock());
  const size_t count = std::min<size_t>(static_cast<size_t>(std::max(t.ChopCount, 0)),
                                        std::min<size_t>(t.PlayerList.size(), kMaxPrizePlaces));
  std::vector<int64_t> chips;
  for (size_t i = 0; i < count; ++i) {
    const TTourneyPlayer& p = *t.PlayerList[i];
    chips.push_back(p.TableNum == stoppingTable ? p.Chips : p.LastChips);
  }
  const TFiftyFiftyChop chop =
      SetupFiftyFiftyChop(std::span<const Currency>(t.Prizes.data() + 1, count), chips);
  t.ChopChips = chop.Chips;
  t.ChopPool = chop.Pool;
  t.ChopRemaining = chop.Remaining;
}

Currency ChopPrize(TTournament& t, const TTourneyPlayer& player, int place, bool last) {
  WriteGuard g(t.Lock());
  if (t.ICMChopAccepted()) return player.ICMShare;
  const Currency placePrize =
      place >= 1 && place <= kMaxPrizePlaces ? t.Prizes[static_cast<size_t>(place)] : 0;
  if (t.AutoChop() != "50/50") return placePrize;
  if (t.ChopChips == 0 && t.ChopCount > 0 && static_cast<int>(t.PlayerList.size()) == t.ChopCount)
    SetupChopSnapshot(t, player.TableNum);
  if (t.ChopChips <= 0) return placePrize;
  TFiftyFiftyChop chop{t.ChopPool, t.ChopRemaining, t.ChopChips};
  const Currency share = TakeFiftyFiftyShare(chop, placePrize, player.Chips, last);
  t.ChopRemaining = chop.Remaining;
  return share;
}

bool CheckICMChop(TTournament& t) {
  WriteGuard g(t.Lock());
  if (t.ICMChopOK()) return false;
  if (t.PrizePool <= 0 || t.LateRegPeriod()) return false;
  if (t.PlayerChopMax() < static_cast<int>(t.PlayerList.size()) || t.PlayerChopMax() <= 0)
    return false;
  t.SetICMChopOK(true);
  return true;
}

// ---- the ICM proposal ----

bool ICMChopCalc(TTournament& t, const std::string& tableID,
                 std::vector<TTourneyPlayer*>& players) {
  std::stable_sort(
      players.begin(), players.end(),
      [](const TTourneyPlayer* a, const TTourneyPlayer* b) { return a->Chips > b->Chips; });
  const size_t n = players.size();
  std::vector<Currency> prizes;
  Currency minPrize = 0;
  std::string gameID;
  {
    ReadGuard g(t.Lock());
    if (n < 2 || n > 10 || t.PrizePlaces < 1) return false;
    const size_t k = std::min<size_t>(static_cast<size_t>(t.PrizePlaces), n);
    for (size_t i = 1; i <= k; ++i) prizes.push_back(t.Prizes[i]);
    minPrize = t.MinPrize > 0 ? t.MinPrize : PrizeUnit(t.PayoutFractions());
    gameID = t.GameID();
  }
  std::vector<int64_t> stacks;
  for (const TTourneyPlayer* p : players) stacks.push_back(p->Chips);
  std::vector<Currency> shares;
  if (!ICMChopShares(stacks, prizes, minPrize, shares)) {
    LogData().AddError("ICM Chop error for " + gameID);
    return false;
  }
  std::vector<std::string> payouts, names, chips, chops;
  for (Currency p : prizes) payouts.push_back(FormatAmount(p));
  for (size_t i = 0; i < n; ++i) {
    players[i]->ICMShare = shares[i];
    names.push_back(players[i]->Player);
    chips.push_back(IntToStr(players[i]->Chips));
    chops.push_back(FormatAmount(shares[i]));
  }
  TStringList packet;
  packet.Add("Command=" + JSONString("ICMChopCalc"));
  packet.Add("Table=" + JSONString(tableID));
  packet.Add("Type=" + JSONString(kTourneyType));
  packet.Add("Show=" + JSONString("Yes"));
  packet.Add("Payouts=" + JsonStrings(payouts));
  packet.Add("Players=" + JsonStrings(names));
  packet.Add("Stacks=" + JsonStrings(chips));
  packet.Add("Chops=" + JsonStrings(chops));
  for (TTourneyPlayer* p : players) {
    p->ICMResponse.clear();
    SendToLoggedIn(p->Player, packet);
  }
  return true;
}

// ---- the vote ----

void ICMChopUpdate(TTournament& t, TChopTable& table) {
  const bool ok = t.ICMChopOK();
  std::vector<std::string> seats;
  int seated = 0, ticked = 0;
  for (int s = 1; s <= table.SeatCount(); ++s) {
    TTourneyPlayer* p = table.SeatPlayer(s);
    if (p && !ok) p->ICMChop = false;
    if (p) ++seated;
    if (p && p->ICMChop) ++ticked;
    seats.push_back(p && p->ICMChop ? "Yes" : "No");
  }
  LanguageTexts captions;
  if (ok) {
    FillLanguageSlotsFromVar(captions, lkTableCaptionChop);
    FillPlaceholders(captions, {IntToStr(ticked), IntToStr(seated)});
  }
  table.SendICMChop(JsonStrings(seats), captions);
  table.RebuildTablePacket();
}

void SetICMChopRequest(TTournament& t, TChopTable& table, const std::string& player,
                       const std::string& checked) {
  for (int s = 1; s <= table.SeatCount(); ++s) {
    TTourneyPlayer* p = table.SeatPlayer(s);
    if (p && p->Player == player) {
      p->ICMChop = ParseYesNo(checked, false);
      ICMChopUpdate(t, table);
      return;
    }
  }
}

bool AllRequestedChop(const TChopTable& table) {
  int seated = 0;
  for (int s = 1; s <= table.SeatCount(); ++s) {
    const TTourneyPlayer* p = table.SeatPlayer(s);
    if (!p) continue;
    if (!p->ICMChop) return false;
    ++seated;
  }
  return seated > 0;
}

void CloseICMChop(const std::string& tableID, const std::vector<TTourneyPlayer*>& players) {
  TStringList packet;
  packet.Add("Command=" + JSONString("ICMChopCalc"));
  packet.Add("Table=" + JSONString(tableID));
  packet.Add("Type=" + JSONString(kTourneyType));
  packet.Add("Show=" + JSONString("No"));
  for (const TTourneyPlayer* p : players) SendToLoggedIn(p->Player, packet);
}

void OfferICMChop(TTournament& t, TChopTable& table) {
  if (!t.ICMChopOK() || !AllRequestedChop(table)) return;
  std::vector<TTourneyPlayer*> list = Seated(table);
  // Only a table that holds the whole field may end the run.
  if (static_cast<int>(list.size()) != t.PlayersRemaining() || t.GameStatus() != tsPlaying) return;
  std::vector<TTourneyPlayer*> ordered = list;
  if (!ICMChopCalc(t, table.TableID(), ordered)) return;
  {
    WriteGuard g(t.Lock());
    if (t.GameStatus() != tsPlaying) {
      CloseICMChop(table.TableID(), list);
      return;
    }
    t.SetGameStatus(tsPaused);
  }
  table.SendLevelTimer(true);
  SystemChat(table.TableID(), lkDealerChopPause);
  const int64_t limit = static_cast<int64_t>(SysVar(vtChopSeconds).iValue()) * 1000;
  const uint32_t start = GetTickCount();
  const int count = static_cast<int>(list.size());
  bool accepted = false;
  while (static_cast<uint32_t>(GetTickCount() - start) < limit) {
    table.ServeCommands();
    int a = 0, d = 0;
    for (const TTourneyPlayer* p : list) {
      if (p->ICMResponse == "Accept") ++a;
      if (p->ICMResponse == "Decline") ++d;
    }
    if (a == count) accepted = true;
    if (a + d == count) break;
    // A stop (or any change of status) ends the wait: nobody agrees to a closing run.
    if (t.GameStatus() != tsPaused) break;
    if (!table.Delay(100)) break;
  }
  if (accepted && t.GameStatus() == tsPaused) {
    t.SetICMChopAccepted(true);
    LanguageTexts text;
    FillLanguageSlotsFromVar(text, lkDealerChopAccepted);
    table.RecordHistory(text);
    SystemChat(table.TableID(), lkDealerChopAccepted);
  } else {
    CloseICMChop(table.TableID(), list);
    SystemChat(table.TableID(), lkDealerChopDeclined);
  }
  {
    WriteGuard g(t.Lock());
    if (t.GameStatus() == tsPaused) t.SetGameStatus(tsPlaying);
  }
  table.SendLevelTimer(false);
}

void EndByChop(TTournament& t, TChopTable& table) {
  std::vector<TTourneyPlayer*> out;
  for (int s = 1; s <= table.SeatCount(); ++s) {
    TTourneyPlayer* p = table.SeatPlayer(s);
    if (!p) continue;
    p->LastChips = p->Chips;
    p->KO = p->Player;
    out.push_back(p);
    if (t.ICMChopOK()) {
      t.SetICMChopOK(false);
      ICMChopUpdate(t, table);
    }
    PlayerServices().SendFoldCards(p->Player, table.TableID(), kTourneyType, false);
    table.ClearSeat(s);
  }
  if (!out.empty()) table.FinishPlayers(out);
}

}  // namespace zr
