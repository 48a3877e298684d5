#pragma once
// Thread-safe ordered lists of a report: named texts (header fields, sections) and the extra
// files that go with a sent report. A list tells its owner of every change, so that the
// owner's cached report text is dropped.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zr {

class TIVXFields {
 public:
  // A new list ignores every write until AcceptData.
  TIVXFields() = default;
  TIVXFields(const TIVXFields&) = delete;
  TIVXFields& operator=(const TIVXFields&) = delete;

  // The owner's change notice; beginUpdate/endUpdate bracket a Lock ... Unlock.
  void SetParent(std::function<void()> modified, std::function<void()> beginUpdate = nullptr,
                 std::function<void()> endUpdate = nullptr);
  void ClearParent();
  void AcceptData();
  void SetAddIndex(int index);
  int AddIndex() const;

  void Lock();
  void Unlock();
  int GetItemCount() const;
  std::string GetItem(int index) const;  // "" outside the range
  void SetItem(int index, const std::string& name);
  int FindItem(const std::string& name) const;  // -1 when absent
  std::string GetContent(const std::string& name) const;
  // Empty (trimmed) content deletes the entry.
  void SetContent(const std::string& name, const std::string& content);
  void Add(const std::string& name, const std::string& content) { SetContent(name, content); }
  void Insert(int index, const std::string& name, const std::string& content);
  void Delete(int index);
  void Delete(const std::string& name);
  // Every entry in order, taken under the lock.
  std::vector<std::pair<std::string, std::string>> Items() const;

 private:
  void Modified();
  int FindLocked(const std::string& name) const;

  mutable std::recursive_mutex lock_;
  std::vector<std::pair<std::string, std::string>> items_;
  int addIndex_ = 0;
  bool acceptData_ = false;
  std::function<void()> modified_, beginUpdate_, endUpdate_;
};

struct TAttachment {
  std::string sourceFile, sendAsName, zipArchive, fieldName;
};

class TIVXAttachments {
 public:
  int GetItemCount() const;
  // False outside the range.
  bool GetItem(int index, TAttachment& out) const;
  // Nothing without a source file; the send-as name defaults to the source's file name, the
  // field name to the send-as name without its extension.
  void Add(const std::string& sourceFile, const std::string& sendAsName = "",
           const std::string& zipArchive = "", const std::string& fieldName = "");
  bool Delete(const std::string& sourceFile);  // the first match, without case
  void Clear();
  // "AddAttachs": source>send-as>zip>field entries joined by "|".
  std::string SettingsText() const;

 private:
  mutable std::recursive_mutex lock_;
  std::vector<TAttachment> items_;
};

}  // namespace zr
