#pragma once
// Simulated players for the ring tests and the ring simulator. They answer the packets
// addressed to them with the commands a client would send, through the table's queue.
// Linked into test executables and tools only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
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
  // Disorder, in percent of the turns, each besides the answer: tick the sit-out box,
  // leave the table, ask for chips, report a lost connection, tick run-it-twice.
  int SitOut = 0;
  int Leave = 0;
  int AddChips = 0;
  int Reconnect = 0;
  int RunTwiceBox = 0;
  int WaitingList = 0;  // of the returns to a table: through the waiting list
  int AutoRebuy = 10;   // of the buy-ins: with automatic top-up
  // Of the blinds and antes posted: the poster leaves before the deal; as often, the
  // button does.
  int LeaveAtDeal = 0;
};

// One player's answer to a "Buttons" packet: none, one or more commands in order.
std::vector<EngineCommand> BotButtons(std::mt19937_64& rng, const TBotStyle& style,
                                      const std::string& player, const TButtonsPacket& b);
// Commands a seated player sends on his own at a turn (the disorder of the style).
std::vector<EngineCommand> BotExtras(std::mt19937_64& rng, const TBotStyle& style,
                                     const std::string& player);
// The answer to a seat invitation: a buy-in from minimum to maximum in whole units of the
// chip, usually the default.
EngineCommand BotSeatPlayer(std::mt19937_64& rng, const TBotStyle& style, const std::string& player,
                            Currency minimum, Currency maximum, Currency def, Currency chip);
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
  // roster: the bots that take free seats at this table, asking again while they have
  // neither a seat nor a place on the waiting list.
  void AddTable(const TRingGamePtr& table, std::vector<std::string> roster = {});
  // Called on the table thread before a bot answers an invitation with a buy-in of at most
  // maximum (the simulator tops the account up there).
  std::function<void(const std::string& player, const std::string& table, Currency maximum)>
      BeforeBuyIn;
  // Asks for free seats for the roster bots of the table now (any thread: the requests go
  // through the queue).
  void RequestSeats(const std::string& table);

  void SendButtons(const std::string& player, const std::string& table, const std::string& type,
                   const TButtonsPacket& b) override;
  void SendMixedChoice(const std::string& table, const std::string& player,
                       const std::string& games, int selection) override;
  void SendInvite(const std::string& player, const std::string& table, int seconds,
                  Currency minimum, Currency maximum, Currency def, bool primary,
                  bool rathole) override;
  void SendTable(const std::string& table, const std::string& type, bool closed) override;
  void SendActionChips(const std::string& table, const std::string& type, const std::string& sound,
                       TPlayerAction action1, TPlayerAction action2, int timeMs, int seat,
                       Currency chips) override;

 protected:
  struct Table {
    std::weak_ptr<TRingGame> Game;
    std::mt19937_64 Rng;
    std::vector<std::string> Roster;
    std::map<std::string, int64_t> Asked;  // roster bot -> tick of its last seat request
  };
  void Queue(const std::string& table, std::vector<EngineCommand> commands);
  Table* Find(const std::string& table);

  uint64_t seed_;
  TBotStyle style_;
  // Looked up on every packet to a bot: hashed, so a hundred tables cost what one does.
  std::unordered_map<std::string, Table> tables_;
};

}  // namespace zr
