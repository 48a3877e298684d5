#pragma once
// What the accounts ask of other code, one interface per side, each bound once by its
// owner: the player data written beside a balance change or a deletion (this layer's own
// store, bound by BindAccountServices so tests can watch the writes), the seats at both
// engines' tables, the player sessions and chips in play, and the console's view settings.
// Until bound, each answers nothing, false, empty or 0.
#include <memory>
#include <string>

#include "accounts/CallbackQueue.h"
#include "foundation/Types.h"
#include "platform/SeamSlot.h"

namespace zr {

// The player data store (PData).
class IAccountRecords {
 public:
  virtual ~IAccountRecords() = default;
  // PlayerData.AddTransaction(player, currency, change, balance, source).
  virtual void AddTransaction(const std::string& player, const std::string& currency,
                              const std::string& change, const std::string& balance,
                              const std::string& source) = 0;
  // PlayerData.DeleteNotes(player, true) and PlayerData.DeleteSettings(player).
  virtual void DeletePlayerData(const std::string& player) = 0;
};

class TNullAccountRecords : public IAccountRecords {
 public:
  void AddTransaction(const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&) override {}
  void DeletePlayerData(const std::string&) override {}
};

IAccountRecords& AccountRecords();
void BindAccountRecords(IAccountRecords* records);
using ScopedAccountRecords = TScopedSeam<IAccountRecords, AccountRecords, BindAccountRecords>;

// Every tournament's registrations held still for an account deletion (see
// IAccountSeats::HoldEntries); let go with the object.
class IEntryHold {
 public:
  virtual ~IEntryHold() = default;
  // Takes the player off every registration list that holds no money of his (a free entry,
  // or a ticket's, which goes with the account); nothing is refunded. False, changing
  // nothing, while a registration holds his money.
  virtual bool DropEntries(const std::string& player) = 0;
};

// The tables of both engines (bound by the service host, which knows both).
class IAccountSeats {
 public:
  virtual ~IAccountSeats() = default;
  // True while the player holds a seat at a ring table (a reservation included) or at a
  // tournament table, or a place in a run that has still to pay him.
  virtual bool PlayerSeated(const std::string& player) = 0;
  // Holds every tournament's registrations until the answer goes: no registration comes
  // between a deletion's checks and the deletion. Taken inside the deletion's money step.
  virtual std::unique_ptr<IEntryHold> HoldEntries() = 0;
};

class TNullAccountSeats : public IAccountSeats {
 public:
  bool PlayerSeated(const std::string&) override { return false; }
  std::unique_ptr<IEntryHold> HoldEntries() override {
    struct TNoEntries final : IEntryHold {
      bool DropEntries(const std::string&) override { return true; }
    };
    return std::make_unique<TNoEntries>();
  }
};

IAccountSeats& AccountSeats();
void BindAccountSeats(IAccountSeats* seats);
using ScopedAccountSeats = TScopedSeam<IAccountSeats, AccountSeats, BindAccountSeats>;

// The player side (BindPlayerLookups).
class IAccountSessions {
 public:
  virtual ~IAccountSessions() = default;
  // The player's session id; empty when not logged in.
  virtual std::string FindPlayerSessionID(const std::string& player) = 0;
  // Chips on ring tables and paid into tournaments, in the primary or secondary currency.
  virtual Currency RingChipsInPlay(const std::string& player, bool primary) = 0;
  virtual Currency TourneyChipsInPlay(const std::string& player, bool primary) = 0;
};

class TNullAccountSessions : public IAccountSessions {
 public:
  std::string FindPlayerSessionID(const std::string&) override { return {}; }
  Currency RingChipsInPlay(const std::string&, bool) override { return 0; }
  Currency TourneyChipsInPlay(const std::string&, bool) override { return 0; }
};

IAccountSessions& AccountSessions();
void BindAccountSessions(IAccountSessions* sessions);
using ScopedAccountSessions = TScopedSeam<IAccountSessions, AccountSessions, BindAccountSessions>;

// The admin console's data (bound by the service).
class IAccountConsole {
 public:
  virtual ~IAccountConsole() = default;
  // TAdminData.DeleteSettings(player): a deleted account takes its console views with it.
  virtual void DeleteAdminSettings(const std::string& player) = 0;
};

class TNullAccountConsole : public IAccountConsole {
 public:
  void DeleteAdminSettings(const std::string&) override {}
};

IAccountConsole& AccountConsole();
void BindAccountConsole(IAccountConsole* console);
using ScopedAccountConsole = TScopedSeam<IAccountConsole, AccountConsole, BindAccountConsole>;

}  // namespace zr
