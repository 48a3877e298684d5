#include "foundation/StringList.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/Text.h"

namespace zr {

namespace {
std::string Utf16ToUtf8(const std::string& data, size_t start, bool bigEndian) {
  std::string out;
  for (size_t i = start; i + 1 < data.size(); i += 2) {
    unsigned char a = static_cast<unsigned char>(data[i]),
                  b = static_cast<unsigned char>(data[i + 1]);
    char32_t u = bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < data.size()) {
      unsigned char c = static_cast<unsigned char>(data[i + 2]),
                    d = static_cast<unsigned char>(data[i + 3]);
      char32_t lo = bigEndian ? (c << 8 | d) : (d << 8 | c);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    out += EncodeUtf8(u);
  }
  return out;
}
}  // namespace

std::string TextFromFileBytes(const std::string& data) {
  if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) return data.substr(3);
  if (data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE')
    return Utf16ToUtf8(data, 2, false);
  if (data.size() >= 2 && data[0] == '\xFE' && data[1] == '\xFF') return Utf16ToUtf8(data, 2, true);
  return data;
}

void TStringList::SetString(int i, std::string s) { items_[static_cast<size_t>(i)] = std::move(s); }

int TStringList::Add(std::string s) {
  if (!sorted_) {
    items_.push_back(std::move(s));
    return Count() - 1;
  }
  int idx;
  if (Find(s, idx)) {
    if (dups_ == dupIgnore) return idx;
    if (dups_ == dupError) return -1;
    while (idx < Count() && CompareText(items_[static_cast<size_t>(idx)], s) == 0) ++idx;
  }
  items_.insert(items_.begin() + idx, std::move(s));
  return idx;
}

void TStringList::Insert(int index, std::string s) {
  if (index < 0) index = 0;
  if (index > Count()) index = Count();
  items_.insert(items_.begin() + index, std::move(s));
}

void TStringList::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TStringList::Append(const TStringList& other) {
  for (const auto& s : other.items_) Add(s);
}

int TStringList::IndexOf(std::string_view s) const {
  if (sorted_) {
    int idx;
    return Find(s, idx) ? idx : -1;
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i], s)) return static_cast<int>(i);
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string& line = items_[i];
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(line).substr(0, eq), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Names(int i) const {
  const std::string& line = items_[static_cast<size_t>(i)];
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int i) const {
  const std::string& line = items_[static_cast<size_t>(i)];
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i >= 0) {
    items_[static_cast<size_t>(i)] = std::move(line);
  } else {
    Add(std::move(line));
  }
}

void TStringList::AddPair(std::string_view name, std::string_view value) {
  Add(std::string(name) + "=" + std::string(value));
}

std::string TStringList::Text() const {
  std::string out;
  size_t total = 0;
  for (const auto& s : items_) total += s.size() + 2;
  out.reserve(total);
  for (const auto& s : items_) {
    out += s;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      Add(std::string(text.substr(start, i - start)));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  if (start < text.size()) Add(std::string(text.substr(start)));
}

std::string TStringList::JoinedText(std::string_view sep) const { return JoinStrings(items_, sep); }

std::string TStringList::CommaText() const {
  std::string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ',';
    const std::string& s = items_[i];
    bool quote = s.empty() ? false : s.find_first_of(", \"") != std::string::npos;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TStringList::SetCommaText(std::string_view text) {
  items_.clear();
  size_t i = 0;
  while (i <= text.size()) {
    std::string item;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < text.size() && text[i] != ',') ++i;
    } else {
      while (i < text.size() && text[i] != ',') item += text[i++];
    }
    Add(item);
    if (i >= text.size()) break;
    ++i;  // past the comma
    if (i == text.size()) {
      Add(std::string());
      break;
    }
  }
  if (text.empty()) items_.clear();
}

void TStringList::SetSorted(bool on) {
  if (on && !sorted_) Sort();
  sorted_ = on;
}

void TStringList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a, b) < 0;
  });
}

bool TStringList::Find(std::string_view s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareText(items_[static_cast<size_t>(mid)], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = lo;
  return found;
}

void TStringList::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + path + "\"");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Cannot read file \"" + path + "\"");
  SetText(TextFromFileBytes(ss.str()));
}

void TStringList::SaveToFile(const std::string& path, bool bom) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create file \"" + path + "\"");
  if (bom) out << "\xEF\xBB\xBF";
  out << Text();
  if (!out) throw std::runtime_error("Cannot write file \"" + path + "\"");
}

}  // namespace zr
