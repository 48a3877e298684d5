// The table windows of the client: opens one per table the server opens ("OpenTable"),
// routes each table packet to its window, and arranges the windows: tiled or cascaded
// over the lobby on a large screen, one at a time with a tab strip on a phone.
import { TableWindow } from "./view.js";

// Packets that belong to a table window when they name a table.
export const kTableCommands = new Set([
  "OpenTable", "Table", "TableBanners", "TableMessage", "TableHeader", "TableGame", "TableImage",
  "TableCapBanner", "Straddle", "StraddleLive", "SuspendChat", "RunItTwice", "Rules6Holdem",
  "Dealer", "SpecialSeat", "Reserve", "Deal", "ECards", "HandHelper", "Cards", "FoldCards",
  "Street", "PreFlop", "Flop", "Turn", "River", "HotSeat", "TimeLeft", "Bet", "Total",
  "ActionChips", "BetCollection", "PotRake", "PotAward", "Buttons", "Clear", "NextMove",
  "SitOut", "Invite", "MixedChoice", "History", "Chat", "Replay", "LevelTimer", "EndBreak",
  "ICMChop", "ICMChopCalc", "MessageAddon", "PlayerStats", "BadPassword", "TableInfo", "Message",
]);

export function tableKey(type, table) {
  return (type === "R" ? "R" : "T") + table;
}

// Whether a packet goes to a table window rather than to the lobby. Table information asked
// from the lobby, lobby messages and table messages of a table not open stay with the lobby.
export function isTablePacket(packet, isOpen) {
  if (!packet || !kTableCommands.has(packet.Command)) return false;
  if (packet.Command === "OpenTable") return true;
  if (!packet.Table) return false;
  if (packet.Command === "TableInfo" && packet.Target !== "Table") return false;
  if (packet.Command === "BadPassword" && packet.Local !== "Yes" && !isOpen(packet)) return true;
  return isOpen(packet);
}

export class TableManager {
  // ctx: as TableWindow's (send, text, me, seed, digest, settings, saveSettings), plus
  // container: the element the windows live in.
  constructor(ctx) {
    this.ctx = ctx;
    this.windows = new Map();
    this.order = [];
    this.active = "";
    this.mode = "tile";
    let storage = null;
    try {
      storage = window.localStorage;
    } catch (e) {
      storage = null;
    }
    const memory = {};
    this.storage = storage || { getItem: (k) => memory[k] || null, setItem: (k, v) => (memory[k] = v) };
    this.animations = this.storage.getItem("zrAnimations") !== "No";
    this.area = document.createElement("div");
    this.area.className = "zt zt-area";
    this.strip = document.createElement("div");
    this.strip.className = "zt-strip";
    this.area.appendChild(this.strip);
    this.lobbyTab = document.createElement("button");
    this.lobbyTab.type = "button";
    this.lobbyTab.className = "zt-striptab zt-lobbytab";
    this.lobbyTab.textContent = ctx.text("LobbyCaptionTitle");
    this.lobbyTab.addEventListener("click", () => (this.lobbyShown ? this.showTables() : this.showLobby()));
    this.strip.appendChild(this.lobbyTab);
    this.lobbyShown = false;
    // Tile or cascade (desktop); the table tabs follow.
    this.arrangeBox = document.createElement("span");
    this.arrangeBox.className = "zt-arrange";
    for (const [mode, key] of [["tile", "ArrangeTile"], ["cascade", "ArrangeCascade"]]) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "zt-arrangebtn";
      b.setAttribute("data-arrange", mode);
      b.textContent = ctx.text(key);
      b.title = ctx.text("ArrangeTitle");
      b.addEventListener("click", () => this.setMode(mode));
      this.arrangeBox.appendChild(b);
    }
    this.strip.appendChild(this.arrangeBox);
    (ctx.container || document.body).appendChild(this.area);
    this.onResize = () => this.arrange();
    window.addEventListener("resize", this.onResize);
    // The keyboard acts on the table in front, wherever the focus is (typing in a text box
    // is left alone).
    document.addEventListener("keydown", (e) => {
      if (!this.windows.size || this.lobbyShown) return;
      const t = e.target;
      if (t && (t.tagName === "TEXTAREA" || (t.tagName === "INPUT" && t.type !== "checkbox" && t.type !== "range" && t.type !== "radio"))) return;
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const win = this.windows.get(this.active);
      if (win && !win.dialogs.current) win.onKey(e);
    });
    this.updateArea();
  }

  isOpen(packet) {
    return this.windows.has(tableKey(packet.Type, packet.Table));
  }

  // Answers whether the packet was a table's; the lobby handles the others.
  handle(packet) {
    if (packet && packet.Command === "RefreshTables") {
      // Back after a lost connection: what happened meanwhile was not sent, so every open
      // table is asked for again in full. The lobby sees the packet too.
      for (const win of this.windows.values()) this.ctx.send({ Response: "OpenTable", Table: win.table, Type: win.type, Password: win.password || "" });
      return false;
    }
    if (!isTablePacket(packet, (p) => this.isOpen(p))) return false;
    let win = this.windows.get(tableKey(packet.Type, packet.Table));
    if (!win && packet.Command === "BadPassword") {
      // Opening a private table from the lobby: ask for the password there.
      const probe = this.openWindow(packet.Table, packet.Type);
      probe.handle(packet);
      return true;
    }
    if (!win) {
      win = this.openWindow(packet.Table, packet.Type);
      if (packet.Type !== "R" && this.ctx.onTourneyTable) this.ctx.onTourneyTable(win);
    }
    win.handle(packet);
    if (packet.Command === "OpenTable") this.focus(win);
    return true;
  }

  // The lobby asks to watch or join a table.
  open(table, type, password) {
    const win = this.windows.get(tableKey(type, table));
    if (win) this.focus(win);
    // A private table's password serves again when the player asks for a seat there.
    this.passwords = this.passwords || {};
    if (password) this.passwords[tableKey(type, table)] = password;
    if (win && password) win.password = password;
    this.ctx.send({ Response: "OpenTable", Table: table, Type: type, Password: password || "" });
  }

  openWindow(table, type) {
    const key = tableKey(type, table);
    const self = this;
    const win = new TableWindow(table, type, Object.assign({}, this.ctx, {
      storage: this.storage,
      settings: () => Object.assign({ Animations: this.animations ? "Yes" : "No" }, this.ctx.settings ? this.ctx.settings() : {}),
      setAnimations: (on) => {
        this.animations = on;
        this.storage.setItem("zrAnimations", on ? "Yes" : "No");
        for (const w of this.windows.values()) w.animations = on;
      },
      onClose: (w) => self.removeWindow(w),
      onFocus: (w) => self.focus(w),
      onTurn: (w) => {
        const s = this.ctx.settings ? this.ctx.settings() : {};
        if ((s.BringToFront || "Yes") !== "No") self.focus(w);
      },
    }));
    if (this.passwords && this.passwords[key]) win.password = this.passwords[key];
    this.windows.set(key, win);
    this.order.push(key);
    this.area.appendChild(win.root);
    const tab = document.createElement("button");
    tab.type = "button";
    tab.className = "zt-striptab";
    tab.textContent = table;
    tab.addEventListener("click", () => this.focus(win));
    win.stripTab = tab;
    this.strip.insertBefore(tab, this.arrangeBox);
    this.enableDrag(win);
    this.focus(win);
    this.arrange();
    return win;
  }

  removeWindow(win) {
    const key = tableKey(win.type, win.table);
    this.windows.delete(key);
    this.order = this.order.filter((k) => k !== key);
    if (win.stripTab) win.stripTab.remove();
    if (this.active === key) this.active = this.order[this.order.length - 1] || "";
    this.arrange();
    if (!this.windows.size && this.ctx.onLobbyShown) this.ctx.onLobbyShown();
  }

  close(table, type) {
    const win = this.windows.get(tableKey(type, table));
    if (win) win.close();
  }

  closeAll() {
    for (const win of [...this.windows.values()]) win.destroy();
  }

  focus(win) {
    this.active = tableKey(win.type, win.table);
    if (this.lobbyShown) {
      this.lobbyShown = false;
      this.arrange();
    }
    let z = 10;
    for (const key of this.order) {
      const w = this.windows.get(key);
      if (!w) continue;
      w.root.style.zIndex = String(key === this.active ? 100 : z++);
      w.root.classList.toggle("zt-active", key === this.active);
      w.scheduleRender();
      if (w.stripTab) w.stripTab.classList.toggle("zt-striptab-on", key === this.active);
    }
    if (this.phone()) this.arrange();
  }

  // The lobby tab of the strip hides the tables until a table tab is chosen.
  showLobby() {
    this.lobbyShown = true;
    this.arrange();
    if (this.ctx.onLobbyShown) this.ctx.onLobbyShown();
  }

  showTables() {
    this.lobbyShown = false;
    this.arrange();
  }

  phone() {
    return window.innerWidth < 760 || window.innerHeight < 500;
  }

  setMode(mode) {
    this.mode = mode;
    this.showTables();
  }

  // In cascade mode a window moves by its title bar.
  enableDrag(win) {
    const bar = win.bar;
    bar.addEventListener("pointerdown", (e) => {
      if (this.mode !== "cascade" || this.phone() || e.target.closest("button")) return;
      const start = { x: e.clientX, y: e.clientY, left: win.root.offsetLeft, top: win.root.offsetTop };
      bar.setPointerCapture(e.pointerId);
      const move = (ev) => {
        win.root.style.left = Math.max(start.left + ev.clientX - start.x, -win.root.offsetWidth + 80) + "px";
        win.root.style.top = Math.max(start.top + ev.clientY - start.y, 0) + "px";
      };
      const up = () => {
        bar.removeEventListener("pointermove", move);
        bar.removeEventListener("pointerup", up);
      };
      bar.addEventListener("pointermove", move);
      bar.addEventListener("pointerup", up);
    });
  }

  updateArea() {
    this.area.style.display = this.windows.size ? "" : "none";
    // The client's top bar (menus, balance, logout) stays in view above the tables.
    const bar = this.area.parentNode && this.area.parentNode.querySelector(".zr-topbar");
    this.area.style.top = (bar ? bar.offsetHeight : 0) + "px";
    this.area.classList.toggle("zt-phone", this.phone());
    // The tab strip floats over the lobby's bottom corner: the lobby keeps room for it.
    if (this.area.parentNode) this.area.parentNode.classList.toggle("zt-under-strip", this.lobbyShown && this.windows.size > 0);
    // A phone held sideways: the controls stand beside the table, not under it.
    this.area.classList.toggle("zt-sideways", this.phone() && window.innerHeight < 500 && window.innerWidth > window.innerHeight * 1.4);
  }

  arrange() {
    this.updateArea();
    const list = this.order.map((k) => this.windows.get(k)).filter(Boolean);
    if (!list.length) return;
    const W = this.area.clientWidth || window.innerWidth;
    const H = this.area.clientHeight || window.innerHeight;
    const phone = this.phone();
    this.area.classList.toggle("zt-lobbyshown", this.lobbyShown);
    this.area.classList.toggle("zt-cascade", this.mode === "cascade");
    for (const b of this.arrangeBox.children) b.classList.toggle("zt-arrangebtn-on", b.getAttribute("data-arrange") === this.mode);
    this.lobbyTab.textContent = this.lobbyShown ? this.ctx.text("TableCaptionTable") + " (" + list.length + ")" : this.ctx.text("LobbyCaptionTitle");
    if (this.lobbyShown) {
      for (const w of list) w.root.style.display = "none";
      return;
    }
    const top = this.strip.offsetHeight || 32;
    const setBox = (w, x, y, width, height, shown) => {
      const s = w.root.style;
      s.left = x + "px";
      s.top = y + "px";
      s.width = width + "px";
      s.height = height + "px";
      s.display = shown ? "" : "none";
      w.fit();
    };
    if (phone) {
      for (const w of list) setBox(w, 0, top, W, H - top, tableKey(w.type, w.table) === this.active);
      return;
    }
    if (this.mode === "cascade") {
      const step = 28 * (list.length - 1);
      const width = Math.max(Math.min(W - 40 - step, 1100), 480);
      const height = Math.max(Math.min(H - top - 20 - step, 760), 360);
      list.forEach((w, i) => setBox(w, 20 + i * 28, top + 10 + i * 28, width, height, true));
      return;
    }
    // Tiles: rows of equal windows; the last row's windows share its whole width.
    const n = list.length;
    const cols = n <= 1 ? 1 : n <= 4 ? 2 : 3;
    const rows = Math.ceil(n / cols);
    const height = Math.floor((H - top) / rows);
    list.forEach((w, i) => {
      const row = Math.floor(i / cols);
      const inRow = row === rows - 1 ? n - row * cols : cols;
      const width = Math.floor(W / inRow);
      setBox(w, (i - row * cols) * width, top + row * height, width, height, true);
    });
  }
}
