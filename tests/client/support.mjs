// Loads Debian's libjs-cryptojs SHA-256 as the page does (a global CryptoJS) so the client's
// modules run under Node.
import fs from "node:fs";
import vm from "node:vm";
import { createHash } from "node:crypto";

const file = "/usr/share/javascript/cryptojs/rollups/sha256.js";
if (!globalThis.CryptoJS) vm.runInThisContext(fs.readFileSync(file, "utf8") + "\nglobalThis.CryptoJS = CryptoJS;", { filename: file });

// The server's SHA256Hex: SHA-256 of the UTF-8 bytes, upper-case hexadecimal.
export function serverSha256Hex(text) {
  return createHash("sha256").update(text, "utf8").digest("hex").toUpperCase();
}
