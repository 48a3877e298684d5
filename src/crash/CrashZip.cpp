#include "crash/CrashZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace zr {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);

constexpr size_t kHeaderSize = 12;

void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLE(const std::string& in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

// Raw DEFLATE (no zlib header or trailer) of the whole input; false when zlib fails. The
// output room is zlib's own bound, so incompressible input always fits.
bool RawDeflate(const void* data, size_t size, std::string& out) {
  z_stream s{};
  if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.resize(deflateBound(&s, size));
  s.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  s.avail_in = static_cast<uInt>(size);
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return rc == Z_STREAM_END;
}

bool ReadWholeFile(const std::string& path, std::string& data, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < 0xFFFFFFFFLL;
  if (ok) {
    try {
      data.resize(static_cast<size_t>(st.st_size));
    } catch (...) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// MS-DOS date (high 16 bits) and time (low 16 bits) of a file time in local time.
uint32_t DosDateTime(time_t t) {
  tm lt{};
  if (!localtime_r(&t, &lt) || lt.tm_year < 80) return (0u << 9 | 1u << 5 | 1u) << 16;
  uint32_t date =
      static_cast<uint32_t>(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
  uint32_t time = static_cast<uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
  return date << 16 | time;
}

// The MS-DOS attribute word: archive, and read-only when the owner may not write.
uint32_t DosAttributes(const struct stat& st) {
  return 0x20u | ((st.st_mode & S_IWUSR) ? 0u : 0x01u);
}

struct ZipEntry {
  std::string name;
  std::string commonHeader;  // bytes 4 to 29 of the local header
  uint32_t attributes = 0;
  uint32_t offset = 0;
};

}  // namespace

uint32_t AddToCrc32(uint32_t crc, const void* buffer, ptrdiff_t length) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  for (ptrdiff_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32Of(const std::string& data) {
  return ~AddToCrc32(0xFFFFFFFFu, data.data(), static_cast<ptrdiff_t>(data.size()));
}

std::string PackCompressed(const std::string& data) {
  try {
    std::string deflated;
    if (data.size() > 0xFFFFFFFFu || !RawDeflate(data.data(), data.size(), deflated)) return {};
    std::string out;
    out.reserve(kHeaderSize + deflated.size());
    PutLE(out, data.size(), 8);
    PutLE(out, data.empty() ? 0 : Crc32Of(data), 4);
    out += deflated;
    return out;
  } catch (...) {
    return {};
  }
}

std::string UnpackCompressed(const std::string& container) {
  try {
    if (container.size() <= kHeaderSize) return {};
    // Writers keep the high half zero; a reader uses the low 32 bits only.
    uint64_t declared = GetLE(container, 0, 8) & 0xFFFFFFFFu;
    uint32_t crc = static_cast<uint32_t>(GetLE(container, 8, 4));
    if (declared > kMaxUnpackedLength) return {};
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK) return {};
    std::string out;
    // Grows with what actually inflates, so a false length cannot reserve memory.
    constexpr size_t kChunk = 64 * 1024;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(container.data() + kHeaderSize));
    s.avail_in = static_cast<uInt>(container.size() - kHeaderSize);
    int rc = Z_OK;
    while (rc == Z_OK) {
      size_t room = std::min<size_t>(kChunk, declared + 1 - out.size());
      size_t had = out.size();
      out.resize(had + room);
      s.next_out = reinterpret_cast<Bytef*>(out.data() + had);
      s.avail_out = static_cast<uInt>(room);
      rc = inflate(&s, Z_FINISH);
      if (rc == Z_BUF_ERROR && s.avail_out == 0) rc = Z_OK;  // output full: more to come
      out.resize(had + room - s.avail_out);
      if (out.size() > declared) rc = Z_DATA_ERROR;
    }
    bool whole = rc == Z_STREAM_END && s.avail_in == 0 && out.size() == declared;
    inflateEnd(&s);
    if (!whole || out.empty()) return {};
    if (Crc32Of(out) != crc) return {};
    return out;
  } catch (...) {
    return {};
  }
}

bool CreateZipFile(const std::string& archivePath, const std::vector<std::string>& files,
                   const std::vector<std::string>& entryNames) {
  int fd = ::open(archivePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool failed = false;
  std::vector<ZipEntry> entries;
  uint64_t position = 0;
  try {
    for (size_t p = 0; p < files.size() && !failed && entries.size() < 0xFFFF; ++p) {
      std::string name = p < entryNames.size() ? entryNames[p] : files[p];
      if (p >= entryNames.size()) {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
      }
      if (name.size() > 0xFFFF) continue;
      std::string data, deflated;
      struct stat st {};
      if (!ReadWholeFile(files[p], data, st)) continue;
      if (!RawDeflate(data.data(), data.size(), deflated)) continue;
      // Sizes and offsets are 32-bit in a plain ZIP.
      if (position + 30 + name.size() + deflated.size() > 0xFFFFFFFFu) continue;
      ZipEntry e;
      e.name = name;
      e.attributes = DosAttributes(st);
      e.offset = static_cast<uint32_t>(position);
      uint32_t dos = DosDateTime(st.st_mtime);
      PutLE(e.commonHeader, 20, 2);
      PutLE(e.commonHeader, 0x0800, 2);
      PutLE(e.commonHeader, 8, 2);
      PutLE(e.commonHeader, dos & 0xFFFF, 2);
      PutLE(e.commonHeader, dos >> 16, 2);
      PutLE(e.commonHeader, Crc32Of(data), 4);
      PutLE(e.commonHeader, deflated.size(), 4);
      PutLE(e.commonHeader, data.size(), 4);
      PutLE(e.commonHeader, name.size(), 2);
      PutLE(e.commonHeader, 0, 2);
      std::string local;
      PutLE(local, 0x04034B50, 4);
      local += e.commonHeader;
      local += name;
      if (!WriteAll(fd, local) || !WriteAll(fd, deflated)) {
        failed = true;
        break;
      }
      position += local.size() + deflated.size();
      entries.push_back(std::move(e));
    }
    if (!failed && !entries.empty()) {
      std::string central;
      for (const ZipEntry& e : entries) {
        PutLE(central, 0x02014B50, 4);
        PutLE(central, 20, 2);
        central += e.commonHeader;
        PutLE(central, 0, 2);  // comment length
        PutLE(central, 0, 2);  // disk number start
        PutLE(central, 0, 2);  // internal attributes
        PutLE(central, e.attributes, 4);
        PutLE(central, e.offset, 4);
        central += e.name;
      }
      std::string end;
      PutLE(end, 0x06054B50, 4);
      PutLE(end, 0, 2);
      PutLE(end, 0, 2);
      PutLE(end, entries.size(), 2);
      PutLE(end, entries.size(), 2);
      PutLE(end, central.size(), 4);
      PutLE(end, position, 4);
      PutLE(end, 0, 2);
      failed = position + central.size() > 0xFFFFFFFFu || !WriteAll(fd, central + end);
    }
  } catch (...) {
    failed = true;
  }
  bool ok = ::close(fd) == 0 && !failed && !entries.empty();
  if (!ok) ::unlink(archivePath.c_str());
  return ok;
}

}  // namespace zr
