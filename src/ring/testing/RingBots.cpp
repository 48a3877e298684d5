#include "ring/testing/RingBots.h"

#include <functional>

#include "foundation/Json.h"
#include "foundation/Money.h"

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

void TRingBotServices::AddTable(const TRingGamePtr& table) {
  const std::string id = table->GameID();
  tables_[id] = Table{table, std::mt19937_64(seed_ ^ std::hash<std::string>{}(id))};
}

TRingBotServices::Table* TRingBotServices::Find(const std::string& table) {
  auto it = tables_.find(table);
  return it == tables_.end() ? nullptr : &it->second;
}

void TRingBotServices::Queue(const std::string& table, const std::vector<EngineCommand>& commands) {
  Table* t = Find(table);
  if (t == nullptr) return;
  if (TRingGamePtr game = t->Game.lock())
    for (const EngineCommand& c : commands) game->QueueAdd(c);
}

void TRingBotServices::SendButtons(const std::string& player, const std::string& table,
                                   const std::string&, const TButtonsPacket& b) {
  if (Table* t = Find(table)) Queue(table, BotButtons(t->Rng, style_, player, b));
}

void TRingBotServices::SendMixedChoice(const std::string& table, const std::string& player,
                                       const std::string& games, int selection) {
  if (Table* t = Find(table)) Queue(table, BotMixedChoice(t->Rng, player, games, selection));
}

}  // namespace zr
