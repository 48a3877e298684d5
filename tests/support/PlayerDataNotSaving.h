#pragma once
// PlayerData.db as after its writer failed: opened over a file whose trigger refuses the
// settings of the player "bad", and those settings saved, so the store takes no more writes
// (WriterFailed() true) until it is opened again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "accounts/PData.h"
#include "foundation/SQLite3Wrap.h"

namespace zr::test {

inline void OpenPlayerDataNotSaving(const std::string& dataFolder) {
  ASSERT_TRUE(PlayerData().OpenDB());
  PlayerData().Shutdown();
  {
    TSQLite3Database db;
    db.Open(dataFolder + "PlayerData.db");
    db.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Settings WHEN NEW.Player = 'bad' BEGIN SELECT "
        "RAISE(ABORT, 'refused'); END");
  }
  ASSERT_TRUE(PlayerData().OpenDB());
  PlayerData().SaveSettings("bad", "{}");
  for (int i = 0; i < 1000 && !PlayerData().WriterFailed(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(PlayerData().WriterFailed());
}

}  // namespace zr::test
