#pragma once
// Per-player data kept outside the account record: account transactions, the notes players
// write about each other, and each player's client settings, all in PlayerData.db.
#include <string>
#include <string_view>

namespace zr {

// The keyless scrambling of stored notes (players' clients and the API rely on this form):
// each UTF-8 byte XOR its 1-based position mod 256, then base64 with CR LF after every
// 76 characters. Empty in, empty out. Undecodable text gives an empty note.
std::string NoteEncrypt(std::string_view note);
std::string NoteDecrypt(std::string_view enote);

}  // namespace zr
