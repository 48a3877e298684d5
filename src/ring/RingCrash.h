#pragma once
// The crash-protection file of a ring table (TRingGame::SaveCrashList): one line per
// player, name=amount, UTF-8 with a byte-order mark and CR LF line ends. The file helpers
// live with the accounts store, which writes the files after each commit.
#include "accounts/CrashLists.h"
