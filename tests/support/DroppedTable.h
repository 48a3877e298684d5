#pragma once
// A store whose reads cannot finish: a table dropped by another connection while the
// program holds the file open, so the next statement over it fails as a damaged page does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace zr::test {

inline void DropStoreTable(const std::string& file, const std::string& table) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db, ("DROP TABLE " + table).c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << table;
}

}  // namespace zr::test
