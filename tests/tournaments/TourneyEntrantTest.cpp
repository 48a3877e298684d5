// What a registration hands the table: a sit-and-go's entrants, made by the real
// registration and start, play their first hand at a real table in virtual time. The
// profile fields reach the table and replay packets only as the room's settings allow, and
// the time bank and disconnect protection they bring decide a slow or a lost player's turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TourneyTestSupport.h"
#include "accounts/AccountSettings.h"
#include "foundation/Crc.h"
#include "foundation/DateText.h"
#include "foundation/Globals.h"
#include "platform/Clock.h"
#include "support/RecordingPlayerServices.h"
#include "support/ScriptedClick.h"
#include "support/TourneyTableTestAccess.h"
#include "tournaments/TourneyTable.h"

namespace zr::test {
namespace {

constexpr int kBank = 45, kDiscon = 30, kClock = 20, kWarning = 10;

class EntrantTest : public TourneyTest {
 protected:
  void SetUp() override {
    TourneyTest::SetUp();
    scopedClock_ = std::make_unique<ScopedClock>(clock_);
    scoped_ = std::make_unique<ScopedPlayerServices>(rec_);
  }
  void TearDown() override {
    rec_.Listener = nullptr;
    rec_.OnButtons = nullptr;
    table_.reset();
    scoped_.reset();
    scopedClock_.reset();
    TourneyTest::TearDown();
  }

  // Ann has a custom avatar file; Bob only an avatar number.
  void MakeAccounts() {
    const std::string folder = Globals().DataFolder() + kAvatarFolder;
    std::filesystem::create_directories(folder);
    {
      std::ofstream f(folder + "/ann.png", std::ios::binary);
      f << "\x89PNG\r\n\x1a\n" << std::string(40, 'x');
    }
    annCrc_ = IntToHex(FileCrc(folder + "/ann.png"), 8);
    struct Profile {
      const char* name;
      int avatar;
      const char* file;
    };
    for (const Profile& p : {Profile{"Ann", 3, "ann.png"}, Profile{"Bob", 5, ""}}) {
      auto a = AddAccount(p.name, 50 * kCurrencyUnit);
      a->SetAvatar(p.avatar);
      a->SetAvatarFile(p.file);
      a->SetRealName(std::string(p.name) + " Realname");
      a->SetGender(std::string(p.name) + " Gender");
      a->SetLocation(std::string(p.name) + " Town");
      a->SetTitle(std::string(p.name) + " Title");
      a->SetLevel(std::string(p.name) + " Level");
      a->SetCustom(1, std::string(p.name) + " Custom");
    }
  }

  // A full two-seat sit-and-go started by the real start check (on stand-in tables), its
  // entrants then seated at a real table for their first hand.
  void StartSitAndGo(bool bankSync) {
    MakeAccounts();
    t_ = NewTournament("SNG");
    t_->SetGameType("No Limit Hold'em");
    t_->SetBuyIn(10 * kCurrencyUnit);
    t_->SetEntryFee(0);
    t_->SetPrimaryCurrency(true);
    t_->SetMaxEntrants(2);
    t_->SetSeatsPerTable(2);
    t_->SetStartFull(true);
    t_->SetStartingChips(1500);
    t_->SetTurnClock(kClock);
    t_->SetTurnWarning(kWarning);
    t_->SetBankClock(kBank);
    t_->SetBankSync(bankSync);
    t_->SetBankReset(0);
    t_->SetDisconBank(kDiscon);
    t_->SetTicket("");
    t_->SetGameStatus(tsRegistering);
    RegisterAll(*t_, {"Ann", "Bob"}, 50 * kCurrencyUnit);
    ASSERT_TRUE(CheckStart(*t_));
    {
      WriteGuard g(t_->Lock());
      t_->SmallBlinds = {10};
      t_->BigBlinds = {20};
      t_->Antes = {0};
    }
    t_->SetLevel(1);
    t_->SetGameStatus(tsPlaying);
    table_ = TTourneyTable::Create(t_, 1);
    HandOf(table_).Dealer = 2;
    for (const auto& p : t_->PlayerList) {
      ASSERT_GE(p->SeatNum, 1);
      p->NoShow = false;
      p->SitOutNextHand = false;
      table_->AssignSeat(p->SeatNum, p.get());
    }
  }

  TTourneyPlayer& Entrant(const std::string& name) {
    for (const auto& p : t_->PlayerList)
      if (p->Player == name) return *p;
    ADD_FAILURE() << "no entrant " << name;
    return *t_->PlayerList.front();
  }

  // The first player asked to act lets his clock run; with clickTime he presses the time
  // bank button when his buttons come again at the warning; unless he has lost his
  // connection he answers the table's pings. The other player checks or calls.
  void PlayFirstHand(bool clickTime, bool waiterAnswersPings) {
    rec_.Listener = [this, waiterAnswersPings](const RecordingPlayerServices::Record& r) {
      if (r.Command != "Ping" || r.To.empty() || r.To[0] != '@') return;
      const std::string player = r.To.substr(1);
      {
        std::lock_guard g(m_);
        if (player == waiter_ && !waiterAnswersPings) return;
      }
      rec_.SetLastActivity(player, Now());
    };
    rec_.OnButtons = [this, clickTime](const std::string& player, const std::string&,
                                       const TButtonsPacket& b) {
      if (b.Button1 != "Fold") return;  // the time-out's "Ready" asks nothing of the turn
      std::unique_lock g(m_);
      if (waiter_.empty()) waiter_ = player;
      if (player != waiter_) {
        g.unlock();
        table_->QueueAdd(ScriptedClick(player, b, b.Button2));
        return;
      }
      waiterBanks_.push_back(b.TimeBank);
      const bool atWarning = waiterBanks_.size() == 2;
      g.unlock();
      if (clickTime && atWarning) table_->QueueAdd(ScriptedClick(player, b, "Time"));
    };
    const int64_t began = GetTickCount64();
    table_->PlayHand();
    seconds_ = (GetTickCount64() - began) / 1000;
  }

  std::vector<std::string> ChatTexts() {
    std::vector<std::string> out;
    for (const auto& r : rec_.Records())
      if (r.Command == "Chat") out.push_back(ParseJSONObject(r.Json).Values("Text"));
    return out;
  }
  bool Said(const std::string& text) {
    for (const std::string& t : ChatTexts())
      if (t == text) return true;
    return false;
  }
  // The "TimeLeft" times shown for a seat, in order.
  std::vector<int> TimesLeft(int seat) {
    std::vector<int> out;
    for (const auto& r : rec_.Records())
      if (r.Command == "TimeLeft" && ParseJSONObject(r.Json).Values("Seat") == IntToStr(seat))
        out.push_back(StrToIntDef(ParseJSONObject(r.Json).Values("Time"), -1));
    return out;
  }
  static bool Has(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  }

  VirtualClock clock_;
  RecordingPlayerServices rec_;
  TTournamentPtr t_;
  TTourneyTablePtr table_;
  std::string annCrc_;
  std::mutex m_;
  std::string waiter_;
  std::vector<int> waiterBanks_;  // TimeBank of each "Buttons" of the waiter's turn
  int64_t seconds_ = 0;           // the hand's length in virtual seconds

 private:
  std::unique_ptr<ScopedClock> scopedClock_;
  std::unique_ptr<ScopedPlayerServices> scoped_;
};

TEST_F(EntrantTest, ProfileFieldsFollowTheRoomsSettingsIntoTheTablePacket) {
  struct Case {
    bool realNames, gender, custom;
  };
  for (const Case c : {Case{false, false, false}, Case{true, true, true}, Case{false, true, false},
                       Case{true, false, true}}) {
    SCOPED_TRACE(std::string("real names ") + YesNo(c.realNames) + ", gender " + YesNo(c.gender) +
                 ", custom " + YesNo(c.custom));
    table_.reset();
    FreeTournaments();
    AccountList().Clear(true);
    ScopedSetting real(vtClientRealNames, YesNo(c.realNames)),
        gender(vtClientGender, YesNo(c.gender)), custom(vtClientCustom1, YesNo(c.custom));
    StartSitAndGo(false);
    for (const char* name : {"Ann", "Bob"}) {
      SCOPED_TRACE(name);
      const TTourneyPlayer& p = Entrant(name);
      const std::string n = name;
      EXPECT_EQ(p.Avatar, n == "Ann" ? 3 : 5);
      EXPECT_EQ(p.AvatarCrc, n == "Ann" ? annCrc_ : "");
      EXPECT_EQ(p.RealName, c.realNames ? n + " Realname" : "");
      EXPECT_EQ(p.Gender, c.gender ? n + " Gender" : "");
      EXPECT_EQ(p.Custom, c.custom ? n + " Custom" : "");
      EXPECT_EQ(p.Location, n + " Town");
      EXPECT_EQ(p.Title, n + " Title");
      EXPECT_EQ(p.Level, n + " Level");
      EXPECT_EQ(p.TimeBank, kBank);
      EXPECT_EQ(p.DisTimeBank, kDiscon);
      EXPECT_EQ(p.Added, 0);
      EXPECT_FALSE(p.Moved);
      EXPECT_EQ(p.RebuyCount, 0);
      EXPECT_EQ(p.AddOnCount, 0);
    }
    table_->SetTablePacket();
    const TStringList packet(table_->GetTablePacket());
    const bool annFirst = Entrant("Ann").SeatNum == 1;
    auto pair = [&](const std::string& ann, const std::string& bob) {
      return "[" + (annFirst ? ann + "," + bob : bob + "," + ann) + "]";
    };
    EXPECT_EQ(packet.Values("Avatar"), pair("3", "5"));
    EXPECT_EQ(packet.Values("AvatarCrc"), pair("\"" + annCrc_ + "\"", "\"\""));
    EXPECT_EQ(packet.Values("RealName"),
              c.realNames ? pair("\"Ann Realname\"", "\"Bob Realname\"") : pair("\"\"", "\"\""));
    EXPECT_EQ(packet.Values("Location"), pair("\"Ann Town\"", "\"Bob Town\""));
  }
}

// BankSync off shows the bank with the turn's first buttons; on, only with the buttons sent
// again at the warning. Pressed then, the bank runs after the clock, and the player who
// still answers his pings gets no disconnect protection.
TEST_F(EntrantTest, APlayerWhoWaitsIsOfferedHisTimeBank) {
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync ? "BankSync Yes" : "BankSync No");
    table_.reset();
    FreeTournaments();
    AccountList().Clear(true);
    rec_.Clear();
    waiter_.clear();
    waiterBanks_.clear();
    ScopedSetting real(vtClientRealNames, "No");
    StartSitAndGo(sync);
    PlayFirstHand(true, true);
    ASSERT_FALSE(waiter_.empty());
    const TTourneyPlayer& w = Entrant(waiter_);
    ASSERT_EQ(waiterBanks_.size(), 2u) << "the first buttons and those at the warning";
    EXPECT_EQ(waiterBanks_[0], sync ? 0 : kBank);
    EXPECT_EQ(waiterBanks_[1], kBank);
    EXPECT_TRUE(Said(waiter_ + " has activated time bank"));
    const std::vector<int> times = TimesLeft(w.SeatNum);
    EXPECT_TRUE(Has(times, kBank + kWarning)) << "the bank added to the clock's warning";
    EXPECT_NE(HandOf(table_).HHCacheText().find(waiter_ + " has timed out"), std::string::npos);
    EXPECT_EQ(w.TimeBank, 0) << "spent";
    EXPECT_EQ(w.DisTimeBank, kDiscon) << "he answered his pings";
    EXPECT_FALSE(Said("Disconnect protection activated for " + waiter_));
    EXPECT_GE(seconds_, kClock + kBank);

    // No packet of the hand carries a real name while the room hides them; the replay
    // record shows each seat's avatar.
    const std::string all = rec_.Text() + table_->GetTablePacket();
    EXPECT_EQ(all.find("Realname"), std::string::npos);
    const std::vector<std::string> replays = rec_.Lines("Replay");
    ASSERT_EQ(replays.size(), 1u);
    const bool annFirst = Entrant("Ann").SeatNum == 1;
    EXPECT_NE(replays[0].find(annFirst ? "\"Avatar\":[3,5," : "\"Avatar\":[5,3,"),
              std::string::npos)
        << replays[0];
    EXPECT_NE(replays[0].find("\"" + annCrc_ + "\""), std::string::npos) << replays[0];
  }
}

// A player whose connection drops at his turn does not answer the ping: when his clock runs
// out, disconnect protection gives him DisconBank seconds before he times out, and his time
// bank is kept.
TEST_F(EntrantTest, APlayerWhoseConnectionDropsGetsDisconnectProtection) {
  StartSitAndGo(false);
  PlayFirstHand(false, false);
  ASSERT_FALSE(waiter_.empty());
  const TTourneyPlayer& w = Entrant(waiter_);
  EXPECT_TRUE(Said("Disconnect protection activated for " + waiter_));
  EXPECT_TRUE(Has(TimesLeft(w.SeatNum), kDiscon));
  EXPECT_NE(HandOf(table_).HHCacheText().find(waiter_ + " has timed out"), std::string::npos);
  EXPECT_EQ(w.DisTimeBank, 0) << "spent";
  EXPECT_EQ(w.TimeBank, kBank) << "never asked for";
  EXPECT_GE(seconds_, kClock + kDiscon);
}

}  // namespace
}  // namespace zr::test
