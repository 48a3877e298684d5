// Amounts as the table shows them: whole amounts without decimals, others with two; the
// player's setting picks "." or "," as the decimal mark, the other one between thousands.

export function formatAmount(value, usa = true) {
  const v = Number(value);
  if (!Number.isFinite(v)) return "0";
  const negative = v < 0;
  const centsTotal = Math.round(Math.abs(v) * 100);
  const whole = Math.floor(centsTotal / 100);
  const cents = centsTotal % 100;
  const group = usa ? "," : ".";
  const mark = usa ? "." : ",";
  const digits = String(whole).replace(/\B(?=(\d{3})+(?!\d))/g, group);
  const text = cents ? digits + mark + String(cents).padStart(2, "0") : digits;
  return negative ? "-" + text : text;
}

// Amounts go to the server as plain numbers.
export function wireAmount(value) {
  const v = Math.round(Number(value) * 100) / 100;
  return Number.isInteger(v) ? String(v) : v.toFixed(2);
}
