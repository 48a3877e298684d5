// The tournament table's hand history (cache, per-language lines, the day's file), its chat
// announcements and the move announcement.
#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "ring/PlayerServices.h"
#include "tournaments/TourneyTable.h"

namespace zr {

void TTourneyTable::HandHistory(const std::string& text) {
  WriteGuard g(lock_);
  hhCache_.Add(text);
  if (!SysVar(vtHistorySave).bValue()) return;
  hhFile_.AddLine(hhDate_, tableID_, text);
}

void TTourneyTable::CloseHHFile() {
  WriteGuard g(lock_);
  hhFile_.Close();
}

std::string TTourneyTable::HHCacheText() const {
  ReadGuard g(lock_);
  return hhCache_.Text();
}

std::string TTourneyTable::GetHHStakes(int lang) const {
  ReadGuard g(lock_);
  std::string s;
  if (Rules->FixedLimit()) {
    s = LangVar(lkHHStakes).Value(lang) + " " + IntToStr(BigBlind) + "/" + IntToStr(2 * BigBlind);
  } else {
    s = LangVar(lkHHBlinds).Value(lang) + " " +
        (Rules->SixPlus() ? std::string("0/0")
                          : FormatAmount(SmallBlind * kCurrencyUnit) + "/" +
                                FormatAmount(BigBlind * kCurrencyUnit));
  }
  if (Ante > 0) s += " " + LangVar(lkHHAnte).Value(lang) + " " + IntToStr(Ante);
  return s;
}

std::string TTourneyTable::GetTableHHID(int lang) const {
  return tourney_->GameID() + " - " + LangVar(lkHHTableNumber).Value(lang) + " " +
         IntToStr(tableNum_);
}

void TTourneyTable::SendHistoryLines() {
  LanguageTexts texts;
  for (int i = 0; i < kTrnySlots; ++i)
    texts[static_cast<size_t>(i)] = HHList[static_cast<size_t>(i)].JoinedText("\r\n");
  PlayerServices().SendHistory(tableID_, kTourneyType, GetHandNumber(), texts);
}

void TTourneyTable::ClearSummary(int seat) {
  if (seat < 1 || seat > Seats) return;
  if (TTourneyPlayer* p = Seat[static_cast<size_t>(seat)]) p->Summary = TSummaryRec();
}

void TTourneyTable::HistoryNow(const LanguageTexts& lines) {
  PlayerServices().SendHistory(tableID_, kTourneyType, GetHandNumber(), lines);
  HandHistory(lines[0]);
}

// ---- announcements -------------------------------------------------------------------

namespace {

LanguageTexts Texts(TLangKey key, std::initializer_list<std::string_view> values) {
  LanguageTexts t;
  FillLanguageSlotsFromVar(t, key);
  FillPlaceholders(t, values);
  return t;
}

}  // namespace

void TTourneyTable::DealerChat(TLangKey key, std::initializer_list<std::string_view> values,
                               bool chips) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedDealer);
  PlayerServices().SendTableChat(tableID_, kTourneyType, SysVar(vtChatColorDealer).sValue(), chips,
                                 Texts(key, values), speaker, "");
}

void TTourneyTable::SystemChat(TLangKey key, std::initializer_list<std::string_view> values,
                               bool chips) {
  LanguageTexts speaker;
  FillLanguageSlotsFromVar(speaker, lkReservedSystem);
  PlayerServices().SendTableChat(tableID_, kTourneyType, SysVar(vtChatColorSystem).sValue(), chips,
                                 Texts(key, values), speaker, "");
}

void TTourneyTable::DealerLine(TLangKey key, std::initializer_list<std::string_view> values) {
  DealerChat(key, values, false);
  HistoryNow(Texts(key, values));
}

void TTourneyTable::SystemLine(TLangKey key, std::initializer_list<std::string_view> values) {
  SystemChat(key, values, false);
  HistoryNow(Texts(key, values));
}

void TTourneyTable::AnnounceMove(TTourneyPlayer& player) {
  int table = 0;
  {  // balancing on other tables' threads writes it under this lock
    ReadGuard g(tourney_->Lock());
    table = player.TableNum;
  }
  SystemLine(lkDealerMovedTo, {player.Player, IntToStr(table)});
  HistoryNow(LanguageTexts{});
}

}  // namespace zr
