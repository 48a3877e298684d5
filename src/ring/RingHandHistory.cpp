// The lines of one hand in the hand history: the header, the seats and the summary. The
// file writer itself is in RingGames.cpp.
#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/RingGames.h"

namespace zr {

std::string TRingGame::GetHHStakes(int slot) const {
  std::string s;
  const TGameRules& game = CurrentGameRules();
  if (game.FixedLimit()) {
    s = LangVar(lkHHStakes).Value(slot) + " " + FormatAmount(SmallBet()) + "/" +
        FormatAmount(BigBet());
  } else {
    s = LangVar(lkHHBlinds).Value(slot) + " " +
        (game.SixPlus() ? std::string("0/0")
                        : FormatAmount(SmallBlind()) + "/" + FormatAmount(BigBlind()));
  }
  const Currency ante = CurrentAnte();
  if (ante > 0) s += " " + LangVar(lkHHAnte).Value(slot) + " " + FormatAmount(ante);
  return s;
}

void TRingGame::HistoryLine(const LanguageTexts& lines) {
  for (int slot = 0; slot < kRingSlots; ++slot) HHList.Add(slot, lines[slot]);
  HandHistory(lines[0]);
}

void TRingGame::HistoryAndChat(const LanguageTexts& lines, bool chips) {
  HistoryLine(lines);
  DealerChat(lines, chips);
}

void TRingGame::ClearHistoryLists() { HHList.Clear(); }

void TRingGame::FlushHistoryLines() {
  if (HHList.Empty()) return;
  SendHistoryLines();
  ClearHistoryLists();
}

void TRingGame::WriteHandHeader(TDateTime start) {
  ClearHistoryLists();
  const std::string game = CurrentGame();
  const bool cap = CurrentGameRules().CapLimit();
  const std::string range = FormatAmount(BuyInMin()) + " - " + FormatAmount(BuyInMax());
  const std::string buyIns = ApplyCurrencyMask(range, PrimaryCurrency());
  LanguageTexts hand, head, site, table;
  FillLanguageSlotsFromVar(hand, lkHHHand);
  FillLanguageSlotsFromVar(head, cap ? lkHHGameCL : lkHHGame);
  FillLanguageSlotsFromVar(site, lkHHSite);
  FillLanguageSlotsFromVar(table, lkHHTable);
  const std::string number = HandNumber.get();
  const std::string when = FormatDateTimeText(19, start);
  const std::string siteName = SysVar(vtSiteName).sValue();
  const std::string id = GameID();
  for (int slot = 0; slot < kRingSlots; ++slot) {
    if (const int twin = LanguageTwin(slot); twin != slot) {
      hand[slot] = hand[twin];
      head[slot] = head[twin];
      site[slot] = site[twin];
      table[slot] = table[twin];
      continue;
    }
    hand[slot] = FillPlaceholders(hand[slot], {number, when});
    const std::string name = GameTypeText(game, slot);
    if (cap)
      head[slot] =
          FillPlaceholders(head[slot], {name, buyIns, FormatAmount(CapLimit()), GetHHStakes(slot)});
    else
      head[slot] = FillPlaceholders(head[slot], {name, buyIns, GetHHStakes(slot)});
    site[slot] = FillPlaceholders(site[slot], {siteName});
    table[slot] = FillPlaceholders(table[slot], {id});
  }
  HistoryLine(hand);
  HistoryLine(head);
  HistoryLine(site);
  HistoryLine(table);
}

void TRingGame::WriteSeatLines() {
  int first = 1, last = std::clamp(Seats(), 1, kRingMaxSeats);
  for (int s = first; s <= last; ++s) {
    TRingGameSeat& seat = Seat[s];
    const TRingSeatStatus st = seat.Status.get();
    seat.InHand = st == ssPlaying;
    if (st != ssSkip && st != ssPlaying && st != ssRemove && st != ssSitOut) continue;
    const TLangKey key = st == ssSitOut         ? lkHHSeatOut
                         : seat.WaitForBigBlind ? lkHHSeatWait
                                                : lkHHSeat;
    HistoryLine(key, {std::to_string(s), seat.Player.get(), FormatAmount(seat.Chips)});
  }
}

namespace {

std::string SignedAmount(Currency v) { return (v >= 0 ? "+" : "") + FormatAmount(v); }

}  // namespace

void TRingGame::WriteHandSummary(TReplayRec& replay) {
  HandHistory(LangVar(lkHHSummary).Value(0));

  const bool stud = CurrentGameRules().Stud();
  std::string boardText = "[]", rabbitText = "[]";
  if (!stud) {
    std::string dealt, rabbit;
    for (int i = 0; i < 5; ++i) {
      if (Board[1][i] != cdNone) {
        dealt += CardText(Board[1][i]) + " ";
      } else {
        const CardNumber c = DealCard();
        rabbit += CardText(c) + " ";
        replay.Rabbit[i] = true;
      }
    }
    dealt = Trim(dealt);
    rabbit = Trim(rabbit);
    boardText = "[" + dealt + "]";
    rabbitText = "[" + rabbit + "]";
    replay.Board = StripBrackets(dealt + rabbit);
    if (RunTwicePoint > 0) {
      std::string two;
      for (CardNumber c : Board[2]) two += CardText(c) + " ";
      two = Trim(two);
      boardText += "[" + two + "]";
      replay.Board2 = StripBrackets(two);
    }
  }
  if (stud)
    replay.BringIn = BringInPos;
  else
    replay.Dealer = Dealer;
  replay.Pots = NPot;
  replay.Total = HandPotTotal;
  replay.Rake = HandRakeTotal;

  HandHistory(
      FillPlaceholders(LangVar(lkHHSummaryStats).Value(0),
                       {boardText, rabbitText, std::to_string(Dealt), std::to_string(NPot),
                        FormatAmount(HandPotTotal), FormatAmount(HandRakeTotal), HandEnds[0]}));

  const int last = std::clamp(Seats(), 1, kRingMaxSeats);
  const std::string seatTemplate = LangVar(lkHHSeat).Value(0);
  for (int s = 1; s <= last; ++s) {
    const size_t r = static_cast<size_t>(s - 1);
    replay.Seat[r] = s;
    const TRingGameSeat& seat = Seat[s];
    const TVacated& v = Vacated[s];
    auto fillReplay = [&](const std::string& name, Currency stack, int avatar,
                          const std::string& crc) {
      replay.Name[r] = name;
      replay.Stack[r] = stack;
      replay.Avatar[r] = avatar;
      replay.AvatarCrc[r] = crc;
    };
    // "(+net) " and the slot's action, for every replay slot.
    auto replayActions = [&](const TSummaryRec& sum, const std::string& net) {
      const std::string head = "(" + net + ") ";
      for (int slot = 0; slot < kReplaySlots; ++slot) {
        std::string& a = replay.Action[slot][r];
        a = head;
        a += sum.Action[slot];
      }
    };
    if (seat.DealtIn) {
      const TSummaryRec& sum = seat.Summary;
      const std::string net = SignedAmount(sum.Net);
      HandHistory(FillPlaceholders(seatTemplate, {std::to_string(s), seat.Player.get(), net}) +
                  " " + sum.Cards + " " + (sum.Showdown ? "Showdown with " : "") + sum.Action[0]);
      fillReplay(seat.Player, seat.LastChips, seat.Avatar, seat.AvatarCrc);
      replay.Cards[r] = StripBrackets(sum.ShowCards);
      replayActions(sum, net);
    } else if (v.DealtIn) {
      const TSummaryRec& sum = v.Summary;
      const std::string net = SignedAmount(sum.Net);
      HandHistory(FillPlaceholders(seatTemplate, {std::to_string(s), v.Player, net}) + " " +
                  sum.Cards + " " + sum.Action[0]);
      fillReplay(v.Player, v.Stack, v.Avatar, v.AvatarCrc);
      replay.Cards[r] = StripBrackets(sum.ShowCards);
      replayActions(sum, net);
    } else if (seat.DeadPost) {
      // Written like a seat that left during the hand: no cards, folded on the first street.
      const TSummaryRec& sum = seat.Summary;
      const std::string net = SignedAmount(sum.Net);
      HandHistory(FillPlaceholders(seatTemplate, {std::to_string(s), seat.Player.get(), net}) +
                  " [] " + sum.Action[0]);
      fillReplay(seat.Player, seat.LastChips, seat.Avatar, seat.AvatarCrc);
      replayActions(sum, net);
    } else if (seat.HasPlayer()) {
      fillReplay(seat.Player, seat.Chips, seat.Avatar, seat.AvatarCrc);
    }
  }
}

}  // namespace zr
