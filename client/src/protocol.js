// The packet protocol shared by the lobby and the table windows: one flat JSON object per
// WebSocket text frame, requests named by "Response", replies by "Command".
import { sha256Hex, randomHex } from "./crypto.js";

export const kClientVersion = "7.29";

// Packet numbers: the first request of a session is 1 and every later one is higher, also
// across reconnects (the server drops a request whose number is not above the last).
export class PacketCounter {
  constructor() {
    this.last = 0;
  }
  next() {
    this.last += 1;
    return this.last;
  }
  reset() {
    this.last = 0;
  }
}

// The request text: every value is sent as a string, PNum and the session ID added.
export function buildRequest(response, fields, pnum, sessionId) {
  const out = { Response: response };
  for (const [k, v] of Object.entries(fields || {})) {
    if (v === undefined || v === null) continue;
    out[k] = typeof v === "boolean" ? (v ? "Yes" : "No") : String(v);
  }
  out.PNum = String(pnum);
  if (sessionId) out.ID = sessionId;
  return JSON.stringify(out);
}

// A received frame as an object, or null for anything that is not one JSON object with a
// Command.
export function parsePacket(text) {
  let p;
  try {
    p = JSON.parse(text);
  } catch {
    return null;
  }
  if (!p || typeof p !== "object" || Array.isArray(p) || typeof p.Command !== "string") return null;
  return p;
}

export function isYes(v) {
  return v === true || (typeof v === "string" && v.toLowerCase() === "yes");
}

// ---- password proofs ----------------------------------------------------------------

// The stored form of a password: salt "-" SHA256(SHA256(password + salt)).
export function passwordHash(password, salt = randomHex(4)) {
  return salt + "-" + sha256Hex(sha256Hex(password + salt));
}

// The two values of a password login, given the salt the server sent in "LoginSalt":
// Hash proves the password (its SHA-256 is the stored hash), NextHash replaces the stored
// value so the proof is useless next time.
export function loginProof(password, salt, nextSalt = randomHex(4)) {
  return { Hash: sha256Hex(password + salt), NextHash: passwordHash(password, nextSalt) };
}

// Proof for a reconnect of a logged-in session: SHA256(seed + session ID).
export function reconnectProof(seed, sessionId) {
  return sha256Hex(seed + sessionId);
}

// ---- column lists ---------------------------------------------------------------------

// Lobby lists come as parallel arrays, one per column. Rows are objects keyed by column.
export function rowsFromColumns(packet, columns) {
  const n = Math.max(0, ...columns.map((c) => (Array.isArray(packet[c]) ? packet[c].length : 0)));
  const rows = [];
  for (let i = 0; i < n; i++) {
    const row = {};
    for (const c of columns) row[c] = Array.isArray(packet[c]) ? packet[c][i] : undefined;
    rows.push(row);
  }
  return rows;
}

// Merges a list packet into the current rows (keyed by `key`): Clear "Yes" replaces the
// list, otherwise the named rows are updated in place or appended.
export function mergeList(current, packet, columns, key = "ID") {
  const incoming = rowsFromColumns(packet, columns);
  if (isYes(packet.Clear)) return incoming;
  const out = current.slice();
  for (const row of incoming) {
    const at = out.findIndex((r) => String(r[key]).toLowerCase() === String(row[key]).toLowerCase());
    if (at >= 0) out[at] = row;
    else out.push(row);
  }
  return out;
}

export const kRingColumns = ["ID", "Game", "GameIndex", "Primary", "Seats", "StartCode", "StakesLo",
  "StakesHi", "Ante", "BuyinMin", "BuyinMax", "Players", "Waiting", "Password", "VisPerm"];
export const kTournamentColumns = ["ID", "SnG", "Shootout", "Game", "GameIndex", "Primary", "Buyin",
  "EntryFee", "Ticket", "Rebuy", "Reentry", "TS", "PreReg", "Reg", "Max", "Starts", "StartMin",
  "StartTime", "StartCode", "Running", "Tables", "Password", "VisPerm"];
export const kLoginColumns = ["Player", "RealName", "Location", "Login"];

// Who is online: Clear "Yes" is the whole list; otherwise Remove names leave and the arrays
// add (or refresh) players.
export function mergeLogins(current, packet) {
  if (isYes(packet.Clear)) return rowsFromColumns(packet, kLoginColumns);
  const gone = new Set((packet.Remove || []).map((n) => String(n).toLowerCase()));
  let out = current.filter((r) => !gone.has(String(r.Player).toLowerCase()));
  for (const row of rowsFromColumns(packet, kLoginColumns)) {
    out = out.filter((r) => String(r.Player).toLowerCase() !== String(row.Player).toLowerCase());
    out.push(row);
  }
  return out;
}

// Sorts rows by a column: numbers numerically, texts without regard to case.
export function sortRows(rows, column, descending = false) {
  const val = (r) => r[column];
  const sorted = rows.slice().sort((a, b) => {
    const x = val(a), y = val(b);
    let c;
    if (typeof x === "number" && typeof y === "number") c = x - y;
    else c = String(x ?? "").localeCompare(String(y ?? ""), undefined, { sensitivity: "base", numeric: true });
    return c;
  });
  if (descending) sorted.reverse();
  return sorted;
}
