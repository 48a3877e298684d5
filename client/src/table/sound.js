// Table sounds: the six built-in effects, served as Ogg Vorbis or MP3 ("Sound?Name=bet.ogg"),
// whichever the browser plays. Each effect can be switched off and the volume set; the
// choices live in the browser's local storage.

export const kSounds = ["beep", "bet", "card", "check", "pot", "login"];
const kStoreKey = "zrSounds";

export function loadSoundSettings(storage) {
  const settings = { volume: 0.7 };
  for (const s of kSounds) settings[s] = true;
  try {
    const saved = JSON.parse(storage.getItem(kStoreKey) || "{}");
    for (const key of Object.keys(settings)) if (key in saved) settings[key] = saved[key];
  } catch (e) {
    // a damaged entry leaves the defaults
  }
  return settings;
}

export function saveSoundSettings(storage, settings) {
  try {
    storage.setItem(kStoreKey, JSON.stringify(settings));
  } catch (e) {
    // storage full or forbidden: the choice lasts for this page only
  }
}

export class SoundPlayer {
  constructor(storage) {
    this.storage = storage;
    this.settings = loadSoundSettings(storage);
    this.cache = {};
    this.ext = "";
  }

  extension() {
    if (this.ext) return this.ext;
    let ext = "mp3";
    try {
      const probe = document.createElement("audio");
      if (probe.canPlayType && probe.canPlayType('audio/ogg; codecs="vorbis"')) ext = "ogg";
    } catch (e) {
      // no audio element: nothing will play anyway
    }
    this.ext = ext;
    return ext;
  }

  play(name) {
    if (!kSounds.includes(name) || !this.settings[name] || !(this.settings.volume > 0)) return;
    try {
      let audio = this.cache[name];
      if (!audio) {
        audio = new Audio("Sound?Name=" + name + "." + this.extension());
        this.cache[name] = audio;
      }
      audio.volume = Math.min(Math.max(this.settings.volume, 0), 1);
      audio.currentTime = 0;
      const played = audio.play();
      if (played && played.catch) played.catch(() => {});
    } catch (e) {
      // a browser that refuses to play before a click stays silent
    }
  }

  save() {
    saveSoundSettings(this.storage, this.settings);
  }
}
