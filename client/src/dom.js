// DOM helpers, shared by the player client and the console. Player text (names, chat,
// locations, notes) always goes in as text nodes or textContent; only the server's own
// message texts go through `markup`, which keeps a few formatting tags and drops everything
// else.

// el("div", { class: "x", onclick: fn, dataset: { a: 1 } }, "text", child, [children])
// A `value` is set last, as the property: a range's value needs its min and max first, and
// a textarea or a select has no value attribute to read it from.
export function el(tag, attrs, ...children) {
  const node = document.createElement(tag);
  let value;
  if (attrs) {
    for (const [k, v] of Object.entries(attrs)) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") node.className = v;
      else if (k === "value") value = v;
      else if (k === "dataset") Object.assign(node.dataset, v);
      else if (k === "style" && typeof v === "object") Object.assign(node.style, v);
      else if (k.startsWith("on") && typeof v === "function") node.addEventListener(k.slice(2), v);
      else if (k === "text") node.textContent = v;
      else if (k === "checked") node.checked = !!v;
      else if (k in node && typeof v !== "string") node[k] = v;
      else node.setAttribute(k, v === true ? "" : v);
    }
  }
  append(node, children);
  if (value !== undefined) node.value = value;
  return node;
}

export function append(node, children) {
  for (const c of children.flat(Infinity)) {
    if (c === undefined || c === null || c === false) continue;
    node.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return node;
}

export function clear(node) {
  while (node.firstChild) node.removeChild(node.firstChild);
  return node;
}

const kAllowedTags = new Set(["B", "I", "U", "BR", "STRONG", "EM", "P", "SPAN"]);

// The server's message markup ("<br>", "<b>") as a fragment: allowed tags are rebuilt
// without attributes, any other element keeps only its text, entities are decoded.
export function markup(html) {
  const tpl = document.createElement("template");
  tpl.innerHTML = String(html ?? "");
  const out = document.createDocumentFragment();
  const copy = (src, dst) => {
    for (const n of src.childNodes) {
      if (n.nodeType === 3) dst.append(document.createTextNode(n.nodeValue));
      else if (n.nodeType === 1) {
        if (n.tagName === "SCRIPT" || n.tagName === "STYLE") continue;
        if (kAllowedTags.has(n.tagName)) {
          const e = document.createElement(n.tagName.toLowerCase());
          copy(n, e);
          dst.append(e);
        } else copy(n, dst);
      }
    }
  };
  copy(tpl.content, out);
  return out;
}

// The plain text of server markup ("<br>" as a line break), for places that show text only.
export function markupText(html) {
  const tpl = document.createElement("template");
  tpl.innerHTML = String(html ?? "").replace(/<br\s*\/?>/gi, "\n");
  return tpl.content.textContent;
}

export function $(selector, root = document) {
  return root.querySelector(selector);
}

export function on(node, event, fn) {
  node.addEventListener(event, fn);
  return () => node.removeEventListener(event, fn);
}
