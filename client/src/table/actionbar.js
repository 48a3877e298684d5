// The table window's action bar: on the left the player's boxes (away, straddle, run it
// twice, the break and chop votes) and the level clock; on the right the server's buttons
// with the raise control, or the pre-action boxes while others act. Each function takes the
// TableWindow, which keeps the bar's state (the pre-action chosen, the raise amount).
import { el } from "../dom.js";
import { parseAmount } from "../format.js";
import { kNoCard } from "./cards.js";
import { actionControls, clampRaise, raiseLabel, preActions, kPreActionText, preActionButton } from "./betting.js";
import { wireAmount } from "./format.js";
import { confirmDialog, openAddChips } from "./dialogs.js";

// A click chosen before the turn acts at once when it still fits; a hand won without a
// showdown is mucked at once when the player's setting says so.
export function onButtons(win) {
  const b = win.model.buttons;
  const click = preActionButton(win.preAction, win.preActionCall, b);
  win.preAction = "";
  if (click) {
    clickButton(win, click, click === "Call" ? b.Call : 0);
    return;
  }
  if (b.Button1 === "Show" && b.Button3 === "Muck" && win.setting("AutoMuck", "Yes") !== "No") clickButton(win, "Muck", 0);
}

function clickButton(win, button, amount) {
  const fields = { Button: button, Amount: button === "Fold" || button === "Show" ? "" : wireAmount(amount || 0) };
  win.send("Button", fields);
  if (button === "Add Chips") openAddChips(win);
  if (button === "Leave") win.send("LeaveSeat");
  if (button === "Sitout") win.send("SitOut", { Box: "SitHand", Checked: "Yes" });
  // The buttons go at once, so a second click cannot follow the first; the server's
  // "Clear" confirms it.
  win.model.buttons = null;
  renderControls(win);
}

export function renderControls(win) {
  const m = win.model;
  const mine = m.mySeat();
  win.root.classList.toggle("zt-myturn", !!m.buttons);
  // Left: the boxes.
  win.leftControls.textContent = "";
  const box = (key, checked, onChange, id) => {
    const label = el("label", { class: "zt-box" });
    const input = el("input");
    input.type = "checkbox";
    input.checked = !!checked;
    if (id) input.setAttribute("data-box", id);
    input.addEventListener("change", () => onChange(input.checked));
    label.append(input, el("span", { text: win.t(key) }));
    win.leftControls.appendChild(label);
    return input;
  };
  if (mine) {
    if (m.sitOutBoxes) {
      box("TableCaptionAwayHand", win.sitHand, (v) => {
        win.sitHand = v;
        win.send("SitOut", { Box: "SitHand", Checked: v ? "Yes" : "No" });
      }, "SitHand");
      if (!m.isStud())
        box("TableCaptionAwayBlind", win.sitBlind, (v) => {
          win.sitBlind = v;
          win.send("SitOut", { Box: "SitBlind", Checked: v ? "Yes" : "No" });
        }, "SitBlind");
    }
    if (m.open.Straddle && !m.isStud() && m.straddleBox !== null)
      box("TableCaptionStraddle", m.straddleBox, (v) => {
        m.straddleBox = v;
        win.send("Straddle", { Checked: v ? "Yes" : "No" });
      }, "Straddle");
    if (m.runItTwiceTable)
      box("TableCaptionRunTwice", m.seats[mine].twice, (v) => win.send("RunItTwice", { Checked: v ? "Yes" : "No" }), "RunItTwice");
    if (win.type !== "R" && m.open.CanResign) {
      const r = el("button", { class: "zt-small", text: win.t("TableMenuLeaveTourney") });
      r.type = "button";
      r.addEventListener("click", () => confirmDialog(win, win.t("TableMenuLeaveTourney"), () => win.send("ResignTournament")));
      win.leftControls.appendChild(r);
    }
    if (m.endBreak) {
      box("TableCaptionEndBreak", win.endBreakVote, (v) => {
        win.endBreakVote = v;
        win.send("EndBreakRequest", { Checked: v ? "Yes" : "No" });
      }, "EndBreak").parentNode.lastChild.textContent = m.endBreak.caption || win.t("TableCaptionEndBreak", "", "");
    }
    if (m.icmChop) {
      const input = box("ChopCaption", !!m.icmChop.seats[mine - 1], (v) => win.send("ICMChopRequest", { Checked: v ? "Yes" : "No" }), "ICMChop");
      input.parentNode.lastChild.textContent = m.icmChop.caption;
    }
  }
  if (m.levelTimer) {
    win.levelEl = el("div", { class: "zt-level" });
    win.leftControls.appendChild(win.levelEl);
  } else {
    win.levelEl = null;
  }
  // Right: buttons, or the pre-action boxes while others act. A player who has left his
  // seat keeps neither the boxes nor a choice made in them.
  if (!mine) win.preAction = "";
  const pre = !m.buttons && mine && m.nextMove && !m.myFolded && m.seats[mine].cards.some((c) => c !== kNoCard) ? m.nextMove.call : null;
  if (m.buttons === win.drawnButtons && pre === win.drawnPre && win.actionEl.childNodes.length && !win.preActionDirty) return;
  win.preActionDirty = false;
  // The turn clock's warning sends the same turn's buttons again (with the time bank): the
  // amount the player has set stays.
  const kept = m.buttons && win.drawnButtons && win.setRaise && sameTurn(m.buttons, win.drawnButtons) ? win.raiseValue : null;
  win.drawnButtons = m.buttons;
  win.drawnPre = pre;
  win.actionEl.textContent = "";
  if (m.buttons) renderButtons(win, m.buttons, kept);
  else if (pre !== null) renderPreActions(win, pre);
}

const kTurnFields = ["Button1", "Button2", "Button3", "Button4", "Preflop", "BringIn", "Call", "MinRaise", "MaxRaise", "IncRaise", "Multiple", "BB", "Bet", "Pot"];

function sameTurn(a, b) {
  return kTurnFields.every((f) => a[f] === b[f]);
}

function renderButtons(win, b, kept = null) {
  const controls = actionControls(b, {
    text: (k, ...v) => win.t(k, ...v),
    format: (x) => win.fmt(x),
    limit: win.model.limit,
    presets: {
      pre: [1, 2, 3, 4].map((i) => win.setting("PreFlopButton" + i, ["3bb", "4bb", "5bb", "Pot"][i - 1])),
      post: [1, 2, 3, 4].map((i) => win.setting("PostFlopButton" + i, ["33%", "50%", "67%", "Pot"][i - 1])),
    },
  });
  const row = el("div", { class: "zt-buttonrow" });
  let raiseButton = null;
  for (const btn of controls.buttons) {
    const e = el("button", { class: "zt-act zt-act-" + btn.kind, text: btn.label });
    e.type = "button";
    e.setAttribute("data-button", btn.button);
    e.setAttribute("data-slot", String(btn.slot));
    if (btn.kind === "raise" && controls.raise) {
      raiseButton = e;
      e.addEventListener("click", () => clickButton(win, btn.button, win.raiseValue));
    } else {
      e.addEventListener("click", () => clickButton(win, btn.button, btn.amount));
    }
    row.appendChild(e);
  }
  if (controls.timeBank > 0) {
    const e = el("button", { class: "zt-act zt-act-time", text: win.t("TableButtonTime", controls.timeBank) });
    e.type = "button";
    e.setAttribute("data-button", "Time");
    e.addEventListener("click", () => {
      win.send("Button", { Button: "Time", Amount: "0" });
      e.disabled = true;
    });
    row.appendChild(e);
  }
  if (controls.raise) {
    const r = controls.raise;
    win.raiseValue = r.value;
    const panel = el("div", { class: "zt-raise" });
    const presets = el("div", { class: "zt-presets" });
    for (const p of r.presets) {
      const e = el("button", { class: "zt-preset", text: p.label });
      e.type = "button";
      e.setAttribute("data-preset", p.preset);
      e.addEventListener("click", () => setValue(p.amount));
      presets.appendChild(e);
    }
    const slider = el("input", { class: "zt-slider" });
    slider.type = "range";
    slider.min = String(r.min);
    slider.max = String(r.max);
    slider.step = String(r.step);
    slider.value = String(r.value);
    slider.setAttribute("aria-label", win.t("TableButton" + r.button, ""));
    const amount = el("input", { class: "zt-amount" });
    amount.type = "text";
    amount.inputMode = "decimal";
    amount.value = win.fmt(r.value);
    amount.setAttribute("aria-label", win.t("TableButton" + r.button, ""));
    const minus = el("button", { class: "zt-step", text: "−" });
    minus.type = "button";
    const plus = el("button", { class: "zt-step", text: "+" });
    plus.type = "button";
    const setValue = (v, fromBox) => {
      win.raiseValue = clampRaise(v, r);
      slider.value = String(win.raiseValue);
      if (!fromBox) amount.value = win.fmt(win.raiseValue);
      if (raiseButton) raiseButton.textContent = raiseLabel(r, win.raiseValue, (k, ...x) => win.t(k, ...x), (x) => win.fmt(x));
    };
    slider.addEventListener("input", () => setValue(parseFloat(slider.value)));
    amount.addEventListener("input", () => {
      const v = parseAmount(amount.value, win.setting("DecimalUSA", "Yes") !== "No");
      if (v >= 0) setValue(v, true);
    });
    amount.addEventListener("change", () => setValue(win.raiseValue));
    amount.addEventListener("keydown", (e) => {
      if (e.key === "Enter" && raiseButton) {
        e.preventDefault();
        setValue(win.raiseValue);
        raiseButton.click();
      }
    });
    minus.addEventListener("click", () => setValue(win.raiseValue - r.big));
    plus.addEventListener("click", () => setValue(win.raiseValue + r.big));
    win.setRaise = setValue;
    win.raiseInfo = r;
    if (kept !== null) setValue(kept);
    const sliderRow = el("div", { class: "zt-sliderrow" });
    sliderRow.append(minus, slider, plus, amount);
    panel.append(presets, sliderRow);
    win.actionEl.appendChild(panel);
  } else {
    win.setRaise = null;
  }
  win.actionEl.appendChild(row);
}

function renderPreActions(win, call) {
  const row = el("div", { class: "zt-preactions" });
  for (const id of preActions(call)) {
    const label = el("label", { class: "zt-box zt-pre" });
    const input = el("input");
    input.type = "checkbox";
    input.checked = win.preAction === id && win.preActionCall === call;
    input.setAttribute("data-pre", id);
    input.addEventListener("change", () => {
      win.preAction = input.checked ? id : "";
      win.preActionCall = call;
      win.preActionDirty = true;
      renderControls(win);
    });
    const caption = id === "Call" ? win.t(kPreActionText[id]) + " " + win.fmt(call) : win.t(kPreActionText[id]);
    label.append(input, el("span", { text: caption }));
    row.appendChild(label);
  }
  win.actionEl.appendChild(row);
}

// Keyboard: F fold, C check or call, R or B bet/raise, arrows move the raise amount.
export function pressKey(win, e) {
  if (e.target && (e.target.tagName === "INPUT" && e.target.type === "text")) return;
  const b = win.model.buttons;
  if (!b) return;
  const find = (names) => names.find((n) => [b.Button1, b.Button2, b.Button3, b.Button4].includes(n));
  const key = e.key.toLowerCase();
  let name = "";
  if (key === "f") name = find(["Fold"]);
  else if (key === "c") name = find(["Check", "Call", "Bring"]);
  else if (key === "r" || key === "b") name = find(["Raise", "Bet"]);
  else if ((key === "arrowup" || key === "arrowdown") && win.setRaise) {
    e.preventDefault();
    win.setRaise(win.raiseValue + (key === "arrowup" ? 1 : -1) * win.raiseInfo.big);
    return;
  }
  if (!name) return;
  e.preventDefault();
  const btn = win.actionEl.querySelector('[data-button="' + name + '"]');
  if (btn) btn.click();
}
