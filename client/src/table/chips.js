// Chip stacks from the chip sheet: 20 chips of 40 x 40 px, from the smallest value to the
// largest. The values below give each frame its worth; an amount is drawn greedily from the
// largest chip down, at most a few columns high.

export const kChipValues = [
  0.01, 0.05, 0.25, 1, 5, 25, 100, 500, 1000, 5000, 25000, 100000, 500000, 1e6, 5e6,
  25e6, 1e8, 5e8, 1e9, 5e9,
];

// Frames of the chips that make up an amount, largest first, grouped into columns of the
// same chip (at most `maxColumns` columns of at most `maxHeight` chips).
export function chipColumns(amount, maxColumns = 3, maxHeight = 8) {
  let left = Math.round(Number(amount) * 100);
  const columns = [];
  if (!(left > 0)) return columns;
  for (let f = kChipValues.length - 1; f >= 0 && columns.length < maxColumns; --f) {
    const value = Math.round(kChipValues[f] * 100);
    const count = Math.floor(left / value);
    if (count <= 0) continue;
    left -= count * value;
    columns.push({ frame: f, count: Math.min(count, maxHeight) });
  }
  if (!columns.length) columns.push({ frame: 0, count: 1 });
  return columns;
}
