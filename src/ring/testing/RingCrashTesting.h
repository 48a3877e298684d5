#pragma once
// Linked into test executables only.
namespace zr {

// The next crash-list write stops after that many bytes of its temporary file, as if the
// process died in the middle of it.
void InterruptNextCrashListWrite(int bytes);

}  // namespace zr
