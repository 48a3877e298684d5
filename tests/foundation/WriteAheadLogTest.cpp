#include "foundation/WriteAheadLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "SQLiteTestDir.h"
#include "foundation/SQLite3Wrap.h"
#include "support/WalIndex.h"

namespace zr {
namespace {

using test::ReadBytes;
using test::TempDir;
namespace fs = std::filesystem;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// A log written the way SQLite writes one, frame by frame, in either checksum byte order.
class LogBuilder {
 public:
  static constexpr uint32_t kPage = 512;
  static constexpr uint32_t kSalt1 = 0x11223344, kSalt2 = 0x55667788;

  explicit LogBuilder(bool bigEndian) : big_(bigEndian), bytes_(32, '\0') {
    Put32(bytes_, 0, 0x377f0682u | (bigEndian ? 1u : 0u));
    Put32(bytes_, 4, 3007000);
    Put32(bytes_, 8, kPage);
    Put32(bytes_, 16, kSalt1);
    Put32(bytes_, 20, kSalt2);
    Sum(bytes_, 0, 24);
    Put32(bytes_, 24, s0_);
    Put32(bytes_, 28, s1_);
  }

  // One frame of page `page`, filled with `fill`; commit is the store's size in pages on the
  // transaction's last frame, else 0. Other salts make a frame of an earlier generation.
  LogBuilder& Frame(uint32_t page, uint32_t commit, char fill, uint32_t salt1 = kSalt1) {
    std::string f(24 + kPage, fill);
    Put32(f, 0, page);
    Put32(f, 4, commit);
    Put32(f, 8, salt1);
    Put32(f, 12, kSalt2);
    Sum(f, 0, 8);
    Sum(f, 24, kPage);
    Put32(f, 16, s0_);
    Put32(f, 20, s1_);
    bytes_ += f;
    return *this;
  }

  // Three transactions of two frames each: frames 2, 4 and 6 commit.
  static LogBuilder ThreeTransactions(bool bigEndian) {
    LogBuilder b(bigEndian);
    b.Frame(2, 0, 'a').Frame(3, 3, 'b').Frame(2, 0, 'c').Frame(4, 4, 'd');
    b.Frame(3, 0, 'e').Frame(4, 4, 'f');
    return b;
  }

  std::string& Bytes() { return bytes_; }

 private:
  void Sum(const std::string& s, size_t from, size_t n) {
    auto word = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        const size_t k = big_ ? at + i : at + 3 - i;
        v = (v << 8) | static_cast<unsigned char>(s[k]);
      }
      return v;
    };
    for (size_t i = from; i < from + n; i += 8) {
      s0_ += word(i) + s1_;
      s1_ += word(i + 4) + s0_;
    }
  }

  bool big_;
  std::string bytes_;
  uint32_t s0_ = 0, s1_ = 0;
};

constexpr size_t kFrame = 24 + LogBuilder::kPage;
size_t FrameAt(int n) { return 32 + static_cast<size_t>(n - 1) * kFrame; }

std::string Verdict(const TempDir& dir, const std::string& log, bool storeHasBytes = true) {
  WriteBytes(dir.File("S.db"), storeHasBytes ? std::string(1024, 'x') : std::string());
  WriteBytes(dir.File("S.db-wal"), log);
  return CheckWriteAheadLog(dir.Path(), "S.db").error;
}

struct Case {
  std::string name;
  bool bigEndian;
  std::function<void(std::string&)> damage;
  std::string refusal;  // empty: the log starts as it is
};

// Where each kind of damage leaves the committed frames: only commits after the broken
// transaction make a refusal; a torn last transaction or an earlier generation never does.
TEST(WriteAheadLogTest, RefusesOnlyWhenCommittedFramesFollowTheDamage) {
  const std::string lost = "S.db-wal is damaged: ";
  const auto flip = [](int frame, size_t at) {
    return [frame, at](std::string& s) { s[FrameAt(frame) + at] ^= 0x5a; };
  };
  const std::vector<Case> cases = {
      {"whole, little-endian sums", false, [](std::string&) {}, ""},
      {"whole, big-endian sums", true, [](std::string&) {}, ""},
      {"a flipped page byte in the first transaction", false, flip(1, 100),
       lost + "4 committed frames after frame 1 cannot be read"},
      {"a flipped page byte in the middle transaction", false, flip(3, 300),
       lost + "2 committed frames after frame 3 cannot be read"},
      {"the same, big-endian sums", true, flip(3, 300),
       lost + "2 committed frames after frame 3 cannot be read"},
      {"two transactions damaged: only the whole one after them counts", false,
       [](std::string& s) {
         s[FrameAt(1) + 100] ^= 1;
         s[FrameAt(3) + 100] ^= 1;
       },
       lost + "2 committed frames after frame 1 cannot be read"},
      {"a damaged commit frame before the last commit", false, flip(4, 24),
       lost + "2 committed frames after frame 4 cannot be read"},
      {"a frame header's page number damaged", false, flip(2, 1),
       lost + "4 committed frames after frame 2 cannot be read"},
      {"eight bytes zeroed in a middle frame", false,
       [](std::string& s) { s.replace(FrameAt(3) + 200, 8, 8, '\0'); },
       lost + "2 committed frames after frame 3 cannot be read"},
      {"a middle frame of another salt", false,
       [](std::string& s) { Put32(s, FrameAt(3) + 8, LogBuilder::kSalt1 - 1); },
       lost + "2 committed frames after frame 3 cannot be read"},
      {"the last transaction torn in its first frame", false, flip(5, 40), ""},
      {"the last transaction torn in its commit frame", false, flip(6, 40), ""},
      {"the last transaction's first frame never written", false,
       [](std::string& s) { s.replace(FrameAt(5), kFrame, kFrame, '\0'); }, ""},
      {"the last transaction's commit frame never written", false,
       [](std::string& s) { s.replace(FrameAt(6), kFrame, kFrame, '\0'); }, ""},
      {"a torn tail: the log cut inside the last frame", false,
       [](std::string& s) { s.resize(FrameAt(6) + 100); }, ""},
      {"cut inside the last frame, big-endian sums", true,
       [](std::string& s) { s.resize(FrameAt(6) + 100); }, ""},
      {"the log cut after its header", false, [](std::string& s) { s.resize(32); }, ""},
      {"a zeroed header with frames after it", false,
       [](std::string& s) { s.replace(0, 32, 32, '\0'); }, lost + "its header cannot be read"},
      {"a zeroed header, big-endian sums", true, [](std::string& s) { s.replace(0, 32, 32, '\0'); },
       lost + "its header cannot be read"},
      {"a header whose checksum fails", false, [](std::string& s) { s[13] ^= 1; },
       lost + "its header cannot be read"},
      {"a zeroed header and nothing after it", false, [](std::string& s) { s.assign(32, '\0'); },
       ""},
      {"a zeroed log", false, [](std::string& s) { s.assign(s.size(), '\0'); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogBuilder b = LogBuilder::ThreeTransactions(c.bigEndian);
    c.damage(b.Bytes());
    EXPECT_EQ(Verdict(dir, b.Bytes()), c.refusal);
  }
}

// A restarted log writes its new generation over the old one: the old frames after it,
// commits among them, carry other salts and were copied into the store long ago.
TEST(WriteAheadLogTest, FramesOfAnOlderSaltAfterTheLastCommitStart) {
  for (bool big : {false, true}) {
    TempDir dir;
    LogBuilder b(big);
    b.Frame(2, 0, 'a').Frame(3, 3, 'b');
    b.Frame(2, 0, 'c', LogBuilder::kSalt1 - 1).Frame(4, 4, 'd', LogBuilder::kSalt1 - 1);
    b.Frame(5, 5, 'e', LogBuilder::kSalt1 - 1);
    EXPECT_EQ(Verdict(dir, b.Bytes()), "") << big;
  }
}

TEST(WriteAheadLogTest, ALogBesideAMissingOrEmptyStoreIsRefused) {
  TempDir dir;
  const std::string log = LogBuilder::ThreeTransactions(false).Bytes();
  EXPECT_EQ(Verdict(dir, log, false), "S.db-wal is not empty but S.db is empty");
  fs::remove(dir.File("S.db"));
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error,
            "S.db-wal is not empty but S.db is missing");
  // A header alone holds nothing.
  WriteBytes(dir.File("S.db-wal"), log.substr(0, 32));
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, "");
  fs::remove(dir.File("S.db-wal"));
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, "");
}

// Neither file is opened unless it is a regular file: a FIFO would block the start for good,
// and SQLite follows no link to a log or an index.
TEST(WriteAheadLogTest, ALogOrIndexThatIsNoRegularFileIsRefused) {
  const std::string log = LogBuilder::ThreeTransactions(false).Bytes();
  const struct {
    std::string name, file;
    std::function<void(const TempDir&, const std::string& path)> make;
  } cases[] = {
      {"a directory log", "S.db-wal",
       [](const TempDir&, const std::string& p) { fs::create_directory(p); }},
      {"a FIFO log", "S.db-wal",
       [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a linked log", "S.db-wal",
       [&log](const TempDir& dir, const std::string& p) {
         WriteBytes(dir.File("elsewhere"), log);
         fs::create_symlink(dir.File("elsewhere"), p);
       }},
      {"a dangling link", "S.db-wal",
       [](const TempDir& dir, const std::string& p) { fs::create_symlink(dir.File("none"), p); }},
      {"a FIFO index", "S.db-shm",
       [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a linked index", "S.db-shm",
       [](const TempDir& dir, const std::string& p) {
         WriteBytes(dir.File("elsewhere"), std::string(32768, '\0'));
         fs::create_symlink(dir.File("elsewhere"), p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir.File("S.db"), std::string(1024, 'x'));
    if (c.file != "S.db-wal") WriteBytes(dir.File("S.db-wal"), log);
    c.make(dir, dir.File(c.file));
    EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, c.file + " is not a regular file");
  }
}

// SQLite keeps the log and index of a linked store beside the link's target: they are judged
// there, and the lines name them by their paths.
TEST(WriteAheadLogTest, ALinkedStoreIsJudgedBesideItsTarget) {
  TempDir dir;
  fs::create_directory(dir.File("real"));
  const std::string target = dir.File("real/T.db");
  WriteBytes(target, std::string(1024, 'x'));
  fs::create_symlink(target, dir.File("S.db"));
  LogBuilder b = LogBuilder::ThreeTransactions(false);
  WriteBytes(target + "-wal", b.Bytes());
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, "");
  b.Bytes()[FrameAt(3) + 300] ^= 1;
  WriteBytes(target + "-wal", b.Bytes());
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error,
            target + "-wal is damaged: 2 committed frames after frame 3 cannot be read");
  // What lies beside the link itself SQLite never reads.
  fs::remove(target + "-wal");
  WriteBytes(dir.File("S.db-wal"), b.Bytes());
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, "");
  ASSERT_EQ(::mkfifo((target + "-wal").c_str(), 0600), 0);
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, target + "-wal is not a regular file");
}

// Two power cuts in a row: the first tears a large transaction with its commit frame on
// disk; SQLite drops it at the next open and writes over its first frames, with the same
// salts, two smaller transactions, of which the second cut tears the last. The large one's
// commit frame stays further on, stale. SQLite reads the log to its last whole commit, and
// the check starts it.
TEST(WriteAheadLogTest, TwoPowerCutsInARowStart) {
  TempDir dir;
  const auto copy = [&](const std::string& from, const std::string& to) {
    for (const char* end : {"", "-wal"})
      fs::copy_file(dir.File(from + end), dir.File(to + end), fs::copy_options::overwrite_existing);
  };
  const auto commits = [](const std::string& log) {
    const size_t frame = 24 + Get32(log, 8);
    std::vector<size_t> out;
    for (size_t i = 1; 32 + i * frame <= log.size(); ++i)
      if (Get32(log, 32 + (i - 1) * frame + 4) != 0) out.push_back(i);
    return out;
  };
  const auto tear = [](std::string& log, size_t frameNumber) {
    log[32 + (frameNumber - 1) * (24 + Get32(log, 8)) + 24 + 500] ^= 1;
  };
  const auto rows = [&](const std::string& file) {
    TSQLite3Database db;
    db.Open(dir.File(file));
    TSQLite3Statement count(db, "SELECT group_concat(K) FROM T");
    count.Step();
    return count.ColumnText(0);
  };
  {
    TSQLite3Database db;
    db.Open(dir.File("live.db"));
    db.Execute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    db.Execute("CREATE TABLE T (K INTEGER PRIMARY KEY, V TEXT)");
    db.Execute("INSERT INTO T VALUES (1, 'kept')");
    db.Execute("BEGIN");
    for (int i = 10; i < 40; ++i)
      db.Execute("INSERT INTO T VALUES (" + std::to_string(i) + ", '" + std::string(3000, 'x') +
                 "')");
    db.Execute("COMMIT");
    copy("live.db", "S.db");  // while the connection holds the log: its close would remove it
  }
  std::string log = ReadBytes(dir.File("S.db-wal"));
  std::vector<size_t> c = commits(log);
  ASSERT_GE(c.size(), 2u);
  const size_t staleCommit = c.back();
  ASSERT_GT(staleCommit - c[c.size() - 2], 6u) << "a large last transaction";
  tear(log, c[c.size() - 2] + 2);
  WriteBytes(dir.File("S.db-wal"), log);
  {
    TSQLite3Database db;
    db.Open(dir.File("S.db"));
    db.Execute("PRAGMA wal_autocheckpoint=0");
    db.Execute("INSERT INTO T VALUES (2, '" + std::string(3000, 'y') + "')");
    db.Execute("INSERT INTO T VALUES (3, '" + std::string(3000, 'z') + "')");
    copy("S.db", "C.db");
  }
  log = ReadBytes(dir.File("C.db-wal"));
  c = commits(log);
  ASSERT_EQ(c.back(), staleCommit) << "the large transaction's commit frame stays";
  const size_t lastNew = c[c.size() - 2];
  ASSERT_LT(lastNew + 1, staleCommit);
  tear(log, c[c.size() - 3] + 1);
  WriteBytes(dir.File("C.db-wal"), log);
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "C.db").error, "");
  EXPECT_EQ(rows("C.db"), "1,2");
}

// A log cut inside its committed frames (a bad copy or restore) is seen from its -shm, whose
// header records the frames of the last synced commit: a kill cannot cut committed frames,
// and a power cut leaves the index at an older state. An index that is not whole, or of
// another generation, says nothing.
TEST(WriteAheadLogTest, AnIndexRecordingFramesTheLogLacksIsRefused) {
  const auto index = [](uint32_t frames, const std::function<void(std::string&)>& change = {}) {
    return [frames, change](const std::string& salts) {
      std::string h = test::WalIndexHeader(frames, LogBuilder::kPage, salts);
      if (change) {
        change(h);
        test::SealWalIndexHeader(h);
      }
      return test::WalIndexFile(h);
    };
  };
  const std::string cut = "S.db-wal is damaged: S.db-shm records ";
  const struct {
    std::string name;
    bool bigEndian;
    size_t logSize;  // 0: whole
    std::function<std::string(const std::string& salts)> shm;
    std::string refusal;
  } cases[] = {
      {"the whole log", false, 0, index(6), ""},
      {"cut after frame 3", false, FrameAt(4), index(6),
       cut + "6 committed frames, only the first 3 can be read"},
      {"cut inside frame 5", false, FrameAt(5) + 100, index(6),
       cut + "6 committed frames, only the first 4 can be read"},
      {"cut inside frame 5, big-endian sums", true, FrameAt(5) + 100, index(6),
       cut + "6 committed frames, only the first 4 can be read"},
      {"cut after its header", false, 32, index(4),
       cut + "4 committed frames, only the first 0 can be read"},
      {"a power cut: the index at an older commit", false, FrameAt(5) + 100, index(4), ""},
      {"an index of no frame", false, FrameAt(2), index(0), ""},
      {"other salts", false, FrameAt(4),
       [](const std::string& salts) {
         std::string other = salts;
         other[3] ^= 1;
         return test::WalIndexFile(test::WalIndexHeader(6, LogBuilder::kPage, other));
       },
       ""},
      {"the two copies differ", false, FrameAt(4),
       [](const std::string& salts) {
         return test::WalIndexHeader(6, LogBuilder::kPage, salts) +
                test::WalIndexHeader(5, LogBuilder::kPage, salts) + std::string(40, '\0');
       },
       ""},
      {"a checksum that fails", false, FrameAt(4),
       [](const std::string& salts) {
         std::string h = test::WalIndexHeader(6, LogBuilder::kPage, salts);
         h[41] ^= 1;
         return test::WalIndexFile(h);
       },
       ""},
      {"another version", false, FrameAt(4),
       index(6, [](std::string& h) { test::PutWalIndexWord(h, 0, 3007001); }), ""},
      {"not initialised", false, FrameAt(4), index(6, [](std::string& h) { h[12] = 0; }), ""},
      {"another page size", false, FrameAt(4),
       index(6, [](std::string& h) { h[14] = 0, h[15] = 4; }), ""},
      {"shorter than both copies and the checkpoint record", false, FrameAt(4),
       [](const std::string& salts) {
         return test::WalIndexFile(test::WalIndexHeader(6, LogBuilder::kPage, salts))
             .substr(0, 135);
       },
       ""},
      {"damaged committed frames keep their line", false, 0,
       [](const std::string& salts) {
         return test::WalIndexFile(test::WalIndexHeader(9, LogBuilder::kPage, salts));
       },
       "S.db-wal is damaged: 2 committed frames after frame 3 cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LogBuilder b = LogBuilder::ThreeTransactions(c.bigEndian);
    std::string& log = b.Bytes();
    if (c.refusal.find("after frame 3") != std::string::npos) log[FrameAt(3) + 300] ^= 1;
    if (c.logSize != 0) log.resize(c.logSize);
    WriteBytes(dir.File("S.db-shm"), c.shm(log.substr(16, 8)));
    EXPECT_EQ(Verdict(dir, log), c.refusal);
    // Moving the index aside is the operator's way to accept the loss.
    fs::remove(dir.File("S.db-shm"));
    if (c.refusal.starts_with(cut)) {
      EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, "");
    }
  }
}

// Logs SQLite itself wrote (4096-byte pages, its own checksums): whole they pass, and a
// damaged first frame with later commits is refused with the frames it would drop.
TEST(WriteAheadLogTest, SQLitesOwnLogsAreReadAsSQLiteWritesThem) {
  TempDir dir;
  TSQLite3Database db;
  db.Open(dir.File("live.db"));
  db.Execute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
  db.Execute("CREATE TABLE T (K TEXT PRIMARY KEY, V TEXT)");
  for (int i = 0; i < 6; ++i)
    db.Execute("INSERT INTO T VALUES ('k" + std::to_string(i) + "', '" +
               std::string(3000, static_cast<char>('a' + i)) + "')");
  // Copied while the connection holds the log: its close would checkpoint and remove it.
  fs::copy_file(dir.File("live.db"), dir.File("S.db"));
  fs::copy_file(dir.File("live.db-wal"), dir.File("S.db-wal"));
  std::string log = ReadBytes(dir.File("S.db-wal"));
  ASSERT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error, "");

  const uint32_t page = Get32(log, 8);
  const size_t frame = 24 + page;
  const size_t frames = (log.size() - 32) / frame;
  size_t lastCommit = 0;
  for (size_t i = 1; i <= frames; ++i)
    if (Get32(log, 32 + (i - 1) * frame + 4) != 0) lastCommit = i;
  ASSERT_GT(lastCommit, 2u);
  size_t firstCommit = 0;
  for (size_t i = frames; i >= 1; --i)
    if (Get32(log, 32 + (i - 1) * frame + 4) != 0) firstCommit = i;
  log[32 + 24 + 700] ^= 1;
  WriteBytes(dir.File("S.db-wal"), log);
  // The whole transactions after the one frame 1 belongs to.
  EXPECT_EQ(CheckWriteAheadLog(dir.Path(), "S.db").error,
            "S.db-wal is damaged: " + std::to_string(lastCommit - firstCommit) +
                " committed frames after frame 1 cannot be read");
}

}  // namespace
}  // namespace zr
