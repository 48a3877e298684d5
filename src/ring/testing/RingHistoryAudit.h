#pragma once
// The books of one hand as its hand history tells them, for the simulator's check that
// every history adds up. Reads the slot-0 lines of a finished hand (the table's hand cache:
// header, actions, summary) with the texts' current templates.
#include <string>
#include <string_view>

namespace zr {

// Empty when the summary's nets sum to minus the rake and every player who put chips in
// (a post, a bet, a call, a raise, a bring-in, a rake line's contributor) has a summary
// line; else what is wrong.
std::string CheckHandHistory(std::string_view hand);

}  // namespace zr
