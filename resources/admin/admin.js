// A minimal console: log in, watch the status and the player connections. The full
// console application replaces this file.
(function () {
  "use strict";

  // SHA-256 of a UTF-8 text as 64 upper-case hexadecimal digits (the page may be served
  // over plain HTTP, where the browser's own digest is not available).
  function sha256Hex(text) {
    var bytes = unescape(encodeURIComponent(text));
    var k = [], h = [], i, j;
    function frac(x) { return ((x - Math.floor(x)) * 4294967296) | 0; }
    for (var n = 2, found = 0; found < 64; n++) {
      var prime = true;
      for (j = 2; j * j <= n; j++) if (n % j === 0) { prime = false; break; }
      if (!prime) continue;
      if (found < 8) h[found] = frac(Math.pow(n, 1 / 2));
      k[found++] = frac(Math.pow(n, 1 / 3));
    }
    var len = bytes.length, words = [];
    for (i = 0; i < len; i++) words[i >> 2] |= bytes.charCodeAt(i) << (24 - (i % 4) * 8);
    words[len >> 2] |= 0x80 << (24 - (len % 4) * 8);
    words[(((len + 8) >> 6) << 4) + 15] = len * 8;
    for (i = 0; i < words.length; i += 16) {
      var w = [], a = h.slice(0);
      for (j = 0; j < 64; j++) {
        if (j < 16) w[j] = words[i + j] | 0;
        else {
          var s0 = ror(w[j - 15], 7) ^ ror(w[j - 15], 18) ^ (w[j - 15] >>> 3);
          var s1 = ror(w[j - 2], 17) ^ ror(w[j - 2], 19) ^ (w[j - 2] >>> 10);
          w[j] = (w[j - 16] + s0 + w[j - 7] + s1) | 0;
        }
        var t1 = (a[7] + (ror(a[4], 6) ^ ror(a[4], 11) ^ ror(a[4], 25)) + ((a[4] & a[5]) ^ (~a[4] & a[6])) + k[j] + w[j]) | 0;
        var t2 = ((ror(a[0], 2) ^ ror(a[0], 13) ^ ror(a[0], 22)) + ((a[0] & a[1]) ^ (a[0] & a[2]) ^ (a[1] & a[2]))) | 0;
        a = [(t1 + t2) | 0, a[0], a[1], a[2], (a[3] + t1) | 0, a[4], a[5], a[6]];
      }
      for (j = 0; j < 8; j++) h[j] = (h[j] + a[j]) | 0;
    }
    var hex = "";
    for (i = 0; i < 8; i++) hex += ("00000000" + (h[i] >>> 0).toString(16)).slice(-8);
    return hex.toUpperCase();
  }
  function ror(x, n) { return (x >>> n) | (x << (32 - n)); }

  function randomSalt() {
    var a = new Uint32Array(1);
    (window.crypto || window.msCrypto).getRandomValues(a);
    return ("00000000" + a[0].toString(16).toUpperCase()).slice(-8);
  }

  var ws = null, sessionID = "", user = "", password = "", token = "";

  function send(obj) {
    obj.SessionID = sessionID;
    if (ws && ws.readyState === 1) ws.send(JSON.stringify(obj));
  }
  function note(lines) {
    var box = $("#admin_messages");
    $.each([].concat(lines), function (_, line) { box.append($("<div>").text(line)); });
    box.scrollTop(box.prop("scrollHeight"));
  }
  function showStatus(p) {
    var rows = [["Server", p.Running === "Yes" ? "Online" : "Offline"], ["Logins", p.Logins],
      ["Filled seats", p.FilledSeats], ["Ring tables", p.RunningRing], ["Tournaments", p.RunningTrny],
      ["Memory (KB)", p.Memory], ["Threads", p.Threads], ["CPU %", p.CPU], ["Up time", p.UpTime]];
    var t = $("#admin_status").empty();
    $.each(rows, function (_, r) { t.append($("<tr>").append($("<th>").text(r[0]), $("<td>").text(r[1]))); });
  }
  function showConnections(p) {
    var t = $("#admin_connections").empty(), head = $("<tr>");
    $.each(p.Headers, function (_, h) { head.append($("<th>").text(h)); });
    t.append(head);
    for (var i = 1; i <= p.Count; i++) {
      var row = $("<tr>");
      $.each(p["Values" + i], function (_, v) { row.append($("<td>").text(v)); });
      t.append(row);
    }
  }

  var handlers = {
    AdminLoginSalt: function (p) {
      sessionID = p.SessionID;
      user = p.UserName;
      var next = randomSalt();
      send({Command: "AdminLogin", UserName: user, Hash: sha256Hex(password + p.Salt),
            NextHash: next + "-" + sha256Hex(sha256Hex(password + next))});
    },
    AdminLogin: function (p) {
      token = p.Token;
      password = "";
      $("#admin_login").hide();
      $("#admin_main").show();
      $("#admin_who").text("Logged in as " + p.UserName);
      send({Command: "ConnectionsInit"});
    },
    AdminReconnect: function (p) { sessionID = p.SessionID; },
    AdminLogout: function (p) { note(p.Message); logout(); },
    AdminMessage: function (p) { note(p.Message); },
    StatusUpdate: showStatus,
    ConnectionsInit: showConnections,
    ConnectionsUpdate: function () { send({Command: "ConnectionsInit"}); },
    Ping: function () {}
  };

  function connect(onOpen) {
    var scheme = params.useSSL === "Yes" ? "wss://" : "ws://";
    ws = new WebSocket(scheme + location.hostname + ":" + params.wsPort + "/admin");
    ws.onopen = onOpen;
    ws.onmessage = function (e) {
      var p = JSON.parse(e.data), h = handlers[p.Command];
      if (h) h(p);
    };
    ws.onclose = function () {
      // A broken connection comes back with the reconnect token of this login.
      if (token) setTimeout(function () {
        connect(function () { send({Command: "AdminReconnect", UserName: user, Hash: token}); });
      }, 2000);
    };
  }

  function logout() {
    token = "";
    sessionID = "";
    if (ws) ws.close();
    $("#admin_main").hide();
    $("#admin_login").show();
  }

  window.admin = function () {
    $("#admin_login_form").on("submit", function (e) {
      e.preventDefault();
      password = $("#admin_password").val();
      $("#admin_password").val("");
      var name = $("#admin_user").val();
      connect(function () { send({Command: "AdminLoginRequest", UserName: name}); });
    });
    $("#admin_logout").on("click", logout);
  };
})();
