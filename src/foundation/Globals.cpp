#include "foundation/Globals.h"

#include "foundation/SysSettings.h"
#include "foundation/Text.h"

namespace zr {

TGlobalVar& Globals() {
  // Never destroyed: threads and destructors that run while the process ends may still ask.
  static TGlobalVar* instance = new TGlobalVar;
  return *instance;
}

double TGlobalVar::CPUPercent() const {
  ReadGuard g(lock_);
  return cpuPercent_;
}

void TGlobalVar::SetCPUPercent(double v) {
  WriteGuard g(lock_);
  cpuPercent_ = v;
}

std::string TGlobalVar::DataFolder() const {
  ReadGuard g(lock_);
  return dataFolder_;
}

void TGlobalVar::SetDataFolder(std::string v) {
  WriteGuard g(lock_);
  dataFolder_ = std::move(v);
}

int32_t TGlobalVar::FilledSeats() const {
  ReadGuard g(lock_);
  return filledSeats_;
}

void TGlobalVar::SetFilledSeats(int32_t v) {
  WriteGuard g(lock_);
  filledSeats_ = v;
}

uint32_t TGlobalVar::LastRefresh() const {
  ReadGuard g(lock_);
  return lastRefresh_;
}

void TGlobalVar::SetLastRefresh(uint32_t v) {
  WriteGuard g(lock_);
  lastRefresh_ = v;
}

bool TGlobalVar::Listed() const {
  ReadGuard g(lock_);
  return listed_;
}

void TGlobalVar::SetListed(bool v) {
  WriteGuard g(lock_);
  listed_ = v;
}

int32_t TGlobalVar::Logins() const {
  ReadGuard g(lock_);
  return logins_;
}

void TGlobalVar::SetLogins(int32_t v) {
  WriteGuard g(lock_);
  logins_ = v;
}

uint32_t TGlobalVar::Memory() const {
  ReadGuard g(lock_);
  return memory_;
}

void TGlobalVar::SetMemory(uint32_t v) {
  WriteGuard g(lock_);
  memory_ = v;
}

bool TGlobalVar::Running() const {
  ReadGuard g(lock_);
  return running_;
}

void TGlobalVar::SetRunning(bool v) {
  WriteGuard g(lock_);
  running_ = v;
}

int32_t TGlobalVar::RunningRing() const {
  ReadGuard g(lock_);
  return runningRing_;
}

void TGlobalVar::SetRunningRing(int32_t v) {
  WriteGuard g(lock_);
  runningRing_ = v;
}

int32_t TGlobalVar::RunningTrny() const {
  ReadGuard g(lock_);
  return runningTrny_;
}

void TGlobalVar::SetRunningTrny(int32_t v) {
  WriteGuard g(lock_);
  runningTrny_ = v;
}

std::string TGlobalVar::TableID() const {
  ReadGuard g(lock_);
  return tableID_;
}

void TGlobalVar::SetTableID(std::string v) {
  WriteGuard g(lock_);
  tableID_ = std::move(v);
}

std::string TGlobalVar::TableFinalID() const {
  ReadGuard g(lock_);
  return tableFinalID_;
}

void TGlobalVar::SetTableFinalID(std::string v) {
  WriteGuard g(lock_);
  tableFinalID_ = std::move(v);
}

int32_t TGlobalVar::Threads() const {
  ReadGuard g(lock_);
  return threads_;
}

void TGlobalVar::SetThreads(int32_t v) {
  WriteGuard g(lock_);
  threads_ = v;
}

int32_t TGlobalVar::UpSeconds() const {
  ReadGuard g(lock_);
  return upSeconds_;
}

void TGlobalVar::SetUpSeconds(int32_t v) {
  WriteGuard g(lock_);
  upSeconds_ = v;
}

std::string TGlobalVar::UpTime() const {
  ReadGuard g(lock_);
  return upTime_;
}

void TGlobalVar::SetUpTime(std::string v) {
  WriteGuard g(lock_);
  upTime_ = std::move(v);
}

std::string TGlobalVar::URLDec() const {
  ReadGuard g(lock_);
  return urlDec_;
}

void TGlobalVar::SetURLDec(std::string v) {
  WriteGuard g(lock_);
  urlDec_ = std::move(v);
}

std::string TGlobalVar::URLEnc() const {
  ReadGuard g(lock_);
  return urlEnc_;
}

void TGlobalVar::SetURLEnc(std::string v) {
  WriteGuard g(lock_);
  urlEnc_ = std::move(v);
}

std::string TGlobalVar::URLSalt() const {
  ReadGuard g(lock_);
  return urlSalt_;
}

void TGlobalVar::SetURLSalt(std::string v) {
  WriteGuard g(lock_);
  urlSalt_ = std::move(v);
}

std::string TGlobalVar::URLCRC() const {
  ReadGuard g(lock_);
  return urlCRC_;
}

void TGlobalVar::SetURLCRC(std::string v) {
  WriteGuard g(lock_);
  urlCRC_ = std::move(v);
}

std::string TGlobalVar::NextID(int32_t& counter) {
  WriteGuard g(lock_);
  // 32-bit wrapping increment; a negative value shows its two's-complement digits.
  uint32_t next = static_cast<uint32_t>(counter) + 1u;
  counter = static_cast<int32_t>(next);
  return IntToHex(next, 8);
}

std::string TGlobalVar::NextSessionID() { return NextID(nextSessionID_); }

std::string TGlobalVar::NextAdminID() { return "A-" + NextID(nextAdminID_); }

std::string TGlobalVar::NextBlackListKey() { return NextID(nextBlacklistKey_); }

void TGlobalVar::ResetSessionID() {
  WriteGuard g(lock_);
  nextSessionID_ = 0;
}

// Every send and receive of every connection adds here: atomics, so connection threads
// never queue on the globals' lock for a counter.
void TGlobalVar::SumBytesIn(int64_t value) { bytesIn_.fetch_add(value, std::memory_order_relaxed); }

void TGlobalVar::SumBytesOut(int64_t value) { bytesOut_.fetch_add(value, std::memory_order_relaxed); }

int64_t TGlobalVar::ResetBytesIn() { return bytesIn_.exchange(0, std::memory_order_relaxed); }

int64_t TGlobalVar::ResetBytesOut() { return bytesOut_.exchange(0, std::memory_order_relaxed); }

std::string TGlobalVar::FontFamily(int lang) const {
  static const TVarType kSlots[] = {vtFontFamily, vtFontFamily1, vtFontFamily2,
                                    vtFontFamily3, vtFontFamily4, vtFontFamily5};
  ReadGuard g(lock_);
  std::string value = (lang >= 0 && lang <= 5) ? SysVar(kSlots[lang]).sValue() : std::string();
  if (Trim(value).empty()) return SysVar(vtFontFamily).sValue();
  return value;
}


}  // namespace zr
