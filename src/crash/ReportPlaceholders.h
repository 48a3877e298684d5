#pragma once
// The placeholders of crash settings texts (titles, messages, mail subject and body, tracker
// texts, file names): "%appname%", "%exceptMsg%", "%errorDetails%", "%LF%" and the rest. The
// settings fill them when a text is read; a report object fills the report's own ones.
#include <string>

namespace zr {

// Replaces, case-insensitively and in one pass (a value is never searched again), every
// placeholder of text. module: the module the settings belong to (a path); report: the
// report text. "%exceptMsg%" is "Unknown" for an empty message.
std::string ExpandReportPlaceholders(const std::string& module, const std::string& text,
                                     const std::string& exceptClass,
                                     const std::string& errorDetails, const std::string& report,
                                     const std::string& exceptMessage);

// The folders behind "%desktop%", "%userappdata%", "%localappdata%" and "%commonappdata%":
// the XDG folders of the service user ($XDG_DESKTOP_DIR or ~/Desktop, $XDG_DATA_HOME or
// ~/.local/share, $XDG_STATE_HOME or ~/.local/state) and the report folder. Never empty.
std::string DesktopFolder();
std::string UserAppDataFolder();
std::string LocalAppDataFolder();
std::string CommonAppDataFolder();

}  // namespace zr
