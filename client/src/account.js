// Account dialogs (log in, new account, change account, validation code, password reset,
// session-key log-in) and the account menu (balance, transactions, transfer, balance reset,
// permissions, tickets, self-suspension, player search, player notes, display settings,
// start code, contact, profile, the 6+ rules, language, logout).
import { app, nextPacket } from "./app.js";
import { el, clear, markup } from "./dom.js";
import { t, bare, language } from "./texts.js";
import { openDialog, messageBox, confirmBox, field, input, select } from "./dialogs.js";
import { loginProof, passwordHash, isYes } from "./protocol.js";
import { formatMoney, parseAmount, formatUtcTime, formatNumber } from "./format.js";
import { avatarElement } from "./sheets.js";
import { kSounds, soundEnabled, soundVolume, playSound } from "./sounds.js";

const money = (v, primary = true) => formatMoney(v, app.mask(primary), app.decimalUSA);
const kRememberKey = "zrLoginName";

function remembered() {
  try {
    return localStorage.getItem(kRememberKey) || "";
  } catch {
    return "";
  }
}

// ---- log in ---------------------------------------------------------------------------

// The login request pair: salt, then the proof. Resolves with the "Login" packet.
export async function logIn(player, password, valCode = "") {
  app.request("LoginRequest", { Player: player });
  const salt = await nextPacket(["LoginSalt", "Login"]);
  if (!salt) return { Status: "Error", Text: app.params.connectError || "" };
  if (salt.Command === "Login") return salt;
  const proof = loginProof(password, salt.Salt || "");
  const fields = { Player: player, Hash: proof.Hash, NextHash: proof.NextHash };
  if (valCode) fields.ValCode = valCode;
  app.request("Login", fields);
  const reply = await nextPacket(["Login"]);
  if (reply && reply.Status === "Ok") app.seed = proof.NextHash;
  return reply || { Status: "Error", Text: app.params.connectError || "" };
}

// Log in with a one-time key handed over by the page (params.sessionKey).
export async function logInWithKey(player, key) {
  app.request("Login", { Player: player, SessionKey: key });
  const reply = await nextPacket(["Login"]);
  if (reply && reply.Status === "Ok") app.seed = key;
  return reply;
}

export function showLogin({ player = "", error = "", needCode = false } = {}) {
  const name = input({ name: "player", id: "zr-login-name", autocomplete: "username", value: player || remembered(), maxlength: "12" });
  const pw = input({ type: "password", name: "password", id: "zr-login-password", autocomplete: "current-password" });
  const code = input({ name: "valcode", id: "zr-login-valcode", autocapitalize: "characters" });
  const codeRow = field(t("LoginValCode"), code, t("ValCodeMsg1"));
  codeRow.hidden = !needCode;
  const remember = el("input", { type: "checkbox", checked: !!remembered() });
  const links = el("div", { class: "zr-links" });
  const link = (label, fn) => el("button", { type: "button", class: "zr-link", text: bare(label), onclick: fn });
  if (app.yes("NewAccounts")) links.append(link(t("LoginAccount"), () => { dlg.close(); showAccountForm(false); }));
  if (app.yes("PasswordRecovery") || app.yes("ValidateEmails")) {
    links.append(link(t("LoginResetPW"), () => requestCode("ResetPassword", name.value.trim(), dlg)));
    links.append(link(t("LoginResendVC"), () => requestCode("ResendValCode", name.value.trim(), dlg)));
  }
  const dlg = openDialog({
    title: t("LoginTitle"), id: "zr-login",
    body: [
      el("div", { class: "zr-dialog-hero" }, el("div", { class: "zr-logo-small" }), el("div", { class: "zr-site-name", text: app.session?.Site || "" })),
      field(t("LoginName"), name), field(t("LoginPassword"), pw), codeRow,
      el("label", { class: "zr-check" }, remember, " " + bare(t("LoginRemember"))), links,
    ],
    buttons: [
      { label: bare(t("LobbyButtonLogin")), primary: true, onClick: async (d) => {
        const player = name.value.trim();
        if (!player) { d.setError(t("LoginNoName")); name.focus(); return false; }
        d.setBusy(true);
        const reply = await logIn(player, pw.value, code.value.trim());
        d.setBusy(false);
        if (reply.Status === "Ok") {
          try {
            if (remember.checked) localStorage.setItem(kRememberKey, player);
            else localStorage.removeItem(kRememberKey);
          } catch { /* storage off */ }
          return true;
        }
        d.setError(reply.Text || "");
        // A site that validates e-mail addresses may be asking for the code: offer the field.
        if (app.yes("ValidateEmails") || app.yes("PasswordRecovery")) codeRow.hidden = false;
        pw.select();
        return false;
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
  if (error) dlg.setError(error);
  return dlg;
}

async function requestCode(kind, player, loginDlg) {
  if (!player) {
    loginDlg.setError(t("LoginNoName"));
    return;
  }
  app.request(kind, { Player: player });
  if (kind === "ResetPassword") {
    loginDlg.close();
    showResetPassword(player);
  } else {
    const row = loginDlg.root.querySelector("#zr-login-valcode");
    if (row) row.closest(".zr-field").hidden = false;
  }
}

// Password reset: the mailed code and a new password; the code stands in for the old one.
export function showResetPassword(player) {
  const code = input({ id: "zr-reset-code", autocapitalize: "characters" });
  const pw1 = input({ type: "password", id: "zr-reset-pw1", autocomplete: "new-password" });
  const pw2 = input({ type: "password", id: "zr-reset-pw2", autocomplete: "new-password" });
  return openDialog({
    title: t("LoginResetPW"), id: "zr-reset",
    body: [el("p", { text: t("ValCodeMsg2") }), field(t("LoginName"), input({ value: player, disabled: true })), field(t("LoginValCode"), code), field(t("AccountPWSelect"), pw1), field(t("AccountPWConfirm"), pw2)],
    buttons: [
      { label: t("DialogOK"), primary: true, onClick: async (d) => {
        if (!pw1.value || pw1.value !== pw2.value) { d.setError(t("AccountPWError")); return false; }
        d.setBusy(true);
        app.request("Login", { Player: player, ValCode: code.value.trim(), Hash: "", NextHash: passwordHash(pw1.value) });
        const reply = await nextPacket(["Login"]);
        d.setBusy(false);
        if (reply && reply.Status === "Ok") return true;
        d.setError(reply?.Text || "");
        return false;
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

// ---- new and changed account ----------------------------------------------------------

export function showAccountForm(change) {
  const s = app.session || {};
  const me = app.login || {};
  const f = {};
  const rows = [];
  f.player = input({ id: "zr-acct-player", maxlength: "12", value: change ? me.Player : "", disabled: change, autocomplete: "username" });
  const playerRow = field(t("AccountPlayer"), f.player, t("AccountPlayerDesc"));
  rows.push(playerRow);
  // The field stops at 12 characters: a counter under it shows the limit instead of cutting
  // silently.
  if (!change) {
    const count = el("div", { class: "zr-field-desc zr-counter", id: "zr-acct-player-count", "aria-live": "polite" });
    const show = () => {
      count.textContent = f.player.value.length + " / 12";
      count.classList.toggle("zr-neg", f.player.value.length >= 12);
    };
    f.player.addEventListener("input", show);
    show();
    f.player.after(count);
  }
  f.pw1 = input({ type: "password", id: "zr-acct-pw1", autocomplete: "new-password" });
  f.pw2 = input({ type: "password", id: "zr-acct-pw2", autocomplete: "new-password" });
  rows.push(field(t("AccountPWSelect"), f.pw1, change ? t("AccountPWDesc2") : t("AccountPWDesc")), field(t("AccountPWConfirm"), f.pw2));
  if (isYes(s.RealNameEnable)) {
    f.real = input({ id: "zr-acct-real", maxlength: "50", value: me.RealName || "", autocomplete: "name" });
    rows.push(field(t("AccountReal"), f.real, t("AccountRealDesc")));
  }
  f.email = input({ type: "email", id: "zr-acct-email", maxlength: "100", value: me.Email || "", autocomplete: "email" });
  rows.push(field(t("AccountEmail"), f.email, t("AccountEmailDesc")));
  if (isYes(s.LocationEnable)) {
    f.loc = input({ id: "zr-acct-location", maxlength: "50", value: me.Location || "" });
    rows.push(field(t("AccountLocation"), f.loc, t("AccountLocationDesc")));
  }
  if (isYes(s.GenderEnable)) {
    f.gender = select([["Male", t("AccountMale")], ["Female", t("AccountFemale")], ["Unspecified", t("AccountUnspecified")]], me.Gender || "Unspecified", { id: "zr-acct-gender" });
    rows.push(field(t("AccountGender"), f.gender));
  }
  for (let i = 1; i <= 5; i++) {
    const label = t("AccountCustom" + i);
    if (!label || label === "AccountCustom" + i) continue;
    f["c" + i] = input({ id: "zr-acct-custom" + i, maxlength: "100", value: me["Custom" + i] || "" });
    rows.push(field(label, f["c" + i]));
  }
  const count = Number(s.Avatars) || 0;
  let avatar = Number(me.Avatar) || 1;
  if (count > 0) {
    const grid = el("div", { class: "zr-avatar-grid", role: "radiogroup", id: "zr-acct-avatars" });
    for (let n = 1; n <= count; n++) {
      const b = el("button", { type: "button", class: "zr-avatar-pick" + (n === avatar ? " zr-active" : ""), role: "radio", "aria-checked": String(n === avatar), "aria-label": String(n),
        onclick: () => {
          avatar = n;
          for (const x of grid.children) { x.classList.remove("zr-active"); x.setAttribute("aria-checked", "false"); }
          b.classList.add("zr-active");
          b.setAttribute("aria-checked", "true");
        } }, avatarElement(n, count, 40));
      grid.append(b);
    }
    rows.push(el("div", { class: "zr-field" }, el("label", { text: bare(t("AccountAvatar")) }), grid, el("div", { class: "zr-field-desc", text: t("AccountAvatarDesc") })));
  }
  return openDialog({
    title: change ? t("AccountChange") : t("AccountNew"), id: "zr-account-form", wide: true,
    body: el("div", { class: "zr-form-grid" }, rows),
    buttons: [
      { label: change ? t("DialogSave") : t("AccountNew"), primary: true, onClick: async (d) => {
        if (f.pw1.value !== f.pw2.value) { d.setError(t("AccountPWError")); return false; }
        if (!change && !f.pw1.value) { d.setError(t("AccountPWDesc")); return false; }
        const fields = {
          Player: change ? me.Player : f.player.value.trim(),
          Hash: f.pw1.value ? passwordHash(f.pw1.value) : "",
          Email: f.email.value.trim(),
          Avatar: String(avatar),
        };
        if (f.real) fields.RealName = f.real.value.trim();
        if (f.loc) fields.Location = f.loc.value.trim();
        if (f.gender) fields.Gender = f.gender.value;
        for (let i = 1; i <= 5; i++) if (f["c" + i]) fields["Custom" + i] = f["c" + i].value.trim();
        d.setBusy(true);
        app.request(change ? "ChangeAccount" : "NewAccount", fields);
        const reply = await nextPacket(change ? ["ValidateAccount", "Message"] : ["ValidateAccount", "Login"]);
        d.setBusy(false);
        if (!reply) return false;
        if (reply.Command === "Login" || (reply.Command === "Message" && change)) {
          d.setError(reply.Text || "");
          return false;
        }
        if (change && fields.Hash) app.seed = fields.Hash;
        if (!change) afterCreate(fields.Player, f.pw1.value);
        return true;
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

// After a new account: log straight in, or, when the site validates e-mail addresses, open
// the login dialog with the code field.
async function afterCreate(player, password) {
  if (app.yes("ValidateEmails")) {
    showLogin({ player, needCode: true });
    return;
  }
  const reply = await logIn(player, password);
  if (reply.Status !== "Ok") showLogin({ player, error: reply.Text || "" });
}

// ---- logout ---------------------------------------------------------------------------

export async function logOut() {
  app.request("LogoutRequest", {});
  const reply = await nextPacket(["LogoutRequest"]);
  if (!reply) return;
  if (reply.Message !== "Ok" && !(await confirmBox(t("DialogConfirm"), reply.Message || "", { okLabel: bare(t("LobbyButtonLogout")) }))) return;
  app.request("Logout", {});
  app.emit("loggingOut", {});
}

// ---- balance and transactions ----------------------------------------------------------

export async function showBalance() {
  app.request("Balance", {});
  const p = await nextPacket(["Balance"]);
  if (!p) return;
  const second = app.yes("Secondary");
  const head = el("tr", {}, el("th"), el("th", { text: second ? t("BalancePrimary") : "" }), second ? el("th", { text: t("BalanceSecondary") }) : null);
  const line = (label, a, b) => el("tr", {}, el("th", { text: label }), el("td", { class: "zr-num", text: money(a, true) }), second ? el("td", { class: "zr-num", text: money(b, false) }) : null);
  openDialog({
    title: t("BalanceTitle"), id: "zr-balance",
    body: el("table", { class: "zr-info zr-balance" }, el("thead", {}, head), el("tbody", {}, line(t("BalanceAvailable"), p.Available, p.Available2), line(t("BalanceInPlay"), p.InPlay, p.InPlay2), el("tr", { class: "zr-total" }, line(t("BalanceTotal"), p.Total, p.Total2).childNodes))),
    buttons: [{ label: t("BalanceTransactions"), onClick: () => { showTransactions(); } }, { label: t("DialogOK"), primary: true }],
  });
}

export function showTransactions() {
  const days = input({ type: "number", min: "1", max: "10000", value: "7", id: "zr-trans-days", class: "zr-input zr-narrow" });
  const status = el("span", { class: "zr-muted" });
  const body = el("tbody");
  const load = async () => {
    status.textContent = t("TransactionsLoading");
    app.request("Transactions", { Days: days.value || "1" });
    const p = await nextPacket(["Transactions"]);
    if (!p) return;
    clear(body);
    const n = Number(p.Count) || 0;
    status.textContent = t("TransactionsRecords") + " " + n;
    for (let i = n - 1; i >= 0; i--) {
      const cur = String(p.Currency?.[i] ?? "");
      const primary = !/2|second/i.test(cur);
      const curText = /ticket/i.test(cur) ? t("TransactionsTicket") : primary ? t("TransactionsPrimary") : t("TransactionsSecondary");
      body.append(el("tr", {},
        el("td", { text: formatUtcTime(p.Date?.[i], app.twelveHour, true) }),
        app.yes("Secondary") ? el("td", { text: curText }) : null,
        el("td", { class: "zr-num" + (Number(p.Change?.[i]) < 0 ? " zr-neg" : " zr-pos"), text: money(p.Change?.[i], primary) }),
        el("td", { class: "zr-num", text: money(p.Balance?.[i], primary) }),
        el("td", { text: String(p.Source?.[i] ?? "") })));
    }
  };
  const head = el("tr", {}, el("th", { text: t("TransactionsDate") }), app.yes("Secondary") ? el("th", { text: t("TransactionsCurrency") }) : null,
    el("th", { text: t("TransactionsChange") }), el("th", { text: t("TransactionsBalance") }), el("th", { text: t("TransactionsSource") }));
  openDialog({
    title: t("TransactionsTitle"), id: "zr-transactions", wide: true,
    body: [el("div", { class: "zr-toolbar" }, el("label", { text: bare(t("TransactionsDays")) }), days,
      el("button", { type: "button", class: "zr-button zr-small", text: t("TransactionsRefresh"), onclick: load }), status),
    el("div", { class: "zr-list-scroll zr-trans-scroll" }, el("table", { class: "zr-grid zr-compact", id: "zr-trans-table" }, el("thead", {}, head), body))],
  });
  load();
}

// ---- transfer -------------------------------------------------------------------------

export function showTransfer(primary = true) {
  const amount = input({ id: "zr-transfer-amount", inputmode: "decimal" });
  const recipient = input({ id: "zr-transfer-recipient", maxlength: "12" });
  const second = app.yes("Secondary");
  openDialog({
    title: second ? t(primary ? "TransferTitle1" : "TransferTitle2") : t("TransferTitle"), id: "zr-transfer",
    body: [field(t("TransferRecipient"), recipient), field(t("TransferChips"), amount)],
    buttons: [
      { label: t("DialogOK"), primary: true, onClick: async (d) => {
        const value = parseAmount(amount.value, app.decimalUSA);
        const fields = { Primary: primary ? "Yes" : "No", Amount: Number.isNaN(value) ? amount.value : String(value), Recipient: recipient.value.trim() };
        d.setBusy(true);
        app.request("Transfer", { Action: "Confirm", ...fields });
        const reply = await nextPacket(["Transfer", "Message"]);
        d.setBusy(false);
        if (!reply) return false;
        if (reply.Command === "Message") return false; // the refusal shows as its own message
        d.close();
        if (await confirmBox(t("TransferTitle"), reply.Message || "")) app.request("Transfer", { Action: "Finish", ...fields });
        return true;
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

export async function requestChips(primary = true) {
  app.request("BalanceReset", { Primary: primary ? "Yes" : "No" });
}

// ---- suspension -----------------------------------------------------------------------

export function showSuspend() {
  const d = input({ type: "number", min: "0", value: "0", id: "zr-suspend-days", class: "zr-input zr-narrow" });
  const h = input({ type: "number", min: "0", max: "23", value: "0", id: "zr-suspend-hours", class: "zr-input zr-narrow" });
  const m = input({ type: "number", min: "0", max: "59", value: "0", id: "zr-suspend-minutes", class: "zr-input zr-narrow" });
  openDialog({
    title: t("SuspendTitle"), id: "zr-suspend",
    body: [el("p", { class: "zr-message" }, markup(t("SuspendText"))), el("div", { class: "zr-inline-fields" }, field(t("SuspendDays"), d), field(t("SuspendHours"), h), field(t("SuspendMinutes"), m))],
    buttons: [
      { label: t("DialogOK"), primary: true, onClick: () => {
        const minutes = (Number(d.value) || 0) * 1440 + (Number(h.value) || 0) * 60 + (Number(m.value) || 0);
        app.request("Suspend", { Minutes: String(Math.max(0, Math.min(1000000, Math.floor(minutes)))) });
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

// ---- player search and notes ----------------------------------------------------------

export function showPlayerSearch(name = "") {
  const who = input({ id: "zr-search-name", maxlength: "12", value: name });
  openDialog({
    title: t("SearchTitle"), id: "zr-search",
    body: field(t("SearchName"), who),
    buttons: [{ label: bare(t("LobbyButtonSearch")), primary: true, onClick: () => { app.request("PlayerSearch", { Player: who.value.trim() }); } }, { label: t("DialogCancel"), cancel: true }],
  });
}

export const kNoteColors = 10;

// Colour labels are kept as the note about "*labels*": a JSON array of strings whose first
// item is colour 0's (none's) empty name, then the ten names, as the server's API writes it. Notes saved
// before that hold the ten names joined by "|", read the same.
export function parseLabels(note) {
  const text = String(note || "");
  let parts = null;
  if (text.trimStart().startsWith("[")) {
    try {
      const list = JSON.parse(text);
      if (Array.isArray(list)) parts = list.slice(1).map((x) => (typeof x === "string" ? x : ""));
    } catch {
      // not the array after all: the "|" text below
    }
  }
  if (!parts) parts = text ? text.split("|") : [];
  return Array.from({ length: kNoteColors }, (_, i) => parts[i] || "");
}

// The note for the label names; a note holds 250 characters, so names that escape to more
// (quotes, back slashes) lose their last characters, the longest first, rather than leave
// a cut array that reads as nothing.
export function labelsNote(labels, room = 250) {
  const names = Array.from({ length: kNoteColors }, (_, i) => String(labels[i] ?? "").trim());
  if (names.every((n) => !n)) return "";
  let text = JSON.stringify(["", ...names]);
  while (text.length > room) {
    const longest = names.reduce((a, n, i) => (n.length > names[a].length ? i : a), 0);
    names[longest] = names[longest].slice(0, -1);
    text = JSON.stringify(["", ...names]);
  }
  return text;
}

export function noteLabels() {
  const n = app.notes.get("*labels*");
  return parseLabels(n ? n.Note : "");
}

export function saveNote(subject, color, chat, note) {
  const entry = { Subject: subject, Color: String(color), Chat: chat ? "Yes" : "No", Note: String(note).slice(0, 250) };
  app.request("PlayerNote", entry);
  if (entry.Color === "0" && entry.Chat === "Yes" && entry.Note === "") app.notes.delete(subject.toLowerCase());
  else app.notes.set(subject.toLowerCase(), entry);
  app.emit("notes", {});
}

export function showNoteEditor(subject = "") {
  const existing = app.notes.get(subject.toLowerCase()) || { Color: "0", Chat: "Yes", Note: "" };
  const who = input({ id: "zr-note-player", maxlength: "12", value: subject });
  const labels = noteLabels();
  let color = Number(existing.Color) || 0;
  const swatches = el("div", { class: "zr-swatches", role: "radiogroup", id: "zr-note-colors" });
  const renderSwatches = () => {
    clear(swatches);
    for (let c = 0; c <= kNoteColors; c++) {
      swatches.append(el("button", { type: "button", role: "radio", "aria-checked": String(c === color), class: "zr-swatch zr-note-c" + c + (c === color ? " zr-active" : ""), title: c === 0 ? t("NoteNone") : labels[c - 1] || String(c),
        onclick: () => { color = c; renderSwatches(); } }, c === 0 ? "\u2205" : labels[c - 1] ? labels[c - 1].slice(0, 1) : ""));
    }
  };
  renderSwatches();
  const block = el("input", { type: "checkbox", checked: existing.Chat === "No", id: "zr-note-block" });
  const text = el("textarea", { class: "zr-input", maxlength: "250", rows: "4", id: "zr-note-text" });
  text.value = existing.Note || "";
  openDialog({
    title: t("NoteTitle"), id: "zr-note",
    body: [field(t("NotePlayer"), who), el("div", { class: "zr-field" }, el("label", { text: bare(t("NoteColor")) }), swatches),
      el("label", { class: "zr-check" }, block, " " + bare(t("NoteBlockChat"))), field(t("NoteLabel"), text)],
    buttons: [
      { label: t("DialogSave"), primary: true, onClick: () => { const s = who.value.trim(); if (s) saveNote(s, color, !block.checked, text.value); } },
      { label: t("NoteDelete"), onClick: () => { const s = who.value.trim(); if (s) saveNote(s, 0, true, ""); } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

export function showNotes() {
  const list = el("tbody");
  const render = () => {
    clear(list);
    const labels = noteLabels();
    for (const [key, n] of [...app.notes.entries()].sort()) {
      if (key === "*labels*") continue;
      list.append(el("tr", {},
        el("td", {}, el("span", { class: "zr-note-dot zr-note-c" + (Number(n.Color) || 0) }), el("span", { text: n.Subject })),
        el("td", { text: Number(n.Color) > 0 ? labels[Number(n.Color) - 1] || "" : "" }),
        el("td", { text: n.Chat === "No" ? "\u2713" : "" }),
        el("td", { class: "zr-note-text", text: n.Note || "" }),
        el("td", {}, el("button", { type: "button", class: "zr-link", text: t("NoteEdit"), onclick: () => { dlg.close(); showNoteEditor(n.Subject); } }))));
    }
  };
  render();
  const dlg = openDialog({
    title: t("NoteTitle"), id: "zr-notes", wide: true,
    body: el("div", { class: "zr-list-scroll zr-notes-scroll" }, el("table", { class: "zr-grid zr-compact" },
      el("thead", {}, el("tr", {}, el("th", { text: bare(t("NotePlayer")) }), el("th", { text: bare(t("NoteColor")) }), el("th", { text: t("NoteBlock") }), el("th", { text: t("NoteNote") }), el("th"))), list)),
    buttons: [
      { label: t("NoteEdit") + "\u2026", onClick: () => { showNoteEditor(""); } },
      { label: bare(t("NoteEditLabel")), onClick: () => { showLabelEditor(); } },
      { label: t("DialogOK"), primary: true },
    ],
  });
}

function showLabelEditor() {
  const labels = noteLabels();
  const inputs = labels.map((l, i) => input({ value: l, maxlength: "20", id: "zr-label-" + (i + 1) }));
  openDialog({
    title: bare(t("NoteEditLabel")), id: "zr-note-labels",
    body: el("div", { class: "zr-label-grid" }, inputs.map((inp, i) => el("div", { class: "zr-label-row" }, el("span", { class: "zr-note-dot zr-note-c" + (i + 1) }), inp))),
    buttons: [
      { label: t("DialogSave"), primary: true, onClick: () => { saveNote("*labels*", 0, true, labelsNote(inputs.map((x) => x.value))); } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

// ---- display settings -------------------------------------------------------------------

export function showDisplaySettings() {
  const yesNo = (name) => String(app.setting(name)).toLowerCase() === "yes";
  const number = select([["Yes", formatNumber(1234.5, true)], ["No", formatNumber(1234.5, false)]], app.decimalUSA ? "Yes" : "No", { id: "zr-set-number" });
  const time = select([["No", t("DisplayTime24")], ["Yes", t("DisplayTime12")]], yesNo("TimeFormat12") ? "Yes" : "No", { id: "zr-set-time" });
  const font = select([["Small", t("DisplayFontSmall")], ["Normal", t("DisplayFontNormal")], ["Large", t("DisplayFontLarge")]], app.setting("FontSize") || "Normal", { id: "zr-set-font" });
  const mode = select([["Auto", t("DisplayAutoDetect")], ["Desktop", t("DisplayDesktop")], ["Mobile", t("DisplayMobile")]], app.setting("Interface") || "Auto", { id: "zr-set-mode" });
  const blocked = select([["Yes", t("DisplayAsterisk")], ["No", t("DisplayNothing")]], yesNo("ChatBlockAsterisk") ? "Yes" : "No", { id: "zr-set-blocked" });
  const lobbyTime = el("input", { type: "checkbox", checked: yesNo("LobbyChatTime"), id: "zr-set-lobbytime" });
  const tableTime = el("input", { type: "checkbox", checked: yesNo("TableChatTime"), id: "zr-set-tabletime" });
  openDialog({
    title: t("DisplayTitle"), id: "zr-display",
    body: [field(t("DisplayInterface"), mode), field(t("DisplayNumber"), number), field(t("DisplayTime"), time), field(t("DisplayFont"), font), field(t("DisplayBlocked"), blocked),
      el("div", { class: "zr-field" }, el("label", { text: bare(t("DisplayChatTime")) }),
        el("label", { class: "zr-check" }, lobbyTime, " " + t("DisplayLobbyChatTime")), el("label", { class: "zr-check" }, tableTime, " " + t("DisplayTableChatTime")))],
    buttons: [
      { label: t("DialogSave"), primary: true, onClick: () => {
        saveSettings({
          Interface: mode.value, DecimalUSA: number.value, TimeFormat12: time.value, FontSize: font.value, ChatBlockAsterisk: blocked.value,
          LobbyChatTime: lobbyTime.checked ? "Yes" : "No", TableChatTime: tableTime.checked ? "Yes" : "No",
        });
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

// Merges settings into the player's and stores them on the server (as "PlayerSettings"),
// or only in this browser while nobody is logged in.
export function saveSettings(values) {
  Object.assign(app.settings, values);
  try {
    localStorage.setItem("zrSettings", JSON.stringify(app.settings));
  } catch { /* storage off */ }
  if (app.player) app.request("PlayerSettings", { Settings: JSON.stringify(values) });
  else messageBox(t("DialogMessage"), t("MessageNoSave"));
  app.emit("settings", {});
}

// ---- smaller dialogs ------------------------------------------------------------------

export function showStartCode(table, type) {
  const code = input({ inputmode: "numeric", id: "zr-start-code" });
  openDialog({
    title: t("StartCodeTitle"), id: "zr-startcode",
    body: [el("p", { class: "zr-muted", text: table }), field(t("StartCodeTitle"), code)],
    buttons: [{ label: t("DialogOK"), primary: true, onClick: () => { app.request("StartCode", { Table: table, Type: type, Code: code.value.trim() }); } }, { label: t("DialogCancel"), cancel: true }],
  });
}

export function showContact() {
  const s = app.session || {};
  const rows = [];
  if (s.Email) rows.push(el("p", {}, el("strong", { text: bare(t("ContactEmail")) + ": " }), el("a", { href: "mailto:" + s.Email, text: s.Email })));
  if (s.Web && /^https?:\/\//i.test(s.Web)) rows.push(el("p", {}, el("strong", { text: bare(t("ContactWeb")) + ": " }), el("a", { href: s.Web, target: "_blank", rel: "noopener", text: s.Web })));
  if (!rows.length) rows.push(el("p", { text: t("ContactNone") }));
  openDialog({ title: t("ContactTitle"), id: "zr-contact", body: rows });
}

// The site's profile or account page for a player (ProfileURL / AccountURL with "%1%" the
// player's name), in a new tab.
export function openSiteUrl(url, player) {
  if (!url || !/^https?:\/\//i.test(url)) return false;
  window.open(url.split("%1%").join(encodeURIComponent(player || "")), "_blank", "noopener");
  return true;
}

export function showProfile(player) {
  const n = app.notes.get(String(player).toLowerCase());
  openDialog({
    title: t("PlayerProfile"), id: "zr-profile",
    body: [el("h3", { class: "zr-name", text: player }), n && n.Note ? el("p", { class: "zr-note-text", text: n.Note }) : null],
    buttons: [
      app.session?.ProfileURL ? { label: t("PlayerProfile") + " \u2197", onClick: () => { openSiteUrl(app.session.ProfileURL, player); } } : null,
      app.player ? { label: t("PlayerNotes"), onClick: () => { showNoteEditor(player); } } : null,
      { label: t("PlayerSearch"), onClick: () => { app.request("PlayerSearch", { Player: player }); } },
      { label: t("DialogOK"), primary: true },
    ].filter(Boolean),
  });
}

// The 6+ Hold'em rules; "do not show again" is kept in the player's settings.
export function showSixPlusRules({ fromTable = false } = {}) {
  if (fromTable && String(app.setting("Rules6Holdem")).toLowerCase() === "no") return;
  const noShow = el("input", { type: "checkbox", id: "zr-h6-noshow", checked: String(app.setting("Rules6Holdem")).toLowerCase() === "no" });
  openDialog({
    title: t("H6Caption"), id: "zr-h6",
    body: [el("ul", { class: "zr-rules" }, [1, 2, 3, 4, 5].map((i) => el("li", { text: t("H6Rule" + i) }))), el("label", { class: "zr-check" }, noShow, " " + t("H6NoShow"))],
    onClose: () => {
      const v = noShow.checked ? "No" : "Yes";
      if (v !== String(app.setting("Rules6Holdem"))) {
        app.settings.Rules6Holdem = v;
        if (app.player) app.request("PlayerSettings", { Settings: JSON.stringify({ Rules6Holdem: v }) });
      }
    },
  });
}

export function showLanguage() {
  const { slot, count } = language();
  const list = el("div", { class: "zr-lang-list", role: "radiogroup" });
  // With custom languages on, the slots in use are 1 to 5 (slot 0 only serves a site
  // without them); the server tells how many are on.
  const slots = [];
  for (let i = 1; i <= Math.min(5, count); i++) slots.push(i);
  if (slot > 0 && !slots.includes(slot)) slots.push(slot);
  for (const i of slots) {
    const name = t("Language" + i);
    list.append(el("button", { type: "button", class: "zr-button" + (i === slot ? " zr-primary" : ""), role: "radio", "aria-checked": String(i === slot),
      onclick: async () => {
        if (i === slot) return;
        // The language is fixed when a session is made: the page reloads and a logged-in
        // player types his password again, so he is warned first (seated or not).
        if (app.player) {
          const seated = app.sitting.length ? " " + kLanguageSeated : "";
          if (!(await confirmBox(t("LanguageTitle"), t("LanguageNote") + " " + kLanguageLogin + seated, { id: "zr-language-warning" }))) return;
        }
        const u = new URL(window.location.href);
        u.searchParams.set("Language", String(i));
        window.location.href = u.toString();
      } }, name));
  }
  openDialog({ title: t("LanguageTitle"), id: "zr-language", body: [list, el("p", { class: "zr-muted", text: t("LanguageNote") })] });
}

export function showAbout() {
  openDialog({
    title: t("AboutTitle"), id: "zr-about",
    body: el("div", { class: "zr-about" }, el("div", { class: "zr-logo-small" }), el("h3", { text: app.session?.Site || "" }), el("p", { class: "zr-muted", text: "7.29" })),
  });
}

// ---- game passwords and tournament registration ----------------------------------------

export function askPassword(game) {
  return new Promise((resolve) => {
    const pw = input({ type: "password", id: "zr-game-password", autocomplete: "off" });
    let value = null;
    openDialog({
      title: t("PasswordTitle"), id: "zr-game-password-dialog",
      body: field(t("PasswordPrompt", game), pw),
      buttons: [{ label: t("DialogOK"), primary: true, onClick: () => { value = pw.value; } }, { label: t("DialogCancel"), cancel: true }],
      onClose: () => resolve(value),
    });
  });
}

// The tournament's terms from "RegisterRequest": the buy-in or the ticket, the balance,
// then "Register" (or "RegisterPay" to pay although a ticket is held).
// The client's own words: the site's texts have none for a registration that waits for the
// next run, nor for what a language change costs a logged-in player.
const kLanguageLogin = "You will be asked for your password again.";
const kLanguageSeated = "Hands at your tables go on without you until you have logged in again.";
const kNextRunNote = "This tournament is under way: you are registering for its next run.";

export function showRegister(p, { nextRun = false } = {}) {
  const primary = !(String(p.Primary).toLowerCase() === "no");
  const rows = [];
  if (nextRun) rows.push(el("p", { class: "zr-note", id: "zr-register-next-run", text: kNextRunNote }));
  const ticket = String(p.Ticket || "");
  const hasTicket = isYes(p.HasTicket);
  if (Number(p.BuyIn) >= 0) rows.push(el("p", { text: t("BuyInTotal", money(p.BuyIn, primary)) }));
  if (ticket) rows.push(el("p", { text: t("BuyInTicket", ticket) }));
  if (hasTicket) rows.push(el("p", { text: t("BuyInHasTicket", ticket) }));
  rows.push(el("p", { class: "zr-muted", text: t("BuyInBalance", money(p.Balance, primary)) }));
  let pay = "ticket";
  if (hasTicket && Number(p.BuyIn) > 0 && !isYes(p.TicketRequired)) {
    const name = "zr-reg-pay";
    const opt = (v, label, checked) => el("label", { class: "zr-check" }, el("input", { type: "radio", name, value: v, checked, onchange: () => { pay = v; } }), " " + label);
    rows.push(el("div", { class: "zr-field" }, el("label", { text: bare(t("BuyInSelect")) }), opt("ticket", t("BuyInUseTicket", ticket), true), opt("pay", t("BuyInPay", money(p.BuyIn, primary), money(p.Balance, primary)), false)));
  }
  const pw = isYes(p.Password) ? input({ type: "password", id: "zr-reg-password" }) : null;
  if (pw) rows.push(field(t("PasswordPrompt", p.Table || ""), pw));
  openDialog({
    title: t("BuyInTourney"), id: "zr-trny-terms",
    body: [el("h3", { class: "zr-name", text: String(p.Table || "") }), ...rows],
    buttons: [
      { label: t("DialogOK"), primary: true, onClick: () => {
        app.request(pay === "pay" ? "RegisterPay" : "Register", { Table: String(p.Table || ""), Type: "T", Password: pw ? pw.value : "" });
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}

// ---- sound effects ----------------------------------------------------------------------

export function showSounds() {
  const labels = { beep: "SoundBeep", bet: "SoundBet", card: "SoundCard", check: "SoundCheck", pot: "SoundPot", login: "SoundLogin" };
  const boxes = kSounds.map((name) => {
    const box = el("input", { type: "checkbox", checked: soundEnabled(name), id: "zr-sound-" + name });
    return [name, box, el("div", { class: "zr-sound-row" }, el("label", { class: "zr-check" }, box, " " + t(labels[name])),
      el("button", { type: "button", class: "zr-icon-button", "aria-label": t(labels[name]), text: "\u25b6", onclick: () => playSound(name, { force: true }) }))];
  });
  const volume = el("input", { type: "range", min: "0", max: "100", value: String(soundVolume()), id: "zr-sound-volume", class: "zr-range" });
  openDialog({
    title: t("SoundTitle"), id: "zr-sounds",
    body: [...boxes.map((b) => b[2]), field(t("SoundVolume"), volume)],
    buttons: [
      { label: t("DialogSave"), primary: true, onClick: () => {
        const values = { SoundVolume: String(volume.value) };
        for (const [name, box] of boxes) values["Sound" + name.charAt(0).toUpperCase() + name.slice(1)] = box.checked ? "Yes" : "No";
        saveSettings(values);
      } },
      { label: t("DialogCancel"), cancel: true },
    ],
  });
}
