// SHA-256 as 64 upper-case hexadecimal digits of the UTF-8 bytes of a text, the server's
// form. The hash comes from Debian's libjs-cryptojs, which the build puts in front of the
// bundle as the global CryptoJS (tests load the same file).
export function sha256Hex(text) {
  const lib = globalThis.CryptoJS;
  if (!lib || !lib.SHA256) throw new Error("SHA-256 library missing");
  return lib.SHA256(String(text)).toString().toUpperCase();
}

// Random hexadecimal digits (upper case) from the browser's random source.
export function randomHex(bytes) {
  const b = new Uint8Array(bytes);
  globalThis.crypto.getRandomValues(b);
  let out = "";
  for (const x of b) out += x.toString(16).padStart(2, "0");
  return out.toUpperCase();
}
