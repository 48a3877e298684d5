#include "crash/ProgressAlert.h"

#include <algorithm>

namespace zr {

std::string TProgressAlert::GetTitle() const {
  std::lock_guard<std::mutex> g(lock_);
  return title_;
}

void TProgressAlert::SetTitle(const std::string& value) {
  std::lock_guard<std::mutex> g(lock_);
  title_ = value;
}

void TProgressAlert::AddArea(int64_t weight, const std::string& text) {
  std::lock_guard<std::mutex> g(lock_);
  const std::string shown = text.empty() && !areas_.empty() ? areas_.back().text : text;
  areas_.push_back({sum_, weight, shown});
  sum_ += weight;
}

void TProgressAlert::ClearAreas() {
  std::lock_guard<std::mutex> g(lock_);
  areas_.clear();
  sum_ = 0;
  current_ = 0;
}

void TProgressAlert::SetCurrentArea(int value) {
  std::lock_guard<std::mutex> g(lock_);
  const int count = static_cast<int>(areas_.size());
  if (value == current_ || value < 0 || value > count) return;
  if (value == count) {
    current_ = count - 1;
    position_ = 1000;
  } else {
    current_ = value;
    position_ = 0;
  }
}

int TProgressAlert::GetCurrentArea() const {
  std::lock_guard<std::mutex> g(lock_);
  return current_;
}

void TProgressAlert::SetPosition(int value) {
  std::lock_guard<std::mutex> g(lock_);
  position_ = std::clamp(value, 0, 1000);
}

int TProgressAlert::GetPosition() const {
  std::lock_guard<std::mutex> g(lock_);
  return position_;
}

int TProgressAlert::AreaCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int>(areas_.size());
}

int TProgressAlert::Bar() const {
  std::lock_guard<std::mutex> g(lock_);
  if (sum_ <= 0 || areas_.empty()) return position_;
  const TArea& a =
      areas_[static_cast<size_t>(std::clamp(current_, 0, static_cast<int>(areas_.size()) - 1))];
  // Scaled before dividing: small weights (1 and 3) must not round a half area away.
  return static_cast<int>((a.before * 1000 + a.weight * position_) / sum_);
}

std::string TProgressAlert::Text() const {
  std::lock_guard<std::mutex> g(lock_);
  if (areas_.empty()) return {};
  return areas_[static_cast<size_t>(std::clamp(current_, 0, static_cast<int>(areas_.size()) - 1))]
      .text;
}

}  // namespace zr
