#pragma once
// A table's root page in an SQLite store, for tests that damage that page on disk and mend
// it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/SQLite3Wrap.h"

namespace zr::test {

struct SQLiteRootPage {
  std::string file;  // the whole store as it was read
  size_t at = 0;     // where the page starts in it
  size_t size = 0;

  // The store with every byte of the page set to 0xA5.
  std::string Damaged() const {
    std::string damaged = file;
    std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), size, '\xA5');
    return damaged;
  }
};

// Reads the store at path and finds the root page of its table; fails the test when there
// is no such table or the file is shorter than that page.
inline void ReadRootPage(const std::string& path, const std::string& table, SQLiteRootPage& out) {
  int page = 0, pageSize = 0;
  {
    TSQLite3Database db;
    db.Open(path, 1 /* read-only */);
    auto st = db.Prepare("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
    ASSERT_EQ(st->Step(), kSQLiteRow);
    page = std::stoi(st->ColumnText(0));
    auto ps = db.Prepare("PRAGMA page_size");
    ASSERT_EQ(ps->Step(), kSQLiteRow);
    pageSize = std::stoi(ps->ColumnText(0));
  }
  {
    std::ifstream in(path, std::ios::binary);
    out.file.assign(std::istreambuf_iterator<char>(in), {});
  }
  out.at = static_cast<size_t>(page - 1) * static_cast<size_t>(pageSize);
  out.size = static_cast<size_t>(pageSize);
  ASSERT_LE(out.at + out.size, out.file.size());
}

// Writes bytes over the start of the file in place, as a damaged disk would leave it: the
// open store keeps its file.
inline void OverwriteFile(const std::string& path, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zr::test
