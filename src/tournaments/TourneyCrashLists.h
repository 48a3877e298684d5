#pragma once
// The two crash-protection lists of an online tournament, read back by the crash recovery at
// the next start when the process died:
//   TReg: what each registrant of the next run paid, "BuyIn+EntryFee" or "0+0", then
//         "|" + ticket when his entry used the tournament's ticket;
//   TRun: for each player still in the run, his equal share of the prizes still to be paid
//         and of the bounties on the players' heads, "+" the fees he paid, then "|" + ticket
//         for a ticket entrant.
// Both live in the same place as the ring tables' lists: with Accounts.db loaded they are
// queued with the money step that changed them (the file follows the commit); without it
// the file is replaced atomically at once. Callers that book money open the money step,
// then take the tournament's write lock (the director's and the tables' order), and save
// the list inside the step.
#include <string>

#include "foundation/StringList.h"
#include "foundation/Types.h"
#include "tournaments/Tournaments.h"

namespace zr {

// CrashProtectFolder() + "TReg-" / "TRun-" + "P-" or "S-" + escaped GameID + ".dat".
std::string TourneyCrashFile(const std::string& type, const std::string& gameID, bool primary);

// Whether the player entered with the tournament's ticket (the entry record keeps either a
// flag or the ticket's name).
inline bool TicketEntrant(bool paidTicket) { return paidTicket; }
inline bool TicketEntrant(const std::string& paidTicket) { return !paidTicket.empty(); }

// Whether a player put money into the entry: not a ticket entrant, or a ticket entrant of a
// tournament that requires the ticket and does not fund it.
bool PaidMoneyEntry(bool paidTicket, bool ticketRequired, bool ticketFunded);

// The registration line's value: BuyIn+EntryFee when paid, else "0+0"; "|" + the ticket
// when the entry consumed it.
std::string CrashRegValue(const TTournament& t, bool paid, bool ticketUsed);

// The equal share of n players left: AbortShare of the first n prizes and their own bounties.
Currency CrashRunShare(const TTournament& t);

// The run list's lines from PlayerList. Caller holds the lock (either side).
TStringList CrashRunLines(const TTournament& t);

// Writes CrashRegList to the registration file, or removes it when the list is empty; only
// with CrashRecovery on.
void SaveCrashRegList(TTournament& t);
// Writes the run file from the players still in (write lock taken inside), or removes it
// when none is left; only with CrashRecovery on. Errors are logged; the run goes on.
void SaveCrashRunList(TTournament& t);
// Removes a list whatever the setting (the whole-list unregistration, an aborted payout).
void DeleteCrashRegList(TTournament& t);
void DeleteCrashRunList(TTournament& t);

}  // namespace zr
