// Entry of the table side for the rest of the client: `attachTables(client)` makes the
// table manager over the client's connection and state. The client hands every packet to
// `handle` first; it answers true for the packets of a table window.
//
// client: send(fields) sends a request; me() the logged-in player ("" for a visitor);
// seed() the login secret that unmasks hole cards; text(key) a client text of the
// session's language (undefined when unknown); settings() the player's display settings
// (pset merged with the stored ones); saveSettings(changes) stores changed settings;
// digest(text) optional SHA-256 hex of a text (the client's own by default); container the element to draw in;
// playSound(name) optional, the room's sounds by default; openProfile(player) optional, the
// client's player profile by default; onChipsAdded() optional, called when chips are added
// to the player's own stack at a table; onTourneyTable() optional, called when the server
// opens a tournament table's window; onHandEnd() optional, called once when a hand the
// player was dealt into ends; onLobbyShown() optional, called when the lobby comes back
// into view.
import { TableManager } from "./manager.js";
import { makeText } from "./texts.js";
import { playSound } from "../sounds.js";
import { app } from "../app.js";
import { sha256Hex } from "../crypto.js";

export function attachTables(client) {
  const text = makeText(client.text);
  const manager = new TableManager({
    send: client.send,
    text,
    me: client.me,
    seed: client.seed,
    digest: client.digest || sha256Hex,
    settings: client.settings,
    saveSettings: client.saveSettings,
    container: client.container,
    playSound: client.playSound || playSound,
    openProfile: client.openProfile || ((player) => app.emit("profile", { Player: player })),
    onChipsAdded: client.onChipsAdded,
    onTourneyTable: client.onTourneyTable,
    onHandEnd: client.onHandEnd,
    onLobbyShown: client.onLobbyShown,
  });
  return manager;
}
