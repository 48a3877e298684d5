#include "foundation/SettingValidation.h"

#include <filesystem>
#include <vector>

#include "foundation/Money.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

bool TurnedOn(std::string_view value) { return value == "Yes"; }

std::string Label(TVarType v) { return SysVar(v).Desc(); }

// A trailing blank makes the text no whole number (the conversion would stop at it).
bool ReadInt32(std::string_view value, int64_t& v) {
  if (!value.empty() && value.back() == ' ') return false;
  return TryStrToInt64(value, v) && v >= INT32_MIN && v <= INT32_MAX;
}

// A file check asks only whether a file is there (links followed); it never opens it.
bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  const auto status = std::filesystem::status(std::filesystem::path(std::string(path)), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string CheckFile(std::string_view value, const char* what) {
  if (!value.empty() && !FileExists(value))
    return std::string(what) + " not found: " + std::string(value);
  return {};
}

struct IntRule {
  TVarType setting;
  int minimum;
  int maximum;
};

const IntRule kIntRules[] = {
    {vtAllInPause, 0, 10},
    {vtBadPasswordMax, 0, 1000},
    {vtBalanceReset, 0, 999999},
    {vtBalanceReset2, 0, 999999},
    {vtCallbackFileDays, 0, 1000000},
    {vtCallbackTimer, 0, 99999999},
    {vtChatFloodMax, 0, 999999},
    {vtChatFloodPenalty, 0, 999999},
    {vtChatFloodPeriod, 0, 999999},
    {vtChopSeconds, 10, 60},
    {vtDBTransDays, 0, 1000000},
    {vtHistoryDays, 0, 1000000},
    {vtInviteSeconds, 10, 120},
    {vtLogDays, 0, 1000000},
    {vtLogErrorDupes, 0, 3600},
    {vtLogMaxItems, 0, 1000000},
    {vtMaxDisconMinutes, 1, 60},
    {vtMaxHTTPConnections, 0, 1000000},
    {vtMaxIdleMinutes, 0, 1000000},
    {vtMaxSessions, 0, 1000000},
    {vtMaxWSConnections, 0, 1000000},
    {vtPlayerNameMin, 1, 10},
    {vtPSCardDeck, 1, 4},
    {vtRebuySeconds, 0, 30},
    {vtRunTwiceSeconds, 5, 60},
    {vtShowdownSeconds, 0, 15},
    {vtSMTPPort, 0, 65535},
    {vtTableBannerOffset, -100, 100},
    {vtTourneyDays, 0, 1000000},
    {vtTourneyStartSeconds, 10, 300},
    {vtTrafficInterval, 0, 1000000},
    {vtWebTopSize, 0, 1000000},
    {vtWebBottomSize, 0, 1000000},
    {vtWebLeftSize, 0, 1000000},
    {vtWebRightSize, 0, 1000000},
    {vtWebMinHeight, 600, 1000000},
    {vtWebMinWidth, 800, 1000000},
};

constexpr Currency kBalanceLimit = 1000000000LL * kCurrencyUnit;
constexpr Currency kOpacityMin = kCurrencyUnit / 20;  // 0.05
constexpr Currency kOpacityMax = kCurrencyUnit;

std::string CheckStartingBalance(TVarType setting, std::string_view value, TVarType resets,
                                 const char* message) {
  std::string e = CheckAmountRange(Label(setting), value, -kBalanceLimit, kBalanceLimit);
  if (e.empty() && ParseAmount(value, 0) <= 0 && SysVar(resets).bValue()) e = message;
  return e;
}

std::string Validate(TVarType setting, std::string_view value) {
  for (const IntRule& r : kIntRules)
    if (r.setting == setting) return CheckIntRange(Label(setting), value, r.minimum, r.maximum);

  switch (setting) {
    case vtAvatarCount:
      if (value.empty()) {
        if (!SysVar(vtAvatarGraphic).sValue().empty())
          return "You must specify an Avatar Count value when Avatar Graphic is set";
        return {};
      }
      return CheckIntRange(Label(setting), value, 1, 64);
    case vtConnectionSweep:
      if (value == "0") return {};
      return CheckIntRange(Label(setting), value, 2, 120);

    case vtBalanceStarting:
      return CheckStartingBalance(
          setting, value, vtAllowBalanceResets,
          "Starting primary balance must be greater than 0 when \"Allow primary balance "
          "resets\" is enabled.");
    case vtBalanceStarting2:
      return CheckStartingBalance(
          setting, value, vtAllowBalanceResets2,
          "Starting secondary balance must be greater than 0 when \"Allow secondary balance "
          "resets\" is enabled.");
    case vtSeatEmptyOpacity:
    case vtSeatOpacity:
      return CheckAmountRange(Label(setting), value, kOpacityMin, kOpacityMax);

    case vtAllowBalanceResets:
      if (!TurnedOn(value)) return {};
      if (SysVar(vtBalanceNegative).bValue())
        return "Cannot enable \"Allow primary balance resets\" when \"Allow negative primary "
               "balance\" is enabled.";
      if (SysVar(vtBalanceStarting).cValue() <= 0)
        return "\"Starting primary balance\" value must be greater than 0 to enable the "
               "\"Allow primary balance resets\" feature.";
      return {};
    case vtAllowBalanceResets2:
      if (!TurnedOn(value)) return {};
      if (SysVar(vtBalanceNegative2).bValue())
        return "Cannot enable \"Allow secondary balance resets\" when \"Allow negative "
               "secondary balance\" is enabled.";
      if (SysVar(vtBalanceStarting2).cValue() <= 0)
        return "\"Starting secondary balance\" value must be greater than 0 to enable the "
               "\"Allow secondary balance resets\" feature.";
      return {};
    case vtAllowTransfers:
      if (TurnedOn(value) && SysVar(vtBalanceNegative).bValue())
        return "Cannot enable \"Allow primary currency transfers\" when \"Allow negative "
               "primary balance\" is enabled.";
      return {};
    case vtAllowTransfers2:
      if (TurnedOn(value) && SysVar(vtBalanceNegative2).bValue())
        return "Cannot enable \"Allow secondary currency transfers\" when \"Allow negative "
               "secondary balance\" is enabled.";
      return {};
    case vtBalanceNegative:
      if (!TurnedOn(value)) return {};
      if (SysVar(vtAllowTransfers).bValue())
        return "Cannot enable \"Allow negative primary balance\" when \"Allow primary "
               "currency transfers\" is enabled.";
      if (SysVar(vtAllowBalanceResets).bValue())
        return "Cannot enable \"Allow negative primary balance\" when \"Allow primary "
               "balance resets\" is enabled.";
      return {};
    case vtBalanceNegative2:
      if (!TurnedOn(value)) return {};
      if (SysVar(vtAllowTransfers2).bValue())
        return "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary "
               "currency transfers\" is enabled.";
      if (SysVar(vtAllowBalanceResets2).bValue())
        return "Cannot enable \"Allow negative secondary balance\" when \"Allow secondary "
               "balance resets\" is enabled.";
      return {};
    case vtAllowPasswordRecovery:
      if (TurnedOn(value) && SysVar(vtSMTPHost).sValue().empty())
        return "You must fill in the SMTP settings to enable the \"Allow password recovery\" "
               "option";
      return {};
    case vtValidateEmails:
      if (TurnedOn(value) && SysVar(vtSMTPHost).sValue().empty())
        return "You must fill in the SMTP settings to enable the \"Validate email addresses\" "
               "option";
      return {};
    case vtEnableAPI:
      if (TurnedOn(value) && SysVar(vtAPIHash).sValue().empty())
        return "You must specify an API Password when the API feature is enabled";
      return {};
    case vtAPIHash:
      if (value.empty() && SysVar(vtEnableAPI).bValue())
        return "You must specify an API Password if you want to enable the API feature";
      return {};
    case vtCallbackURL:
      if (SysVar(vtCallbackEnable).bValue() && Trim(value).empty() &&
          !SysVar(vtCallbackFileSave).bValue())
        return "Must specify a URL or enable logging when Callback Events are enabled";
      return {};
    case vtDirListing:
      if (TurnedOn(value)) return CheckInternetIP(SysVar(vtInternetURL).sValue(), true);
      return {};

    case vtAPIPath:
      if (value.empty()) return "API path cannot be blank";
      for (const char* reserved : {"admin", "avatar", "image", "sound", "source"})
        if (SameText(value, reserved)) return "API path cannot use reserved string";
      return {};
    case vtAvatarGraphic:
      return CheckFile(value, "Avatar graphic file");
    case vtChipGraphic:
      return CheckFile(value, "Chip graphic file");
    case vtLoaderGraphic:
      return CheckFile(value, "Loader graphic file");
    case vtTableGraphic:
      return CheckFile(value, "Table graphic file");
    case vtTableGraphicFinal:
      return CheckFile(value, "Final table graphic file");
    case vtFontFamily:
    case vtFontSizeSmall:
    case vtFontSizeNormal:
    case vtFontSizeLarge:
      if (Trim(value).empty()) return "Default font settings cannot be blank";
      return {};
    case vtFormatPrimary:
    case vtFormatSecondary:
      if (value.find("%1%") == std::string_view::npos)
        return "Missing %1% place holder in " + Label(setting);
      return {};
    case vtHTTPSPort:
    case vtWSSPort:
      return CheckPortSetting(setting, value);
    case vtInternetURL:
      return CheckInternetIP(value, SysVar(vtDirListing).bValue());
    case vtLobbyChatPermission:
      if (!ValidToken(value, true)) return "Invalid Lobby Chat Permission token";
      return {};
    case vtLocalIP:
      if (value.empty()) return "No Local IP address specified";
      return {};
    case vtSiteName:
      if (Trim(value).empty() || Utf16Length(value) > 50)
        return "Site name must be from 1 to 50 characters";
      return {};
    case vtSiteNewsShow:
      if (value != "New" && value != "Yes" && value != "No")
        return "Site News Show must be set to New, Yes, or No";
      return {};
    case vtTableTextColorOn:
    case vtTableTextColorOff:
      if (!value.empty() && (Utf16Length(value) != 7 || value[0] != '#'))
        return "Table text color values must in HTML color format: #RRGGBB";
      return {};
    case vtWebSite:
      if (!value.empty() && value.substr(0, 4) != "http")
        return "http prefix missing from Support web site address";
      return {};
    default:
      return {};
  }
}

// Two port texts name the same port when they read as the same number ("0443" is 443).
bool SamePort(std::string_view a, std::string_view b) {
  int64_t x, y;
  if (ReadInt32(a, x) && ReadInt32(b, y)) return x == y;
  return a == b;
}

}  // namespace

std::string CheckIntRange(std::string_view label, std::string_view value, int minimum,
                          int maximum) {
  int64_t v;
  if (ReadInt32(value, v) && v >= minimum && v <= maximum) return {};
  return "Value for " + std::string(label) + " must be from " + std::to_string(minimum) + " to " +
         std::to_string(maximum);
}

std::string CheckAmountRange(std::string_view label, std::string_view value, Currency minimum,
                             Currency maximum) {
  Currency v;
  if (TryParseAmount(value, v) && v >= minimum && v <= maximum) return {};
  return "Value for " + std::string(label) + " must be from " + FormatAmount(minimum) + " to " +
         FormatAmount(maximum);
}

std::string CheckPortSetting(TVarType setting, std::string_view value) {
  const bool ssl = SysVar(vtSSL).bValue();
  if (!ssl && (setting == vtHTTPSPort || setting == vtWSSPort)) return {};
  const std::string label = Label(setting);
  std::string e = CheckIntRange(label, value, 0, 65535);
  if (!e.empty()) return e;
  std::vector<TVarType> others = {vtHTTPPort, vtWSPort};
  if (ssl) {
    others.push_back(vtHTTPSPort);
    others.push_back(vtWSSPort);
  }
  for (TVarType other : others) {
    if (other == setting) continue;
    if (SamePort(value, SysVar(other).sValue()))
      return label + " must be different than " + Label(other);
  }
  return {};
}

std::string CheckInternetIP(std::string_view value, bool required) {
  std::string rest = Trim(value);
  if (rest.empty() || rest == "Error") {
    if (required)
      return "You must specify a valid Internet IP address to use the Directory Listing option";
    return {};
  }
  if (rest == "127.0.0.1") return "Cannot use a 127.0.0.1 localhost address for Internet IP";
  int n[4];
  for (int i = 0; i < 3; ++i) {
    const size_t dot = rest.find('.');
    std::string part;
    if (dot != std::string::npos) {
      part = rest.substr(0, dot);
      rest.erase(0, dot + 1);
    }
    n[i] = StrToIntDef(part, 0);
  }
  n[3] = StrToIntDef(rest, 0);
  if ((n[0] == 192 && n[1] == 168) || n[0] == 10 || (n[0] == 172 && n[1] >= 16 && n[1] <= 31))
    return "Cannot use a local area network address for Internet IP";
  return {};
}

std::string ValidateSetting(TVarType setting, std::string_view value) noexcept {
  try {
    return Validate(setting, value);
  } catch (const std::exception& e) {
    return std::string("Setting check failed: ") + e.what();
  } catch (...) {
    return "Setting check failed";
  }
}

std::string ValidateSetting(const TSysVar& setting, std::string_view value) noexcept {
  try {
    return ValidateSetting(setting.VarType(), value);
  } catch (...) {
    return "Setting check failed";
  }
}

}  // namespace zr
