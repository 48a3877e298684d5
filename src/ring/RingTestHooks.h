#pragma once
// A fault on demand in a ring table's thread, for the end-to-end crash tests. Built only
// with -DZR_TEST_HOOKS=ON; in every other build the call compiles to nothing.
namespace zr {

#ifdef ZR_TEST_HOOKS
// Called by the table thread on every pass of its queue: when the file named by the
// environment's ZR_TEST_FAULT_FILE exists, it is removed and the thread writes through a
// null pointer (a real hardware fault, not a signal sent from outside).
void InjectedTableFault();
#else
inline void InjectedTableFault() {}
#endif

}  // namespace zr
