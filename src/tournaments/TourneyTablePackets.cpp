// The tournament table's packets: the table-state lines, the statistics lines, the short
// game words, and the binding of the player side's tournament-table hooks.
#include <algorithm>
#include <cmath>

#include "foundation/DateText.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "players/TablePackets.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyTable.h"

namespace zr {

namespace {

std::string JsonArray(const std::vector<std::string>& jsonValues) {
  std::string s = "[";
  for (size_t i = 0; i < jsonValues.size(); ++i) {
    if (i) s += ",";
    s += jsonValues[i];
  }
  return s + "]";
}

std::string StringsArray(const std::vector<std::string>& texts) {
  std::vector<std::string> j;
  j.reserve(texts.size());
  for (const std::string& t : texts) j.push_back(JSONString(t));
  return JsonArray(j);
}

// "+h:mm:ss" / "-h:mm:ss".
std::string TimeText(char sign, int64_t t) {
  if (t < 0) t = 0;
  auto two = [](int64_t v) { return (v < 10 ? "0" : "") + IntToStr(v); };
  return std::string(1, sign) + IntToStr(t / 3600) + ":" + two((t % 3600) / 60) + ":" + two(t % 60);
}

// Lines of label + "|" + value with every value moved to one column.
std::vector<std::string> Align(const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t p = 0;
  for (const auto& [label, value] : rows) p = std::max(p, Utf16Length(label) + 1);
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& [label, value] : rows) {
    const size_t own = Utf16Length(label) + 1;
    out.push_back(label + "  " + std::string(p - own, ' ') + value);
  }
  return out;
}

std::string Percent(int64_t part, int64_t whole) {
  const double v = whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) * 100.0 : 0.0;
  return FormatFloatDecimals(1, v);
}

TStringList StatsPacket(const std::string& command, const std::string& table,
                        const std::vector<std::string>& lines) {
  TStringList p;
  p.Add("Command=" + JSONString(command));
  p.Add("Table=" + JSONString(table));
  p.Add("Type=" + JSONString(kTourneyType));
  p.Add("Count=" + IntToStr(static_cast<int64_t>(lines.size())));
  p.Add("Line=" + StringsArray(lines));
  return p;
}

}  // namespace

// ---- game words ----------------------------------------------------------------------

std::string TTourneyTable::ShortType() const {
  return std::string(ParseGameName(GetCurrentGame()).ShortType());
}

std::string TTourneyTable::ShortLimit() const {
  return std::string(ParseGameName(GetCurrentGame()).ShortLimit());
}

std::string TourneyShortMix(TTournament& t) {
  ReadGuard g(t.Lock());
  if (!ParseGameName(t.GameType()).Mixed) return {};
  std::string s;
  for (const std::string& game : t.GameList)
    if (const char letter = ParseGameName(game).MixLetter()) s += letter;
  return s;
}

bool TourneyIsSitnGo(TTournament& t) {
  return (t.StartFull() || t.StartOnDemand()) && SysVar(vtSitAndGoTab).bValue();
}

// ---- table state ---------------------------------------------------------------------

void TTourneyTable::SetTablePacket() {
  const bool password = !tourney_->Password().empty();
  const std::string game = ShortType();
  std::vector<std::string> avatar, crc, player, title, level, custom, real, gender, location,
      action, chips, time, away, bet, chop, bounty;
  std::array<std::vector<std::string>, 7> cards;
  const TDateTime now = Now();
  for (int s = 1; s <= Seats; ++s) {
    const TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) {
      for (auto* v : {&avatar, &crc, &player, &title, &level, &custom, &real, &gender, &location,
                      &chips, &away, &bet})
        v->push_back("\"\"");
      action.push_back("0");
      time.push_back("0");
      bounty.push_back("0");
      chop.push_back("\"No\"");
      for (auto& c : cards) c.push_back("\"\"");
      continue;
    }
    avatar.push_back(IntToStr(p->Avatar));
    crc.push_back(JSONString(p->AvatarCrc));
    player.push_back(JSONString(p->Player));
    title.push_back(JSONString(p->Title));
    level.push_back(JSONString(p->Level));
    custom.push_back(JSONString(p->Custom));
    real.push_back(JSONString(p->RealName));
    gender.push_back(JSONString(p->Gender));
    location.push_back(JSONString(p->Location));
    action.push_back(IntToStr(static_cast<int>(p->Action)));
    chips.push_back(IntToStr(p->Chips));
    time.push_back(IntToStr(p->TimeBank));
    if (p->SitoutStart != 0) {
      const int64_t minutes = std::max<int64_t>(
          0, static_cast<int64_t>(std::floor((now - p->SitoutStart) * 1440.0 + 1e-9)));
      away.push_back(JSONString(IntToStr(minutes / 60) + ":" + (minutes % 60 < 10 ? "0" : "") +
                                IntToStr(minutes % 60)));
    } else {
      away.push_back("\"\"");
    }
    bet.push_back(IntToStr(p->Bet));
    chop.push_back(p->ICMChop ? "\"Yes\"" : "\"No\"");
    bounty.push_back(FormatAmount(p->OwnBounty));
    for (size_t k = 0; k < 7; ++k) {
      CardNumber c = p->Cards[k];
      const bool downSlot = !Rules->Stud() || k == 0 || k == 1 || k == 6;
      if (c != cdNone && !p->Show && downSlot) c = cdFaceDown;
      cards[k].push_back(IntToStr(c));
    }
  }
  std::vector<std::string> pots;
  int64_t total = 0;
  for (int k = 1; k <= kTrnyPots; ++k) {
    pots.push_back(IntToStr(Pot[static_cast<size_t>(k)]));
    total += Pot[static_cast<size_t>(k)];
  }
  for (int s = 1; s <= Seats; ++s)
    if (const TTourneyPlayer* p = Seat[static_cast<size_t>(s)]) total += p->Bet;
  std::vector<std::string> board;
  for (CardNumber c : Board) board.push_back(IntToStr(c));

  TStringList l;
  l.Add("Password=" + JSONString(password ? "Yes" : "No"));
  l.Add("Seats=" + IntToStr(Seats));
  l.Add("Dealer=" + IntToStr(Dealer));
  l.Add("Special=0");
  l.Add("Turn=" + IntToStr(Turn));
  l.Add("Game=" + JSONString(game));
  l.Add("Avatar=" + JsonArray(avatar));
  l.Add("AvatarCrc=" + JsonArray(crc));
  l.Add("Player=" + JsonArray(player));
  l.Add("Title=" + JsonArray(title));
  l.Add("Level=" + JsonArray(level));
  l.Add("Custom=" + JsonArray(custom));
  l.Add("RealName=" + JsonArray(real));
  l.Add("Gender=" + JsonArray(gender));
  l.Add("Location=" + JsonArray(location));
  l.Add("Action=" + JsonArray(action));
  l.Add("Chips=" + JsonArray(chips));
  l.Add("Time=" + JsonArray(time));
  l.Add("Away=" + JsonArray(away));
  l.Add("Bet=" + JsonArray(bet));
  l.Add("Chop=" + JsonArray(chop));
  l.Add("Bounty=" + JsonArray(bounty));
  for (size_t k = 0; k < 7; ++k)
    l.Add("Card" + IntToStr(static_cast<int64_t>(k + 1)) + "=" + JsonArray(cards[k]));
  l.Add("Pot=" + JsonArray(pots));
  l.Add("Total=" + IntToStr(total));
  l.Add("Board=" + JsonArray(board));
  l.Add("Board2=[0,0,0,0,0]");
  WriteGuard g(lock_);
  tablePacket_ = std::move(l);
}

std::string TTourneyTable::GetTablePacket() const {
  ReadGuard g(lock_);
  return tablePacket_.Text();
}

TStringList TTourneyTable::TablePacketLines() const {
  ReadGuard g(lock_);
  return tablePacket_;
}

// ---- statistics ----------------------------------------------------------------------

std::vector<std::string> TTourneyTable::ObserverStatsLines(int lang) {
  return Align(StatsRows(nullptr, lang));
}

std::vector<std::string> TTourneyTable::PlayerStatsLines(const TTourneyPlayer& p, int lang) {
  return Align(StatsRows(&p, lang));
}

// The observer's rows are the first six and the three stack rows of the player's.
std::vector<std::pair<std::string, std::string>> TTourneyTable::StatsRows(const TTourneyPlayer* p,
                                                                          int lang) {
  TTournament& t = *tourney_;
  auto label = [&](TLangKey k) { return LangVar(k).Value(lang); };
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back(label(lkStatsRunningTime), TimeText('+', Notices().TourneyRunTimer()));
  rows.emplace_back(label(lkStatsLevelNum), IntToStr(Level));
  rows.emplace_back(label(lkStatsNextLevel), TimeText('-', LevelTimer()));
  std::string blinds = IntToStr(NextSB) + " / " + IntToStr(NextBB);
  if (NextAnte > 0) blinds += " / " + IntToStr(NextAnte);
  rows.emplace_back(label(lkStatsNextBlinds), blinds);
  const int nextBreak = t.NextBreak();
  rows.emplace_back(label(lkStatsNextBreak),
                    nextBreak < 0 ? label(lkGameNone) : TimeText('-', nextBreak));
  rows.emplace_back(label(lkStatsRemaining),
                    IntToStr(t.PlayersRemaining()) + "/" + IntToStr(t.Entrants()));
  if (p) {
    rows.emplace_back(label(lkStatsHandsDealt), IntToStr(p->Hands));
    if (p->FlopHands > 0) {
      std::string v = IntToStr(p->Flops);
      if (p->Hands != p->FlopHands) v += "/" + IntToStr(p->FlopHands);
      v += " (" + Percent(p->Flops, p->FlopHands) + "%)";
      rows.emplace_back(label(lkStatsFlopsSeen), v);
    }
    rows.emplace_back(label(lkStatsPotsWon),
                      IntToStr(p->Wins) + " (" + Percent(p->Wins, p->Hands) + "%)");
  }
  rows.emplace_back(label(lkStatsLargestStack), IntToStr(t.StackLargest()));
  rows.emplace_back(label(lkStatsAverageStack), IntToStr(t.StackAverage()));
  rows.emplace_back(label(lkStatsSmallestStack), IntToStr(t.StackSmallest()));
  if (p) {
    rows.emplace_back(label(lkStatsYourStack), IntToStr(p->Chips));
    rows.emplace_back(label(lkStatsYourRank), IntToStr(Notices().PlayerRank(p->Player)));
    rows.emplace_back(label(lkStatsRebuys), IntToStr(p->RebuyCount));
    rows.emplace_back(label(lkStatsAddOns), IntToStr(p->AddOnCount));
    rows.emplace_back(label(lkStatsKnockouts), IntToStr(p->KOCount));
    rows.emplace_back(label(lkStatsBounties), FormatAmount(p->Bounties));
  }
  return rows;
}

void TTourneyTable::SendPlayerStats(int seat) {
  if (seat < 1 || seat > Seats) return;
  TTourneyPlayer* p = Seat[static_cast<size_t>(seat)];
  if (!p) return;
  const int slot = PlayerSlot(*p);
  PlayerServices().SendPacketToPlayer(
      p->Player, StatsPacket("PlayerStats", tableID_, PlayerStatsLines(*p, slot)));
}

void TTourneyTable::SendObserverStats() {
  TSlotPackets packets;
  for (int slot = 0; slot < kTrnySlots; ++slot)
    packets[static_cast<size_t>(slot)] =
        StatsPacket("ObserverStats", tableID_, ObserverStatsLines(slot));
  PlayerServices().SendToTablePerSlot(tableID_, kTourneyType, packets);
}

}  // namespace zr
