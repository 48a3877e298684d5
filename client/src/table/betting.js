// The action buttons and the raise control of a table, built from the server's "Buttons"
// packet. The server names each button by its caption ("Fold", "Check", "Call", "Bet",
// "Raise", "Bring", "Ready", "Show", ...) and gives the amounts; the client only lets the
// player pick one, and for a bet or raise the amount, which it sends as the total the
// player's bet is raised to.

// Caption of each server button: the client text and the amount that fills its %1%.
const kCaptions = {
  Fold: ["TableButtonFold"],
  Check: ["TableButtonCheck"],
  Call: ["TableButtonCall", "Call"],
  Bring: ["TableButtonBring", "BringIn"],
  Bet: ["TableButtonBet"],
  Raise: ["TableButtonRaise"],
  Wait: ["TableButtonWait"],
  Ready: ["TableButtonReady"],
  Start: ["TableButtonStart"],
  Muck: ["TableButtonMuck"],
  Show: ["TableButtonShow"],
  Leave: ["TableButtonLeave"],
  Sitout: ["TableButtonSitout"],
  "Add Chips": ["TableButtonAddChips"],
  Rebuy: ["TableButtonRebuy"],
  Once: ["TableButtonOnce"],
  Twice: ["TableButtonTwice"],
};

// Whole-cent arithmetic keeps 0.1 + 0.2 from drifting.
function cents(x) {
  return Math.round(x * 100);
}

// Rounds a raise amount into what the server accepts: a multiple of the smallest chip
// between the minimum and the maximum; the maximum (all in) is always allowed.
export function clampRaise(value, raise) {
  if (!raise) return 0;
  let v = Number(value);
  if (!Number.isFinite(v)) v = raise.min;
  if (v >= raise.max) return raise.max;
  if (v <= raise.min) return raise.min;
  const step = cents(raise.step) || 1;
  const down = Math.floor(cents(v) / step) * step;
  return Math.min(Math.max(down / 100, raise.min), raise.max);
}

// The raise-to amount of a preset ("Min", "Max", "Pot", "3bb", "2½bb", "50%"), unclamped;
// NaN for a preset it does not understand.
export function presetAmount(preset, b) {
  const p = String(preset).trim().replace("½", ".5");
  const current = b.Bet + b.Call;
  if (/^min$/i.test(p)) return b.MinRaise;
  if (/^max$/i.test(p)) return b.MaxRaise;
  if (/^pot$/i.test(p)) return current + b.Pot + b.Call;
  let m = /^(\d+(?:\.\d+)?)\s*bb$/i.exec(p);
  if (m) return parseFloat(m[1]) * b.BB;
  m = /^(\d+(?:\.\d+)?)\s*%$/.exec(p);
  if (m) return current + (parseFloat(m[1]) / 100) * (b.Pot + b.Call);
  return NaN;
}

function presetLabel(preset, text) {
  const p = String(preset).trim();
  if (/^min$/i.test(p)) return text("TableButtonMin");
  if (/^max$/i.test(p)) return text("TableButtonMax");
  if (/^pot$/i.test(p)) return text("TableButtonPot");
  const m = /^(\d+(?:[.½]\d*)?½?)\s*bb$/i.exec(p);
  if (m) return text("TableButtonBBx", m[1]);
  return p;
}

// options: text(key, ...values) gives a client text with its %n% filled; format(amount)
// writes an amount; presets: { pre: [...], post: [...] } the player's preset buttons.
export function actionControls(b, options) {
  const text = options.text;
  const format = options.format || ((x) => String(x));
  const result = { buttons: [], raise: null, timeBank: 0 };
  if (!b) return result;
  const labels = [b.Button1, b.Button2, b.Button3, b.Button4];
  const raiseName = b.Button3 === "Bet" || b.Button3 === "Raise" ? b.Button3 : "";
  const canRaise = raiseName && b.MaxRaise > 0;
  // Fixed limit: the bet is a set amount (two of them where the big bet may be chosen).
  const fixed = canRaise && (options.limit === "fixed" || b.MinRaise >= b.MaxRaise || b.Button4 === b.Button3);

  labels.forEach((name, i) => {
    if (!name) return;
    const slot = i + 1;
    if ((name === "Bet" || name === "Raise") && slot >= 3) {
      if (!canRaise) return;
      if (fixed) {
        const amount = slot === 4 ? b.MaxRaise : b.MinRaise;
        result.buttons.push({ slot, button: name, amount, kind: "raise", label: text(kCaptions[name][0], format(amount)) });
      } else {
        result.buttons.push({ slot, button: name, amount: b.MinRaise, kind: "raise", label: text(kCaptions[name][0], format(b.MinRaise)) });
      }
      return;
    }
    const caption = kCaptions[name];
    const amount = caption && caption[1] ? b[caption[1]] : 0;
    const label = caption ? text(caption[0], format(amount)) : name;
    const kind = name === "Fold" ? "fold" : name === "Check" || name === "Call" || name === "Bring" ? "call" : "other";
    result.buttons.push({ slot, button: name, amount, kind, label });
  });

  if (canRaise && !fixed) {
    const step = b.Multiple > 0 ? b.Multiple : 1;
    const raise = { button: raiseName, min: b.MinRaise, max: b.MaxRaise, step, big: b.IncRaise > 0 ? b.IncRaise : step, presets: [] };
    const list = (b.Preflop ? options.presets && options.presets.pre : options.presets && options.presets.post) || [];
    for (const preset of list) {
      const raw = presetAmount(preset, b);
      if (!Number.isFinite(raw)) continue;
      raise.presets.push({ preset, label: presetLabel(preset, text), amount: clampRaise(raw, raise) });
    }
    raise.value = raise.min;
    result.raise = raise;
  }
  if (b.TimeBank > 0) result.timeBank = b.TimeBank;
  return result;
}

// The label of the raise button for the amount now chosen.
export function raiseLabel(raise, amount, text, format) {
  return text(kCaptions[raise.button][0], (format || String)(amount));
}

// Pre-selected actions offered while another player acts ("NextMove" gives the amount the
// window owner would have to call).
export function preActions(call) {
  if (call > 0) return ["Fold", "Call", "CallAny"];
  return ["CheckFold", "Check", "CallAnyCheck"];
}

export const kPreActionText = {
  Fold: "TableCaptionNextFold",
  Call: "TableCaptionNextCall",
  CallAny: "TableCaptionNextCallAny",
  CheckFold: "TableCaptionNextCheckFold",
  Check: "TableCaptionNextCheck",
  CallAnyCheck: "TableCaptionNextCallAnyCheck",
};

// When the turn comes with a pre-selected action: the server button to click, or "" when
// the situation changed and the player must decide himself. `armedCall` is the amount the
// choice was made against.
export function preActionButton(choice, armedCall, b) {
  if (!choice || !b) return "";
  const has = (name) => [b.Button1, b.Button2, b.Button3, b.Button4].includes(name);
  const free = has("Check");
  switch (choice) {
    case "CheckFold":
      return free ? "Check" : has("Fold") ? "Fold" : "";
    case "Check":
      return free ? "Check" : "";
    case "CallAnyCheck":
      return free ? "Check" : has("Call") ? "Call" : "";
    case "Fold":
      return free ? "Check" : has("Fold") ? "Fold" : "";
    case "Call":
      return has("Call") && b.Call === armedCall ? "Call" : "";
    case "CallAny":
      return has("Call") ? "Call" : free ? "Check" : "";
    default:
      return "";
  }
}
