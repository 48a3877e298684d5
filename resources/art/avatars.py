"""Avatar sheet: 64 square avatars in one row (see resources/README.md). Friendly drawn
faces and animals; every one differs in background, shape or colour."""
from common import svg_doc

S = 80
BACKS = ["#8ecae6", "#ffb703", "#90be6d", "#f4a3b4", "#b8a1e3", "#f7d488", "#7fd1c7", "#f6a071"]
SKINS = ["#f9d7b9", "#eab38a", "#c68a5e", "#8d5a3b", "#f2c6a0", "#b07650"]
HAIRS = ["#2b1d14", "#6b3e1f", "#d9a441", "#a33b20", "#e6e1d8", "#3b3b3b", "#222"]
SHIRTS = ["#3d5a80", "#e63946", "#2a9d8f", "#f4a261", "#6d597a", "#264653", "#ef476f", "#118ab2"]


def face_features(cx, cy, glasses, mood):
    out = [f'<circle cx="{cx - 8}" cy="{cy - 2}" r="2.6" fill="#2b2b2b"/>',
           f'<circle cx="{cx + 8}" cy="{cy - 2}" r="2.6" fill="#2b2b2b"/>',
           f'<circle cx="{cx - 13}" cy="{cy + 6}" r="3.2" fill="#ff7f7f" opacity=".35"/>',
           f'<circle cx="{cx + 13}" cy="{cy + 6}" r="3.2" fill="#ff7f7f" opacity=".35"/>']
    if mood == 0:
        out.append(f'<path d="M{cx - 7} {cy + 8} Q{cx} {cy + 14} {cx + 7} {cy + 8}" stroke="#5a2d1a" '
                   f'stroke-width="2" fill="none" stroke-linecap="round"/>')
    elif mood == 1:
        out.append(f'<path d="M{cx - 7} {cy + 8} Q{cx} {cy + 16} {cx + 7} {cy + 8} Z" fill="#7a2e22"/>')
    else:
        out.append(f'<path d="M{cx - 5} {cy + 10} Q{cx} {cy + 13} {cx + 5} {cy + 10}" stroke="#5a2d1a" '
                   f'stroke-width="2" fill="none" stroke-linecap="round"/>')
    if glasses:
        out.append(f'<g fill="none" stroke="#1f1f1f" stroke-width="1.6"><circle cx="{cx - 8}" '
                   f'cy="{cy - 2}" r="5.5"/><circle cx="{cx + 8}" cy="{cy - 2}" r="5.5"/>'
                   f'<path d="M{cx - 2.5} {cy - 2}H{cx + 2.5}"/></g>')
    return "".join(out)


def person(x, i):
    cx, cy = x + S / 2, 40
    back = BACKS[i % 8]
    skin = SKINS[(i * 5) % 6]
    hair = HAIRS[(i * 3) % 7]
    shirt = SHIRTS[(i * 7 + 3) % 8]
    style = (i // 2) % 6
    glasses = i % 5 == 2
    mood = i % 3
    out = [f'<rect x="{x}" y="0" width="{S}" height="{S}" rx="12" fill="{back}"/>',
           f'<path d="M{x + 14} {S} Q{cx} {52} {x + S - 14} {S} Z" fill="{shirt}"/>']
    if style == 1:  # long hair behind the head
        out.append(f'<path d="M{cx - 22} {cy + 18} Q{cx - 26} {cy - 24} {cx} {cy - 24} '
                   f'Q{cx + 26} {cy - 24} {cx + 22} {cy + 18} Z" fill="{hair}"/>')
    out.append(f'<rect x="{cx - 5}" y="{cy + 12}" width="10" height="10" fill="{skin}"/>')
    out.append(f'<ellipse cx="{cx}" cy="{cy}" rx="18" ry="20" fill="{skin}"/>')
    if style in (0, 1):
        out.append(f'<path d="M{cx - 19} {cy - 2} Q{cx - 18} {cy - 24} {cx} {cy - 22} '
                   f'Q{cx + 18} {cy - 24} {cx + 19} {cy - 2} Q{cx + 8} {cy - 14} {cx - 19} {cy - 2} Z" '
                   f'fill="{hair}"/>')
    elif style == 2:  # bun
        out.append(f'<circle cx="{cx}" cy="{cy - 24}" r="8" fill="{hair}"/>'
                   f'<path d="M{cx - 18} {cy - 4} Q{cx} {cy - 30} {cx + 18} {cy - 4} '
                   f'Q{cx} {cy - 16} {cx - 18} {cy - 4} Z" fill="{hair}"/>')
    elif style == 3:  # curls
        for k in range(7):
            px = cx - 18 + k * 6
            out.append(f'<circle cx="{px}" cy="{cy - 16 - (4 if 1 <= k <= 5 else 0)}" r="6" fill="{hair}"/>')
    elif style == 4:  # cap over hair that shows at the sides
        out.append(f'<path d="M{cx - 19} {cy + 4} Q{cx - 21} {cy - 12} {cx - 10} {cy - 10} L{cx - 14} {cy + 2} Z" '
                   f'fill="{hair}"/><path d="M{cx + 19} {cy + 4} Q{cx + 21} {cy - 12} {cx + 10} {cy - 10} '
                   f'L{cx + 14} {cy + 2} Z" fill="{hair}"/>')
        out.append(f'<path d="M{cx - 19} {cy - 6} Q{cx} {cy - 32} {cx + 19} {cy - 6} Z" fill="{shirt}"/>'
                   f'<rect x="{cx - 4}" y="{cy - 9}" width="28" height="5" rx="2.5" fill="{shirt}"/>'
                   f'<circle cx="{cx}" cy="{cy - 20}" r="2" fill="#fff"/>')
    else:  # short hair and a beard
        out.append(f'<path d="M{cx - 18} {cy - 6} Q{cx} {cy - 28} {cx + 18} {cy - 6} '
                   f'Q{cx} {cy - 14} {cx - 18} {cy - 6} Z" fill="{hair}"/>'
                   f'<path d="M{cx - 18} {cy + 2} Q{cx - 16} {cy + 24} {cx} {cy + 22} '
                   f'Q{cx + 16} {cy + 24} {cx + 18} {cy + 2} Q{cx} {cy + 14} {cx - 18} {cy + 2} Z" '
                   f'fill="{hair}" opacity=".9"/>')
    out.append(face_features(cx, cy + 2, glasses, mood))
    return "".join(out)


def animal(x, i):
    cx, cy = x + S / 2, 42
    kind = i % 8
    back = BACKS[(i + 3) % 8]
    tint = i // 8  # 0..2: colour variant of the same animal
    out = [f'<rect x="{x}" y="0" width="{S}" height="{S}" rx="12" fill="{back}"/>']
    eyes = (f'<circle cx="{cx - 8}" cy="{cy - 3}" r="3" fill="#222"/>'
            f'<circle cx="{cx + 8}" cy="{cy - 3}" r="3" fill="#222"/>'
            f'<circle cx="{cx - 7}" cy="{cy - 4}" r="1" fill="#fff"/>'
            f'<circle cx="{cx + 9}" cy="{cy - 4}" r="1" fill="#fff"/>')
    if kind == 0:  # cat
        fur = ["#f4a259", "#9e9e9e", "#3a3a3a"][tint]
        out.append(f'<path d="M{cx - 22} {cy - 4} L{cx - 20} {cy - 28} L{cx - 6} {cy - 18} Z" fill="{fur}"/>'
                   f'<path d="M{cx + 22} {cy - 4} L{cx + 20} {cy - 28} L{cx + 6} {cy - 18} Z" fill="{fur}"/>'
                   f'<ellipse cx="{cx}" cy="{cy}" rx="22" ry="19" fill="{fur}"/>' + eyes +
                   f'<path d="M{cx - 3} {cy + 4} L{cx + 3} {cy + 4} L{cx} {cy + 7} Z" fill="#e57373"/>'
                   f'<g stroke="#fff" stroke-width="1"><path d="M{cx - 6} {cy + 8}L{cx - 20} {cy + 5}"/>'
                   f'<path d="M{cx - 6} {cy + 10}L{cx - 20} {cy + 12}"/><path d="M{cx + 6} {cy + 8}L{cx + 20} {cy + 5}"/>'
                   f'<path d="M{cx + 6} {cy + 10}L{cx + 20} {cy + 12}"/></g>')
    elif kind == 1:  # dog
        fur = ["#c8a27a", "#f1e3c8", "#6d4c41"][tint]
        ear = ["#7b5836", "#c9a66b", "#3e2723"][tint]
        out.append(f'<ellipse cx="{cx - 20}" cy="{cy - 2}" rx="8" ry="16" fill="{ear}"/>'
                   f'<ellipse cx="{cx + 20}" cy="{cy - 2}" rx="8" ry="16" fill="{ear}"/>'
                   f'<ellipse cx="{cx}" cy="{cy}" rx="19" ry="21" fill="{fur}"/>' + eyes +
                   f'<ellipse cx="{cx}" cy="{cy + 9}" rx="9" ry="7" fill="#fff" opacity=".7"/>'
                   f'<ellipse cx="{cx}" cy="{cy + 6}" rx="4" ry="3" fill="#222"/>'
                   f'<path d="M{cx} {cy + 9} V{cy + 13}" stroke="#222" stroke-width="1.5"/>')
    elif kind == 2:  # bear
        fur = ["#8d6e63", "#5d4037", "#e0c9a6"][tint]
        out.append(f'<circle cx="{cx - 17}" cy="{cy - 18}" r="8" fill="{fur}"/>'
                   f'<circle cx="{cx + 17}" cy="{cy - 18}" r="8" fill="{fur}"/>'
                   f'<circle cx="{cx - 17}" cy="{cy - 18}" r="4" fill="#f3c8a5"/>'
                   f'<circle cx="{cx + 17}" cy="{cy - 18}" r="4" fill="#f3c8a5"/>'
                   f'<circle cx="{cx}" cy="{cy}" r="21" fill="{fur}"/>' + eyes +
                   f'<ellipse cx="{cx}" cy="{cy + 9}" rx="10" ry="8" fill="#f3d9bf"/>'
                   f'<ellipse cx="{cx}" cy="{cy + 6}" rx="4" ry="3" fill="#3e2723"/>')
    elif kind == 3:  # fox
        fur = ["#ef6c00", "#d84315", "#bdbdbd"][tint]
        out.append(f'<path d="M{cx - 22} {cy - 6} L{cx - 16} {cy - 30} L{cx - 4} {cy - 16} Z" fill="{fur}"/>'
                   f'<path d="M{cx + 22} {cy - 6} L{cx + 16} {cy - 30} L{cx + 4} {cy - 16} Z" fill="{fur}"/>'
                   f'<path d="M{cx - 24} {cy - 8} Q{cx} {cy - 26} {cx + 24} {cy - 8} L{cx} {cy + 20} Z" fill="{fur}"/>'
                   f'<path d="M{cx - 14} {cy + 2} L{cx} {cy + 20} L{cx + 14} {cy + 2} Q{cx} {cy + 8} {cx - 14} {cy + 2} Z" '
                   f'fill="#fff"/>' + eyes +
                   f'<circle cx="{cx}" cy="{cy + 17}" r="3" fill="#222"/>')
    elif kind == 4:  # panda
        patch = ["#222", "#4e342e", "#37474f"][tint]
        out.append(f'<circle cx="{cx - 17}" cy="{cy - 18}" r="8" fill="{patch}"/>'
                   f'<circle cx="{cx + 17}" cy="{cy - 18}" r="8" fill="{patch}"/>'
                   f'<circle cx="{cx}" cy="{cy}" r="22" fill="#fafafa"/>'
                   f'<ellipse cx="{cx - 9}" cy="{cy - 2}" rx="6" ry="8" fill="{patch}" transform="rotate(25 {cx - 9} {cy - 2})"/>'
                   f'<ellipse cx="{cx + 9}" cy="{cy - 2}" rx="6" ry="8" fill="{patch}" transform="rotate(-25 {cx + 9} {cy - 2})"/>'
                   f'<circle cx="{cx - 8}" cy="{cy - 3}" r="2" fill="#fff"/><circle cx="{cx + 8}" cy="{cy - 3}" r="2" fill="#fff"/>'
                   f'<ellipse cx="{cx}" cy="{cy + 8}" rx="4" ry="3" fill="{patch}"/>'
                   f'<path d="M{cx - 4} {cy + 13} Q{cx} {cy + 16} {cx + 4} {cy + 13}" stroke="{patch}" '
                   f'stroke-width="1.5" fill="none"/>')
    elif kind == 5:  # frog
        skin = ["#7cb342", "#43a047", "#c0ca33"][tint]
        out.append(f'<ellipse cx="{cx}" cy="{cy + 4}" rx="24" ry="18" fill="{skin}"/>'
                   f'<circle cx="{cx - 11}" cy="{cy - 12}" r="9" fill="{skin}"/>'
                   f'<circle cx="{cx + 11}" cy="{cy - 12}" r="9" fill="{skin}"/>'
                   f'<circle cx="{cx - 11}" cy="{cy - 12}" r="5.5" fill="#fff"/>'
                   f'<circle cx="{cx + 11}" cy="{cy - 12}" r="5.5" fill="#fff"/>'
                   f'<circle cx="{cx - 10}" cy="{cy - 12}" r="3" fill="#222"/>'
                   f'<circle cx="{cx + 12}" cy="{cy - 12}" r="3" fill="#222"/>'
                   f'<path d="M{cx - 13} {cy + 6} Q{cx} {cy + 16} {cx + 13} {cy + 6}" stroke="#2e5016" '
                   f'stroke-width="2" fill="none" stroke-linecap="round"/>'
                   f'<circle cx="{cx - 16}" cy="{cy + 4}" r="3" fill="#ff8a80" opacity=".5"/>'
                   f'<circle cx="{cx + 16}" cy="{cy + 4}" r="3" fill="#ff8a80" opacity=".5"/>')
    elif kind == 6:  # owl
        body = ["#8d6e63", "#78909c", "#a1887f"][tint]
        out.append(f'<path d="M{cx - 20} {cy - 18} L{cx - 12} {cy - 10} L{cx + 12} {cy - 10} L{cx + 20} {cy - 18} '
                   f'L{cx + 22} {cy + 14} Q{cx} {cy + 30} {cx - 22} {cy + 14} Z" fill="{body}"/>'
                   f'<circle cx="{cx - 9}" cy="{cy - 2}" r="8.5" fill="#fff"/>'
                   f'<circle cx="{cx + 9}" cy="{cy - 2}" r="8.5" fill="#fff"/>'
                   f'<circle cx="{cx - 9}" cy="{cy - 2}" r="4" fill="#222"/>'
                   f'<circle cx="{cx + 9}" cy="{cy - 2}" r="4" fill="#222"/>'
                   f'<path d="M{cx - 3} {cy + 6} L{cx + 3} {cy + 6} L{cx} {cy + 12} Z" fill="#ffb300"/>'
                   f'<path d="M{cx - 10} {cy + 16} q3 3 6 0 q3 3 6 0 q3 3 6 0" stroke="#fff" '
                   f'stroke-opacity=".6" fill="none"/>')
    else:  # penguin
        coat = ["#263238", "#1a237e", "#4a148c"][tint]
        out.append(f'<ellipse cx="{cx}" cy="{cy + 2}" rx="22" ry="24" fill="{coat}"/>'
                   f'<path d="M{cx - 16} {cy + 10} Q{cx - 16} {cy - 14} {cx} {cy - 8} '
                   f'Q{cx + 16} {cy - 14} {cx + 16} {cy + 10} Q{cx} {cy + 28} {cx - 16} {cy + 10} Z" fill="#fafafa"/>' +
                   eyes +
                   f'<path d="M{cx - 5} {cy + 4} L{cx + 5} {cy + 4} L{cx} {cy + 10} Z" fill="#ff9800"/>')
    return "".join(out)


def build(out):
    parts = []
    for i in range(64):
        # 40 people and 24 animals, mixed so that neighbours differ.
        if i % 8 in (2, 5, 7):
            parts.append(animal(i * S, (i // 8) * 3 + [2, 5, 7].index(i % 8)))
        else:
            parts.append(person(i * S, i))
    out("Avatars", svg_doc(S * 64, S, "".join(parts)))
