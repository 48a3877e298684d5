#pragma once
// Pieces of the ring table packet kept between rebuilds (RingPackets.cpp). The packet is
// rebuilt before every "Table" send and every pause of a hand, about twenty times a hand,
// while names, avatars and most stacks change far less often: each piece keeps the value
// it was made from and is made again only when that value differs, so a piece can never
// show an older value than the seat holds.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/Json.h"
#include "foundation/Money.h"
#include "foundation/Types.h"

namespace zr {

// Appends the decimal digits of v (IntToStr's text) without a temporary string.
inline void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// The decimal digits of v held on the stack, for a number written into several places.
class TIntText {
 public:
  explicit TIntText(int64_t v)
      : size_(static_cast<size_t>(std::to_chars(buf_, buf_ + sizeof buf_, v).ptr - buf_)) {}
  operator std::string_view() const { return {buf_, size_}; }  // NOLINT: used as a text

 private:
  char buf_[24];
  size_t size_;
};

// A text as a JSON string.
class TJsonTextMemo {
 public:
  const std::string& Of(std::string_view text) {
    if (!made_ || text != source_) {
      source_.assign(text);
      json_.clear();
      AppendJSONString(json_, text);
      made_ = true;
    }
    return json_;
  }
  const std::string& Text() const { return json_; }

 private:
  bool made_ = false;
  std::string source_, json_;
};

// An amount as FormatAmount writes it.
class TAmountMemo {
 public:
  const std::string& Of(Currency amount) {
    if (!made_ || amount != source_) {
      source_ = amount;
      text_ = FormatAmount(amount);
      made_ = true;
    }
    return text_;
  }

 private:
  bool made_ = false;
  Currency source_ = 0;
  std::string text_;
};

// Writes into a buffer the caller sized for everything written (no bounds checks).
class TPacketWriter {
 public:
  explicit TPacketWriter(char* at) : p_(at) {}
  void Put(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  void Put(char c) { *p_++ = c; }
  void Int(int64_t v) { p_ = std::to_chars(p_, p_ + 24, v).ptr; }
  char* At() const { return p_; }

 private:
  char* p_;
};

// What a seat shows that rarely changes: the lines "Avatar" to "Location" are made again
// only when one of these differs from the seat.
struct TSeatLook {
  bool Empty = true;
  int32_t Avatar = 0;
  std::string AvatarCrc, Player, Title, Level, Custom, RealName, Gender, Location;
};

struct TSeatPacketPieces {
  TSeatLook Look;
  TAmountMemo Chips, Bet;
};

// What the lines after "Game" show besides the look lines and the cards, taken from the
// table at each rebuild. Most rebuilds are never read (one at every pause of a hand, a
// "Table" send every few), so the text is written from these values when it is first read.
struct TTableShown {
  struct TSeat {
    bool Empty = true;
    int64_t Action = 0, Time = 0;
    int64_t Away = -1;  // whole minutes sitting out, -1 when not
    Currency Chips = 0, Bet = 0;
  };
  bool Password = false, Straddle = false, RunItTwice = false;
  int64_t Seats = 0, Dealer = 0, Special = 0, Turn = 0;
  int N = 0;                        // seats shown
  std::array<TSeat, 11> Seat;       // [1..10]
  std::array<Currency, 10> Pots{};  // [1..9]
  std::array<std::array<int32_t, 5>, 2> Board{};
};

// Under the write side of the table's lock: the table thread (or, on a closed table, the
// caller holding it) takes the values, and whoever reads the text first writes it.
struct TTablePacketPieces {
  std::array<TSeatPacketPieces, 11> Seats;  // [1..10]
  int LookSeats = -1;                       // the seat count the look lines were made for
  std::string LookLines;                    // "Avatar=[...]\r\n" ... "Location=[...]\r\n"
  // What seats 1..CardSeats show in the lines "Twice" to "Card7" (8 values a seat: the
  // run-it-twice mark, -1 for an empty seat, then the seven cards as shown), and the lines.
  static constexpr size_t kCardKeySize = 11 * 8;
  std::array<int32_t, kCardKeySize> CardKey{};
  int CardSeats = -1;
  std::string CardLines;
  std::array<TAmountMemo, 10> Pots;  // [1..9]
  TAmountMemo Total;
  TJsonTextMemo Game;
  std::string Buffer;  // the text being written, sized for the largest packet
  TTableShown Shown;
  std::array<int32_t, kCardKeySize> ShownCards{};  // the card key Shown was taken with
  bool Stale = false;                              // Shown holds values the text does not show yet
};

}  // namespace zr
