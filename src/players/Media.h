#pragma once
// The player client's files held in memory and served from there: the client sources
// (HTMLClient.h), the images and the sounds. Each registry is filled at game-server start
// (LoadPlayerMedia) and emptied at stop (FreePlayerMedia), both under the write side of
// MediaLock(); the web routes look files up under its read side.
//
// A TMemFile never changes after creation and is shared: a response being sent holds the
// file's bytes (TSendStream), so freeing a registry never pulls bytes from under a send,
// and a lookup need not hold the lock for the length of a slow transfer.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Locks.h"

namespace zr {

// A resource that is not in the program or a file that cannot be read.
class EMediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes a response holds while it sends a file: a shared view of the TMemFile's
// memory, never a copy.
using TSendStream = std::shared_ptr<const std::string>;

class TMemFile {
 public:
  // rFile true: path is the name of one of the program's resources (the module's own data,
  // platform/Resources.h); Source "Resource", Date the program file's modification time.
  // rFile false: path is a disk file read whole (regular files of at most kMaxFileBytes,
  // links followed); Source "File", Date the file's modification time, Name the file-name
  // part. An empty rMime gives "application/octet-stream" for a resource and the type of
  // the file's extension (MimeTypeOfFile) for a disk file. Raises EMediaError.
  TMemFile(const std::string& path, bool rFile, std::string rMime);

  uint32_t Crc() const { return crc_; }
  int64_t Date() const { return date_; }  // seconds since 1970, UTC
  const std::string& Mime() const { return mime_; }
  const std::string& Name() const { return name_; }
  int32_t Size() const { return static_cast<int32_t>(bytes_->size()); }
  const std::string& Source() const { return source_; }
  const std::string& Bytes() const { return *bytes_; }
  TSendStream SendStream() const { return bytes_; }

  static constexpr size_t kMaxFileBytes = 32u * 1024 * 1024;

 private:
  std::shared_ptr<const std::string> bytes_;
  uint32_t crc_ = 0;
  int64_t date_ = 0;
  std::string mime_;
  std::string name_;
  std::string source_;
};

using TMemFilePtr = std::shared_ptr<const TMemFile>;

// Name -> file, names compared ignoring letter case. Sorted registries answer in name
// order once Sort() ran; the client sources keep the order they were added in.
class TMemFileRegistry {
 public:
  void Add(std::string name, TMemFilePtr file);
  void Sort();
  TMemFilePtr Find(std::string_view name) const;  // nullptr when absent
  size_t Count() const { return items_.size(); }
  const std::string& NameAt(size_t i) const { return items_[i].first; }
  const TMemFilePtr& FileAt(size_t i) const { return items_[i].second; }

 private:
  std::vector<std::pair<std::string, TMemFilePtr>> items_;
};

// Guards the three registries: loading and freeing take the write side, lookups the read
// side. Lives for the whole process.
TMREWSync& MediaLock();

// The registries while the game server runs (empty otherwise). Read them under MediaLock.
const TMemFileRegistry& ImageRegistry();
const TMemFileRegistry& SoundRegistry();

// Lookups by name ignoring case under the read side of MediaLock; nullptr when absent.
TMemFilePtr FindImage(std::string_view name);
TMemFilePtr FindSound(std::string_view name);

// Game-server start: the client sources, the images, then the sounds, all under the
// write side of MediaLock; sets the checksums and the avatar count in Globals(), and
// TableID/TableFinalID. Raises EMediaError when a resource of the program is missing
// (nothing is left loaded then). A look setting naming a file that cannot be read falls
// back to the built-in image with an error line.
void LoadPlayerMedia();
// Game-server stop: sources, sounds, then images are dropped under the write side.
void FreePlayerMedia();

// The single steps (under the caller's write lock of MediaLock).
void LoadImages();
void FreeImages();
void LoadSounds();
void FreeSounds();

// The program file's modification time in seconds since 1970 (the date of every built-in
// file); -1 when unknown.
int64_t ProgramFileTime();

// MIME type for a file name's extension from the system's table (/etc/mime.types), with a
// small built-in table for the web's common types; "application/octet-stream" otherwise.
std::string MimeTypeOfFile(std::string_view fileName);
// MIME type of image bytes from their signature (PNG, JPEG, GIF, BMP, WebP); empty when
// they are none of these.
std::string ImageMimeOfBytes(std::string_view bytes);

// The program's embedded files of the player side (generated at build time).
struct TResourceTable;
const TResourceTable& PlayerResources();

}  // namespace zr
