#pragma once
// What the assistant forms hold apart from their windows: the form stream reader ("TPF0"
// objects with typed properties), the items a form is built from, copying what a user
// entered into a report, and the contact form's address check and sender text. The server
// shows no form (it has no display), so these run only where a report is filled in by
// code; the windows, their layout and painting are not built.
#include <string>
#include <utility>
#include <vector>

namespace zr {

class TIVXException;

enum TNVModalResult { nvmInvalid, nvmOk, nvmSkip, nvmCancel };
enum TOutputType { otHeader, otOwnSection };

// One object of a form stream: class and object name, properties as text, children.
struct TFormObject {
  std::string className, name;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<TFormObject> children;
  std::string Property(const std::string& name) const;  // "" when absent
};
// Reads a stream; false (with the message the assistant would show) when a value type is
// unknown or the stream ends early; what was read so far stays in out.
bool ReadFormStream(const std::string& bytes, TFormObject& out, std::string* error = nullptr);

enum TNVItemKind { ikButton, ikLabel, ikEdit, ikCheckBox, ikImage, ikUnknown };
struct TNVItemData {
  TNVItemKind kind = ikUnknown;
  std::string name, caption, text;
  int lines = 1;
  bool enabled = true, optional = false, checked = false;
  std::string outputName;
  TOutputType outputType = otHeader;
};
struct TNVFormData {
  std::string name, message, onAction, activeControl;
  int timer = 0;
  std::vector<TNVItemData> items;  // the three standard buttons first
  TNVModalResult modalResult = nvmInvalid;
};
// A form from its stream (a stream without "TPF0" gives the three buttons only).
TNVFormData BuildForm(const std::string& stream);

struct TNVAssistantData {
  std::string title;
  std::vector<TNVFormData> forms;
};
// The assistant of that title with one form per name, each from its form resource; the
// program carries none, so each form holds the three standard buttons under its name.
TNVAssistantData LoadAssistantForms(const std::string& title,
                                    const std::vector<std::string>& formNames);

// Copies the entries of every form closed with nvmOk into the report: a check box's output
// as "yes"/"no" header field, an edit's text as a header field or, for a multi-line edit
// asking for it, a section of its own.
void ApplyAssistantToReport(const std::vector<TNVFormData>& forms, TIVXException& report);

// The contact form's address check.
bool IsValidMailAddress(const std::string& text);
// The report's sender from the contact form: "name <address>" or the address alone.
std::string ContactSenderText(const std::string& name, const std::string& address);

}  // namespace zr
