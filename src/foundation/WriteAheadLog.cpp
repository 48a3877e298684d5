#include "foundation/WriteAheadLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/SQLite3Utils.h"
#include "foundation/Text.h"

namespace zr {

namespace {

// The log's format: a header, then frames of a frame header and one page. Every field is a
// big-endian 32-bit word; the checksum words are summed in the byte order the magic's low
// bit names (set: big-endian).
constexpr uint32_t kMagic = 0x377f0682;
constexpr uint32_t kFormatVersion = 3007000;
constexpr size_t kHeaderSize = 32;
constexpr size_t kFrameHeaderSize = 24;
constexpr uint32_t kMinPageSize = 512;
constexpr uint32_t kMaxPageSize = 65536;

uint32_t Word(const uint8_t* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                   : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}
uint32_t Get(const uint8_t* p) { return Word(p, true); }

struct TSum {
  uint32_t s0 = 0, s1 = 0;
  bool operator==(const TSum&) const = default;
};

// SQLite's running checksum over n bytes (a multiple of 8), seeded with sum.
TSum Add(TSum sum, const uint8_t* data, size_t n, bool bigEndian) {
  for (size_t i = 0; i < n; i += 8) {
    sum.s0 += Word(data + i, bigEndian) + sum.s1;
    sum.s1 += Word(data + i + 4, bigEndian) + sum.s0;
  }
  return sum;
}

TSum Stored(const uint8_t* p) { return {Get(p), Get(p + 4)}; }

struct TSalts {
  uint32_t a = 0, b = 0;
  bool operator==(const TSalts&) const = default;
};

struct TFrame {
  uint32_t page = 0, commit = 0;
  TSalts salts;
  TSum stored;
};

class TLogFile {
 public:
  TLogFile(int fd, uint64_t size, std::string name)
      : fd_(fd), size_(size), name_(std::move(name)) {}

  uint64_t Size() const { return size_; }

  // Reads n bytes at offset into buf (which it sizes); raises with the cause.
  void Read(uint64_t offset, size_t n, std::vector<uint8_t>& buf) const {
    buf.resize(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t got =
          ::pread(fd_, buf.data() + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::runtime_error(name_ + " cannot be read: " + std::strerror(errno));
      if (got == 0) throw std::runtime_error(name_ + " cannot be read: it shrank while read");
      done += static_cast<size_t>(got);
    }
  }

 private:
  int fd_;
  uint64_t size_;
  std::string name_;
};

bool ValidPageSize(uint32_t size) {
  return size >= kMinPageSize && size <= kMaxPageSize && (size & (size - 1)) == 0;
}

TFrame ParseFrame(const uint8_t* h) {
  return {Get(h), Get(h + 4), {Get(h + 8), Get(h + 12)}, Stored(h + 16)};
}

// Whether frames of one salt follow a header that fails: frame 2 carries frame 1's salts and
// its checksum follows from frame 1's, or frame 1 is a commit frame on its own. Every page
// size is tried when the header's own cannot be trusted.
bool FramesOfOneSaltFollow(const TLogFile& log, const std::vector<uint8_t>& header) {
  const bool bigEndian = (Get(header.data()) & 1) != 0;
  std::vector<uint32_t> sizes;
  if (ValidPageSize(Get(header.data() + 8))) {
    sizes.push_back(Get(header.data() + 8));
  } else {
    for (uint32_t s = kMinPageSize; s <= kMaxPageSize; s *= 2) sizes.push_back(s);
  }
  std::vector<uint8_t> one, two;
  for (uint32_t pageSize : sizes) {
    const uint64_t frameSize = kFrameHeaderSize + pageSize;
    const uint64_t frames = (log.Size() - kHeaderSize) / frameSize;
    if (frames == 0) continue;
    log.Read(kHeaderSize, static_cast<size_t>(frameSize), one);
    const TFrame first = ParseFrame(one.data());
    if (first.page == 0) continue;
    if (first.commit != 0) return true;
    if (frames < 2) continue;
    log.Read(kHeaderSize + frameSize, static_cast<size_t>(frameSize), two);
    const TFrame second = ParseFrame(two.data());
    // Either byte order: the header that names it is what failed.
    for (bool order : {bigEndian, !bigEndian}) {
      TSum sum = Add(first.stored, two.data(), 8, order);
      sum = Add(sum, two.data() + kFrameHeaderSize, pageSize, order);
      if (second.page != 0 && second.salts == first.salts && sum == second.stored) return true;
    }
  }
  return false;
}

// What the log says of itself: its verdict, and for the look at the index, how many frames
// can be read when its header is valid.
struct TJudged {
  TResult verdict;
  bool headerValid = false;
  uint32_t pageSize = 0;
  std::array<uint8_t, 8> salts{};  // header bytes 16-23 as stored
  uint64_t readable = 0;           // frames before the first failing one
};

// A commit frame after the first failing frame M counts only when it ends a whole
// transaction SQLite could have written there: one that starts right after a frame whose
// header marks a commit with the log's salts (M itself when only its page fails), each of
// its frames of those salts and passing its checksum. A stale tail (a torn transaction that
// later commits wrote over in part) never counts: its first frame left fails against the
// frame written over the one before it.
TJudged Judge(const TLogFile& log, const std::string& name) {
  TJudged judged;
  if (log.Size() < kHeaderSize) return judged;  // not even a header: nothing to lose
  std::vector<uint8_t> header;
  log.Read(0, kHeaderSize, header);
  const uint32_t magic = Get(header.data());
  const bool bigEndian = (magic & 1) != 0;
  const uint32_t pageSize = Get(header.data() + 8);
  judged.headerValid = (magic & ~1u) == kMagic && Get(header.data() + 4) == kFormatVersion &&
                       ValidPageSize(pageSize) &&
                       Add({}, header.data(), 24, bigEndian) == Stored(header.data() + 24);
  if (!judged.headerValid) {
    if (FramesOfOneSaltFollow(log, header))
      judged.verdict = {name + " is damaged: its header cannot be read"};
    return judged;
  }
  judged.pageSize = pageSize;
  std::memcpy(judged.salts.data(), header.data() + 16, judged.salts.size());
  const TSalts salts{Get(header.data() + 16), Get(header.data() + 20)};
  const uint64_t frameSize = kFrameHeaderSize + pageSize;
  const uint64_t frames = (log.Size() - kHeaderSize) / frameSize;

  uint64_t firstFailing = 0;  // frame M, from 1; 0 while every frame reads
  uint64_t lost = 0;          // frames of the whole transactions after M
  uint64_t run = 0;           // frames of the transaction being read after M
  bool inRun = false, afterCommitMark = false;
  TSum seed = Stored(header.data() + 24);
  std::vector<uint8_t> frame;
  for (uint64_t i = 1; i <= frames; ++i) {
    log.Read(kHeaderSize + (i - 1) * frameSize, static_cast<size_t>(frameSize), frame);
    const TFrame f = ParseFrame(frame.data());
    const bool ours = f.salts == salts;
    // Seeded from the frame before as stored, so each frame is judged on its own.
    TSum sum = Add(seed, frame.data(), 8, bigEndian);
    sum = Add(sum, frame.data() + kFrameHeaderSize, pageSize, bigEndian);
    seed = f.stored;
    const bool reads = ours && f.page != 0 && sum == f.stored;
    if (firstFailing == 0 && !reads) firstFailing = i;
    if (firstFailing != 0 && i > firstFailing) {
      if (afterCommitMark) {
        inRun = true;
        run = 0;
      }
      if (inRun && !reads) inRun = false;
      if (inRun) {
        ++run;
        if (f.commit != 0) {
          lost += run;
          inRun = false;
        }
      }
    }
    afterCommitMark = ours && f.commit != 0;
  }
  judged.readable = firstFailing != 0 ? firstFailing - 1 : frames;
  if (lost != 0)
    judged.verdict = {name + " is damaged: " + IntToStr(static_cast<int64_t>(lost)) +
                      " committed frames after frame " +
                      IntToStr(static_cast<int64_t>(firstFailing)) + " cannot be read"};
  return judged;
}

// One open descriptor, closed with its owner.
class TFd {
 public:
  TFd() = default;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  void Set(int fd) { fd_ = fd; }

 private:
  int fd_ = -1;
};

// Opens path for reading only when it is a regular file, without following a link or
// blocking (a FIFO would hang the start with no line). fd stays unset when it is missing.
TResult OpenRegular(const std::string& path, const std::string& name, TFd& fd, uint64_t& size) {
  const auto cannot = [&] { return TResult{name + " cannot be read: " + std::strerror(errno)}; };
  const TResult notRegular{name + " is not a regular file"};
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? TResult{} : cannot();
  if (!S_ISREG(st.st_mode)) return notRegular;
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (opened < 0) {
    if (errno == ENOENT) return {};  // removed since
    return errno == ELOOP ? notRegular : cannot();
  }
  fd.Set(opened);
  if (::fstat(opened, &st) != 0) return cannot();
  if (!S_ISREG(st.st_mode)) return notRegular;  // replaced since
  size = static_cast<uint64_t>(st.st_size);
  return {};
}

// The wal-index header SQLite keeps at the start of the -shm: two 48-byte copies of one
// record in this machine's byte order, written after each commit's sync, never synced.
constexpr size_t kIndexHeaderSize = 48;
constexpr size_t kIndexMinSize = 136;  // both copies and the checkpoint record
constexpr uint32_t kIndexVersion = 3007000;

struct TIndexHeader {
  std::array<uint8_t, kIndexHeaderSize> bytes{};
  uint32_t Native(size_t at) const {
    return Word(bytes.data() + at, std::endian::native == std::endian::big);
  }
  uint32_t MaxFrame() const { return Native(16); }
  uint32_t PageSize() const {
    const uint32_t stored = (uint32_t{bytes[14]} | (uint32_t{bytes[15]} << 8));
    const uint16_t native = std::endian::native == std::endian::big
                                ? static_cast<uint16_t>((stored >> 8) | ((stored & 0xff) << 8))
                                : static_cast<uint16_t>(stored);
    return native == 1 ? kMaxPageSize : native;  // 65536 is stored as 1
  }
  bool SaltsAre(const std::array<uint8_t, 8>& salts) const {
    return std::memcmp(bytes.data() + 32, salts.data(), salts.size()) == 0;
  }
};

// The header when the index holds a whole one: both copies equal, the version, isInit and
// the checksum over its first 40 bytes right.
std::optional<TIndexHeader> ReadIndexHeader(int fd, uint64_t size) {
  if (fd < 0 || size < kIndexMinSize) return std::nullopt;
  uint8_t both[2 * kIndexHeaderSize];
  size_t done = 0;
  while (done < sizeof both) {
    const ssize_t got = ::pread(fd, both + done, sizeof both - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<size_t>(got);
  }
  if (std::memcmp(both, both + kIndexHeaderSize, kIndexHeaderSize) != 0) return std::nullopt;
  TIndexHeader h;
  std::memcpy(h.bytes.data(), both, kIndexHeaderSize);
  const bool big = std::endian::native == std::endian::big;
  if (h.Native(0) != kIndexVersion || h.bytes[12] != 1) return std::nullopt;
  if (Add({}, h.bytes.data(), 40, big) != TSum{h.Native(40), h.Native(44)}) return std::nullopt;
  return h;
}

std::optional<std::array<uint8_t, kHeaderSize>> ReadLogHeader(const TLogFile& log) {
  if (log.Size() < kHeaderSize) return std::nullopt;
  std::vector<uint8_t> buf;
  log.Read(0, kHeaderSize, buf);
  std::array<uint8_t, kHeaderSize> header{};
  std::memcpy(header.data(), buf.data(), kHeaderSize);
  return header;
}

// A link to the store moves its log and index beside the link's target, where SQLite
// keeps them: the path the check reads, and names the files by in its lines.
std::string StoreTarget(const std::string& store) {
  struct stat st {};
  if (::lstat(store.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return store;
  char* resolved = ::realpath(store.c_str(), nullptr);
  if (resolved == nullptr) return store;  // a dangling link: SQLite makes the store
  std::string target(resolved);
  std::free(resolved);
  return target;
}

}  // namespace

TResult CheckWriteAheadLog(const std::string& folder, std::string_view fileName) {
  const std::string linkPath = StorePath(folder, fileName);
  const std::string store = StoreTarget(linkPath);
  const std::string storeName = store == linkPath ? std::string(fileName) : store;
  const std::string name = storeName + "-wal", indexName = storeName + "-shm";
  // The index first: it is written only after the log's frames it records.
  TFd indexFd, logFd;
  uint64_t indexSize = 0, logSize = 0;
  if (TResult r = OpenRegular(store + "-shm", indexName, indexFd, indexSize); !r.Ok()) return r;
  const std::optional<TIndexHeader> index = ReadIndexHeader(indexFd.Get(), indexSize);
  if (TResult r = OpenRegular(store + "-wal", name, logFd, logSize); !r.Ok()) return r;
  if (logFd.Get() < 0) return {};
  if (logSize > kHeaderSize && StoreFileMissing(store)) {
    const bool absent = ::access(store.c_str(), F_OK) != 0;
    return {name + " is not empty but " + storeName + (absent ? " is missing" : " is empty")};
  }
  try {
    const TLogFile log(logFd.Get(), logSize, name);
    const auto logHeader = ReadLogHeader(log);
    const TJudged judged = Judge(log, name);
    if (!judged.verdict.Ok() || !judged.headerValid || !index) return judged.verdict;
    if (index->PageSize() != judged.pageSize || !index->SaltsAre(judged.salts) ||
        index->MaxFrame() <= judged.readable)
      return {};
    // Another process committing or restarting the log meanwhile is no cut: both headers
    // must read as they did before the judging.
    const std::optional<TIndexHeader> again = ReadIndexHeader(indexFd.Get(), indexSize);
    if (!again || again->bytes != index->bytes || ReadLogHeader(log) != logHeader) return {};
    return {name + " is damaged: " + indexName + " records " +
            IntToStr(static_cast<int64_t>(index->MaxFrame())) +
            " committed frames, only the first " + IntToStr(static_cast<int64_t>(judged.readable)) +
            " can be read"};
  } catch (const std::exception& e) {
    return {e.what()};
  }
}

}  // namespace zr
