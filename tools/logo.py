#!/usr/bin/python3
"""Draws the app mark: a round orange with a teal leaf and a small smile.

Writes assets/images/logo.svg (the master) and assets/images/logo.webp
(512 x 512, transparent), painted 4x larger and scaled down so the edges
are smooth. Both come from the same shape list below.

    /usr/bin/python3 tools/logo.py

Needs Pillow with WebP (Debian: python3-pil).
"""

import math
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "images")
SIZE = 512
SS = 4  # supersampling

ORANGE = "#F29A4B"
ORANGE_DEEP = "#E0783C"
HIGHLIGHT = "#FFD9A8"
TEAL = "#2FA597"
TEAL_DEEP = "#1C7A70"
INK = "#5A2E14"
BLUSH = "#FF8C7A"

# Everything on a 512 grid.
BODY = (256, 292, 176)          # centre x, y, radius
SHADE = (268, 304, 164)         # the deeper half, peeking out at the lower right
SHINE = (196, 222, 38, 24)      # ellipse centre x, y, rx, ry (tilted light spot)
STEM = [(250, 120), (262, 120), (266, 146), (246, 146)]
EYES = [(206, 292, 15), (306, 292, 15)]
CHEEKS = [(176, 336, 24, 13), (336, 336, 24, 13)]
SMILE = (256, 318, 36)           # centre x, y, radius of the lower arc
LEAF_BASE = (262, 128)
LEAF_LEN = 132
LEAF_WIDTH = 62
LEAF_ANGLE = -28                 # degrees from the horizontal, pointing up right


def leaf_points(n=48):
    """The leaf as a closed outline: two arcs between base and tip."""
    bx, by = LEAF_BASE
    a = math.radians(LEAF_ANGLE)
    ca, sa = math.cos(a), math.sin(a)
    pts = []
    for side in (1, -1):
        rng = range(n + 1) if side == 1 else range(n, -1, -1)
        for i in rng:
            t = i / n
            x = t * LEAF_LEN
            y = side * math.sin(math.pi * t) * LEAF_WIDTH / 2 * (1 - 0.25 * t)
            pts.append((bx + x * ca - y * sa, by + x * sa + y * ca))
    return pts


def vein_points():
    bx, by = LEAF_BASE
    a = math.radians(LEAF_ANGLE)
    return [(bx + 14 * math.cos(a), by + 14 * math.sin(a)),
            (bx + (LEAF_LEN - 26) * math.cos(a), by + (LEAF_LEN - 26) * math.sin(a))]


def svg():
    leaf = " ".join(f"{x:.1f},{y:.1f}" for x, y in leaf_points())
    (vx1, vy1), (vx2, vy2) = vein_points()
    cx, cy, r = BODY
    sx, sy, sr = SHADE
    hx, hy, hrx, hry = SHINE
    mx, my, mr = SMILE
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {SIZE} {SIZE}" width="{SIZE}" height="{SIZE}">',
        '  <title>Tovra</title>',
        '  <defs><clipPath id="body"><circle cx="%d" cy="%d" r="%d"/></clipPath></defs>' % (cx, cy, r),
        f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{ORANGE_DEEP}"/>',
        f'  <circle cx="{cx - 10}" cy="{cy - 10}" r="{sr}" fill="{ORANGE}" clip-path="url(#body)"/>',
        f'  <ellipse cx="{hx}" cy="{hy}" rx="{hrx}" ry="{hry}" fill="{HIGHLIGHT}" transform="rotate(-35 {hx} {hy})"/>',
        '  <polygon points="%s" fill="%s"/>' % (" ".join(f"{x},{y}" for x, y in STEM), TEAL_DEEP),
        f'  <polygon points="{leaf}" fill="{TEAL}"/>',
        f'  <line x1="{vx1:.1f}" y1="{vy1:.1f}" x2="{vx2:.1f}" y2="{vy2:.1f}" stroke="{TEAL_DEEP}" stroke-width="6" stroke-linecap="round"/>',
    ]
    for ex, ey, er in EYES:
        parts.append(f'  <circle cx="{ex}" cy="{ey}" r="{er}" fill="{INK}"/>')
    for kx, ky, krx, kry in CHEEKS:
        parts.append(f'  <ellipse cx="{kx}" cy="{ky}" rx="{krx}" ry="{kry}" fill="{BLUSH}" fill-opacity="0.55"/>')
    parts.append(f'  <path d="M{mx - mr} {my} A{mr} {mr} 0 0 0 {mx + mr} {my}" fill="none" stroke="{INK}" '
                 'stroke-width="11" stroke-linecap="round"/>')
    parts.append('</svg>')
    return "\n".join(parts) + "\n"


def png():
    s = SS
    img = Image.new("RGBA", (SIZE * s, SIZE * s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def circle(layer, cx, cy, r, fill):
        layer.ellipse([(cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s], fill=fill)

    cx, cy, r = BODY
    circle(d, cx, cy, r, ORANGE_DEEP)
    # The lighter face, clipped to the body.
    face = Image.new("RGBA", img.size, (0, 0, 0, 0))
    circle(ImageDraw.Draw(face), cx - 10, cy - 10, SHADE[2], ORANGE)
    mask = Image.new("L", img.size, 0)
    circle(ImageDraw.Draw(mask), cx, cy, r, 255)
    img.paste(face, (0, 0), Image.composite(face, Image.new("RGBA", img.size, (0, 0, 0, 0)), mask))

    # Light spot, tilted.
    hx, hy, hrx, hry = SHINE
    spot = Image.new("RGBA", (hrx * 2 * s + 8, hry * 2 * s + 8), (0, 0, 0, 0))
    ImageDraw.Draw(spot).ellipse([4, 4, 4 + hrx * 2 * s, 4 + hry * 2 * s], fill=HIGHLIGHT)
    spot = spot.rotate(35, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(spot, (int(hx * s - spot.width / 2), int(hy * s - spot.height / 2)))

    d = ImageDraw.Draw(img)
    d.polygon([(x * s, y * s) for x, y in STEM], fill=TEAL_DEEP)
    d.polygon([(x * s, y * s) for x, y in leaf_points()], fill=TEAL)
    (vx1, vy1), (vx2, vy2) = vein_points()
    d.line([vx1 * s, vy1 * s, vx2 * s, vy2 * s], fill=TEAL_DEEP, width=6 * s)
    for px, py in ((vx1, vy1), (vx2, vy2)):
        circle(d, px, py, 3, TEAL_DEEP)
    for ex, ey, er in EYES:
        circle(d, ex, ey, er, INK)

    cheeks = Image.new("RGBA", img.size, (0, 0, 0, 0))
    cd = ImageDraw.Draw(cheeks)
    for kx, ky, krx, kry in CHEEKS:
        cd.ellipse([(kx - krx) * s, (ky - kry) * s, (kx + krx) * s, (ky + kry) * s], fill=BLUSH + "8C")
    img.alpha_composite(cheeks)

    d = ImageDraw.Draw(img)
    mx, my, mr = SMILE
    w = 11
    d.arc([(mx - mr) * s, (my - mr) * s, (mx + mr) * s, (my + mr) * s], 0, 180, fill=INK, width=w * s)
    for ex in (mx - mr + w / 2, mx + mr - w / 2):
        circle(d, ex, my, w / 2, INK)
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "logo.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    png().save(os.path.join(OUT, "logo.webp"), "WEBP", lossless=True)
    print("assets/images/logo.svg, assets/images/logo.webp")


if __name__ == "__main__":
    main()
