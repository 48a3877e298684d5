// The console's money and token commands: house balances, player balances with the
// opposite Master booking, totals and audit lines, permission and ticket tokens, and the
// transaction list. Every balance change and its house booking are one money step.
#include <map>

#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/BalanceBound.h"
#include "accounts/PData.h"
#include "admin/AdminCommandsInternal.h"
#include "admin/SettingsGrid.h"
#include "foundation/EventLog.h"
#include "foundation/Money.h"
#include "foundation/TextUtils.h"
#include "players/Lobby.h"

namespace zr {

namespace {

std::string Source(const TAdminSession& s) { return "Admin: " + s.UserName(); }

// ---- house ----

void HouseReply(TAdminSession& s, bool primary) {
  Currency master = 0, ring = 0, rake = 0, tourney = 0, fee = 0, player = 0;
  if (primary)
    HouseAccounts().GetAll(master, ring, rake, tourney, fee, player);
  else
    HouseAccounts().GetAll2(master, ring, rake, tourney, fee, player);
  TStringList p = GridPacket("HouseAction");
  auto add = [&](const char* name, Currency v) {
    AddGridLine(p, name, JSONString(ApplyCurrencyMask(FormatAmountThousands(v), primary)));
  };
  add("Master", master);
  add("Ring", ring);
  add("Rake", rake);
  add("Tourney", tourney);
  add("Fee", fee);
  add("House", master + ring + tourney + rake + fee);
  add("Players", player);
  s.SendPacket(p);
}

struct THouseRow {
  const char* name;
  THouseBalance primary, secondary;
};
constexpr THouseRow kHouseRows[] = {
    {"Master", hbMaster, hbMaster2},    {"Ring", hbRing, hbRing2}, {"Rake", hbRake, hbRake2},
    {"Tourney", hbTourney, hbTourney2}, {"Fee", hbFee, hbFee2},
};

// ---- tokens ----

// The command table checks the rights ("acctPermissions", "acctTickets") by action.
struct TTokenKind {
  bool ticket;
  const char* invalidAdd;  // before the quoted token
  const char* invalidSet;
  const char* field;  // request and packet field
  const char* command;
};
constexpr TTokenKind kPermissions{false, "Permission token ",
                                  "Permission token is invalid: ", "Permission",
                                  "AccountsPermission"};
constexpr TTokenKind kTickets{true, "Ticket token ", "Ticket token is invalid: ", "Ticket",
                              "AccountsTicket"};

// The invalid tokens of a comma list as reply lines (empty when all are valid).
std::string InvalidTokens(const TTokenKind& k, const std::string& text, bool set) {
  std::string lines;
  for (const std::string& raw : SplitString(text, ',')) {
    const std::string token = Trim(raw);
    if (token.empty() || ValidToken(token, false)) continue;
    AddReplyLine(lines, set ? k.invalidSet + raw
                            : std::string(k.invalidAdd) + "\"" + token +
                                  "\" is invalid (15 alphanumeric characters max)");
  }
  return lines;
}

void TokenCommand(TAdminSession& s, const TStringList& p, const TTokenKind& k) {
  const std::string action = p.Values("Action");
  const std::string text = p.Values(k.field);
  const TStringList names = ParseJSONArray(p.Values("Accounts"));
  if (action == "Find") {
    if (text.empty()) return;
    TStringList found;
    for (const std::string& key : TStringList(AccountList().GetKeyList())) {
      ZRHold<TAccountData> acct = key.empty() ? ZRHold<TAccountData>() : GetAccount(key);
      if (!acct || !s.CanReadAcct(acct->Creator())) continue;
      if (k.ticket ? acct->HasTicket(text) > 0 : acct->HasPermission(text))
        found.Add(acct->Player());
    }
    TStringList packet = GridPacket(k.command);
    AddGridLine(packet, "Action", JSONString("Find"));
    AddGridLine(packet, k.field, JSONString(text));
    AddGridLine(packet, "Accounts", JSONArray(found, true));
    s.SendPacket(packet);
    return;
  }
  const bool add = action == "Add", set = action == "Set";
  const bool removeOne = k.ticket ? action == "RemoveOne" : action == "Remove";
  const bool removeAll = k.ticket && action == "RemoveAll";
  if (!add && !set && !removeOne && !removeAll) return;
  // A ticket pays a tournament's entry: granting or taking one moves money's worth.
  if (k.ticket)
    if (std::string closed = MoneyDoorError(); !closed.empty()) {
      s.AdminMessage(closed);
      return;
    }
  if (std::string closed = AccountDoorError(); !closed.empty()) {
    s.AdminMessage(closed);
    return;
  }
  if (!set && text.empty()) return;
  if (add || set) {
    const std::string invalid = InvalidTokens(k, text, set);
    if (!invalid.empty()) {
      s.AdminMessage(invalid);
      return;
    }
  }
  const std::string source = Source(s);
  const std::string token = Trim(text);
  std::string reply;
  int count = 0, removed = 0;
  AccountsGUIQueue().QueueAdd("Pause", "*");
  for (const std::string& name : names) {
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct) continue;
    const std::string player = acct->Player();
    if (!s.CanWriteAcct(acct->Creator())) {
      AddReplyLine(reply, "NonCreator write accessed denied: " + player);
      continue;
    }
    bool changed = false;
    if (add) {
      for (const std::string& raw : SplitString(text, ',')) {
        const std::string t = Trim(raw);
        if (t.empty()) continue;
        changed =
            (k.ticket ? acct->AddTicket(t, source) : acct->AddPermission(t, source)) || changed;
      }
    } else if (set) {
      const std::string before = k.ticket ? acct->Tickets() : acct->Permissions();
      if (k.ticket)
        acct->SetTickets(text);
      else
        acct->SetPermissions(text);
      changed = before != (k.ticket ? acct->Tickets() : acct->Permissions());
    } else {
      int n = 0;
      while (k.ticket ? acct->DeleteTicket(token, source) : acct->DeletePermission(token, source)) {
        ++n;
        if (removeOne) break;
      }
      removed += n;
      changed = n > 0;
    }
    if (changed) ++count;
    if (changed || set) {
      acct->SaveAccount();
      AccountsGUIQueue().QueueAdd("Ref", player);
      if (!k.ticket) SendPermissions(player, acct->Permissions());
    }
  }
  AccountsGUIQueue().QueueAdd("Resume", "*");
  AddReplyLine(reply, "Accounts affected: " + std::to_string(count) + " of " +
                          std::to_string(names.Count()));
  if (removeOne || removeAll) {
    if (k.ticket) AddReplyLine(reply, "Total tickets removed: " + std::to_string(removed));
  }
  s.AdminMessage(reply);
}

}  // namespace

void CmdHouseAction(TAdminSession& s, const TStringList& p) {
  const std::string action = p.Values("Action");
  const std::string amountText = p.Values("Amount");
  Currency parsed = 0;
  if (!TryParseAmount(amountText, parsed)) {
    s.AdminMessage("Amount is invalid: " + amountText);
    return;
  }
  const Currency amount = ParseAmount(amountText, 0);
  const bool primary = p.Values("Primary") != "No";
  const std::string source = Source(s);
  for (const THouseRow& row : kHouseRows) {
    const THouseBalance b = primary ? row.primary : row.secondary;
    const std::string name = row.name;
    const bool set = action == "Set" + name + "Balance";
    const bool inc = action == "Inc" + name + "Balance";
    if (set || inc || action == "Dec" + name + "Balance") {
      if (std::string closed = MoneyDoorError(); !closed.empty()) {
        s.AdminMessage(closed);
        return;
      }
      const std::string bound = set ? (InBalanceBound(amount) ? "" : BalanceBoundError())
                                    : HouseChangeError(b, inc ? amount : -amount);
      if (!bound.empty()) {
        s.AdminMessage(bound);
        return;
      }
    }
    if (inc)
      HouseAccounts().IncBalance(b, amount, source);
    else if (action == "Dec" + name + "Balance")
      HouseAccounts().IncBalance(b, -amount, source);
    else if (set)
      HouseAccounts().SetBalance(b, amount, source);
    else
      continue;
    HouseReply(s, primary);
    return;
  }
  if (action == "UpdateBalances") {
    HouseReply(s, primary);
    return;
  }
  if (action == "LogBalances") {
    Currency master = 0, ring = 0, rake = 0, tourney = 0, fee = 0, player = 0;
    if (primary)
      HouseAccounts().GetAll(master, ring, rake, tourney, fee, player);
    else
      HouseAccounts().GetAll2(master, ring, rake, tourney, fee, player);
    const std::string x = primary ? "" : "2";
    LogData().AddEvent("Audit", "Master" + x + " Account balance is " + FormatAmount(master));
    LogData().AddEvent("Audit", "Ring" + x + " Account balance is " + FormatAmount(ring));
    LogData().AddEvent("Audit", "Rake" + x + " Account balance is " + FormatAmount(rake));
    LogData().AddEvent("Audit", "Tourney" + x + " Account balance is " + FormatAmount(tourney));
    LogData().AddEvent("Audit", "Entry Fee" + x + " Account balance is " + FormatAmount(fee));
    LogData().AddEvent("Audit", "Total House" + x + " balance is " +
                                    FormatAmount(master + ring + tourney + rake + fee));
    LogData().AddEvent("Audit", "Total Player" + x + " balance is " + FormatAmount(player));
    s.AdminMessage(std::string(primary ? "Primary" : "Secondary") +
                   " house balances recorded to event log");
    return;
  }
  s.AdminMessage("Unknown House Action: " + action);
}

void CmdAccountsBalance(TAdminSession& s, const TStringList& p) {
  const bool primary = p.Values("Primary") != "No";
  const std::string key = primary ? "acctBalance" : "acctBalance2";
  if (!s.AdminWrite(key)) {
    s.AdminMessage("You do not have write access to this feature (" + key + ")");
    return;
  }
  const std::string action = p.Values("Action");
  const std::string amountText = p.Values("Amount");
  Currency parsed = 0;
  const bool number = TryParseAmount(amountText, parsed);
  const Currency amount = ParseAmount(amountText, 0);
  // A credit or debit of nothing or less would book money on the house with no player
  // paying it.
  const bool change =
      action == "Inc" || action == "DecAllow" || action == "DecZero" || action == "DecSkip";
  if (!number || (change && amount <= 0)) {
    s.AdminMessage("Amount is invalid: " + amountText);
    return;
  }
  if (std::string closed = MoneyDoorError(); !closed.empty()) {
    s.AdminMessage(closed);
    return;
  }
  const std::string source = Source(s);
  std::string reply;
  int count = 0;
  AccountsGUIQueue().QueueAdd("Pause", "*");
  for (const std::string& name : ParseJSONArray(p.Values("Accounts"))) {
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct) {
      AddReplyLine(reply, "Unknown account: " + name);
      continue;
    }
    if (!s.CanWriteAcct(acct->Creator())) {
      AddReplyLine(reply, "NonCreator write access denied for: " + name);
      continue;
    }
    if (action != "Set" && !change) continue;
    const std::string house = source + ", Player: " + acct->Player();
    {
      TMoneyStep step;  // the account and the Master row are stored together
      THouseAccounts& h = HouseAccounts();
      const TAllowNegative mode = action == "DecAllow"  ? negAllow
                                  : action == "DecZero" ? negZero
                                                        : negSkip;
      const Currency before = primary ? acct->Balance() : acct->Balance2();
      Currency net = amount;
      bool fits = true;
      if (action == "Set")
        fits = !__builtin_sub_overflow(amount, before, &net);
      else if (action != "Inc")
        net = -DebitAmount(before, amount, mode);
      const std::string bound = fits
                                    ? PlayerChangeError(before, net, primary ? hbMaster : hbMaster2)
                                    : BalanceBoundError();
      if (!bound.empty()) {
        AddReplyLine(reply, bound + ": " + name);
        continue;
      }
      if (action == "Set") {
        const Currency net =
            primary ? acct->SetBalance(amount, source) : acct->SetBalance2(amount, source);
        primary ? h.IncMasterBalance(-net, house) : h.IncMasterBalance2(-net, house);
      } else if (action == "Inc") {
        primary ? acct->IncBalance(amount, source) : acct->IncBalance2(amount, source);
        primary ? h.IncMasterBalance(-amount, house) : h.IncMasterBalance2(-amount, house);
      } else {
        const Currency taken = primary ? acct->DecBalance(amount, source, mode)
                                       : acct->DecBalance2(amount, source, mode);
        primary ? h.IncMasterBalance(taken, house) : h.IncMasterBalance2(taken, house);
      }
      acct->SaveAccount();
    }
    ++count;
  }
  AccountsGUIQueue().QueueAdd("Resume", "*");
  AddReplyLine(reply, "Accounts updated: " + std::to_string(count));
  s.AdminMessage(reply);
}

void CmdAccountsCalcTotal(TAdminSession& s, const TStringList& p) {
  int count = 0;
  Currency total = 0, total2 = 0;
  for (const std::string& name : ParseJSONArray(p.Values("Accounts"))) {
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct || !s.CanReadAcct(acct->Creator())) continue;
    ++count;
    total += acct->Balance();
    total2 += acct->Balance2();
  }
  std::string reply = "Selected players: " + std::to_string(count);
  AddReplyLine(reply,
               "Primary balance total: " +
                   (s.AdminRead("acctBalance") ? FormatAmount(total) : "(no access rights)"));
  AddReplyLine(reply,
               "Secondary balance total: " +
                   (s.AdminRead("acctBalance2") ? FormatAmount(total2) : "(no access rights)"));
  s.AdminMessage(reply);
}

void CmdAccountsLogBalance(TAdminSession& s, const TStringList& p) {
  const bool read1 = s.AdminRead("acctBalance"), read2 = s.AdminRead("acctBalance2");
  if (!read1 && !read2) {
    s.AdminMessage("You do not have access to account balances");
    return;
  }
  int count = 0;
  std::string last;
  for (const std::string& name : ParseJSONArray(p.Values("Accounts"))) {
    ZRHold<TAccountData> acct = GetAccount(name);
    if (!acct || !s.CanReadAcct(acct->Creator())) continue;
    const std::string player = acct->Player();
    if (read1)
      LogData().AddEvent("Audit",
                         "Balance for player " + player + " is " + FormatAmount(acct->Balance()));
    if (read2)
      LogData().AddEvent("Audit",
                         "Balance2 for player " + player + " is " + FormatAmount(acct->Balance2()));
    last = player;
    ++count;
  }
  s.AdminMessage("Balance recorded to event log for " +
                 (count == 1 ? last : std::to_string(count) + " selected players"));
}

void CmdAccountsPermission(TAdminSession& s, const TStringList& p) {
  TokenCommand(s, p, kPermissions);
}
void CmdAccountsTicket(TAdminSession& s, const TStringList& p) { TokenCommand(s, p, kTickets); }

void CmdAccountsTransactions(TAdminSession& s, const TStringList& p) {
  TStringList cols[6];
  if (s.AdminRead("acctTransactionsButton")) {
    std::string raw[6];
    // A read that cannot finish is said, and the grid gets the empty list of a refusal.
    if (PlayerData().GetTransactions(p.Values("DateStart"), p.Values("DateEnd"), p.Values("Player"),
                                     false, raw[0], raw[1], raw[2], raw[3], raw[4], raw[5]) < 0)
      s.AdminMessage(kPlayerDataUnreadableText);
    TStringList all[6];
    for (int c = 0; c < 6; ++c) all[c] = ParseJSONArray(raw[c]);
    // Only rows of accounts this administrator may read (a deleted account's rows need
    // the right to read every creator's accounts).
    std::map<std::string, bool, TextLess> readable;
    for (int i = 0; i < all[1].Count(); ++i) {
      const std::string& player = all[1][i];
      auto it = readable.find(player);
      if (it == readable.end()) {
        ZRHold<TAccountData> acct = GetAccount(player);
        it = readable.emplace(player, s.CanReadAcct(acct ? acct->Creator() : std::string("\x01")))
                 .first;
      }
      if (!it->second) continue;
      for (int c = 0; c < 6; ++c) cols[c].Add(i < all[c].Count() ? all[c][i] : std::string());
    }
  } else {
    s.AdminMessage("You do not have read access to the Transactions feature");
  }
  static const char* kNames[6] = {"Date", "Player", "Currency", "Change", "Balance", "Source"};
  TStringList packet = GridPacket("AccountsTransactions");
  AddGridLine(packet, "Count", std::to_string(cols[1].Count()));
  for (int c = 0; c < 6; ++c) AddGridLine(packet, kNames[c], JSONArray(cols[c], true));
  s.SendPacket(packet);
}

}  // namespace zr
