// The client's shared state and packet routing. Modules register handlers per "Command"
// (the lobby, the account menu, the table windows) and send requests through `request`.
const handlers = new Map();

export const app = {
  params: {},
  pset: {},
  conn: null,
  session: null, // the "Session" packet
  login: null, // the "Login" packet of the logged-in player, or null
  seed: "", // the password hash (or session key) the login left: reconnect proof and card masks
  settings: {}, // display settings: pset defaults overlaid by the player's stored ones
  sitting: [],
  waiting: [],
  notes: new Map(), // lower-cased player name -> { Subject, Color, Chat, Note }

  on(command, fn) {
    if (!handlers.has(command)) handlers.set(command, []);
    handlers.get(command).push(fn);
    return () => {
      const list = handlers.get(command);
      const i = list.indexOf(fn);
      if (i >= 0) list.splice(i, 1);
    };
  },

  // The table windows, once attached: { handle(packet) -> true when the packet was a table
  // window's, open(table, type, password) }.
  tables: null,

  dispatch(packet) {
    if (app.tables && packet.Command.charAt(0) !== "@" && app.tables.handle(packet)) return;
    const list = handlers.get(packet.Command);
    if (list) for (const fn of list.slice()) fn(packet);
    const any = handlers.get("*");
    if (any) for (const fn of any.slice()) fn(packet);
  },

  // Local events between modules ("login", "logout", "openTable", "settings", "state").
  emit(event, detail) {
    app.dispatch({ Command: "@" + event, ...detail });
  },

  request(response, fields) {
    return app.conn ? app.conn.send(response, fields) : false;
  },

  get player() {
    return app.login ? app.login.Player : "";
  },

  setting(name) {
    return app.settings[name] ?? app.pset[name] ?? "";
  },

  get decimalUSA() {
    return String(app.setting("DecimalUSA") || "Yes").toLowerCase() !== "no";
  },

  get twelveHour() {
    return String(app.setting("TimeFormat12")).toLowerCase() === "yes";
  },

  mask(primary = true) {
    if (!app.session) return "%1%";
    return (primary ? app.session.PrimaryMask : app.session.SecondaryMask) || "%1%";
  },

  yes(field) {
    return !!app.session && String(app.session[field] || "").toLowerCase() === "yes";
  },
};

// The next packet whose Command is one of `commands` (and passes `accept`), or null after
// the timeout.
export function nextPacket(commands, { timeout = 15000, accept } = {}) {
  return new Promise((resolve) => {
    const offs = [];
    const done = (p) => {
      clearTimeout(timer);
      for (const off of offs) off();
      resolve(p);
    };
    for (const c of commands) offs.push(app.on(c, (p) => { if (!accept || accept(p)) done(p); }));
    const timer = setTimeout(() => done(null), timeout);
  });
}
