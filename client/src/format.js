// Number, money and time display in the player's chosen formats.

// Amounts arrive as JSON numbers (or numeric texts) with up to a few decimals. Shown with
// thousands grouped, two decimals when there is a fraction, "." or "," as the decimal mark
// (DecimalUSA "Yes" gives 1,234.50; "No" gives 1.234,50).
export function formatNumber(value, decimalUSA = true) {
  if (value === undefined || value === null || value === "") return "";
  let s = typeof value === "number" ? String(value) : String(value).trim();
  if (!/^-?\d+(\.\d+)?(e[-+]?\d+)?$/i.test(s)) return String(value);
  if (/e/i.test(s)) s = Number(s).toFixed(4).replace(/0+$/, "").replace(/\.$/, "");
  const negative = s.startsWith("-");
  if (negative) s = s.slice(1);
  let [whole, frac = ""] = s.split(".");
  whole = whole.replace(/^0+(?=\d)/, "");
  frac = frac.replace(/0+$/, "");
  if (frac.length === 1) frac += "0";
  const group = decimalUSA ? "," : ".";
  const mark = decimalUSA ? "." : ",";
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, group);
  const text = grouped + (frac ? mark + frac : "");
  return (negative && text !== "0" ? "-" : "") + text;
}

// Money in a currency mask such as "$%1%" ("%1%" alone means plain chips).
export function formatMoney(value, mask = "%1%", decimalUSA = true) {
  const n = formatNumber(value, decimalUSA);
  const m = mask && mask.includes("%1%") ? mask : "%1%";
  return m.replace("%1%", n);
}

// Reads a typed amount in either number format (the other mark groups thousands); NaN when
// it is not one. A sign is kept: the callers that take only positive amounts refuse it.
export function parseAmount(text, decimalUSA = true) {
  let s = String(text ?? "").trim().replace(/\s/g, "");
  if (decimalUSA) s = s.replace(/,/g, "");
  else s = s.replace(/\./g, "").replace(",", ".");
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(s)) return NaN;
  return Number(s);
}

// "2026-12-12 23:46:47" (UTC from the server) as local time, 12- or 24-hour.
export function formatUtcTime(text, twelveHour = false, withDate = false) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(String(text || ""));
  if (!m) return String(text || "");
  const d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0)));
  return formatClock(d, twelveHour, withDate);
}

export function formatClock(d, twelveHour = false, withDate = false) {
  const pad = (n) => String(n).padStart(2, "0");
  let h = d.getHours();
  let suffix = "";
  if (twelveHour) {
    suffix = h < 12 ? " am" : " pm";
    h = h % 12 || 12;
  }
  const time = (twelveHour ? String(h) : pad(h)) + ":" + pad(d.getMinutes()) + suffix;
  if (!withDate) return time;
  return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) + " " + time;
}
