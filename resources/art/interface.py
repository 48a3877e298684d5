"""The table, logos, icon, loader and the small interface images (see resources/README.md)."""
import math

from common import svg_doc

FONT = "DejaVu Sans"


def table():
    w, h = 800, 440
    return svg_doc(w, h, f'''
<defs>
  <radialGradient id="felt" cx="50%" cy="45%" r="60%">
    <stop offset="0" stop-color="#2f8a4c"/><stop offset=".7" stop-color="#1f6b38"/>
    <stop offset="1" stop-color="#154d28"/></radialGradient>
  <linearGradient id="rail" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#6b3a1e"/><stop offset=".5" stop-color="#4a2612"/>
    <stop offset="1" stop-color="#2e170a"/></linearGradient>
  <radialGradient id="room" cx="50%" cy="50%" r="75%">
    <stop offset="0" stop-color="#1e2a38"/><stop offset="1" stop-color="#0b1017"/></radialGradient>
</defs>
<rect width="{w}" height="{h}" fill="url(#room)"/>
<rect x="40" y="48" width="720" height="352" rx="176" fill="#000" opacity=".45"/>
<rect x="30" y="30" width="740" height="370" rx="185" fill="url(#rail)"/>
<rect x="36" y="36" width="728" height="358" rx="179" fill="none" stroke="#8a5630" stroke-width="2"/>
<rect x="58" y="58" width="684" height="314" rx="157" fill="url(#felt)"/>
<rect x="58" y="58" width="684" height="314" rx="157" fill="none" stroke="#0f3d1f" stroke-width="3"/>
<rect x="90" y="88" width="620" height="254" rx="127" fill="none" stroke="#d8c17a"
      stroke-opacity=".35" stroke-width="1.5"/>
<text x="400" y="300" text-anchor="middle" font-family="{FONT}" font-weight="bold"
      font-size="30" fill="#ffffff" fill-opacity=".08" letter-spacing="6">CORVANE</text>
''')


def emblem(cx, cy, r):
    spots = "".join(
        f'<g transform="rotate({k * 45} {cx} {cy})"><rect x="{cx - r * .12}" y="{cy - r}" '
        f'width="{r * .24}" height="{r * .22}" rx="{r * .04}" fill="#fff"/></g>' for k in range(8))
    return (f'<circle cx="{cx}" cy="{cy + r * .06}" r="{r}" fill="#000" opacity=".3"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#c62828"/>{spots}'
            f'<circle cx="{cx}" cy="{cy}" r="{r * .68}" fill="#b71c1c" stroke="#fff" '
            f'stroke-width="{r * .05}"/>'
            f'<text x="{cx}" y="{cy + r * .3}" text-anchor="middle" font-family="{FONT}" '
            f'font-size="{r * .95}" fill="#fff">\u2660</text>')


def logo():
    w, h = 320, 96
    return svg_doc(w, h, f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="18" fill="#141b24" '
                   'fill-opacity=".88" stroke="#d8c17a" stroke-opacity=".45" stroke-width="1.5"/>' +
                   emblem(48, 48, 36) +
                   f'<text x="98" y="56" font-family="{FONT}" font-weight="bold" font-size="40" '
                   f'fill="#f5f5f5" letter-spacing="1">Corvane</text>'
                   f'<text x="100" y="78" font-family="{FONT}" font-size="14" fill="#d8c17a" '
                   f'letter-spacing="5">POKER ROOM</text>')


def mobile_icon():
    return svg_doc(128, 128, '<rect width="128" height="128" rx="24" fill="#1f6b38"/>'
                   '<rect x="4" y="4" width="120" height="120" rx="21" fill="none" stroke="#d8c17a" '
                   'stroke-opacity=".5" stroke-width="2"/>' + emblem(64, 62, 46))


def loader_frames():
    frames = []
    n = 12
    for f in range(n):
        dots = []
        for k in range(n):
            a = 2 * math.pi * k / n
            age = (f - k) % n
            op = max(.15, 1 - age / 8)
            x, y = 24 + 17 * math.sin(a), 24 - 17 * math.cos(a)
            dots.append(f'<circle cx="{x:.2f}" cy="{y:.2f}" r="4" fill="#f5f5f5" opacity="{op:.2f}"/>')
        frames.append(svg_doc(48, 48, "".join(dots)))
    return frames


def button(w, h, glyph, hover):
    fill = "#d84343" if hover and glyph == "close" else ("#5d6b7a" if hover else "#3a4450")
    body = f'<rect x=".5" y=".5" width="{w - 1}" height="{h - 1}" rx="3" fill="{fill}" stroke="#1c2127"/>'
    s = "#ffffff"
    if glyph == "close":
        body += f'<path d="M5 5L{w - 5} {h - 5}M{w - 5} 5L5 {h - 5}" stroke="{s}" stroke-width="2" stroke-linecap="round"/>'
    elif glyph == "max":
        body += f'<rect x="4.5" y="4.5" width="{w - 9}" height="{h - 9}" fill="none" stroke="{s}" stroke-width="1.6"/><path d="M4.5 6H{w - 4.5}" stroke="{s}" stroke-width="2.5"/>'
    else:
        body += f'<path d="M5 {h - 5.5}H{w - 5}" stroke="{s}" stroke-width="2.2" stroke-linecap="round"/>'
    return svg_doc(w, h, body)


def checkbox(checked, radio=False):
    if radio:
        return svg_doc(16, 16, '<circle cx="8" cy="8" r="6.8" fill="#fff" stroke="#55606b" stroke-width="1.2"/>'
                       '<circle cx="8" cy="8" r="3.6" fill="#2a7ae2"/>')
    body = '<rect x="1.5" y="1.5" width="13" height="13" rx="2.5" fill="#fff" stroke="#55606b" stroke-width="1.2"/>'
    if checked:
        body = ('<rect x="1.5" y="1.5" width="13" height="13" rx="2.5" fill="#2a7ae2" stroke="#1c5fb8" stroke-width="1.2"/>'
                '<path d="M4.2 8.3L6.8 10.8L11.8 5.2" stroke="#fff" stroke-width="2" fill="none" '
                'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg_doc(16, 16, body)


def gradient(w, h, horizontal):
    x2, y2 = ("1", "0") if horizontal else ("0", "1")
    return svg_doc(w, h, f'<defs><linearGradient id="g" x1="0" y1="0" x2="{x2}" y2="{y2}">'
                   '<stop offset="0" stop-color="#fff" stop-opacity=".45"/>'
                   '<stop offset=".5" stop-color="#fff" stop-opacity=".08"/>'
                   '<stop offset=".51" stop-color="#000" stop-opacity="0"/>'
                   '<stop offset="1" stop-color="#000" stop-opacity=".25"/></linearGradient></defs>'
                   f'<rect width="{w}" height="{h}" fill="url(#g)"/>')


def icon(body, size=16):
    return svg_doc(size, size, body)


def seat(empty):
    w, h = 130, 54
    if empty:
        return svg_doc(w, h, f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="27" fill="#000" '
                       'fill-opacity=".35" stroke="#d8c17a" stroke-opacity=".6" stroke-width="2" '
                       'stroke-dasharray="6 4"/>')
    return svg_doc(w, h, '<defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">'
                   '<stop offset="0" stop-color="#3b4652"/><stop offset="1" stop-color="#1b2128"/>'
                   '</linearGradient></defs>'
                   f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="12" fill="url(#s)" '
                   'stroke="#8c96a0" stroke-width="1.5"/>'
                   f'<path d="M8 {h / 2}H{w - 8}" stroke="#ffffff" stroke-opacity=".15"/>')


def table_icons():
    # 16 x 16 each, in this order: ring game, tournament, sit-and-go, password, full table,
    # waiting list, hi-lo, mixed game.
    items = [
        '<ellipse cx="8" cy="8" rx="7" ry="4.5" fill="#2f8a4c" stroke="#4a2612" stroke-width="1.6"/>',
        '<path d="M4 2H12V6Q12 10 8 10Q4 10 4 6Z M6 10H10V12H6Z M4.5 13H11.5V14.5H4.5Z" fill="#f2c230"/>'
        '<path d="M4 3H2Q2 7 4.5 7M12 3H14Q14 7 11.5 7" stroke="#f2c230" fill="none"/>',
        '<circle cx="8" cy="8" r="6.5" fill="#1565c0"/><path d="M8 4V8L11 10" stroke="#fff" stroke-width="1.6" fill="none" stroke-linecap="round"/>',
        '<rect x="3" y="7" width="10" height="7.5" rx="1.5" fill="#f2c230"/><path d="M5 7V5A3 3 0 0 1 11 5V7" stroke="#f2c230" stroke-width="1.8" fill="none"/>',
        '<circle cx="8" cy="8" r="6.5" fill="#c62828"/><path d="M4.5 8H11.5" stroke="#fff" stroke-width="2.2"/>',
        '<circle cx="5" cy="5" r="2.5" fill="#90a4ae"/><circle cx="11" cy="5" r="2.5" fill="#90a4ae"/>'
        '<path d="M1 14Q1 9 5 9Q9 9 9 14ZM7 14Q7 9 11 9Q15 9 15 14Z" fill="#90a4ae"/>',
        f'<text x="8" y="12" text-anchor="middle" font-family="{FONT}" font-weight="bold" font-size="9" fill="#ef6c00">H/L</text>',
        '<circle cx="5" cy="8" r="4" fill="#c62828"/><circle cx="11" cy="8" r="4" fill="#1565c0" fill-opacity=".85"/>',
    ]
    return svg_doc(16 * len(items), 16, "".join(
        f'<g transform="translate({i * 16} 0)">{b}</g>' for i, b in enumerate(items)))


def build(png, jpeg, gif):
    jpeg("ZRTable", table())
    png("ZRLogo", logo())
    png("Logo", logo())
    png("MobileIcon", mobile_icon())
    gif("Loader", loader_frames(), 8)
    png("Close", button(16, 16, "close", False))
    png("CloseHover", button(16, 16, "close", True))
    png("Max", button(16, 16, "max", False))
    png("MaxHover", button(16, 16, "max", True))
    png("Min", button(16, 16, "min", False))
    png("MinHover", button(16, 16, "min", True))
    png("Checked", checkbox(True))
    png("Unchecked", checkbox(False))
    png("RadioChecked", checkbox(True, radio=True))
    png("Grad16H", gradient(16, 8, True))
    png("Grad32H", gradient(32, 8, True))
    for h in (16, 20, 25, 30, 35, 40):
        png(f"Grad{h}", gradient(8, h, False))
    png("Block", icon('<circle cx="8" cy="8" r="6.3" fill="#fff" stroke="#c62828" stroke-width="2.2"/>'
                      '<path d="M3.6 12.4L12.4 3.6" stroke="#c62828" stroke-width="2.2"/>'))
    png("ChatStats", svg_doc(32, 16,
        '<path d="M1.5 2.5H13.5V10.5H6L3 13.5V10.5H1.5Z" fill="#eceff1" stroke="#55606b"/>'
        '<path d="M4 5.5H11M4 8H9" stroke="#55606b"/>'
        '<rect x="18" y="8" width="3" height="6" fill="#2a7ae2"/><rect x="22.5" y="4" width="3" height="10" fill="#2f8a4c"/>'
        '<rect x="27" y="6" width="3" height="8" fill="#ef6c00"/>'))
    # A chip split in two halves: a chopped pot.
    png("Chop", icon('<path d="M6.6 1.6A6.5 6.5 0 0 0 6.6 14.4Z" fill="#c62828" stroke="#7f1010" stroke-width=".8"/>'
                     '<path d="M9.4 1.6A6.5 6.5 0 0 1 9.4 14.4Z" fill="#c62828" stroke="#7f1010" stroke-width=".8"/>'
                     '<path d="M6.6 3.6A4.4 4.4 0 0 0 6.6 12.4M9.4 3.6A4.4 4.4 0 0 1 9.4 12.4" fill="none" '
                     'stroke="#fff" stroke-width="1.3" stroke-dasharray="1.8 1.4"/>'))
    png("Rabbit", icon('<ellipse cx="6" cy="4.5" rx="1.6" ry="4" fill="#f5f5f5" stroke="#8d8d8d" stroke-width=".8"/>'
                       '<ellipse cx="10" cy="4.5" rx="1.6" ry="4" fill="#f5f5f5" stroke="#8d8d8d" stroke-width=".8"/>'
                       '<circle cx="8" cy="10.5" r="4.8" fill="#f5f5f5" stroke="#8d8d8d" stroke-width=".8"/>'
                       '<circle cx="6.3" cy="9.8" r=".8" fill="#333"/><circle cx="9.7" cy="9.8" r=".8" fill="#333"/>'
                       '<circle cx="8" cy="11.8" r=".9" fill="#f48fb1"/>'))
    png("Resize", icon('<path d="M15 5L5 15M15 9L9 15M15 13L13 15" stroke="#8c96a0" stroke-width="1.5"/>'))
    png("RunTwice", svg_doc(24, 16, '<rect x=".5" y=".5" width="23" height="15" rx="3" fill="#6a1b9a"/>'
                            f'<text x="12" y="12" text-anchor="middle" font-family="{FONT}" font-weight="bold" '
                            'font-size="10" fill="#fff">2x</text>'))
    png("Seat", seat(False))
    png("SeatEmpty", seat(True))
    png("TableIcons", table_icons())
    png("TotalPlate", svg_doc(140, 24, '<rect x=".5" y=".5" width="139" height="23" rx="11.5" fill="#000" '
                              'fill-opacity=".45" stroke="#d8c17a" stroke-opacity=".5"/>'))
