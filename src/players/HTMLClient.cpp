#include "players/HTMLClient.h"

#include <atomic>

#include "foundation/Globals.h"
#include "foundation/LangSettings.h"
#include "foundation/SysSettings.h"
#include "foundation/Text.h"
#include "foundation/TextUtils.h"

namespace zr {

namespace {

constexpr std::string_view kVersion = "7.29";

TMemFileRegistry& Sources() {
  static TMemFileRegistry r;
  return r;
}

std::atomic<uint32_t> gSourcesCrc{0};

void AddSource(const char* name, const char* mime) {
  auto mem = std::make_shared<const TMemFile>(name, true, mime);
  Sources().Add(name, mem);
  gSourcesCrc.store(gSourcesCrc.load() + mem->Crc());
}

void AddHtmlSource(const char* name) { AddSource(name, "text/html"); }
void AddScriptSource(const char* name) { AddSource(name, "application/javascript"); }
void AddCssSource(const char* name) { AddSource(name, "text/css"); }
void AddManifestSource(const char* name) { AddSource(name, "application/manifest+json"); }

// Builds the page line by line; every line ends in CR LF.
class TPage {
 public:
  void Line(int level, std::string_view text) {
    out_.append(static_cast<size_t>(level) * 2, ' ');
    out_ += text;
    out_ += "\r\n";
  }
  // A JavaScript string member: name = "escaped";
  void JSString(std::string_view object, std::string_view member, std::string_view value) {
    Line(3, std::string(object) + "." + std::string(member) + " = \"" + JSEscape(value) + "\";");
  }
  void JSNumber(std::string_view object, std::string_view member, int64_t value) {
    Line(3, std::string(object) + "." + std::string(member) + " = " + IntToStr(value) + ";");
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

std::string Setting(TVarType vt) { return SysVar(vt).sValue(); }

}  // namespace

const TMemFileRegistry& ClientSourceRegistry() { return Sources(); }

TMemFilePtr FindClientSource(std::string_view name) {
  ReadGuard g(MediaLock());
  return Sources().Find(name);
}

uint32_t ClientSourcesCrc() { return gSourcesCrc.load(); }

void LoadClientSources() {
  Sources() = TMemFileRegistry();
  gSourcesCrc.store(0);
  AddHtmlSource("ClientHtm");
  AddScriptSource("JQueryMinJs");
  AddCssSource("PokerMinCss");
  AddScriptSource("PokerMinJs");
  AddManifestSource("Manifest");
}

void FreeClientSources() {
  Sources() = TMemFileRegistry();
  gSourcesCrc.store(0);
}

std::string ClientSourceLink(std::string_view name, bool html) {
  const std::string amp = html ? "&amp;" : "&";
  return "Source?Name=" + std::string(name) + amp + "Ver=" + URLEncode(kVersion) + amp +
         "Crc=" + IntToHex(ClientSourcesCrc(), 8);
}

std::string BuildClientPage(const TClientPageArgs& a) {
  const int L = a.Language;
  auto text = [L](TLangKey key) { return LangVar(key).Value(L); };
  const std::string top = IntToStr(SysVar(vtWebTopSize).iValue());
  const std::string left = IntToStr(SysVar(vtWebLeftSize).iValue());
  const std::string right = IntToStr(SysVar(vtWebRightSize).iValue());
  const std::string bottom = IntToStr(SysVar(vtWebBottomSize).iValue());
  const std::string background = Setting(vtClientColorBackground);
  const int packetPort = a.Secure && !SysVar(vtProxyWSS).bValue() ? SysVar(vtWSSPort).iValue()
                                                                  : SysVar(vtWSPort).iValue();

  TPage p;
  p.Line(0, "<!DOCTYPE html>");
  p.Line(0, "<html style=\"width: 100%; height: 100%; overflow: hidden;\">");
  p.Line(1, "<head>");
  p.Line(2, "<title>" + XMLEscape(Setting(vtSiteName)) + "</title>");
  p.Line(2, "<meta charset=\"UTF-8\">");
  p.Line(2, "<meta id=\"viewport\" name=\"viewport\" content=\"width=960\">");
  p.Line(2, "<meta name=\"apple-mobile-web-app-capable\" content=\"yes\">");
  p.Line(2, "<link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"Image?Name=MobileIcon\">");
  p.Line(2, "<meta name=\"mobile-web-app-capable\" content=\"yes\">");
  p.Line(2, "<link rel=\"icon\" sizes=\"128x128\" href=\"Image?Name=MobileIcon\">");
  p.Line(2, "<link rel=\"manifest\" href=\"Source?Name=Manifest\">");
  p.Line(2, "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + ClientSourceLink("PokerMinCss") +
                "\">");
  p.Line(2, "<style type=\"text/css\">");
  p.Line(3, "body { height: 100%; margin: 0; padding: 0; overflow: hidden; }");
  p.Line(3, ".edgepanel { display: none; position: absolute; overflow: hidden; background-color: " +
                background + "; }");
  p.Line(3, ".centerpanel { position: absolute; overflow: hidden; }");
  p.Line(3, "#top_div { top: 0px; left: 0px; right: 0px; height: " + top + "px; }");
  p.Line(3, "#left_div { top: " + top + "px; left: 0px; width: " + left + "px; bottom: " + bottom +
                "px; }");
  p.Line(3, "#right_div { top: " + top + "px; right: 0px; width: " + right +
                "px; bottom: " + bottom + "px; }");
  p.Line(3, "#bottom_div { bottom: 0px; left: 0px; right: 0px; height: " + bottom + "px; }");
  p.Line(3, "#client_div { top: " + top + "px; left: " + left + "px; right: " + right + "px; " +
                "bottom: " + bottom + "px; background: " + background +
                " url(\"Image?Name=Loader&Crc=" + IntToHex(Globals().ImageCheckSum(), 8) +
                "\") no-repeat center; }");
  p.Line(3,
         "#client_div button, #client_div input, #client_div select { font-family: inherit; "
         "font-size: inherit; }");
  p.Line(3, "#client_div div, #client_div table { position: absolute; }");
  p.Line(2, "</style>");
  const std::string head = Setting(vtWebHeadHTML);
  if (!head.empty()) p.Line(2, head);

  p.Line(2, "<script type=\"text/javascript\">");
  p.Line(3, "var params = {};");
  p.JSString("params", "sitePlatform", "Win32");
  p.JSNumber("params", "packetPort", packetPort);
  p.JSString("params", "sitePassword", Setting(vtSitePassword));
  p.JSString("params", "useSSL", a.Secure ? "Yes" : "No");
  p.JSString("params", "rabbitHunt", Setting(vtRabbitHunt));
  p.JSString("params", "sitAndGoTab", Setting(vtSitAndGoTab));
  p.JSString("params", "bannerOfs", Setting(vtTableBannerOffset));
  p.JSString("params", "fontFamily", Setting(vtFontFamily));
  p.JSString("params", "fontSmall", Setting(vtFontSizeSmall));
  p.JSString("params", "fontNormal", Setting(vtFontSizeNormal));
  p.JSString("params", "fontLarge", Setting(vtFontSizeLarge));
  p.JSString("params", "buttonRadius", Setting(vtButtonRadius));
  p.JSString("params", "gradients", Setting(vtClientGradients));
  p.JSNumber("params", "minWidth", SysVar(vtWebMinWidth).iValue());
  p.JSNumber("params", "minHeight", SysVar(vtWebMinHeight).iValue());
  p.JSString("params", "connectFull", text(lkLobbyButtonFull));
  p.JSString("params", "connectReg", text(lkLobbyButtonReg));
  p.JSString("params", "connectRotate", text(lkConnectRotate));
  p.JSString("params", "connectMsg", text(lkConnectMessage));
  p.JSString("params", "connectError", text(lkConnectError));
  p.JSString("params", "connectError4000", text(lkConnectError4000));
  p.JSString("params", "connectError4001", text(lkConnectError4001));
  p.JSString("params", "connectError4002", text(lkConnectError4002));
  p.JSString("params", "connectError4003", text(lkConnectError4003));
  p.JSString("params", "connectTextColor", Setting(vtClientColorBackgroundText));
  p.JSString("params", "showNetChips", Setting(vtClientNetChips));
  if (!a.GUIMode.empty()) p.JSString("params", "guiMode", LowerCase(a.GUIMode));
  p.JSNumber("params", "language", L);
  if (!a.LoginName.empty()) p.JSString("params", "loginName", a.LoginName);
  if (!a.LoginPassword.empty()) p.JSString("params", "loginPassword", a.LoginPassword);
  if (!a.SessionKey.empty()) p.JSString("params", "sessionKey", a.SessionKey);
  if (!a.TableName.empty()) {
    p.JSString("params", "tableName", a.TableName);
    p.JSString("params", "tableType", a.TableType);
    if (!a.TablePassword.empty()) p.JSString("params", "tablePassword", a.TablePassword);
    if (!a.TableDelimiter.empty()) p.JSString("params", "tableDelimiter", a.TableDelimiter);
  }
  p.Line(3, "var pset = {};");
  const std::pair<const char*, TVarType> pset[] = {
      {"DecimalUSA", vtPSDecimalUSA},
      {"LobbyChatTime", vtPSLobbyChatTime},
      {"TableChatTime", vtPSTableChatTime},
      {"ChatBlockAsterisk", vtPSChatBlockAsterisk},
      {"TimeFormat12", vtPSTimeFormat12},
      {"BringToFront", vtPSBringToFront},
      {"HandHelper", vtPSHandHelper},
      {"AutoMuck", vtPSAutoMuck},
      {"Deck", vtPSCardDeck},
      {"DealFaceDown", vtPSDealFaceDown},
      {"MuteDealer", vtPSMuteDealer},
      {"Rules6Holdem", vtPSRules6Holdem},
      {"PreFlopButton1", vtPSPreFlopButton1},
      {"PreFlopButton2", vtPSPreFlopButton2},
      {"PreFlopButton3", vtPSPreFlopButton3},
      {"PreFlopButton4", vtPSPreFlopButton4},
      {"PostFlopButton1", vtPSPostFlopButton1},
      {"PostFlopButton2", vtPSPostFlopButton2},
      {"PostFlopButton3", vtPSPostFlopButton3},
      {"PostFlopButton4", vtPSPostFlopButton4},
  };
  for (const auto& [member, vt] : pset) p.JSString("pset", member, Setting(vt));
  p.Line(2, "</script>");
  p.Line(2, "<script type=\"text/javascript\" src=\"" + ClientSourceLink("JQueryMinJs") +
                "\"></script>");
  p.Line(2, "<script type=\"text/javascript\" src=\"" + ClientSourceLink("PokerMinJs") +
                "\"></script>");
  p.Line(1, "</head>");

  p.Line(1, "<body>");
  p.Line(2, "<div id=\"top_div\" class=\"edgepanel\">" + Setting(vtWebTopHTML) + "</div>");
  p.Line(2, "<div id=\"left_div\" class=\"edgepanel\">" + Setting(vtWebLeftHTML) + "</div>");
  p.Line(2, "<div id=\"client_div\" class=\"centerpanel\"></div>");
  p.Line(2, "<div id=\"right_div\" class=\"edgepanel\">" + Setting(vtWebRightHTML) + "</div>");
  p.Line(2, "<div id=\"bottom_div\" class=\"edgepanel\">" + Setting(vtWebBottomHTML) + "</div>");
  p.Line(2, "<script type=\"text/javascript\">");
  p.Line(3,
         "if (!(\"WebSocket\" in window)) alert(\"Error: this browser does not support "
         "WebSockets\");");
  p.Line(2, "</script>");
  p.Line(2, "<script type=\"text/javascript\">");
  p.Line(3, "$(window).on(\"load\", function () {");
  p.Line(4, "$(\"#client_div\").load(\"" + ClientSourceLink("ClientHtm", false) +
                "\", function () { poker(); });");
  p.Line(3, "});");
  p.Line(2, "</script>");
  p.Line(1, "</body>");
  p.Line(0, "</html>");
  return p.Take();
}

}  // namespace zr
