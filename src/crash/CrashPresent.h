#pragma once
// How a handled exception is shown. A server has neither windows nor a screen: the show
// setting of this system is "nothing", and any other setting writes the exception message
// line to standard error; a screenshot request answers that there is no screen.
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

class TIVXException;

// The show setting that applies to the exception: filter 1's when its class or a base of it
// is named in "F1Classes", filter 2's for "F2Classes", else the general rule's.
int ExceptionShowSetting(TIVXException& exception);
void PresentException(TIVXException& exception);

// A screenshot as 32-bit pixels; CaptureVirtualScreen answers false and why.
struct TScreenShot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
bool CaptureVirtualScreen(bool appOnly, TScreenShot& out, std::string& failure);

}  // namespace zr
