// The table window's side pane: chat, hand history, table information and statistics, one
// at a time under their tabs. Each function takes the TableWindow.
import { el } from "../dom.js";
import { kChatLines } from "./model.js";

export function showTab(win, id) {
  win.sideTab = id;
  if (id === "chat") win.chatFollow = true;
  for (const [k, b] of Object.entries(win.tabButtons)) b.classList.toggle("zt-tab-on", k === id);
  win.chatForm.style.display = id === "chat" ? "" : "none";
  if (id === "info" && !win.model.info) win.send("TableInfo");
  renderPane(win);
}

// The chat keeps its newest line in view unless he has scrolled up to read; also while the
// pane is folded away (a phone opens it over the table), where it has no height to scroll:
// it opens at the newest line.
export function followChat(win) {
  const pane = win.paneEl;
  win.chatFollow = true;
  pane.addEventListener("scroll", () => {
    if (win.sideTab !== "chat" || pane.clientHeight === 0) return;
    win.chatFollow = pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 8;
  });
  if (typeof ResizeObserver === "undefined") return;
  win.paneResizer = new ResizeObserver(() => {
    if (win.sideTab === "chat" && win.chatFollow) pane.scrollTop = pane.scrollHeight;
  });
  win.paneResizer.observe(pane);
}

export function renderPane(win) {
  const m = win.model;
  const pane = win.paneEl;
  if (win.sideTab === "chat") {
    // lastChat counts the lines drawn, as the model's chatCount counts those received; the
    // model keeps only the newest kChatLines, and so does the pane.
    if (pane.getAttribute("data-tab") !== "chat" || win.lastChat > m.chatCount) {
      pane.textContent = "";
      win.lastChat = m.chatCount - m.chat.length;
    }
    pane.setAttribute("data-tab", "chat");
    const mute = win.setting("MuteDealer", "No") === "Yes";
    win.lastChat = Math.max(win.lastChat, m.chatCount - m.chat.length);
    for (; win.lastChat < m.chatCount; ++win.lastChat) {
      const line = m.chat[m.chat.length - (m.chatCount - win.lastChat)];
      const dealer = line.player === win.t("ReservedDealer");
      if (mute && dealer) continue;
      const row = el("div", { class: "zt-chatline" + (dealer ? " zt-dealerline" : "") });
      if (line.color) row.style.color = line.color;
      if (line.player) row.appendChild(el("b", { text: line.player + (line.title ? " (" + line.title + ")" : "") + ": " }));
      row.appendChild(el("span", { text: line.text }));
      pane.appendChild(row);
    }
    while (pane.childElementCount > kChatLines) pane.firstElementChild.remove();
    if (win.chatFollow) pane.scrollTop = pane.scrollHeight;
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
