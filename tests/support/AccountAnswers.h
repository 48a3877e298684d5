#pragma once
// The sessions, chips in play and seats the accounts ask the layers above about, answered
// as a test sets them; an answer left unset is "none".
#include <functional>
#include <memory>
#include <string>

#include "accounts/AccountHooks.h"

namespace zr::test {

class TAccountAnswers final : public IAccountSessions, public IAccountSeats {
 public:
  std::function<std::string(const std::string& player)> sessionID;
  std::function<Currency(const std::string&player, bool primary)> ringChips, tourneyChips;
  std::function<bool(const std::string& player)> seated;
  // A deletion's DropEntries; unset drops nothing and answers true.
  std::function<bool(const std::string& player)> dropEntries;

  std::string FindPlayerSessionID(const std::string& p) override {
    return sessionID ? sessionID(p) : std::string();
  }
  Currency RingChipsInPlay(const std::string& p, bool primary) override {
    return ringChips ? ringChips(p, primary) : 0;
  }
  Currency TourneyChipsInPlay(const std::string& p, bool primary) override {
    return tourneyChips ? tourneyChips(p, primary) : 0;
  }
  bool PlayerSeated(const std::string& p) override { return seated && seated(p); }
  std::unique_ptr<IEntryHold> HoldEntries() override {
    struct THold final : IEntryHold {
      explicit THold(TAccountAnswers& a) : answers(a) {}
      bool DropEntries(const std::string& p) override {
        return !answers.dropEntries || answers.dropEntries(p);
      }
      TAccountAnswers& answers;
    };
    return std::make_unique<THold>(*this);
  }
};

// Binds the answers to both seams for one scope.
class ScopedAccountAnswers {
 public:
  explicit ScopedAccountAnswers(TAccountAnswers& answers) : sessions_(answers), seats_(answers) {}

 private:
  ScopedAccountSessions sessions_;
  ScopedAccountSeats seats_;
};

}  // namespace zr::test
