// Table commands against a closed table driven from the test thread: the waiting list and
// seat offers, reservations, buy-ins within the table's limits, rathole records, leaving,
// idle seats, seat commands and added chips.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "accounts/Accounts.h"
#include "foundation/Text.h"
#include "platform/Clock.h"
#include "ring/RingGamesTestSupport.h"
#include "support/AccountAnswers.h"

namespace zr::test {
namespace {

// Sets a setting for one scope without saving it.
class ScopedSetting {
 public:
  ScopedSetting(TVarType v, const std::string& value) : v_(v), old_(SysVar(v).sValue()) {
    SysVar(v).BindValue(value);
  }
  ~ScopedSetting() { SysVar(v_).BindValue(old_); }

 private:
  TVarType v_;
  std::string old_;
};

class RingCommandsTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    clock_ = std::make_unique<ScopedClock>(vc_);
    callbacks_ = std::make_unique<ScopedSetting>(vtCallbackEnable, "Yes");
    t_ = NewTable("T1", "No Limit Hold'em", 6);
    t_->SetBuyInMin(C(400));
    t_->SetBuyInMax(C(2000));
    t_->SetBuyInDef(C(1200));
    t_->SetSmallestChip(C(1));
    Engine(t_).MinChip = C(1);
  }
  void TearDown() override {
    t_.reset();
    callbacks_.reset();
    RingTest::TearDown();
    clock_.reset();
  }

  void Queue(EngineCommand c) { t_->QueueAdd(std::move(c)); }
  void Cmd(const std::string& command, const std::string& player) {
    EngineCommand c;
    c.Command = command;
    c.Player = player;
    Queue(c);
  }
  void Register(const std::string& player, const std::string& ip = "10.0.0.9", int lang = 0) {
    EngineCommand c;
    c.Command = "Register";
    c.Player = player;
    c.IP = ip;
    c.Lang = lang;
    Queue(c);
  }
  void Request(const std::string& player, int seat, const std::string& ip = "10.0.0.8") {
    EngineCommand c;
    c.Command = "SeatRequest";
    c.Player = player;
    c.Seat = seat;
    c.IP = ip;
    Queue(c);
  }
  void BuyIn(const std::string& player, Currency amount, bool autoRebuy = false) {
    EngineCommand c;
    c.Command = "SeatPlayer";
    c.Player = player;
    c.BuyIn = FormatAmount(amount);
    c.AutoRebuy = autoRebuy;
    Queue(c);
  }
  void AddChips(const std::string& player, const std::string& amount, bool autoRebuy = false) {
    EngineCommand c;
    c.Command = "AddChips";
    c.Player = player;
    c.Amount = amount;
    c.AutoRebuy = autoRebuy;
    Queue(c);
  }
  void Click(const std::string& player, const std::string& button, Currency amount = 0,
             const std::string& text = "") {
    EngineCommand c;
    c.Command = "ButtonClick";
    c.Player = player;
    c.Button = button;
    c.Amount = text.empty() ? FormatAmount(amount) : text;
    Queue(c);
  }
  // Reserves seat and buys in through the commands.
  void Join(const std::string& player, int seat, Currency chips, const std::string& ip = "") {
    Request(player, seat, ip.empty() ? "10.0.1." + IntToStr(seat) : ip);
    BuyIn(player, chips);
    Engine(t_).ServeQueue();
    ASSERT_EQ(Engine(t_).Seat[static_cast<size_t>(seat)].Chips, chips) << player;
  }
  TRingGameSeat& S(int seat) { return Engine(t_).Seat[static_cast<size_t>(seat)]; }
  std::vector<std::string> Messages(const std::string& player) {
    std::vector<std::string> out;
    for (const auto& r : rec_.Records())
      if (r.To == "@" + player && r.Command == "Message") out.push_back(r.Json);
    return out;
  }
  Currency Ring() { return HouseAccounts().RingBalance(); }

  VirtualClock vc_;
  std::unique_ptr<ScopedClock> clock_;
  std::unique_ptr<ScopedSetting> callbacks_;
  TRingGamePtr t_;
};

// ---- waiting list --------------------------------------------------------------------

TEST_F(RingCommandsTest, WaitingPlayersAreOfferedSeatsInArrivalOrderOnePerPass) {
  ScopedSetting wait(vtCallbackRingGameWait, "Yes");
  Fund("Ann", C(5000));
  Fund("Bob", C(5000));
  Register("Ann", "10.0.0.1", 2);
  Register("bob", "10.0.0.2");
  Request("Cat", 1);  // ignored: somebody waits
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  EXPECT_EQ(t_->GetWaiting(), "Ann=10.0.0.1|2\r\nbob=10.0.0.2|0\r\n");
  EXPECT_EQ(t_->WaitPosition("BOB"), 2);
  EXPECT_EQ(t_->WaitLanguage("Ann"), 2);
  EXPECT_EQ(S(1).Status.get(), ssEmpty);

  Engine(t_).ServeQueue();  // one offer per pass
  EXPECT_EQ(S(1).Player.get(), "Ann");
  EXPECT_EQ(S(1).Status.get(), ssReserved);
  EXPECT_EQ(S(1).Action, paReserved);
  EXPECT_EQ(S(1).IP.get(), "10.0.0.1");
  EXPECT_EQ(S(2).Status.get(), ssEmpty);
  EXPECT_EQ(t_->WaitPosition("Ann"), 0);
  ASSERT_EQ(rec_.Lines("Invite").size(), 1u);
  EXPECT_NE(rec_.Lines("Invite")[0].find("\"MinBuyIn\":400,\"MaxBuyIn\":2000,\"DefBuyIn\":1200"),
            std::string::npos)
      << rec_.Lines("Invite")[0];

  Engine(t_).ServeQueue();
  EXPECT_EQ(S(2).Player.get(), "bob");
  EXPECT_EQ(t_->GetWaiting(), "");
  std::vector<std::string> want = {
      "Event=RingGameWait|Name=T1|Player=Ann|Action=Join",
      "Event=RingGameWait|Name=T1|Player=bob|Action=Join",
      "Event=RingGameWait|Name=T1|Player=Ann|Action=Leave+",
      "Event=RingGameWait|Name=T1|Player=bob|Action=Leave+",
  };
  EXPECT_EQ(RingCallbackTexts(), want);
}

TEST_F(RingCommandsTest, WaitingListRefusals) {
  Fund("Ann", C(5000));
  Join("Ann", 3, C(1000));
  rec_.Clear();
  Register("Ann");
  Cmd("Unregister", "Ann");
  Register("Bob");
  Register("BOB");
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  Cmd("Unregister", "Cat");
  Cmd("Unregister", "bob");
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  const auto ann = Messages("Ann");
  ASSERT_EQ(ann.size(), 2u);
  EXPECT_NE(ann[0].find("You are already seated at T1"), std::string::npos);
  EXPECT_NE(ann[1].find("You are already seated at T1"), std::string::npos);
  ASSERT_EQ(Messages("BOB").size(), 1u);
  EXPECT_NE(Messages("BOB")[0].find("You are already in the waiting list for T1"),
            std::string::npos);
  ASSERT_EQ(Messages("Cat").size(), 1u);
  EXPECT_NE(Messages("Cat")[0].find("You are not in the waiting list for T1"), std::string::npos);
  EXPECT_EQ(t_->GetWaiting(), "");
}

TEST_F(RingCommandsTest, OfferToADuplicateAddressDropsThePlayerAndKeepsTheSeat) {
  t_->SetAllowDupeIPs(false);
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000), "10.0.0.5");
  Register("Dup", "10.0.0.5");
  Register("Loop", "127.0.0.1");
  Engine(t_).ExecuteCommand();
  Engine(t_).ExecuteCommand();
  Engine(t_).ServeQueue();
  EXPECT_EQ(t_->WaitPosition("Dup"), 0);
  EXPECT_EQ(S(2).Status.get(), ssEmpty);
  ASSERT_EQ(Messages("Dup").size(), 1u);
  EXPECT_NE(Messages("Dup")[0].find("A player with your IP address is already seated at T1"),
            std::string::npos);
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(2).Player.get(), "Loop") << "loopback addresses never count";
}

TEST_F(RingCommandsTest, SeatRequestsThatCannotBeHonouredChangeNothing) {
  Fund("Ann", C(5000));
  Join("Ann", 2, C(1000));
  rec_.Clear();
  Request("", 1);
  Request("Bob", 0);
  Request("Bob", 7);  // six seats
  Request("Bob", 2);  // taken
  Request("Ann", 1);  // already seated
  Engine(t_).ServeQueue();
  for (int s : {1, 3, 4, 5, 6}) EXPECT_EQ(S(s).Status.get(), ssEmpty) << s;
  EXPECT_EQ(rec_.Count("Invite"), 0);
}

// ---- buying in -----------------------------------------------------------------------

struct BuyInCase {
  const char* name;
  Currency balance;
  Currency buyIn;
  bool negative;               // BalanceNegative
  Currency rathole;            // chips of a rathole record, 0 for none
  Currency seated;             // chips at the seat, 0 when the seat is released
  bool reserved;               // the reservation stays (nobody seated)
  const char* message;         // part of the one message, "" for none
  const char* text = nullptr;  // the buy-in as sent, when not buyIn's own text
};

TEST_F(RingCommandsTest, BuyInTable) {
  const BuyInCase cases[] = {
      {"zero releases the seat", C(5000), 0, false, 0, 0, false, ""},
      {"whole chips only", C(5000), C(1234) + kCurrencyUnit / 2, false, 0, C(1234), false, ""},
      {"over the balance buys the balance", C(900) + kCurrencyUnit * 3 / 4, C(1500), false, 0,
       C(900), false, ""},
      {"balance under the minimum", C(399), C(1000), false, 0, 0, false, "not have enough chips"},
      {"under the minimum is refused", C(5000), C(300), false, 0, 0, false,
       "Minimum buy-in at this table is 400"},
      {"over the maximum is cut to it", C(5000), C(9000), false, 0, C(2000), false, ""},
      {"negative balances allowed", C(100), C(1000), true, 0, C(1000), false, ""},
      {"rathole raises the minimum", C(5000), C(1000), false, C(1500), 0, false,
       "Minimum buy-in at this table is 1500"},
      {"rathole at the minimum", C(5000), C(1500), false, C(1500), C(1500), false, ""},
      {"rathole raises the maximum", C(5000), C(9000), false, C(2500), C(2500), false, ""},
      {"too large to read is refused with the maximum", C(5000), 0, false, 0, 0, false,
       "Maximum buy-in at this table is 2000", "1000000000000000"},
      {"too large against a rathole record", C(5000), 0, false, C(2500), 0, false,
       "Maximum buy-in at this table is 2500", "99999999999999999999"},
  };
  int n = 0;
  for (const BuyInCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting neg(vtBalanceNegative, c.negative ? "Yes" : "No");
    t_->SetRatholeMinutes(c.rathole > 0 ? 30 : 0);
    const std::string p = "P" + IntToStr(++n);
    Fund(p, c.balance);
    if (c.rathole > 0) {
      TRathole r;
      r.Chips = c.rathole;
      r.Expires = Now() + 1.0;
      Engine(t_).RatholeList.emplace_back(p, r);
    }
    const Currency ring = Ring();
    rec_.Clear();
    Request(p, 1);
    if (c.text) {
      EngineCommand sent;
      sent.Command = "SeatPlayer";
      sent.Player = p;
      sent.BuyIn = c.text;
      Queue(sent);
    } else {
      BuyIn(p, c.buyIn);
    }
    if (c.buyIn == 0 && !c.text) {  // unreadable text is no buy-in either
      EngineCommand bad;
      bad.Command = "SeatPlayer";
      bad.Player = p;
      bad.BuyIn = "lots";
      Queue(bad);
    }
    Engine(t_).ServeQueue();
    if (c.seated > 0) {
      EXPECT_EQ(S(1).Player.get(), p);
      EXPECT_EQ(S(1).Chips, c.seated);
      EXPECT_EQ(S(1).Status.get(), ssSkip);
      EXPECT_TRUE(S(1).WaitForBigBlind);
      EXPECT_TRUE(S(1).OweBB);
      EXPECT_EQ(S(1).BustAdd, std::min(c.seated, C(2000)));
    } else {
      EXPECT_EQ(S(1).Status.get(), c.reserved ? ssReserved : ssEmpty);
    }
    EXPECT_EQ(Balance(p), c.balance - c.seated);
    EXPECT_EQ(Ring() - ring, c.seated);
    const auto msgs = Messages(p);
    if (*c.message) {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_NE(msgs[0].find(c.message), std::string::npos) << msgs[0];
    } else {
      EXPECT_TRUE(msgs.empty());
    }
    Engine(t_).ResetSeat(1);  // the next case starts on an empty table (chips stay with the house)
    Engine(t_).RatholeList.clear();
  }
}

TEST_F(RingCommandsTest, InvitationCarriesTheRatholeBounds) {
  t_->SetRatholeMinutes(30);
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000));
  S(1).Hands = 3;
  S(1).Chips = C(1500);  // won 500
  Cmd("UnseatPlayer", "Ann");
  Engine(t_).ServeQueue();
  ASSERT_EQ(Engine(t_).RatholeList.size(), 1u);
  rec_.Clear();
  Request("Ann", 2);
  Engine(t_).ServeQueue();
  ASSERT_EQ(rec_.Lines("Invite").size(), 1u);
  const std::string inv = rec_.Lines("Invite")[0];
  EXPECT_NE(inv.find("\"MinBuyIn\":1500,\"MaxBuyIn\":2000,\"DefBuyIn\":1500,\"Primary\":\"Yes\","
                     "\"Rathole\":\"Yes\""),
            std::string::npos)
      << inv;

  // The record expires.
  vc_.Advance(31 * 60 * 1000);
  Currency mn, mx, def;
  EXPECT_FALSE(Engine(t_).RatholeBuyIn("Ann", mn, mx, def));
  EXPECT_EQ(mn, C(400));
  EXPECT_TRUE(Engine(t_).RatholeList.empty());
}

TEST_F(RingCommandsTest, LeavingWithTheMinimumLeavesNoRathole) {
  t_->SetRatholeMinutes(30);
  Fund("Ann", C(5000));
  Join("Ann", 1, C(400));
  S(1).Hands = 1;
  Cmd("UnseatPlayer", "Ann");
  Engine(t_).ServeQueue();
  EXPECT_TRUE(Engine(t_).RatholeList.empty());
  EXPECT_EQ(Balance("Ann"), C(5000));
}

TEST_F(RingCommandsTest, LeavingPaysOutOrWaitsForTheHand) {
  ScopedSetting leave(vtCallbackRingGameLeave, "Yes");
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000));
  S(1).Cards[0] = 5;
  Cmd("UnseatPlayer", "Ann");
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Status.get(), ssRemove);
  EXPECT_EQ(S(1).Chips, C(1000));
  EXPECT_EQ(Balance("Ann"), C(4000));
  S(1).Cards[0] = 0;
  const Currency ring = Ring();
  Engine(t_).UnseatPlayer("Ann");
  EXPECT_FALSE(S(1).HasPlayer());
  EXPECT_EQ(Balance("Ann"), C(5000));
  EXPECT_EQ(ring - Ring(), C(1000));
  EXPECT_EQ(RingCallbackTexts().back(),
            "Event=RingGameLeave|Name=T1|Player=Ann|Amount=1000|Net=0|Expired=No");
}

TEST_F(RingCommandsTest, IdleSeatsExpire) {
  ScopedSetting invite(vtInviteSeconds, "30");
  t_->SetSitoutMinutes(5);
  Fund("Ann", C(5000));
  Fund("Bob", C(5000));
  Request("Ann", 1);
  Join("Bob", 2, C(1000));
  S(2).Status = ssSitOut;
  S(2).SitoutStart = Now();
  vc_.Advance(29 * 1000);
  Engine(t_).RemoveIdleSeats();
  EXPECT_EQ(S(1).Status.get(), ssReserved);
  vc_.Advance(2 * 1000);
  Engine(t_).RemoveIdleSeats();
  EXPECT_EQ(S(1).Status.get(), ssEmpty) << "reservation expired";
  EXPECT_EQ(S(2).Player.get(), "Bob");

  t_->SetSitoutRelaxed(true);
  vc_.Advance(5 * 60 * 1000);
  Engine(t_).RemoveIdleSeats();
  EXPECT_EQ(S(2).Player.get(), "Bob") << "relaxed while nobody waits";
  t_->SetSitoutRelaxed(false);
  Engine(t_).RemoveIdleSeats();
  EXPECT_FALSE(S(2).HasPlayer());
  EXPECT_EQ(Balance("Bob"), C(5000));
}

// ---- seat commands -------------------------------------------------------------------

TEST_F(RingCommandsTest, ClicksAreRecordedForTheTurnThatAsked) {
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000));
  Click("Ann", "Raise", C(123) + kCurrencyUnit / 2);
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Button, "Raise");
  EXPECT_EQ(S(1).Amount, C(123));
  Click("Ann", "Fold", 0, "uudd");
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Button, "Fold");
  EXPECT_EQ(S(1).ShowMask, "uudd");
  Click("ann", "Call");  // names are exact at the seat
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Button, "Fold");
}

TEST_F(RingCommandsTest, ReadyNeedsTheStake) {
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000));
  S(1).Chips = C(10);  // big blind 20
  S(1).Status = ssSitOut;
  S(1).OweBB = true;
  rec_.Clear();
  Click("Ann", "Ready");
  Engine(t_).ServeQueue();
  const auto buttons = rec_.Lines("Buttons", "@Ann");
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_NE(buttons[0].find("\"Button1\":\"Wait\",\"Button2\":\"Ready\""), std::string::npos)
      << buttons[0];
  ASSERT_EQ(Messages("Ann").size(), 1u);
  S(1).Chips = C(1000);
  S(1).WaitForBigBlind = true;
  Click("Ann", "Ready");
  Engine(t_).ServeQueue();
  EXPECT_FALSE(S(1).WaitForBigBlind);
  EXPECT_EQ(S(1).Action, paNone);
}

TEST_F(RingCommandsTest, BoxesStraddleChoiceAndRunItTwice) {
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000));
  auto box = [&](const std::string& name, bool checked) {
    EngineCommand c;
    c.Command = "SitOut";
    c.Player = "Ann";
    c.Box = name;
    c.Checked = checked;
    Queue(c);
  };
  box("SitHand", true);
  box("SitBlind", true);
  box("Other", false);
  EngineCommand c;
  c.Player = "Ann";
  c.Command = "Straddle";
  c.Checked = true;
  Queue(c);
  c.Command = "MixedChoice";
  c.Choice = "3";
  Queue(c);
  c.Command = "RunItTwice";  // the table's setting is off
  Queue(c);
  c.Command = "NoSuchCommand";
  Queue(c);
  Engine(t_).ServeQueue();
  EXPECT_TRUE(S(1).SitoutNextHand);
  EXPECT_TRUE(S(1).SitoutNextBlind);
  EXPECT_TRUE(S(1).Straddle.get());
  EXPECT_EQ(S(1).Choice, 3);
  EXPECT_FALSE(S(1).RunTwice);
  EXPECT_EQ(rec_.Count("RunItTwice"), 0);
  t_->SetRunItTwice(true);
  c.Command = "RunItTwice";
  Queue(c);
  Engine(t_).ServeQueue();
  EXPECT_TRUE(S(1).RunTwice);
  EXPECT_EQ(t_->QueueCount(), 0);
  // The viewers see every seat's box, while the room shows the marks.
  ASSERT_EQ(rec_.Lines("RunItTwice").size(), 1u);
  EXPECT_NE(
      rec_.Lines("RunItTwice")[0].find("\"Seats\":[\"Yes\",\"No\",\"No\",\"No\",\"No\",\"No\"]"),
      std::string::npos)
      << rec_.Lines("RunItTwice")[0];
  ScopedSetting icon(vtRunTwiceIcon, "No");
  c.Checked = false;
  Queue(c);
  Engine(t_).ServeQueue();
  EXPECT_FALSE(S(1).RunTwice);
  EXPECT_EQ(rec_.Count("RunItTwice"), 1);
}

// ---- added chips ---------------------------------------------------------------------

struct RebuyCase {
  const char* name;
  Currency chips;  // at the seat
  const char* request;
  Currency balance;  // after the buy-in
  Currency added;
  const char* message;
};

TEST_F(RingCommandsTest, RebuyTable) {
  const RebuyCase cases[] = {
      {"max", C(700), "Max", C(5000), C(1300), ""},
      {"amount", C(700), "300", C(5000), C(300), ""},
      {"amount past the maximum", C(700), "1500", C(5000), C(1300), ""},
      {"last level", C(200), "Last", C(5000), C(800), ""},
      {"under the minimum", C(100), "200", C(5000), 0, "meet the minimum buy-in"},
      {"min", C(100), "Min", C(5000), C(300), ""},
      {"whole chips of a short balance", C(700), "500", C(250) + kCurrencyUnit * 3 / 4, C(250), ""},
      {"at the maximum", C(2000), "Max", C(5000), 0, ""},
      {"no money", C(700), "Max", 0, 0, "Your current balance is"},
  };
  int n = 0;
  for (const RebuyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = "R" + IntToStr(++n);
    Fund(p, C(1000) + c.balance);
    Join(p, 1, C(1000));
    S(1).Chips = c.chips;
    const Currency ring = Ring();
    rec_.Clear();
    AddChips(p, c.request);
    Engine(t_).ServeQueue();
    EXPECT_EQ(S(1).Chips, c.chips + c.added);
    EXPECT_EQ(S(1).Added, c.added);
    EXPECT_EQ(Balance(p), c.balance - c.added);
    EXPECT_EQ(Ring() - ring, c.added);
    EXPECT_EQ(S(1).RebuyCount, c.added > 0 ? 1 : 0);
    EXPECT_EQ(S(1).Rebuy, c.chips >= C(2000) ? c.request : "") << "a full stack keeps the request";
    const auto msgs = Messages(p);
    if (*c.message) {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_NE(msgs[0].find(c.message), std::string::npos) << msgs[0];
    } else {
      EXPECT_TRUE(msgs.empty()) << msgs[0];
    }
    if (c.added > 0) {
      EXPECT_EQ(rec_.Count("History"), 1);
    }
    S(1).Chips = 0;  // the next case starts on an empty table
    Engine(t_).ResetSeat(1);
  }
}

// One serve pass's rebuys are one money step; the crash list saved with it shows every
// stack the pass topped up, not only the first.
TEST_F(RingCommandsTest, RebuysOfOnePassAllReachTheCrashList) {
  ScopedSetting crash(vtCrashRecovery, "Yes");
  Fund("Ann", C(5000));
  Fund("Bob", C(5000));
  Join("Ann", 1, C(1000));
  Join("Bob", 2, C(1000));
  S(1).Chips = C(600);  // the list still says 1000 for both
  AddChips("Ann", "Max");
  AddChips("Bob", "500");
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Chips, C(2000));
  EXPECT_EQ(S(2).Chips, C(1500));
  EXPECT_EQ(Engine(t_).CrashList.Text(), "Ann=2000\r\nBob=1500\r\n");
}

TEST_F(RingCommandsTest, RebuyWaitsForTheHandAndAutoRebuyTopsUp) {
  Fund("Ann", C(5000));
  Join("Ann", 1, C(1000));
  S(1).Cards[0] = 7;
  AddChips("Ann", "Max", true);
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Chips, C(1000)) << "no chips while holding cards";
  EXPECT_EQ(S(1).Rebuy, "Max");
  S(1).Cards[0] = 0;
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Chips, C(2000));
  EXPECT_EQ(S(1).AutoRebuy, C(2000));
  S(1).Chips = C(500);  // lost 1500
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Chips, C(2000));
  EXPECT_EQ(Balance("Ann"), C(5000) - C(1000) - C(1000) - C(1500));
  AddChips("Ann", "100", false);  // turns the top-up off
  S(1).Chips = C(500);
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(1).Chips, C(600));
  EXPECT_EQ(S(1).AutoRebuy, 0);

  // A reserved seat cannot add chips.
  Request("Bob", 2);
  Engine(t_).ServeQueue();
  AddChips("Bob", "Max");
  Engine(t_).ServeQueue();
  EXPECT_EQ(S(2).Rebuy, "");
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

// ---- money the store cannot save, seats without an account ---------------------------

// Once Accounts.db refuses a write, money taken now could never be stored: buy-ins and
// added chips are refused with a clear message and nothing moves.
TEST_F(RingCommandsTest, StoreThatCannotSaveRefusesBuyInsAndAddedChips) {
  LoadStore();
  AccountsManager().Stop();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "Accounts.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(
        db, "CREATE TRIGGER full BEFORE INSERT ON House BEGIN SELECT RAISE(ABORT, 'full'); END;",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  module_.reset();
  module_ = std::make_unique<ScopedAccountsModule>();
  BindAccountServices();
  LoadStore();
  Fund("Ann", C(5000));
  Fund("Bob", C(5000));
  ASSERT_TRUE(WaitUntil([] { return !AccountsManager().MoneyWritable(); }));
  Sit(*t_, 2, "Bob", C(1000));  // seated before the failure

  rec_.Clear();
  const Currency ring = Ring();
  Request("Ann", 1);
  BuyIn("Ann", C(1000));
  AddChips("Bob", "Max");
  Engine(t_).ServeQueue();
  EXPECT_FALSE(S(1).HasPlayer()) << "the reservation is released";
  EXPECT_EQ(Balance("Ann"), C(5000));
  EXPECT_EQ(S(2).Chips, C(1000));
  EXPECT_EQ(Balance("Bob"), C(4000));
  EXPECT_EQ(Ring(), ring);
  for (const char* p : {"Ann", "Bob"}) {
    const auto msgs = Messages(p);
    ASSERT_EQ(msgs.size(), 1u) << p;
    EXPECT_NE(msgs[0].find(kMoneyNotSavedText), std::string::npos) << msgs[0];
  }
}

// A seat whose account is gone can still be cleared: leaving and the idle sweep pay its
// chips to the house Master balance (with an error line) and go on to the next seat.
TEST_F(RingCommandsTest, SeatWithoutAccountIsClearedAndPaysTheHouse) {
  t_->SetSitoutMinutes(5);
  Fund("Bob", C(5000));
  auto ghost = [&](int seat) {
    S(seat).Player = "Ghost" + IntToStr(seat);
    S(seat).Status = ssSitOut;
    S(seat).Chips = C(70);
    S(seat).SitoutStart = Now();
    HouseAccounts().IncRingBalance(C(70), "joins");
  };
  ghost(1);
  Join("Bob", 3, C(1000));
  S(3).Status = ssSitOut;
  S(3).SitoutStart = Now();
  ghost(4);
  const Currency master = HouseAccounts().MasterBalance();
  vc_.Advance(6 * 60 * 1000);
  Engine(t_).RemoveIdleSeats();
  EXPECT_FALSE(S(1).HasPlayer());
  EXPECT_FALSE(S(3).HasPlayer()) << "the sweep goes on past a seat without an account";
  EXPECT_FALSE(S(4).HasPlayer());
  EXPECT_EQ(Balance("Bob"), C(5000));
  EXPECT_EQ(HouseAccounts().MasterBalance(), master + C(140));

  ghost(2);
  Cmd("UnseatPlayer", "Ghost2");
  Engine(t_).ServeQueue();
  EXPECT_FALSE(S(2).HasPlayer());
  EXPECT_EQ(Ring(), 0);
  EXPECT_EQ(HouseAccounts().MasterBalance(), master + C(210));
  int lines = 0;
  for (const std::string& e : Errors()) lines += e.find("no account Ghost") != std::string::npos;
  EXPECT_EQ(lines, 3);
}

// The deletion of an account waits for its player to leave every table: a reservation or
// a seat refuses it, and once he has left it goes through. (The program asks the
// tournaments as well; this is the ring tables' part of that answer.)
TEST_F(RingCommandsTest, AccountIsNotDeletedWhileItsPlayerHoldsASeat) {
  TAccountAnswers answers;
  answers.seated = [](const std::string& p) { return HoldsRingSeat(p); };
  ScopedAccountSeats seats(answers);
  Fund("Ann", C(5000));
  Request("Ann", 1);
  Engine(t_).ServeQueue();
  ASSERT_EQ(S(1).Status.get(), ssReserved);
  EXPECT_EQ(DeleteAccount("ann", "API"), daSeated) << "a reservation counts";
  BuyIn("Ann", C(1000));
  Engine(t_).ServeQueue();
  EXPECT_EQ(DeleteAccount("Ann", "API"), daSeated);
  Cmd("UnseatPlayer", "Ann");
  Engine(t_).ServeQueue();
  const Currency master = HouseAccounts().MasterBalance();
  EXPECT_EQ(DeleteAccount("Ann", "API"), daDeleted);
  EXPECT_EQ(HouseAccounts().MasterBalance(), master + C(5000));
  EXPECT_EQ(Ring(), 0);
}

}  // namespace
}  // namespace zr::test
