#include "api/APILogs.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "api/APIDispatch.h"
#include "cards/HandCache.h"
#include "foundation/Globals.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"
#include "foundation/ZRObject.h"
#include "tournaments/TRCache.h"

namespace zr {

namespace {

using Reply = std::string;

struct TLogKind {
  const char* prefix;
  const char* notFound;
  const char* noLoad;
  const char* noList;
  bool jsonLines;  // each line is already a JSON object
};

constexpr TLogKind kCallbackLog{"Callback", "Callback log file not found",
                                "Could not load callback log file",
                                "Could not load callback log list", true};
constexpr TLogKind kErrorLog{"ErrorLog", "Error log file not found",
                             "Could not load error log file", "Could not load error log list",
                             false};
constexpr TLogKind kEventLog{"EventLog", "Event log file not found",
                             "Could not load event log file", "Could not load event log list",
                             false};
constexpr TLogKind kChatLog{"LobbyChat", "Lobby chat log file not found",
                            "Could not load lobby chat log file",
                            "Could not load lobby chat log list", false};

std::string LogsFolder() { return Globals().DataFolder() + "Logs/"; }

// Sorted names of the regular files in folder that begin with prefix and end in ".txt".
// Raises std::filesystem::filesystem_error; a missing folder holds no files.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  namespace fs = std::filesystem;
  if (!fs::exists(folder)) return names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const std::string n = e.path().filename().string();
    if (n.size() >= prefix.size() + 4 && n.compare(0, prefix.size(), prefix) == 0 &&
        n.compare(n.size() - 4, 4, ".txt") == 0)
      names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file of lines in a window, written directly: JSON Data holds the lines (as strings
// unless they are JSON objects already); text has the lines after Start and Count.
void WindowReply(const TStringList& lines, const TStringList& params, bool json, bool jsonLines,
                 Reply& reply) {
  int first = 0, count = 0;
  APILineWindow(lines.Count(), StrToIntDef(APIParam(params, "Start"), 0),
                StrToIntDef(APIParam(params, "Count"), 0), first, count);
  if (json) {
    reply = "{\"Result\":\"Ok\",\"Start\":" + IntToStr(first) + ",\"Count\":" + IntToStr(count) +
            ",\"Data\":[";
    for (int i = first; i < first + count; ++i) {
      if (i > first) reply += ',';
      reply += jsonLines ? lines[i] : JSONString(lines[i]);
    }
    reply += "]}";
    return;
  }
  reply = "Result=Ok\r\nStart=" + IntToStr(first) + "\r\nCount=" + IntToStr(count) + "\r\n";
  for (int i = first; i < first + count; ++i) reply += lines[i] + "\r\n";
}

void LogFile(const TLogKind& kind, const TStringList& params, const std::string& caller, bool json,
             Reply& reply) {
  if (!HasAPIParam(params, "Date")) {
    std::vector<std::string> files;
    try {
      files = ListFiles(LogsFolder(), kind.prefix);
    } catch (const std::exception&) {
      reply = APIError(json, kind.noList);
      return;
    }
    const size_t skip = std::string_view(kind.prefix).size();
    TStringList fields;
    std::string acc;
    APIAddField("Files", IntToStr(static_cast<int>(files.size())), false, fields);
    int n = 0;
    for (const std::string& f : files)
      APIListValue(json, "Date", ++n, f.substr(skip, 10), true, acc, fields);
    APIListEnd(json, "Date", acc, fields);
    reply = APIOk(json, fields);
    LogAPICall(params, caller);
    return;
  }
  const std::string date = APIParam(params, "Date");
  const std::string path = LogsFolder() + kind.prefix + date + ".txt";
  std::error_code ec;
  if (!APIValidDate(date) || !std::filesystem::is_regular_file(path, ec)) {
    reply = APIError(json, kind.notFound);
    return;
  }
  TStringList2 lines;
  try {
    lines.LoadFromFile(path);
  } catch (const std::exception&) {
    reply = APIError(json, kind.noLoad);
    return;
  }
  WindowReply(lines, params, json, kind.jsonLines, reply);
  LogAPICall(params, caller);
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

void APILineWindow(int lineCount, int start, int countParam, int& first, int& count) {
  const int n = std::max(lineCount, 0);
  const int want = countParam < 1 ? n : countParam;
  if (start < 0) {
    first = std::max(n - want, 0);
  } else {
    first = start;
  }
  if (first >= n) {
    count = 0;
    return;
  }
  count = std::min(want, n - first);
}

bool APIValidDate(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (t[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  return d <= kDays[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
}

void APILogsAddEvent(const TStringList& params, const std::string& caller, bool json,
                     Reply& reply) {
  reply = APIOk(json);
  LogAPICall(params, caller);
}

void APILogsCallback(const TStringList& p, const std::string& c, bool j, Reply& r) {
  LogFile(kCallbackLog, p, c, j, r);
}
void APILogsError(const TStringList& p, const std::string& c, bool j, Reply& r) {
  LogFile(kErrorLog, p, c, j, r);
}
void APILogsEvent(const TStringList& p, const std::string& c, bool j, Reply& r) {
  LogFile(kEventLog, p, c, j, r);
}
void APILogsLobbyChat(const TStringList& p, const std::string& c, bool j, Reply& r) {
  LogFile(kChatLog, p, c, j, r);
}

namespace {

// Hand histories and tournament results: a cache by number, and per-day files named
// prefix + date + " " + escaped name + ".txt" in one folder.
struct THistoryKind {
  const char* numberParam;
  std::string (*lookup)(std::string_view);
  const char* folder;
  const char* prefix;
  const char* notCached;
  const char* notFound;
  const char* noLoad;
  const char* noList;
};

std::string FindHand(std::string_view n) { return FindCachedHand(n); }
std::string FindResult(std::string_view n) { return FindTourneyResult(n); }

constexpr THistoryKind kHands{"Hand",
                              &FindHand,
                              "HandHistory/",
                              "HH",
                              "Hand not found in cache",
                              "Hand history file not found",
                              "Could not load hand history file",
                              "Could not load hand history list"};
constexpr THistoryKind kResults{"Number",
                                &FindResult,
                                "TourneyResults/",
                                "TR",
                                "Tourney number not found in cache",
                                "Results file not found",
                                "Could not load results file",
                                "Could not load results list"};

void HistoryReply(const THistoryKind& kind, const TStringList& params, const std::string& caller,
                  bool json, Reply& reply) {
  if (HasAPIParam(params, kind.numberParam)) {
    const std::string text = kind.lookup(APIParam(params, kind.numberParam));
    if (text.empty()) {
      reply = APIError(json, kind.notCached);
      return;
    }
    if (json) {
      const TStringList lines(text);
      reply = "{\"Result\":\"Ok\",\"Data\":[";
      for (int i = 0; i < lines.Count(); ++i) reply += (i ? "," : "") + JSONString(lines[i]);
      reply += "]}";
    } else {
      reply = "Result=Ok\r\n" + text;
    }
    LogAPICall(params, caller);
    return;
  }
  const std::string folder = Globals().DataFolder() + kind.folder;
  const size_t prefixLen = std::string_view(kind.prefix).size();
  if (HasAPIParam(params, "Date") && HasAPIParam(params, "Name")) {
    const std::string date = APIParam(params, "Date");
    // The escaped name holds no path separator, and the date is a real date.
    const std::string path =
        folder + kind.prefix + date + " " + EscapeFileName(APIParam(params, "Name")) + ".txt";
    std::error_code ec;
    if (!APIValidDate(date) || !std::filesystem::is_regular_file(path, ec)) {
      reply = APIError(json, kind.notFound);
      return;
    }
    TStringList2 lines;
    try {
      lines.LoadFromFile(path);
    } catch (const std::exception&) {
      reply = APIError(json, kind.noLoad);
      return;
    }
    WindowReply(lines, params, json, false, reply);
    LogAPICall(params, caller);
    return;
  }
  std::vector<std::string> files;
  try {
    files = ListFiles(folder, kind.prefix);
  } catch (const std::exception&) {
    reply = APIError(json, kind.noList);
    return;
  }
  TStringList fields;
  std::string dates, names;
  APIAddField("Files", IntToStr(static_cast<int>(files.size())), false, fields);
  int n = 0;
  for (const std::string& f : files) {
    ++n;
    const std::string date = f.substr(prefixLen, 10);
    // prefix + date + " " + name + ".txt"
    const size_t at = prefixLen + 11;
    const std::string name =
        f.size() > at + 4 ? PercentDecode(f.substr(at, f.size() - at - 4)) : "";
    if (json) {
      dates += (dates.empty() ? "" : ",") + JSONString(date);
      names += (names.empty() ? "" : ",") + JSONString(name);
    } else {
      fields.Add("Date" + IntToStr(n) + "=" + date);
      fields.Add("Name" + IntToStr(n) + "=" + name);
    }
  }
  if (json) {
    fields.Add("Date=[" + dates + "]");
    fields.Add("Name=[" + names + "]");
  }
  reply = APIOk(json, fields);
  LogAPICall(params, caller);
}

}  // namespace

void APILogsHandHistory(const TStringList& params, const std::string& caller, bool json,
                        Reply& reply) {
  HistoryReply(kHands, params, caller, json, reply);
}

void APITourneyResults(const TStringList& params, const std::string& caller, bool json,
                       Reply& reply) {
  HistoryReply(kResults, params, caller, json, reply);
}

}  // namespace zr
