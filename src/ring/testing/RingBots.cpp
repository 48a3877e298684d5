#include "ring/testing/RingBots.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "foundation/Json.h"
#include "foundation/Money.h"
#include "platform/Clock.h"

namespace zr {

namespace {

bool Chance(std::mt19937_64& rng, int percent) {
  return percent > 0 && static_cast<int>(rng() % 100) < percent;
}

EngineCommand Click(const std::string& player, const std::string& button,
                    const std::string& amount = "") {
  EngineCommand c;
  c.Command = "ButtonClick";
  c.Player = player;
  c.Button = button;
  c.Amount = amount;
  return c;
}

}  // namespace

std::vector<EngineCommand> BotButtons(std::mt19937_64& rng, const TBotStyle& style,
                                      const std::string& player, const TButtonsPacket& b) {
  if (b.Button1 == "Once" && b.Button3 == "Twice")
    return {Click(player, Chance(rng, style.Twice) ? "Twice" : "Once")};
  if (b.Button1 == "Show" && b.Button3 == "Muck")
    return {Click(player, Chance(rng, style.Show) ? "Show" : "Muck")};
  if (b.Button1 == "Add Chips") {
    if (Chance(rng, style.Rebuy)) {
      EngineCommand add;
      add.Command = "AddChips";
      add.Player = player;
      add.Amount = "Max";
      return {add, Click(player, "Add Chips")};
    }
    EngineCommand leave;
    leave.Command = "UnseatPlayer";
    leave.Player = player;
    return {Click(player, "Leave"), leave};
  }
  if (b.Button2 == "Ready" || b.Button2 == "Start") return {Click(player, b.Button2)};
  if (b.Button1 != "Fold" && b.Button1 != "Bring") return {};
  if (Chance(rng, style.Silent)) return {};

  const bool canRaise = !b.Button3.empty() && b.MaxRaise > 0;
  if (canRaise && Chance(rng, style.Raise)) {
    Currency to = b.MaxRaise;
    if (!Chance(rng, style.AllIn) && b.MaxRaise > b.MinRaise) {
      // Mostly near the minimum, in whole units of the smallest raise step.
      const Currency span = b.MaxRaise - b.MinRaise;
      const Currency step = b.Multiple > 0 ? b.Multiple : kCurrencyUnit;
      const Currency steps = span / step;
      to = b.MinRaise + (steps > 0 ? static_cast<Currency>(rng() % (steps / 4 + 1)) * step : 0);
    }
    if (to < b.MinRaise) to = b.MinRaise;
    return {Click(player, b.Button3, FormatAmount(to))};
  }
  if (b.Button1 == "Bring") return {Click(player, "Bring")};
  if (b.Call > 0 && Chance(rng, style.Fold)) return {Click(player, "Fold")};
  return {Click(player, b.Button2.empty() ? "Fold" : b.Button2)};
}

std::vector<EngineCommand> BotExtras(std::mt19937_64& rng, const TBotStyle& style,
                                     const std::string& player) {
  std::vector<EngineCommand> out;
  auto add = [&](const char* command) -> EngineCommand& {
    EngineCommand& c = out.emplace_back();
    c.Command = command;
    c.Player = player;
    return c;
  };
  if (Chance(rng, style.SitOut)) {
    EngineCommand& c = add("SitOut");
    c.Box = Chance(rng, 50) ? "SitHand" : "SitBlind";
    c.Checked = true;
  }
  if (Chance(rng, style.AddChips)) {
    static const char* const kAmounts[] = {"Min", "Max", "Last", "25", "0.5", "bogus"};
    EngineCommand& c = add("AddChips");
    c.Amount = kAmounts[rng() % std::size(kAmounts)];
    c.AutoRebuy = Chance(rng, 20);
  }
  if (Chance(rng, style.Reconnect)) add("Reconnect");
  if (Chance(rng, style.RunTwiceBox)) add("RunItTwice").Checked = Chance(rng, 50);
  if (Chance(rng, style.Leave)) add("UnseatPlayer");
  return out;
}

EngineCommand BotSeatPlayer(std::mt19937_64& rng, const TBotStyle& style, const std::string& player,
                            Currency minimum, Currency maximum, Currency def, Currency chip) {
  EngineCommand c;
  c.Command = "SeatPlayer";
  c.Player = player;
  c.AutoRebuy = Chance(rng, style.AutoRebuy);
  Currency amount = def;
  if (maximum > minimum && Chance(rng, 40)) {
    const Currency unit = chip > 0 ? chip : kCurrencyUnit;
    amount =
        minimum +
        static_cast<Currency>(rng() % static_cast<uint64_t>((maximum - minimum) / unit + 1)) * unit;
  }
  c.BuyIn = FormatAmount(amount);
  return c;
}

std::vector<EngineCommand> BotMixedChoice(std::mt19937_64& rng, const std::string& player,
                                          const std::string& games, int selection) {
  if (games == "[]") return {};
  const int count = ParseJSONArray(games).Count();
  EngineCommand c;
  c.Command = "MixedChoice";
  c.Player = player;
  // Now and then an index outside the list: the table must fall back to its proposal.
  const int pick = Chance(rng, 60) ? selection : static_cast<int>(rng() % (count + 2));
  c.Choice = std::to_string(pick);
  return {c};
}

void TRingBotServices::AddTable(const TRingGamePtr& table, std::vector<std::string> roster) {
  const std::string id = table->GameID();
  tables_[id] =
      Table{table, std::mt19937_64(seed_ ^ std::hash<std::string>{}(id)), std::move(roster), {}};
}

void TRingBotServices::RequestSeats(const std::string& table) {
  Table* t = Find(table);
  if (t == nullptr) return;
  TRingGamePtr game = t->Game.lock();
  if (!game) return;
  const int seats = game->Seats();
  for (size_t i = 0; i < t->Roster.size() && static_cast<int>(i) < seats; ++i) {
    EngineCommand c;
    c.Command = "SeatRequest";
    c.Player = t->Roster[i];
    c.Seat = static_cast<int>(i) + 1;
    game->QueueAdd(c);
  }
}

TRingBotServices::Table* TRingBotServices::Find(const std::string& table) {
  auto it = tables_.find(table);
  return it == tables_.end() ? nullptr : &it->second;
}

void TRingBotServices::Queue(const std::string& table, std::vector<EngineCommand> commands) {
  Table* t = Find(table);
  if (t == nullptr) return;
  if (TRingGamePtr game = t->Game.lock())
    for (EngineCommand& c : commands) game->QueueAdd(std::move(c));
}

void TRingBotServices::SendButtons(const std::string& player, const std::string& table,
                                   const std::string&, const TButtonsPacket& b) {
  Table* t = Find(table);
  if (t == nullptr) return;
  std::vector<EngineCommand> commands = BotButtons(t->Rng, style_, player, b);
  if (b.Button2 == "Ready") {
    // A seat short of the stake is offered "Ready" again at once: chips first, else the
    // bot and the table would answer each other every pass.
    TRingGamePtr game = t->Game.lock();
    const int seat = game && game->OnTableThread() ? game->FindSeat(player) : 0;
    if (seat != 0 && game->SeatChips(seat) < game->PlayStake()) {
      EngineCommand add;
      add.Command = "AddChips";
      add.Player = player;
      add.Amount = "Max";
      if (Chance(t->Rng, style_.Rebuy)) {
        commands.insert(commands.begin(), add);
      } else {
        add.Command = "UnseatPlayer";
        add.Amount.clear();
        commands = {add};
      }
    }
  }
  if (b.Button1 == "Fold" || b.Button1 == "Bring") {
    // Disorder arrives in the middle of the hand, before the answer to the turn.
    std::vector<EngineCommand> extras = BotExtras(t->Rng, style_, player);
    commands.insert(commands.begin(), extras.begin(), extras.end());
  }
  Queue(table, std::move(commands));
}

void TRingBotServices::SendInvite(const std::string& player, const std::string& table, int,
                                  Currency minimum, Currency maximum, Currency def, bool, bool) {
  Table* t = Find(table);
  if (t == nullptr) return;
  TRingGamePtr game = t->Game.lock();
  if (!game || !game->OnTableThread()) return;
  if (BeforeBuyIn) BeforeBuyIn(player, table, maximum);
  game->QueueAdd(BotSeatPlayer(t->Rng, style_, player, minimum, maximum, def, game->HandMinChip()));
}

void TRingBotServices::SendTable(const std::string& table, const std::string&, bool) {
  Table* t = Find(table);
  if (t == nullptr || t->Roster.empty()) return;
  TRingGamePtr game = t->Game.lock();
  // Seats are read on the table thread only, where they cannot change underneath.
  if (!game || !game->OnTableThread()) return;
  const int seats = std::clamp(game->Seats(), 1, kRingMaxSeats);
  std::vector<int> free;
  for (int s = 1; s <= seats; ++s)
    if (game->SeatStatus(s) == ssEmpty) free.push_back(s);
  if (free.empty()) return;
  const int64_t now = static_cast<int64_t>(GetTickCount64());
  size_t next = 0;
  for (const std::string& bot : t->Roster) {
    if (next == free.size()) break;
    if (game->FindSeat(bot) != 0 || game->WaitPosition(bot) != 0) continue;
    auto asked = t->Asked.find(bot);
    // A request may have been refused without an answer: ask again after a while.
    if (asked != t->Asked.end() && now - asked->second < 5000) continue;
    t->Asked[bot] = now;
    EngineCommand c;
    c.Player = bot;
    if (Chance(t->Rng, style_.WaitingList)) {
      c.Command = "Register";
      c.IP = "127.0.0.1";
    } else {
      c.Command = "SeatRequest";
      c.Seat = free[next++];
    }
    game->QueueAdd(c);
  }
}

void TRingBotServices::SendActionChips(const std::string& table, const std::string&,
                                       const std::string&, TPlayerAction action1, TPlayerAction,
                                       int, int seat, Currency) {
  const bool post = action1 == paSB || action1 == paBB || action1 == paSBBB || action1 == paAnte;
  if (style_.LeaveAtDeal <= 0 || !post) return;
  Table* t = Find(table);
  if (t == nullptr) return;
  TRingGamePtr game = t->Game.lock();
  if (!game || !game->OnTableThread()) return;
  // Queued now, served in the wait after the post: the seats go before the cards do.
  std::vector<EngineCommand> leave;
  for (const int s : {seat, game->DealerSeat()}) {
    if (s < 1 || s > kRingMaxSeats || !Chance(t->Rng, style_.LeaveAtDeal)) continue;
    EngineCommand c;
    c.Command = "UnseatPlayer";
    c.Player = game->SeatPlayerName(s);
    if (!c.Player.empty()) leave.push_back(std::move(c));
  }
  Queue(table, std::move(leave));
}

void TRingBotServices::SendMixedChoice(const std::string& table, const std::string& player,
                                       const std::string& games, int selection) {
  if (Table* t = Find(table)) Queue(table, BotMixedChoice(t->Rng, player, games, selection));
}

}  // namespace zr
