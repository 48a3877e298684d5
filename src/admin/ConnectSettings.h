#pragma once
// The player-connection grid's twelve columns: caption, rights key and whether the value
// is a number. The rights editor offers the same keys (accounts/AdminRights.h).
namespace zr {

extern const char* const kConnCaptions[12];
extern const char* const kConnKeys[12];
extern const bool kConnNumeric[12];

}  // namespace zr
