// The tournament table's command queue and commands, the rebuys and add-ons with their money,
// the add-on notice, the end-break and chop votes' table side and the seating of players
// handed to the table. Table thread only, except QueueAdd.
#include <algorithm>
#include <optional>

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/HouseAccounts.h"
#include "crash/Threads.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "ring/PlayerServices.h"
#include "tournaments/ICMChop.h"
#include "tournaments/TourneyTable.h"

namespace zr {

// ---- the queue -----------------------------------------------------------------------

void TTourneyTable::QueueAdd(EngineCommand c) {
  {
    WriteGuard g(lock_);
    tableQueue_.push_back(std::move(c));
  }
  wake_.SetEvent();
}

bool TTourneyTable::QueueEmpty() const {
  ReadGuard g(lock_);
  return tableQueue_.empty();
}

bool TTourneyTable::QueueNext(EngineCommand& c) {
  WriteGuard g(lock_);
  if (tableQueue_.empty()) return false;
  c = std::move(tableQueue_.front());
  tableQueue_.pop_front();
  return true;
}

bool TTourneyTable::ProcessCommand() {
  EngineCommand c;
  if (!QueueNext(c)) return false;
  RunCommand(c);
  return true;
}

// Command names match exactly; a command for a player not seated here does nothing.
void TTourneyTable::RunCommand(const EngineCommand& c) {
  int seat = 0;
  TTourneyPlayer* p = FindSeated(c.Player, &seat);
  if (!p) return;
  const std::string& name = c.Command;
  if (name == "Resign") {
    p->Resigned = true;
  } else if (name == "Rebuy") {
    p->Rebuy = true;
  } else if (name == "AddOn") {
    p->AddOn = true;
  } else if (name == "ButtonClick") {
    ButtonClick(*p, c.Button, c.Amount);
  } else if (name == "EndBreak") {
    p->EndBreak = c.Checked;
    UpdateEndBreak();
  } else if (name == "ICMChop") {
    SetICMChopRequest(*p, c.Checked);
  } else if (name == "ICMChopSelect") {
    p->ICMResponse = c.Choice;
  } else if (name == "Reconnect") {
    ReconnectPlayer(*p);
  } else if (name == "SitOut") {
    if (c.Box == "SitHand") p->SitOutNextHand = c.Checked;
  }
}

void TTourneyTable::ButtonClick(TTourneyPlayer& p, const std::string& button,
                                const std::string& amount) {
  // The director's player lists read these under the tournament's lock.
  const bool ready = button == "Ready";
  {
    WriteGuard g(tourney_->Lock());
    p.NoShow = false;
    if (ready) {
      p.SitOutNextHand = false;
      p.SitoutStart = 0;
      p.Action = paNone;
    }
  }
  if (ready) {
    SetTablePacket();
    PlayerServices().SendSitOut(p.Player, tableID_, kTourneyType, true);
    PlayerServices().SendTable(tableID_, kTourneyType, false);
    return;
  }
  p.Button = button;
  if (button == "Fold" || button == "Show") {
    p.Amount = 0;
    p.ShowMask = amount;
  } else {
    p.Amount = ParseAmount(amount, 0) / kCurrencyUnit;  // whole chips, fraction dropped
  }
}

void TTourneyTable::ReconnectPlayer(TTourneyPlayer& p) {
  if (p.HoldsCards()) {
    THoleCards c = p.Cards;
    if (Rules->Stud()) c = {p.Cards[0], p.Cards[1], p.Cards[6], 0, 0, 0, 0};
    PlayerServices().SendECards(p.Player, tableID_, kTourneyType, GetHandNumber(), c, true);
  }
  if (p.SitoutStart != 0) {
    TButtonsPacket b;
    b.Button2 = "Ready";
    PlayerServices().SendButtons(p.Player, tableID_, kTourneyType, b);
    PlayerServices().SendSitOut(p.Player, tableID_, kTourneyType, false);
  } else {
    PlayerServices().SendSitOut(p.Player, tableID_, kTourneyType, true);
    if (Turn > 0 && Turn <= Seats && Seat[static_cast<size_t>(Turn)] == &p) p.Reconnect = true;
  }
}

// ---- end-break and chop votes --------------------------------------------------------

void TTourneyTable::UpdateEndBreak() {
  const int n = tourney_->PlayersRemaining();
  const int s = tourney_->SeatsPerTable();
  LanguageTexts captions;
  bool agreed = false;
  if (GetOnBreak() && s >= n) {
    int v = 0;
    for (int k = 1; k <= Seats; ++k)
      if (const TTourneyPlayer* p = Seat[static_cast<size_t>(k)]; p && p->EndBreak) ++v;
    FillLanguageSlotsFromVar(captions, lkTableCaptionEndBreak);
    FillPlaceholders(captions, {IntToStr(v), IntToStr(n)});
    agreed = v == n;
  } else {
    for (int k = 1; k <= Seats; ++k)
      if (TTourneyPlayer* p = Seat[static_cast<size_t>(k)]) p->EndBreak = false;
  }
  if (agreed) {
    SystemChat(lkDealerEndBreak, {}, false);
    tourney_->SetEndBreakEarly(true);
  }
  PlayerServices().SendEndBreak(tableID_, kTourneyType, captions);
}

void TTourneyTable::SetICMChopRequest(TTourneyPlayer& p, bool checked) {
  p.ICMChop = checked;
  ICMChopUpdate();
}

void TTourneyTable::ICMChopUpdate() {
  TTourneyTableChop chop(*this, nullptr);
  zr::ICMChopUpdate(*tourney_, chop);
}

// ---- rebuys and add-ons --------------------------------------------------------------

int TTourneyTable::PlayerSlot(TTourneyPlayer& p) {
  if (p.Lang < 0) p.Lang = PlayerServices().FindPlayerLanguage(p.Player);
  const int slot = p.Lang < 0 ? DefaultLanguage() : p.Lang;
  return std::clamp(slot, 0, kTrnySlots - 1);
}

// The price (RebuyCost + RebuyFee) is taken whole or not at all, then the tournament counts
// the purchase: a refusal (the period has closed) gives the price back and touches no house
// balance. The debit, the house bookings, the chips and the crash list are one money step.
bool TTourneyTable::BuyChips(TTourneyPlayer& p, bool addOn, int slot) {
  TTournament& t = *tourney_;
  const std::string player = p.Player;
  if (!AccountsManager().MoneyWritable()) {
    // Chips bought now could never be stored: a restart would lose the payment.
    PlayerServices().SendPlayerMessage(player, kMoneyNotSavedText, tableID_, kTourneyType);
    return false;
  }
  ZRHold<TAccountData> acct = GetAccount(player);
  if (!acct) return false;
  const bool primary = t.PrimaryCurrency();
  const Currency cost = std::max<Currency>(t.RebuyCost(), 0);
  const Currency fee = std::max<Currency>(t.RebuyFee(), 0);
  const Currency price = cost + fee;
  const std::string game = t.GameID();
  const char* what = addOn ? " add-on" : " rebuy";
  const bool negative = SysVar(primary ? vtBalanceNegative : vtBalanceNegative2).bValue();
  const TAllowNegative rule = negative ? negAllow : negSkip;

  std::optional<TMoneyStep> step(std::in_place);
  const Currency taken = price <= 0 ? 0
                         : primary  ? acct->DecBalance(price, game + what, rule)
                                    : acct->DecBalance2(price, game + what, rule);
  if (taken < price) {
    if (taken > 0) {  // never half a price
      if (primary)
        acct->IncBalance(taken, game + what);
      else
        acct->IncBalance2(taken, game + what);
    }
    const Currency balance = primary ? acct->Balance() : acct->Balance2();
    acct->SaveAccount();
    acct.Release();
    step.reset();
    PlayerServices().SendPlayerMessage(player,
                                       FillPlaceholders(LangVar(lkChipsRebuyBalance).Value(slot),
                                                        {FormatCurrency(primary, balance)}),
                                       tableID_, kTourneyType);
    return false;
  }
  const bool counted = addOn ? Notices().AddAddOn(p) : Notices().AddRebuy(p);
  if (!counted) {
    if (price > 0) {
      const std::string source =
          std::string(addOn ? "Add-on refund at " : "Rebuy refund at ") + game;
      if (primary)
        acct->IncBalance(price, source);
      else
        acct->IncBalance2(price, source);
    }
    acct->SaveAccount();
    acct.Release();
    step.reset();
    PlayerServices().SendPlayerMessage(
        player, LangVar(addOn ? lkChipsAddOnEnded : lkChipsRebuyEnded).Value(slot), tableID_,
        kTourneyType);
    return false;
  }
  if (fee > 0) {
    if (primary)
      acct->IncFees(fee);
    else
      acct->IncFees2(fee);
  }
  acct->SaveAccount();
  acct.Release();
  // The house side once the account is let go, still inside the step.
  const std::string source = player + what + " " + game;
  if (primary)
    HouseAccounts().IncTourneyBalance(cost, source);
  else
    HouseAccounts().IncTourneyBalance2(cost, source);
  if (fee > 0) {
    if (primary)
      HouseAccounts().IncFeeBalance(fee, source);
    else
      HouseAccounts().IncFeeBalance2(fee, source);
  }
  const int64_t chips = addOn ? t.AddOnChips() : t.StartingChips();
  {  // still inside the money step; the director's lists read these under this lock
    WriteGuard g(t.Lock());
    p.Chips += chips;
    p.Added += chips;
    p.PaidChips += price;
    if (addOn)
      ++p.AddOnCount;
    else
      ++p.RebuyCount;
  }
  Notices().SaveCrashRunList();
  return true;
}

void TTourneyTable::ProcessRebuy() {
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || !p->Rebuy || p->HoldsCards()) continue;
    const int slot = PlayerSlot(*p);
    p->Rebuy = false;
    const int maxRebuys = tourney_->MaxRebuys();
    const int threshold = tourney_->RebuyThreshold();
    std::string refusal;
    if (maxRebuys >= 0 && p->RebuyCount >= maxRebuys)
      refusal = FillPlaceholders(LangVar(lkChipsRebuyMax).Value(slot), {IntToStr(maxRebuys)});
    else if (p->Chips > threshold)
      refusal = FillPlaceholders(LangVar(lkChipsRebuyStack).Value(slot), {IntToStr(threshold)});
    if (!refusal.empty()) {
      PlayerServices().SendPlayerMessage(p->Player, refusal, tableID_, kTourneyType);
      continue;
    }
    if (!BuyChips(*p, false, slot)) continue;
    SetTablePacket();
    PlayerServices().SendActionChips(tableID_, kTourneyType, "",
                                     p->SitoutStart != 0 ? paSit : paNone, paRebuy, 2000, s,
                                     p->Chips * kCurrencyUnit);
    DealerLine(lkDealerRebuys, {p->Player});
  }
}

void TTourneyTable::ProcessAddOn() {
  if (tourney_->AddOnChips() == 0) return;
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p || !p->AddOn || p->HoldsCards()) continue;
    const int slot = PlayerSlot(*p);
    p->AddOn = false;
    if (p->AddOnCount > 0) {
      PlayerServices().SendPlayerMessage(p->Player, LangVar(lkChipsAddOnMax).Value(slot), tableID_,
                                         kTourneyType);
      continue;
    }
    if (!BuyChips(*p, true, slot)) continue;
    SetTablePacket();
    PlayerServices().SendActionChips(tableID_, kTourneyType, "",
                                     p->SitoutStart != 0 ? paSit : paNone, paAddOn, 2000, s,
                                     p->Chips * kCurrencyUnit);
    DealerLine(lkDealerAddOn, {p->Player});
  }
}

void TTourneyTable::SendAddOnMessages() {
  // The offer reads the seats, which only the table's own thread may read while it runs.
  if (thread_ && thread_->Running() && !OnTableThread()) {
    addOnOffer_.store(true);
    wake_.SetEvent();
    return;
  }
  const std::string chips = IntToStr(tourney_->AddOnChips());
  for (int s = 1; s <= Seats; ++s) {
    TTourneyPlayer* p = Seat[static_cast<size_t>(s)];
    if (!p) continue;
    const int slot = PlayerSlot(*p);
    PlayerServices().SendMessageAddon(
        p->Player, FillPlaceholders(LangVar(lkMessageAddOn).Value(slot), {chips}), tableID_,
        kTourneyType);
  }
}

// ---- seating -------------------------------------------------------------------------

bool TTourneyTable::SeatQueuedPlayer() {
  TTourneyPlayer* p = nullptr;
  int seat = 0;
  int previous = 0;
  {
    // Tournament first, then the table: the director's seating holds them in that order.
    WriteGuard tg(tourney_->Lock());
    WriteGuard g(lock_);
    if (playerQueue_.empty()) return false;
    const int start = std::clamp(UTGPos, 1, Seats);
    for (int k = 0; k < Seats && seat == 0; ++k) {
      const int s = (start - 1 + k) % Seats + 1;
      if (!Seat[static_cast<size_t>(s)]) seat = s;
    }
    if (seat == 0) return false;  // full: he stays queued until a seat frees
    p = playerQueue_.front();
    playerQueue_.pop_front();
    Seat[static_cast<size_t>(seat)] = p;
    seatNames_[static_cast<size_t>(seat)] = p->Player;
    p->SeatNum = seat;
    p->Moved = true;
    previous = p->TableLast;
    p->TableNum = tableNum_;
  }
  if (tourney_->Lock().IsWriter()) {
    seatedUnsent_.emplace_back(p, previous);  // sent once the caller lets the lock go
    return true;
  }
  AnnounceSeated(*p, previous);
  return true;
}

void TTourneyTable::SendSeatedPlayers() {
  for (auto [p, previous] : std::exchange(seatedUnsent_, {})) AnnounceSeated(*p, previous);
}

void TTourneyTable::AnnounceSeated(TTourneyPlayer& player, int previous) {
  TTourneyPlayer* p = &player;
  SendSeatedState(*p);
  SetTablePacket();
  PlayerServices().SendTable(tableID_, kTourneyType, false);
  if (previous > 0 && previous != tableNum_)
    SystemLine(lkDealerMovedFrom, {p->Player, IntToStr(previous)});
  else if (!Notices().AlreadyPlayed(p->Player))
    SystemLine(lkDealerLateRegNew, {p->Player});
  else
    SystemLine(lkDealerLateReenter, {p->Player});
  if (tourney_->ICMChopOK()) ICMChopUpdate();
}

// Opens the table in the seated player's client and sets his sit-out box.
void TTourneyTable::SendSeatedState(TTourneyPlayer& p) {
  TTournament& t = *tourney_;
  TTourneyTableLoad load;
  load.Game = ShortType();
  load.Limit = ShortLimit();
  load.Mix = TourneyShortMix(t);
  load.Graphic = GetGraphicID();
  load.ColorOn = t.TableColorOn();
  load.ColorOff = t.TableColorOff();
  load.SitnGo = TourneyIsSitnGo(t);
  load.Primary = t.PrimaryCurrency();
  load.CanResign = t.CanResign();
  load.OnBreak = GetOnBreak();
  load.RebuyPrice = t.RebuyCost() + t.RebuyFee();
  PlayerServices().LoadTourneyTable(p.Player, tableID_, kTourneyType, load);
  PlayerServices().SendPlayerTableMessage(p.Player, tableID_, kTourneyType, "");
  if (p.SitoutStart != 0) {
    TButtonsPacket b;
    b.Button2 = "Ready";
    PlayerServices().SendButtons(p.Player, tableID_, kTourneyType, b);
    PlayerServices().SendSitOut(p.Player, tableID_, kTourneyType, false);
  } else {
    PlayerServices().SendSitOut(p.Player, tableID_, kTourneyType, true);
  }
}

}  // namespace zr
