#include "crash/ReportFields.h"

#include <algorithm>

#include "crash/CrashSettings.h"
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

void TIVXFields::ClearExcParent() { SetParent(nullptr); }

void TIVXFields::SetSettingsParent(TIVXSettings* settings) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  settings_ = settings;
}

void TIVXFields::ClearMesParent() { SetSettingsParent(nullptr); }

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

std::unique_ptr<TIVXFields> TIVXFields::Clone() const {
  auto copy = std::make_unique<TIVXFields>();
  copy->AcceptData();
  for (const auto& [name, content] : Items()) copy->Add(name, content);
  return copy;
}

std::string TIVXFields::SettingsText() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  std::string out;
  for (const auto& [name, content] : items_) {
    if (!out.empty()) out += "|";
    out += name + "=" + content;
  }
  return out;
}

void TIVXFields::Modified() {
  std::function<void()> notify;
  {
    // Written under the lock, so that the settings always end with the latest list.
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (settings_) settings_->SetText("AddFields", SettingsText());
    notify = modified_;
  }
  if (notify) notify();
}

void TIVXAttachments::SetSettingsParent(TIVXSettings* settings) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  settings_ = settings;
}

void TIVXAttachments::ClearParent() { SetSettingsParent(nullptr); }

void TIVXAttachments::Lock() { lock_.lock(); }

void TIVXAttachments::Unlock() { lock_.unlock(); }

void TIVXAttachments::Modified() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (settings_) settings_->SetText("AddAttachs", SettingsText());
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
  Modified();
}

bool TIVXAttachments::Delete(const std::string& sourceFile) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (size_t k = 0; k < items_.size(); ++k) {
    if (SameText(items_[k].sourceFile, sourceFile)) {
      items_.erase(items_.begin() + static_cast<long>(k));
      Modified();
      return true;
    }
  }
  return false;
}

void TIVXAttachments::Clear() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (items_.empty()) return;
  items_.clear();
  Modified();
}

std::unique_ptr<TIVXAttachments> TIVXAttachments::Clone() const {
  auto copy = std::make_unique<TIVXAttachments>();
  std::lock_guard<std::recursive_mutex> g(lock_);
  copy->items_ = items_;
  return copy;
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

std::unique_ptr<TIVXFields> AdditionalFieldsOf(TIVXSettings& settings) {
  auto list = std::make_unique<TIVXFields>();
  list->AcceptData();
  for (const auto& [name, value] : settings.GetAdditionalFields()) list->Add(name, value);
  list->SetSettingsParent(&settings);
  return list;
}

std::unique_ptr<TIVXAttachments> AdditionalAttachmentsOf(TIVXSettings& settings) {
  auto list = std::make_unique<TIVXAttachments>();
  const std::string text = settings.GetText("AddAttachs");
  size_t pos = 0;
  while (pos < text.size()) {
    size_t bar = text.find('|', pos);
    if (bar == std::string::npos) bar = text.size();
    const std::string entry = text.substr(pos, bar - pos);
    std::string parts[4];
    size_t p = 0;
    for (int k = 0; k < 4; ++k) {
      const size_t gt = k < 3 ? entry.find('>', p) : std::string::npos;
      parts[k] = entry.substr(p, gt == std::string::npos ? std::string::npos : gt - p);
      if (gt == std::string::npos) break;
      p = gt + 1;
    }
    list->Add(parts[0], parts[1], parts[2], parts[3]);
    pos = bar + 1;
  }
  list->SetSettingsParent(&settings);
  return list;
}

}  // namespace zr
