// The login proof. The server keeps "salt-SHA256(SHA256(password + salt))"; the console
// answers a login with SHA256(password + salt) for the stored salt, which only someone who
// knows the password can make, and hands over the next stored text under a fresh salt, so a
// recorded login is worth nothing.
// The digest is the player client's (Debian's libjs-cryptojs, put in front of the bundle),
// which needs no browser digest API, absent on pages served over plain HTTP.
import { sha256Hex } from "../../client/src/crypto.js";

export function randomSalt(random = defaultRandom) {
  const words = random(1);
  return (words[0] >>> 0).toString(16).toUpperCase().padStart(8, "0");
}

function defaultRandom(n) {
  const a = new Uint32Array(n);
  globalThis.crypto.getRandomValues(a);
  return a;
}

export function loginProof(password, salt) {
  return sha256Hex(password + salt);
}

export function storedHash(password, salt) {
  return salt + "-" + sha256Hex(sha256Hex(password + salt));
}

export function isStoredHash(text) {
  return /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{64}$/.test(text);
}

// The AdminLogin packet that answers an AdminLoginSalt.
export function loginPacket(user, password, salt, random) {
  return {
    Command: "AdminLogin",
    UserName: user,
    Hash: loginProof(password, salt),
    NextHash: storedHash(password, randomSalt(random)),
  };
}
