#include "foundation/WriteAheadLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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

TResult Judge(const TLogFile& log, const std::string& name) {
  if (log.Size() <= kHeaderSize) return {};  // no frame: nothing to lose
  std::vector<uint8_t> header;
  log.Read(0, kHeaderSize, header);
  const uint32_t magic = Get(header.data());
  const bool bigEndian = (magic & 1) != 0;
  const uint32_t pageSize = Get(header.data() + 8);
  const bool headerOK = (magic & ~1u) == kMagic && Get(header.data() + 4) == kFormatVersion &&
                        ValidPageSize(pageSize) &&
                        Add({}, header.data(), 24, bigEndian) == Stored(header.data() + 24);
  if (!headerOK) {
    if (FramesOfOneSaltFollow(log, header))
      return {name + " is damaged: its header cannot be read"};
    return {};
  }
  const TSalts salts{Get(header.data() + 16), Get(header.data() + 20)};
  const uint64_t frameSize = kFrameHeaderSize + pageSize;
  const uint64_t frames = (log.Size() - kHeaderSize) / frameSize;

  uint64_t firstFailing = 0;  // frame M, from 1; 0 while every frame reads
  uint64_t failingEnds = 0;   // the commit frame that ends M's transaction
  uint64_t readableAfter = 0, lostAtLastCommit = 0, lastCommit = 0;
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
    if (firstFailing == 0 && (!ours || sum != f.stored)) firstFailing = i;
    if (firstFailing == 0 || !ours) continue;
    if (i > firstFailing) ++readableAfter;
    if (f.commit == 0) continue;
    if (failingEnds == 0) {
      failingEnds = i;
    } else {
      lastCommit = i;
      lostAtLastCommit = readableAfter;
    }
  }
  if (lastCommit == 0) return {};
  return {name + " is damaged: " + IntToStr(static_cast<int64_t>(lostAtLastCommit)) +
          " committed frames after frame " + IntToStr(static_cast<int64_t>(firstFailing)) +
          " cannot be read"};
}

}  // namespace

TResult CheckWriteAheadLog(const std::string& folder, std::string_view fileName) {
  const std::string store = StorePath(folder, fileName);
  const std::string path = store + "-wal";
  const std::string name = std::string(fileName) + "-wal";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {name + " cannot be read: " + std::strerror(errno)};
  }
  struct stat st {};
  TResult verdict;
  if (::fstat(fd, &st) != 0) {
    verdict = {name + " cannot be read: " + std::strerror(errno)};
  } else if (!S_ISREG(st.st_mode)) {
    verdict = {name + " is not a regular file"};
  } else if (static_cast<uint64_t>(st.st_size) > kHeaderSize && StoreFileMissing(store)) {
    const bool absent = ::access(store.c_str(), F_OK) != 0;
    verdict = {name + " is not empty but " + std::string(fileName) +
               (absent ? " is missing" : " is empty")};
  } else {
    try {
      verdict = Judge(TLogFile(fd, static_cast<uint64_t>(st.st_size), name), name);
    } catch (const std::exception& e) {
      verdict = {e.what()};
    }
  }
  ::close(fd);
  return verdict;
}

}  // namespace zr
