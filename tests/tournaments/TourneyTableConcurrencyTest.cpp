#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/RecordingPlayerServices.h"
#include "tournaments/TournamentTestSupport.h"
#include "tournaments/TourneyTable.h"

namespace zr::test {
namespace {

using TourneyTableConcurrencyTest = TournamentTest;

// While the table's thread seats arrivals and plays, other threads queue commands, hand
// players over and read the seat names and the table packet: nothing reads a seat being
// written, and stopping ends the thread promptly.
TEST_F(TourneyTableConcurrencyTest, ReadersWritersAndTheTableThread) {
  RecordingPlayerServices rec;
  ScopedPlayerServices scoped(rec);
  TTournamentPtr t = NewTournament("Cup");
  t->SetGameType("No Limit Hold'em");
  t->SetMixedList("");
  t->SetSeatsPerTable(6);
  t->SetGameStatus(tsPlaying);
  {
    WriteGuard g(t->Lock());
    t->SmallBlinds = {10};
    t->BigBlinds = {20};
    t->Antes = {0};
  }
  t->SetLevel(1);
  TTourneyTablePtr table = TTourneyTable::Create(t, 1);
  auto make = [&](const std::string& name) {
    auto p = std::make_unique<TTourneyPlayer>();
    p->Player = name;
    p->Chips = 1500;
    TTourneyPlayer* raw = p.get();
    WriteGuard g(t->Lock());
    t->PlayerList.push_back(std::move(p));
    return raw;
  };
  // The whole field is in the run before the thread starts: a table whose player is the
  // last one left in the run places him as its winner.
  std::vector<TTourneyPlayer*> field;
  for (int i = 0; i < 6; ++i) field.push_back(make("P" + std::to_string(i)));
  table->AssignSeat(1, field[0]);
  table->StartThread();

  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      (void)table->IsSeated("p3");
      (void)table->Players(false);
      (void)table->SeatNames();
      (void)table->GetTablePacket();
      (void)table->GetHandNumber();
    }
  });
  std::thread writer([&] {
    for (int i = 1; i < 6; ++i) {
      table->AddNewPlayer(field[static_cast<size_t>(i)]);
      EngineCommand c;
      c.Command = "SitOut";
      c.Player = "P" + std::to_string(i);
      c.Box = "SitHand";
      c.Checked = true;
      table->QueueAdd(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  writer.join();
  // A hand in progress seats arrivals only at its waits: give it time, but what holds
  // whatever the timing is that every handed-over player is seated or still queued.
  for (int i = 0; i < 500 && table->Players(true) < 6; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(table->Players(false), 6);
  table->StopThread();
  table->WaitForThread();
  done = true;
  reader.join();
  EXPECT_TRUE(table->GetHasClosed());
}

}  // namespace
}  // namespace zr::test
