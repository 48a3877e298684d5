#include "ring/PlayerServices.h"

#include <atomic>

namespace zr {

namespace {

// Nobody is connected: every packet goes nowhere.
class TNoPlayerServices final : public TPlayerServices {
 public:
  std::string FindPlayerSessionID(const std::string&) override { return {}; }
  TDateTime PingPlayer(const std::string&, bool) override { return 0; }
  void SendToTable(const std::string&, const std::string&, const TStringList&) override {}
  void SendActionChips(const std::string&, const std::string&, const std::string&, TPlayerAction,
                       TPlayerAction, int, int, Currency) override {}
  void SendBet(const std::string&, const std::string&, int, Currency) override {}
  void SendBetCollection(const std::string&, const std::string&, int, const TStringList&) override {
  }
  void SendCards(const std::string&, const std::string&, const THoleCards&, int,
                 CardNumber) override {}
  void SendDeal(const std::string&, const std::string&, const std::string&) override {}
  void SendDealer(const std::string&, const std::string&, int) override {}
  void SendFlop(const std::string&, const std::string&, int, bool, CardNumber, CardNumber,
                CardNumber) override {}
  void SendHistory(const std::string&, const std::string&, const std::string&,
                   const LanguageTexts&) override {}
  void SendHotSeat(const std::string&, const std::string&, int) override {}
  void SendPotAward(const std::string&, const std::string&, int, const TStringList&, int) override {
  }
  void SendPotRake(const std::string&, const std::string&, int, Currency, Currency,
                   Currency) override {}
  void SendPreFlop(const std::string&, const std::string&, CardNumber) override {}
  void SendReplay(const std::string&, const std::string&, const TReplayRec&) override {}
  void SendReserve(const std::string&, const std::string&, const std::string&, int) override {}
  void SendRiver(const std::string&, const std::string&, int, CardNumber) override {}
  void SendRunItTwice(const std::string&, const std::string&, const std::string&) override {}
  void SendSpecialSeat(const std::string&, const std::string&, int) override {}
  void SendStraddleLive(const std::string&, const std::string&, bool) override {}
  void SendStreet(const std::string&, const std::string&, int, const TStreetCards&) override {}
  void SendSuspendChat(const std::string&, const std::string&, bool) override {}
  void SendTable(const std::string&, const std::string&, bool) override {}
  void SendTableBanners(const std::string&, const std::string&) override {}
  void SendTableChat(const std::string&, const std::string&, const std::string&, bool,
                     const LanguageTexts&, const LanguageTexts&, const std::string&) override {}
  void SendTableGame(const std::string&, const std::string&, const std::string&, bool,
                     const std::string&) override {}
  void SendTableHeader(const std::string&, const std::string&) override {}
  void SendTableWaitMessages(const std::string&, const std::string&) override {}
  void SendTimeLeft(const std::string&, const std::string&, int, int, bool) override {}
  void SendTotal(const std::string&, const std::string&, Currency) override {}
  void SendTurn(const std::string&, const std::string&, int, CardNumber) override {}
  void SendButtons(const std::string&, const std::string&, const std::string&,
                   const TButtonsPacket&) override {}
  void SendClear(const std::string&, const std::string&, const std::string&) override {}
  void SendECards(const std::string&, const std::string&, const std::string&, const std::string&,
                  const THoleCards&, bool) override {}
  void SendFoldCards(const std::string&, const std::string&, const std::string&, bool) override {}
  void SendHandHelper(const std::string&, const std::string&, const std::string&, bool, LowValue,
                      HandValue) override {}
  void SendInvite(const std::string&, const std::string&, int, Currency, Currency, Currency, bool,
                  bool) override {}
  void SendMixedChoice(const std::string&, const std::string&, const std::string&, int) override {}
  void SendNextMove(const std::string&, const std::string&, const std::string&, Currency) override {
  }
  void SendPacketToPlayer(const std::string&, const TStringList&) override {}
  void SendPlayerMessage(const std::string&, const std::string&, const std::string&,
                         const std::string&) override {}
  void SendPlayerTableMessage(const std::string&, const std::string&, const std::string&,
                              const std::string&) override {}
  void SendRules6Holdem(const std::string&, const std::string&, const std::string&) override {}
  void SendSitOut(const std::string&, const std::string&, const std::string&, bool) override {}
  void SendTableCapBanner(const std::string&, const std::string&, const std::string&,
                          const std::string&) override {}
  void LoadPlayerTable(const std::string&, const std::string&, const std::string&, Currency, bool,
                       bool, const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&) override {}
  void AddPlayerSitting(const std::string&, const std::string&, const std::string&) override {}
  void RemovePlayerSitting(const std::string&, const std::string&, const std::string&) override {}
  void AddPlayerWaiting(const std::string&, const std::string&, const std::string&) override {}
  void RemovePlayerWaiting(const std::string&, const std::string&, const std::string&) override {}
  void BroadcastGamePlayers(const std::string&, const std::string&) override {}
  void BroadcastGameWaiters(const std::string&, const std::string&) override {}
  void UpdateRingGame(const std::string&) override {}
  void SetRefreshRingGameList(bool) override {}
};

TNoPlayerServices gNoServices;
std::atomic<TPlayerServices*> gServices{&gNoServices};

}  // namespace

TPlayerServices& PlayerServices() { return *gServices.load(std::memory_order_acquire); }

void SetPlayerServices(TPlayerServices* services) {
  gServices.store(services ? services : &gNoServices, std::memory_order_release);
}

ScopedPlayerServices::ScopedPlayerServices(TPlayerServices& services) : prev_(&PlayerServices()) {
  SetPlayerServices(&services);
}

ScopedPlayerServices::~ScopedPlayerServices() { SetPlayerServices(prev_); }

TRingHooks& RingHooks() {
  static TRingHooks hooks;
  return hooks;
}

}  // namespace zr
