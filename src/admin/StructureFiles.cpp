// A tournament's blind and payout structures saved to and loaded from server text files.
#include "admin/AdminCommandsInternal.h"
#include "admin/ConsoleFiles.h"
#include "foundation/GameTypes.h"
#include "foundation/Json.h"
#include "foundation/Text.h"

namespace zr {

namespace {

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void ExportStructure(TAdminSession& s, const TStringList& p, const char* field,
                     std::string_view separator, const char* what) {
  const std::string file = p.Values("File");
  std::string refusal;
  const std::string path = ExportTarget(s, file, p.Values("Overwrite") == "Yes", refusal);
  if (path.empty()) {
    s.AdminMessage(refusal);
    return;
  }
  // One level or range per line, CR LF after each.
  std::string text = Replace(p.Values(field), separator, "\r\n");
  if (!text.empty()) text += "\r\n";
  if (WriteConsoleText(path, text))
    s.AdminMessage(std::string(what) + " saved to " + file);
  else
    s.AdminMessage("Error saving " + file);
}

// The file's trimmed text with its lines joined by separator; false when unreadable.
bool ImportStructure(TAdminSession& s, const TStringList& p, std::string_view separator,
                     std::string& file, std::string& text) {
  file = p.Values("File");
  const std::string path = ConsoleFilePath(s, file);
  if (path.empty()) {
    s.AdminMessage(PathRefusal(file));
    return false;
  }
  std::string raw;
  if (!ReadConsoleText(path, raw)) {
    s.AdminMessage("Error loading " + file);
    return false;
  }
  text.clear();
  const std::vector<std::string> lines = TextLines(Trim(raw));
  for (size_t i = 0; i < lines.size(); ++i)
    text += (i ? std::string(separator) : std::string()) + lines[i];
  return true;
}

}  // namespace

void CmdBlindsExport(TAdminSession& s, const TStringList& p) {
  ExportStructure(s, p, "Blinds", ", ", "Blinds");
}
void CmdPayoutExport(TAdminSession& s, const TStringList& p) {
  ExportStructure(s, p, "Payout", "|", "Payouts");
}

void CmdBlindsImport(TAdminSession& s, const TStringList& p) {
  std::string file, text;
  if (!ImportStructure(s, p, ", ", file, text)) return;
  if (!ValidBlindStructure(text)) {
    s.AdminMessage(file + " is not a valid blinds schedule file");
    return;
  }
  TStringList a;
  a.Add("Command=\"BlindsImport\"");
  a.Add("Blinds=" + JSONString(text));
  s.SendPacket(a);
  s.AdminMessage("Blinds loaded from " + file);
}

void CmdPayoutImport(TAdminSession& s, const TStringList& p) {
  std::string file, text;
  if (!ImportStructure(s, p, "|", file, text)) return;
  // Only a payout structure goes back to the console, never any other text file.
  if (!ValidPayoutStructure(text)) {
    s.AdminMessage(file + " is not a valid payout structure file");
    return;
  }
  TStringList a;
  a.Add("Command=\"PayoutImport\"");
  a.Add("Payout=" + JSONString(text));
  s.SendPacket(a);
  s.AdminMessage("Payouts loaded from " + file);
}

}  // namespace zr
