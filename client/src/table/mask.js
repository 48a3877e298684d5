// Undoing the masks of the hole cards ("ECards") and the hand helper ("HandHelper"): each
// value was combined by exclusive or with bytes of SHA-256(seed + salt), where the seed is
// the secret of the login. `digestHex` answers the SHA-256 of a text as hexadecimal digits
// (it may answer a promise).

function keyByte(digest, i) {
  return parseInt(digest.substr(2 * i, 2), 16);
}

export async function unmaskCards(packet, seed, digestHex) {
  const digest = String(await digestHex(seed + packet.Salt));
  const out = Object.assign({}, packet);
  for (let i = 0; i < 6; ++i) {
    const name = "Card" + (i + 1);
    const masked = parseInt(packet[name], 16);
    const card = Number.isInteger(masked) ? masked ^ keyByte(digest, i) : 0;
    out[name] = card >= 0 && card <= 53 ? card : 0;
  }
  return out;
}

async function unmaskRank(text, salt, seed, digestHex) {
  const digest = String(await digestHex(seed + salt));
  const key = parseInt(digest.substr(0, 8), 16) >>> 0;
  const masked = parseInt(text, 16) >>> 0;
  return (masked ^ key) >>> 0;
}

export async function unmaskHelper(packet, seed, digestHex) {
  const out = Object.assign({}, packet);
  out.HRank = await unmaskRank(packet.HRank, packet.HSalt, seed, digestHex);
  out.LRank = await unmaskRank(packet.LRank, packet.LSalt, seed, digestHex);
  return out;
}
