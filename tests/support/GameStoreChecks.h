#pragma once
// Checks both game families' definition stores pass (RingGames.db, Tournaments.db): the
// failed write, the missing folder, the console's copy lock and the graphic file check.
// Each runs inside a test whose fixture has made a fresh data folder dir.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/StoreHealth.h"

namespace zr::test {

// A family's store: its file in the data folder, its loader and its copy lock.
struct GameStore {
  std::string file;
  std::string (*load)();
  void (*lock)(bool);
};

template <class Settings>
void NamedDefaults(Settings& s, const std::string& name) {
  s.ResetDefaults();
  s.GameID.Value = name;
}

// A write the file refuses fails, is logged once and shown in the store status until a
// write succeeds. errors() answers the error log's lines.
template <class Settings, class Errors>
void ExpectWriteFailuresLoggedOnce(const GameStore& store, const std::string& dir, Errors errors) {
  EXPECT_EQ(store.load(), "");
  auto exec = [&](const char* sql) {
    TSQLite3Database db;
    db.Open(dir + store.file);
    db.Execute(sql);
  };
  exec("CREATE TRIGGER Full BEFORE INSERT ON Games BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  Settings s;
  NamedDefaults(s, "T");
  EXPECT_EQ(s.SaveToDB(), store.file + " cannot be written: disk full");
  EXPECT_NE(s.SaveToDB(), "");
  EXPECT_EQ(errors(), std::vector<std::string>{store.file + " cannot be written: disk full"});
  EXPECT_EQ(StoreWriteProblems(), store.file + ": disk full");
  exec("DROP TRIGGER Full");
  EXPECT_EQ(s.SaveToDB(), "");
  EXPECT_EQ(StoreWriteProblems(), "");
  EXPECT_EQ(errors().size(), 1u);
}

inline void ExpectUncreatableFileAnswersTheError(const GameStore& store, const std::string& dir) {
  Globals().SetDataFolder(dir + "missing/folder/");
  EXPECT_EQ(store.load(), "Error creating database file: " + dir + "missing/folder/" + store.file);
  Globals().SetDataFolder(dir);
}

// While the console copies the file, a save waits.
template <class Settings>
void ExpectCopyLockHoldsWriters(const GameStore& store) {
  store.lock(true);
  std::atomic<bool> saved{false};
  std::thread writer([&] {
    Settings s;
    NamedDefaults(s, "T1");
    saved = s.SaveToDB().empty();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(saved.load()) << "waits for the copy to finish";
  store.lock(false);
  writer.join();
  EXPECT_TRUE(saved.load());
}

// The table graphic must be a file only in a strict validation; blanks around it are
// trimmed and a blank row names none.
template <class Settings>
void ExpectGraphicCheckedOnlyWhenStrict(const std::string& dir) {
  Settings s;
  NamedDefaults(s, "T1");
  s.TableGraphic.Value = dir + "missing.png";
  EXPECT_EQ(s.Validate(false), "");
  EXPECT_EQ(s.Validate(true), "Table graphic file not found");
  std::ofstream(dir + "table.png") << "png";
  s.TableGraphic.Value = " " + dir + "table.png ";
  EXPECT_EQ(s.Validate(true), "");
  s.TableGraphic.Value = "  ";
  EXPECT_EQ(s.Validate(true), "");
}

}  // namespace zr::test
