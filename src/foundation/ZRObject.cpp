#include "foundation/ZRObject.h"

#include "foundation/Text.h"

namespace zr {

ZRObject::~ZRObject() = default;

bool ZRObject::OpenObj() {
  CSGuard g(cs_);
  if (kill_) return false;
  ++accessCount_;
  return true;
}

bool ZRObject::ReleaseAndFree() {
  CSGuard g(cs_);
  --accessCount_;
  return accessCount_ <= 0 && kill_;
}

bool ZRObject::FreeNow() {
  CSGuard g(cs_);
  kill_ = true;
  return accessCount_ <= 0;
}

int ZRObject::GetAccessCount() {
  CSGuard g(cs_);
  return accessCount_;
}

bool ZRObject::Killed() {
  CSGuard g(cs_);
  return kill_;
}

namespace {

// The key as SameText compares ASCII letters, in folded; false (folded unusable) when the
// key holds other bytes. Folded reuses its buffer.
bool FoldAscii(std::string_view key, std::string& folded) {
  for (unsigned char c : key)
    if (c >= 0x80) return false;
  folded.assign(key);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return true;
}

}  // namespace

ZRObjectList::~ZRObjectList() { Clear(false); }

size_t ZRObjectList::LowerBound(std::string_view key) const {
  size_t lo = 0, hi = keyList_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (CompareText(keyList_[mid].key, key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int ZRObjectList::IndexOfObject(const ZRObject* obj) const {
  for (size_t i = 0; i < keyList_.size(); ++i)
    if (keyList_[i].obj.get() == obj) return static_cast<int>(i);
  return -1;
}

void ZRObjectList::Unindex(const std::string& key) {
  thread_local std::string folded;
  if (FoldAscii(key, folded))
    asciiIndex_.erase(folded);
  else
    --nonAscii_;
}

bool ZRObjectList::IsObject(std::string_view key) noexcept {
  try {
    thread_local std::string folded;
    const bool ascii = FoldAscii(key, folded);
    std::shared_lock g(lock_);
    if (ascii) {
      if (asciiIndex_.find(std::string_view(folded)) != asciiIndex_.end()) return true;
      if (nonAscii_ == 0) return false;
    }
    size_t i = LowerBound(key);
    return i < keyList_.size() && SameText(keyList_[i].key, key);
  } catch (...) {
    return false;
  }
}

bool ZRObjectList::Add(std::string_view key, ZRObjectPtr& obj) noexcept {
  try {
    if (!obj) return false;
    size_t i = LowerBound(key);
    if (i < keyList_.size() && SameText(keyList_[i].key, key)) return false;
    std::string folded;
    const bool ascii = FoldAscii(key, folded);
    if (ascii) asciiIndex_.emplace(folded, obj);  // first: a failure here changes nothing
    try {
      keyList_.insert(keyList_.begin() + static_cast<long>(i),
                      Entry{std::string(key), std::move(obj)});
    } catch (...) {
      if (ascii) asciiIndex_.erase(folded);
      throw;
    }
    if (!ascii) ++nonAscii_;
    return true;
  } catch (...) {
    return false;
  }
}

bool ZRObjectList::AddKeyObject(std::string_view key, ZRObjectPtr obj) noexcept {
  try {
    std::unique_lock g(lock_);
    return Add(key, obj);
  } catch (...) {
    return false;
  }
}

ZRHold<ZRObject> ZRObjectList::GetKeyObject(std::string_view key) noexcept {
  try {
    thread_local std::string folded;
    const bool ascii = FoldAscii(key, folded);
    std::shared_lock g(lock_);
    if (ascii) {
      if (auto it = asciiIndex_.find(std::string_view(folded)); it != asciiIndex_.end())
        return OpenHold(it->second);
      if (nonAscii_ == 0) return ZRHold<ZRObject>();
    }
    size_t i = LowerBound(key);
    if (i < keyList_.size() && SameText(keyList_[i].key, key)) return OpenHold(keyList_[i].obj);
  } catch (...) {
  }
  return ZRHold<ZRObject>();
}

std::string ZRObjectList::GetKeyList() noexcept {
  try {
    std::shared_lock g(lock_);
    std::string out;
    for (const auto& e : keyList_) {
      out += e.key;
      out += "\r\n";
    }
    return out;
  } catch (...) {
    return std::string();
  }
}

ZRHold<ZRObject> ZRObjectList::GetIndexObject(int index) noexcept {
  try {
    std::shared_lock g(lock_);
    if (index < 0 || index >= static_cast<int>(keyList_.size())) return ZRHold<ZRObject>();
    return OpenHold(keyList_[static_cast<size_t>(index)].obj);
  } catch (...) {
    return ZRHold<ZRObject>();
  }
}

ZRHold<ZRObject> ZRObjectList::OpenObject(const ZRObject* obj) noexcept {
  try {
    if (!obj) return ZRHold<ZRObject>();
    std::shared_lock g(lock_);
    int i = IndexOfObject(obj);
    if (i < 0) return ZRHold<ZRObject>();
    return OpenHold(keyList_[static_cast<size_t>(i)].obj);
  } catch (...) {
    return ZRHold<ZRObject>();
  }
}

bool ZRObjectList::RemoveKey(std::string_view key) noexcept {
  ZRObjectPtr doomed;  // destroyed outside the registry lock when it is the last reference
  try {
    std::unique_lock g(lock_);
    size_t i = LowerBound(key);
    if (i >= keyList_.size() || !SameText(keyList_[i].key, key)) return false;
    Unindex(keyList_[i].key);
    keyList_[i].obj->FreeNow();
    doomed = std::move(keyList_[i].obj);
    keyList_.erase(keyList_.begin() + static_cast<long>(i));
  } catch (...) {
    return false;
  }
  return true;
}

bool ZRObjectList::RemoveObject(const ZRObject* obj) noexcept {
  if (!obj) return false;
  ZRObjectPtr doomed;
  try {
    std::unique_lock g(lock_);
    const_cast<ZRObject*>(obj)->FreeNow();
    int i = IndexOfObject(obj);
    if (i < 0) return false;
    Unindex(keyList_[static_cast<size_t>(i)].key);
    doomed = std::move(keyList_[static_cast<size_t>(i)].obj);
    keyList_.erase(keyList_.begin() + i);
  } catch (...) {
    return false;
  }
  return true;
}

bool ZRObjectList::ResortObject(const ZRObject* obj, std::string_view newKey) noexcept {
  if (!obj) return false;
  try {
    std::unique_lock g(lock_);
    int i = IndexOfObject(obj);
    if (i < 0) return true;
    // Callers test the name before renaming; another rename may have taken it since.
    for (size_t at = LowerBound(newKey); at < keyList_.size() && SameText(keyList_[at].key, newKey);
         ++at)
      if (keyList_[at].obj.get() != obj) return false;
    std::string oldFolded, newFolded;
    const bool oldAscii = FoldAscii(keyList_[static_cast<size_t>(i)].key, oldFolded);
    const bool newAscii = FoldAscii(newKey, newFolded);
    const bool sameFold = oldAscii && newAscii && oldFolded == newFolded;
    // The new index entry first: a failure here changes nothing.
    if (newAscii && !sameFold) asciiIndex_.emplace(newFolded, keyList_[static_cast<size_t>(i)].obj);
    Entry e = std::move(keyList_[static_cast<size_t>(i)]);
    keyList_.erase(keyList_.begin() + i);
    e.key = std::string(newKey);
    size_t at = LowerBound(e.key);
    keyList_.insert(keyList_.begin() + static_cast<long>(at), std::move(e));
    if (oldAscii && !sameFold) asciiIndex_.erase(oldFolded);
    nonAscii_ = nonAscii_ + (newAscii ? 0 : 1) - (oldAscii ? 0 : 1);
    return true;
  } catch (...) {
    return false;
  }
}

void ZRObjectList::Clear(bool) noexcept {
  std::vector<Entry> doomed;
  try {
    std::unique_lock g(lock_);
    for (auto& e : keyList_) e.obj->FreeNow();
    asciiIndex_.clear();
    nonAscii_ = 0;
    doomed.swap(keyList_);
  } catch (...) {
  }
  // doomed releases the registry's references here, outside the lock; held records live on
  // until their holders release them.
}

int ZRObjectList::Count() noexcept {
  try {
    std::shared_lock g(lock_);
    return static_cast<int>(keyList_.size());
  } catch (...) {
    return 0;
  }
}

std::vector<ZRObjectPtr> ZRObjectList::SnapshotObjects() {
  std::shared_lock g(lock_);
  std::vector<ZRObjectPtr> objs;
  objs.reserve(keyList_.size());
  for (const Entry& e : keyList_) objs.push_back(e.obj);
  return objs;
}

namespace {

// The key as LowerCase folds it, in buf: an ASCII key (every player name a table refreshes)
// is folded in place, so a thread reusing buf allocates nothing.
std::string_view RefKey(std::string_view key, std::string& buf) {
  for (unsigned char c : key)
    if (c >= 0x80) return buf = LowerCase(key);
  buf.assign(key);
  for (char& c : buf)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return buf;
}

}  // namespace

void TGUIUpdate::QueueAdd(std::string_view command, std::string_view key) {
  // Tables queue a "Ref" for every balance change, mostly of a key already waiting: the
  // lock covers only the look-up, which allocates nothing.
  if (command != "Ref") {
    std::pair<std::string, std::string> e(command, key);
    CSGuard g(lock_);
    queue_.push_back(std::move(e));
    return;
  }
  thread_local std::string buf;
  const std::string_view lower = RefKey(key, buf);
  CSGuard g(lock_);
  if (waitingRefs_.contains(lower)) return;
  waitingRefs_.emplace(lower, nullptr);
  queue_.emplace_back(std::string(command), std::string(key));
}

void TGUIUpdate::QueueRef(std::string_view key, const TRefWaiting& waiting) {
  thread_local std::string buf;
  const std::string_view lower = RefKey(key, buf);
  CSGuard g(lock_);
  if (auto it = waitingRefs_.find(lower); it != waitingRefs_.end()) {
    // The waiting "Ref" clears this flag when taken, unless it already carries another
    // record's (one deleted and created again under the name): then this record queues again
    // on its next change.
    if (!it->second)
      it->second = waiting;
    else if (it->second != waiting)
      waiting->store(false, std::memory_order_release);
    return;
  }
  waitingRefs_.emplace(lower, waiting);
  queue_.emplace_back("Ref", std::string(key));
}

int TGUIUpdate::QueueCount() {
  CSGuard g(lock_);
  return static_cast<int>(queue_.size());
}

bool TGUIUpdate::QueueNext(std::string& command, std::string& key) {
  CSGuard g(lock_);
  if (queue_.empty()) {
    command.clear();
    key.clear();
    return false;
  }
  command = std::move(queue_.front().first);
  key = std::move(queue_.front().second);
  queue_.pop_front();
  if (command == "Ref") {
    thread_local std::string buf;
    if (auto it = waitingRefs_.find(RefKey(key, buf)); it != waitingRefs_.end()) {
      // Cleared before the console reads the record: a change after this point queues a new
      // "Ref"; one before it skipped the queue and is read now. The exchange pairs with the
      // changer's, so its change is visible to the read.
      if (it->second) it->second->exchange(false, std::memory_order_acq_rel);
      waitingRefs_.erase(it);
    }
  }
  return true;
}

void TStringList2::LoadFromFile(const std::string& path) { TStringList::LoadFromFile(path); }

}  // namespace zr
