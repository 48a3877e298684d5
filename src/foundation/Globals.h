#pragma once
// Values the whole server shares at run time but never stores: online and listing state,
// the data folder, identifier counters, traffic totals, status figures and the names and
// checksums under which the client's media are served.
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/Locks.h"

namespace zr {

class TGlobalVar {
 public:
  TGlobalVar() = default;
  TGlobalVar(const TGlobalVar&) = delete;
  TGlobalVar& operator=(const TGlobalVar&) = delete;

  // Written while the game server starts, before any client can ask; read without the lock.
  uint32_t AudioCheckSum() const { return audioCheckSum_.load(std::memory_order_relaxed); }
  void SetAudioCheckSum(uint32_t v) { audioCheckSum_.store(v, std::memory_order_relaxed); }
  int32_t AvatarCount() const { return avatarCount_.load(std::memory_order_relaxed); }
  void SetAvatarCount(int32_t v) { avatarCount_.store(v, std::memory_order_relaxed); }
  uint32_t ImageCheckSum() const { return imageCheckSum_.load(std::memory_order_relaxed); }
  void SetImageCheckSum(uint32_t v) { imageCheckSum_.store(v, std::memory_order_relaxed); }

  double CPUPercent() const;
  void SetCPUPercent(double v);
  // Ends with a path separator; file names are formed by appending to it.
  std::string DataFolder() const;
  void SetDataFolder(std::string v);
  int32_t FilledSeats() const;
  void SetFilledSeats(int32_t v);
  uint32_t LastRefresh() const;
  void SetLastRefresh(uint32_t v);
  bool Listed() const;
  void SetListed(bool v);
  int32_t Logins() const;
  void SetLogins(int32_t v);
  uint32_t Memory() const;  // kilobytes
  void SetMemory(uint32_t v);
  bool Running() const;
  void SetRunning(bool v);
  int32_t RunningRing() const;
  void SetRunningRing(int32_t v);
  int32_t RunningTrny() const;
  void SetRunningTrny(int32_t v);
  std::string TableID() const;
  void SetTableID(std::string v);
  std::string TableFinalID() const;
  void SetTableFinalID(std::string v);
  int32_t Threads() const;
  void SetThreads(int32_t v);
  int32_t UpSeconds() const;
  void SetUpSeconds(int32_t v);
  std::string UpTime() const;
  void SetUpTime(std::string v);
  std::string URLDec() const;
  void SetURLDec(std::string v);
  std::string URLEnc() const;
  void SetURLEnc(std::string v);
  std::string URLSalt() const;
  void SetURLSalt(std::string v);
  std::string URLCRC() const;
  void SetURLCRC(std::string v);

  // Identifiers: 8 upper-case hexadecimal digits of the counter after a 32-bit wrapping
  // increment ("A-" in front for console sessions).
  std::string NextSessionID();
  std::string NextAdminID();
  std::string NextBlackListKey();
  void ResetSessionID();

  void SumBytesIn(int64_t value);
  void SumBytesOut(int64_t value);
  // The total so far, set back to 0 in the same step.
  int64_t ResetBytesIn();
  int64_t ResetBytesOut();

  // The font family of a language slot: FontFamily1..5 for slots 1..5 unless blank, else
  // FontFamily.
  std::string FontFamily(int lang) const;

  // Defined only in the test-support library (src/foundation/testing/).
  void SetCountersForTest(int32_t session, int32_t admin, int32_t blacklist);

 private:
  std::string NextID(int32_t& counter);

  mutable TMREWSync lock_;
  std::atomic<int32_t> avatarCount_{0};
  std::atomic<uint32_t> audioCheckSum_{0};
  std::atomic<int64_t> bytesIn_{0};
  std::atomic<int64_t> bytesOut_{0};
  double cpuPercent_ = 0;
  std::string dataFolder_;
  int32_t filledSeats_ = 0;
  std::atomic<uint32_t> imageCheckSum_{0};
  uint32_t lastRefresh_ = 0;
  bool listed_ = false;
  int32_t logins_ = 0;
  uint32_t memory_ = 0;
  int32_t nextAdminID_ = 0;
  int32_t nextBlacklistKey_ = 0;
  int32_t nextSessionID_ = 0;
  bool running_ = false;
  int32_t runningRing_ = 0;
  int32_t runningTrny_ = 0;
  std::string tableID_;
  std::string tableFinalID_;
  int32_t threads_ = 0;
  int32_t upSeconds_ = 0;
  std::string upTime_;
  std::string urlDec_;
  std::string urlEnc_;
  std::string urlSalt_;
  std::string urlCRC_;
};

// The one instance, alive from its first use (program load) to the end of the process.
TGlobalVar& Globals();

}  // namespace zr
