#pragma once
// Progress of a long crash-delivery step (mail, upload): the work is divided into weighted
// areas and the caller moves through them. A server shows no window, so this is the
// arithmetic the window would display: the overall position in thousandths. Safe to call
// from any thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zr {

class TProgressAlert {
 public:
  explicit TProgressAlert(std::string title = "") : title_(std::move(title)) {}

  std::string GetTitle() const;
  void SetTitle(const std::string& value);
  // An empty text repeats the previous area's text.
  void AddArea(int64_t weight, const std::string& text);
  void ClearAreas();
  // Ignored when equal to the current area, negative or beyond the count; the count itself
  // makes the last area current and complete.
  void SetCurrentArea(int value);
  int GetCurrentArea() const;
  void AreaDone() { SetCurrentArea(GetCurrentArea() + 1); }
  void SetPosition(int value);  // 0 to 1000 within the current area
  int GetPosition() const;
  int AreaCount() const;
  // What the bar shows, 0 to 1000, and the current area's text.
  int Bar() const;
  std::string Text() const;

 private:
  struct TArea {
    int64_t before, weight;
    std::string text;
  };
  mutable std::mutex lock_;
  std::string title_;
  std::vector<TArea> areas_;
  int64_t sum_ = 0;
  int current_ = 0;
  int position_ = 0;
};

}  // namespace zr
