import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import "../client/support.mjs";
import { sha256Hex } from "../../client/src/crypto.js";
import { loginProof, storedHash, randomSalt, loginPacket, isStoredHash } from "../../console/src/proof.js";

const nodeHex = (t) => createHash("sha256").update(t, "utf8").digest("hex").toUpperCase();

test("SHA-256 matches the published vectors and the platform digest", () => {
  const vectors = [
    ["", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"],
    ["abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"],
    ["abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"],
  ];
  for (const [text, hex] of vectors) assert.equal(sha256Hex(text), hex, JSON.stringify(text));
  // Block edges (55/56/63/64/65 bytes) and multi-byte UTF-8 are where a hand-written digest breaks.
  const texts = [55, 56, 57, 63, 64, 65, 119, 120, 1000].map((n) => "x".repeat(n));
  texts.push("päßwörd€", "пароль", "密码🔑", "a\u0000b");
  for (const t of texts) assert.equal(sha256Hex(t), nodeHex(t), JSON.stringify(t.slice(0, 12)) + " length " + t.length);
});

test("the login proof opens the stored hash and the next hash is a valid stored text", () => {
  const cases = [["secret", "1A2B3C4D"], ["p@ss w0rd", "00000000"], ["Grüße", "abcdef01"], ["", "FFFFFFFF"]];
  for (const [password, salt] of cases) {
    const stored = storedHash(password, salt);
    assert.ok(isStoredHash(stored), stored);
    const [s, hash] = stored.split("-");
    assert.equal(s, salt, "the salt stays as given");
    // What the server checks: SHA256Hex(Hash) equals the stored hash part.
    assert.equal(sha256Hex(loginProof(password, salt)), hash);
    assert.equal(loginProof(password, salt), nodeHex(password + salt));
    assert.notEqual(sha256Hex(loginProof(password + "x", salt)), hash, "a wrong password fails");
  }
});

test("login packet: proof for the server's salt, next hash under a fresh salt", () => {
  const p = loginPacket("Administrator", "secret", "0BADF00D", () => new Uint32Array([42]));
  assert.equal(p.Command, "AdminLogin");
  assert.equal(p.UserName, "Administrator");
  assert.equal(p.Hash, nodeHex("secret0BADF00D"));
  assert.equal(p.NextHash, "0000002A-" + nodeHex(nodeHex("secret0000002A")));
  assert.equal(p.NextHash.length, 73);
});

test("random salts are eight upper-case hex digits", () => {
  for (const w of [0, 1, 0xffffffff, 0x80000000]) assert.match(randomSalt(() => new Uint32Array([w])), /^[0-9A-F]{8}$/);
  const seen = new Set(Array.from({ length: 50 }, () => randomSalt()));
  assert.ok(seen.size > 45, "salts from the platform's random source differ");
});
