// Program entry: the server runs as a foreground daemon. Start-up runs on the main thread
// ("ZR_Service"), which then runs the service loop (the control socket's messages) until
// SIGTERM, SIGINT or SIGHUP (the terminal or ssh session closed) and shuts everything down.
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

#include "crash/BugReport.h"
#include "crash/CrashCapture.h"
#include "crash/CrashHandlers.h"
#include "crash/MapFile.h"
#include "crash/ReportDelivery.h"
#include "foundation/ErrorLogEcho.h"
#include "foundation/Version.h"
#include "net/Listeners.h"
#include "platform/RegistryKey.h"
#include "platform/ServiceManager.h"
#include "service/AdminPassword.h"
#include "service/MainService.h"
#include "service/ProgramHooks.h"
#include "service/ServiceInstall.h"
#include "service/ServiceLoop.h"

namespace {

// One call per line: stdio's stream lock keeps lines of several threads apart on the
// terminal or in a service manager's journal.
void StderrLine(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The error log's newest line as echoed, so a start-up failure that the log already
// said is not printed twice; and the reason the failed listener's line gave, which the
// error log's "Error starting game server" line repeats.
std::mutex gEchoLock;
std::string gLastEcho;
std::string gListenerFailure;

constexpr std::string_view kListenerError = "Error starting game server: ";

// The line without its time: a terminal has the moment, a journal its own time stamps.
void EchoErrorLine(const std::string& line) {
  const size_t bar = line.find('|');
  const std::string text = bar == std::string::npos ? line : line.substr(bar + 1);
  {
    std::lock_guard<std::mutex> g(gEchoLock);
    gLastEcho = text;
    if (!gListenerFailure.empty() && text.starts_with(kListenerError) &&
        text.substr(kListenerError.size()) == gListenerFailure) {
      gListenerFailure.clear();
      return;
    }
  }
  StderrLine(zr::ErrorLineForStderr(text));
}

void ListenerNote(const std::string& line) {
  const size_t failed = line.find(" failed: ");
  if (failed == std::string::npos) return StderrLine(line);
  {
    std::lock_guard<std::mutex> g(gEchoLock);
    gListenerFailure = line.substr(failed + 9);
  }
  StderrLine(zr::ErrorLineForStderr(line));
}

bool LastEchoWas(const std::string& text) {
  std::lock_guard<std::mutex> g(gEchoLock);
  return gLastEcho == text;
}

}  // namespace

int main(int argc, char** argv) {
  // "--export-symbols [FILE]": run by the build after linking, so that crash reports of an
  // installed program read its packed symbol table instead of parsing DWARF.
  if (argc >= 2 && std::string(argv[1]) == "--export-symbols") {
    if (argc > 3) {
      std::fprintf(stderr, "Usage: pokercorvane7 --export-symbols [FILE]\n");
      return 2;
    }
    std::string failure = zr::ExportProgramSymbols(argc == 3 ? argv[2] : "");
    if (!failure.empty()) {
      std::fprintf(stderr, "pokercorvane7: %s\n", failure.c_str());
      return 1;
    }
    return 0;
  }

  zr::TServiceOptions options;
  std::string error;
  if (!zr::ParseServiceArguments(argc, argv, options, error)) {
    std::fprintf(stderr, "pokercorvane7: %s\n%s", error.c_str(), zr::ServiceUsage().c_str());
    return 2;
  }
  if (options.showHelp) {
    std::fputs(zr::ServiceUsage().c_str(), stdout);
    return 0;
  }
  if (options.showVersion) {
    std::printf("Poker Corvane 7 version %.*s\n", static_cast<int>(zr::ServerVersion.size()),
                zr::ServerVersion.data());
    return 0;
  }
  if (options.setAdminPassword) return zr::SetAdminPasswordCommand(options.registryFile);
  if (options.install || options.uninstall) {
    const std::string failure = options.install
                                    ? zr::InstallService(options.registryFile, options.silent)
                                    : zr::UninstallService(options.silent);
    if (failure.empty()) return 0;
    if (!options.silent) std::fprintf(stderr, "pokercorvane7: %s\n", failure.c_str());
    return 1;
  }

  // Blocked before any thread starts (crash capture's own among them), so every thread
  // inherits the mask and the signals reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // The operator's crash settings before capture starts, so that each acts from the start
  // ("CrashEnabled=No" installs nothing). A file that cannot be read is said by the start
  // below, which reads it again.
  try {
    const zr::TRegistryKey key(options.registryFile);
    zr::ApplyCrashRegistryValues([&key](const std::string& name) { return key.ReadString(name); });
  } catch (const std::exception&) {
  }
  // First: a fault anywhere from here on leaves a report; last, after the shut-down, it stops.
  // The memory held back for a report is filled once the room runs, off the start's path.
  zr::StartCrashCapture(zr::TReserveAt::Later);
  zr::SetReportVersionText(std::string(zr::ServerVersion));

  // A file-size limit makes a write fail (the log says so) instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);

  zr::SetErrorLogEcho(EchoErrorLine);
  zr::SetListenerNotes(ListenerNote);
  try {
    zr::BindProgramHooks(options.registryFile);
    std::string dataFolder = zr::ServiceInit(options);
    // The line's beginning is what scripts wait for; the rest says whether anyone can connect
    // (start-up goes on when no listener opened).
    const int listeners = zr::OpenListenerCount();
    std::printf("Poker Corvane 7 running; data folder %s; version %.*s; %s\n", dataFolder.c_str(),
                static_cast<int>(zr::ServerVersion.size()), zr::ServerVersion.data(),
                listeners > 0 ? ("listeners open: " + std::to_string(listeners)).c_str()
                              : "but no listener is open (see the lines above)");
    std::fflush(stdout);
    zr::ReserveEmergencyMemoryInBackground();
  } catch (const std::exception& e) {
    if (!LastEchoWas(e.what())) StderrLine(zr::ErrorLineForStderr(e.what()));
    zr::ShutdownServer();
    return 1;
  }
  zr::NotifyServiceManager("READY=1");

  const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  try {
    if (signals < 0)
      throw std::runtime_error("Cannot watch the stop signals; control messages are not served");
    // The service thread's loop is crash capture's "main thread": synchronized handlers and
    // the freeze watch's probes run on it.
    zr::SetMainThreadPoster(
        [](std::function<void()> work) {
          zr::ServiceLoop().Post(std::move(work));
          return true;
        },
        zr::CurrentThreadId());
    zr::ServiceLoop().Run(signals);
    zr::SetMainThreadPoster(nullptr, 0);
  } catch (const std::exception& e) {
    StderrLine(zr::ErrorLineForStderr(e.what()));
    int sig = 0;
    while (sigwait(&stopSignals, &sig) != 0) {
    }
  }
  if (signals >= 0) close(signals);
  zr::NotifyServiceManager("STOPPING=1");
  const bool saved = zr::ShutdownServer();
  zr::StopCrashCapture();
  // A stop that lost its final save is no clean stop: the error line named it, and the
  // status tells a service manager or script.
  if (!saved) return 1;
  StderrLine("Poker Corvane 7 stopped");
  return 0;
}
