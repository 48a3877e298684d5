"""Card sheets: 52 faces and a back in one row (see resources/README.md)."""
from common import svg_doc, esc

W, H = 80, 112
RANKS = ["2", "3", "4", "5", "6", "7", "8", "9", "10", "J", "Q", "K", "A"]
SUITS = ["c", "d", "h", "s"]  # card code order: (rank - 2) * 4 + suit + 1
GLYPH = {"c": "\u2663", "d": "\u2666", "h": "\u2665", "s": "\u2660"}
TWO = {"c": "#1b1b1f", "d": "#c8102e", "h": "#c8102e", "s": "#1b1b1f"}
FOUR = {"c": "#13803a", "d": "#1457c8", "h": "#c8102e", "s": "#1b1b1f"}
FONT = "DejaVu Sans"
SERIF = "DejaVu Serif"

# Pip positions (x, y) in a 0..1 box for the classic number cards.
PIPS = {
    2: [(.5, .0), (.5, 1)],
    3: [(.5, .0), (.5, .5), (.5, 1)],
    4: [(0, 0), (1, 0), (0, 1), (1, 1)],
    5: [(0, 0), (1, 0), (.5, .5), (0, 1), (1, 1)],
    6: [(0, 0), (1, 0), (0, .5), (1, .5), (0, 1), (1, 1)],
    7: [(0, 0), (1, 0), (.5, .25), (0, .5), (1, .5), (0, 1), (1, 1)],
    8: [(0, 0), (1, 0), (.5, .25), (0, .5), (1, .5), (.5, .75), (0, 1), (1, 1)],
    9: [(0, 0), (1, 0), (0, 1 / 3), (1, 1 / 3), (.5, .5), (0, 2 / 3), (1, 2 / 3), (0, 1), (1, 1)],
    10: [(0, 0), (1, 0), (.5, 1 / 6), (0, 1 / 3), (1, 1 / 3), (0, 2 / 3), (1, 2 / 3), (.5, 5 / 6),
         (0, 1), (1, 1)],
}


def face_frame(x):
    return (f'<rect x="{x + 1}" y="1" width="{W - 2}" height="{H - 2}" rx="7" fill="#fdfdfb" '
            f'stroke="#9a9a9a" stroke-width="1"/>')


def modern(x, rank, suit, colors):
    c = colors[suit]
    g = GLYPH[suit]
    size = 34 if rank == "10" else 40
    return (face_frame(x) +
            f'<text x="{x + 8}" y="38" font-family="{FONT}" font-weight="bold" font-size="{size}" '
            f'fill="{c}" letter-spacing="-3">{rank}</text>'
            f'<text x="{x + W - 8}" y="{H - 10}" text-anchor="end" font-family="{FONT}" '
            f'font-size="52" fill="{c}">{g}</text>')


def corner(x, rank, suit, c):
    g = GLYPH[suit]
    one = (f'<text x="{x + 11}" y="21" text-anchor="middle" font-family="{SERIF}" font-weight="bold" '
           f'font-size="{15 if rank == "10" else 18}" fill="{c}" letter-spacing="-1">{rank}</text>'
           f'<text x="{x + 11}" y="37" text-anchor="middle" font-family="{FONT}" font-size="15" '
           f'fill="{c}">{g}</text>')
    cx, cy = x + W / 2, H / 2
    return one + f'<g transform="rotate(180 {cx} {cy})">{one}</g>'


def classic(x, rank, suit, colors):
    c = colors[suit]
    g = GLYPH[suit]
    out = face_frame(x) + corner(x, rank, suit, c)
    cx = x + W / 2
    if rank == "A":
        out += (f'<text x="{cx}" y="{H / 2 + 20}" text-anchor="middle" font-family="{FONT}" '
                f'font-size="58" fill="{c}">{g}</text>')
    elif rank in ("J", "Q", "K"):
        bx, by, bw, bh = x + 20, 14, W - 40, H - 28
        out += (f'<rect x="{bx}" y="{by}" width="{bw}" height="{bh}" rx="3" fill="#f6efd9" '
                f'stroke="{c}" stroke-width="1.2"/>'
                f'<rect x="{bx + 3}" y="{by + 3}" width="{bw - 6}" height="{bh - 6}" rx="2" fill="none" '
                f'stroke="#d4a017" stroke-width="1"/>'
                f'<text x="{cx}" y="{H / 2 + 4}" text-anchor="middle" font-family="{SERIF}" '
                f'font-weight="bold" font-size="34" fill="{c}">{rank}</text>'
                f'<text x="{cx}" y="{H / 2 + 30}" text-anchor="middle" font-family="{FONT}" '
                f'font-size="18" fill="{c}">{g}</text>'
                f'<text x="{cx}" y="{by + 24}" text-anchor="middle" font-family="{FONT}" '
                f'font-size="14" fill="{c}">{g}</text>')
    else:
        n = int(rank)
        left, right, top, bottom = x + 27, x + W - 27, 22, H - 22
        for px, py in PIPS[n]:
            gx = left + (right - left) * px
            gy = top + (bottom - top) * py
            flip = py > .5
            t = (f'<text x="{gx}" y="{gy + 7}" text-anchor="middle" font-family="{FONT}" '
                 f'font-size="20" fill="{c}">{g}</text>')
            if flip:
                t = f'<g transform="rotate(180 {gx} {gy})">{t}</g>'
            out += t
    return out


def back(x, primary, secondary):
    pid = f"lattice{x}"
    return (f'<defs><pattern id="{pid}" width="10" height="10" patternUnits="userSpaceOnUse" '
            f'patternTransform="rotate(45)">'
            f'<rect width="10" height="10" fill="{primary}"/>'
            f'<path d="M0 5H10M5 0V10" stroke="{secondary}" stroke-width="1.4"/></pattern></defs>'
            f'<rect x="{x + 1}" y="1" width="{W - 2}" height="{H - 2}" rx="7" fill="#fdfdfb" '
            f'stroke="#9a9a9a"/>'
            f'<rect x="{x + 6}" y="6" width="{W - 12}" height="{H - 12}" rx="4" fill="url(#{pid})"/>'
            f'<rect x="{x + 6}" y="6" width="{W - 12}" height="{H - 12}" rx="4" fill="none" '
            f'stroke="{secondary}" stroke-width="1.5"/>'
            f'<circle cx="{x + W / 2}" cy="{H / 2}" r="15" fill="{primary}" stroke="{secondary}" '
            f'stroke-width="2"/>'
            f'<text x="{x + W / 2}" y="{H / 2 + 7}" text-anchor="middle" font-family="{FONT}" '
            f'font-size="20" fill="{secondary}">\u2660</text>')


def sheet(style, colors, back_colors):
    parts = []
    i = 0
    for rank in RANKS:
        for suit in SUITS:
            parts.append((modern if style == "modern" else classic)(i * W, rank, suit, colors))
            i += 1
    parts.append(back(i * W, *back_colors))
    return svg_doc(W * 53, H, "".join(parts))


def build(out):
    out("Cards1", sheet("modern", TWO, ("#1d4e9e", "#9fc1f5")))
    out("Cards2", sheet("classic", TWO, ("#a3202c", "#f2b8bf")))
    out("Cards3", sheet("modern", FOUR, ("#1d4e9e", "#9fc1f5")))
    out("Cards4", sheet("classic", FOUR, ("#a3202c", "#f2b8bf")))
