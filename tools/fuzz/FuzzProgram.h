#pragma once
// The program bound and started inside a fuzzing process: its own hooks and start-up steps
// on a temporary data folder (listeners on free loopback ports), and virtual time for the
// fuzzing thread only, so a handler's waits pass at once while the program's own threads
// keep real time.
#include <string>

namespace zr::fuzz {

// Starts the program once per process; answers the data folder (removed at exit).
const std::string& StartProgram();

}  // namespace zr::fuzz
