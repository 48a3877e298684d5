#pragma once
// Simulated players for the ring tests and the ring simulator. They answer the packets
// addressed to them with the commands a client would send, through the table's queue.
// Linked into test executables and tools only.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ring/PlayerServices.h"
#include "ring/RingGames.h"

namespace zr {

// How a simulated player plays, in percent.
struct TBotStyle {
  int Fold = 15;   // of the turns with something to call
  int Raise = 20;  // of the turns where a bet or raise is offered
  int AllIn = 5;   // of the raises: the largest one offered
  int Show = 50;   // of the show-or-muck offers
  int Twice = 50;  // of the run-it-twice votes
  int Rebuy = 80;  // of the busted offers (else the bot leaves)
  int Silent = 0;  // of the turns: no answer, the clock decides
};

// One player's answer to a "Buttons" packet: none, one or more commands in order.
std::vector<EngineCommand> BotButtons(std::mt19937_64& rng, const TBotStyle& style,
                                      const std::string& player, const TButtonsPacket& b);
// The answer to a "MixedChoice" offer (games: the JSON array sent; "[]" ends the offer).
std::vector<EngineCommand> BotMixedChoice(std::mt19937_64& rng, const std::string& player,
                                          const std::string& games, int selection);

// Player connections where every seated player is a bot: the answers go straight into the
// table's queue from inside the send (on the table thread). Register every table before
// any of them starts; each table has its own random stream, so a table's play depends only
// on the seed and on the table.
class TRingBotServices : public TNullPlayerServices {
 public:
  explicit TRingBotServices(uint64_t seed, TBotStyle style = {}) : seed_(seed), style_(style) {}
  void AddTable(const TRingGamePtr& table);

  void SendButtons(const std::string& player, const std::string& table, const std::string& type,
                   const TButtonsPacket& b) override;
  void SendMixedChoice(const std::string& table, const std::string& player,
                       const std::string& games, int selection) override;

 private:
  struct Table {
    std::weak_ptr<TRingGame> Game;
    std::mt19937_64 Rng;
  };
  void Queue(const std::string& table, const std::vector<EngineCommand>& commands);
  Table* Find(const std::string& table);

  uint64_t seed_;
  TBotStyle style_;
  std::map<std::string, Table> tables_;
};

}  // namespace zr
