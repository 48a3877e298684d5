// A read of PlayerData.db that cannot finish, in the real program on loopback: the API, the
// console and the player are told so, never handed an empty list as the whole one.
#include "service/RoomProgram.h"
#include "support/DroppedTable.h"

namespace zr {
namespace {

constexpr const char* kUnreadable = "Player data cannot be read now; try again later";

class PlayerDataUnreadableTest : public RoomProgramTest {};

TEST_F(PlayerDataUnreadableTest, TransactionsThatCannotBeReadAreSaidAtEveryDoor) {
  StartRoom();
  auto ann = Connect("/");
  ASSERT_TRUE(ann && ann->upgraded);
  PlayerLogin(*ann, "Ann", "pc-ann");
  test::DropStoreTable(dir_ + "/data/PlayerData.db", "Transactions");

  EXPECT_EQ(API("Command=AccountsTransactions&Player=Ann"),
            std::string("Result=Error\r\nError=") + kUnreadable);
  Request(*ann, "Transactions", {{"Days", "1"}});
  bool told = false, listed = false;
  for (auto until = Clock::now() + 10s; !told && Clock::now() < until;) {
    const std::string t = ann->Next(500);
    told = t.find(kUnreadable) != std::string::npos;
    listed = listed || Field(t, "Command") == "Transactions";
  }
  EXPECT_TRUE(told) << "player";
  EXPECT_FALSE(listed);
  Cmd("AccountsTransactions",
      R"("DateStart":"0000-00-00 00:00:00","DateEnd":"9999-12-31 23:59:59","Player":"")");
  std::string answer;
  for (auto until = Clock::now() + 10s; answer.empty() && Clock::now() < until;) {
    const std::string t = console_->Next(500);
    if (Field(t, "Command") == "AdminMessage") answer = t;
  }
  EXPECT_NE(answer.find(kUnreadable), std::string::npos) << answer;
}

}  // namespace
}  // namespace zr
