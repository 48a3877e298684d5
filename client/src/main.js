// Entry module of the player client. The build bundles it (esbuild, a classic script) as
// the PokerMinJs resource; the start page calls the global function `poker` once the
// client's HTML fragment is in place. The page hands over its start values in the globals
// `params` and `pset`.
//
// This first client only connects, introduces itself with the "Session" request and shows
// the site's answer; the lobby and tables replace it.
import { Connection } from "./connection.js";
import { attachTables } from "./table/index.js";

const kVersion = "7.29";

function statusText(text, isError) {
  const el = document.getElementById("connect_text");
  if (!el) return;
  el.textContent = text;
  el.className = "zr-connect-text" + (isError ? " zr-connect-error" : "");
  el.style.color = isError ? "" : (params.connectTextColor || "");
}

function computerId() {
  try {
    let id = window.localStorage.getItem("zrPC");
    if (!id) {
      id = Math.random().toString(16).slice(2, 10).toUpperCase();
      window.localStorage.setItem("zrPC", id);
    }
    return id;
  } catch (e) {
    return "";
  }
}

function closeText(code) {
  const byCode = {
    4000: params.connectError4000,
    4001: params.connectError4001,
    4002: params.connectError4002,
    4003: params.connectError4003,
  };
  return byCode[code] || params.connectError;
}

function poker() {
  statusText(params.connectMsg, false);
  const conn = new Connection(params, {
    onOpen() {
      conn.send({
        Response: "Session",
        Language: String(params.language),
        SitePassword: params.sitePassword,
        PC: computerId(),
        Version: kVersion,
      });
    },
    onPacket(packet) {
      if (window.poker.tables && window.poker.tables.handle(packet)) return;
      if (packet.Command === "Language") window.poker.texts = packet;
      if (packet.Command === "Ping" && packet.Pong === "Yes") conn.send({ Response: "Pong" });
      if (packet.Command === "Login" && packet.Status !== "Error" && window.poker.loginAs) {
        window.poker.player = window.poker.loginAs;
      }
      if (packet.Command === "Session") {
        window.poker.session = packet;
        const panel = document.getElementById("connect_panel");
        if (panel) panel.setAttribute("data-session", packet.ID || "");
        // The page shows the loader behind the client until the site has answered.
        const area = document.getElementById("client_div");
        if (area) area.style.backgroundImage = "none";
        statusText(packet.Site || "", false);
        document.title = packet.Site || document.title;
      } else if (packet.Command === "Message" && packet.Text) {
        statusText(packet.Text, true);
      }
    },
    onClose(code) {
      statusText(closeText(code), true);
    },
  });
  window.poker.connection = conn;
  window.poker.tables = attachTables({
    send: (fields) => conn.send(fields),
    me: () => window.poker.player || "",
    seed: () => window.poker.seed || "",
    text: (key) => (window.poker.texts ? window.poker.texts[key] : undefined),
    settings: () => Object.assign({}, window.pset || {}, window.poker.settings || {}),
    saveSettings: (changes) => {
      window.poker.settings = Object.assign(window.poker.settings || {}, changes);
      conn.send({ Response: "PlayerSettings", Settings: JSON.stringify(changes) });
    },
    container: document.getElementById("client_div"),
  });
  conn.open();
}

window.poker = poker;
