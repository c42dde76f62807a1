#!/usr/bin/env python3
"""Writes the games page's card illustrations, one SVG per game, to
assets/games/card_art/. The pictures are ours: simple bold shapes in the
game's identity colours. The colours are placeholders that the app replaces
with the identity it draws for (so the same picture serves the fallback
identity too):

    #f00001 primary   #f00002 deep   #f00003 soft   #f00004 ink
    #f00005 lite (soft 45 % toward primary)   #f00006 on-primary text
    #f00007 accent (deep when the game has none)
    #f1LLLL soft moved LLLL % toward primary (grid cells, the jelly liquid)

Run from the repository root:  python3 tools/game_card_art.py
"""
import math
import os

PRIMARY, DEEP, SOFT, INK, LITE, ONP, ACCENT = (
    "#f00001", "#f00002", "#f00003", "#f00004", "#f00005", "#f00006", "#f00007")
FONT = "RoundedCN, LXGW WenKai, Noto Sans SC, Noto Sans CJK SC, sans-serif"
OUT = os.path.join("assets", "games", "card_art")


def doc(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            + "".join("  " + line + "\n" for line in body) + "</svg>\n")


def shadow(x, y, w, h, r, dy=3):
    # A soft drop shadow without filters: two faint offset copies.
    return [f'<rect x="{x}" y="{y + dy}" width="{w}" height="{h}" rx="{r}" fill="#000" fill-opacity="0.045"/>',
            f'<rect x="{x}" y="{y + dy / 2}" width="{w}" height="{h}" rx="{r}" fill="#000" fill-opacity="0.04"/>']


def text(cx, cy, s, size, color):
    # Centred on (cx, cy); the baseline sits about 0.36 em below the middle.
    return (f'<text x="{cx:g}" y="{cy + size * 0.36:.2f}" text-anchor="middle" font-family="{FONT}" '
            f'font-weight="700" font-size="{size}" fill="{color}">{s}</text>')


def tile(x, y, w, h, fill, label=None, color=None, r=8, size=11, with_shadow=True):
    r = min(r, h / 2, w / 2)
    out = shadow(x, y, w, h, r) if with_shadow else []
    out.append(f'<rect x="{x:g}" y="{y:g}" width="{w}" height="{h}" rx="{r:g}" fill="{fill}"/>')
    if label:
        out.append(text(x + w / 2, y + h / 2, label, size, color))
    return out


def art_2048():
    body, x = [], 0
    for label, fill, color, w in (("2", SOFT, INK, 20), ("4", LITE, DEEP, 20), ("8", PRIMARY, ONP, 20),
                                  ("2048", DEEP, SOFT, 26)):
        body += tile(x, 0, w, 24, fill, label, color, size=9)
        x += w + 2
    return doc(x - 2, 27, body)


def art_mem():
    body = tile(8, 6, 26, 34, PRIMARY, "喜", ONP, size=13)
    body += tile(62 - 8 - 26, 6, 26, 34, SOFT, "福", DEEP, size=13)
    return doc(62, 46, body)


def lerp_token(level):
    # The grid's cell fills are blends of soft toward primary; the app
    # resolves "mix:<level>" tokens to the blend of the identity.
    return f"#f1{int(round(level * 100)):04d}"


def art_grid(levels, labels=None):
    body = [f'<rect x="0" y="0" width="40" height="40" rx="12" fill="{SOFT}"/>']
    cell = (40 - 6 - 4) / 3
    for i, level in enumerate(levels):
        row, col = divmod(i, 3)
        x, y = 3 + col * (cell + 2), 3 + row * (cell + 2)
        lv = 0.2 if level < 0 else level
        body.append(f'<rect x="{x:g}" y="{y:g}" width="{cell:g}" height="{cell:g}" rx="3.2" fill="{lerp_token(lv)}"/>')
        if labels and labels[i]:
            body.append(text(x + cell / 2, y + cell / 2, labels[i], 9, ONP if level >= 1 else DEEP))
    return doc(40, 40, body)


def art_snake():
    body = []
    fills = [LITE, LITE, LITE, PRIMARY]
    for i, fill in enumerate(fills):
        row, col = divmod(i, 2)
        body += tile(1.5 + col * 19, 1.5 + row * 19, 16, 16, fill, r=5, with_shadow=False)
    return doc(38, 38, body)


def art_sheep():
    body = []
    fills = [PRIMARY, LITE, SOFT, LITE, SOFT, LITE]
    for i, fill in enumerate(fills):
        row, col = divmod(i, 3)
        body += tile(col * 26, row * 24, 22, 20, fill, with_shadow=False)
    return doc(74, 44, body)


def art_jump():
    body = shadow(6, 24, 22, 20, 8, 2) + [f'<rect x="6" y="24" width="22" height="20" rx="8" fill="{SOFT}"/>']
    body += shadow(38, 8, 26, 22, 8, 2) + [f'<rect x="38" y="8" width="26" height="22" rx="8" fill="{PRIMARY}"/>']
    body.append(f'<circle cx="30" cy="14" r="6" fill="{DEEP}"/>')
    return doc(70, 44, body)


def arc(cx, cy, r, start, sweep):
    """An SVG arc path from angle `start` over `sweep` radians, clockwise on
    screen (y down)."""
    x0, y0 = cx + r * math.cos(start), cy + r * math.sin(start)
    x1, y1 = cx + r * math.cos(start + sweep), cy + r * math.sin(start + sweep)
    large = 1 if sweep > math.pi else 0
    return f"M{x0:.2f} {y0:.2f} A{r:.2f} {r:.2f} 0 {large} 1 {x1:.2f} {y1:.2f}"


def art_peng():
    w = 50
    c, r = 25, 0.38 * w
    body = [f'<path d="{arc(c, c, r, 0, 1.65 * math.pi)}" fill="none" stroke="{DEEP}" stroke-opacity="{170 / 255:.3f}" '
            f'stroke-width="5" stroke-linecap="round"/>',
            f'<path d="{arc(c, c, r, 1.9 * math.pi, 0.6 * math.pi)}" fill="none" stroke="{PRIMARY}" '
            f'stroke-width="5" stroke-linecap="round"/>',
            f'<circle cx="{c + 2}" cy="{c - 3}" r="{0.11 * w:.2f}" fill="{PRIMARY}"/>']
    return doc(50, 50, body)


def art_brake():
    w, h = 56, 46
    cx, cy, r = w / 2, 0.86 * h, 0.4 * w
    a = -0.32 * math.pi
    nx, ny = cx + 0.26 * w * math.cos(a), cy + 0.26 * w * math.sin(a)
    body = [f'<path d="{arc(cx, cy, r, math.pi, 0.86 * math.pi)}" fill="none" stroke="{PRIMARY}" stroke-width="3" '
            f'stroke-linecap="round"/>',
            f'<path d="{arc(cx, cy, r, 1.88 * math.pi, 0.12 * math.pi)}" fill="none" stroke="{DEEP}" '
            f'stroke-opacity="{120 / 255:.3f}" stroke-width="3" stroke-linecap="round"/>',
            f'<line x1="{cx:.2f}" y1="{cy:.2f}" x2="{nx:.2f}" y2="{ny:.2f}" stroke="{INK}" stroke-width="2" '
            f'stroke-linecap="round"/>',
            f'<circle cx="{cx:.2f}" cy="{cy:.2f}" r="2" fill="{INK}"/>']
    return doc(w, h, body)


def art_idiom():
    body = []
    for i, (label, fill) in enumerate((("成", LITE), ("语", SOFT), ("接", SOFT))):
        body += tile(2 + i * 25, 6, 22, 30, fill, label, DEEP, size=12)
    return doc(76, 42, body)


def art_feihua():
    body = []
    for i, fill in enumerate((SOFT, LITE, PRIMARY)):
        body += tile(1 + i * 26, 12, 22, 22, fill, r=12)
    return doc(76, 46, body)


def art_liquid():
    jar = 'M22 6 H36 A12 12 0 0 1 48 18 V32 A12 12 0 0 1 36 44 H22 A12 12 0 0 1 10 32 V18 A12 12 0 0 1 22 6 Z'
    body = ['<defs><clipPath id="jar"><path d="' + jar + '"/></clipPath></defs>',
            f'<path d="{jar}" fill="#fffdf8"/>',
            '<g clip-path="url(#jar)">',
            '  <path d="M10 29 Q19 23 29 28 Q39 33 48 27 L48 44 L10 44 Z" fill="#f10050"/>',
            f'  <circle cx="35" cy="28" r="10.5" fill="{PRIMARY}" stroke="{DEEP}" stroke-width="1.2"/>',
            f'  <circle cx="31.5" cy="25" r="1.6" fill="{INK}"/>',
            f'  <circle cx="38.5" cy="25" r="1.6" fill="{INK}"/>',
            f'  <circle cx="25" cy="22" r="7" fill="{ACCENT}" stroke="{DEEP}" stroke-width="1"/>',
            f'  <path d="M19 18 L21 22 L25 24 L21 26 L19 30 L17 26 L13 24 L17 22 Z" fill="{SOFT}"/>',
            '</g>',
            f'<path d="{jar}" fill="none" stroke="{DEEP}" stroke-width="1.4"/>',
            f'<line x1="7" y1="7" x2="18" y2="3" stroke="{DEEP}" stroke-width="1.4" stroke-linecap="round"/>',
            f'<line x1="51" y1="7" x2="40" y2="3" stroke="{DEEP}" stroke-width="1.4" stroke-linecap="round"/>']
    return doc(58, 48, body)


def art_ridezidaru():
    w, h = 62, 48
    body = ['<defs><linearGradient id="pond" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#245b55"/><stop offset="0.55" stop-color="#123f3d"/>'
            '<stop offset="1" stop-color="#071f1e"/></linearGradient></defs>',
            f'<ellipse cx="{0.5 * w:g}" cy="{0.52 * h:g}" rx="{(w - 5) / 2:g}" ry="{(h - 7) / 2:g}" fill="url(#pond)" '
            f'stroke="#a9f5e6" stroke-opacity="{0x73 / 255:.3f}" stroke-width="1.1"/>']
    for i in (1, 2, 3):
        body.append(f'<ellipse cx="{0.36 * w:g}" cy="{0.56 * h:g}" rx="{4.5 * i:g}" ry="{2.2 * i:g}" fill="none" '
                    f'stroke="#a9f5e6" stroke-opacity="{0x40 / 255:.3f}" stroke-width="0.7"/>')
    body.append(f'<circle cx="{0.73 * w:g}" cy="{0.58 * h:g}" r="5.6" fill="#e3b878" fill-opacity="{0x33 / 255:.3f}" '
                f'stroke="#e3b878" stroke-opacity="{0xA6 / 255:.3f}" stroke-width="1"/>')
    for (px, py), rot, s in (((0.46, 0.40), -0.55, 1), ((0.55, 0.70), 0.7, 0.9), ((0.60, 0.44), 1.9, 0.8)):
        d = (f"M0 {-4.6 * s:.2f} C{3.2 * s:.2f} {-2.6 * s:.2f} {3.4 * s:.2f} {1.6 * s:.2f} 0 {4.2 * s:.2f} "
             f"C{-3.4 * s:.2f} {1.6 * s:.2f} {-3.2 * s:.2f} {-2.6 * s:.2f} 0 {-4.6 * s:.2f} Z")
        body.append(f'<path transform="translate({px * w:.2f} {py * h:.2f}) rotate({math.degrees(rot):.2f})" d="{d}" '
                    f'fill="#ffb69a" stroke="#c96b4e" stroke-opacity="{0x99 / 255:.3f}" stroke-width="0.7"/>')
    bx, by = 0.3 * w, 0.64 * h
    body += [f'<circle cx="{bx:g}" cy="{by:g}" r="4.6" fill="#e3b878" fill-opacity="{0x33 / 255:.3f}"/>',
             f'<circle cx="{bx:g}" cy="{by:g}" r="2.5" fill="#f2e9d8" stroke="{DEEP}" stroke-width="0.9"/>',
             f'<circle cx="{bx:g}" cy="{by + 3.4:g}" r="0.9" fill="{DEEP}"/>']
    return doc(w, h, body)


ARTS = {
    "g2048": art_2048(),
    "gmem": art_mem(),
    "gsudoku": art_grid([1, 0.35, 0, 0.35, 1, 0.35, 0, 0.35, 1], ["5", "3", "", "", "7", "", "", "", ""]),
    "gnono": art_grid([1, 0, 1, 0, 1, 0, 1, 0, 1]),
    "gslide": art_grid([0.55, 0.55, 0.55, 0.55, 1, 0.55, 0.55, 0.55, -1], ["1", "2", "3", "4", "5", "6", "7", "8", ""]),
    "gsnake": art_snake(),
    "gsheep": art_sheep(),
    "gjump": art_jump(),
    "gpeng": art_peng(),
    "gbrake": art_brake(),
    "gidiom": art_idiom(),
    "gfeihua": art_feihua(),
    "gliquid": art_liquid(),
    "gridezidaru": art_ridezidaru(),
}

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for key, svg in ARTS.items():
        with open(os.path.join(OUT, key + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg)
    print(f"wrote {len(ARTS)} pictures to {OUT}")
