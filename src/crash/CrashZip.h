#pragma once
// Packing for crash capture: the CRC-32 used wherever a crash report needs a checksum, the
// compressed container in which symbol tables are stored, and a ZIP writer for the
// attachments of a report. Whole buffers in memory; nothing raises; any thread may call.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

// Reflected CRC-32 of ZIP and PNG, one table step per byte. Start from 0xFFFFFFFF and store
// the complement: "123456789" gives 0xCBF43926. A length of 0 or less returns crc as it is.
uint32_t AddToCrc32(uint32_t crc, const void* buffer, ptrdiff_t length);
// The stored (complemented) CRC-32 of a whole byte string.
uint32_t Crc32Of(const std::string& data);

// Container: 8-byte uncompressed length, 4-byte CRC-32, then a raw DEFLATE stream (all
// little-endian). Empty when compression fails.
std::string PackCompressed(const std::string& data);
// The unpacked bytes; empty when the container is too short, malformed, declares more than
// kMaxUnpackedLength, does not inflate to exactly its declared length, or fails its CRC.
std::string UnpackCompressed(const std::string& container);
inline constexpr uint64_t kMaxUnpackedLength = 256u << 20;

// Writes a ZIP archive of the files in order (UTF-8 paths). Entry p is named entryNames[p]
// when given, else after the path's last "/"; names are stored as UTF-8 (flag bit 11).
// Unreadable files are left out. True when the archive was written with at least one entry;
// otherwise no archive file is left behind.
bool CreateZipFile(const std::string& archivePath, const std::vector<std::string>& files,
                   const std::vector<std::string>& entryNames = {});

}  // namespace zr
