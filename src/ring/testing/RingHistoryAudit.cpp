#include "ring/testing/RingHistoryAudit.h"

#include <optional>
#include <set>
#include <vector>

#include "foundation/LangSettings.h"
#include "foundation/Money.h"

namespace zr {

namespace {

// A slot-0 template split at its placeholders: "%1% calls %2%" reads as "", " calls ", "".
class Template {
 public:
  explicit Template(TLangKey key) {
    const std::string& text = LangVar(key).Value(0);
    size_t at = 0;
    while (true) {
      const size_t p = text.find('%', at);
      const size_t q = p == std::string::npos ? p : text.find('%', p + 1);
      if (q == std::string::npos) break;
      literals_.push_back(text.substr(at, p - at));
      at = q + 1;
    }
    literals_.push_back(text.substr(at));
  }

  // The placeholders' texts in order; with `prefix` the line may go on after the template.
  // Each placeholder ends at the first place where the next literal follows.
  std::optional<std::vector<std::string>> Match(std::string_view line, bool prefix = false) const {
    if (!line.starts_with(literals_[0])) return std::nullopt;
    size_t at = literals_[0].size();
    std::vector<std::string> out;
    for (size_t i = 1; i < literals_.size(); ++i) {
      const std::string& next = literals_[i];
      const bool last = i + 1 == literals_.size();
      size_t end;
      if (last && !prefix) {
        if (!line.ends_with(next) || line.size() < at + next.size()) return std::nullopt;
        end = line.size() - next.size();
      } else {
        end = next.empty() ? line.size() : line.find(next, at);
        if (end == std::string_view::npos) return std::nullopt;
      }
      out.emplace_back(line.substr(at, end - at));
      at = end + next.size();
    }
    if (!prefix && at != line.size()) return std::nullopt;
    return out;
  }

 private:
  std::vector<std::string> literals_;
};

// Lines whose first placeholder names a player putting chips into the pot.
constexpr TLangKey kPaying[] = {
    lkHHPostsAnte, lkHHPostsAnteAllIn, lkHHPostsSB,       lkHHPostsSBAllIn,
    lkHHPostsBB,   lkHHPostsBBAllIn,   lkHHPostsSBBB,     lkHHPostsSBBBAllIn,
    lkHHPostsBB6,  lkHHPostsBB6AllIn,  lkHHPostsStraddle, lkHHPostsStraddleAllIn,
    lkHHCalls,     lkHHCallsAllIn,     lkHHBets,          lkHHBetsAllIn,
    lkHHRaises,    lkHHRaisesAllIn,    lkHHBringsIn,      lkHHBringsInAllIn,
};

}  // namespace

std::string CheckHandHistory(std::string_view hand) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < hand.size();) {
    size_t end = hand.find('\n', at);
    if (end == std::string_view::npos) end = hand.size();
    std::string_view line = hand.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  std::vector<Template> paying;
  for (TLangKey key : kPaying) paying.emplace_back(key);
  const Template rakeLine(lkHHRakePlayers), stats(lkHHSummaryStats), seatLine(lkHHSeat);
  const std::string& summaryHead = LangVar(lkHHSummary).Value(0);

  std::set<std::string> paid;
  size_t i = 0;
  for (; i < lines.size() && lines[i] != summaryHead; ++i) {
    for (const Template& t : paying)
      if (auto m = t.Match(lines[i])) {
        paid.insert((*m)[0]);
        break;
      }
    // "Rake (1) Pot (20) Players (A: 10, B: 10)"
    if (auto m = rakeLine.Match(lines[i])) {
      std::string_view list = (*m)[2];
      while (!list.empty()) {
        const size_t comma = list.find(", ");
        const std::string_view item = list.substr(0, comma);
        const size_t colon = item.rfind(": ");
        paid.insert(std::string(item.substr(0, colon)));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
      }
    }
  }
  if (i + 1 >= lines.size()) return "no summary";
  const auto st = stats.Match(lines[i + 1]);
  Currency rake = 0;
  if (!st || !TryParseAmount((*st)[5], rake)) return "no summary figures";

  Currency nets = 0;
  std::set<std::string> named;
  // An empty line ends the hand.
  for (i += 2; i < lines.size() && !lines[i].empty(); ++i) {
    const auto m = seatLine.Match(lines[i], true);
    Currency net = 0;
    if (!m || !TryParseAmount((*m)[2], net)) continue;
    named.insert((*m)[1]);
    nets += net;
  }
  std::string error;
  if (nets != -rake)
    error =
        "the summary's nets sum to " + FormatAmount(nets) + " with a rake of " + FormatAmount(rake);
  for (const std::string& player : paid)
    if (!named.contains(player))
      error += (error.empty() ? "" : "; ") + player + " put chips in and has no summary line";
  return error;
}

}  // namespace zr
