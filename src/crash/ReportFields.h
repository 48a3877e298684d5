#pragma once
// Thread-safe ordered lists of a report: named texts (header fields, sections) and the extra
// files that go with a sent report. A list tells its owner of every change: a report drops
// its cached text, a settings object takes the whole list back as one settings text
// ("AddFields", "AddAttachs").
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zr {

class TIVXSettings;

class TIVXFields {
 public:
  // A new list ignores every write until AcceptData.
  TIVXFields() = default;
  TIVXFields(const TIVXFields&) = delete;
  TIVXFields& operator=(const TIVXFields&) = delete;

  // The owning report's change notice; beginUpdate/endUpdate bracket a Lock ... Unlock.
  void SetParent(std::function<void()> modified, std::function<void()> beginUpdate = nullptr,
                 std::function<void()> endUpdate = nullptr);
  void ClearExcParent();
  // The owning settings object: every change writes the list into it as "AddFields"
  // (name=content joined by "|"). It must outlive the list or be cleared first.
  void SetSettingsParent(TIVXSettings* settings);
  void ClearMesParent();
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
  // A list of the same entries that accepts data and has no parent.
  std::unique_ptr<TIVXFields> Clone() const;
  // "AddFields": name=content pairs joined by "|".
  std::string SettingsText() const;

 private:
  void Modified();
  int FindLocked(const std::string& name) const;

  mutable std::recursive_mutex lock_;
  std::vector<std::pair<std::string, std::string>> items_;
  int addIndex_ = 0;
  bool acceptData_ = false;
  std::function<void()> modified_, beginUpdate_, endUpdate_;
  TIVXSettings* settings_ = nullptr;
};

struct TAttachment {
  std::string sourceFile, sendAsName, zipArchive, fieldName;
};

class TIVXAttachments {
 public:
  TIVXAttachments() = default;
  TIVXAttachments(const TIVXAttachments&) = delete;
  TIVXAttachments& operator=(const TIVXAttachments&) = delete;

  // The owning settings object: every change writes the list into it as "AddAttachs". It
  // must outlive the list or be cleared first.
  void SetSettingsParent(TIVXSettings* settings);
  void ClearParent();
  // Keeps a series of reads or changes together (other threads wait; this one may enter
  // again). Prefer TListGuard.
  void Lock();
  void Unlock();
  int GetItemCount() const;
  // False outside the range.
  bool GetItem(int index, TAttachment& out) const;
  // Nothing without a source file; the send-as name defaults to the source's file name, the
  // field name to the send-as name without its extension.
  void Add(const std::string& sourceFile, const std::string& sendAsName = "",
           const std::string& zipArchive = "", const std::string& fieldName = "");
  bool Delete(const std::string& sourceFile);  // the first match, without case
  void Clear();                                // a change only when there were entries
  // A list of the same entries, each with its zip archive and field name as they are, and
  // no parent.
  std::unique_ptr<TIVXAttachments> Clone() const;
  // "AddAttachs": source>send-as>zip>field entries joined by "|".
  std::string SettingsText() const;

 private:
  void Modified();

  mutable std::recursive_mutex lock_;
  std::vector<TAttachment> items_;
  TIVXSettings* settings_ = nullptr;
};

// Lock ... Unlock of a list for one scope.
template <class TList>
class TListGuard {
 public:
  explicit TListGuard(TList& list) : list_(list) { list_.Lock(); }
  ~TListGuard() { list_.Unlock(); }
  TListGuard(const TListGuard&) = delete;
  TListGuard& operator=(const TListGuard&) = delete;

 private:
  TList& list_;
};

// The settings' additional fields ("AddFields", name=value items) and attachments
// ("AddAttachs"), each as a list whose changes go back into the settings object.
std::unique_ptr<TIVXFields> AdditionalFieldsOf(TIVXSettings& settings);
std::unique_ptr<TIVXAttachments> AdditionalAttachmentsOf(TIVXSettings& settings);

}  // namespace zr
