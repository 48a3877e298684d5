#include "api/APIAccounts.h"

#include "accounts/AccountHooks.h"
#include "accounts/AccountSettings.h"
#include "accounts/Accounts.h"
#include "accounts/AccountsStore.h"
#include "accounts/BalanceBound.h"
#include "accounts/NewAccount.h"
#include "accounts/PData.h"
#include "api/APIDispatch.h"
#include "api/APIHost.h"
#include "api/Callbacks.h"
#include "cards/PRNG.h"
#include "foundation/EventLog.h"
#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "ring/RingGames.h"
#include "tournaments/Tournaments.h"

namespace zr {

namespace {

using Reply = std::string;

// The Source of money and token changes: "API", or "API: " + Log when DBTransAPILog is on.
std::string LogRemark(const TStringList& params) {
  if (!SysVar(vtDBTransAPILog).bValue()) return {};
  return Trim(APIParam(params, "Log"));
}
std::string SourceText(const TStringList& params) {
  const std::string remark = LogRemark(params);
  return remark.empty() ? std::string("API") : "API: " + remark;
}

// Takes every API row the request names (Player too when withPlayer); marks them edited.
void TakeParams(const TStringList& params, TAcctSettings& st, bool withPlayer) {
  for (const auto& [name, row] : st.APIList.Items) {
    if (!withPlayer && SameText(name, "Player")) continue;
    if (row == &st.RingChips || row == &st.RingChips2 || row == &st.RegChips ||
        row == &st.RegChips2 || row == &st.SessionID || row == &st.LoggedIn)
      continue;  // run-time values: never written
    if (!HasAPIParam(params, name)) continue;
    row->Value = APIParam(params, name);
    row->canEdit = true;
  }
  st.BlankFreeText();
}

// A valid amount above zero, or 0.
Currency PositiveAmount(const TStringList& params) {
  Currency amount = 0;
  if (!TryParseAmount(APIParam(params, "Amount"), amount) || amount <= 0) return 0;
  return amount;
}

void IncBalance(const TStringList& params, const std::string& caller, bool json, Reply& reply,
                bool primary) {
  const Currency amount = PositiveAmount(params);
  if (amount <= 0) {
    reply = APIError(json, "Invalid Amount");
    return;
  }
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown account");
    return;
  }
  if (std::string closed = MoneyDoorError(); !closed.empty()) {
    reply = APIError(json, closed);
    return;
  }
  const std::string house = "API " + acct->Player();
  Currency balance = 0;
  {
    TMoneyStep step;  // the account and the Master row are stored together
    const std::string bound = PlayerChangeError(primary ? acct->Balance() : acct->Balance2(),
                                                amount, primary ? hbMaster : hbMaster2);
    if (!bound.empty()) {
      reply = APIError(json, bound);
      return;
    }
    if (primary) {
      acct->IncBalance(amount, SourceText(params));
      HouseAccounts().IncMasterBalance(-amount, house);
      balance = acct->Balance();
    } else {
      acct->IncBalance2(amount, SourceText(params));
      HouseAccounts().IncMasterBalance2(-amount, house);
      balance = acct->Balance2();
    }
    acct->SaveAccount();
  }
  TStringList fields;
  APIAddField(primary ? "Balance" : "Balance2", FormatAmount(balance), false, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void DecBalance(const TStringList& params, const std::string& caller, bool json, Reply& reply,
                bool primary) {
  const Currency amount = PositiveAmount(params);
  if (amount <= 0) {
    reply = APIError(json, "Invalid Amount");
    return;
  }
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown account");
    return;
  }
  if (std::string closed = MoneyDoorError(); !closed.empty()) {
    reply = APIError(json, closed);
    return;
  }
  const std::string negative =
      HasAPIParam(params, "Negative") ? LowerCase(APIParam(params, "Negative")) : "allow";
  TAllowNegative mode;
  if (negative == "allow")
    mode = negAllow;
  else if (negative == "zero")
    mode = negZero;
  else if (negative == "skip")
    mode = negSkip;
  else {
    reply = APIError(json, "Invalid Negative");
    return;
  }
  const std::string house = "API " + acct->Player();
  Currency taken = 0, balance = 0;
  {
    TMoneyStep step;
    const Currency before = primary ? acct->Balance() : acct->Balance2();
    const std::string bound = PlayerChangeError(before, -DebitAmount(before, amount, mode),
                                                primary ? hbMaster : hbMaster2);
    if (!bound.empty()) {
      reply = APIError(json, bound);
      return;
    }
    if (primary) {
      taken = acct->DecBalance(amount, SourceText(params), mode);
      if (taken > 0) HouseAccounts().IncMasterBalance(taken, house);
      balance = acct->Balance();
    } else {
      taken = acct->DecBalance2(amount, SourceText(params), mode);
      if (taken > 0) HouseAccounts().IncMasterBalance2(taken, house);
      balance = acct->Balance2();
    }
    acct->SaveAccount();
  }
  TStringList fields;
  APIAddField("Amount", FormatAmount(taken), false, fields);
  APIAddField(primary ? "Balance" : "Balance2", FormatAmount(balance), false, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

bool QuoteRow(const TAcctProp& row) { return row.isStr(); }

// A given hash must have the stored form; its 64 hash digits are stored upper-cased (the
// login compares them exactly) and its salt as sent, since the salt is hashed as text.
bool AcceptHash(TAcctSettings& st) {
  const std::string sent = st.PasswordHash.Value;
  if (!st.HashOK()) return false;
  st.PasswordHash.Value = sent.substr(0, 9) + AsciiUpper(sent.substr(9));
  return true;
}

// Token commands share their checks; kind is "Permission" or "Ticket".
void TokenCommand(const TStringList& params, const std::string& caller, bool json, Reply& reply,
                  bool ticket) {
  const char* kind = ticket ? "Ticket" : "Permission";
  const std::string token = Trim(APIParam(params, kind));
  if (token.empty()) {
    reply = APIError(json, std::string("No ") + kind + " specified");
    return;
  }
  const std::string action = LowerCase(Trim(APIParam(params, "Action")));
  if (action.empty()) {
    reply = APIError(json, "No Action specified");
    return;
  }
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown Player specified");
    return;
  }
  // From here on refusals are logged calls too.
  auto refuse = [&](const std::string& text) {
    reply = APIError(json, text);
    LogAPICall(params, caller);
  };
  const std::string source = ticket ? SourceText(params) : std::string("API");
  const int held =
      ticket ? acct->HasTicket(token) : (acct->HasPermission(token) && token[0] != '-' ? 1 : 0);
  // A ticket pays a tournament's entry: granting or taking one moves money's worth.
  if (ticket && (action == "add" || action == "remove"))
    if (std::string closed = MoneyDoorError(); !closed.empty()) return refuse(closed);
  if (action == "add" || action == "remove")
    if (std::string closed = AccountDoorError(); !closed.empty()) return refuse(closed);
  if (action == "add") {
    if (!ValidToken(token, false)) return refuse(std::string(kind) + " is invalid");
    if (held > 0 && !(ticket && SysVar(vtAllowDupeTickets).bValue()))
      return refuse(std::string(kind) + " already assigned");
    const bool ok = ticket ? acct->AddTicket(token, source) : acct->AddPermission(token, source);
    if (!ok) return refuse(std::string(kind) + " already assigned");
  } else if (action == "remove") {
    if (held <= 0) return refuse(std::string(kind) + " not found");
    const bool ok =
        ticket ? acct->DeleteTicket(token, source) : acct->DeletePermission(token, source);
    if (!ok) return refuse(std::string(kind) + " not found");
  } else if (action == "query") {
    TStringList fields;
    APIAddField("Query", held > 0 ? "Yes" : "No", json, fields);
    if (ticket) APIAddField("Count", IntToStr(held), false, fields);
    reply = APIOk(json, fields);
    LogAPICall(params, caller);
    return;
  } else {
    return refuse("Action parameter is invalid");
  }
  acct->SaveAccount();
  AccountsGUIQueue().QueueAdd("Ref", acct->Player());
  reply = APIOk(json);
  LogAPICall(params, caller);
}

}  // namespace

void APIAccountsAdd(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  TAcctSettings st;
  TakeParams(params, st, true);
  st.Player.Value = Trim(st.Player.Value);
  if (!st.Password.Value.empty()) {
    st.PasswordToHash();
  } else if (!AcceptHash(st)) {
    reply = APIError(json, "No password (or invalid hash) specified");
    return;
  }
  const std::string dupe = LowerCase(APIParam(params, "AllowDupeEmail"));
  const bool checkDupe = dupe == "yes"  ? false
                         : dupe == "no" ? true
                                        : !SysVar(vtAllowDupeEmails).bValue();
  std::string error = st.Validate1(true, checkDupe);
  if (error.empty()) error = st.Validate2();
  if (error.empty()) error = BalanceRowsError(st, nullptr, true);
  if (error.empty()) error = AccountDoorError();
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  const std::string player = st.Player.Value;
  auto created = std::make_shared<TAccountData>(player);
  if (!AddNewAccount(player, created)) {
    reply = APIError(json, "Account already exists");
    return;
  }
  ZRHold<TAccountData> acct = AccountList().GetKey<TAccountData>(player);
  if (!acct) {
    reply = APIError(json, "Account already exists");
    return;
  }
  PlayerData().DeleteTransactions(player);
  // The balance rows go through the balance operations: the starting money leaves Master.
  st.SaveTo(*acct, true, "API", LogRemark(params));
  acct->SaveAccount();
  AccountsGUIQueue().QueueAdd("Add", player);
  if (SysVar(vtCallbackEnable).bValue() && SysVar(vtCallbackNewAccount).bValue())
    CallbackManager().QueueAdd({{"Event", "NewAccount"}, {"Player", player}, {"Source", "API"}});
  TStringList fields;
  APIAddField("Balance", FormatAmount(acct->Balance()), false, fields);
  APIAddField("Balance2", FormatAmount(acct->Balance2()), false, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIAccountsEdit(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Account not found");
    return;
  }
  TAcctSettings st;
  st.LoadFrom(*acct, false);
  for (const auto& [name, row] : st.APIList.Items) row->canEdit = false;
  TakeParams(params, st, false);
  if (!st.Password.Value.empty()) {
    st.PasswordToHash();
    st.PasswordHash.canEdit = true;
  } else if (!AcceptHash(st)) {
    reply = APIError(json, "Invalid password hash");
    return;
  }
  std::string error = st.Validate1(false, false);
  if (error.empty()) error = st.Validate2();
  if (error.empty()) error = BalanceRowsError(st, acct.get(), false);
  if (error.empty()) error = AccountDoorError();
  if (!error.empty()) {
    reply = APIError(json, error);
    return;
  }
  const std::string player = acct->Player();
  LogData().AddEvent("Account", player + " edited (*API*)");
  st.SaveTo(*acct, false, "API", LogRemark(params));
  acct->SaveAccount();
  AccountsGUIQueue().QueueAdd("Ref", player);
  reply = APIOk(json);
  LogAPICall(params, caller);
}

void APIAccountsGet(const TStringList& params, const std::string& caller, bool json, Reply& reply) {
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown account");
    return;
  }
  TAcctSettings st;
  // Every field is asked for, the run-time ones (chips in play, session) included.
  for (const auto& [name, row] : st.APIList.Items) row->apiInclude = true;
  st.LoadFrom(*acct, true);
  TStringList fields;
  for (const auto& [name, row] : st.APIList.Items) {
    // Neither the password nor its hash ever leaves the server.
    if (row == &st.Password || row == &st.PasswordHash) continue;
    APIAddField(name, row->Value, json && QuoteRow(*row), fields);
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIAccountsList(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  const std::string chosen = APIParam(params, "Fields");
  TAcctSettings names;
  std::vector<std::string> wanted;
  for (const auto& [name, row] : names.APIList.Items)
    if (row != &names.Password && row != &names.PasswordHash && APIFieldChosen(chosen, name))
      wanted.push_back(name);
  const std::string players = "," + LowerCase(APIParam(params, "Players")) + ",";
  const bool filter = !wanted.empty() && Trim(APIParam(params, "Players")) != "";
  std::vector<std::string> acc(wanted.size());
  TStringList lines;
  int count = 0;
  for (const std::string& key : TStringList(AccountList().GetKeyList())) {
    if (key.empty()) continue;
    if (filter && players.find("," + LowerCase(key) + ",") == std::string::npos) continue;
    if (wanted.empty()) {
      ++count;
      continue;
    }
    ZRHold<TAccountData> acct = GetAccount(key);
    if (!acct) continue;
    ++count;
    TAcctSettings st;
    for (const std::string& name : wanted) st.APIList.Find(name)->apiInclude = true;
    st.LoadFrom(*acct, true);
    for (size_t i = 0; i < wanted.size(); ++i) {
      TAcctProp* row = st.APIList.Find(wanted[i]);
      APIListValue(json, wanted[i], count, row->Value, QuoteRow(*row), acc[i], lines);
    }
  }
  reply = APIOk(json, APIListFields(json, "Accounts", count, wanted, acc, lines));
  LogAPICall(params, caller);
}

void APIAccountsIncBalance(const TStringList& p, const std::string& c, bool j, Reply& r) {
  IncBalance(p, c, j, r, true);
}
void APIAccountsIncBalance2(const TStringList& p, const std::string& c, bool j, Reply& r) {
  IncBalance(p, c, j, r, false);
}
void APIAccountsDecBalance(const TStringList& p, const std::string& c, bool j, Reply& r) {
  DecBalance(p, c, j, r, true);
}
void APIAccountsDecBalance2(const TStringList& p, const std::string& c, bool j, Reply& r) {
  DecBalance(p, c, j, r, false);
}

void APIAccountsDelete(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  std::string player = APIParam(params, "Player");
  if (ZRHold<TAccountData> acct = GetAccount(player)) player = acct->Player();
  static constexpr TStateRefusal kRefusals[] = {
      {StateBits(daLoggedIn), "Player currently logged in"},
      {StateBits(daSeated), "Player currently seated at one or more tables"},
      {StateBits(daNotFound), "Unknown account"},
      {StateBits(daNotSaved), kMoneyNotSavedText},
  };
  if (APIRefused(DeleteAccount(player, "API"), kRefusals, json, reply)) return;
  reply = APIOk(json);
  LogAPICall(params, caller);
}

void APIAccountsPassword(const TStringList& params, const std::string& caller, bool json,
                         Reply& reply) {
  if (!HasAPIParam(params, "PW")) {
    reply = APIError(json, "Missing PW parameter");
    return;
  }
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown player");
    return;
  }
  TStringList fields;
  APIAddField("Verified",
              PasswordMatches(acct->PasswordHash(), APIParam(params, "PW")) ? "Yes" : "No", json,
              fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIAccountsPermission(const TStringList& p, const std::string& c, bool j, Reply& r) {
  TokenCommand(p, c, j, r, false);
}
void APIAccountsTicket(const TStringList& p, const std::string& c, bool j, Reply& r) {
  TokenCommand(p, c, j, r, true);
}

void APIAccountsSearch(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown player");
    return;
  }
  const std::string player = acct->Player();
  struct TList {
    const char* name;
    bool quote;
    std::vector<std::string> values;
  };
  TList ringWait{"RingWaitName", true, {}}, ringPlay{"RingPlayName", true, {}},
      ringChips{"RingPlayChips", false, {}}, regName{"TrnyRegName", true, {}},
      regChips{"TrnyRegChips", false, {}}, playName{"TrnyPlayName", true, {}},
      playTable{"TrnyPlayTable", false, {}};
  for (const std::string& key : TStringList(RingGameList().GetKeyList())) {
    ZRHold<TRingGame> t = key.empty() ? ZRHold<TRingGame>() : RingGameList().GetKey<TRingGame>(key);
    if (!t) continue;
    if (t->WaitPosition(player) > 0) ringWait.values.push_back(t->GameID());
    const int seat = t->PlayerToSeat(player);
    if (seat > 0) {
      Currency chips = 0;
      {
        ReadGuard g(t->Lock());
        chips = t->SeatChips(seat);
      }
      ringPlay.values.push_back(t->GameID());
      ringChips.values.push_back(FormatAmount(chips));
    }
  }
  for (const std::string& key : TStringList(TournamentList().GetKeyList())) {
    ZRHold<TTournament> t =
        key.empty() ? ZRHold<TTournament>() : TournamentList().GetKey<TTournament>(key);
    if (!t) continue;
    const std::string name = t->GameID();
    const Currency price = t->BuyIn() + t->EntryFee();
    ReadGuard g(t->Lock());
    const int w = t->Waiting.IndexOfName(player);
    if (w >= 0) {
      // "Yes|lang": paid in money; "No|lang": by ticket.
      const bool money = t->Waiting.ValueFromIndex(w).rfind("Yes", 0) == 0;
      regName.values.push_back(name);
      regChips.values.push_back(FormatAmount(money ? price : 0));
    }
    for (const auto& p : t->PlayerList)
      if (p && SameText(p->Player, player)) {
        playName.values.push_back(name);
        playTable.values.push_back(IntToStr(p->TableNum));
        break;
      }
  }
  TStringList fields;
  APIAddField("Player", player, json, fields);
  APIAddField("LoggedIn", acct->LoggedIn() ? "Yes" : "No", json, fields);
  APIAddField("RingWaitCount", IntToStr(static_cast<int>(ringWait.values.size())), false, fields);
  APIAddField("RingPlayCount", IntToStr(static_cast<int>(ringPlay.values.size())), false, fields);
  APIAddField("TrnyRegCount", IntToStr(static_cast<int>(regName.values.size())), false, fields);
  APIAddField("TrnyPlayCount", IntToStr(static_cast<int>(playName.values.size())), false, fields);
  // Text: the numbered lines per table in walking order; JSON: one array per list.
  auto emit = [&](std::initializer_list<const TList*> group) {
    if (json) {
      for (const TList* l : group) {
        std::string acc;
        for (size_t i = 0; i < l->values.size(); ++i)
          APIListValue(true, l->name, static_cast<int>(i + 1), l->values[i], l->quote, acc, fields);
        APIListEnd(true, l->name, acc, fields);
      }
      return;
    }
    const size_t n = (*group.begin())->values.size();
    for (size_t i = 0; i < n; ++i)
      for (const TList* l : group)
        fields.Add(std::string(l->name) + IntToStr(static_cast<int>(i + 1)) + "=" + l->values[i]);
  };
  emit({&ringWait});
  emit({&ringPlay, &ringChips});
  emit({&regName, &regChips});
  emit({&playName, &playTable});
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIAccountsNotes(const TStringList& params, const std::string& caller, bool json,
                      Reply& reply) {
  const std::string action = LowerCase(Trim(APIParam(params, "Action")));
  if (action.empty()) {
    reply = APIError(json, "No Action specified");
    return;
  }
  const bool writes = action == "set" || action == "add";
  if (writes && !HasAPIParam(params, "Encrypted")) {
    reply = APIError(json, "Missing Encrypted parameter");
    return;
  }
  const bool stored = LowerCase(APIParam(params, "Encrypted")) == "yes";
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown account in Player parameter");
    return;
  }
  const std::string player = acct->Player();
  // From here on every outcome is a logged call.
  auto finish = [&](std::string text) {
    reply = std::move(text);
    LogAPICall(params, caller);
  };
  if (action == "get") {
    TStringList subject, color, chat, note, labels;
    const int count = PlayerData().GetNotesAPI(player, subject, color, chat, note, labels);
    if (count < 0) return finish(APIError(json, kPlayerDataUnreadableText));
    if (labels.Count() > 0) labels.Delete(0);  // the stored list's leading empty entry
    TStringList fields;
    APIAddField("Player", player, json, fields);
    APIAddField("Count", IntToStr(count), false, fields);
    APIAddField("Encrypted", "Yes", json, fields);
    std::string acc;
    for (int i = 0; i < labels.Count(); ++i)
      APIListValue(json, "Label", i + 1, labels[i], true, acc, fields);
    APIListEnd(json, "Label", acc, fields);
    if (json) {
      fields.Add("Subject=" + JSONArray(subject, true));
      fields.Add("Color=" + JSONArray(color, true));
      fields.Add("Chat=" + JSONArray(chat, true));
      fields.Add("Note=" + JSONArray(note, true));
    } else {
      for (int i = 0; i < count; ++i) {
        const std::string n = IntToStr(i + 1);
        auto at = [i](const TStringList& l) { return i < l.Count() ? l[i] : std::string(); };
        fields.Add("Subject" + n + "=" + at(subject));
        fields.Add("Color" + n + "=" + at(color));
        fields.Add("Chat" + n + "=" + at(chat));
        fields.Add("Note" + n + "=" + at(note));
      }
    }
    return finish(APIOk(json, fields));
  }
  if (!writes) return finish(APIError(json, "Action parameter is invalid"));
  const TStringList data = ParseJSONObject(APIParam(params, "Data"), true);
  if (!SameText(ParseJSONObject(APIParam(params, "Data")).Values("Player"), player))
    return finish(APIError(json, "Player name mismatch in Data parameter"));
  const int count = StrToIntDef(ParseJSONObject(APIParam(params, "Data")).Values("Count"), -1);
  const TStringList labels = ParseJSONArray(data.Values("Label"));
  const TStringList subject = ParseJSONArray(data.Values("Subject"));
  const TStringList color = ParseJSONArray(data.Values("Color"));
  const TStringList chat = ParseJSONArray(data.Values("Chat"));
  const TStringList note = ParseJSONArray(data.Values("Note"));
  if (count < 0 || subject.Count() != count || color.Count() != count || chat.Count() != count ||
      note.Count() != count)
    return finish(APIError(json, "Array count mismatch in Data parameter"));
  if (std::string closed = PlayerData().DoorError(); !closed.empty())
    return finish(APIError(json, closed));
  if (action == "set") PlayerData().DeleteNotes(player, false);
  // Label items are names, never a stored form: saved as the list, whatever Encrypted says.
  if (labels.Count() > 0)
    PlayerData().SaveNote(player, kLabelsSubject, "0", "Yes", LabelsNote(labels), true);
  for (int i = 0; i < count; ++i)
    PlayerData().SaveNote(player, subject[i], color[i], chat[i], note[i], !stored);
  finish(APIOk(json));
}

void APIAccountsSessionKey(const TStringList& params, const std::string& caller, bool json,
                           Reply& reply) {
  ZRHold<TAccountData> acct = GetAccount(APIParam(params, "Player"));
  if (!acct) {
    reply = APIError(json, "Unknown player");
    return;
  }
  const std::string key = UpperCase(RandomHex(10));
  acct->SetSessionKey(key);
  TStringList fields;
  APIAddField("Player", acct->Player(), json, fields);
  APIAddField("SessionKey", key, json, fields);
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIAccountsTransactions(const TStringList& params, const std::string& caller, bool json,
                             Reply& reply) {
  std::string start = APIParam(params, "DateStart"), end = APIParam(params, "DateEnd");
  if (!HasAPIParam(params, "DateStart")) start = "0000-00-00 00:00:00";
  if (!HasAPIParam(params, "DateEnd")) end = "9999-99-99 99:99:99";
  const bool utc = APIParam(params, "UTC") == "Yes";
  std::string cols[6];
  const int count =
      PlayerData().GetTransactions(start, end, APIParam(params, "Player"), utc, cols[0], cols[1],
                                   cols[2], cols[3], cols[4], cols[5]);
  if (count < 0) {
    reply = APIError(json, kPlayerDataUnreadableText);
    return;
  }
  static const char* kNames[6] = {"Date", "Player", "Currency", "Change", "Balance", "Source"};
  TStringList fields;
  APIAddField("Count", IntToStr(count), false, fields);
  if (json) {
    for (int c = 0; c < 6; ++c) fields.Add(std::string(kNames[c]) + "=" + cols[c]);
  } else {
    TStringList values[6];
    for (int c = 0; c < 6; ++c) values[c] = ParseJSONArray(cols[c]);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 6; ++c)
        fields.Add(std::string(kNames[c]) + IntToStr(i + 1) + "=" +
                   (i < values[c].Count() ? values[c][i] : std::string()));
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

void APIAccountsVerifyKey(const TStringList& params, const std::string& caller, bool json,
                          Reply& reply) {
  const std::string player = APIParam(params, "Player");
  const std::string key = APIParam(params, "Key");
  if (player.empty()) {
    reply = APIError(json, "No Player specified");
    return;
  }
  if (key.empty()) {
    reply = APIError(json, "No Key specified");
    return;
  }
  std::string sessionKey;
  if (!APIHost().SessionClientKey(player, sessionKey)) {
    reply = APIError(json, "Player not logged in");
    return;
  }
  reply = sessionKey == key ? APIOk(json) : APIError(json, "Player key mismatch");
  LogAPICall(params, caller);
}

}  // namespace zr
