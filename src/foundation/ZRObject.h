#pragma once
// Shared long-lived records (tables, tournaments, accounts, sessions, blacklist entries,
// e-mail lists) and their keyed registries.
//
// Records live under shared ownership: a registry keeps one reference, every holder
// another. Removal marks a record killed so that nobody can open it again; the record is
// destroyed when the last reference goes, so never while a thread holds it, even after a
// forced Clear. Callers hold records through ZRHold, which releases on every path.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "foundation/StringList.h"

namespace zr {

class ZRObject {
 public:
  ZRObject() = default;
  // Out of line: an inline one is emitted in every record's file, and the copy the linker
  // keeps carries that file with this header's line in the program's line table.
  virtual ~ZRObject();
  ZRObject(const ZRObject&) = delete;
  ZRObject& operator=(const ZRObject&) = delete;

  // Raises the holder count unless the record was removed.
  bool OpenObj();
  // Lowers the count; true when it reached 0 on a removed record (the last holder).
  bool ReleaseAndFree();
  // Marks the record removed; true when nobody holds it.
  bool FreeNow();
  int GetAccessCount();
  bool Killed();

  // Guards the fields of the derived record: getters take the read side, setters the write side.
  TMREWSync& Lock() const { return lock_; }

 private:
  TCriticalSection cs_;  // guards accessCount_ and kill_ only
  int accessCount_ = 0;
  bool kill_ = false;
  mutable TMREWSync lock_;
};

using ZRObjectPtr = std::shared_ptr<ZRObject>;

// An opened record. Empty when the lookup found nothing or the record was being removed.
template <class T>
class ZRHold {
 public:
  ZRHold() = default;
  // Takes over one open count of p (p->OpenObj() answered true).
  explicit ZRHold(std::shared_ptr<T> p) : p_(std::move(p)) {}
  ~ZRHold() { Release(); }
  ZRHold(ZRHold&& o) noexcept : p_(std::move(o.p_)) {}
  ZRHold& operator=(ZRHold&& o) noexcept {
    if (this != &o) {
      Release();
      p_ = std::move(o.p_);
    }
    return *this;
  }
  ZRHold(const ZRHold&) = delete;
  ZRHold& operator=(const ZRHold&) = delete;

  T* get() const { return p_.get(); }
  T* operator->() const { return p_.get(); }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return static_cast<bool>(p_); }
  const std::shared_ptr<T>& ptr() const { return p_; }

  // Releases early; the record is destroyed here when this was its last reference.
  void Release() {
    if (p_) {
      p_->ReleaseAndFree();
      p_.reset();
    }
  }

  template <class U>
  ZRHold<U> As() && {
    auto q = std::dynamic_pointer_cast<U>(p_);
    if (!q) return ZRHold<U>();
    p_.reset();  // the open count moves to the new holder
    return ZRHold<U>(std::move(q));
  }

 private:
  std::shared_ptr<T> p_;
};

// Opens a record the caller already references (e.g. its own shared pointer).
template <class T>
ZRHold<T> OpenHold(const std::shared_ptr<T>& p) {
  if (p && p->OpenObj()) return ZRHold<T>(p);
  return ZRHold<T>();
}

// Hashes texts and views alike, so a look-up by view allocates nothing.
struct TTextViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// The records a registry held at one moment, walked without the registry held: the walk
// may call the list, and other threads may change it meanwhile. Each record is opened as
// the walk reaches it and released as the walk moves on; one removed in between, or not a
// T, is passed over. The walk sees holds it may move out to keep a record longer.
template <class T>
class TListSnapshot {
 public:
  explicit TListSnapshot(std::vector<ZRObjectPtr> objs) : objs_(std::move(objs)) {}

  class iterator {
   public:
    iterator(const std::vector<ZRObjectPtr>& objs, size_t pos) : objs_(&objs), pos_(pos) {
      Settle();
    }
    ZRHold<T>& operator*() { return hold_; }
    iterator& operator++() {
      ++pos_;
      Settle();
      return *this;
    }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    void Settle() {
      hold_.Release();
      for (; pos_ < objs_->size(); ++pos_) {
        hold_ = OpenHold((*objs_)[pos_]).template As<T>();
        if (hold_) return;
      }
    }
    const std::vector<ZRObjectPtr>* objs_;
    size_t pos_;
    ZRHold<T> hold_;
  };

  iterator begin() const { return iterator(objs_, 0); }
  iterator end() const { return iterator(objs_, objs_.size()); }

 private:
  std::vector<ZRObjectPtr> objs_;
};

// Look-ups share the registry (the read side of its lock); filing, removal, renaming and
// clearing take it alone.
class ZRObjectList {
 public:
  struct Entry {
    std::string key;
    ZRObjectPtr obj;
  };

  ZRObjectList() = default;
  ~ZRObjectList();
  ZRObjectList(const ZRObjectList&) = delete;
  ZRObjectList& operator=(const ZRObjectList&) = delete;

  bool IsObject(std::string_view key) noexcept;
  // False when the key is present (ignoring letter case). Filing does not open the record.
  bool AddKeyObject(std::string_view key, ZRObjectPtr obj) noexcept;
  ZRHold<ZRObject> GetKeyObject(std::string_view key) noexcept;
  template <class T>
  ZRHold<T> GetKey(std::string_view key) noexcept {
    return GetKeyObject(key).template As<T>();
  }
  // Every key in sorted order, each followed by a line break.
  std::string GetKeyList() noexcept;
  // One record by position. Positions shift as others file and remove records: a walk
  // takes Snapshot instead.
  ZRHold<ZRObject> GetIndexObject(int index) noexcept;
  template <class T>
  ZRHold<T> GetIndex(int index) noexcept {
    return GetIndexObject(index).template As<T>();
  }
  // Opens obj when it is filed here.
  ZRHold<ZRObject> OpenObject(const ZRObject* obj) noexcept;
  bool RemoveKey(std::string_view key) noexcept;
  bool RemoveObject(const ZRObject* obj) noexcept;
  // Re-files obj under newKey; false when another record holds that key. True also when obj
  // is not filed (nothing changes).
  bool ResortObject(const ZRObject* obj, std::string_view newKey) noexcept;
  // Marks every record removed and empties the list. Held records stay alive with their
  // holders whether or not force is set.
  void Clear(bool force) noexcept;
  int Count() noexcept;

  // The records filed now, in key order, for a walk that does not hold the registry.
  template <class T>
  TListSnapshot<T> Snapshot() {
    return TListSnapshot<T>(SnapshotObjects());
  }

  // Holds the registry for a walk that must see it unchanged from start to end. Other
  // threads read meanwhile, and the walk must call none of the list's methods (the lock is
  // not re-entrant); a walk that changes the list takes TChangeHold instead.
  class TReadHold {
   public:
    explicit TReadHold(ZRObjectList& list) : list_(list), g_(list.lock_) {}
    const std::vector<Entry>& Entries() const { return list_.keyList_; }

   private:
    ZRObjectList& list_;
    std::shared_lock<std::shared_mutex> g_;
  };

  // Holds the registry against every other thread, so that a test and the change it
  // decides (count, then add) act as one. Under it, only the hold's own methods.
  class TChangeHold {
   public:
    explicit TChangeHold(ZRObjectList& list) : list_(list), g_(list.lock_) {}
    int Count() const { return static_cast<int>(list_.keyList_.size()); }
    bool AddKeyObject(std::string_view key, ZRObjectPtr obj) noexcept {
      return list_.Add(key, obj);
    }

   private:
    ZRObjectList& list_;
    std::unique_lock<std::shared_mutex> g_;
  };

 private:
  std::vector<ZRObjectPtr> SnapshotObjects();
  size_t LowerBound(std::string_view key) const;
  int IndexOfObject(const ZRObject* obj) const;
  bool Add(std::string_view key, ZRObjectPtr& obj) noexcept;  // the caller holds lock_ to write
  void Unindex(const std::string& key);                       // the caller holds lock_ to write

  // Nothing calls back into a list while holding it, so it needs no re-entrant lock, and
  // a plain one also serves the lists' exit-time destruction, where TMREWSync's per-thread
  // bookkeeping is already gone.
  std::shared_mutex lock_;
  std::vector<Entry> keyList_;  // sorted by key, case-insensitive
  // The ASCII keys, folded to lower case: tables look accounts up several times a hand, and
  // a hash finds them without the search's dozen comparisons among 10,000 names. Keys
  // beyond ASCII (nonAscii_ of them) are found by the search alone.
  std::unordered_map<std::string, ZRObjectPtr, TTextViewHash, std::equal_to<>> asciiIndex_;
  size_t nonAscii_ = 0;
};

// Set while a "Ref" of its record waits in a console queue: the record's changes skip the
// queue meanwhile (the console reads the record when it takes the "Ref"), and taking the
// "Ref" clears it.
using TRefWaiting = std::shared_ptr<std::atomic<bool>>;

// First-in-first-out queue of (command, key) console update requests. Tables add to it at
// every change, so adding and taking cost O(1).
class TGUIUpdate {
 public:
  // "Ref" (case-sensitive) is not queued again while a "Ref" of that key (any case) waits.
  void QueueAdd(std::string_view command, std::string_view key);
  // A "Ref" from a record whose changes come often (an account's balance): the caller
  // queues only when it set waiting from false, so a change that finds a "Ref" of its
  // record waiting costs neither this queue's lock nor a look-up.
  void QueueRef(std::string_view key, const TRefWaiting& waiting);
  int QueueCount();
  bool QueueNext(std::string& command, std::string& key);

 private:
  TCriticalSection lock_;
  std::deque<std::pair<std::string, std::string>> queue_;
  // Lower-cased keys of the waiting "Ref"s, found by a view so that a "Ref" already waiting
  // allocates nothing; each with the flag of the record that queued it, if any.
  std::unordered_map<std::string, TRefWaiting, TTextViewHash, std::equal_to<>> waitingRefs_;
};

// Text list whose loader reads files that other writers still hold open (Linux never
// denies a reader, so it loads as TStringList does).
class TStringList2 : public TStringList {
 public:
  void LoadFromFile(const std::string& path);
};

}  // namespace zr
