#pragma once
// Checks every game definition's settings rows pass (ring tables, tournaments): the three
// name lists, and validation from the defaults with a list of row values per case.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/StringList.h"

namespace zr::test {

using RowValues = std::vector<std::pair<std::string, std::string>>;  // stored name, value

// Sets each named row; a name no row has fails the test.
template <class Settings>
void ApplyRows(Settings& s, const RowValues& rows) {
  for (const auto& [name, value] : rows) {
    auto* row = s.PropertyList.Find(name);
    ASSERT_NE(row, nullptr) << name;
    row->Value = value;
  }
}

// The list sizes; GameID first, Private ninth and Note last in the stored list; Status after
// GameID in the grid and API lists, and never stored.
template <class Settings>
void ExpectRowLists(const Settings& s, int stored, int grid, int api) {
  ASSERT_EQ(s.PropertyList.Count(), stored);
  ASSERT_EQ(s.GridList.Count(), grid);
  ASSERT_EQ(s.APIList.Count(), api);
  EXPECT_EQ(s.PropertyList.Names(0), "GameID");
  EXPECT_EQ(s.PropertyList.Names(8), "Private");
  EXPECT_EQ(s.PropertyList.Names(stored - 1), "Note");
  EXPECT_EQ(s.GridList.Names(1), "Status");
  EXPECT_EQ(s.APIList.Names(1), "Status");
  EXPECT_EQ(s.GridList.Find("Status"), &s.Status);
  EXPECT_EQ(s.PropertyList.Find("Status"), nullptr) << "never stored";
}

// A family's part of the console rights catalogue (keys and labels): ten fixed entries,
// nonCreator first, then every stored row's key and label, then the status row.
template <class Settings>
void ExpectRightsCatalogue(const TStringList& keys, const TStringList& labels,
                           const std::string& nonCreator) {
  const Settings rows;
  ASSERT_EQ(keys.Count(), 10 + rows.PropertyList.Count() + 1);
  EXPECT_EQ(keys[0], nonCreator);
  EXPECT_EQ(keys[10], rows.PropertyList.Row(0)->AdminKey);
  EXPECT_EQ(labels[10], rows.PropertyList.Row(0)->PropLabel);
  EXPECT_FALSE(rows.Status.AdminKey.empty());
  EXPECT_EQ(keys[keys.Count() - 1], rows.Status.AdminKey);
  EXPECT_EQ(labels[labels.Count() - 1], "Status");
}

// A case's rows set on the defaults with the name "T1", and the first error of a strict
// validation ("" when valid).
struct ValidateCase {
  RowValues rows;
  std::string message;
};
template <class Settings>
void ExpectValidation(std::span<const ValidateCase> cases) {
  for (const ValidateCase& c : cases) {
    Settings s;
    s.ResetDefaults();
    s.GameID.Value = "T1";
    ApplyRows(s, c.rows);
    std::string label;
    for (const auto& [name, value] : c.rows) label += name + "=" + value.substr(0, 20) + " ";
    EXPECT_EQ(s.Validate(true), c.message) << label;
  }
}

// A name of 40 two-byte characters: within the 40-character limit, though 80 bytes.
inline std::string FortyTwoByteCharacters() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "\xC3\xA9";
  return s;
}

}  // namespace zr::test
