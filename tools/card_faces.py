#!/usr/bin/python3
"""Paints the collectible card faces of assets/cards_index.json into
assets/cards/<series>/<nn>.webp (the local back end serves the same files as
the object storage's card folder).

One style for every face: a soft gradient sky, a blurred glow behind the
subject, flat layered shapes with gentle drop shadows, a few sparkles and a
fine paper grain. The subject sits in the upper two thirds, so the name
laid over the bottom of a face never hides it, and it is drawn large and
bold, so it still reads on a 90 px tile. Everything is seeded: a run gives
the same files.

    /usr/bin/python3 tools/card_faces.py             # every face
    /usr/bin/python3 tools/card_faces.py cats/02     # one face
    /usr/bin/python3 tools/card_faces.py --preview   # also a contact sheet in /tmp

Needs numpy and Pillow with WebP (Debian: python3-numpy, python3-pil).
"""

import json
import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "assets", "cards")
INDEX = os.path.join(ROOT, "assets", "cards_index.json")
SS = 2          # supersampling
QUALITY = 86
BASE_W = 750.0  # every face is designed on a 750-wide grid


def rgb(s, a=255):
    s = s.lstrip("#")
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16), a)


def mix(a, b, t):
    a, b = rgb(a), rgb(b)
    return "#%02x%02x%02x" % tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Face:
    """A canvas in design units (750 wide) drawn at SS times the pixel size."""

    def __init__(self, w, h, seed):
        self.w, self.h = w, h
        self.k = w / BASE_W * SS
        self.H = h / (w / BASE_W)  # design height
        self.img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 255))
        self.rand = random.Random(seed)

    # ---- coordinates
    def p(self, x, y):
        return (x * self.k, y * self.k)

    def pts(self, points):
        return [self.p(x, y) for x, y in points]

    def layer(self):
        return Image.new("RGBA", self.img.size, (0, 0, 0, 0))

    def put(self, layer, blur=0, opacity=1.0):
        if blur:
            layer = layer.filter(ImageFilter.GaussianBlur(blur * self.k))
        if opacity < 1:
            a = layer.getchannel("A").point(lambda v: int(v * opacity))
            layer.putalpha(a)
        self.img = Image.alpha_composite(self.img, layer)

    # ---- fills
    def sky(self, stops):
        """Vertical gradient from (position 0..1, colour) stops."""
        hh = self.img.size[1]
        ys = np.linspace(0, 1, hh)
        cols = np.zeros((hh, 3))
        pos = [s[0] for s in stops]
        for c in range(3):
            cols[:, c] = np.interp(ys, pos, [rgb(s[1])[c] for s in stops])
        arr = np.repeat(cols[:, None, :], self.img.size[0], axis=1)
        a = np.full(arr.shape[:2] + (1,), 255.0)
        self.img = Image.fromarray(np.concatenate([arr, a], axis=2).astype(np.uint8), "RGBA")

    def glow(self, x, y, r, colour, strength=0.9):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for i in range(6):
            rr = r * (1 - i * 0.14)
            d.ellipse(self.box(x, y, rr), fill=rgb(colour, int(255 * strength * (0.18 + i * 0.1))))
        self.put(lay, blur=r * 0.35)

    def box(self, x, y, r, ry=None):
        ry = r if ry is None else ry
        return [self.p(x - r, y - ry), self.p(x + r, y + ry)]

    def shapes(self, draw_fn, shadow=None, blur=0, opacity=1.0):
        """draw_fn(d, colour_override) draws on a fresh layer; a shadow is the
        same shapes in a dark colour, offset and blurred, laid under them."""
        if shadow:
            dx, dy, sb, sa = shadow
            lay = self.layer()
            draw_fn(ImageDraw.Draw(lay), rgb("#1a1030", sa), (dx, dy))
            self.put(lay, blur=sb)
        lay = self.layer()
        draw_fn(ImageDraw.Draw(lay), None, (0, 0))
        self.put(lay, blur=blur, opacity=opacity)

    def sparkles(self, n, colour, area, size=(6, 14), alpha=200):
        x0, y0, x1, y1 = area
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for _ in range(n):
            x, y = self.rand.uniform(x0, x1), self.rand.uniform(y0, y1)
            s = self.rand.uniform(*size)
            star(d, self, x, y, s, rgb(colour, alpha))
        self.put(lay)

    def dots(self, n, colour, area, r=(1.2, 3.2), alpha=(120, 255)):
        x0, y0, x1, y1 = area
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for _ in range(n):
            x, y = self.rand.uniform(x0, x1), self.rand.uniform(y0, y1)
            rr = self.rand.uniform(*r)
            d.ellipse(self.box(x, y, rr), fill=rgb(colour, int(self.rand.uniform(*alpha))))
        self.put(lay)

    def finish(self, path):
        img = self.img.resize((self.w, self.h), Image.LANCZOS).convert("RGB")
        arr = np.asarray(img).astype(np.float64)
        rng = np.random.default_rng(7)
        grain = rng.normal(0, 3.2, arr.shape[:2])[:, :, None]
        # a soft vignette keeps the corners calm under the app's overlays
        yy, xx = np.mgrid[0:self.h, 0:self.w]
        v = ((xx / self.w - 0.5) ** 2 + (yy / self.h - 0.45) ** 2) ** 0.5
        vig = 1 - 0.16 * np.clip((v - 0.35) / 0.45, 0, 1) ** 1.6
        arr = np.clip(arr * vig[:, :, None] + grain, 0, 255).astype(np.uint8)
        out = Image.fromarray(arr, "RGB")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        out.save(path, "WEBP", quality=QUALITY, method=6)
        return out


# ---------------------------------------------------------------- shapes

def bezier(p0, p1, p2, p3, n=24):
    out = []
    for i in range(n + 1):
        t = i / n
        a = (1 - t) ** 3
        b = 3 * (1 - t) ** 2 * t
        c = 3 * (1 - t) * t ** 2
        e = t ** 3
        out.append((a * p0[0] + b * p1[0] + c * p2[0] + e * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + e * p3[1]))
    return out


def path(*segments):
    """Chained cubic segments: path(p0, (c1, c2, p1), (c1, c2, p2), ...)."""
    pts = [segments[0]]
    cur = segments[0]
    for c1, c2, end in segments[1:]:
        pts += bezier(cur, c1, c2, end)[1:]
        cur = end
    return pts


def star(d, f, x, y, s, fill):
    """The app's four-pointed sparkle."""
    pts = []
    for i in range(8):
        a = math.pi / 4 * i - math.pi / 2
        r = s if i % 2 == 0 else s * 0.28
        pts.append((x + math.cos(a) * r, y + math.sin(a) * r))
    d.polygon(f.pts(pts), fill=fill)


def crescent(f, x, y, r, bx, by, br, colour):
    """A lit disc less a bite, on its own layer, so the glow behind shows through the bite."""
    moon = f.layer()
    ImageDraw.Draw(moon).ellipse(f.box(x, y, r), fill=rgb(colour))
    bite = Image.new("L", moon.size, 255)
    ImageDraw.Draw(bite).ellipse(f.box(bx, by, br), fill=0)
    alpha = Image.fromarray((np.asarray(moon.getchannel("A"), dtype=np.uint16) * np.asarray(bite) // 255).astype(np.uint8))
    moon.putalpha(alpha)
    f.put(moon)


def rotated(points, cx, cy, ang):
    c, s = math.cos(ang), math.sin(ang)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def ellipse_pts(cx, cy, rx, ry, ang=0.0, n=64):
    pts = [(cx + rx * math.cos(2 * math.pi * i / n), cy + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]
    return rotated(pts, cx, cy, ang) if ang else pts


def off(points, o):
    return [(x + o[0], y + o[1]) for x, y in points]


def hills(f, base, layers):
    """Rolling hills: each layer (y, amplitude, colour, phase)."""
    for y, amp, colour, ph in layers:
        pts = [(-20, f.H + 20)]
        for i in range(0, 41):
            x = -20 + i * (BASE_W + 40) / 40
            pts.append((x, y + amp * math.sin(x / 140 + ph) + amp * 0.45 * math.sin(x / 57 + ph * 2)))
        pts.append((BASE_W + 20, f.H + 20))

        def draw(d, ov, o, pts=pts, colour=colour):
            d.polygon(f.pts(off(pts, o)), fill=ov or rgb(colour))
        f.shapes(draw, shadow=(0, -6, 14, 50))


def cloud(f, x, y, s, colour, alpha=235):
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for dx, dy, r in [(-0.9, 0.15, 0.55), (-0.35, -0.25, 0.75), (0.35, -0.1, 0.62), (0.9, 0.2, 0.45), (0, 0.25, 0.6)]:
        d.ellipse(f.box(x + dx * s, y + dy * s, r * s), fill=rgb(colour, alpha))
    d.rectangle([f.p(x - 0.95 * s, y + 0.1 * s), f.p(x + 0.95 * s, y + 0.62 * s)], fill=rgb(colour, alpha))
    f.put(lay, blur=1.5)


def flower5(d, f, x, y, r, petal, centre, ang=0.0, ov=None):
    for i in range(5):
        a = ang + 2 * math.pi * i / 5
        px, py = x + math.cos(a) * r * 0.55, y + math.sin(a) * r * 0.55
        d.polygon(f.pts(ellipse_pts(px, py, r * 0.52, r * 0.38, a, 28)), fill=ov or rgb(petal))
    if not ov:
        d.ellipse(f.box(x, y, r * 0.24), fill=rgb(centre))
        for i in range(5):
            a = ang + math.pi / 5 + 2 * math.pi * i / 5
            d.ellipse(f.box(x + math.cos(a) * r * 0.33, y + math.sin(a) * r * 0.33, r * 0.06), fill=rgb(centre))


def thick_line(d, f, pts, width, fill):
    d.line(f.pts(pts), fill=fill, width=int(width * f.k), joint="curve")
    for x, y in (pts[0], pts[-1]):
        d.ellipse(f.box(x, y, width / 2), fill=fill)


# ---------------------------------------------------------------- spring

SPRING_SKY = [(0, "#ffd9e2"), (0.55, "#fff1e6"), (1, "#fbe6d4")]


def spring_01(f):
    """Cherry-blossom branch."""
    f.sky([(0, "#ffcfdc"), (0.6, "#fff0ec"), (1, "#ffe3e8")])
    f.glow(470, 330, 260, "#ffffff", 0.8)
    hills(f, 0, [(790, 18, "#f7c6d3", 0.4), (850, 22, "#eeaec2", 2.0)])
    branch = path((790, 150), ((620, 200), (470, 250), (330, 420)), ((250, 520), (170, 560), (60, 600)))
    twig1 = path((560, 238), ((540, 170), (500, 130), (440, 110)))
    twig2 = path((400, 340), ((420, 420), (470, 470), (540, 500)))
    twig3 = path((250, 515), ((230, 460), (200, 430), (150, 420)))

    def draw(d, ov, o):
        c = ov or rgb("#6b4236")
        thick_line(d, f, off(branch, o), 26, c)
        for t in (twig1, twig2, twig3):
            thick_line(d, f, off(t, o), 12, c)
    f.shapes(draw, shadow=(8, 14, 12, 70))
    blossoms = [(560, 215, 62, 0.2), (455, 120, 48, 0.9), (380, 330, 70, 0.5), (540, 495, 56, 1.4),
                (255, 470, 52, 0.1), (155, 415, 44, 2.2), (680, 175, 46, 1.0), (300, 580, 40, 0.7),
                (470, 290, 34, 2.5), (640, 300, 30, 0.3)]

    def flowers(d, ov, o):
        for x, y, r, a in blossoms:
            flower5(d, f, x + o[0], y + o[1], r, "#ffb3c7" if r > 45 else "#ffc9d7", "#e0527a", a, ov)
    f.shapes(flowers, shadow=(4, 8, 8, 60))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for x, y, r, a in blossoms:
        d.polygon(f.pts(ellipse_pts(x - r * 0.2, y - r * 0.25, r * 0.16, r * 0.09, a)), fill=rgb("#ffffff", 150))
    f.put(lay)
    # falling petals
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for _ in range(16):
        x, y = f.rand.uniform(40, 720), f.rand.uniform(560, 900)
        a = f.rand.uniform(0, math.pi)
        d.polygon(f.pts(ellipse_pts(x, y, 13, 7, a, 20)), fill=rgb("#ff9fb8", 220))
    f.put(lay)
    f.sparkles(6, "#ffffff", (60, 60, 700, 500), (8, 16), 230)


def spring_02(f):
    """A paper kite over green hills."""
    f.sky([(0, "#a9dcf5"), (0.6, "#e6f6fb"), (1, "#f3fbe9")])
    f.glow(600, 180, 180, "#fff7d1", 0.9)
    cloud(f, 170, 200, 70, "#ffffff")
    cloud(f, 610, 470, 55, "#ffffff", 215)
    hills(f, 0, [(700, 30, "#b9e39a", 0.0), (780, 26, "#8fd07a", 1.7), (870, 20, "#6cbb63", 3.1)])
    cx, cy = 390, 330
    kite = [(cx, cy - 190), (cx + 135, cy - 20), (cx, cy + 200), (cx - 135, cy - 20)]
    kite = rotated(kite, cx, cy, -0.18)
    top, right, bottom, left = kite
    tail = path(bottom, ((bottom[0] + 40, bottom[1] + 90), (bottom[0] - 80, bottom[1] + 150), (bottom[0] - 10, bottom[1] + 250)),
                ((bottom[0] + 50, bottom[1] + 320), (bottom[0] - 40, bottom[1] + 360), (bottom[0] + 20, bottom[1] + 430)))
    string = path(bottom, ((bottom[0] + 120, bottom[1] + 120), (600, 700), (690, 960)))

    def draw(d, ov, o):
        q = lambda pts: f.pts(off(pts, o))
        if ov:
            d.polygon(q(kite), fill=ov)
            return
        d.polygon(q([top, right, (cx, cy)]), fill=rgb("#ff6b6b"))
        d.polygon(q([right, bottom, (cx, cy)]), fill=rgb("#ffb347"))
        d.polygon(q([bottom, left, (cx, cy)]), fill=rgb("#ff6b6b"))
        d.polygon(q([left, top, (cx, cy)]), fill=rgb("#ffd23f"))
    f.shapes(draw, shadow=(14, 20, 14, 70))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    d.line(f.pts([top, bottom]), fill=rgb("#7a3b2e"), width=int(6 * f.k))
    d.line(f.pts([left, right]), fill=rgb("#7a3b2e"), width=int(6 * f.k))
    d.line(f.pts(string), fill=rgb("#5b6b7a", 200), width=int(3 * f.k))
    d.line(f.pts(tail), fill=rgb("#7a3b2e"), width=int(4 * f.k))
    for i, t in enumerate((0.22, 0.48, 0.74, 0.98)):
        x, y = tail[int(t * (len(tail) - 1))]
        col = ["#4dabf7", "#ff6b6b", "#ffd23f", "#69db7c"][i]
        d.polygon(f.pts([(x - 26, y - 14), (x, y), (x - 26, y + 14)]), fill=rgb(col))
        d.polygon(f.pts([(x + 26, y - 14), (x, y), (x + 26, y + 14)]), fill=rgb(col))
    f.put(lay)
    f.sparkles(5, "#ffffff", (60, 60, 700, 420), (8, 15), 230)


def swallow(d, f, x, y, s, ang, fill, belly):
    body = [(x - 60 * s, y), (x - 20 * s, y - 16 * s), (x + 40 * s, y - 10 * s), (x + 64 * s, y),
            (x + 40 * s, y + 12 * s), (x - 20 * s, y + 14 * s)]
    wing1 = path((x - 5 * s, y - 10 * s), ((x - 30 * s, y - 70 * s), (x - 80 * s, y - 110 * s), (x - 150 * s, y - 120 * s)),
                 ((x - 100 * s, y - 70 * s), (x - 50 * s, y - 30 * s), (x + 25 * s, y - 8 * s)))
    wing2 = path((x - 5 * s, y + 10 * s), ((x - 25 * s, y + 60 * s), (x - 60 * s, y + 90 * s), (x - 120 * s, y + 110 * s)),
                 ((x - 80 * s, y + 60 * s), (x - 40 * s, y + 25 * s), (x + 25 * s, y + 8 * s)))
    tail = [(x - 50 * s, y - 8 * s), (x - 130 * s, y - 40 * s), (x - 95 * s, y), (x - 130 * s, y + 38 * s),
            (x - 50 * s, y + 8 * s)]
    for part in (tail, wing2, body, wing1):
        d.polygon(f.pts(rotated(part, x, y, ang)), fill=fill)
    if belly:
        d.polygon(f.pts(rotated([(x - 15 * s, y + 4 * s), (x + 40 * s, y + 2 * s), (x + 58 * s, y + 4 * s),
                                  (x + 38 * s, y + 11 * s), (x - 15 * s, y + 12 * s)], x, y, ang)), fill=rgb("#fff4ea"))
        hx, hy = rotated([(x + 52 * s, y + 1 * s)], x, y, ang)[0]
        d.ellipse(f.box(hx, hy, 6 * s), fill=rgb("#e8543f"))
        ex, ey = rotated([(x + 44 * s, y - 5 * s)], x, y, ang)[0]
        d.ellipse(f.box(ex, ey, 3.2 * s), fill=rgb("#ffffff"))


def spring_03(f):
    """Swallows under willow branches."""
    f.sky([(0, "#c7ecd9"), (0.55, "#f1fbef"), (1, "#fdf3dc")])
    f.glow(250, 420, 220, "#fffbe0", 0.9)
    hills(f, 0, [(800, 16, "#bfe3c0", 1.2), (870, 14, "#9fd2a4", 0.2)])
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for i in range(9):
        x0 = 330 + i * 52
        strand = path((x0, -10), ((x0 - 20, 150), (x0 - 50, 300), (x0 - 40 - i * 6, 420 + (i % 3) * 70)))
        d.line(f.pts(strand), fill=rgb("#6aa36f"), width=int(4 * f.k))
        for j in range(3, len(strand), 2):
            px, py = strand[j]
            side = 1 if j % 4 == 1 else -1
            leaf = ellipse_pts(px + side * 12, py, 14, 5, side * 0.9, 16)
            d.polygon(f.pts(leaf), fill=rgb("#7fc37f" if j % 3 else "#5ea765"))
    f.put(lay)

    def birds(d, ov, o):
        swallow(d, f, 300 + o[0], 300 + o[1], 1.45, -0.25, ov or rgb("#263a5c"), not ov)
        swallow(d, f, 520 + o[0], 520 + o[1], 0.95, -0.45, ov or rgb("#2f4870"), not ov)
    f.shapes(birds, shadow=(12, 22, 12, 55))
    f.sparkles(5, "#ffffff", (60, 80, 700, 560), (7, 13), 220)


def spring_04(f):
    """A red umbrella in spring rain."""
    f.sky([(0, "#b9c9e8"), (0.6, "#e4ecf7"), (1, "#d5e8d8")])
    f.glow(380, 330, 250, "#ffffff", 0.7)
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for _ in range(70):
        x, y = f.rand.uniform(0, 760), f.rand.uniform(-20, 900)
        d.line(f.pts([(x, y), (x - 10, y + 44)]), fill=rgb("#7f97c4", 150), width=int(3 * f.k))
    f.put(lay)
    hills(f, 0, [(820, 10, "#9fcf9f", 0.5), (880, 8, "#7dba84", 2.0)])
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for x, y, r in [(230, 860, 60), (520, 900, 80)]:
        for k in range(3):
            d.ellipse(f.box(x, y, r * (0.45 + k * 0.3), r * (0.45 + k * 0.3) * 0.28), outline=rgb("#ffffff", 150 - k * 40),
                      width=int(3 * f.k))
    f.put(lay)
    cx, cy, R = 375, 340, 250
    canopy = path((cx - R, cy + 20), ((cx - R + 10, cy - 170), (cx + R - 10, cy - 170), (cx + R, cy + 20)))
    scallop = []
    for i in range(4):
        x0 = cx + R - i * (2 * R / 4)
        x1 = x0 - 2 * R / 4
        scallop += bezier((x0, cy + 20), (x0 - 20, cy - 30), (x1 + 20, cy - 30), (x1, cy + 20), 16)[1:]
    canopy_poly = canopy + scallop
    handle = path((cx, cy - 150), ((cx, cy + 100), (cx, cy + 250), (cx, cy + 330)),
                  ((cx, cy + 390), (cx - 70, cy + 390), (cx - 70, cy + 340)))

    def draw(d, ov, o):
        thick_line(d, f, off(handle, o), 14, ov or rgb("#5d3a2a"))
        d.polygon(f.pts(off(canopy_poly, o)), fill=ov or rgb("#e8484f"))
        if not ov:
            for i in (1, 3):
                x1 = cx + R - i * (2 * R / 4)
                rib = bezier((cx, cy - 150), (cx + (x1 - cx) * 0.5, cy - 130), (x1, cy - 60), (x1, cy + 20), 16)
                seg = [(cx, cy - 150)] + rib + [(x1 - (2 * R / 4), cy + 20)][:0]
                nxt = cx + R - (i + 1) * (2 * R / 4)
                rib2 = bezier((nxt, cy + 20), (nxt, cy - 60), (cx + (nxt - cx) * 0.5, cy - 130), (cx, cy - 150), 16)
                d.polygon(f.pts(seg + rib2), fill=rgb("#ff7a72"))
            d.ellipse(f.box(cx, cy - 156, 12), fill=rgb("#5d3a2a"))
    f.shapes(draw, shadow=(16, 24, 16, 70))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    d.polygon(f.pts(ellipse_pts(cx - 130, cy - 70, 60, 18, -0.55)), fill=rgb("#ffffff", 90))
    f.put(lay, blur=4)
    # sprouts
    def sprouts(d, ov, o):
        for x in (150, 610):
            y = 800
            d.line(f.pts(off([(x, y), (x, y - 60)], o)), fill=ov or rgb("#4f9a57"), width=int(6 * f.k))
            d.polygon(f.pts(off(ellipse_pts(x - 22, y - 62, 24, 11, 0.5), o)), fill=ov or rgb("#6cc070"))
            d.polygon(f.pts(off(ellipse_pts(x + 22, y - 70, 24, 11, -0.5), o)), fill=ov or rgb("#6cc070"))
    f.shapes(sprouts, shadow=(4, 6, 6, 50))


def spring_05(f):
    """A butterfly over tulips."""
    f.sky([(0, "#ffe7b8"), (0.55, "#fff6e4"), (1, "#e9f6d8")])
    f.glow(375, 300, 260, "#fffdf2", 0.9)
    hills(f, 0, [(850, 12, "#a8dc8f", 0.8)])
    tulips = [(150, 640, "#ff6f91"), (290, 600, "#ffb84d"), (450, 620, "#c77dff"), (600, 650, "#ff6f91"),
              (380, 690, "#ff8f6b")]

    def stems(d, ov, o):
        for x, y, col in tulips:
            d.line(f.pts(off([(x, y), (x + 6, 930)], o)), fill=ov or rgb("#4f9a57"), width=int(9 * f.k))
            d.polygon(f.pts(off(path((x + 4, 900), ((x - 60, 820), (x - 70, 760), (x - 50, 720)),
                                      ((x - 30, 790), (x - 10, 840), (x + 4, 860))), o)), fill=ov or rgb("#6cc070"))
            cup = path((x - 48, y - 10), ((x - 50, y + 50), (x + 50, y + 50), (x + 48, y - 10)))
            cup += [(x + 48, y - 10), (x + 30, y - 70), (x + 12, y - 30), (x, y - 78), (x - 12, y - 30), (x - 30, y - 70)]
            d.polygon(f.pts(off(cup, o)), fill=ov or rgb(col))
            if not ov:
                d.polygon(f.pts([(x - 12, y - 30), (x, y - 78), (x + 12, y - 30), (x, y + 30)]), fill=rgb(mix(col, "#ffffff", 0.3)))
    f.shapes(stems, shadow=(8, 12, 10, 55))
    bx, by = 390, 330

    def fly(d, ov, o):
        x, y = bx + o[0], by + o[1]
        for sgn in (-1, 1):
            up = path((x, y - 10), ((x + sgn * 60, y - 160), (x + sgn * 210, y - 170), (x + sgn * 190, y - 60)),
                      ((x + sgn * 180, y - 10), (x + sgn * 80, y + 10), (x, y + 5)))
            low = path((x, y + 5), ((x + sgn * 120, y + 20), (x + sgn * 170, y + 100), (x + sgn * 110, y + 150)),
                       ((x + sgn * 60, y + 190), (x + sgn * 10, y + 90), (x, y + 20)))
            d.polygon(f.pts(up), fill=ov or rgb("#4dabf7"))
            d.polygon(f.pts(low), fill=ov or rgb("#339af0"))
            if not ov:
                d.ellipse(f.box(x + sgn * 120, y - 90, 34), fill=rgb("#ffe066"))
                d.ellipse(f.box(x + sgn * 120, y - 90, 14), fill=rgb("#1c3d6e"))
                d.ellipse(f.box(x + sgn * 95, y + 95, 20), fill=rgb("#eaf6ff"))
        d.polygon(f.pts(ellipse_pts(x, y + 30, 14, 80)), fill=ov or rgb("#2b2d42"))
        d.ellipse(f.box(x, y - 60, 20), fill=ov or rgb("#2b2d42"))
        if not ov:
            for sgn in (-1, 1):
                ant = path((x + sgn * 5, y - 75), ((x + sgn * 20, y - 120), (x + sgn * 40, y - 140), (x + sgn * 60, y - 150)))
                d.line(f.pts(ant), fill=rgb("#2b2d42"), width=int(5 * f.k))
                d.ellipse(f.box(x + sgn * 60, y - 150, 9), fill=rgb("#2b2d42"))
    f.shapes(fly, shadow=(14, 24, 16, 65))
    f.sparkles(7, "#ffffff", (60, 60, 700, 520), (8, 15), 235)


# ---------------------------------------------------------------- cats

def cat_head(d, f, x, y, r, fur, inner, ov=None, eyes="open", look=0.0):
    c = ov or rgb(fur)
    for sgn in (-1, 1):
        d.polygon(f.pts([(x + sgn * r * 0.95, y - r * 0.15), (x + sgn * r * 0.82, y - r * 1.25),
                         (x + sgn * r * 0.22, y - r * 0.8)]), fill=c)
    d.polygon(f.pts(ellipse_pts(x, y, r, r * 0.86)), fill=c)
    if ov:
        return
    for sgn in (-1, 1):
        d.polygon(f.pts([(x + sgn * r * 0.8, y - r * 0.4), (x + sgn * r * 0.76, y - r * 1.02),
                         (x + sgn * r * 0.38, y - r * 0.76)]), fill=rgb(inner))
    ey = y - r * 0.05
    for sgn in (-1, 1):
        ex = x + sgn * r * 0.4
        if eyes == "open":
            d.ellipse(f.box(ex, ey, r * 0.17, r * 0.2), fill=rgb("#2b2b33"))
            d.ellipse(f.box(ex + r * 0.05 + look * r * 0.05, ey - r * 0.07, r * 0.06), fill=rgb("#ffffff"))
        else:
            arc = bezier((ex - r * 0.17, ey), (ex - r * 0.08, ey + r * 0.14), (ex + r * 0.08, ey + r * 0.14),
                         (ex + r * 0.17, ey), 12)
            d.line(f.pts(arc), fill=rgb("#2b2b33"), width=max(2, int(r * 0.06 * f.k)))
    d.polygon(f.pts([(x - r * 0.1, y + r * 0.2), (x + r * 0.1, y + r * 0.2), (x, y + r * 0.32)]), fill=rgb("#f28b9b"))
    for sgn in (-1, 1):
        m = bezier((x, y + r * 0.32), (x, y + r * 0.45), (x + sgn * r * 0.2, y + r * 0.47), (x + sgn * r * 0.24, y + r * 0.36), 10)
        d.line(f.pts(m), fill=rgb("#2b2b33"), width=max(2, int(r * 0.04 * f.k)))
        for k in (-1, 1):
            d.line(f.pts([(x + sgn * r * 0.45, y + r * 0.28 + k * r * 0.06), (x + sgn * r * 1.05, y + r * 0.22 + k * r * 0.14)]),
                   fill=rgb("#77717a"), width=max(1, int(r * 0.025 * f.k)))
    for sgn in (-1, 1):
        d.ellipse(f.box(x + sgn * r * 0.62, y + r * 0.3, r * 0.13, r * 0.08), fill=rgb(mix("#ff9fb0", fur, 0.35)))


def room(f, wall, wall2, floor):
    f.sky([(0, wall), (0.68, wall2), (0.681, floor), (1, mix(floor, "#000000", 0.12))])


def cats_01(f):
    """A cat asleep on a round cushion."""
    room(f, "#ffe8cc", "#ffd8b0", "#e6b98c")
    f.glow(375, 420, 300, "#fff6e0", 0.9)
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    # window light on the wall
    d.polygon(f.pts([(470, 90), (680, 90), (700, 360), (490, 360)]), fill=rgb("#fff8ea", 170))
    d.line(f.pts([(585, 90), (595, 360)]), fill=rgb("#ffd8b0"), width=int(10 * f.k))
    d.line(f.pts([(480, 225), (690, 225)]), fill=rgb("#ffd8b0"), width=int(10 * f.k))
    f.put(lay, blur=2)
    cx, cy = 375, 560

    def cushion(d, ov, o):
        d.polygon(f.pts(off(ellipse_pts(cx, cy + 70, 270, 95), o)), fill=ov or rgb("#7ea8e0"))
        if not ov:
            d.polygon(f.pts(ellipse_pts(cx, cy + 50, 235, 70)), fill=rgb("#9cc0f0"))
    f.shapes(cushion, shadow=(0, 22, 20, 70))

    def cat(d, ov, o):
        x, y = cx + o[0], cy + o[1]
        fur = "#f4a259"
        d.polygon(f.pts(ellipse_pts(x + 10, y - 10, 190, 105)), fill=ov or rgb(fur))
        tail = path((x + 180, y + 10), ((x + 220, y + 90), (x + 40, y + 120), (x - 120, y + 80)))
        thick_line(d, f, tail, 44, ov or rgb("#e08a3c"))
        if not ov:
            for k in range(4):
                sx = x - 60 + k * 60
                d.polygon(f.pts(ellipse_pts(sx, y - 90, 12, 30, 0.2)), fill=rgb("#e08a3c"))
        cat_head(d, f, x - 120, y - 30, 88, fur, "#ffc7a8", ov, eyes="closed")
        if not ov:
            d.polygon(f.pts(ellipse_pts(x - 80, y + 62, 48, 22)), fill=rgb("#fff1e0"))
    f.shapes(cat, shadow=(10, 18, 14, 60))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for i, (x, y, s) in enumerate([(300, 330, 30), (350, 270, 38), (415, 200, 48)]):
        z = [(x - s / 2, y - s / 2), (x + s / 2, y - s / 2), (x - s / 2, y + s / 2), (x + s / 2, y + s / 2)]
        d.line(f.pts(z), fill=rgb("#8a6cc9", 230), width=int(s * 0.16 * f.k), joint="curve")
    f.put(lay)
    f.sparkles(4, "#ffffff", (80, 80, 680, 420), (7, 12), 220)


def cats_02(f):
    """A cat batting a ball of yarn."""
    room(f, "#e3f0ff", "#cfe2fb", "#c9b49a")
    f.glow(375, 380, 280, "#ffffff", 0.85)
    cx, cy = 290, 560

    def cat(d, ov, o):
        x, y = cx + o[0], cy + o[1]
        fur, dark = "#6d6875", "#4a4652"
        tail = path((x + 80, y + 120), ((x + 200, y + 140), (x + 210, y + 20), (x + 160, y - 40)))
        thick_line(d, f, tail, 36, ov or rgb(dark))
        d.polygon(f.pts(ellipse_pts(x, y + 70, 120, 150)), fill=ov or rgb(fur))
        if not ov:
            d.polygon(f.pts(ellipse_pts(x - 10, y + 90, 62, 100)), fill=rgb("#f3efe9"))
        paw = path((x + 60, y + 20), ((x + 120, y - 10), (x + 170, y - 20), (x + 210, y - 5)))
        thick_line(d, f, paw, 40, ov or rgb(fur))
        if not ov:
            d.ellipse(f.box(x + 212, y - 5, 22), fill=rgb("#f3efe9"))
            d.ellipse(f.box(x - 50, y + 210, 34, 20), fill=rgb("#f3efe9"))
            d.ellipse(f.box(x + 40, y + 210, 34, 20), fill=rgb("#f3efe9"))
        cat_head(d, f, x - 10, y - 110, 105, fur, "#f2b5c0", ov, eyes="open", look=1.0)
        if not ov:
            for k in range(3):
                d.polygon(f.pts(ellipse_pts(x - 10 + (k - 1) * 28, y - 185, 7, 18)), fill=rgb(dark))
    f.shapes(cat, shadow=(12, 20, 16, 60))
    bx, by, br = 540, 720, 80

    def yarn(d, ov, o):
        x, y = bx + o[0], by + o[1]
        d.ellipse(f.box(x, y, br), fill=ov or rgb("#ff5c8a"))
        if ov:
            return
        for k in range(5):
            a = -0.9 + k * 0.45
            arc = bezier((x - br * 0.9, y - br * 0.2 + k * 30 - 60), (x - 20, y - 70 + k * 30), (x + 30, y - 40 + k * 30),
                         (x + br * 0.92, y - br * 0.1 + k * 30 - 50), 18)
            arc = [(px, py) for px, py in arc if (px - x) ** 2 + (py - y) ** 2 < (br - 4) ** 2]
            if len(arc) > 1:
                d.line(f.pts(arc), fill=rgb("#c9305f"), width=int(5 * f.k))
        d.ellipse(f.box(x - 28, y - 30, 18, 12), fill=rgb("#ff9dbb"))
    f.shapes(yarn, shadow=(8, 14, 10, 60))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    thread = path((bx - 40, by + 60), ((bx - 200, by + 160), (bx - 50, by + 230), (bx - 300, by + 240)))
    d.line(f.pts(thread), fill=rgb("#ff5c8a"), width=int(5 * f.k))
    f.put(lay)
    f.sparkles(5, "#ffffff", (80, 80, 680, 420), (7, 13), 230)


def cats_03(f):
    """A cat peeking out of a cardboard box."""
    room(f, "#eaf7e6", "#d5edd0", "#d8c2a4")
    f.glow(375, 420, 290, "#fffdf0", 0.9)
    bx, by = 375, 640

    def cat(d, ov, o):
        x, y = bx + o[0], by + o[1]
        cat_head(d, f, x, y - 170, 130, "#fbfbfb", "#ffc2cf", ov, eyes="open")
        if not ov:
            # a dark patch over one ear
            d.polygon(f.pts([(x + 124, y - 190), (x + 107, y - 332), (x + 29, y - 274)]), fill=rgb("#3d3b40"))
        for sgn in (-1, 1):
            d.ellipse(f.box(x + sgn * 75, y - 40, 42, 30), fill=ov or rgb("#fbfbfb"))
            if not ov:
                for k in (-1, 0, 1):
                    d.line(f.pts([(x + sgn * 75 + k * 14, y - 55), (x + sgn * 75 + k * 14, y - 40)]),
                           fill=rgb("#c8c2bc"), width=int(3 * f.k))
    f.shapes(cat, shadow=(8, 16, 14, 50))

    def box(d, ov, o):
        x, y = bx + o[0], by + o[1]
        d.polygon(f.pts([(x - 230, y - 40), (x + 230, y - 40), (x + 210, y + 220), (x - 210, y + 220)]), fill=ov or rgb("#d9a066"))
        if ov:
            return
        d.polygon(f.pts([(x - 230, y - 40), (x - 300, y - 120), (x - 270, y - 10)]), fill=rgb("#c48a52"))
        d.polygon(f.pts([(x + 230, y - 40), (x + 300, y - 120), (x + 270, y - 10)]), fill=rgb("#c48a52"))
        d.polygon(f.pts([(x - 230, y - 40), (x + 230, y - 40), (x + 228, y - 10), (x - 228, y - 10)]), fill=rgb("#b97c45"))
        d.rectangle([f.p(x - 40, y + 40), f.p(x + 40, y + 130)], fill=rgb("#e9bf8c"))
        d.line(f.pts([(x - 25, y + 70), (x + 25, y + 70)]), fill=rgb("#b97c45"), width=int(5 * f.k))
        d.line(f.pts([(x - 25, y + 95), (x + 10, y + 95)]), fill=rgb("#b97c45"), width=int(5 * f.k))
        # a small heart on the box
        hx, hy = x + 130, y + 90
        d.ellipse(f.box(hx - 11, hy - 6, 12), fill=rgb("#ff6f91"))
        d.ellipse(f.box(hx + 11, hy - 6, 12), fill=rgb("#ff6f91"))
        d.polygon(f.pts([(hx - 22, hy - 2), (hx + 22, hy - 2), (hx, hy + 24)]), fill=rgb("#ff6f91"))
    f.shapes(box, shadow=(10, 20, 18, 70))
    f.sparkles(6, "#ffffff", (80, 80, 680, 380), (7, 13), 230)


def cats_04(f):
    """A cat on the window sill watching the moon."""
    room(f, "#ffe0c2", "#f7c9a4", "#b98a68")
    wx0, wy0, wx1, wy1 = 120, 110, 630, 640

    def frame(d, ov, o):
        d.rounded_rectangle([f.p(wx0 - 24 + o[0], wy0 - 24 + o[1]), f.p(wx1 + 24 + o[0], wy1 + 24 + o[1])],
                            radius=int(30 * f.k), fill=ov or rgb("#fff6ea"))
    f.shapes(frame, shadow=(0, 16, 18, 60))
    night = Image.new("RGBA", f.img.size, (0, 0, 0, 0))
    hh = int((wy1 - wy0) * f.k)
    grad = np.zeros((hh, int((wx1 - wx0) * f.k), 4), dtype=np.uint8)
    for i in range(hh):
        t = i / hh
        a, b = rgb("#1f2a5c"), rgb("#5a4a8a")
        grad[i, :, :3] = [int(a[c] + (b[c] - a[c]) * t) for c in range(3)]
        grad[i, :, 3] = 255
    gimg = Image.fromarray(grad, "RGBA")
    mask = Image.new("L", gimg.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, gimg.size[0] - 1, gimg.size[1] - 1], radius=int(16 * f.k), fill=255)
    night.paste(gimg, (int(wx0 * f.k), int(wy0 * f.k)), mask)
    f.put(night)
    f.glow(470, 250, 110, "#fff3c4", 0.8)
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    f.put(lay)
    crescent(f, 470, 250, 62, 495, 232, 52, "#fff3c4")
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for _ in range(22):
        x, y = f.rand.uniform(wx0 + 20, wx1 - 20), f.rand.uniform(wy0 + 20, wy1 - 120)
        if (x - 470) ** 2 + (y - 250) ** 2 > 90 ** 2:
            star(d, f, x, y, f.rand.uniform(4, 9), rgb("#fff7d6", 230))
    # roofs far away
    roofs = [(wx0, wy1)]
    for i in range(7):
        x = wx0 + i * (wx1 - wx0) / 7
        h = [70, 110, 60, 130, 90, 70, 100][i]
        roofs += [(x, wy1 - h), (x + (wx1 - wx0) / 7, wy1 - h)]
    roofs += [(wx1, wy1)]
    d.polygon(f.pts(roofs), fill=rgb("#17193a"))
    for i in range(6):
        x = wx0 + 30 + i * 75
        d.rectangle([f.p(x, wy1 - 50), f.p(x + 14, wy1 - 34)], fill=rgb("#ffd36e"))
    f.put(lay)
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    d.line(f.pts([((wx0 + wx1) / 2, wy0), ((wx0 + wx1) / 2, wy1)]), fill=rgb("#fff6ea"), width=int(16 * f.k))
    f.put(lay)

    def sill(d, ov, o):
        d.rounded_rectangle([f.p(wx0 - 60 + o[0], wy1 + 10 + o[1]), f.p(wx1 + 60 + o[0], wy1 + 60 + o[1])],
                            radius=int(12 * f.k), fill=ov or rgb("#a8754e"))
    f.shapes(sill, shadow=(0, 12, 12, 60))
    cx, cy = 330, wy1 - 10

    def cat(d, ov, o):
        x, y = cx + o[0], cy + o[1]
        c = ov or rgb("#2e2a36")
        d.polygon(f.pts(ellipse_pts(x, y - 110, 105, 130)), fill=c)
        for sgn in (-1, 1):
            d.polygon(f.pts([(x + sgn * 92, y - 290), (x + sgn * 82, y - 390), (x + sgn * 20, y - 330)]), fill=c)
        d.polygon(f.pts(ellipse_pts(x, y - 290, 95, 82)), fill=c)
        tail = path((x + 80, y - 20), ((x + 170, y + 10), (x + 220, y + 60), (x + 200, y + 150)))
        thick_line(d, f, tail, 34, c)
        if not ov:
            for sgn in (-1, 1):
                d.polygon(f.pts([(x + sgn * 80, y - 318), (x + sgn * 76, y - 372), (x + sgn * 36, y - 336)]),
                          fill=rgb("#4a4256"))
    f.shapes(cat, shadow=(10, 12, 12, 60))
    f.glow(330, wy1 - 300, 140, "#ffe9b0", 0.18)


# ---------------------------------------------------------------- night

NIGHT_SKY = [(0, "#0f1638"), (0.55, "#2a2f6b"), (1, "#4b3d7a")]


def starfield(f, n, top, bottom):
    f.dots(n, "#ffffff", (10, top, BASE_W - 10, bottom), (1.0, 2.8), (110, 255))
    f.sparkles(9, "#fff4c9", (40, top + 20, BASE_W - 40, bottom), (6, 13), 240)


def night_01(f):
    """A crescent moon over a still lake."""
    f.sky(NIGHT_SKY)
    starfield(f, 120, 20, 620)
    mx, my = 430, 300
    f.glow(mx, my, 210, "#fff0b8", 0.55)
    crescent(f, mx, my, 120, mx + 62, my - 40, 104, "#fff2c2")
    starfield_area = (mx - 40, my - 140, mx + 160, my + 60)
    f.dots(6, "#ffffff", starfield_area, (1.0, 2.2))
    mount = [(-20, 720), (90, 600), (170, 650), (290, 520), (400, 640), (520, 560), (640, 660), (770, 600), (770, 760), (-20, 760)]

    def hills_(d, ov, o):
        d.polygon(f.pts(off(mount, o)), fill=ov or rgb("#1b1f4a"))
    f.shapes(hills_, shadow=(0, -8, 16, 80))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    d.rectangle([f.p(-10, 740), f.p(BASE_W + 10, f.H + 10)], fill=rgb("#141a40"))
    for i in range(14):
        y = 770 + i * 26
        w = 130 - i * 6 + f.rand.uniform(-15, 15)
        d.rounded_rectangle([f.p(mx - w, y), f.p(mx + w, y + 7)], radius=int(3 * f.k), fill=rgb("#fff2c2", 170 - i * 9))
    f.put(lay, blur=1.5)
    f.dots(30, "#aab3ff", (10, 760, BASE_W - 10, f.H - 20), (0.8, 1.8), (50, 130))


def night_02(f):
    """A lighthouse sweeping the sea."""
    f.sky([(0, "#101a3f"), (0.6, "#26407a"), (1, "#1c2f5a")])
    starfield(f, 110, 20, 600)
    lx, ly = 470, 300
    beam = f.layer()
    d = ImageDraw.Draw(beam)
    d.polygon(f.pts([(lx, ly), (-40, 120), (-40, 330)]), fill=rgb("#ffe08a", 150))
    d.polygon(f.pts([(lx, ly), (BASE_W + 40, 230), (BASE_W + 40, 380)]), fill=rgb("#ffe08a", 95))
    f.put(beam, blur=10)
    f.glow(lx, ly, 110, "#fff3c4", 0.7)
    rock = [(250, 860), (300, 720), (380, 690), (560, 700), (640, 760), (700, 860)]

    def tower(d, ov, o):
        q = lambda pts: f.pts(off(pts, o))
        d.polygon(q(rock), fill=ov or rgb("#2a2f48"))
        body = [(420, 720), (440, 360), (500, 360), (520, 720)]
        d.polygon(q(body), fill=ov or rgb("#f5f1e8"))
        if not ov:
            for y0 in (420, 540, 660):
                t0, t1 = (y0 - 360) / 360, (y0 + 50 - 360) / 360
                d.polygon(q([(440 - 20 * t0, y0), (500 + 20 * t0, y0), (500 + 20 * t1, y0 + 50), (440 - 20 * t1, y0 + 50)]),
                          fill=rgb("#e5484d"))
        d.rectangle([f.p(425 + o[0], 340 + o[1]), f.p(515 + o[0], 362 + o[1])], fill=ov or rgb("#3a3f5c"))
        d.rectangle([f.p(440 + o[0], 262 + o[1]), f.p(500 + o[0], 340 + o[1])], fill=ov or rgb("#ffe58a"))
        d.polygon(q([(430, 262), (510, 262), (470, 205)]), fill=ov or rgb("#e5484d"))
        if not ov:
            d.line(f.pts([(470, 262), (470, 340)]), fill=rgb("#3a3f5c"), width=int(5 * f.k))
            d.rectangle([f.p(458, 470), f.p(482, 505)], fill=rgb("#3a3f5c"))
    f.shapes(tower, shadow=(10, 10, 14, 80))
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    d.rectangle([f.p(-10, 800), f.p(BASE_W + 10, f.H + 10)], fill=rgb("#18284f"))
    for i in range(12):
        y = 820 + i * 28
        for j in range(4):
            x = f.rand.uniform(-40, 760)
            d.rounded_rectangle([f.p(x, y), f.p(x + f.rand.uniform(50, 120), y + 5)], radius=int(2 * f.k),
                                fill=rgb("#6f8fd6", 120))
    f.put(lay)

    def rock_front(d, ov, o):
        d.polygon(f.pts(off([(230, 880), (290, 790), (420, 770), (600, 780), (700, 840), (720, 880)], o)),
                  fill=ov or rgb("#20243a"))
    f.shapes(rock_front, shadow=(0, -6, 10, 60))


def night_03(f):
    """A hot-air balloon among the stars."""
    f.sky([(0, "#141a45"), (0.55, "#3b2f78"), (1, "#7a4f8f")])
    starfield(f, 130, 20, 760)
    bx, by = 375, 330
    f.glow(bx, by, 260, "#ffb27a", 0.35)
    for x, y, s in [(150, 700, 85), (600, 760, 100), (380, 830, 120)]:
        cloud(f, x, y, s, "#d9c8ef", 200)

    def balloon(d, ov, o):
        x, y = bx + o[0], by + o[1]
        env = path((x, y + 230), ((x - 110, y + 150), (x - 220, y + 40), (x - 215, y - 60)),
                   ((x - 210, y - 200), (x - 90, y - 250), (x, y - 250)),
                   ((x + 90, y - 250), (x + 210, y - 200), (x + 215, y - 60)),
                   ((x + 220, y + 40), (x + 110, y + 150), (x, y + 230)))
        d.polygon(f.pts(env), fill=ov or rgb("#ff7a59"))
        if not ov:
            cols = ["#ffd166", "#ff7a59", "#ef476f", "#ff7a59", "#ffd166"]
            for i, k in enumerate((-0.62, -0.25, 0.25, 0.62)):
                stripe = path((x, y + 228), ((x + k * 170, y + 140), (x + k * 330, y - 40), (x + k * 300, y - 150)),
                              ((x + k * 260, y - 230), (x + k * 60, y - 250), (x, y - 250)))
                stripe2 = path((x, y - 250), ((x + k * 40, y - 245), (x + k * 150, y - 210), (x + k * 170, y - 120)),
                               ((x + k * 190, y - 20), (x + k * 90, y + 150), (x, y + 228)))
                if i in (0, 3):
                    d.polygon(f.pts(stripe + stripe2), fill=rgb("#ffd166"))
            d.polygon(f.pts(ellipse_pts(x - 120, y - 110, 30, 70, 0.35)), fill=rgb("#ffa58f"))
        for sgn in (-1, 1):
            d.line(f.pts([(x + sgn * 40, y + 215), (x + sgn * 40, y + 300)]), fill=ov or rgb("#3b2a24"), width=int(5 * f.k))
        d.rounded_rectangle([f.p(x - 55, y + 295), f.p(x + 55, y + 370)], radius=int(12 * f.k), fill=ov or rgb("#a0623a"))
        if not ov:
            d.rectangle([f.p(x - 55, y + 295), f.p(x + 55, y + 312)], fill=rgb("#7b4526"))
            d.line(f.pts([(x - 20, y + 318), (x - 20, y + 370)]), fill=rgb("#8a522f"), width=int(4 * f.k))
            d.line(f.pts([(x + 20, y + 318), (x + 20, y + 370)]), fill=rgb("#8a522f"), width=int(4 * f.k))
    f.shapes(balloon, shadow=(16, 24, 18, 80))
    f.glow(bx, by + 255, 36, "#ffb347", 0.8)
    # a shooting star
    lay = f.layer()
    d = ImageDraw.Draw(lay)
    for i in range(20):
        t = i / 20
        d.ellipse(f.box(600 + 110 * t, 110 + 60 * t, 5 * (1 - t) + 1), fill=rgb("#fff4c9", int(255 * (1 - t))))
    f.put(lay)


FACES = {
    "spring/01": spring_01, "spring/02": spring_02, "spring/03": spring_03, "spring/04": spring_04,
    "spring/05": spring_05, "cats/01": cats_01, "cats/02": cats_02, "cats/03": cats_03, "cats/04": cats_04,
    "night/01": night_01, "night/02": night_02, "night/03": night_03,
}


def index_faces():
    with open(INDEX, encoding="utf-8") as fh:
        index = json.load(fh)
    for cat in index["categories"]:
        for card in cat["cards"]:
            if not card["file"].startswith("assets/"):
                yield card["id"], card["file"], int(card.get("w") or 750), int(card.get("h") or 1000)


def main(argv):
    preview = "--preview" in argv
    only = [a for a in argv if not a.startswith("--")]
    done = []
    for fid, file, w, h in index_faces():
        if only and fid not in only:
            continue
        if fid not in FACES:
            sys.exit(f"no painter for face {fid}")
        f = Face(w, h, seed=sum(map(ord, fid)))
        FACES[fid](f)
        done.append((fid, f.finish(os.path.join(OUT, file))))
        print("wrote", os.path.join("assets", "cards", file))
    if preview and done:
        tw = 300
        cols = 4
        rows = (len(done) + cols - 1) // cols
        sheet = Image.new("RGB", (cols * (tw + 12) + 12, rows * (int(tw / 0.75) + 12) + 12), (240, 240, 240))
        for i, (fid, img) in enumerate(done):
            t = img.resize((tw, int(tw * img.size[1] / img.size[0])), Image.LANCZOS)
            t = t.crop((0, (t.size[1] - int(tw / 0.75)) // 2, tw, (t.size[1] - int(tw / 0.75)) // 2 + int(tw / 0.75)))
            sheet.paste(t, (12 + (i % cols) * (tw + 12), 12 + (i // cols) * (int(tw / 0.75) + 12)))
        sheet.save("/tmp/card_faces_sheet.png")
        small = Image.new("RGB", (cols * 100 + 60, rows * 140 + 60), (250, 250, 250))
        for i, (fid, img) in enumerate(done):
            t = img.resize((90, int(90 * img.size[1] / img.size[0])), Image.LANCZOS).crop((0, 0, 90, 120))
            small.paste(t, (12 + (i % cols) * 100, 12 + (i // cols) * 140))
        small.save("/tmp/card_faces_tiles.png")
        print("preview: /tmp/card_faces_sheet.png /tmp/card_faces_tiles.png")


if __name__ == "__main__":
    main(sys.argv[1:])
