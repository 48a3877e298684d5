// The fallback of the stack walker (x86-64): when the unwinder stops early, the stack's
// 8-byte words are searched for return addresses. Every word just behind a call inside a
// module's code is a candidate; candidates are linked to older ones whose call fits them (the
// slot that the newer frame's unwind rule points at, a direct call of the newer frame's
// function, or an indirect call), every chain from the top outward is rated by its links,
// and the best one is kept. A decoy word (a stale return address, or one planted off the
// real chain) then loses to the chain that goes on to the thread's outer frames.
#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "crash/BugReport.h"
#include "crash/Disasm.h"
#include "crash/HoldSafeMutex.h"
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
THoldSafeMutex gCfiMutex;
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

// The slot of the caller's return address from the unwind rule at cfiPc (the frame's code
// address as the tables look it up) with the frame's stack and frame pointers; 0 when the
// rule is unknown or does not lead upward.
uintptr_t PredictReturnSlot(uintptr_t cfiPc, uintptr_t sp, uintptr_t fp) {
  std::lock_guard<THoldSafeMutex> g(gCfiMutex);
  Dwfl_Module* mod = CfiModule(cfiPc);
  if (!mod) return 0;
  Dwarf_Addr bias = 0;
  Dwarf_CFI* cfi = dwfl_module_eh_cfi(mod, &bias);
  if (!cfi) return 0;
  Dwarf_Frame* frame = nullptr;
  if (dwarf_cfi_addrframe(cfi, cfiPc - bias, &frame) != 0 || !frame) return 0;
  Dwarf_Op* ops = nullptr;
  size_t count = 0;
  uintptr_t result = 0;
  if (dwarf_frame_cfa(frame, &ops, &count) == 0 && count == 1 &&
      (ops[0].atom == DW_OP_bregx || (ops[0].atom >= DW_OP_breg0 && ops[0].atom <= DW_OP_breg31))) {
    uint64_t reg = ops[0].atom == DW_OP_bregx ? ops[0].number : ops[0].atom - DW_OP_breg0;
    int64_t offset =
        static_cast<int64_t>(ops[0].atom == DW_OP_bregx ? ops[0].number2 : ops[0].number);
    // The return address lies just below the canonical frame address.
    if (reg == 7)
      result = sp + offset - 8;
    else if (reg == 6)
      result = fp + offset - 8;
  }
  free(frame);
  return result >= sp ? result : 0;
}

}  // namespace

bool FunctionSymbolBounds(uintptr_t address, uintptr_t& start, size_t& size, std::string* name) {
  std::lock_guard<THoldSafeMutex> g(gCfiMutex);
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
  std::lock_guard<THoldSafeMutex> g(gCfiMutex);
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

std::vector<uintptr_t> ChooseCallChain(const std::vector<uintptr_t>& words, uintptr_t low,
                                       const TScanTop& top) {
  constexpr size_t kMaxCandidates = 4096, kMaxFrames = 256, kWindow = 64 * 1024;
  // Link ratings: a slot that the unwind rule of the newer frame points at is all but certain;
  // a direct call of the newer frame's function fits; an indirect call may fit and only
  // carries a chain on to better links; a call of another function never links.
  constexpr int64_t kRuleLink = int64_t{1} << 24, kCallLink = int64_t{1} << 12, kBlindLink = -1;
  const std::vector<TModuleImage> images = ModuleImages();
  const uintptr_t high = low + 8 * words.size();
  auto word = [&](uintptr_t at, uintptr_t& v) {
    if (at >= low && at + 8 <= high && (at - low) % 8 == 0) {
      v = words[(at - low) / 8];
      return true;
    }
    return GuardedRead(at, &v, 8);
  };

  // The candidates in stack order, innermost first; node 0 is the top.
  struct TNode {
    uintptr_t slot = 0;   // where the word lies (the top: the stack pointer)
    uintptr_t value = 0;  // return address (the top: its code address)
    uintptr_t function = 0;
    uintptr_t target = 0;      // the function its call calls; 0 for an indirect call
    uintptr_t callerSlot = 0;  // from the unwind rule, 0 when unknown
    bool outermost = false;    // the rule says no caller follows
  };
  auto describe = [&](TNode& n, uintptr_t cfiPc, uintptr_t sp, uintptr_t fp) {
    n.function = FunctionStartOf(cfiPc);
    n.callerSlot = PredictReturnSlot(cfiPc, sp, fp);
    uintptr_t caller = 0;
    if (n.callerSlot && (n.callerSlot >= high || (word(n.callerSlot, caller) && caller == 0)))
      n.outermost = true;
  };
  std::vector<TNode> nodes;
  size_t from = 0;
  if (top.isInstruction) {
    TNode n;
    n.slot = top.sp;
    n.value = top.pc;
    describe(n, top.pc, top.sp, top.fp);
    nodes.push_back(n);
    from = top.sp > low ? (top.sp - low + 7) / 8 : 0;
  } else {
    // The given return address at the first slot holding it, else the first word that
    // looks like one.
    while (from < words.size() &&
           !(top.pc ? words[from] == top.pc : FollowsCall(words[from], images)))
      ++from;
    if (from == words.size())
      return top.pc ? std::vector<uintptr_t>{top.pc} : std::vector<uintptr_t>{};
  }
  for (size_t k = from; k < words.size() && nodes.size() < kMaxCandidates; ++k) {
    const uintptr_t v = words[k];
    if (!(nodes.empty() && !top.isInstruction) && !FollowsCall(v, images)) continue;
    TNode n;
    n.slot = low + 8 * k;
    n.value = v;
    n.target = CallTarget(v);
    uintptr_t fp = 0;
    word(n.slot - 8, fp);  // a callee that keeps a frame pointer saved it just below
    describe(n, v - 1, n.slot + 8, fp);
    nodes.push_back(n);
    if (k % 512 == 0) NoteReportProgress();
  }

  // The best chain from each node outward: the sum of its links' ratings, the outermost
  // node first. Ties go to the nearer caller.
  std::vector<int64_t> best(nodes.size(), 0);
  std::vector<long> next(nodes.size(), -1);
  for (size_t i = nodes.size(); i-- > 0;) {
    const TNode& n = nodes[i];
    if (n.outermost) continue;
    for (size_t j = i + 1; j < nodes.size() && nodes[j].slot - n.slot <= kWindow; ++j) {
      const TNode& caller = nodes[j];
      int64_t link = 0;
      if (n.callerSlot && n.callerSlot == caller.slot)
        link = kRuleLink;
      else if (!caller.target)
        link = kBlindLink;
      else if (n.function && caller.target == n.function)
        link = kCallLink;
      else
        continue;
      if (link + best[j] > best[i]) {
        best[i] = link + best[j];
        next[i] = static_cast<long>(j);
      }
    }
  }
  std::vector<uintptr_t> chain;
  if (!top.isInstruction) chain.push_back(nodes[0].value);
  for (long at = next[0]; at >= 0 && chain.size() < kMaxFrames; at = next[static_cast<size_t>(at)])
    chain.push_back(nodes[static_cast<size_t>(at)].value);
  return chain;
}

std::vector<uintptr_t> ScanStackForCallChain(uintptr_t low, uintptr_t high, const TScanTop& top) {
  low = (low + 7) & ~uintptr_t{7};
  if (high <= low) return {};
  constexpr size_t kMaxScan = 1u << 20;
  std::vector<uintptr_t> words(std::min<size_t>(high - low, kMaxScan) / 8);
  words.resize(GuardedReadSome(low, words.data(), words.size() * 8) / 8);
  return ChooseCallChain(words, low, top);
}

std::vector<uintptr_t> ScanStackForCallChain(uintptr_t low, uintptr_t high, uintptr_t current) {
  TScanTop top;
  top.pc = current;
  return ScanStackForCallChain(low, high, top);
}

bool StackMappingOf(uintptr_t address, uintptr_t& low, uintptr_t& high) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps) return false;
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps)) {
    unsigned long a = 0, b = 0;
    char perms[8] = {};
    if (std::sscanf(line, "%lx-%lx %7s", &a, &b, perms) == 3 && address >= a && address < b &&
        perms[0] == 'r' && perms[1] == 'w') {
      low = a;
      high = b;
      found = true;
    }
  }
  std::fclose(maps);
  return found;
}

}  // namespace zr
