#include "FuzzProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/SysSettings.h"
#include "platform/Clock.h"
#include "service/MainService.h"
#include "service/ProgramHooks.h"

namespace zr::fuzz {

namespace {

std::string gFolder;

// At the fuzzer's exit: the program's threads and stores are still running and its
// statics must not be torn down under them (the program's main stops it first), so the
// folder goes and the process ends here.
void EndProcess() {
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

const std::string& StartProgram() {
  static const std::string data = [] {
    char tmpl[] = "/tmp/zr_fuzz_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    gFolder = tmpl;
    const std::string registry = gFolder + "/registry.conf";
    std::ofstream(registry) << "DataFolder=" << gFolder
                            << "/data\nHTTPPort=0\nWSPort=0\nLocalIP=127.0.0.1\n";
    static const std::thread::id fuzzer = std::this_thread::get_id();
    static ThreadVirtualClock clock([] { return std::this_thread::get_id() == fuzzer; });
    SetClock(&clock);
    TServiceOptions options;
    options.registryFile = registry;
    options.allowAutoStart = false;
    BindProgramHooks(options.registryFile);
    std::string folder;
    try {
      folder = ServiceInit(options);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "start-up failed: %s\n", e.what());
      std::abort();
    }
    // Wrong passwords are most of what a fuzzer sends: no address is ever blocked for them.
    SysVar(vtBadPasswordMax).BindValue("0");
    std::atexit(&EndProcess);
    return folder;
  }();
  return data;
}

}  // namespace zr::fuzz
