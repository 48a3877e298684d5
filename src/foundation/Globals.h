#pragma once
// Values the whole server shares at run time but never stores: online and listing state,
// the data folder, identifier counters, traffic totals, status figures and the names and
// checksums under which the client's media are served.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "foundation/ReadMostlyText.h"

namespace zr {

class TGlobalVar {
 public:
  TGlobalVar() = default;
  TGlobalVar(const TGlobalVar&) = delete;
  TGlobalVar& operator=(const TGlobalVar&) = delete;

  // Written while the game server starts, before any client can ask.
  uint32_t AudioCheckSum() const { return audioCheckSum_.load(std::memory_order_relaxed); }
  void SetAudioCheckSum(uint32_t v) { audioCheckSum_.store(v, std::memory_order_relaxed); }
  int32_t AvatarCount() const { return avatarCount_.load(std::memory_order_relaxed); }
  void SetAvatarCount(int32_t v) { avatarCount_.store(v, std::memory_order_relaxed); }
  uint32_t ImageCheckSum() const { return imageCheckSum_.load(std::memory_order_relaxed); }
  void SetImageCheckSum(uint32_t v) { imageCheckSum_.store(v, std::memory_order_relaxed); }

  // Figures and flags: each stands alone (no caller needs two of them to agree), so each
  // is an atomic. Release and acquire: a thread that sees Running() also sees what was
  // made ready before SetRunning(true).
  double CPUPercent() const { return cpuPercent_.load(std::memory_order_acquire); }
  void SetCPUPercent(double v) { cpuPercent_.store(v, std::memory_order_release); }
  // Ends with a path separator; file names are formed by appending to it.
  std::string DataFolder() const { return dataFolder_.Get(); }
  void SetDataFolder(std::string v) { dataFolder_.Set(std::move(v)); }
  int32_t FilledSeats() const { return filledSeats_.load(std::memory_order_acquire); }
  void SetFilledSeats(int32_t v) { filledSeats_.store(v, std::memory_order_release); }
  uint32_t LastRefresh() const { return lastRefresh_.load(std::memory_order_acquire); }
  void SetLastRefresh(uint32_t v) { lastRefresh_.store(v, std::memory_order_release); }
  bool Listed() const { return listed_.load(std::memory_order_acquire); }
  void SetListed(bool v) { listed_.store(v, std::memory_order_release); }
  int32_t Logins() const { return logins_.load(std::memory_order_acquire); }
  void SetLogins(int32_t v) { logins_.store(v, std::memory_order_release); }
  uint32_t Memory() const { return memory_.load(std::memory_order_acquire); }  // kilobytes
  void SetMemory(uint32_t v) { memory_.store(v, std::memory_order_release); }
  bool Running() const { return running_.load(std::memory_order_acquire); }
  void SetRunning(bool v) { running_.store(v, std::memory_order_release); }
  int32_t RunningRing() const { return runningRing_.load(std::memory_order_acquire); }
  void SetRunningRing(int32_t v) { runningRing_.store(v, std::memory_order_release); }
  int32_t RunningTrny() const { return runningTrny_.load(std::memory_order_acquire); }
  void SetRunningTrny(int32_t v) { runningTrny_.store(v, std::memory_order_release); }
  std::string TableID() const { return tableID_.Get(); }
  void SetTableID(std::string v) { tableID_.Set(std::move(v)); }
  std::string TableFinalID() const { return tableFinalID_.Get(); }
  void SetTableFinalID(std::string v) { tableFinalID_.Set(std::move(v)); }
  int32_t Threads() const { return threads_.load(std::memory_order_acquire); }
  void SetThreads(int32_t v) { threads_.store(v, std::memory_order_release); }
  int32_t UpSeconds() const { return upSeconds_.load(std::memory_order_acquire); }
  void SetUpSeconds(int32_t v) { upSeconds_.store(v, std::memory_order_release); }
  std::string UpTime() const { return upTime_.Get(); }
  void SetUpTime(std::string v) { upTime_.Set(std::move(v)); }
  std::string URLDec() const { return urlDec_.Get(); }
  void SetURLDec(std::string v) { urlDec_.Set(std::move(v)); }
  std::string URLEnc() const { return urlEnc_.Get(); }
  void SetURLEnc(std::string v) { urlEnc_.Set(std::move(v)); }
  std::string URLSalt() const { return urlSalt_.Get(); }
  void SetURLSalt(std::string v) { urlSalt_.Set(std::move(v)); }
  std::string URLCRC() const { return urlCRC_.Get(); }
  void SetURLCRC(std::string v) { urlCRC_.Set(std::move(v)); }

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
  static std::string NextID(std::atomic<uint32_t>& counter);

  std::atomic<int32_t> avatarCount_{0};
  std::atomic<uint32_t> audioCheckSum_{0};
  std::atomic<int64_t> bytesIn_{0};
  std::atomic<int64_t> bytesOut_{0};
  std::atomic<double> cpuPercent_{0};
  TReadMostlyText dataFolder_;
  std::atomic<int32_t> filledSeats_{0};
  std::atomic<uint32_t> imageCheckSum_{0};
  std::atomic<uint32_t> lastRefresh_{0};
  std::atomic<bool> listed_{false};
  std::atomic<int32_t> logins_{0};
  std::atomic<uint32_t> memory_{0};
  std::atomic<uint32_t> nextAdminID_{0};
  std::atomic<uint32_t> nextBlacklistKey_{0};
  std::atomic<uint32_t> nextSessionID_{0};
  std::atomic<bool> running_{false};
  std::atomic<int32_t> runningRing_{0};
  std::atomic<int32_t> runningTrny_{0};
  TReadMostlyText tableID_;
  TReadMostlyText tableFinalID_;
  std::atomic<int32_t> threads_{0};
  std::atomic<int32_t> upSeconds_{0};
  TReadMostlyText upTime_;
  TReadMostlyText urlDec_;
  TReadMostlyText urlEnc_;
  TReadMostlyText urlSalt_;
  TReadMostlyText urlCRC_;
};

// The one instance, alive from its first use (program load) to the end of the process.
TGlobalVar& Globals();

}  // namespace zr
