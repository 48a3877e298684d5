#pragma once
// Test builds only (-DZR_TEST_HOOKS=ON): a call on the thread that ends an outermost money
// step, right after its records were queued and outside every lock the step took. It is the
// point a kill can cut between two money movements: the crash simulations kill there, and
// the books' tests check there that a kill would leave nothing paid twice or lost.
#include <functional>

namespace zr {

#ifdef ZR_TEST_HOOKS
void SetMoneyStepEndHook(std::function<void()> hook);
#endif

}  // namespace zr
