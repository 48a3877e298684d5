#pragma once
// Everything the player side asks of the tournaments: the lobby rows and lists, the table
// packets, texts and queue of a tournament table, chat rights and history, a player's
// places, and the tournament branch of a client request. The tournaments implement it
// (BindTournamentServices); until they bind, the null implementation answers "no such
// tournament" everywhere, so the tournament lists stay empty.
#include <array>
#include <string>
#include <vector>

#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "platform/SeamSlot.h"
#include "players/Sessions.h"

namespace zr {

struct EngineCommand;

// One tournament as the player look-ups see it for one player.
struct TTourneyPlace {
  std::string GameID;
  bool Registered = false;   // on the registration list
  std::string SeatedTable;   // the table where the player sits; empty when not seated
  bool Primary = true;       // plays for the primary currency
  bool Paid = false;         // paid in money (not with a ticket)
  Currency BuyInAndFee = 0;  // BuyIn + EntryFee
};

// Tournament tables are named "<tournament> - Table <n>".
class ITourneySide {
 public:
  virtual ~ITourneySide() = default;

  // ---- the lobby ----
  // The lobby rows (Name=Value lines, values JSON) of the named tournaments, or of every
  // tournament that is not closed when names is empty, in slot lang.
  virtual std::vector<std::string> LobbyRows(const std::vector<std::string>& names, int lang) = 0;
  // The selected tournament's player and waiting packets; empty when missing.
  virtual std::string PlayerPacket(const std::string& tourney) = 0;
  virtual std::string WaitPacket(const std::string& tourney) = 0;
  // "TableSelect" lines after Command (Name, Password, Players); empty when missing.
  virtual std::string TableSelectLines(const std::string& tourney) = 0;
  // GetInfoPacket of the tournament without a table name, in slot lang; empty when missing.
  virtual std::string TourneyInfoPacket(const std::string& tourney, int lang) = 0;
  // The table count of the tournament named; -1 when there is no such tournament.
  virtual int TableCount(const std::string& tourney) = 0;
  // Observer- or player-chat permission of the tournament named; false when it is missing.
  virtual bool ChatPermission(const std::string& tourney, bool observer, std::string& perm) = 0;
  // The tournament's UnregLogout setting (false when missing).
  virtual bool UnregLogout(const std::string& tourney) = 0;
  // Queues "Unregister" for the player at the tournament (nothing when missing).
  virtual void QueueUnregister(const std::string& tourney, const std::string& player) = 0;
  // Every tournament's view of one player, in tournament key order.
  virtual std::vector<TTourneyPlace> TourneyPlaces(const std::string& player) = 0;

  // ---- one tournament table ----
  // Table-state lines; empty when missing.
  virtual TStringList TablePacket(const std::string& table) = 0;
  // GetInfoPacket of the tournament for that table, in slot lang; empty when missing.
  virtual std::string InfoPacket(const std::string& table, int lang) = 0;
  // Banner texts in slot lang (all empty when missing).
  virtual std::array<std::string, 3> Banners(const std::string& table, int lang) = 0;
  // The personal status text (seated or missing: empty).
  virtual std::string WaitStatus(const std::string& player, const std::string& table, int lang) = 0;
  // The hand number; false when the table is missing.
  virtual bool HandNumber(const std::string& table, std::string& hand) = 0;
  // Players seated or queued (0 when missing).
  virtual int TablePlayers(const std::string& table) = 0;
  // Appends a line to the table's hand history (nothing when missing).
  virtual void HandHistory(const std::string& table, const std::string& line) = 0;
  // Queues a command on the table; false when it is missing.
  virtual bool QueueTable(const std::string& table, const EngineCommand& c) = 0;
  // LoadTable's values for the table (LoadSeated); false when it is missing.
  virtual bool LoadArgs(const std::string& table, TLoadTableArgs& args) = 0;

  // The tournament branch of a table or registration request (every type letter other
  // than "R", and the tournament-only requests): the tournaments run their own checks and
  // queue their own commands; the session's LoadTable, BadPassword and SendMessage are
  // theirs to use.
  virtual void Request(TPlayerSession& s, const std::string& response, const ClientRequest& r) = 0;
};

// No tournaments: every look-up misses and every request does nothing.
class TNullTourneySide : public ITourneySide {
 public:
  std::vector<std::string> LobbyRows(const std::vector<std::string>&, int) override { return {}; }
  std::string PlayerPacket(const std::string&) override { return {}; }
  std::string WaitPacket(const std::string&) override { return {}; }
  std::string TableSelectLines(const std::string&) override { return {}; }
  std::string TourneyInfoPacket(const std::string&, int) override { return {}; }
  int TableCount(const std::string&) override { return -1; }
  bool ChatPermission(const std::string&, bool, std::string&) override { return false; }
  bool UnregLogout(const std::string&) override { return false; }
  void QueueUnregister(const std::string&, const std::string&) override {}
  std::vector<TTourneyPlace> TourneyPlaces(const std::string&) override { return {}; }
  TStringList TablePacket(const std::string&) override { return {}; }
  std::string InfoPacket(const std::string&, int) override { return {}; }
  std::array<std::string, 3> Banners(const std::string&, int) override { return {}; }
  std::string WaitStatus(const std::string&, const std::string&, int) override { return {}; }
  bool HandNumber(const std::string&, std::string&) override { return false; }
  int TablePlayers(const std::string&) override { return 0; }
  void HandHistory(const std::string&, const std::string&) override {}
  bool QueueTable(const std::string&, const EngineCommand&) override { return false; }
  bool LoadArgs(const std::string&, TLoadTableArgs&) override { return false; }
  void Request(TPlayerSession&, const std::string&, const ClientRequest&) override {}
};

// The bound tournament side; the null one until BindTourneySide.
ITourneySide& TourneySide();
// Binds an implementation (nullptr restores the null one); the caller keeps it alive.
void BindTourneySide(ITourneySide* side);
using ScopedTourneySide = TScopedSeam<ITourneySide, TourneySide, BindTourneySide>;

}  // namespace zr
