#pragma once
// A test of one store file in a fresh data folder: the store's registry is empty before and
// after each test, Restart reads it back from the file, Exec runs SQL on the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "foundation/EventLog.h"
#include "foundation/Globals.h"
#include "foundation/Result.h"
#include "foundation/SQLite3Wrap.h"
#include "foundation/ZRObject.h"

namespace zr::test {

class StoreFileTest : public ::testing::Test {
 protected:
  // registry and load name the store, file its file in the data folder.
  StoreFileTest(ZRObjectList& registry, TResult (*load)(), std::string file)
      : registry_(registry), load_(load), file_(std::move(file)) {}

  void SetUp() override {
    char tmpl[] = "/tmp/storeXXXXXX";
    dir_ = mkdtemp(tmpl);
    Globals().SetDataFolder(dir_.string() + "/");
    registry_.Clear(true);
  }
  void TearDown() override {
    registry_.Clear(true);
    LogData().CloseLogFiles();
    Globals().SetDataFolder("");
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path File() const { return dir_ / file_; }
  // The registry emptied and read back from the file, as at a restart.
  void Restart() {
    registry_.Clear(true);
    ASSERT_EQ(load_().error, "");
  }
  void Exec(const std::string& sql) {
    TSQLite3Database db;
    db.Open(File().string());
    db.Execute(sql);
  }

  std::filesystem::path dir_;

 private:
  ZRObjectList& registry_;
  TResult (*load_)();
  std::string file_;
};

}  // namespace zr::test
