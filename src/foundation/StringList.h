#pragma once
// Ordered text lines, the list type used for Name=Value texts, packets, settings texts
// and queue entries. Names are the text before the first "=" and are looked up without
// regard to letter case.
#include <string>
#include <string_view>
#include <vector>

namespace zr {

// UTF-8 text of a file's bytes, as its byte-order mark (UTF-8, UTF-16 LE or BE) tells;
// bytes without a mark are taken as UTF-8.
std::string TextFromFileBytes(const std::string& data);

class TStringList {
 public:
  enum TDuplicates { dupAccept, dupIgnore, dupError };

  TStringList() = default;
  explicit TStringList(std::string_view text) { SetText(text); }

  int Count() const { return static_cast<int>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  const std::string& Strings(int i) const { return items_[static_cast<size_t>(i)]; }
  void SetString(int i, std::string s);

  // Adds a line (kept in order when Sorted); answers its index, -1 when refused.
  int Add(std::string s);
  void Insert(int index, std::string s);
  void Delete(int index);
  void Clear() { items_.clear(); }
  void Append(const TStringList& other);

  int IndexOf(std::string_view s) const;         // case-insensitive, whole line
  int IndexOfName(std::string_view name) const;  // case-insensitive
  std::string Names(int i) const;
  std::string ValueFromIndex(int i) const;
  std::string Values(std::string_view name) const;  // "" when absent
  bool HasName(std::string_view name) const { return IndexOfName(name) >= 0; }
  // Replaces the first line of that name or adds one; an empty value deletes the line.
  void SetValue(std::string_view name, std::string_view value);
  // Always appends name=value, even with an empty value.
  void AddPair(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Splits on CR LF, LF or lone CR; a final line break adds no empty line.
  void SetText(std::string_view text);
  std::string JoinedText(std::string_view sep) const;
  // Comma-separated items; items holding a comma, blank or quote are double-quoted.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  void SetDuplicates(TDuplicates d) { dups_ = d; }
  void Sort();
  // Binary search in a sorted list: true when found; index is the match or insertion point.
  bool Find(std::string_view s, int& index) const;

  // Reads the file: UTF-8, or UTF-16 after its byte-order mark (a UTF-8 mark is skipped).
  // Raises std::runtime_error.
  void LoadFromFile(const std::string& path);
  // Writes the lines with CR LF, optionally after a UTF-8 byte-order mark.
  void SaveToFile(const std::string& path, bool bom = false) const;

  std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return items_.end(); }
  const std::vector<std::string>& Lines() const { return items_; }

 private:
  std::vector<std::string> items_;
  bool sorted_ = false;
  TDuplicates dups_ = dupAccept;
};

}  // namespace zr
