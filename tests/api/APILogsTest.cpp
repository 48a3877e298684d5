#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "api/APIDispatch.h"
#include "api/APILogs.h"
#include "api/APITestSupport.h"
#include "cards/HandCache.h"
#include "foundation/Globals.h"
#include "foundation/TextUtils.h"

namespace zr::test {
namespace {

TEST(APILineWindow, Table) {
  struct Case {
    int lines, start, count, first, got;
  };
  const Case cases[] = {
      {10, -3, 5, 5, 5}, {10, -20, 5, 5, 5}, {10, 12, 0, 12, 0}, {10, 2, 0, 2, 8},
      {10, 0, 0, 0, 10}, {10, 8, 5, 8, 2},   {10, -1, 0, 0, 10}, {10, 10, 1, 10, 0},
      {0, 0, 0, 0, 0},   {0, -3, 2, 0, 0},   {3, -5, 20, 0, 3},
  };
  for (const Case& c : cases) {
    int first = -1, count = -1;
    APILineWindow(c.lines, c.start, c.count, first, count);
    EXPECT_EQ(first, c.first) << c.lines << " " << c.start << " " << c.count;
    EXPECT_EQ(count, c.got) << c.lines << " " << c.start << " " << c.count;
  }
}

TEST(APIValidDate, OnlyRealDates) {
  for (const char* ok : {"2026-12-12", "2024-02-29", "2000-02-29", "0001-01-01"})
    EXPECT_TRUE(APIValidDate(ok)) << ok;
  for (const char* bad :
       {"", "../../x", "2026-13-01", "2026-00-10", "2023-02-29", "1900-02-29", "2026-04-31",
        "2026-1-01", "2026/01/01", "2026-01-01 ", "2026-01-0a", "../2026-01"})
    EXPECT_FALSE(APIValidDate(bad)) << bad;
}

class LogCommands : public APITest {
 protected:
  void SetUp() override {
    APITest::SetUp();
    Set(vtLogAPI, "No");  // the commands' own event lines would add today's file
  }
  void Write(const std::string& rel, const std::string& text) {
    const std::string path = Globals().DataFolder() + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(LogCommands, DayFilesListedAndWindowed) {
  EXPECT_EQ(Run("Command=LogsEvent"), "Result=Ok\r\nFiles=0\r\n");
  EXPECT_EQ(Run("Command=LogsEvent&JSON=yes"), "{\"Result\":\"Ok\",\"Files\":0,\"Date\":[]}");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "line " + std::to_string(i) + "\r\n";
  Write("Logs/EventLog2026-12-11.txt", ten);
  Write("Logs/EventLog2026-12-10.txt", "old\r\n");
  Write("Logs/ErrorLog2026-12-11.txt", "err \"q\"\r\n");
  Write("Logs/Callback2026-12-11.txt", "{\"Event\":\"Login\"}\r\n{\"Event\":\"Logout\"}\r\n");
  Write("EventLog2026-12-09.txt", "outside\r\n");
  EXPECT_EQ(Run("Command=LogsEvent"),
            "Result=Ok\r\nFiles=2\r\nDate1=2026-12-10\r\nDate2=2026-12-11\r\n");
  EXPECT_EQ(
      Run("Command=LogsEvent&Date=2026-12-11&Start=-3&Count=5"),
      "Result=Ok\r\nStart=5\r\nCount=5\r\nline 5\r\nline 6\r\nline 7\r\nline 8\r\nline 9\r\n");
  EXPECT_EQ(Run("Command=LogsEvent&Date=2026-12-11&Start=12"),
            "Result=Ok\r\nStart=12\r\nCount=0\r\n");
  EXPECT_EQ(Run("Command=LogsEvent&Date=2026-12-11&Start=8&JSON=yes"),
            "{\"Result\":\"Ok\",\"Start\":8,\"Count\":2,\"Data\":[\"line 8\",\"line 9\"]}");
  EXPECT_EQ(Run("Command=LogsError&Date=2026-12-11&JSON=yes"),
            "{\"Result\":\"Ok\",\"Start\":0,\"Count\":1,\"Data\":[\"err \\\"q\\\"\"]}");
  EXPECT_EQ(Run("Command=LogsCallback&Date=2026-12-11&JSON=yes"),
            "{\"Result\":\"Ok\",\"Start\":0,\"Count\":2,\"Data\":[{\"Event\":\"Login\"},{\"Event\":"
            "\"Logout\"}]}");
  struct Case {
    std::string query, reply;
  };
  const Case refusals[] = {
      {"Command=LogsEvent&Date=2026-12-09", "Result=Error\r\nError=Event log file not found"},
      {"Command=LogsEvent&Date=../../x", "Result=Error\r\nError=Event log file not found"},
      {"Command=LogsEvent&Date=/../../EventLog2026-12-09",
       "Result=Error\r\nError=Event log file not found"},
      {"Command=LogsError&Date=2026-12-12", "Result=Error\r\nError=Error log file not found"},
      {"Command=LogsLobbyChat&Date=2026-12-11",
       "Result=Error\r\nError=Lobby chat log file not found"},
      {"Command=LogsCallback&Date=2026-12-10&JSON=yes",
       "{\"Result\":\"Error\",\"Error\":\"Callback log file not found\"}"},
  };
  for (const Case& c : refusals) EXPECT_EQ(Run(c.query), c.reply) << c.query;
  EXPECT_EQ(Run("Command=LogsAddEvent&Log=hello there"), "Result=Ok");
}

TEST_F(LogCommands, HandHistories) {
  CacheHand("777-1", "Hand #777-1\r\nAnn wins");
  EXPECT_EQ(Run("Command=LogsHandHistory&Hand=777"), "Result=Ok\r\nHand #777-1\r\nAnn wins");
  EXPECT_EQ(Run("Command=LogsHandHistory&Hand=777&JSON=yes"),
            "{\"Result\":\"Ok\",\"Data\":[\"Hand #777-1\",\"Ann wins\"]}");
  // The files are not searched for a hand that left the cache.
  Write("HandHistory/HH2026-12-11 Table 1.txt", "Hand #5\r\nx\r\n");
  EXPECT_EQ(Run("Command=LogsHandHistory&Hand=5"), "Result=Error\r\nError=Hand not found in cache");

  Write("HandHistory/HH2026-12-11 " + EscapeFileName("A:B") + ".txt", "a\r\nb\r\nc\r\n");
  EXPECT_EQ(Run("Command=LogsHandHistory"),
            "Result=Ok\r\nFiles=2\r\nDate1=2026-12-11\r\nName1=A:B\r\nDate2=2026-12-11\r\nName2="
            "Table 1\r\n");
  EXPECT_EQ(Run("Command=LogsHandHistory&JSON=yes"),
            "{\"Result\":\"Ok\",\"Files\":2,\"Date\":[\"2026-12-11\",\"2026-12-11\"],\"Name\":[\"A:"
            "B\",\"Table 1\"]}");
  EXPECT_EQ(Run("Command=LogsHandHistory&Date=2026-12-11&Name=A:B&Start=-2&Count=2"),
            "Result=Ok\r\nStart=1\r\nCount=2\r\nb\r\nc\r\n");
  EXPECT_EQ(Run("Command=LogsHandHistory&Date=2026-12-11&Name=../../x"),
            "Result=Error\r\nError=Hand history file not found");
  EXPECT_EQ(Run("Command=LogsHandHistory&Date=../HandHistory/HH2026-12-11&Name=Table 1"),
            "Result=Error\r\nError=Hand history file not found");
  EXPECT_EQ(Run("Command=LogsHandHistory&Date=2026-12-12&Name=Table 1"),
            "Result=Error\r\nError=Hand history file not found");
}

}  // namespace
}  // namespace zr::test
