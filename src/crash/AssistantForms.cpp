#include "crash/AssistantForms.h"

#include <cstdint>
#include <cstdio>

#include "crash/BugReport.h"

namespace zr {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Truth(const std::string& v) {
  const std::string l = Lower(v);
  return l == "yes" || l == "true" || l == "1";
}

std::string Utf16ToUtf8(const std::u16string& w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t c = w[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// ANSI text of the stream as Latin-1.
std::string AnsiToUtf8(const std::string& a) {
  std::u16string w;
  for (unsigned char c : a) w += static_cast<char16_t>(c);
  return Utf16ToUtf8(w);
}

class TReader {
 public:
  explicit TReader(const std::string& b) : b_(b) {}
  bool Byte(uint8_t& v) {
    if (pos_ >= b_.size()) return false;
    v = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool Int(int bytes, int64_t& v) {
    if (pos_ + static_cast<size_t>(bytes) > b_.size()) return false;
    uint64_t u = 0;
    for (int i = bytes - 1; i >= 0; --i)
      u = (u << 8) | static_cast<uint8_t>(b_[pos_ + static_cast<size_t>(i)]);
    pos_ += static_cast<size_t>(bytes);
    const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
    v = static_cast<int64_t>((u ^ sign) - sign);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    if (n > b_.size() - pos_) return false;
    out = b_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool ShortText(std::string& out) {
    uint8_t n;
    return Byte(n) && Bytes(n, out);
  }
  bool Object(TFormObject& o, std::string& error, int depth) {
    if (depth > 32 || !ShortText(o.className) || !ShortText(o.name)) return Fail(error, "end");
    for (;;) {
      uint8_t n;
      if (!Byte(n)) return Fail(error, "end");
      if (n == 0) break;
      std::string name, value;
      if (!Bytes(n, name)) return Fail(error, "end");
      uint8_t type;
      if (!Byte(type)) return Fail(error, "end");
      int64_t i = 0;
      switch (type) {
        case 2:
          if (!Int(1, i)) return Fail(error, "end");
          value = std::to_string(i);
          break;
        case 3:
          if (!Int(2, i)) return Fail(error, "end");
          value = std::to_string(i);
          break;
        case 4:
          if (!Int(4, i)) return Fail(error, "end");
          value = std::to_string(i);
          break;
        case 6:
          if (!ShortText(value)) return Fail(error, "end");
          value = AnsiToUtf8(value);
          break;
        case 7:
          if (!ShortText(value)) return Fail(error, "end");
          break;
        case 8:
          value = "0";
          break;
        case 9:
          value = "1";
          break;
        case 12:
        case 20: {
          if (!Int(4, i) || i < 0 || !Bytes(static_cast<size_t>(i), value))
            return Fail(error, "end");
          if (type == 12) value = AnsiToUtf8(value);
          break;
        }
        case 18: {
          std::string raw;
          if (!Int(4, i) || i < 0 || !Bytes(static_cast<size_t>(i) * 2, raw))
            return Fail(error, "end");
          std::u16string w;
          for (size_t k = 0; k + 1 < raw.size(); k += 2)
            w += static_cast<char16_t>(static_cast<uint8_t>(raw[k]) |
                                       (static_cast<uint8_t>(raw[k + 1]) << 8));
          value = Utf16ToUtf8(w);
          break;
        }
        default: {
          char hex[8];
          std::snprintf(hex, sizeof hex, "$%X", type);
          error = std::string("Internal error: Invalid assistant resource (") + hex + ").";
          return false;
        }
      }
      o.properties.emplace_back(name, value);
    }
    for (;;) {
      if (pos_ >= b_.size()) return Fail(error, "end");
      if (b_[pos_] == 0) {
        ++pos_;
        return true;
      }
      o.children.emplace_back();
      if (!Object(o.children.back(), error, depth + 1)) return false;
    }
  }

 private:
  static bool Fail(std::string& error, const char*) {
    if (error.empty()) error = "Internal error: Invalid assistant resource (end of data).";
    return false;
  }
  const std::string& b_;
  size_t pos_ = 4;
};

TNVItemKind KindOf(const std::string& className) {
  const std::string c = Lower(className);
  if (c.find("button") != std::string::npos) return ikButton;
  if (c.find("label") != std::string::npos) return ikLabel;
  if (c.find("edit") != std::string::npos || c.find("memo") != std::string::npos) return ikEdit;
  if (c.find("check") != std::string::npos) return ikCheckBox;
  if (c.find("image") != std::string::npos) return ikImage;
  return ikUnknown;
}

std::string ReplaceNoCase(std::string text, const std::string& key, const std::string& value) {
  for (size_t p = 0; (p = Lower(text).find(key, p)) != std::string::npos; p += value.size())
    text.replace(p, key.size(), value);
  return text;
}

}  // namespace

std::string TFormObject::Property(const std::string& n) const {
  for (const auto& [k, v] : properties)
    if (k == n) return v;
  return {};
}

bool ReadFormStream(const std::string& bytes, TFormObject& out, std::string* error) {
  out = {};
  std::string e;
  if (bytes.size() < 4 || bytes.compare(0, 4, "TPF0") != 0) {
    if (error) *error = "no form stream";
    return false;
  }
  TReader r(bytes);
  const bool ok = r.Object(out, e, 0);
  if (error) *error = ok ? std::string() : e;
  return ok;
}

TNVFormData BuildForm(const std::string& stream) {
  TNVFormData f;
  TNVItemData b;
  b.kind = ikButton;
  for (const char* name : {"ContinueBtn", "SkipBtn", "CancelBtn"}) {
    b.name = name;
    f.items.push_back(b);
  }
  TFormObject o;
  ReadFormStream(stream, o);  // what was read before an error stays
  f.name = o.name;
  f.message = o.Property("Message");
  f.onAction = o.Property("OnAction");
  f.activeControl = o.Property("ActiveControl");
  f.timer = std::atoi(o.Property("Timer").c_str());
  for (const TFormObject& c : o.children) {
    // The three standard buttons keep their places; a stream item of the same name sets them.
    size_t slot = std::string::npos;
    TNVItemData item;
    for (size_t i = 0; i < 3; ++i)
      if (f.items[i].name == c.name) {
        slot = i;
        item = f.items[i];
      }
    if (slot == std::string::npos) {
      item.kind = KindOf(c.className);
      item.name = c.name;
    }
    for (const auto& [k, v] : c.properties) {
      if (k == "Enabled")
        item.enabled = Truth(v);
      else if (k == "OutputType")
        item.outputType =
            Lower(v).find("ownsection") != std::string::npos ? otOwnSection : otHeader;
      else if (k == "OutputName")
        item.outputName = v;
      else if (k == "Caption" || (k == "Text" && item.kind == ikCheckBox))
        item.caption = v;
      else if (k == "Text")
        item.text = ReplaceNoCase(v, "%lf%", "\r\n");
      else if (k == "Lines")
        item.lines = std::atoi(v.c_str());
      else if (k == "Optional")
        item.optional = Truth(v);
      else if (k == "Checked")
        item.checked = Truth(v);
    }
    if (slot != std::string::npos)
      f.items[slot] = item;
    else
      f.items.push_back(item);
  }
  return f;
}

TNVAssistantData LoadAssistantForms(const std::string& title,
                                    const std::vector<std::string>& formNames) {
  TNVAssistantData a;
  a.title = title;
  for (const std::string& name : formNames) {
    TNVFormData f = BuildForm("");  // no form resource in this program
    if (f.name.empty()) f.name = name;
    a.forms.push_back(std::move(f));
  }
  return a;
}

void ApplyAssistantToReport(const std::vector<TNVFormData>& forms, TIVXException& report) {
  for (const TNVFormData& f : forms) {
    if (f.modalResult != nvmOk) continue;
    for (const TNVItemData& item : f.items) {
      if (item.outputName.empty()) continue;
      if (item.kind == ikCheckBox) {
        report.GetBugReportHeader().SetContent(item.outputName, item.checked ? "yes" : "no");
      } else if (item.kind == ikEdit && !item.text.empty()) {
        if (item.outputType == otOwnSection && item.lines > 1)
          report.GetBugReportSections().SetContent(item.outputName, item.text);
        else
          report.GetBugReportHeader().SetContent(item.outputName, item.text);
      }
    }
  }
}

bool IsValidMailAddress(const std::string& t) {
  if (t.empty() || static_cast<unsigned char>(t.front()) <= 32 ||
      static_cast<unsigned char>(t.back()) <= 32)
    return false;
  const size_t at = t.find('@');
  if (at == std::string::npos || at == 0) return false;
  if (t.find('.', at) == std::string::npos) return false;
  if (t.front() == '.' || t.back() == '.') return false;
  const size_t lastAt = t.rfind('@');
  if (lastAt + 1 < t.size() && t[lastAt + 1] == '.') return false;
  bool allowed = false;
  std::string rest;
  for (char c : t) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '\'' || c == '+' || c == '-' || c == '_';
    allowed = allowed || ok;
    if (!ok && c != '.') rest += c;
  }
  return allowed && rest == "@";
}

std::string ContactSenderText(const std::string& name, const std::string& address) {
  if (address.empty()) return {};
  return name.empty() ? address : name + " <" + address + ">";
}

}  // namespace zr
