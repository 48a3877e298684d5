// Names of packed hand values for the hand helper. A high value is category * 2^20 plus five
// 4-bit ranks (2..14, the ace of a wheel written 1); a low value holds five 4-bit ranks
// (1 the ace), 0 when there is no low.

const kNames = ["", "Ace", "Deuce", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Jack", "Queen", "King", "Ace"];
const kPlurals = ["", "Aces", "Deuces", "Threes", "Fours", "Fives", "Sixes", "Sevens", "Eights", "Nines", "Tens", "Jacks", "Queens", "Kings", "Aces"];
const kLetters = ["", "A", "2", "3", "4", "5", "6", "7", "8", "9", "T", "J", "Q", "K", "A"];

function ranks(value) {
  return [16, 12, 8, 4, 0].map((shift) => (value >> shift) & 15);
}

export function handValueText(value, sixPlus, text) {
  const v = Number(value) >>> 0;
  const category = v >> 20;
  const r = ranks(v);
  const name = (rank) => text("Cards" + kNames[rank === 1 ? 14 : rank]);
  const plural = (rank) => text("Cards" + kPlurals[rank === 1 ? 14 : rank]);
  const letters = (list) => list.map((x) => kLetters[x]).join("");
  const low = (rank) => (sixPlus && rank === 5 ? 14 : rank);
  if (v === 0x9edcba) return text("HandRoyalFlush");
  const flush = sixPlus ? 7 : 6;
  const full = sixPlus ? 6 : 7;
  switch (category) {
    case 9: return text("HandStraightFlushLong", name(low(r[4])), name(r[0]));
    case 8: return text("HandFourOfAKindLong", plural(r[0]), letters([r[4]]));
    case 5: return text("HandStraightLong", name(low(r[4])), name(r[0]));
    case 4: return text("HandThreeOfAKindLong", plural(r[0]), letters([r[3], r[4]]));
    case 3: return text("HandTwoPairLong", plural(r[0]), plural(r[2]), letters([r[4]]));
    case 2: return r[2] ? text("HandPairLong", plural(r[0]), letters([r[2], r[3], r[4]])) : text("HandPairShort", plural(r[0]));
    case 1: return r[1] ? text("HandHighCardLong", name(r[0]), letters([r[1], r[2], r[3], r[4]])) : text("HandHighCardShort", name(r[0]));
    default:
      if (category === full) return text("HandFullHouseLong", plural(r[0]), plural(r[3]));
      if (category === flush) return text("HandFlushLong", name(r[0]), letters([r[1], r[2], r[3], r[4]]));
      return "";
  }
}

export function lowValueText(value) {
  const v = Number(value) >>> 0;
  if (!v || v === 0xffffff) return "";
  return ranks(v).filter((x) => x >= 1 && x <= 13).map((x) => kLetters[x]).join("");
}

// The hand helper's line: "You have ..." or, in a split game with a low, "Hi: ... Lo: ...".
export function helperText(helper, razz, text) {
  if (!helper) return "";
  if (razz) {
    const lo = lowValueText(helper.low);
    return lo ? text("HandHelper", lo) : "";
  }
  const high = helper.high ? handValueText(helper.high, helper.sixPlus, text) : "";
  const lo = lowValueText(helper.low);
  if (lo && high) return text("HandHelperHiLo", high, lo);
  return high ? text("HandHelper", high) : "";
}
