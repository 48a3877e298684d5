// The room's sounds (beep, bet, card, check, login, pot), each served as Ogg Vorbis and MP3.
// A sound plays when the player's settings allow it (Sound<Name> not "No") at the chosen
// volume (SoundVolume 0..100).
import { app } from "./app.js";

export const kSounds = ["beep", "bet", "card", "check", "login", "pot"];
const cache = new Map();
let format = null;

function extension() {
  if (format === null) {
    const a = typeof Audio === "function" ? new Audio() : null;
    format = a && a.canPlayType && a.canPlayType("audio/ogg") ? "ogg" : "mp3";
  }
  return format;
}

export function soundEnabled(name) {
  const key = "Sound" + name.charAt(0).toUpperCase() + name.slice(1);
  return String(app.setting(key) || "Yes").toLowerCase() !== "no";
}

export function soundVolume() {
  const v = Number(app.setting("SoundVolume"));
  return Number.isFinite(v) && app.setting("SoundVolume") !== "" ? Math.max(0, Math.min(100, v)) : 70;
}

export function playSound(name, { force = false } = {}) {
  if (!kSounds.includes(name) || (!force && !soundEnabled(name))) return;
  try {
    const crc = app.session?.AudioCrc ? "&Crc=" + app.session.AudioCrc : "";
    let a = cache.get(name);
    if (!a) {
      a = new Audio("Sound?Name=" + name + "." + extension() + crc);
      cache.set(name, a);
    }
    a.volume = soundVolume() / 100;
    a.currentTime = 0;
    const p = a.play();
    if (p && p.catch) p.catch(() => {});
  } catch {
    // no audio here
  }
}
