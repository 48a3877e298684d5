// The table window's dialogs: one at a time over the felt (the buy-in, adding chips, leaving,
// rotating the seats, the display settings, the hand replay, the 6+ rules, the mixed game's
// choice, the table password, the chop proposal, the server's messages and confirmations).
// Each takes the TableWindow it belongs to and sends its answer through it.
import { el } from "../dom.js";
import { cardFromText } from "./cards.js";
import { rotationFor } from "./layout.js";
import { wireAmount } from "./format.js";
import { parseAmount } from "../format.js";

// One dialog at a time: another that arrives meanwhile waits for it to close.
export class DialogStack {
  constructor(layer) {
    this.layer = layer;
    this.current = null;
    this.queue = [];
    // The buy-in's seconds left, counted down by the window's clock while the dialog shows.
    this.countdown = null;
  }

  // build(body, add) fills the body; add(label, action, primary) makes a button that closes
  // the dialog unless its action answers false.
  open(title, build, cls = "") {
    if (this.current) {
      this.queue.push([title, build, cls]);
      return null;
    }
    const body = el("div", { class: "zt-dialog-body" });
    const buttons = el("div", { class: "zt-dialog-buttons" });
    const box = el("div", { class: "zt-dialog " + cls, role: "dialog" },
      el("div", { class: "zt-dialog-title", text: title }), body, buttons);
    const shade = el("div", { class: "zt-shade" }, box);
    this.layer.appendChild(shade);
    this.current = shade;
    const addButton = (label, action, primary) => {
      const onclick = () => {
        if (action() !== false) this.close();
      };
      const kind = primary ? "zt-btn zt-btn-primary" : "zt-btn";
      const b = el("button", { class: kind, type: "button", onclick, text: label });
      buttons.appendChild(b);
      return b;
    };
    build(body, addButton);
    const first = box.querySelector("input, button.zt-btn-primary, button");
    if (first) first.focus();
    return box;
  }

  close() {
    if (this.current && this.current.parentNode) this.current.parentNode.removeChild(this.current);
    this.current = null;
    this.countdown = null;
    const next = this.queue.shift();
    if (next) this.open(...next);
  }

  // Whether the dialog showing holds an element the selector names.
  showing(selector) {
    return !!(this.current && this.current.querySelector(selector));
  }
}

export function openMessage(win, title, text) {
  win.dialogs.open(title || win.t("DialogMessage"), (body, add) => {
    // The server's own message texts may carry "<br>" and "<b>"; nothing else is markup.
    const parts = String(text).split(/(<br\s*\/?>|<\/?b>)/i);
    let bold = false;
    for (const part of parts) {
      if (/^<br/i.test(part)) body.appendChild(document.createElement("br"));
      else if (/^<b>$/i.test(part)) bold = true;
      else if (/^<\/b>$/i.test(part)) bold = false;
      else if (part) body.appendChild(el(bold ? "b" : "span", { text: part }));
    }
    add(win.t("DialogOK"), () => {}, true);
  });
}

export function confirmDialog(win, text, action) {
  win.dialogs.open(win.t("DialogConfirm"), (body, add) => {
    body.appendChild(el("div", { text }));
    add(win.t("DialogOK"), action, true);
    add(win.t("DialogCancel"), () => {});
  });
}

function amountChooser(win, body, min, max, def, autoKey) {
  const usa = win.setting("DecimalUSA", "Yes") !== "No";
  const choice = { value: def, auto: false };
  const row = el("div", { class: "zt-buyin-row" });
  const slider = el("input", { class: "zt-slider" });
  slider.type = "range";
  slider.min = String(min);
  slider.max = String(max);
  slider.step = String(win.model.open.MinChip || 1);
  slider.value = String(def);
  const box = el("input", { class: "zt-amount" });
  box.type = "text";
  box.inputMode = "decimal";
  box.value = win.fmt(def);
  box.setAttribute("data-field", "amount");
  slider.addEventListener("input", () => {
    choice.value = parseFloat(slider.value);
    box.value = win.fmt(choice.value);
  });
  box.addEventListener("input", () => {
    const v = parseAmount(box.value, usa);
    if (v >= 0) {
      choice.value = v;
      slider.value = String(v);
    }
  });
  const minB = el("button", { class: "zt-small", text: win.t("BuyInMin") });
  minB.type = "button";
  minB.addEventListener("click", () => {
    choice.value = min;
    slider.value = String(min);
    box.value = win.fmt(min);
  });
  const maxB = el("button", { class: "zt-small", text: win.t("BuyInMax") });
  maxB.type = "button";
  maxB.addEventListener("click", () => {
    choice.value = max;
    slider.value = String(max);
    box.value = win.fmt(max);
  });
  row.append(minB, slider, maxB);
  body.append(row, box);
  const auto = el("label", { class: "zt-box" });
  const check = el("input");
  check.type = "checkbox";
  check.addEventListener("change", () => (choice.auto = check.checked));
  auto.append(check, el("span", { text: win.t(autoKey) }));
  body.appendChild(auto);
  choice.box = box;
  return choice;
}

export function openBuyIn(win) {
  const inv = win.model.invite;
  if (!inv) return;
  win.dialogs.open(win.t("BuyInTitle"), (body, add) => {
    body.appendChild(el("div", { class: "zt-dialog-text", text: win.t("BuyInMessage", inv.timer, win.table) }));
    body.appendChild(el("div", { text: win.t("BuyInBalance", win.fmt(inv.balance)) }));
    body.appendChild(el("div", { text: win.t("BuyInMessageMin", win.fmt(inv.min)) }));
    body.appendChild(el("div", { text: win.t("BuyInMessageMax", win.fmt(inv.max)) }));
    if (inv.rathole) body.appendChild(el("div", { class: "zt-note", text: win.t("BuyInRathole") }));
    const max = Math.min(inv.max, Math.max(inv.balance, inv.min));
    const choice = amountChooser(win, body, inv.min, max, Math.min(Math.max(inv.def, inv.min), max), "BuyInAuto");
    win.dialogs.countdown = el("div", { class: "zt-countdown" });
    body.appendChild(win.dialogs.countdown);
    const problem = el("div", { class: "zt-error" });
    problem.setAttribute("role", "alert");
    body.appendChild(problem);
    add(win.t("DialogOK"), () => {
      // An amount outside the table's limits, or above what the account holds (the
      // slider's own bound), keeps the dialog open with the reason: the server would
      // otherwise cut it to the balance without a word.
      const v = parseAmount(choice.box.value, win.setting("DecimalUSA", "Yes") !== "No");
      const why = !(v > 0) ? win.t("ChipsInvalid") : v < inv.min ? win.t("BuyInMessageMin", win.fmt(inv.min))
        : v > inv.max ? win.t("BuyInMessageMax", win.fmt(inv.max))
        : v > max ? win.t("BuyInBalance", win.fmt(inv.balance)) : "";
      choice.box.classList.toggle("zt-invalid", !!why);
      problem.textContent = why;
      if (why) return false;
      win.send("RSVP", { BuyIn: wireAmount(v), AutoRebuy: choice.auto ? "Yes" : "No" });
      win.model.invite = null;
    }, true);
    add(win.t("DialogCancel"), () => {
      win.send("RSVP", { BuyIn: "0", AutoRebuy: "No" });
      win.model.invite = null;
    });
  }, "zt-buyin");
}

export function openAddChips(win) {
  if (win.type !== "R") {
    confirmDialog(win, win.t("ChipsRebuy", win.fmt(win.model.open.RebuyFee)), () => win.send("AddChips", { Amount: "0", AutoRebuy: "No" }));
    return;
  }
  win.dialogs.open(win.t("ChipsTitle"), (body, add) => {
    const opts = [["Min", "ChipsMin"], ["Max", "ChipsMax"], ["Other", "ChipsOther"]];
    let pick = "Max";
    const other = el("input", { class: "zt-amount" });
    other.type = "text";
    other.inputMode = "decimal";
    other.setAttribute("data-field", "amount");
    for (const [id, key] of opts) {
      const label = el("label", { class: "zt-box" });
      const r = el("input");
      r.type = "radio";
      r.name = "zt-addchips";
      r.checked = id === pick;
      r.addEventListener("change", () => (pick = id));
      label.append(r, el("span", { text: win.t(key) }));
      body.appendChild(label);
    }
    other.addEventListener("focus", () => {
      pick = "Other";
      body.querySelectorAll("input[type=radio]")[2].checked = true;
    });
    body.appendChild(other);
    const auto = el("label", { class: "zt-box" });
    const check = el("input");
    check.type = "checkbox";
    auto.append(check, el("span", { text: win.t("ChipsAuto") }));
    body.appendChild(auto);
    add(win.t("DialogOK"), () => {
      let amount = pick;
      if (pick === "Other") {
        const v = parseAmount(other.value, win.setting("DecimalUSA", "Yes") !== "No");
        if (!(v > 0)) {
          other.classList.add("zt-invalid");
          other.title = win.t("ChipsInvalid");
          return false;
        }
        amount = wireAmount(v);
      }
      win.send("AddChips", { Amount: amount, AutoRebuy: check.checked ? "Yes" : "No" });
      return true;
    }, true);
    add(win.t("DialogCancel"), () => {});
  });
}

export function openLeave(win) {
  const key = win.type === "R" ? "TableMenuLeaveSeat" : "TableMenuLeaveTourney";
  confirmDialog(win, win.t(key) + "?", () => {
    if (win.type === "R") win.send("LeaveSeat");
    else win.send("ResignTournament");
  });
}

export function openRotate(win) {
  const n = win.model.seatCount;
  win.dialogs.open(win.t("RotateTitle"), (body, add) => {
    const status = el("div", { text: win.t("RotateStatus", win.rotationNow()) });
    body.appendChild(status);
    const btn = (key, f) => {
      const b = el("button", { class: "zt-small", text: win.t(key) });
      b.type = "button";
      b.addEventListener("click", () => {
        win.rotation = ((f(win.rotationNow()) % n) + n) % n;
        status.textContent = win.t("RotateStatus", win.rotation);
        win.render();
      });
      body.appendChild(b);
    };
    const mine = win.model.mySeat();
    if (mine) btn("RotateHere", () => rotationFor(mine, n));
    btn("RotateCW", (r) => r + 1);
    btn("RotateCCW", (r) => r - 1);
    btn("RotateReset", () => 0);
    add(win.t("DialogOK"), () => {}, true);
  });
}

export function openSettings(win) {
  const s = win.ctx.settings ? win.ctx.settings() : {};
  win.dialogs.open(win.t("TableSettingsTitle"), (body, add) => {
    const changes = {};
    const box = (key, name, def) => {
      const label = el("label", { class: "zt-box" });
      const input = el("input");
      input.type = "checkbox";
      input.checked = (s[name] || def) !== "No";
      input.addEventListener("change", () => (changes[name] = input.checked ? "Yes" : "No"));
      label.append(input, el("span", { text: win.t(key) }));
      body.appendChild(label);
    };
    box("TableSettingsFront", "BringToFront", "Yes");
    box("TableSettingsHandHelper", "HandHelper", "Yes");
    box("TableSettingsAutoMuck", "AutoMuck", "Yes");
    box("TableSettingsMuteDealer", "MuteDealer", "No");
    box("TableSettings6Holdem", "Rules6Holdem", "Yes");
    const deckRow = el("div", { class: "zt-deckrow" });
    deckRow.appendChild(el("span", { text: win.t("TableSettingsCardDeck") }));
    for (let d = 1; d <= 4; ++d) {
      const label = el("label", { class: "zt-deck" });
      const r = el("input");
      r.type = "radio";
      r.name = "zt-deck";
      r.checked = String(s.Deck || "1") === String(d);
      r.addEventListener("change", () => (changes.Deck = String(d)));
      const sample = el("div", { class: "zt-card" });
      sample.style.backgroundImage = 'url("Image?Name=Cards' + d + '")';
      sample.style.width = "32px";
      sample.style.height = "45px";
      sample.style.backgroundSize = 53 * 32 + "px 45px";
      sample.style.backgroundPosition = -51 * 32 + "px 0";
      label.append(r, sample);
      deckRow.appendChild(label);
    }
    body.appendChild(deckRow);
    // The sound choices are the player's settings, shared with the lobby's sound dialog.
    body.appendChild(el("div", { class: "zt-dialog-sub", text: win.t("SoundTitle") }));
    for (const [name, key] of [["Beep", "SoundBeep"], ["Bet", "SoundBet"], ["Card", "SoundCard"], ["Check", "SoundCheck"], ["Pot", "SoundPot"]]) {
      const label = el("label", { class: "zt-box" });
      const input = el("input");
      input.type = "checkbox";
      input.checked = String(s["Sound" + name] || "Yes").toLowerCase() !== "no";
      input.addEventListener("change", () => (changes["Sound" + name] = input.checked ? "Yes" : "No"));
      label.append(input, el("span", { text: win.t(key) }));
      body.appendChild(label);
    }
    const vol = el("input", { class: "zt-slider" });
    vol.type = "range";
    vol.min = "0";
    vol.max = "100";
    vol.step = "5";
    vol.value = String(s.SoundVolume === undefined || s.SoundVolume === "" ? 70 : s.SoundVolume);
    vol.addEventListener("input", () => (changes.SoundVolume = String(vol.value)));
    const vrow = el("label", { class: "zt-box" });
    vrow.append(el("span", { text: win.t("SoundVolume") }), vol);
    body.appendChild(vrow);
    const anim = el("label", { class: "zt-box" });
    const ai = el("input");
    ai.type = "checkbox";
    ai.checked = win.animations;
    ai.addEventListener("change", () => {
      win.animations = ai.checked;
      if (win.ctx.setAnimations) win.ctx.setAnimations(ai.checked);
    });
    anim.append(ai, el("span", { text: "Animations" }));
    body.appendChild(anim);
    add(win.t("DialogOK"), () => {
      if (Object.keys(changes).length && win.ctx.saveSettings) win.ctx.saveSettings(changes);
      win.render();
    }, true);
    add(win.t("DialogCancel"), () => {});
  });
}

export function openReplay(win) {
  const list = win.model.replays;
  if (!list.length) return;
  let index = list.length - 1;
  win.dialogs.open(win.t("ReplayTitle"), (body, add) => {
    const draw = () => {
      body.textContent = "";
      const r = list[index];
      body.appendChild(el("div", { class: "zt-replay-head", text: (r.Game || "") + "  #" + (r.Hand || "") }));
      // Cards arrive as their texts run together ("Qs7d3h"); each is drawn from the sheet.
      const small = (text) => {
        const row = el("span", { class: "zt-replay-cards" });
        for (const c of String(text || "").replace(/[^0-9A-Za-z?]/g, "").match(/.{2}/g) || [])
          row.appendChild(win.cardEl(cardFromText(c), { width: 30, height: 42 }));
        return row;
      };
      body.appendChild(small(r.Board));
      if (r.Board2) body.appendChild(small(r.Board2));
      const table = el("table", { class: "zt-replay-table" });
      const names = r.Name || [];
      for (let i = 0; i < names.length; ++i) {
        if (!names[i]) continue;
        const tr = el("tr");
        const cardsCell = el("td");
        cardsCell.appendChild(small((r.Cards || [])[i]));
        tr.append(el("td", { text: String((r.Seat || [])[i] || "") }), el("td", { text: names[i] }), cardsCell,
          el("td", { text: win.fmt((r.Stack || [])[i] || 0) }), el("td", { text: String((r.Action || [])[i] || "") }));
        table.appendChild(tr);
      }
      body.appendChild(table);
      body.appendChild(el("div", { text: win.t("ReplayTotal") + " " + win.fmt(r.Total || 0) + "   " + win.t("ReplayRake") + " " + win.fmt(r.Rake || 0) }));
      const nav = el("div", { class: "zt-historynav" });
      const prev = el("button", { class: "zt-small", text: win.t("TableButtonPrev") });
      prev.type = "button";
      prev.disabled = index <= 0;
      prev.addEventListener("click", () => {
        index -= 1;
        draw();
      });
      const next = el("button", { class: "zt-small", text: win.t("TableButtonNext") });
      next.type = "button";
      next.disabled = index >= list.length - 1;
      next.addEventListener("click", () => {
        index += 1;
        draw();
      });
      nav.append(prev, el("span", { text: win.t("InfoHistoryOf", index + 1, list.length) }), next);
      body.appendChild(nav);
    };
    draw();
    add(win.t("DialogOK"), () => {}, true);
  }, "zt-replay");
}

export function openRules6(win) {
  win.dialogs.open(win.t("H6Caption"), (body, add) => {
    for (let i = 1; i <= 5; ++i) body.appendChild(el("div", { class: "zt-rule", text: win.t("H6Rule" + i) }));
    const label = el("label", { class: "zt-box" });
    const never = el("input");
    never.type = "checkbox";
    label.append(never, el("span", { text: win.t("H6NoShow") }));
    body.appendChild(label);
    add(win.t("DialogOK"), () => {
      if (never.checked && win.ctx.saveSettings) win.ctx.saveSettings({ Rules6Holdem: "No" });
    }, true);
  });
}

export function openMixedChoice(win) {
  const mc = win.model.mixedChoice;
  if (!mc) return;
  win.dialogs.open(win.t("TableMessageMixed"), (body, add) => {
    let pick = mc.select;
    mc.games.forEach((g, i) => {
      const label = el("label", { class: "zt-box" });
      const r = el("input");
      r.type = "radio";
      r.name = "zt-mixed";
      r.checked = i === pick;
      r.addEventListener("change", () => (pick = i));
      label.append(r, el("span", { text: g }));
      body.appendChild(label);
    });
    add(win.t("DialogOK"), () => {
      win.send("MixedChoice", { Choice: String(pick) });
      win.model.mixedChoice = null;
    }, true);
  }, "zt-mixed");
}

// A wrong or missing table password: ask again and repeat the request that needed it.
export function openPassword(win, local) {
  win.dialogs.open(win.t("PasswordTitle"), (body, add) => {
    const input = el("input", { class: "zt-amount" });
    input.type = "password";
    input.setAttribute("data-field", "password");
    body.append(el("div", { text: win.t("PasswordPrompt", win.table) }), input);
    add(win.t("DialogOK"), () => {
      win.password = input.value;
      if (local) win.send("RequestSeat", { Seat: String(win.lastSeatAsked || 0), Password: win.password });
      else win.send("OpenTable", { Password: win.password });
    }, true);
    add(win.t("DialogCancel"), () => {
      if (!local) win.destroy();
    });
  });
}

// The ICM chop proposal: places, payouts, players, stacks and each one's share.
export function openChop(win) {
  const offer = win.model.chopOffer;
  if (!offer) {
    if (win.dialogs.showing(".zt-chop")) win.dialogs.close();
    return;
  }
  win.dialogs.open(win.t("ChopCaption"), (body, add) => {
    const table = el("table", { class: "zt-replay-table" });
    const head = el("tr");
    for (const key of ["ChopPlace", "ChopPayout", "ChopPlayer", "ChopStack", "ChopChop"]) head.appendChild(el("th", { text: win.t(key) }));
    table.appendChild(head);
    const rows = Math.max(offer.payouts.length, offer.players.length);
    for (let i = 0; i < rows; ++i) {
      const tr = el("tr");
      tr.append(el("td", { text: String(i + 1) }), el("td", { text: offer.payouts[i] ? win.fmt(offer.payouts[i]) : "" }),
        el("td", { text: offer.players[i] || "" }), el("td", { text: offer.stacks[i] ? win.fmt(offer.stacks[i]) : "" }),
        el("td", { text: offer.chops[i] ? win.fmt(offer.chops[i]) : "" }));
      table.appendChild(tr);
    }
    body.appendChild(table);
    add(win.t("ChopAccept"), () => win.send("ICMChopSelect", { Select: "Accept" }), true);
    add(win.t("ChopDecline"), () => win.send("ICMChopSelect", { Select: "Decline" }));
  }, "zt-chop");
}