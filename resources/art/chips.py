"""Chip sheet: 20 chips in one row, smallest value first (see resources/README.md)."""
import math

from common import svg_doc

S = 40
# Body colour and edge-spot colour, from the smallest to the largest value.
COLORS = [
    ("#e8e8e8", "#4a78c2"), ("#c62828", "#ffffff"), ("#2e7d32", "#ffffff"), ("#212121", "#e0e0e0"),
    ("#6a1b9a", "#ffeb3b"), ("#f9a825", "#3e2723"), ("#1565c0", "#ffffff"), ("#ef6c00", "#212121"),
    ("#ad1457", "#f8bbd0"), ("#00838f", "#e0f7fa"), ("#4e342e", "#ffcc80"), ("#9e9d24", "#212121"),
    ("#283593", "#ff8a65"), ("#00695c", "#ffd54f"), ("#b71c1c", "#ffd54f"), ("#37474f", "#80deea"),
    ("#f48fb1", "#4a148c"), ("#80cbc4", "#004d40"), ("#ffd700", "#b71c1c"), ("#111111", "#ffd700"),
]


def chip(i, body, spot):
    cx, cy = i * S + S / 2, S / 2
    r = S / 2 - 1.5
    out = [f'<circle cx="{cx}" cy="{cy + 1}" r="{r}" fill="#000" opacity="0.25"/>',
           f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{body}" stroke="#000" stroke-opacity=".35"/>']
    for k in range(6):
        a = math.radians(k * 60)
        out.append(f'<g transform="rotate({k * 60} {cx} {cy})"><rect x="{cx - 3.2}" y="{cy - r}" '
                   f'width="6.4" height="6" rx="1" fill="{spot}"/></g>')
        del a
    out.append(f'<circle cx="{cx}" cy="{cy}" r="{r - 7}" fill="none" stroke="{spot}" '
               f'stroke-width="1.2" stroke-dasharray="2.4 2.1"/>')
    out.append(f'<circle cx="{cx}" cy="{cy}" r="{r - 9.5}" fill="{body}" stroke="#000" '
               f'stroke-opacity=".2"/>')
    out.append(f'<ellipse cx="{cx - 3}" cy="{cy - 4}" rx="{r - 12}" ry="{(r - 12) / 2}" '
               f'fill="#fff" opacity=".25"/>')
    return "".join(out)


def build(out):
    out("Chips", svg_doc(S * len(COLORS), S,
                         "".join(chip(i, b, s) for i, (b, s) in enumerate(COLORS))))
