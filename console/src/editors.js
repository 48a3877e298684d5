// Which editor a value gets, and the conversions between the value texts the server keeps
// and what the operator edits. Pure: the dialogs build their inputs from these answers.

// Row types of the account, ring-game and tournament editors.
const PROP_KINDS = {
  ptStr: "text", ptMemo: "memo", ptInt: "int", ptCur: "currency", ptPick: "pick", ptMix: "mix",
  ptDate: "date", ptRake: "rake", ptBlinds: "blinds", ptPayout: "payout", ptColor: "color",
  ptHash: "hash", ptFile: "file", ptAP: "profile",
};

export function propEditor(type) {
  return PROP_KINDS[type] || "text";
}

// Edit types of the system settings.
const SETTING_KINDS = {
  Bool: "bool", Color: "color", Currency: "currency", File: "file", Folder: "folder",
  Graphic: "graphic", Hash: "hash", Lookup: "lookup", Memo: "memo", None: "none",
  Pick: "pick", Text: "text",
};

export function settingEditor(type, { isList = false } = {}) {
  const kind = SETTING_KINDS[type] || "text";
  return kind === "memo" && isList ? "list" : kind;
}

export function splitPick(pick) {
  if (Array.isArray(pick)) return pick.map(String);
  return pick ? String(pick).split("|") : [];
}

// ---- value texts ---------------------------------------------------------------------

// Rake: up to nine amounts for 2..10 players; a shorter text repeats its last amount.
export function rakeToAmounts(text) {
  const parts = String(text ?? "").split(",").map((s) => s.trim()).filter((s, i, a) => s !== "" || i < a.length - 1);
  const out = [];
  for (let i = 0; i < 9; i++) out.push(parts.length ? (parts[Math.min(i, parts.length - 1)] || "0") : "0");
  return out;
}

export function amountsToRake(amounts) {
  const list = amounts.map((s) => String(s).trim() || "0");
  while (list.length > 1 && sameAmount(list[list.length - 1], list[list.length - 2])) list.pop();
  return list.join(",");
}

function sameAmount(a, b) {
  const x = Number(String(a).replace(/,/g, "")), y = Number(String(b).replace(/,/g, ""));
  return Number.isNaN(x) || Number.isNaN(y) ? a === b : x === y;
}

// Blinds: levels "small/big/ante" joined with ", "; one level a line in the editor.
export function blindsToLines(text) {
  return String(text ?? "").split(",").map((s) => s.trim()).filter(Boolean).join("\n");
}

export function linesToBlinds(text) {
  return String(text ?? "").split(/\r?\n/).map((s) => s.trim()).filter(Boolean).join(", ");
}

export function validBlinds(text) {
  if (!text) return false;
  return text.split(", ").every((lvl) => /^\d+\/\d+\/\d+$/.test(lvl));
}

// Payouts: ranges joined with "|"; one range a line in the editor.
export function payoutToLines(text) {
  return String(text ?? "").split("|").map((s) => s.trim()).filter(Boolean).join("\n");
}

export function linesToPayout(text) {
  return String(text ?? "").split(/\r?\n/).map((s) => s.trim()).filter(Boolean).join("|");
}

// Mixed games: a comma-separated subset of the pick list.
export function mixToSet(text) {
  return new Set(String(text ?? "").split(",").map((s) => s.trim()).filter(Boolean));
}

export function setToMix(set, pick) {
  const order = splitPick(pick);
  const chosen = [...set];
  chosen.sort((a, b) => order.indexOf(a) - order.indexOf(b));
  return chosen.join(",");
}

// List settings: one entry a line in the editor; stored with ", " or line breaks.
export function listToLines(text, commaSep) {
  const parts = commaSep ? String(text ?? "").split(",") : String(text ?? "").split(/\r?\n/);
  return parts.map((s) => s.trim()).filter(Boolean).join("\n");
}

export function linesToList(text, commaSep) {
  const parts = String(text ?? "").split(/\r?\n/).map((s) => s.trim()).filter(Boolean);
  return parts.join(commaSep ? ", " : "\r\n");
}

// ---- checks made before anything is sent ---------------------------------------------

export function checkValue(kind, value) {
  const v = String(value ?? "");
  switch (kind) {
    case "int":
      return /^\s*-?\d+\s*$/.test(v) ? "" : "Enter a whole number";
    case "currency":
      return /^\s*-?[\d,]*(\.\d{1,2})?\s*$/.test(v) && /\d/.test(v) ? "" : "Enter an amount such as 1,000.00";
    case "date":
      return /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/.test(v) ? "" : "Use the form YYYY-MM-DD HH:MM (0000-00-00 00:00 for none)";
    case "color":
      return v === "" || /^#[0-9A-Fa-f]{6}$/.test(v) ? "" : "Use the form #RRGGBB";
    case "blinds":
      return v === "" || validBlinds(v) ? "" : "Each level is small/big/ante in whole numbers";
    default:
      return "";
  }
}

// A date-time text "YYYY-MM-DD HH:MM" for the browser's datetime-local input and back.
export function dateToInput(text) {
  return /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/.test(text) && !text.startsWith("0000") ? text.replace(" ", "T") : "";
}

export function inputToDate(text) {
  return text ? String(text).slice(0, 16).replace("T", " ") : "0000-00-00 00:00";
}
