#pragma once
// A test of one store file in a fresh data folder: the store's registry is empty before and
// after each test, Restart reads it back from the file, Exec runs SQL on the file and
// FileBytes reads it whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  // registry, load and save name the store, file its file in the data folder.
  StoreFileTest(ZRObjectList& registry, TResult (*load)(), TResult (*save)(), std::string file)
      : registry_(registry), load_(load), save_(save), file_(std::move(file)) {}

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
  // The file as it stands on disk, byte for byte ("" when there is none).
  std::string FileBytes() const {
    std::ifstream f(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  void Exec(const std::string& sql) {
    TSQLite3Database db;
    db.Open(File().string());
    db.Execute(sql);
  }

  // A file the store refuses, made by the SQL setup in place of the file: the load answers
  // loadError and files nothing; a save of what add files is refused and leaves the file
  // byte for byte.
  template <class Add>
  void ExpectRefusedFileLeftAlone(const std::string& setup, const std::string& loadError, Add add) {
    std::filesystem::remove(File());
    Exec(setup);
    const std::string before = FileBytes();
    registry_.Clear(true);
    EXPECT_EQ(load_().error, loadError);
    EXPECT_EQ(registry_.Count(), 0);
    add();
    EXPECT_EQ(save_().error, "Error updating " + file_);
    EXPECT_EQ(FileBytes(), before);
  }

  std::filesystem::path dir_;

 private:
  ZRObjectList& registry_;
  TResult (*load_)();
  TResult (*save_)();
  std::string file_;
};

}  // namespace zr::test
