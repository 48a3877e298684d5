// A player's own money: the balance summary, the self-service reset of a play-money site,
// chip transfers and recent transactions. Each money movement is one money step, so the
// stored balances move together or not at all, also when the process dies in between.
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/BalanceBound.h"
#include "accounts/HouseAccounts.h"
#include "accounts/PData.h"
#include "foundation/DateText.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/SystemDB.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "players/Lobby.h"
#include "players/PlayerHooks.h"
#include "players/PlayerLookups.h"
#include "players/Sessions.h"
#include "players/TourneySide.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

bool ChipsMask(bool primary) {
  return Trim(SysVar(primary ? vtFormatPrimary : vtFormatSecondary).sValue()) == "%1%";
}

bool SeatedAtRing(const std::string& player, bool primary) {
  for (ZRHold<TRingGame>& g : RingGameList().Snapshot<TRingGame>())
    if (g->PrimaryCurrency() == primary && g->PlayerToSeat(player) > 0) return true;
  return false;
}

std::string IntervalText(const std::string& mask, int64_t minutes) {
  return FillPlaceholders(
      mask, {IntToStr(minutes / 1440), IntToStr((minutes / 60) % 24), IntToStr(minutes % 60)});
}

}  // namespace

void TPlayerSession::ProcessBalance(const ClientRequest&) {
  const std::string player = Player();
  if (player.empty()) return;
  Currency bal = 0, bal2 = 0;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    bal = a->Balance();
    bal2 = a->Balance2();
  }
  const Currency in = RingChipsInPlay(player, true), in2 = RingChipsInPlay(player, false);
  ClientPacket p;
  p.AddPair("Command", "\"Balance\"");
  p.AddPair("Available", FormatAmount(bal));
  p.AddPair("Available2", FormatAmount(bal2));
  p.AddPair("InPlay", FormatAmount(in));
  p.AddPair("InPlay2", FormatAmount(in2));
  p.AddPair("Total", FormatAmount(bal + in));
  p.AddPair("Total2", FormatAmount(bal2 + in2));
  SendPacket(p);
}

void TPlayerSession::ProcessBalanceReset(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty() || !GetAccount(player)) return;
  const bool primary = ParseYesNo(packet.Values("Primary"), true);
  const std::string dialog = Text(lkDialogMessage);
  auto answer = [&](const std::string& text) { SendMessage(dialog, text, "", ""); };
  if (!SysVar(primary ? vtAllowBalanceResets : vtAllowBalanceResets2).bValue())
    return answer(Text(lkBalanceResetsDisabled));
  if (SeatedAtRing(player, primary)) return answer(Text(lkBalanceResetsExitRing));
  for (const TTourneyPlace& t : TourneySide().TourneyPlaces(player)) {
    if (t.Primary != primary || t.BuyInAndFee <= 0) continue;
    if (t.Registered) return answer(Text(lkBalanceResetsUnregTrny));
    if (!t.SeatedTable.empty()) return answer(Text(lkBalanceResetsFinishTrny));
  }
  const TSysVar& startVar = SysVar(primary ? vtBalanceStarting : vtBalanceStarting2);
  const Currency starting = ParseAmount(startVar.sValue(), 0);
  const int interval = SysVar(primary ? vtBalanceReset : vtBalanceReset2).iValue();
  std::string result;
  {
    ZRHold<TAccountData> a = GetAccount(player);
    if (!a) return;
    const TDateTime last = TextToDateTime(primary ? a->LastReset() : a->LastReset2());
    if (Now() < last + interval / 1440.0) {
      result = IntervalText(Text(lkBalanceResetsRequests), interval);
    } else if (starting <= (primary ? a->Balance() : a->Balance2())) {
      result = FillPlaceholders(Text(lkBalanceResetsStarting), {FormatCurrency(primary, starting)});
    } else if (std::string closed = MoneyDoorError(); !closed.empty()) {
      result = std::move(closed);
    } else {
      {
        TMoneyStep step;
        const Currency change =
            primary ? a->SetBalance(starting, "Reset") : a->SetBalance2(starting, "Reset");
        if (primary)
          HouseAccounts().IncMasterBalance(-change, "Reset " + a->Player());
        else
          HouseAccounts().IncMasterBalance2(-change, "Reset " + a->Player());
        const std::string now = FormatDateTimeText(16, Now());
        if (primary)
          a->SetLastReset(now);
        else
          a->SetLastReset2(now);
        a->SaveAccount();
      }
      AccountsGUIQueue().QueueAdd("Ref", a->Player());
      LogData().AddEvent("Account", std::string(primary ? "Balance" : "Balance2") + " for " +
                                        a->Player() + " reset to " + startVar.sValue());
      result = FillPlaceholders(Text(lkBalanceResetsComplete), {FormatCurrency(primary, starting)});
    }
  }
  answer(result);
}

namespace {

// The first refusal of a transfer, or empty.
std::string CheckTransfer(const TPlayerSession& s, const std::string& recipient, Currency amount,
                          bool primary, TAccountData* from, TAccountData* to) {
  if (!TransfersAllowed(primary)) return s.Text(lkTransferDisabled);
  if (std::string closed = MoneyDoorError(); !closed.empty()) return closed;
  if (SameText(s.Player(), recipient)) return s.Text(lkTransferYourself);
  if (amount <= 0) return s.Text(lkTransferInvalid);
  if (!from) return FillPlaceholders(s.Text(lkTransferNoAccount), {s.Player()});
  if (!AccountChipsTransfer(*from, primary)) return s.Text(lkTransferDisabledAcct);
  if ((primary ? from->Balance() : from->Balance2()) < amount) return s.Text(lkTransferExceeds);
  if (!to) return FillPlaceholders(s.Text(lkTransferNoAccount), {recipient});
  if (!AccountChipsAccept(*to, primary))
    return FillPlaceholders(s.Text(lkTransferDisabledRecip), {recipient});
  Currency after;
  if (!AddCurrency(primary ? to->Balance() : to->Balance2(), amount, after) ||
      !InBalanceBound(after))
    return FillPlaceholders(s.Text(lkTransferRecipientLimit), {recipient});
  return {};
}

}  // namespace

void TPlayerSession::ProcessTransfer(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty()) return;
  const std::string action = packet.Values("Action");
  if (action != "Confirm" && action != "Finish") return;
  const bool primary = ParseYesNo(packet.Values("Primary"), true);
  const Currency amount = ParseAmount(packet.Values("Amount"), 0);
  const std::string recipient = packet.Values("Recipient");
  const std::string dialog = Text(lkDialogMessage);
  const std::string shown = FormatCurrency(primary, amount);
  const bool chips = ChipsMask(primary);
  std::string refusal, senderName, recipientName, prompt;
  {
    ZRHold<TAccountData> from = GetAccount(player);
    ZRHold<TAccountData> to = recipient.empty() ? ZRHold<TAccountData>() : GetAccount(recipient);
    refusal = CheckTransfer(*this, recipient, amount, primary, from.get(), to.get());
    if (refusal.empty()) {
      senderName = from->Player();
      recipientName = to->Player();
      if (action == "Confirm") {
        prompt = FillPlaceholders(
            Text(chips ? lkTransferPrompt : lkTransferPromptCur),
            {shown, recipient, SysVar(vtClientRealNames).bValue() ? to->RealName() : "",
             to->Location()});
      } else {
        // Both balances move under both accounts' locks, whole or not at all: two transfers
        // racing for one balance cannot overdraw it, nor two to one recipient take it past
        // the bound, and no credit can fail after its debit. One money step: a crash stores
        // both sides or neither.
        TMoneyStep step;
        switch (TAccountData::Transfer(*from, *to, primary, amount, "Transfer to " + recipientName,
                                       "Transfer from " + senderName)) {
          case trDone:
            from->SaveAccount();
            to->SaveAccount();
            break;
          case trShort:
            refusal = Text(lkTransferExceeds);
            break;
          case trRecipientLimit:
            refusal = FillPlaceholders(Text(lkTransferRecipientLimit), {recipient});
            break;
          case trNoAccount:
            refusal = FillPlaceholders(Text(lkTransferNoAccount), {recipient});
            break;
        }
      }
    }
  }
  if (action == "Confirm") {
    if (!refusal.empty()) return SendMessage(dialog, refusal, "", "");
    ClientPacket p;
    p.AddPair("Command", "\"Transfer\"");
    p.AddPair("Amount", FormatAmount(amount));
    p.AddPair("Primary", JSONString(YesNo(primary)));
    p.AddPair("Recipient", JSONString(recipient));
    p.AddPair("Message", JSONString(prompt));
    SendPacket(p);
    return;
  }
  if (!refusal.empty()) return SendMessage(dialog, refusal, "", "");
  std::string suffix;
  if (SysVar(vtSecondaryCurrency).bValue()) suffix = primary ? " (Primary)" : " (Secondary)";
  LogData().AddEvent(
      "Account", senderName + " transfers " + FormatAmount(amount) + " to " + recipient + suffix);
  SendPlayerMessage(recipientName,
                    FillPlaceholders(Text(chips ? lkTransferReceived : lkTransferReceivedCur),
                                     {senderName, shown}),
                    "", "");
  SendMessage(dialog, Text(lkTransferComplete), "", "");
}

void TPlayerSession::ProcessTransactions(const ClientRequest& packet) {
  const std::string player = Player();
  if (player.empty() || !GetAccount(player)) return;
  int days = StrToIntDef(packet.Values("Days"), 1);
  if (days < 1) days = 1;
  if (days > 10000) days = 10000;
  const TDateTime now = Now();
  std::string date, who, currency, change, balance, source;
  const int count =
      PlayerData().GetTransactions(FormatDateTimeText(19, now - days), FormatDateTimeText(19, now),
                                   player, true, date, who, currency, change, balance, source);
  if (count < 0) return SendMessage(Text(lkDialogMessage), kPlayerDataUnreadableText, "", "");
  ClientPacket p;
  p.AddPair("Command", "\"Transactions\"");
  p.AddPair("Count", IntToStr(count));
  p.AddPair("Date", date);
  p.AddPair("Currency", currency);
  p.AddPair("Change", change);
  p.AddPair("Balance", balance);
  p.AddPair("Source", source);
  SendPacket(p);
}

}  // namespace zr
