#include "crash/FunctionListing.h"

#include <algorithm>
#include <set>

#include "crash/CrashText.h"
#include "crash/Disasm.h"
#include "crash/MapFile.h"
#include "crash/ProcessDwfl.h"

namespace zr {

using namespace crash;

namespace {

constexpr uint32_t kInvalidCode = 0x770001;
const char* const kSeparator = "; ---------------------------------------------------------";

}  // namespace

TFunctionInfo ParseFunction(uintptr_t address) {
  TFunctionInfo fi;
  try {
    uintptr_t start = 0;
    size_t size = 0;
    if (!FunctionSymbolBounds(address, start, size, &fi.Name)) {
      fi.LastErrorAddr = address;
      fi.LastErrorNo = 87;
      fi.LastErrorStr = ErrorCodeText(22);  // EINVAL, the parameter error
      return fi;
    }
    fi.EntryPoint = start;
    const uintptr_t end = start + size;
    std::set<uintptr_t> areaStarts{start};
    std::vector<std::pair<uintptr_t, uintptr_t>> jumpsIn;  // (branch, target) inside
    for (uintptr_t at = start; at < end;) {
      TInstructionInfo in = DecodeInstruction(at);
      if (!in.IsValid || in.NextAddr > end) {
        fi.LastErrorAddr = in.NextAddr;
        fi.LastErrorNo = kInvalidCode;
        fi.LastErrorStr = "Invalid code!";
        return fi;
      }
      fi.Instructions.push_back(at);
      bool branch = in.Call || in.Jmp;
      bool memoryBranch = in.Map == 0 && in.Byte == 0xFF && ((in.ModRm >> 3) & 7) >= 2 &&
                          ((in.ModRm >> 3) & 7) <= 5;
      if (branch && in.Target) {
        if (!in.Call && in.Target >= start && in.Target < end) {
          areaStarts.insert(in.Target);
          jumpsIn.emplace_back(at, in.Target);
        } else {
          TFarCall fc{in.Call, at, in.NextAddr, in.Target, in.RelTarget, in.PTarget, in.PPTarget};
          fi.FarCalls.push_back(fc);
        }
      } else if (branch || memoryBranch) {
        fi.UnknownTargets.push_back({in.Call, at, in.NextAddr});
      }
      at = in.NextAddr;
    }
    // Areas: runs of instructions from one branch target (or the entry) to the next.
    for (auto it = areaStarts.begin(); it != areaStarts.end(); ++it) {
      TCodeArea area;
      area.AreaBegin = *it;
      auto next = std::next(it);
      area.AreaEnd = (next == areaStarts.end() ? end : *next) - 1;
      for (const auto& [from, to] : jumpsIn)
        if (to == area.AreaBegin && from < to && from > area.CalledFrom) area.CalledFrom = from;
      fi.CodeAreas.push_back(area);
    }
    fi.CodeBegin = start;
    fi.CodeLen = size;
    fi.IsValid = !fi.Instructions.empty();
  } catch (...) {
    fi.IsValid = false;
  }
  return fi;
}

std::string ParseFunctionEx(uintptr_t address, uintptr_t exceptionAddr, bool autoDelimiters,
                            int maxLines, TFunctionInfo* info) {
  try {
    TFunctionInfo fi = ParseFunction(address);
    if (info) *info = fi;
    if (!fi.IsValid) return {};
    const uintptr_t end = fi.CodeBegin + fi.CodeLen;
    std::string exportName = CodeAddrName(fi.EntryPoint);
    const std::string functionLabel = !fi.Name.empty()      ? "public " + fi.Name
                                      : !exportName.empty() ? "public " + exportName
                                                            : "sub_" + IntToHexText(fi.EntryPoint);
    std::set<uintptr_t> labelled;
    for (const TCodeArea& a : fi.CodeAreas)
      if (a.AreaBegin != fi.EntryPoint) labelled.insert(a.AreaBegin);
    auto labelOf = [&](uintptr_t a) {
      return a == fi.EntryPoint ? functionLabel : "loc_" + IntToHexText(a);
    };

    // The line column: as wide as the last byte's line (or ten times the exception's line).
    int lastLine = 0;
    uintptr_t rs = 0, re = 0;
    CodeAddrLine(end - 1, lastLine, rs, re);
    if (lastLine == 0 && exceptionAddr) {
      int l = 0;
      CodeAddrLine(exceptionAddr, l, rs, re);
      lastLine = l * 10;
    }
    const size_t lineWidth = lastLine > 0 ? std::to_string(lastLine).size() : 0;

    struct Line {
      uintptr_t addr;
      std::string body;  // after the address and two blanks
      bool instruction;
    };
    std::vector<Line> lines;
    const size_t addrDigits = CodeAddrHex(0, true).size();
    bool codeBefore = false;
    TRegisterState regs;
    for (size_t i = 0; i < fi.Instructions.size(); ++i) {
      uintptr_t at = fi.Instructions[i];
      if (at == fi.EntryPoint) {
        std::string label = labelOf(at) + ":";
        if (label.size() < 31) label.resize(31, ' ');
        if (autoDelimiters && codeBefore) lines.push_back({at, "", false});
        lines.push_back({at, label + "  ; function entry point", false});
      } else if (labelled.count(at) && autoDelimiters) {
        if (codeBefore && !lines.empty() && !lines.back().body.empty() &&
            lines.back().body != kSeparator)
          lines.push_back({at, "", false});
        lines.push_back({at, labelOf(at) + ":", false});
      }
      TInstructionInfo in = DecodeInstruction(at, kNativeMode, &regs, true);
      std::string text = InstructionText(in);
      // InstructionText begins with the address and three blanks; the listing adds its own.
      std::string body = text.substr(std::min(text.size(), addrDigits + 3));
      if ((in.Call || in.Jmp) && in.Target >= fi.CodeBegin && in.Target < end &&
          (in.Target == fi.EntryPoint || labelled.count(in.Target))) {
        // Operands become the target's label.
        size_t cut = body.find(' ', 1);
        body = body.substr(0, cut == std::string::npos ? body.size() : cut);
        size_t width = 8;
        if (body.size() < width)
          body.resize(width, ' ');
        else
          body += ' ';
        body += labelOf(in.Target);
      }
      lines.push_back({at, body, true});
      codeBefore = true;
      bool flowEnds = in.IsReturn() || in.IsUnconditionalJump();
      bool more = i + 1 < fi.Instructions.size();
      if (autoDelimiters && flowEnds && more) {
        lines.push_back({at, "", false});
        lines.push_back({at, kSeparator, false});
        lines.push_back({at, "", false});
      }
    }

    // Address, line column, marker.
    std::vector<std::string> out;
    size_t markIndex = SIZE_MAX;
    int line = 0;
    rs = re = 0;
    int lastShown = 0;
    for (const Line& l : lines) {
      std::string text = CodeAddrHex(l.addr, true);
      if (l.body.empty()) {
        out.push_back(text);
        continue;
      }
      std::string marker = "  ";
      if (l.instruction && exceptionAddr && l.addr == exceptionAddr) {
        marker = " >";
        markIndex = out.size();
      }
      text += marker;
      if (lineWidth) {
        std::string column(lineWidth, ' ');
        if (l.instruction) {
          CodeAddrLine(l.addr, line, rs, re);
          if (line > 0 && line != lastShown) {
            std::string n = std::to_string(line);
            column = std::string(lineWidth > n.size() ? lineWidth - n.size() : 0, ' ') + n;
            lastShown = line;
          }
        }
        text += column + " ";
      }
      text += (l.instruction ? " " : "") + l.body;
      out.push_back(text);
    }

    // The window around the marked line.
    std::string prefix, suffix;
    if (maxLines > 0 && markIndex != SIZE_MAX) {
      size_t n = static_cast<size_t>(maxLines);
      size_t markLine = markIndex + 1;
      if (markLine > n * 12 / 10) {
        out.erase(out.begin(), out.begin() + static_cast<long>(markIndex - n));
        markIndex = n;
        prefix = "[...]\r\n";
      }
      if (out.size() > markIndex + 1 + n) {
        out.resize(markIndex + 1 + n);
        suffix = "\r\n[...]";
      }
    }
    std::string text;
    for (const std::string& l : out) {
      if (!text.empty()) text += "\r\n";
      text += l;
    }
    return prefix + text + suffix;
  } catch (...) {
    return "Internal error in ParseFunction while composing the disassembling string...  :-(";
  }
}

}  // namespace zr
