// The button, the blinds, the straddle and the antes of a hand, with the blinds a seat owes
// for hands it missed.
#include <algorithm>
#include <array>
#include <utility>

#include "foundation/DateText.h"
#include "foundation/Money.h"
#include "foundation/Text.h"
#include "ring/RingGames.h"

namespace zr {

namespace {

int SeatCount(const TRingGame& t) { return std::clamp(t.Seats(), 1, kRingMaxSeats); }
int Next(int seat, int n) { return seat % n + 1; }

}  // namespace

void TRingGame::SitOutNow(int seat, int& playing) {
  TRingGameSeat& s = Seat[static_cast<size_t>(seat)];
  s.SitoutNextBlind = false;
  if (s.Status == ssPlaying) --playing;
  s.Status = ssSitOut;
  s.Action = paSit;
  s.SitoutStart = Now();
  const std::string table = GameID();
  TButtonsPacket b;
  b.Button1 = "Wait";
  b.Button2 = "Ready";
  PlayerServices().SendButtons(s.Player, table, kRingType, b);
  PlayerServices().SendSitOut(s.Player, table, kRingType, false);
  BuildTablePacket();
  PlayerServices().SendActionChips(table, kRingType, "", paSit, paSit, 0, seat, s.Chips);
}

// 6+ Hold'em: no blinds, the button posts the button blind; seats that missed it owe it.
bool TRingGame::AssignButtonBlind(int& playing) {
  const int n = SeatCount(*this);
  const std::string table = GameID();
  auto seat = [&](int i) -> TRingGameSeat& { return Seat[static_cast<size_t>(i)]; };
  auto isPlaying = [&](int i) { return seat(i).Status == ssPlaying; };
  auto nextPlaying = [&](int from) {
    for (int i = Next(from, n), k = 0; k < n; i = Next(i, n), ++k)
      if (isPlaying(i)) return i;
    return from;
  };
  for (int i = 1; i <= n; ++i)
    if (isPlaying(i)) {
      PlayerServices().SendClear(seat(i).Player, table, kRingType);
      PlayerServices().SendSitOut(seat(i).Player, table, kRingType, true);
    }
  if (Dealer < 1 || Dealer > n) Dealer = 1;
  int at = Next(Dealer, n);
  for (int k = 0; k < n; ++k, at = Next(at, n)) {
    TRingGameSeat& s = seat(at);
    if (s.HasPlayer() && !isPlaying(at)) s.OweB6 = true;
    if (isPlaying(at) && s.SitoutNextBlind) {
      s.OweB6 = true;
      SitOutNow(at, playing);
    }
    if ((isPlaying(at) && s.Prev6) || at == Dealer) break;
  }
  if (playing < 2) {
    for (int i = 1; i <= n; ++i) {
      seat(i).OweB6 = false;
      seat(i).Prev6 = false;
    }
    return false;
  }
  Dealer = isPlaying(at) ? at : nextPlaying(at);
  BuildTablePacket();
  PlayerServices().SendDealer(table, kRingType, Dealer);
  return true;
}

bool TRingGame::AssignButtonAndBlinds(int& playing, int& sbPos) {
  const int n = SeatCount(*this);
  const std::string table = GameID();
  auto seat = [&](int i) -> TRingGameSeat& { return Seat[static_cast<size_t>(i)]; };
  auto isPlaying = [&](int i) { return seat(i).Status == ssPlaying; };
  auto nextPlaying = [&](int from) {
    for (int i = Next(from, n), k = 0; k < n; i = Next(i, n), ++k)
      if (isPlaying(i)) return i;
    return from;
  };
  sbPos = 0;

  const TGameRules& game = CurrentGameRules();
  if (game.Stud()) {
    for (int i = 1; i <= n; ++i)
      if (seat(i).HasPlayer() && seat(i).WaitForBigBlind) ShowSitOut(i, true);
    return true;
  }

  if (game.SixPlus()) return AssignButtonBlind(playing);

  // Flop games. A cancelled hand passes no blinds, so the owed flags it set are undone.
  std::array<std::pair<bool, bool>, kRingMaxSeats + 1> owed{};
  for (int i = 1; i <= n; ++i) owed[static_cast<size_t>(i)] = {seat(i).OweSB, seat(i).OweBB};
  // 1: the button.
  if (Dealer < 1 || Dealer > n) Dealer = n;
  int start = Dealer;
  if (HoldButton) start = Dealer == 1 ? n : Dealer - 1;
  HoldButton = false;
  Dealer = nextPlaying(start);
  const int firstChoice = Dealer;
  if (seat(Dealer).Hands == 0) {
    for (int i = nextPlaying(Dealer); i != firstChoice; i = nextPlaying(i))
      if (seat(i).Hands > 0) {
        Dealer = i;
        break;
      }
  }
  if (seat(Dealer).OweSB || seat(Dealer).OweBB) {
    const int owing = Dealer;
    for (int i = nextPlaying(owing); i != owing; i = nextPlaying(i))
      if (!seat(i).OweSB && !seat(i).OweBB) {
        Dealer = i;
        break;
      }
  } else if (seat(Dealer).WaitForBigBlind) {
    ShowSitOut(Dealer, true);
  }
  BuildTablePacket();
  PlayerServices().SendDealer(table, kRingType, Dealer);

  auto offerReady = [&](int i) {
    if (seat(i).Status == ssSitOut) SendReadyButtons(i);
  };

  // 2: the small blind.
  if (playing == 2) {
    seat(Dealer).OweSB = true;
    if (seat(Dealer).WaitForBigBlind) ShowSitOut(Dealer, true);
    sbPos = Dealer;
  } else {
    int at = Next(Dealer, n);
    for (; at != Dealer; at = Next(at, n)) {
      TRingGameSeat& s = seat(at);
      if (isPlaying(at) && (s.OweBB || s.WaitForBigBlind)) {
        if (s.OweBB) s.OweSB = true;
        s.Status = ssSkip;
        DealerSays(lkDealerWillPlay, {s.Player.get()});
        --playing;
      } else if (s.Status != ssEmpty) {
        s.OweSB = true;
        offerReady(at);
      }
      if (isPlaying(at) && !s.SitoutNextBlind) break;
    }
    if (playing == 2) {
      seat(Dealer).OweSB = true;
      seat(Dealer).OweBB = false;
      sbPos = Dealer;
    } else {
      sbPos = at;
    }
  }

  // 3: the big blind.
  int bb = Next(sbPos, n);
  for (int k = 0; k < n; ++k, bb = Next(bb, n)) {
    TRingGameSeat& s = seat(bb);
    if (s.Status != ssEmpty) {
      s.OweBB = true;
      offerReady(bb);
    }
    if ((isPlaying(bb) && !s.SitoutNextBlind) || bb == Dealer) break;
  }
  BBPos = bb;
  seat(BBPos).OweSB = false;
  StraddlePos = 0;
  if (seat(BBPos).WaitForBigBlind) ShowSitOut(BBPos, true);

  // 4: whoever still waits for the big blind sits this hand out.
  for (int i = 1; i <= n; ++i)
    if (isPlaying(i) && seat(i).WaitForBigBlind) {
      seat(i).Status = ssSkip;
      --playing;
    }
  // 5: asked to sit out at the next blind, and one is owed now.
  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = seat(i);
    if (s.HasPlayer() && s.Status != ssSitOut && s.SitoutNextBlind && (s.OweSB || s.OweBB))
      SitOutNow(i, playing);
  }
  // 6
  if (playing < 2) {
    HoldButton = true;
    for (int i = 1; i <= n; ++i) {
      seat(i).OweSB = owed[static_cast<size_t>(i)].first;
      seat(i).OweBB = owed[static_cast<size_t>(i)].second;
    }
    return false;
  }
  // 7: heads-up the button posts the small blind, the other seat the big one.
  if (playing == 2) {
    if (!isPlaying(Dealer)) Dealer = nextPlaying(Dealer);
    sbPos = Dealer;
    seat(Dealer).OweSB = true;
    seat(Dealer).OweBB = false;
    BBPos = nextPlaying(Dealer);
    seat(BBPos).OweBB = true;
    seat(BBPos).OweSB = false;
    for (int i = 1; i <= n; ++i)
      if (i != Dealer && i != BBPos && seat(i).Status != ssEmpty) seat(i).OweBB = true;
  }
  // 8: the straddle, under the gun only.
  if (playing > 3 && AllowStraddle()) {
    const int utg = nextPlaying(BBPos);
    TRingGameSeat& s = seat(utg);
    if (utg != BBPos && s.Straddle.get() && !s.OweSB && !s.OweBB) s.OweStraddle = true;
  }
  return true;
}

void TRingGame::PostAntes() {
  const int n = SeatCount(*this);
  const std::string table = GameID();
  const Currency ante = CurrentAnte();
  const bool cap = CurrentGameRules().CapLimit();
  bool first = true;
  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = Seat[static_cast<size_t>(i)];
    if (s.Status != ssPlaying || !s.InHand) continue;
    const Currency amount = std::min(ante, s.Chips);
    s.Bet = amount;
    s.Chips -= amount;
    HistoryLine(s.Chips == 0 ? lkHHPostsAnteAllIn : lkHHPostsAnte,
                {s.Player.get(), FormatAmount(amount)});
    PlayerServices().SendBet(table, kRingType, i, s.Bet);
    if (cap) SendCapBanner(i);
    s.Action = s.Chips == 0 ? paAllIn : paNone;
    PlayerServices().SendActionChips(table, kRingType, first ? "Bet" : "", paAnte, s.Action, 1500,
                                     i, s.Chips);
    first = false;
    if (s.Chips == 0 && SuspendChatAllIn())
      PlayerServices().SendSuspendChat(table, kRingType, true);
  }
  PlayerServices().SendTotal(table, kRingType, PotTotal());
  BuildTablePacket();

  // Antes of different sizes (short stacks) make one pot per level.
  for (;;) {
    Currency slice = 0;
    for (int i = 1; i <= n; ++i) {
      const TRingGameSeat& s = Seat[static_cast<size_t>(i)];
      if (s.Status == ssPlaying && s.Bet > 0 && (slice == 0 || s.Bet < slice)) slice = s.Bet;
    }
    slice = std::min(slice, ante);
    if (slice <= 0) break;
    TStringList lines;
    for (int i = 1; i <= n; ++i) {
      TRingGameSeat& s = Seat[static_cast<size_t>(i)];
      if (s.Status != ssPlaying || s.Bet <= 0) continue;
      s.Bet -= slice;
      Pot[1][static_cast<size_t>(NPot)] += slice;
      s.PotChips[1][static_cast<size_t>(NPot)] += slice;
      s.Pots = NPot;
      lines.Add("Seat" + IntToStr(i) + "=" + FormatAmount(slice));
    }
    WaitAndServe(500);
    PlayerServices().SendBetCollection(table, kRingType, NPot, lines);
    WaitAndServe(500);
    if (BettorCount() > 1 && NPot < kRingMaxPots)
      ++NPot;
    else
      break;
  }
  for (int i = 1; i <= n; ++i) {
    TRingGameSeat& s = Seat[static_cast<size_t>(i)];
    if (s.Status != ssPlaying || s.Bet <= 0) continue;
    const Currency back = s.Bet;
    s.Chips += back;
    s.Bet = 0;
    HistoryLine(lkHHRefunded, {s.Player.get(), FormatAmount(back)});
    if (cap) SendCapBanner(i);
  }
  BuildTablePacket();
}

bool TRingGame::PostAntesAndBlinds(int sbPos) {
  const int n = SeatCount(*this);
  const std::string table = GameID();
  const bool cap = CurrentGameRules().CapLimit();
  auto seat = [&](int i) -> TRingGameSeat& { return Seat[static_cast<size_t>(i)]; };

  if (CurrentAnte() > 0) {
    PostAntes();
    BuildTablePacket();
    SendTablePacket(false);
    if (!WaitAndServe(500)) return false;
  }
  const TGameRules& game = CurrentGameRules();
  if (game.Stud()) return true;

  if (game.SixPlus()) {
    if (!WaitAndServe(500)) return false;
    bool first = true;
    for (int i = 1; i <= n; ++i) {
      TRingGameSeat& s = seat(i);
      const bool playing = s.Status == ssPlaying && s.InHand;
      s.Prev6 = playing;
      if (!playing || (i != Dealer && !s.OweB6)) continue;
      const Currency amount = std::min(CurrentAnte(), s.Chips);
      s.Bet = amount;
      s.Chips -= amount;
      HistoryLine(s.Chips == 0 ? lkHHPostsBB6AllIn : lkHHPostsBB6,
                  {s.Player.get(), FormatAmount(amount)});
      PlayerServices().SendBet(table, kRingType, i, s.Bet);
      if (cap) SendCapBanner(i);
      s.Action = s.Chips == 0 ? paAllIn : paNone;
      PlayerServices().SendActionChips(table, kRingType, first ? "Bet" : "", paBlind, s.Action,
                                       1500, i, s.Chips);
      first = false;
      s.OweB6 = false;
      if (s.Chips == 0 && SuspendChatAllIn())
        PlayerServices().SendSuspendChat(table, kRingType, true);
    }
    PlayerServices().SendTotal(table, kRingType, PotTotal());
    BuildTablePacket();
    return WaitAndServe(500);
  }

  // Flop games: once round the table, ending with the starting seat.
  int playing = 0;
  for (int i = 1; i <= n; ++i)
    if (seat(i).Status == ssPlaying) ++playing;
  const int start = playing == 2 ? BBPos : Dealer;
  const Currency unit = BetUnit();
  int at = Next(start, n);
  for (int k = 0; k < n; ++k, at = Next(at, n)) {
    TRingGameSeat& s = seat(at);
    if (s.Status != ssPlaying || !(s.OweSB || s.OweBB || s.OweStraddle)) continue;
    Currency sb = 0, bb = 0, straddle = 0;
    bool dead = false;
    if (s.OweSB) {
      sb = std::min(SmallBlindAmount(), s.Chips);
      s.Chips -= sb;
      s.Bet += sb;
      if ((s.OweBB || at != sbPos) && s.Chips > 0) {
        // Dead money: straight into the pot, not part of the seat's bet.
        Pot[1][static_cast<size_t>(NPot)] += s.Bet;
        s.PotChips[1][static_cast<size_t>(NPot)] += s.Bet;
        s.Bet = 0;
        dead = true;
      }
    }
    if (s.OweBB && s.Chips > 0) {
      bb = std::min(unit, s.Chips);
      s.Chips -= bb;
      s.Bet += bb;
    }
    if (s.OweStraddle) {
      if (s.Chips >= 2 * unit) {
        straddle = 2 * unit;
        s.Chips -= straddle;
        s.Bet += straddle;
        StraddlePos = at;
      }
    }
    s.OweSB = s.OweBB = s.OweStraddle = false;
    if (sb + bb + straddle == 0) continue;
    const bool allIn = s.Chips == 0;
    TPlayerAction code = paStraddle;
    if (sb > 0 || bb > 0) {
      const TLangKey key = sb > 0 && bb > 0
                               ? (allIn && straddle == 0 ? lkHHPostsSBBBAllIn : lkHHPostsSBBB)
                           : sb > 0 ? (allIn && straddle == 0 ? lkHHPostsSBAllIn : lkHHPostsSB)
                                    : (allIn && straddle == 0 ? lkHHPostsBBAllIn : lkHHPostsBB);
      HistoryLine(key, {s.Player.get(), FormatAmount(sb + bb)});
      code = sb > 0 && bb > 0 ? paSBBB : sb > 0 ? paSB : paBB;
    }
    if (straddle > 0) {
      HistoryLine(allIn ? lkHHPostsStraddleAllIn : lkHHPostsStraddle,
                  {s.Player.get(), FormatAmount(straddle)});
      StraddleLive = true;
      PlayerServices().SendStraddleLive(table, kRingType, true);
    }
    s.Action = code;
    BuildTablePacket();
    s.Action = allIn ? paAllIn : paNone;
    if (dead) SendTablePacket(false);
    PlayerServices().SendBet(table, kRingType, at, s.Bet);
    if (cap) SendCapBanner(at);
    PlayerServices().SendActionChips(table, kRingType, "Bet", code, s.Action, 2000, at, s.Chips);
    if (allIn && SuspendChatAllIn()) PlayerServices().SendSuspendChat(table, kRingType, true);
    PlayerServices().SendTotal(table, kRingType, PotTotal());
    BuildTablePacket();
    if (!WaitAndServe(500)) return false;
  }
  return true;
}

}  // namespace zr
