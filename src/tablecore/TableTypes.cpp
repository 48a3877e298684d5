#include "tablecore/TableTypes.h"

#include <string_view>

#include "foundation/Text.h"

namespace zr {

namespace {

void AddField(std::string& s, std::string_view name, std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  s += "|";
  s += name;
  s += "=";
  s += v;
}

}  // namespace

std::string EngineCommand::Text() const {
  std::string s = "Command=" + Command;
  for (char& c : s)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  if (!Player.empty()) AddField(s, "Player", Player);
  if (!IP.empty()) AddField(s, "IP", IP);
  if (Lang != 0) AddField(s, "Lang", IntToStr(Lang));
  if (Seat != 0) AddField(s, "Seat", IntToStr(Seat));
  if (!BuyIn.empty()) AddField(s, "BuyIn", BuyIn);
  if (AutoRebuy) AddField(s, "AutoRebuy", "Yes");
  if (!Amount.empty()) AddField(s, "Amount", Amount);
  if (!Button.empty()) AddField(s, "Button", Button);
  if (!Box.empty()) AddField(s, "Box", Box);
  if (Checked) AddField(s, "Checked", "Yes");
  if (!Choice.empty()) AddField(s, "Choice", Choice);
  return s;
}

}  // namespace zr
