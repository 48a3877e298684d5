#include "crash/CrashSettings.h"

#include "crash/BugReport.h"
#include "crash/CrashText.h"
#include "crash/ReportPlaceholders.h"
#include "crash/SystemFacts.h"

namespace zr {

using namespace crash;  // the text helpers

namespace {

TSettingDef B(const char* k, bool v) { return {k, ptBoolean, v, 0, ""}; }
TSettingDef I(const char* k, int32_t v) { return {k, ptInteger, false, v, ""}; }
TSettingDef T(const char* k, const char* v) { return {k, ptString, false, 0, v}; }

// Texts whose built-in value is this system's value as well.
const std::vector<TSettingDef>& SharedTexts() {
  static const std::vector<TSettingDef> texts = {
      T("TitleBar", "%appname%"),
      T("ExceptMsg", "An error occurred in the application."),
      T("FrozenMsg", "The application seems to be frozen."),
      T("SendBtnTxt", "send bug report"),
      T("SaveBtnTxt", "save bug report"),
      T("PrintBtnTxt", "print bug report"),
      T("ShowBtnTxt", "show bug report"),
      T("ContinueBtnTxt", "continue application"),
      T("RestartBtnTxt", "restart application"),
      T("CloseBtnTxt", "close application"),
      T("OkBtnTxt", "&OK"),
      T("DetailsBtnTxt", "&Details"),
      T("PlWaitTitle", "Information"),
      T("PlWaitText", "Please wait a moment..."),
      T("BugTrTitle", "%appname%, %exceptMsg%"),
      T("BugTrDescr", "error details: \r\n%errorDetails%"),
      T("MailSubj", "bug report"),
      T("MailBody", "please find the bug report attached"),
      T("SendBoxTitle", "Sending bug report..."),
      T("MxLookMsg", "Searching for mail server..."),
      T("ConnMsg", "Connecting to server..."),
      T("SendMailMsg", "Sending mail..."),
      T("FieldMsg", "Setting fields..."),
      T("SendAttMsg", "Sending attachments..."),
      T("SendFinalMsg", "Finalizing..."),
      T("SendFailMsg", "Sorry, sending the bug report didn't work."),
  };
  return texts;
}

std::string KeyOf(const std::string& key) { return UpperCase(key); }

TPropValue ValueOf(const TSettingDef& d) {
  TPropValue v;
  v.kind = d.kind;
  if (d.kind == ptBoolean) v.b = d.b;
  if (d.kind == ptInteger) v.i = d.i;
  if (d.kind == ptString) v.s = d.s;
  return v;
}

}  // namespace

const std::vector<TSettingDef>& BuiltInSettings() {
  static const std::vector<TSettingDef> table = [] {
    std::vector<TSettingDef> t = {
        B("Enabled", false),
        B("NoSettings", true),
        B("CheckFreeze", false),
        I("FreezeTimeout", 60),
        B("ReportLeaks", false),
        B("WindowsLogo", false),
        B("CrashOnUnderrun", false),
        B("CrashOnOverrun", false),
        I("VersionVar", 0),
        T("Plugins", "modules|processes|hardware"),
        B("AutoSave", true),
        B("AutoSaveIfNotSent", true),
        B("AutoSend", false),
        B("AutoSendBox", false),
        B("AutoClip", true),
        B("PauseThreads", false),
        B("PlWaitBox", true),
        B("AutoContinue", false),
        I("AutoRestart", 0),
        I("AutoClose", 0),
        I("AutoDelay", 60),
        B("SendBtnVis", true),
        B("SaveBtnVis", false),
        B("PrintBtnVis", false),
        B("ShowBtnVis", true),
        B("ContinueBtnVis", true),
        B("RestartBtnVis", true),
        B("CloseBtnVis", true),
        I("FocusedBtn", 0),
        T("SendAssis", ""),
        T("SaveAssis", ""),
        T("PrintAssis", ""),
        B("AutoShowBugRep", false),
        B("UglyBtns", false),
        B("SendInBackgr", true),
        T("MailAddr", ""),
        T("MailFrom", ""),
        B("MailViaMapi", true),
        B("MailViaMailto", true),
        B("MailAsSmtpServer", false),
        B("MailAsSmtpClient", false),
        T("SmtpServer", ""),
        B("SmtpSsl", false),
        B("SmtpTls", false),
        I("SmtpPort", 0),
        T("SmtpAccount", ""),
        T("SmtpPassword", ""),
        B("UploadViaHttp", false),
        T("HttpServer", ""),
        B("HttpSsl", false),
        I("HttpPort", 0),
        T("HttpAccount", ""),
        T("HttpPassword", ""),
        B("FogBugz", false),
        B("BugZilla", false),
        B("Mantis", false),
        T("BugTrAccount", ""),
        T("BugTrPassword", ""),
        T("BugTrProject", ""),
        T("BugTrArea", ""),
        T("BugTrAssignTo", ""),
        B("AttachBugRep", true),
        B("AttachBugRepFile", true),
        B("DelBugRepFile", true),
        T("BugRepSendAs", "bugreport.txt"),
        T("BugRepZip", ""),
        I("ScrShotDepth", 0),
        B("ScrShotAppOnly", true),
        T("ScrShotSendAs", "screenshot.png"),
        T("ScrShotZip", ""),
        T("AddAttachs", ""),
        T("AddFields", ""),
        T("BugRepFile", "bugreport.txt"),
        B("AppendBugReps", true),
        I("BugRepFileSize", 100000),
        B("NoDupExcepts", true),
        B("NoDupFreezes", true),
        I("DupExceptDef", ddCrashStackIdentical),
        I("DupFreezeDef", ddAllStacksIdentical),
        B("ListThreads", true),
        B("CpuRegs", true),
        B("StackDump", true),
        B("ShowDisAsm", true),
        B("HideUglyItems", false),
        B("ShowRelAddrs", true),
        B("ShowRelLines", true),
        B("FormatDisAsm", false),
        I("LimitDisAsm", 5),
        T("F1Classes", ""),
        B("F1NoBugRep", false),
        B("F1NoScrShot", false),
        B("F1NoHandlers", false),
        B("F1NoSuspend", false),
        I("F1ShowCfg", ssFullBox),
        T("F1Assis", ""),
        T("F2Classes", ""),
        B("F2NoBugRep", false),
        B("F2NoScrShot", false),
        B("F2NoHandlers", false),
        B("F2NoSuspend", false),
        I("F2ShowCfg", ssFullBox),
        T("F2Assis", ""),
        B("GnNoBugRep", false),
        B("GnNoScrShot", false),
        B("GnNoHandlers", false),
        B("GnNoSuspend", false),
        I("GnShowCfg", ssFullBox),
        T("GnAssis", ""),
        T("PrepAttMsg", "Prepare attachments..."),
    };
    for (const TSettingDef& d : SharedTexts()) t.push_back(d);
    return t;
  }();
  return table;
}

const std::vector<TSettingDef>& SystemSettingsResource() {
  static const std::vector<TSettingDef> table = [] {
    std::vector<TSettingDef> t = {
        B("Enabled", true),
        B("NoSettings", false),
        B("CheckFreeze", false),
        I("FreezeTimeout", 60000),
        B("ReportLeaks", false),
        B("WindowsLogo", false),
        B("CrashOnBuffer", false),
        B("CrashOnUnderrun", false),
        T("Plugins", ""),
        B("AutoSave", true),
        B("AutoSaveIfNotSent", false),
        B("AutoSend", false),
        B("AutoSendBox", false),
        B("AutoClip", false),
        B("PauseThreads", false),
        B("PlWaitBox", false),
        B("AutoContinue", true),
        I("AutoRestart", 0),
        I("AutoClose", 0),
        B("SendBtnVis", false),
        B("SaveBtnVis", true),
        B("PrintBtnVis", false),
        B("ShowBtnVis", false),
        B("ContinueBtnVis", true),
        B("RestartBtnVis", true),
        B("CloseBtnVis", true),
        I("FocusedBtn", 4),
        T("SendAssis", "SendAssistant"),
        T("SaveAssis", "SaveAssistant"),
        T("PrintAssis", "PrintAssistant"),
        B("AutoShowBugRep", false),
        B("UglyBtns", false),
        T("Assistant1", "SendAssistant|Send Assistant|ContactForm|DetailsForm|ScrShotForm"),
        T("Assistant2", "SaveAssistant|Save Assistant|ContactForm|DetailsForm"),
        T("Assistant3", "PrintAssistant|Print Assistant|ContactForm|DetailsForm"),
        B("SendInBackgr", true),
        T("MailAddr", ""),
        B("MailViaMapi", true),
        B("MailViaMailto", true),
        B("MailAsSmtpServer", false),
        B("MailAsSmtpClient", false),
        T("SmtpServer", ""),
        B("SmtpSsl", false),
        B("SmtpTls", false),
        I("SmtpPort", 25),
        I("SmtpPort", 0),
        T("SmtpAccount", ""),
        T("SmtpPassword", ""),
        B("UploadViaHttp", false),
        T("HttpServer", ""),
        B("HttpSsl", false),
        I("HttpPort", 80),
        T("HttpAccount", ""),
        T("HttpPassword", ""),
        B("FogBugz", false),
        B("BugZilla", false),
        B("Mantis", false),
        T("BugTrAccount", ""),
        T("BugTrPassword", ""),
        T("BugTrProject", ""),
        T("BugTrArea", ""),
        T("BugTrAssignTo", ""),
        B("AttachBugRep", true),
        B("AttachBugRepFile", true),
        B("DelBugRepFile", true),
        T("BugRepSendAs", "bugreport.txt"),
        T("BugRepZip", ""),
        I("ScrShotDepth", 8),
        B("ScrShotAppOnly", false),
        T("ScrShotSendAs", "screenshot.png"),
        T("ScrShotZip", ""),
        T("AddAttachs", ""),
        T("BugRepFile", "bugreport.txt"),
        B("AppendBugReps", true),
        I("BugRepFileSize", 100000),
        B("NoDupExcepts", true),
        B("NoDupFreezes", true),
        I("DupExceptDef", ddCrashStackIdentical),
        I("DupFreezeDef", ddAllStacksIdentical),
        B("ListThreads", true),
        B("CpuRegs", true),
        B("StackDump", true),
        B("ShowDisAsm", true),
        B("HideUglyItems", false),
        B("ShowRelAddrs", true),
        B("ShowRelLines", true),
        B("FormatDisAsm", false),
        I("LimitDisAsm", 5),
        T("F1Classes", "EDBEditError"),
        B("F1NoBugRep", false),
        B("F1NoScrShot", false),
        B("F1NoHandlers", false),
        B("F1NoSuspend", true),
        I("F1ShowCfg", ssNothing),
        T("F1Assis", ""),
        T("F2Classes", ""),
        B("F2NoBugRep", false),
        B("F2NoScrShot", false),
        B("F2NoHandlers", false),
        B("F2NoSuspend", false),
        I("F2ShowCfg", ssFullBox),
        T("F2Assis", ""),
        B("GnNoBugRep", false),
        B("GnNoScrShot", false),
        B("GnNoHandlers", false),
        B("GnNoSuspend", true),
        I("GnShowCfg", ssNothing),
        T("GnAssis", ""),
        T("PrepAttMsg", "Preparing attachments..."),
    };
    for (const TSettingDef& d : SharedTexts()) t.push_back(d);
    return t;
  }();
  return table;
}

TSettingsRecord::TSettingsRecord(bool fromResource) {
  if (!fromResource) return;
  for (const TSettingDef& d : SystemSettingsResource()) values_.emplace(KeyOf(d.key), ValueOf(d));
}

bool TSettingsRecord::Find(const std::string& key, TPropValue& out) const {
  std::lock_guard<THoldSafeMutex> g(lock_);
  auto it = values_.find(KeyOf(key));
  if (it == values_.end()) return false;
  out = it->second;
  return true;
}

bool TSettingsRecord::Has(const std::string& key) const {
  std::lock_guard<THoldSafeMutex> g(lock_);
  return values_.count(KeyOf(key)) != 0;
}

bool TSettingsRecord::Set(const std::string& key, const TPropValue& value) {
  std::lock_guard<THoldSafeMutex> g(lock_);
  auto it = values_.find(KeyOf(key));
  if (it != values_.end() && it->second.kind != value.kind) return false;
  values_[KeyOf(key)] = value;
  return true;
}

TSettingsRecord& ModuleSettingsRecord() {
  static TSettingsRecord record(true);
  return record;
}

TIVXSettings::TIVXSettings() = default;

TIVXSettings::TIVXSettings(bool own) {
  if (own) own_ = std::make_shared<TSettingsRecord>(false);
}

bool TIVXSettings::FindProp(const std::string& key, TPropValue& out) const {
  if (own_ && own_->Find(key, out)) return true;
  if (ModuleSettingsRecord().Find(key, out)) return true;
  for (const TSettingDef& d : BuiltInSettings()) {
    if (SameText(d.key, key)) {
      out = ValueOf(d);
      return true;
    }
  }
  return false;
}

bool TIVXSettings::GetBool(const std::string& key) const {
  TPropValue v;
  return FindProp(key, v) && v.b;
}

int32_t TIVXSettings::GetInt(const std::string& key) const {
  TPropValue v;
  return FindProp(key, v) ? v.i : 0;
}

bool TIVXSettings::ReportPlaceholderValues(std::string&, std::string&, std::string&) const {
  return false;
}

std::string TIVXSettings::GetText(const std::string& key) const {
  TPropValue v;
  if (!FindProp(key, v)) return {};
  if (v.s.find('%') == std::string::npos || SameText(key, "FrozenMsg")) return v.s;
  std::string cls = "%exceptClass%", details = "%errorDetails%", message = "%exceptMsg%";
  ReportPlaceholderValues(cls, details, message);
  return ExpandReportPlaceholders(ProgramPath(), v.s, cls, details, "%bugReport%", message);
}

bool TIVXSettings::Set(const std::string& key, const TPropValue& value) {
  TPropValue found;
  if (FindProp(key, found) && found.kind != value.kind) return false;
  return own_ ? own_->Set(key, value) : ModuleSettingsRecord().Set(key, value);
}

bool TIVXSettings::SetBool(const std::string& key, bool value) {
  TPropValue v;
  v.kind = ptBoolean;
  v.b = value;
  return Set(key, v);
}

bool TIVXSettings::SetInt(const std::string& key, int32_t value) {
  TPropValue v;
  v.kind = ptInteger;
  v.i = value;
  return Set(key, v);
}

bool TIVXSettings::SetText(const std::string& key, const std::string& value) {
  TPropValue v;
  v.kind = ptString;
  v.s = value;
  return Set(key, v);
}

std::vector<std::pair<std::string, std::string>> TIVXSettings::GetAdditionalFields() const {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string text = GetText("AddFields");
  const size_t n = text.empty() ? 0 : CountParts(text, '|');
  for (size_t k = 0; k < n; ++k) {
    const std::string part = NthPart(text, k + 1, '|');
    const size_t eq = part.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    out.emplace_back(part.substr(0, eq), part.substr(eq + 1));
  }
  return out;
}

bool TIVXSettings::GetPluginEnabled(const std::string& name) const {
  const std::string list = GetText("Plugins");
  const size_t n = list.empty() ? 0 : CountParts(list, '|');
  for (size_t k = 1; k <= n; ++k)
    if (SameText(NthPart(list, k, '|'), name)) return true;
  return false;
}

bool TIVXSettings::SetPluginEnabled(const std::string& name, bool on) {
  if (GetPluginEnabled(name) == on) return true;
  std::string list = GetText("Plugins");
  if (on) {
    list = list.empty() ? name : list + "|" + name;
  } else {
    list = "|" + list + "|";
    ReplaceText(list, "|" + name + "|", "|", false);
    list = list.size() >= 2 ? list.substr(1, list.size() - 2) : std::string();
  }
  return SetText("Plugins", list);
}

std::optional<TNVAssistantData> TIVXSettings::GetAssistant(const std::string& name) const {
  std::vector<std::string> items;
  for (int n = 1;; ++n) {
    const std::string entry = GetText("Assistant" + std::to_string(n));
    if (entry.empty()) return std::nullopt;
    items.clear();
    for (size_t k = 1, parts = CountParts(entry, '|'); k <= parts; ++k)
      items.push_back(NthPart(entry, k, '|'));
    if (SameText(items[0], name)) break;
  }
  const auto* report = dynamic_cast<const TIVXException*>(this);
  std::vector<std::string> forms;
  for (size_t k = 2; k < items.size(); ++k) {
    if (SameText(items[k], "ScrShotForm") &&
        ((report && !report->GetCreateScreenShot()) || GetInt("ScrShotDepth") == 0))
      continue;
    forms.push_back(items[k]);
  }
  TNVAssistantData assistant = LoadAssistantForms(items.size() > 1 ? items[1] : "", forms);
  ReadFormCache(assistant);
  return assistant;
}

void TIVXSettings::FillFormCache(const TNVAssistantData& assistant) {
  if (!formCache_)
    formCache_ = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  auto store = [this](const std::string& name, const std::string& value) {
    for (auto& [n, v] : *formCache_) {
      if (SameText(n, name)) {
        v = value;
        return;
      }
    }
    formCache_->emplace_back(name, value);
  };
  for (const TNVFormData& form : assistant.forms) {
    if (form.modalResult != nvmOk) continue;
    for (const TNVItemData& item : form.items) {
      if (item.kind == ikCheckBox) store(item.name, item.checked ? "+" : "-");
      if (item.kind == ikEdit) store(item.name, item.text);
    }
  }
}

void TIVXSettings::ReadFormCache(TNVAssistantData& assistant) const {
  if (!formCache_) return;
  auto find = [this](const std::string& name) -> const std::string* {
    for (const auto& [n, v] : *formCache_)
      if (SameText(n, name)) return &v;
    return nullptr;
  };
  for (TNVFormData& form : assistant.forms) {
    int restored = 0, missing = 0;
    for (TNVItemData& item : form.items) {
      if (item.kind != ikCheckBox && item.kind != ikEdit) continue;
      const std::string* value = find(item.name);
      if (!value) {
        ++missing;
        continue;
      }
      ++restored;
      if (item.kind == ikCheckBox)
        item.checked = *value == "+";
      else
        item.text = *value;
    }
    // A form filled in whole before can be passed with the continue button.
    if (restored > 0 && missing == 0 && !form.items.empty() && form.items[0].enabled)
      form.activeControl = form.items[0].name;
  }
}

}  // namespace zr
