#include "crash/ReportFields.h"

#include <algorithm>

#include "crash/CrashText.h"

namespace zr {

using namespace crash;  // the text helpers

void TIVXFields::SetParent(std::function<void()> modified, std::function<void()> beginUpdate,
                           std::function<void()> endUpdate) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  modified_ = std::move(modified);
  beginUpdate_ = std::move(beginUpdate);
  endUpdate_ = std::move(endUpdate);
}

void TIVXFields::ClearParent() { SetParent(nullptr); }

void TIVXFields::AcceptData() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  acceptData_ = true;
}

void TIVXFields::SetAddIndex(int index) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  addIndex_ = index;
}

int TIVXFields::AddIndex() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return addIndex_;
}

void TIVXFields::Lock() {
  std::function<void()> begin;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    begin = beginUpdate_;
  }
  if (begin) begin();
  lock_.lock();
}

void TIVXFields::Unlock() {
  std::function<void()> end = endUpdate_;
  lock_.unlock();
  if (end) end();
}

int TIVXFields::GetItemCount() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return static_cast<int>(items_.size());
}

std::string TIVXFields::GetItem(int index) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return {};
  return items_[index].first;
}

void TIVXFields::SetItem(int index, const std::string& name) {
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index < 0 || index >= static_cast<int>(items_.size()) || items_[index].first == name)
      return;
    items_[index].first = name;
  }
  Modified();
}

int TIVXFields::FindLocked(const std::string& name) const {
  for (size_t k = 0; k < items_.size(); ++k)
    if (SameText(items_[k].first, name)) return static_cast<int>(k);
  return -1;
}

int TIVXFields::FindItem(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return FindLocked(name);
}

std::string TIVXFields::GetContent(const std::string& name) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const int k = FindLocked(name);
  return k < 0 ? std::string() : items_[k].second;
}

void TIVXFields::SetContent(const std::string& name, const std::string& content) {
  const std::string value = TrimText(content);
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!acceptData_) return;
    const int k = FindLocked(name);
    if (value.empty()) {
      if (k < 0) return;
    } else if (k < 0) {
      if (addIndex_ >= 1 && addIndex_ <= static_cast<int>(items_.size())) {
        items_.insert(items_.begin() + addIndex_, {name, value});
        ++addIndex_;
      } else {
        items_.emplace_back(name, value);
      }
    } else {
      if (items_[k].first == name && items_[k].second == value) return;
      items_[k] = {name, value};
    }
    if (value.empty()) {
      Delete(k);
      return;
    }
  }
  Modified();
}

void TIVXFields::Insert(int index, const std::string& name, const std::string& content) {
  const std::string value = TrimText(content);
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!acceptData_ || value.empty()) return;
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    const int k = FindLocked(name);
    if (k >= 0) {
      if (k == index && items_[k].second == value) return;
      items_.erase(items_.begin() + k);
      if (addIndex_ >= 1 && addIndex_ > k) --addIndex_;
      if (k < index) --index;
    }
    items_.insert(items_.begin() + index, {name, value});
    if (addIndex_ >= 1 && addIndex_ >= index) ++addIndex_;
  }
  Modified();
}

void TIVXFields::Delete(int index) {
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_.erase(items_.begin() + index);
    if (addIndex_ >= 1 && addIndex_ > index) --addIndex_;
  }
  Modified();
}

void TIVXFields::Delete(const std::string& name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Delete(FindLocked(name));
}

std::vector<std::pair<std::string, std::string>> TIVXFields::Items() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return items_;
}

void TIVXFields::Modified() {
  std::function<void()> notify;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    notify = modified_;
  }
  if (notify) notify();
}

int TIVXAttachments::GetItemCount() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return static_cast<int>(items_.size());
}

bool TIVXAttachments::GetItem(int index, TAttachment& out) const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (index < 0 || index >= static_cast<int>(items_.size())) return false;
  out = items_[index];
  return true;
}

void TIVXAttachments::Add(const std::string& sourceFile, const std::string& sendAsName,
                          const std::string& zipArchive, const std::string& fieldName) {
  if (sourceFile.empty()) return;
  TAttachment a{sourceFile, sendAsName, zipArchive, fieldName};
  if (a.sendAsName.empty()) a.sendAsName = FileNameOnly(sourceFile);
  if (a.fieldName.empty()) {
    a.fieldName = a.sendAsName;
    const size_t dot = a.fieldName.rfind('.');
    if (dot != std::string::npos) a.fieldName.resize(dot);
  }
  std::lock_guard<std::recursive_mutex> g(lock_);
  items_.push_back(std::move(a));
}

bool TIVXAttachments::Delete(const std::string& sourceFile) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (size_t k = 0; k < items_.size(); ++k) {
    if (SameText(items_[k].sourceFile, sourceFile)) {
      items_.erase(items_.begin() + static_cast<long>(k));
      return true;
    }
  }
  return false;
}

void TIVXAttachments::Clear() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  items_.clear();
}

std::string TIVXAttachments::SettingsText() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::string out;
  for (const TAttachment& a : items_) {
    if (!out.empty()) out += "|";
    out += a.sourceFile + ">" + a.sendAsName + ">" + a.zipArchive + ">" + a.fieldName;
  }
  return out;
}

}  // namespace zr
