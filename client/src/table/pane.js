// The table window's side pane: chat, hand history, table information and statistics, one
// at a time under their tabs. Each function takes the TableWindow.
import { el } from "../dom.js";

export function showTab(win, id) {
  win.sideTab = id;
  for (const [k, b] of Object.entries(win.tabButtons)) b.classList.toggle("zt-tab-on", k === id);
  win.chatForm.style.display = id === "chat" ? "" : "none";
  if (id === "info" && !win.model.info) win.send("TableInfo");
  renderPane(win);
}

export function renderPane(win) {
  const m = win.model;
  const pane = win.paneEl;
  if (win.sideTab === "chat") {
    if (pane.getAttribute("data-tab") !== "chat") {
      pane.textContent = "";
      win.lastChat = 0;
    }
    pane.setAttribute("data-tab", "chat");
    const mute = win.setting("MuteDealer", "No") === "Yes";
    const stick = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 8;
    if (win.lastChat > m.chat.length) {
      pane.textContent = "";
      win.lastChat = 0;
    }
    for (; win.lastChat < m.chat.length; ++win.lastChat) {
      const line = m.chat[win.lastChat];
      const dealer = line.player === win.t("ReservedDealer");
      if (mute && dealer) continue;
      const row = el("div", { class: "zt-chatline" + (dealer ? " zt-dealerline" : "") });
      if (line.color) row.style.color = line.color;
      if (line.player) row.appendChild(el("b", { text: line.player + (line.title ? " (" + line.title + ")" : "") + ": " }));
      row.appendChild(el("span", { text: line.text }));
      pane.appendChild(row);
    }
    if (stick) pane.scrollTop = pane.scrollHeight;
    win.chatInput.disabled = !win.ctx.me() || m.suspendChat;
    return;
  }
  pane.setAttribute("data-tab", win.sideTab);
  pane.textContent = "";
  if (win.sideTab === "history") {
    const list = m.history;
    if (!list.length) return;
    let i = win.historyIndex < 0 || win.historyIndex >= list.length ? list.length - 1 : win.historyIndex;
    const nav = el("div", { class: "zt-historynav" });
    const prev = el("button", { class: "zt-small", text: win.t("TableButtonPrev") });
    prev.type = "button";
    prev.disabled = i <= 0;
    prev.addEventListener("click", () => {
      win.historyIndex = i - 1;
      renderPane(win);
    });
    const next = el("button", { class: "zt-small", text: win.t("TableButtonNext") });
    next.type = "button";
    next.disabled = i >= list.length - 1;
    next.addEventListener("click", () => {
      win.historyIndex = i + 1 >= list.length - 1 ? -1 : i + 1;
      renderPane(win);
    });
    nav.append(prev, el("span", { text: win.t("InfoHistoryOf", i + 1, list.length) }), next);
    pane.appendChild(nav);
    const pre = el("div", { class: "zt-historytext" });
    for (const line of list[i].lines) pre.appendChild(el("div", { class: "zt-historyline", text: line || "\u00a0" }));
    pane.appendChild(pre);
  } else if (win.sideTab === "info") {
    if (!m.info) return;
    if (m.info.desc) pane.appendChild(el("div", { class: "zt-infodesc", text: m.info.desc }));
    const pre = el("pre", { class: "zt-infolines" });
    pre.textContent = m.info.lines.join("\n");
    pane.appendChild(pre);
  } else if (win.sideTab === "stats") {
    const pre = el("pre", { class: "zt-infolines" });
    pre.textContent = (m.stats || []).join("\n");
    pane.appendChild(pre);
  }
}
