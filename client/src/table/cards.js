// Card numbers as the server sends them: 1..52 rank by rank from the deuce (clubs,
// diamonds, hearts, spades within a rank), 53 a face-down card, 0 no card. The card sheets
// hold one frame per card number (frame k - 1), the back as frame 52.

export const kNoCard = 0;
export const kCardBack = 53;
export const kCardWidth = 80;
export const kCardHeight = 112;

const kRankLetters = "23456789TJQKA";
const kSuitLetters = "cdhs";

export function isFaceUp(card) {
  return Number.isInteger(card) && card >= 1 && card <= 52;
}

export function cardRank(card) {
  return isFaceUp(card) ? Math.floor((card - 1) / 4) + 2 : 0;
}

export function cardSuit(card) {
  return isFaceUp(card) ? kSuitLetters[(card - 1) % 4] : "";
}

// "Ah", "Tc"; "??" for a face-down card, "" for no card.
export function cardText(card) {
  if (card === kCardBack) return "??";
  if (!isFaceUp(card)) return "";
  return kRankLetters[cardRank(card) - 2] + cardSuit(card);
}

export function cardFromText(text) {
  if (text === "??") return kCardBack;
  const rank = kRankLetters.indexOf(String(text).charAt(0).toUpperCase());
  const suit = kSuitLetters.indexOf(String(text).charAt(1).toLowerCase());
  if (rank < 0 || suit < 0) return kNoCard;
  return rank * 4 + suit + 1;
}

// Horizontal offset of a card's frame on a sheet drawn `width` pixels per card.
export function sheetOffset(card, width = kCardWidth) {
  const frame = isFaceUp(card) ? card - 1 : 52;
  return -frame * width;
}

// The width on a stage drawn at `scale` of a card whose rank can be read: the smallest rank
// glyph ("10") is 0.22 of a card's height and must be drawn at least 9 px tall (a little
// more, for rounding).
export function readableCardWidth(scale) {
  return Math.ceil((9.2 / 0.22 / Math.max(scale, 0.05)) * (kCardWidth / kCardHeight));
}

// Card numbers arrive as JSON numbers or, inside arrays of empty seats, as "".
export function toCard(value) {
  const n = typeof value === "number" ? value : parseInt(value, 10);
  return Number.isInteger(n) && n >= 0 && n <= 53 ? n : kNoCard;
}
