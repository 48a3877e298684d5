// The fallback of the stack walker (x86-64): when the unwinder stops early, the stack's
// 8-byte words are searched for return addresses. From a known return address the caller's
// slot is predicted from the call frame information of the function it returns into; where
// a function has none (code without unwind tables), the next fitting word above is chosen by
// rating: a call whose target is the function of the newer frame fits best, an indirect call
// next, a call elsewhere not at all.
#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "crash/Disasm.h"
#include "crash/MapFile.h"
#include "crash/Modules.h"
#include "crash/ProcessDwfl.h"
#include "crash/StackTrace.h"

namespace zr {

namespace {

// Does the word look like a return address: inside a module's code, just after a call?
bool FollowsCall(uintptr_t v, const std::vector<TModuleImage>& images) {
  bool inCode = false;
  for (const TModuleImage& m : images) inCode = inCode || (v > m.codeStart && v <= m.codeEnd);
  if (!inCode || v < 9) return false;
  uint8_t before[9];
  if (!GuardedRead(v - 9, before, 9)) return false;
  if (before[4] == 0xE8) return CallSiteOf(v) == v - 5;
  for (int k : {2, 3, 4, 5, 6, 7}) {
    uint8_t op = before[9 - k], modrm = before[10 - k];
    if (op == 0xFF && ((modrm >> 3) & 7) == 2) return CallSiteOf(v) != 0;
  }
  return false;
}

// The function a call site calls, following a stub's jump; 0 when unknown.
uintptr_t CallTarget(uintptr_t returnAddress) {
  uintptr_t site = CallSiteOf(returnAddress);
  if (!site) return 0;
  TInstructionInfo call = DecodeInstruction(site);
  if (!call.IsValid || !call.Call || !call.Target) return 0;
  uintptr_t target = call.Target;
  TInstructionInfo stub = DecodeInstruction(target);
  for (int i = 0; i < 2 && stub.IsValid && !stub.Jmp && !stub.Call; ++i)
    stub = DecodeInstruction(stub.NextAddr);
  if (stub.IsValid && stub.Jmp && stub.Target && !stub.RelTarget) target = stub.Target;
  return target;
}

uintptr_t FunctionStartOf(uintptr_t address) {
  auto map = GetModuleMapFile(address);
  if (!map->IsValid()) return 0;
  TMfPublic p = map->FindPublic(address);
  return p.IsValid ? p.Address : 0;
}

// The process's modules with their unwind tables, reported again when a new module shows.
std::mutex gCfiMutex;
Dwfl* gCfiDwfl = nullptr;

Dwfl_Module* CfiModule(uintptr_t pc) {
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo,
                                           nullptr, nullptr};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!gCfiDwfl || attempt == 1) {
      if (gCfiDwfl) dwfl_end(gCfiDwfl);
      gCfiDwfl = dwfl_begin(&callbacks);
      if (!gCfiDwfl) return nullptr;
      if (dwfl_linux_proc_report(gCfiDwfl, getpid()) != 0 ||
          dwfl_report_end(gCfiDwfl, nullptr, nullptr) != 0) {
        dwfl_end(gCfiDwfl);
        gCfiDwfl = nullptr;
        return nullptr;
      }
    }
    if (Dwfl_Module* mod = dwfl_addrmodule(gCfiDwfl, pc)) return mod;
  }
  return nullptr;
}

// The slot of the caller's return address, from the frame of the function that returnAddress
// (found at slot) returns into; 0 when its unwind rule is unknown.
uintptr_t PredictCallerSlot(uintptr_t returnAddress, uintptr_t slot) {
  std::lock_guard<std::mutex> g(gCfiMutex);
  Dwfl_Module* mod = CfiModule(returnAddress - 1);
  if (!mod) return 0;
  Dwarf_Addr bias = 0;
  Dwarf_CFI* cfi = dwfl_module_eh_cfi(mod, &bias);
  if (!cfi) return 0;
  Dwarf_Frame* frame = nullptr;
  if (dwarf_cfi_addrframe(cfi, returnAddress - 1 - bias, &frame) != 0 || !frame) return 0;
  Dwarf_Op* ops = nullptr;
  size_t count = 0;
  uintptr_t result = 0;
  if (dwarf_frame_cfa(frame, &ops, &count) == 0 && count == 1 &&
      (ops[0].atom == DW_OP_bregx || (ops[0].atom >= DW_OP_breg0 && ops[0].atom <= DW_OP_breg31))) {
    uint64_t reg = ops[0].atom == DW_OP_bregx ? ops[0].number : ops[0].atom - DW_OP_breg0;
    int64_t offset =
        static_cast<int64_t>(ops[0].atom == DW_OP_bregx ? ops[0].number2 : ops[0].number);
    if (reg == 7) {
      // CFA = rsp + offset, rsp being slot + 8 once the callee has returned.
      result = slot + 8 + offset - 8;
    } else if (reg == 6) {
      // CFA = rbp + offset; the callee's prologue saved rbp just below the return address.
      uintptr_t rbp = 0;
      if (GuardedRead(slot - 8, &rbp, 8)) result = rbp + offset - 8;
    }
  }
  free(frame);
  return result > slot ? result : 0;
}

}  // namespace

bool FunctionSymbolBounds(uintptr_t address, uintptr_t& start, size_t& size, std::string* name) {
  std::lock_guard<std::mutex> g(gCfiMutex);
  Dwfl_Module* mod = CfiModule(address);
  if (!mod) return false;
  GElf_Off offset = 0;
  GElf_Sym sym;
  const char* symName =
      dwfl_module_addrinfo(mod, address, &offset, &sym, nullptr, nullptr, nullptr);
  if (!symName || sym.st_size == 0 || offset >= sym.st_size) return false;
  start = address - offset;
  size = sym.st_size;
  if (name) {
    int status = 0;
    char* d = abi::__cxa_demangle(symName, nullptr, nullptr, &status);
    *name = status == 0 && d ? d : symName;
    free(d);
  }
  return true;
}

std::string JumpSlotName(uintptr_t cell) {
  std::lock_guard<std::mutex> g(gCfiMutex);
  Dwfl_Module* mod = CfiModule(cell);
  if (!mod) return {};
  GElf_Addr bias = 0;
  Elf* elf = dwfl_module_getelf(mod, &bias);
  if (!elf) return {};
  const GElf_Addr wanted = cell - bias;
  for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_RELA || sh.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    Elf_Scn* symScn = elf_getscn(elf, sh.sh_link);
    GElf_Shdr symSh;
    if (!data || !symScn || !gelf_getshdr(symScn, &symSh)) continue;
    Elf_Data* syms = elf_getdata(symScn, nullptr);
    if (!syms) continue;
    for (size_t i = 0; i < sh.sh_size / sh.sh_entsize; ++i) {
      GElf_Rela rela;
      if (!gelf_getrela(data, static_cast<int>(i), &rela) || rela.r_offset != wanted) continue;
      if (GELF_R_TYPE(rela.r_info) != R_X86_64_JUMP_SLOT &&
          GELF_R_TYPE(rela.r_info) != R_X86_64_GLOB_DAT)
        continue;
      GElf_Sym sym;
      if (!gelf_getsym(syms, static_cast<int>(GELF_R_SYM(rela.r_info)), &sym)) return {};
      const char* name = elf_strptr(elf, symSh.sh_link, sym.st_name);
      if (!name) return {};
      int status = 0;
      char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
      std::string out = status == 0 && d ? d : name;
      free(d);
      return out;
    }
  }
  return {};
}

std::vector<uintptr_t> ScanStackForCallChain(uintptr_t low, uintptr_t high, uintptr_t current) {
  low = (low + 7) & ~uintptr_t{7};
  if (high <= low) return {};
  constexpr size_t kMaxScan = 1u << 20, kMaxFrames = 256, kWindow = 4096;
  std::vector<uintptr_t> words(std::min<size_t>(high - low, kMaxScan) / 8);
  words.resize(GuardedReadSome(low, words.data(), words.size() * 8) / 8);
  const std::vector<TModuleImage> images = ModuleImages();
  auto slotAddress = [&](size_t k) { return low + 8 * k; };

  // The innermost return address: the given one at the first slot holding it, else the
  // first word that looks like one.
  size_t at = words.size();
  for (size_t k = 0; k < words.size(); ++k) {
    if (current ? words[k] == current : FollowsCall(words[k], images)) {
      at = k;
      break;
    }
  }
  if (at == words.size())
    return current ? std::vector<uintptr_t>{current} : std::vector<uintptr_t>{};
  std::vector<uintptr_t> chain{words[at]};
  while (chain.size() < kMaxFrames) {
    uintptr_t v = words[at];
    uintptr_t predicted = PredictCallerSlot(v, slotAddress(at));
    if (predicted) {
      size_t k = (predicted - low) / 8;
      if (k < words.size() && FollowsCall(words[k], images)) {
        at = k;
        chain.push_back(words[k]);
        continue;
      }
      if (k >= words.size() || words[k] == 0) break;  // the outermost frame
    }
    // Without a rule: the nearest word above that fits, by rating.
    uintptr_t function = FunctionStartOf(v - 1);
    size_t best = words.size();
    int bestQuality = 0;
    for (size_t k = at + 1; k < words.size() && k <= at + kWindow / 8; ++k) {
      if (!FollowsCall(words[k], images)) continue;
      uintptr_t target = CallTarget(words[k]);
      int quality = target && function && target == function ? 3 : !target ? 1 : 0;
      if (quality > bestQuality) {
        bestQuality = quality;
        best = k;
        if (quality == 3) break;
      }
    }
    if (best == words.size()) break;
    at = best;
    chain.push_back(words[best]);
  }
  return chain;
}

}  // namespace zr
