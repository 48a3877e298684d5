#pragma once
// Symbol tables per module: which function, source file and line hold a code address.
// A TMapFile holds three sorted tables (segments: address ranges of one source file;
// public symbols: function starts; lines). It is built from the module's packed symbol file
// (".vex" beside the module, written by "pokercorvane7 --export-symbols" after linking) and,
// failing that, from the module's ELF symbols and DWARF line tables. Built whole by its
// constructor and read-only afterwards, so it may be shared between threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crash/Modules.h"

namespace zr {

struct TMfSegment {
  bool IsValid = false;
  bool Code = false;
  uintptr_t StartAddress = 0;
  uint32_t Length = 0;
  std::string Unit_;         // source file
  bool LineNumbers = false;  // reduced tables: the segment has lines elsewhere
};

struct TMfPublic {
  bool IsValid = false;
  bool Code = false;
  std::string Name;  // demangled
  uintptr_t Address = 0;
};

struct TMfLine {
  int32_t Line = 0;  // 0 ends a run of lines
  uintptr_t Address = 0;
};

class TMapFile {
 public:
  // An empty, invalid table.
  TMapFile() = default;
  // The tables of a packed symbol table alone; addresses stay relative (code start 0).
  explicit TMapFile(const std::string& packed);
  // The tables of a loaded module: its ".vex" file (only that with onlyAcceptVexFile), then
  // its ELF symbols and DWARF lines (only those with skipVexFile, as the export does).
  TMapFile(const TModuleImage& module, bool codeOnly, bool onlyAcceptVexFile,
           bool skipVexFile = false);

  // The tables of one foreign debug file (".map" linker map text, ".jdbg", ".tds") for code
  // loaded at [baseOfCode, topOfCode); invalid when the file cannot be read as its kind.
  static TMapFile FromDebugFile(const std::string& path, uintptr_t baseOfCode, uintptr_t topOfCode,
                                uintptr_t baseOfData = 0);

  // The segment of that kind holding the address; invalid when none.
  TMfSegment FindSegment(bool code, uintptr_t address) const;
  TMfSegment FindSegmentAt(size_t index) const;
  // The public with the greatest address not above the given one, provided the address lies
  // below the next public (or, for the last one, below TopOfCode when known).
  TMfPublic FindPublic(uintptr_t address) const;
  TMfPublic FindPublicAt(size_t index) const;
  // The address of the public of that kind and name inside a segment of that unit; 0 when
  // none. A unit without "." is also tried with ".cpp", ".h" and ".c".
  uintptr_t FindPublic(bool code, const std::string& unit, const std::string& name,
                       bool caseSensitive) const;
  // The line holding the address, 0 when none; -1 when the table has no lines but the
  // address lies in a segment flagged with LineNumbers. next: where the next line begins.
  int FindLine(uintptr_t address) const;
  int FindLine(uintptr_t address, uintptr_t& next) const;
  // The address of a public of that name inside a segment of that unit (both ignoring case).
  uintptr_t FindAddress(const std::string& unit, const std::string& name) const;

  // The packed table (empty when invalid): code segments and publics only, addresses
  // relative to the code start. minDebugInfoOnly writes neither names nor lines;
  // hideUglyItems writes publics without a line at their start with an empty name.
  std::string Export(bool newFormat, bool minDebugInfoOnly, bool hideUglyItems) const;

  bool IsValid() const { return valid_; }
  const std::string& MinDebugInfo() const { return minDebugInfo_; }
  uintptr_t EntryPoint() const { return entryPoint_; }
  uintptr_t BaseOfCode() const { return baseOfCode_; }
  uintptr_t TopOfCode() const { return topOfCode_; }
  const std::string& ModuleFileName() const { return moduleFileName_; }
  const std::string& MapFileName() const { return mapFileName_; }
  size_t SegmentCount() const { return segments_.size(); }
  size_t PublicCount() const { return publics_.size(); }
  size_t LineCount() const { return lines_.size(); }

 private:
  bool ImportPacked(const std::string& data);
  void ClearTables();
  bool ReadElfDwarf();
  bool ReadVexFile();
  void AddSegment(bool code, const std::string& unit, uintptr_t start, uint32_t length, bool merge);
  void AddPublic(bool code, const std::string& name, uintptr_t address);
  void SortTables();
  void JoinSegments();
  // Foreign debug information (DebugReaders.cpp).
  bool ReadSiblingDebugFiles();
  bool ParseMapText(const std::string& text);
  bool ReadJdbgFile(const std::string& fileName);
  bool ReadTdsFile(const std::string& fileName);
  void JoinSegmentsClosingGaps();
  std::string StripUnitPrefix(const std::string& name, uintptr_t address) const;

  bool codeOnly_ = true;
  std::vector<TMfSegment> segments_;
  std::vector<TMfPublic> publics_;
  std::vector<TMfLine> lines_;
  uintptr_t entryPoint_ = 0;
  uintptr_t baseOfData_ = 0, topOfData_ = 0;
  uintptr_t hInstance_ = 0;
  uintptr_t bias_ = 0;
  bool valid_ = false;
  uintptr_t baseOfCode_ = 0, topOfCode_ = 0;
  std::string moduleFileName_;
  std::string mapFileName_;
  std::string minDebugInfo_;
  long lastAdded_[2] = {-1, -1};  // data, code
};

// The symbol table of the module holding the address (0: the program), shared from a
// process-wide cache; a table is rebuilt when its module file was rewritten or moved. Never
// null: an invalid table when the address lies in no module or no source succeeds.
std::shared_ptr<const TMapFile> GetModuleMapFile(uintptr_t address);
void ClearMapFileCache();

struct TAddressSymbol {
  std::string module;  // full path
  std::string unit;    // source file
  int line = 0;
  uintptr_t functionStart = 0;
  std::string function;
};
// Module, source file, line and function of a code address; false when the module has no
// valid symbol table.
bool AddressSymbolInfo(uintptr_t address, TAddressSymbol& info);
// "unit.name" (or the name alone) for an address where a public starts exactly; reduced
// names ("%") get " (module)" appended. Empty otherwise.
std::string CodeAddrName(uintptr_t address);
// Keeps line when it is not 0 and the address lies in [rangeStart, rangeEnd); otherwise
// looks the line up and sets the range to [address, next line).
void CodeAddrLine(uintptr_t address, int& line, uintptr_t& rangeStart, uintptr_t& rangeEnd);

// A public's name as a packed table keeps it: at most 255 bytes, cut first by dropping
// whole " [clone ...]" suffixes, then on a UTF-8 character boundary, never ending in " [".
std::string PackedSymbolName(const std::string& name);

// Frames a table stream (segments, publics, lines, entry point) as a packed symbol table:
// compressed, enciphered, with the version 3 or 2 header. Empty on failure.
std::string PackSymbolTable(const std::string& stream, bool newFormat, bool reduced);

// The packed symbol file beside a module: its file name with the extension (if any)
// replaced by ".vex".
std::string VexFileName(const std::string& modulePath);
// Writes the packed table of the running program to path (default: beside the program).
// Empty on success, else the reason.
std::string ExportProgramSymbols(const std::string& path);

}  // namespace zr
