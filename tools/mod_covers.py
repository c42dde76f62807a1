#!/usr/bin/python3
"""Paints the resources tab's six mod cover pictures into assets/images/mods/.

One flat-illustration style for all six: a gradient backdrop, soft shapes
with a lit and a shaded tone, blurred drop shadows and glows, and a fine
grain so the gradients never band. Each picture has its own subject:

    REPO        a crew of little delivery robots hauling parcels
    雨中冒险2    rain over an alien planet, a drop-pod in its crater
    与友赌博     cards, chips and dice on a felt table
    PEAK        a snowy peak, a rope route and three climbers
    迷魅狩猎     a lantern-lit night forest full of odd glowing eyes
    崩溃小队     a comic pile-up of karts driven by jelly blobs

The tile puts a tag chip over the top-left corner, so that corner holds only
backdrop. Everything is seeded: a run writes the same bytes every time.

    /usr/bin/python3 tools/mod_covers.py            # all six
    /usr/bin/python3 tools/mod_covers.py PEAK       # just one

Needs numpy and Pillow (Debian: python3-numpy, python3-pil).
"""

import contextlib
import math
import os
import sys

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter

W, H = 1200, 600
SS = 2  # drawn at twice the size, then scaled down for clean edges
QUALITY = 85
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "images", "mods")
CHIP = (360, 120)  # the calm corner under the tag chip


def rgb(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    a, b = rgb(a) if isinstance(a, str) else a, rgb(b) if isinstance(b, str) else b
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---------------------------------------------------------------- shapes
# Every shape is a polygon (an N×2 array) in picture units, so any shape can
# be rotated or scaled by the canvas transform.

def ell(cx, cy, rx, ry, a0=0.0, a1=2 * math.pi, n=72):
    t = np.linspace(a0, a1, n)
    return np.stack([cx + rx * np.cos(t), cy + ry * np.sin(t)], axis=1)


def circ(cx, cy, r, n=64):
    return ell(cx, cy, r, r, n=n)


def rrect(x0, y0, x1, y1, r):
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    pts = []
    for cx, cy, a in ((x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180)):
        for k in range(9):
            t = math.radians(a + k * 90 / 8)
            pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return np.array(pts)


def rect(x0, y0, x1, y1):
    return np.array([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], dtype=float)


def star(cx, cy, r_out, r_in, points, rot=0.0, jitter=None):
    pts = []
    for k in range(points * 2):
        r = r_out if k % 2 == 0 else r_in
        if jitter is not None:
            r *= 1 + jitter[k % len(jitter)]
        t = math.radians(rot) + k * math.pi / points - math.pi / 2
        pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return np.array(pts)


def heart(cx, cy, s):
    t = np.linspace(0, 2 * math.pi, 90)
    x = 16 * np.sin(t) ** 3
    y = -(13 * np.cos(t) - 5 * np.cos(2 * t) - 2 * np.cos(3 * t) - np.cos(4 * t))
    return np.stack([cx + x * s / 17, cy + (y + 2) * s / 17], axis=1)


def curve(ctrl, n=24):
    """A Catmull-Rom curve through the control points."""
    p = np.array(ctrl, dtype=float)
    p = np.vstack([p[0], p, p[-1]])
    out = []
    for i in range(1, len(p) - 2):
        p0, p1, p2, p3 = p[i - 1], p[i], p[i + 1], p[i + 2]
        for t in np.linspace(0, 1, n, endpoint=False):
            t2, t3 = t * t, t * t * t
            out.append(0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2
                              + (-p0 + 3 * p1 - 3 * p2 + p3) * t3))
    out.append(p[-2])
    return np.array(out)


def ridge(rng, base, height, waves, rough=0.25, x0=-20, x1=W + 20, bottom=H + 20, n=300):
    """A filled skyline: a few long swells plus fine detail, closed to the bottom."""
    x = np.linspace(x0, x1, n)
    u = (x - x0) / (x1 - x0)
    y = np.zeros(n)
    for freq, amp in waves:
        y += amp * np.sin(2 * math.pi * freq * u + rng.random() * 2 * math.pi)
    amp, freq = 1.0, 7.0
    for _ in range(5):
        knots = rng.random(int(freq) + 2)
        y += rough * amp * (np.interp(u * freq, np.arange(len(knots)), knots) - 0.5)
        amp *= 0.5
        freq *= 2.2
    y = (y - y.min()) / max(1e-6, y.max() - y.min())
    top = np.stack([x, base - y * height], axis=1)
    return np.vstack([top, [(x1, bottom), (x0, bottom)]])


def ring_half(cx, cy, rx, ry, width, rot, front):
    """One half of a flat planetary ring, as a band between two ellipses."""
    a0, a1 = (0, math.pi) if front else (math.pi, 2 * math.pi)
    outer = ell(0, 0, rx, ry, a0, a1, 60)
    inner = ell(0, 0, rx - width, ry - width * ry / rx, a0, a1, 60)[::-1]
    pts = np.vstack([outer, inner])
    c, s = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    return np.stack([cx + pts[:, 0] * c - pts[:, 1] * s, cy + pts[:, 0] * s + pts[:, 1] * c], axis=1)


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)
        self.img = Image.new("RGB", (W * SS, H * SS))
        self.m = np.eye(3)
        yy, xx = np.mgrid[0:H * SS, 0:W * SS].astype(np.float32)
        self.u, self.v = xx / SS, yy / SS  # picture units

    @contextlib.contextmanager
    def at(self, tx, ty, rot=0.0, sx=1.0, sy=None):
        sy = sx if sy is None else sy
        c, s = math.cos(math.radians(rot)), math.sin(math.radians(rot))
        step = np.array([[c * sx, -s * sy, tx], [s * sx, c * sy, ty], [0, 0, 1]])
        saved = self.m
        self.m = self.m @ step
        try:
            yield
        finally:
            self.m = saved

    def _xy(self, pts, off=(0, 0)):
        p = np.asarray(pts, dtype=float)
        q = p @ self.m[:2, :2].T + self.m[:2, 2]
        return [((x + off[0]) * SS, (y + off[1]) * SS) for x, y in q]

    def _scale(self):
        return math.sqrt(abs(np.linalg.det(self.m[:2, :2])))

    def mask(self, shapes, off=(0, 0), lines=None):
        m = Image.new("L", self.img.size, 0)
        d = ImageDraw.Draw(m)
        if isinstance(shapes, np.ndarray):
            shapes = [shapes]
        for p in shapes or []:
            d.polygon(self._xy(p, off), fill=255)
        for pts, width in lines or []:
            xy = self._xy(pts, off)
            w = max(1, int(round(width * self._scale() * SS)))
            d.line(xy, fill=255, width=w, joint="curve")
            r = w / 2
            for x, y in (xy[0], xy[-1]):
                d.ellipse((x - r, y - r, x + r, y + r), fill=255)
        return m

    def paint(self, color, m, alpha=1.0, blur=0.0, clip=None):
        if blur > 0:
            m = m.filter(ImageFilter.GaussianBlur(blur * SS))
        if clip is not None:
            m = ImageChops.multiply(m, clip)
        if alpha < 1.0:
            m = m.point(lambda a: int(a * alpha))
        if isinstance(color, Image.Image):
            self.img.paste(color, (0, 0), m)
        else:
            self.img.paste(rgb(color) if isinstance(color, str) else color, (0, 0, *self.img.size), m)

    def fill(self, color, shapes, alpha=1.0, blur=0.0, off=(0, 0), clip=None):
        cm = self.mask(clip) if clip is not None else None
        self.paint(color, self.mask(shapes, off), alpha, blur, cm)

    def stroke(self, color, pts, width, alpha=1.0, blur=0.0, clip=None):
        cm = self.mask(clip) if clip is not None else None
        self.paint(color, self.mask(None, lines=[(pts, width)]), alpha, blur, cm)

    def shadow(self, shapes, dx=0, dy=6, blur=8, alpha=0.25, color="#1a1030"):
        self.fill(color, shapes, alpha=alpha, blur=blur, off=(dx, dy))

    def vgrad(self, stops, y0=0, y1=H):
        """An image of the whole canvas coloured by height between y0 and y1."""
        t = np.clip((self.v[:, 0] - y0) / max(1e-6, y1 - y0), 0, 1)
        pos = [p for p, _ in stops]
        col = np.stack([np.interp(t, pos, [rgb(c)[k] for _, c in stops]) for k in range(3)], axis=1)
        arr = np.broadcast_to(col[:, None, :], (H * SS, W * SS, 3)).astype(np.uint8)
        return Image.fromarray(np.ascontiguousarray(arr), "RGB")

    def backdrop(self, stops):
        self.img = self.vgrad(stops)

    def glow(self, cx, cy, r, color, strength, sy=1.0):
        """A soft light: the colour laid over the picture by a Gaussian falloff."""
        x0, x1 = max(0, int((cx - 3 * r) * SS)), min(W * SS, int((cx + 3 * r) * SS))
        y0, y1 = max(0, int((cy - 3 * r * sy) * SS)), min(H * SS, int((cy + 3 * r * sy) * SS))
        if x1 <= x0 or y1 <= y0:
            return
        box = (x0, y0, x1, y1)
        a = np.asarray(self.img.crop(box), dtype=np.float32)
        du = self.u[y0:y1, x0:x1] - cx
        dv = (self.v[y0:y1, x0:x1] - cy) / sy
        g = np.exp(-(du * du + dv * dv) / (r * r)) * strength
        c = np.array(rgb(color), dtype=np.float32)
        screen = 255 - (255 - a) * (255 - c) / 255
        a = a + (screen - a) * g[..., None]
        self.img.paste(Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), "RGB"), box)

    def spread(self, n, x0, x1, y0, y1):
        """Random points in a box, never inside the tag chip's corner."""
        pts = []
        while len(pts) < n:
            x, y = self.rng.uniform(x0, x1), self.rng.uniform(y0, y1)
            if x < CHIP[0] + 30 and y < CHIP[1] + 30:
                continue
            pts.append((x, y))
        return pts

    def finish(self, path, grain=3.0, vignette=0.16):
        img = self.img.resize((W, H), Image.LANCZOS)
        a = np.asarray(img, dtype=np.float32)
        yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
        d = np.sqrt(((xx - W / 2) / (W / 2)) ** 2 + ((yy - H / 2) / (H / 2)) ** 2)
        a *= (1 - vignette * np.clip(d - 0.55, 0, None) ** 1.5)[..., None]
        noise = self.rng.normal(0, 1, (H, W)).astype(np.float32)
        noise = np.asarray(Image.fromarray(((noise * 40) + 128).clip(0, 255).astype(np.uint8), "L")
                           .filter(ImageFilter.GaussianBlur(0.55)), dtype=np.float32) - 128
        a += (noise / 40 * grain * 1.6)[..., None]
        out = Image.fromarray(np.clip(a + 0.5, 0, 255).astype(np.uint8), "RGB")
        out.save(path, "JPEG", quality=QUALITY, optimize=True, progressive=False)


# ---------------------------------------------------------------- REPO

def robot(s, x, gy, sc, body, trim, carry, lean=0.0):
    s.fill("#5a3a2a", ell(x, gy + 2, 74 * sc, 12 * sc), alpha=0.22, blur=6)
    with s.at(x, gy, lean, sc):
        dark = "#33364a"
        for wx in (-34, 34):
            s.fill(dark, rrect(wx - 22, -30, wx + 22, 0, 12))
            s.fill("#6d7290", circ(wx, -15, 6))
        torso = rrect(-58, -124, 58, -24, 30)
        s.fill(body, torso)
        s.fill(mix(body, "#3a2a40", 0.16), rect(-70, -60, 70, -10), clip=torso)
        s.fill(mix(body, "#ffffff", 0.45), ell(-26, -104, 20, 10), alpha=0.7)
        head_y = -124 if carry != "head" else -124
        head = rrect(-50, head_y - 76, 50, head_y + 4, 34)
        s.shadow(head, 0, 4, 5, 0.18)
        s.fill(mix(body, "#ffffff", 0.25), head)
        s.fill("#263248", rrect(-38, head_y - 62, 38, head_y - 16, 22))
        s.fill("#7ff3ff", rrect(-24, head_y - 48, -10, head_y - 30, 7))
        s.fill("#7ff3ff", rrect(10, head_y - 48, 24, head_y - 30, 7))
        s.fill("#ffffff", ell(-24, head_y - 54, 8, 3), alpha=0.35)
        if carry == "head":
            box = rrect(-44, head_y - 140, 44, head_y - 76, 7)
            s.stroke(trim, np.array([(-50, head_y - 40), (-62, head_y - 90), (-44, head_y - 108)]), 8)
            s.stroke(trim, np.array([(50, head_y - 40), (62, head_y - 90), (44, head_y - 108)]), 8)
            s.shadow(box, 0, 4, 4, 0.2)
            s.fill("#dba56b", box)
            s.fill("#c0874c", rect(-8, head_y - 140, 8, head_y - 76), clip=box)
            s.fill("#f3e6cf", rrect(16, head_y - 102, 36, head_y - 88, 2))
        else:
            s.stroke(dark, np.array([(18, head_y - 76), (26, head_y - 100)]), 4)
            s.fill(trim, circ(26, head_y - 104, 8))
        if carry == "front":
            box = rrect(-46, -104, 46, -32, 7)
            s.shadow(box, 0, 5, 5, 0.25)
            s.fill("#dba56b", box)
            s.fill("#c98f55", rect(-46, -50, 46, -32), clip=box)
            s.fill("#b77a40", rect(-8, -104, 8, -32), clip=box)
            s.fill("#f3e6cf", rrect(16, -92, 36, -78, 2))
            s.fill(trim, circ(-50, -66, 12))
            s.fill(trim, circ(50, -66, 12))
        elif carry == "wave":
            s.stroke(trim, np.array([(52, -90), (78, -120), (86, -150)]), 10)
            s.fill(trim, circ(88, -156, 12))
            s.fill(trim, circ(-56, -64, 12))
        s.fill(trim, rrect(-30, -40, 30, -30, 5), alpha=0.9 if carry != "front" else 0)


def scene_repo(s):
    s.backdrop([(0, "#6cc3c6"), (0.45, "#bfe3d6"), (0.72, "#fbe1bf"), (1, "#f4c896")])
    s.glow(860, 270, 230, "#fff4d6", 0.6)
    rng = s.rng
    # Far warehouses and cranes.
    for x0, w, h, col in ((380, 150, 120, "#93cbc4"), (520, 210, 170, "#86c0bb"), (740, 120, 110, "#93cbc4"),
                          (870, 240, 190, "#7db6b3"), (1110, 140, 140, "#86c0bb"), (180, 190, 95, "#93cbc4")):
        top = 430 - h
        shed = np.vstack([ell(x0 + w / 2, top + 30, w / 2, 30, math.pi, 2 * math.pi, 30), [(x0 + w, 440), (x0, 440)]])
        s.fill(col, shed)
        s.fill(mix(col, "#ffffff", 0.25), rrect(x0 + w * 0.25, 430 - h * 0.45, x0 + w * 0.75, 440, 6), alpha=0.6)
        for k in range(3):
            ly = 430 - h * 0.45 + 12 + k * 14
            s.fill(mix(col, "#4a7f80", 0.3), rect(x0 + w * 0.25, ly, x0 + w * 0.75, ly + 4), alpha=0.35)
    s.stroke("#6fa9a7", np.array([(1000, 440), (1000, 190), (1120, 190)]), 7)
    s.stroke("#6fa9a7", np.array([(1100, 190), (1100, 236)]), 3)
    s.fill("#6fa9a7", rect(1088, 236, 1112, 252))
    # Floor with lane marks running to the far door.
    floor = rect(-10, 430, W + 10, H + 10)
    s.fill(s.vgrad([(0, "#f3cf9e"), (1, "#e2a570")], 430, H), floor)
    for k in range(-6, 7):
        s.stroke("#fff2dc", np.array([(600 + k * 60, 432), (600 + k * 260, 620)]), 2, alpha=0.25)
    for k in range(7):
        y = 470 + k * 22
        s.fill("#fff6e4", rrect(160 + k * 60, y, 200 + k * 64, y + 7, 3), alpha=0.55)
    # Parcels piled on the right.
    for bx, by, bw, bh in ((1050, 470, 110, 80), (1120, 480, 90, 70), (1075, 405, 90, 66), (1150, 420, 64, 60)):
        b = rrect(bx - bw / 2, by - bh, bx + bw / 2, by, 6)
        s.shadow(b, 0, 5, 6, 0.22)
        s.fill(mix("#dba56b", "#ffffff", rng.random() * 0.15), b)
        s.fill("#c08850", rect(bx - 7, by - bh, bx + 7, by), clip=b)
    # A parcel drone overhead.
    with s.at(980, 150, -6):
        s.stroke("#33364a", np.array([(-46, -10), (46, -10)]), 5)
        for px in (-46, 46):
            s.fill("#ffffff", ell(px, -18, 26, 5), alpha=0.75)
        s.fill("#ff7a59", rrect(-30, -14, 30, 14, 13))
        s.fill("#263248", rrect(-16, -6, 16, 6, 5))
        s.fill("#7ff3ff", circ(-6, 0, 3))
        s.fill("#7ff3ff", circ(6, 0, 3))
        s.stroke("#33364a", np.array([(0, 14), (0, 44)]), 2)
        b = rrect(-20, 44, 20, 76, 4)
        s.fill("#dba56b", b)
        s.fill("#c08850", rect(-4, 44, 4, 76), clip=b)
    # The crew.
    robot(s, 470, 520, 0.78, "#fff7ec", "#ff7a59", "wave", lean=-4)
    robot(s, 700, 560, 1.08, "#ffd36b", "#1fb5a8", "front")
    robot(s, 930, 540, 0.9, "#a8e6cf", "#8e6bd8", "head", lean=3)


# ---------------------------------------------------------------- 雨中冒险2

def scene_rain(s):
    s.backdrop([(0, "#1f2250"), (0.4, "#463d7c"), (0.68, "#b0708c"), (0.8, "#dc9c88"), (1, "#e7b393")])
    rng = s.rng
    s.glow(920, 170, 200, "#f0a9c8", 0.3)
    s.fill("#eac9dc", ring_half(920, 170, 205, 48, 30, -14, False), alpha=0.55)
    planet = circ(920, 170, 100, 120)
    s.fill(s.vgrad([(0, "#f7cbb0"), (1, "#b75f86")], 70, 270), planet)
    for k, (yy, hh) in enumerate(((120, 12), (160, 20), (205, 10), (235, 14))):
        s.fill("#8c4a78", ell(920, yy, 140, hh), alpha=0.22, clip=planet)
    s.fill("#3a2158", circ(960, 195, 120), alpha=0.35, clip=planet)
    s.fill("#f6ddea", ring_half(920, 170, 205, 48, 30, -14, True), alpha=0.75)
    s.fill("#efd9ea", circ(600, 88, 20), alpha=0.8)
    s.fill("#c7a3c6", circ(606, 84, 17), alpha=0.5, clip=circ(600, 88, 20))
    # Mesas and ground.
    s.fill("#8d6290", ridge(rng, 410, 110, [(1.2, 1.0), (2.7, 0.5)], 0.35))
    s.fill("#ffffff", rect(-10, 360, W + 10, 430), alpha=0.12, blur=25)
    s.fill("#5c4477", ridge(rng, 462, 70, [(1.6, 1.0), (3.3, 0.4)], 0.3))
    ground = ridge(rng, 505, 34, [(0.8, 1.0), (2.1, 0.4)], 0.15)
    s.fill(s.vgrad([(0, "#3b2d5c"), (1, "#211a3a")], 470, H), ground)
    for px, py, rx in ((300, 560, 90), (980, 575, 120), (560, 585, 60)):
        s.fill("#b27c9c", ell(px, py, rx, 9), alpha=0.45)
    # Glowing alien flora.
    for x, y, h, r, col in ((110, 560, 120, 26, "#5ee0c8"), (175, 575, 80, 18, "#8ff0a6"), (60, 585, 60, 14, "#5ee0c8"),
                            (1070, 540, 140, 30, "#ff9ad8"), (1135, 565, 90, 20, "#5ee0c8"), (1010, 580, 55, 13, "#8ff0a6")):
        stalk = curve([(x, y), (x - 8, y - h * 0.5), (x + 6, y - h)], 10)
        s.stroke("#1a1430", stalk, 7)
        s.glow(x + 6, y - h, r * 2.4, col, 0.45)
        cap = ell(x + 6, y - h, r, r * 0.62, math.pi, 2 * math.pi, 40)
        s.fill(col, np.vstack([cap, ell(x + 6, y - h, r, r * 0.2, 0, math.pi, 20)]))
        for k in range(3):
            s.fill("#ffffff", circ(x + 6 - r * 0.5 + k * r * 0.5, y - h - r * 0.3, r * 0.09), alpha=0.8)
    for x, y, hh, rot in ((880, 560, 70, -12), (905, 565, 46, 14), (250, 590, 50, 8)):
        with s.at(x, y, rot):
            s.fill("#9b7fe0", np.array([(-12, 0), (0, -hh), (12, 0)]))
            s.fill("#c9b6ff", np.array([(-12, 0), (0, -hh), (0, 0)]), alpha=0.6)
    # Crater and the drop-pod.
    s.glow(640, 505, 140, "#ff9a4c", 0.5, sy=0.4)
    s.fill("#1a1430", ell(640, 505, 130, 24))
    s.stroke("#7d5a86", ell(640, 500, 132, 24, math.pi * 1.05, math.pi * 1.95, 40), 5, alpha=0.8)
    with s.at(640, 508, -12):
        for sx in (-1, 1):
            s.fill("#4a4f66", np.array([(sx * 50, -40), (sx * 78, -4), (sx * 76, 8), (sx * 50, 0)]))
        body = rrect(-56, -196, 56, 0, 52)
        s.shadow(body, 6, 0, 10, 0.3)
        s.fill(s.vgrad([(0, "#eef1f6"), (1, "#9aa3b8")], -190, 10), body)
        s.fill("#7d86a0", rect(20, -200, 70, 10), alpha=0.35, clip=body)
        s.fill("#f08a3c", rect(-60, -132, 60, -116), clip=body)
        s.fill("#c3c9d8", circ(0, -160, 24))
        s.fill("#4a5470", circ(0, -160, 18))
        s.fill("#7fb8e0", circ(-3, -163, 12), alpha=0.55, clip=circ(0, -160, 18))
        for k in range(6):
            a = k * math.pi / 3
            s.fill("#8f97ad", circ(21 * math.cos(a), -160 + 21 * math.sin(a), 1.8))
        hatch = rrect(-32, -96, 32, -10, 12)
        s.fill("#ffb35c", hatch)
        s.fill("#ffe2a8", rrect(-22, -86, 22, -16, 8), alpha=0.8)
        s.fill("#c3c9d8", np.array([(32, -96), (70, -86), (72, -4), (32, -10)]))
        s.fill("#8f97ad", np.array([(32, -96), (70, -86), (70, -80), (32, -88)]))
    s.glow(635, 470, 60, "#ffb35c", 0.35)
    dust = [circ(520 + k * 30 + rng.uniform(-8, 8), 506 - rng.uniform(0, 10), rng.uniform(10, 18)) for k in range(10)]
    s.fill("#a58fb4", dust, alpha=0.35, blur=5)
    # A survivor stepping out.
    with s.at(790, 505, 0, 0.9):
        s.fill("#1a1430", ell(0, 2, 22, 5), alpha=0.5)
        s.fill("#2b2f45", rrect(-11, -30, -2, 0, 4))
        s.fill("#2b2f45", rrect(2, -30, 11, 0, 4))
        s.fill("#f08a3c", rrect(-15, -62, 15, -24, 10))
        s.fill("#d0d6e4", circ(0, -74, 14))
        s.fill("#263248", rrect(-3, -82, 13, -70, 5))
        s.stroke("#e6505a", np.array([(-12, -60), (-30, -52), (-42, -56)]), 5)
    # Rain, thin over the tag corner.
    streaks = []
    for x, y in s.spread(520, -40, W + 40, -20, H):
        ln = rng.uniform(16, 34)
        streaks.append((np.array([(x, y), (x - ln * 0.28, y + ln)]), rng.uniform(1.1, 1.8)))
    m = s.mask(None, lines=streaks)
    s.paint("#d8e4ff", m, alpha=0.42)
    for x, y in s.spread(60, 0, W, 510, 595):
        s.stroke("#d8e4ff", ell(x, y, 6, 1.6, math.pi, 2 * math.pi, 12), 1.2, alpha=0.5)


# ---------------------------------------------------------------- 与友赌博

SUIT_RED, SUIT_INK = "#d93a3a", "#2b2d3a"


def suit(kind, cx, cy, sz):
    if kind == "diamond":
        return [np.array([(cx, cy - sz), (cx + sz * 0.72, cy), (cx, cy + sz), (cx - sz * 0.72, cy)])]
    if kind == "heart":
        return [heart(cx, cy, sz)]
    if kind == "spade":
        h = heart(0, 0, sz)
        h[:, 1] = -h[:, 1]
        h += (cx, cy - sz * 0.12)
        return [h, np.array([(cx, cy + sz * 0.2), (cx + sz * 0.4, cy + sz * 1.0), (cx - sz * 0.4, cy + sz * 1.0)])]
    r = sz * 0.42
    return [circ(cx, cy - sz * 0.45, r), circ(cx - sz * 0.46, cy + sz * 0.12, r), circ(cx + sz * 0.46, cy + sz * 0.12, r),
            circ(cx, cy, r * 0.6),
            np.array([(cx, cy), (cx + sz * 0.36, cy + sz * 1.0), (cx - sz * 0.36, cy + sz * 1.0)])]


def card(s, kind, face=True):
    body = rrect(-60, -86, 60, 86, 10)
    s.shadow(body, 3, 6, 6, 0.35, "#06201a")
    if not face:
        s.fill("#fbf6ec", body)
        inner = rrect(-52, -78, 52, 78, 6)
        s.fill("#b8393f", inner)
        for k in range(-8, 9):
            s.stroke("#e0676a", np.array([(-70 + k * 16, -90), (70 + k * 16, 90)]), 2, clip=inner)
            s.stroke("#e0676a", np.array([(70 + k * 16, -90), (-70 + k * 16, 90)]), 2, clip=inner)
        s.fill("#fbf6ec", ell(0, 0, 18, 26))
        s.fill("#b8393f", suit("diamond", 0, 0, 14))
        return
    s.fill("#fbf8f1", body)
    s.stroke("#e8dfcf", rrect(-52, -78, 52, 78, 6).tolist() + [rrect(-52, -78, 52, 78, 6)[0].tolist()], 1.5)
    col = SUIT_RED if kind in ("heart", "diamond") else SUIT_INK
    s.fill(col, suit(kind, 0, 2, 30))
    s.fill(col, suit(kind, -40, -62, 9))
    with s.at(0, 0, 180):
        s.fill(col, suit(kind, -40, -62, 9))


def chip_stack(s, x, y, n, col, top_face=True):
    rx, ry, th = 44, 15, 9
    s.fill("#06201a", ell(x + 4, y + 8, rx + 6, ry + 4), alpha=0.35, blur=6)
    for i in range(n):
        cy = y - i * th
        side = np.vstack([ell(x, cy, rx, ry, 0, math.pi, 36), ell(x, cy - th, rx, ry, math.pi, 0, 36)])
        s.fill(mix(col, "#000000", 0.28), side)
        for k in range(6):
            a = math.pi * (0.1 + k * 0.16)
            px = x + rx * math.cos(a)
            s.fill("#f4efe6", rect(px - 4, cy - th + ry * math.sin(a) + 2, px + 4, cy + ry * math.sin(a) - 1),
                   clip=side)
    top = y - n * th
    s.fill(col, ell(x, top, rx, ry))
    if top_face:
        for k in range(8):
            a = k * math.pi / 4
            s.fill("#f4efe6", ell(x + rx * 0.8 * math.cos(a), top + ry * 0.8 * math.sin(a), 5, 3))
        s.fill(mix(col, "#ffffff", 0.18), ell(x, top, rx * 0.56, ry * 0.56))
        s.stroke(mix(col, "#ffffff", 0.5), ell(x, top, rx * 0.56, ry * 0.56), 1.5, alpha=0.7)


def die(s, cx, cy, sz, rot, top, sides, col):
    q = []
    for k in range(4):
        a = math.radians(rot) + k * math.pi / 2
        q.append(np.array([cx + sz * 1.3 * math.cos(a), cy + sz * 0.72 * math.sin(a)]))
    h = sz * 1.35
    s.fill("#06201a", [np.array(q) + (6, h + 4)], alpha=0.35, blur=6)

    def pips(o, a, b, value, color):
        spots = {1: [(.5, .5)], 2: [(.25, .25), (.75, .75)], 3: [(.25, .25), (.5, .5), (.75, .75)],
                 4: [(.25, .25), (.75, .25), (.25, .75), (.75, .75)],
                 5: [(.25, .25), (.75, .25), (.5, .5), (.25, .75), (.75, .75)],
                 6: [(.25, .22), (.75, .22), (.25, .5), (.75, .5), (.25, .78), (.75, .78)]}[value]
        t = np.linspace(0, 2 * math.pi, 24)
        shapes = []
        for pu, pv in spots:
            uu, vv = pu + 0.1 * np.cos(t), pv + 0.1 * np.sin(t)
            shapes.append(o + np.outer(uu, a) + np.outer(vv, b))
        s.fill(color, shapes)

    faces = []
    for k in range(4):
        p0, p1 = q[k], q[(k + 1) % 4]
        if (p0[1] + p1[1]) / 2 > cy:
            faces.append((p0, p1))
    for i, (p0, p1) in enumerate(faces):
        shade = 0.2 if (p1[0] - p0[0]) > 0 and p0[0] < cx else 0.38
        s.fill(mix(col, "#3a0a10", shade), np.array([p0, p1, p1 + (0, h), p0 + (0, h)]))
        pips(p0, p1 - p0, np.array([0, h]), sides[i % len(sides)], "#f7eaea")
    s.fill(mix(col, "#ffffff", 0.12), np.array(q))
    pips(q[0], q[1] - q[0], q[3] - q[0], top, "#ffffff")


def scene_cards(s):
    stops = [(0, "#2f8f62"), (0.55, "#1f6e4b"), (1, "#0e3a28")]
    d = np.sqrt(((s.u - 700) / 760) ** 2 + ((s.v - 300) / 480) ** 2)
    pos = [p for p, _ in stops]
    arr = np.stack([np.interp(np.clip(d, 0, 1), pos, [rgb(c)[k] for _, c in stops]) for k in range(3)], axis=-1)
    s.img = Image.fromarray(arr.astype(np.uint8), "RGB")
    s.glow(700, 250, 330, "#fff1c7", 0.22)
    s.stroke("#a8e0b8", ell(640, 900, 760, 560, math.pi * 1.16, math.pi * 1.84, 80), 3, alpha=0.35)
    s.stroke("#a8e0b8", ell(640, 900, 720, 520, math.pi * 1.18, math.pi * 1.82, 80), 1.5, alpha=0.25)
    # Wooden rail along the bottom.
    outer = ell(600, 1230, 980, 700, math.pi, 2 * math.pi, 120)
    rail = np.vstack([outer, [(W + 400, H + 300), (-400, H + 300)]])
    s.shadow(rail, 0, -8, 14, 0.4, "#04140e")
    s.fill(s.vgrad([(0, "#9a6238"), (1, "#5a331d")], 530, H), rail)
    s.stroke("#c48a58", ell(600, 1236, 970, 692, math.pi * 1.05, math.pi * 1.95, 120), 3, alpha=0.6)
    # A face-down card and loose chips.
    with s.at(420, 380, -22, 0.95):
        card(s, None, face=False)
    chip_stack(s, 330, 520, 1, "#3a6fd8")
    chip_stack(s, 560, 520, 2, "#f2b83b")
    # The fanned hand.
    for k, (kind, ang) in enumerate((("club", -30), ("diamond", -15), ("spade", 0), ("heart", 15), ("diamond", 30))):
        with s.at(650, 520, ang):
            with s.at(0, -200):
                card(s, kind)
    # Stacks of chips.
    chip_stack(s, 980, 300, 6, "#f2b83b")
    chip_stack(s, 1090, 350, 4, "#8e5bd8")
    chip_stack(s, 900, 410, 9, "#e0483e")
    chip_stack(s, 1020, 450, 5, "#3a6fd8")
    chip_stack(s, 1130, 500, 3, "#2a2a33")
    # Dice.
    die(s, 470, 230, 26, 18, 5, [3, 2], "#e84a4a")
    die(s, 250, 420, 24, -12, 6, [1, 4], "#f6f1e6")


# ---------------------------------------------------------------- PEAK

def climber(s, x, y, jacket, rot):
    with s.at(x, y, rot, 1.15):
        s.fill("#3b3560", rrect(-6, -12, -1, 6, 2))
        s.fill("#3b3560", rrect(1, -12, 6, 6, 2))
        s.fill("#6b4a3a", rrect(-13, -30, -2, -12, 4))
        s.fill(jacket, rrect(-7, -34, 8, -10, 6))
        s.fill("#f5d3b3", circ(1, -40, 6))
        s.fill("#ffffff", ell(1, -43, 7, 5, math.pi, 2 * math.pi, 20))
        s.stroke(jacket, np.array([(6, -30), (14, -42)]), 4)


def scene_peak(s):
    s.backdrop([(0, "#4f74c4"), (0.35, "#8fb1e6"), (0.62, "#f4d6c4"), (0.8, "#ffc79a"), (1, "#ffb98a")])
    rng = s.rng
    s.glow(1060, 330, 260, "#fff0c2", 0.55)
    s.fill("#b9c6ea", ridge(rng, 420, 150, [(1.5, 1.0), (3.1, 0.5)], 0.35))
    s.fill("#ffffff", rect(-10, 380, W + 10, 440), alpha=0.2, blur=20)
    s.fill("#97a8d8", ridge(rng, 470, 110, [(1.1, 1.0), (2.6, 0.6)], 0.35))
    # The main peak: a lit right face and a shaded left face.
    left = [(300, 620), (400, 520), (470, 470), (520, 420), (575, 370), (610, 330), (650, 290), (690, 250),
            (725, 205), (770, 160), (800, 128)]
    right = [(800, 128), (830, 152), (858, 178), (890, 200), (930, 240), (975, 270), (1020, 310), (1080, 350),
             (1140, 380), (1230, 430), (1230, 620)]
    jag = lambda pts, a: [(x + rng.uniform(-a, a), y + rng.uniform(-a, a)) if 0 < i < len(pts) - 1 else (x, y)
                          for i, (x, y) in enumerate(pts)]
    left, right = jag(left, 6), jag(right, 6)
    mountain = np.array(left + right[1:])
    s.shadow(mountain, -10, 0, 16, 0.18)
    divide = [(800, 128), (815, 190), (800, 240), (830, 300), (815, 370), (850, 440), (840, 620)]
    divide = jag(divide, 5)
    shade_face = np.array(left + divide[1:])
    lit_face = np.array(divide + right[::-1][:-1])
    s.fill(s.vgrad([(0, "#6f6aa0"), (1, "#4f4a80")], 128, 600), shade_face)
    s.fill(s.vgrad([(0, "#d9bfd0"), (1, "#b497b8")], 128, 600), lit_face)
    snow_line = [(600, 300), (640, 318), (670, 280), (700, 296), (730, 250), (760, 272), (800, 236), (840, 262),
                 (880, 232), (930, 266), (980, 250), (1030, 300), (1090, 318), (1240, 350)]
    snow = np.array([(560, -10), (1240, -10)] + jag(snow_line, 6)[::-1])
    s.fill("#bcc5ea", mountain, clip=snow)
    s.fill("#fbfcff", lit_face, clip=snow)
    for k in range(6):
        x0 = 830 + k * 50
        s.stroke("#9f93bf", curve([(x0, 300 + k * 10), (x0 + 10, 360 + k * 14), (x0 + 2, 430 + k * 12)], 8), 3,
                 alpha=0.5, clip=lit_face)
    # Summit flag.
    s.stroke("#3b3560", np.array([(800, 130), (800, 82)]), 3)
    s.fill("#ff5a3c", np.array([(801, 82), (836, 92), (801, 104)]))
    # The rope route, anchors and climbers.
    anchors = [(520, 470), (560, 430), (595, 395), (640, 355), (672, 310), (700, 275), (735, 235), (770, 192)]
    pts = []
    for (x0, y0), (x1, y1) in zip(anchors, anchors[1:]):
        for t in np.linspace(0, 1, 12, endpoint=False):
            pts.append((x0 + (x1 - x0) * t, y0 + (y1 - y0) * t + 7 * math.sin(math.pi * t)))
    pts.append(anchors[-1])
    s.stroke("#3b1f2a", np.array(pts) + (1, 2), 4, alpha=0.3)
    s.stroke("#ff5a3c", np.array(pts), 3.2)
    for x, y in anchors:
        s.fill("#2b2840", circ(x, y, 3.5))
    climber(s, 578, 412, "#ffc83d", 10)
    climber(s, 688, 292, "#2ec4b6", 14)
    climber(s, 752, 212, "#ff6f91", 12)
    # A sea of cloud around the foot of the mountain.
    back = []
    for x in np.arange(-20, W + 60, 70):
        lift = 40 * math.exp(-((x - 640) / 260) ** 2)
        back.append(circ(x + rng.uniform(-15, 15), 548 + lift + rng.uniform(-10, 10), rng.uniform(38, 56)))
    s.fill("#f3d9e2", back + [rect(-10, 560, W + 10, H + 10)], blur=1.5)
    front = []
    for x in np.arange(-30, W + 60, 90):
        lift = 30 * math.exp(-((x - 640) / 300) ** 2)
        front.append(circ(x + rng.uniform(-20, 20), 582 + lift + rng.uniform(-8, 8), rng.uniform(40, 58)))
    front.append(rect(-10, 590, W + 10, H + 10))
    s.fill("#d7c6e0", front, off=(0, 8), blur=1.5)
    s.fill("#fff7f2", front, blur=1.5)


# ---------------------------------------------------------------- 迷魅狩猎

def pine(h, w):
    tiers = []
    for k in range(4):
        top = -h + k * h * 0.2
        bot = top + h * 0.42
        ww = w * (0.45 + k * 0.2)
        tiers.append(np.array([(0, top), (ww, bot), (-ww, bot)]))
    tiers.append(rect(-w * 0.08, -h * 0.2, w * 0.08, 4))
    return tiers


def eyes(s, pts, r, col, slit=True):
    r *= 1.25
    for x, y in pts:
        s.glow(x, y, r * 3.2, col, 0.55)
    for x, y in pts:
        s.fill(col, ell(x, y, r, r * 0.72))
        s.fill(mix(col, "#ffffff", 0.6), ell(x - r * 0.2, y - r * 0.2, r * 0.5, r * 0.35))
        if slit:
            s.fill("#120a1a", ell(x, y, r * 0.18, r * 0.62))


def paper_lantern(s, x, y, sc):
    with s.at(x, y, 0, sc):
        s.fill("#3a2622", rrect(-12, -34, 12, -26, 3))
        body = ell(0, 0, 26, 30)
        s.fill("#ff7a3a", body)
        s.fill("#ffd08a", ell(-4, -4, 14, 20), alpha=0.7)
        for rx in (8, 17):
            s.stroke("#d2502a", ell(0, 0, rx, 30, -math.pi / 2, math.pi / 2, 30), 1.6, alpha=0.7)
            s.stroke("#d2502a", ell(0, 0, rx, 30, math.pi / 2, 3 * math.pi / 2, 30), 1.6, alpha=0.7)
        s.fill("#3a2622", rrect(-10, 26, 10, 34, 3))
        s.stroke("#e0473a", np.array([(0, 34), (0, 52)]), 2.5)
        s.fill("#e0473a", rrect(-3, 48, 3, 62, 2))


def scene_forest(s):
    s.backdrop([(0, "#10163a"), (0.35, "#1f2a5c"), (0.62, "#3b3a72"), (1, "#2a2850")])
    rng = s.rng
    s.glow(1010, 115, 120, "#c9c3ff", 0.35)
    s.fill("#fff3d6", circ(1010, 115, 40))
    s.fill("#e4d8b8", circ(1022, 108, 10), alpha=0.5)
    s.fill("#e4d8b8", circ(996, 128, 6), alpha=0.5)
    for x, y in s.spread(70, 0, W, 0, 260):
        s.fill("#fff8e6", circ(x, y, rng.uniform(0.8, 1.8)), alpha=rng.uniform(0.3, 0.8))
    # Three layers of pines with fog between.
    for base, col, hmin, hmax, n in ((420, "#2c3870", 110, 230, 26), (470, "#1d2550", 170, 290, 18)):
        xs = np.sort(rng.uniform(-40, W + 40, n))
        for x in xs:
            h = rng.uniform(hmin, hmax)
            if x < CHIP[0] + 40:
                h = min(h, base - CHIP[1] - 50)
            with s.at(x, base):
                s.fill(col, pine(h, h * 0.28))
        s.fill("#6d6aa8", rect(-10, base - 40, W + 10, base + 10), alpha=0.25, blur=18)
    ground = ridge(rng, 500, 30, [(0.9, 1.0)], 0.2)
    s.fill(s.vgrad([(0, "#161b3c"), (1, "#0b0e22")], 470, H), ground)
    path = np.array(curve([(420, 610), (520, 560), (700, 530), (820, 505), (900, 492)], 12).tolist()
                    + curve([(960, 492), (880, 510), (780, 540), (660, 575), (560, 610)], 12).tolist())
    s.fill("#2e2c58", path, alpha=0.9)
    # Lanterns.
    s.glow(640, 320, 190, "#ffa552", 0.45)
    s.glow(640, 520, 170, "#ff9a4c", 0.28, sy=0.35)
    post = curve([(590, 530), (600, 420), (592, 300), (610, 250)], 10)
    s.stroke("#0b0e22", post, 10)
    s.stroke("#0b0e22", curve([(605, 262), (640, 250), (668, 262)], 8), 6)
    s.stroke("#3a2622", np.array([(664, 262), (664, 290)]), 2)
    paper_lantern(s, 664, 325, 1.0)
    s.glow(880, 470, 90, "#ffa552", 0.4)
    s.fill("#1a1d3e", ell(880, 496, 26, 10))
    s.fill("#2a2d58", ell(874, 492, 14, 4), alpha=0.8)
    paper_lantern(s, 880, 465, 0.5)
    s.glow(990, 430, 40, "#ffb86a", 0.4)
    s.fill("#ffc983", circ(990, 430, 4))
    # Bushes and near trees, full of eyes.
    for x, y, r in ((380, 520, 60), (440, 540, 50), (300, 560, 70), (760, 500, 48), (820, 520, 40),
                    (1040, 500, 70), (1110, 530, 80), (1190, 500, 60), (150, 560, 80), (60, 540, 70)):
        s.fill("#0a0d20", ell(x, y, r, r * 0.7))
    with s.at(1150, 520):
        s.fill("#080a1a", pine(440, 150))
    with s.at(470, 600):
        s.fill("#080a1a", pine(300, 90))
    eyes(s, [(372, 505), (398, 505)], 7, "#9dff7a")
    eyes(s, [(746, 492), (762, 484), (778, 492)], 5.5, "#ffe066")
    eyes(s, [(1045, 478), (1080, 478)], 10, "#ff6ad5")
    eyes(s, [(140, 540), (160, 540)], 5, "#6ff0ff", slit=False)
    eyes(s, [(1150, 330)], 12, "#ffe066")
    eyes(s, [(430, 415), (448, 418)], 4.5, "#ff9a4c")
    eyes(s, [(840, 300), (858, 300)], 4.5, "#6ff0ff", slit=False)
    eyes(s, [(60, 525), (76, 529), (92, 525), (76, 512)], 4, "#c59bff", slit=False)
    for x, y in s.spread(22, 200, W, 260, 580):
        s.glow(x, y, 10, "#d6ff8a", 0.5)
        s.fill("#f4ffc8", circ(x, y, 1.8))


# ---------------------------------------------------------------- 崩溃小队

def blob_face(s, x, y, r, col, look=(2, 0), dizzy=False):
    s.fill(col, ell(x, y, r, r * 0.92))
    s.fill(mix(col, "#ffffff", 0.5), ell(x - r * 0.4, y - r * 0.45, r * 0.3, r * 0.18), alpha=0.8)
    for ex in (-r * 0.35, r * 0.35):
        s.fill("#ffffff", ell(x + ex, y - r * 0.1, r * 0.27, r * 0.32))
        if dizzy:
            t = np.linspace(0, 4 * math.pi, 60)
            rr = r * 0.2 * t / t[-1]
            spiral = np.stack([x + ex + rr * np.cos(t), y - r * 0.1 + rr * np.sin(t)], axis=1)
            s.stroke("#2b2b3a", spiral, 1.6)
        else:
            s.fill("#2b2b3a", circ(x + ex + look[0], y - r * 0.1 + look[1], r * 0.13))
    s.fill("#7a1f3a", ell(x, y + r * 0.42, r * 0.22, r * 0.16))


def kart(s, x, y, rot, flip, body, blob, dizzy=False):
    with s.at(x, y, rot, flip, 1):
        s.fill("#3a2a50", ell(0, 26, 100, 12), alpha=0.25 if abs(rot) < 20 else 0, blur=6)
        blob_face(s, -6, -70, 34, blob, dizzy=dizzy)
        s.stroke("#2b2b3a", np.array([(20, -44), (34, -62)]), 5)
        s.stroke("#2b2b3a", ell(36, -64, 10, 4), 3)
        hull = np.array(rrect(-84, -44, 70, -6, 16).tolist())
        nose = np.array([(50, -40), (104, -26), (104, -10), (60, -6)])
        s.fill(body, [hull, nose])
        s.fill(mix(body, "#000000", 0.2), rect(-90, -20, 110, 0), clip=[hull, nose])
        s.fill(mix(body, "#ffffff", 0.4), rrect(-70, -40, 20, -34, 3), alpha=0.8)
        s.fill("#ffffff", circ(-30, -24, 12))
        s.fill(body, star(-30, -24, 8, 3.6, 5))
        s.fill("#2b2b3a", rect(-96, -64, -82, -30))
        s.fill(body, rrect(-112, -74, -70, -60, 5))
        for wx in (-56, 70):
            s.fill("#2b2b3a", circ(wx, 0, 24))
            s.fill("#c9c9d8", circ(wx, 0, 10))
            s.fill("#2b2b3a", circ(wx, 0, 4))


def scene_crash(s):
    s.backdrop([(0, "#ff9fbd"), (0.45, "#ffc9a3"), (0.7, "#ffe59a"), (1, "#ffe59a")])
    rng = s.rng
    cx, cy = 760, 320
    d = np.sqrt((s.u - cx) ** 2 + (s.v - cy) ** 2)
    ang = np.arctan2(s.v - cy, s.u - cx)
    rays = ((np.floor((ang + math.pi) / (math.pi / 12)) % 2) == 0) & (d < 2000)
    fade = np.clip(1 - (d - 120) / 420, 0, 1)
    s.paint("#fff3c4", Image.fromarray((rays * fade * 150).astype(np.uint8), "L"))
    # Bunting over the track.
    line = curve([(420, 30), (700, 80), (1000, 70), (1220, 20)], 20)
    s.stroke("#7a4a70", line, 2.5)
    cols = ["#ff5a5a", "#3fb6ff", "#ffd23f", "#7bdc6a", "#b07cff"]
    for k, i in enumerate(range(4, len(line) - 2, 5)):
        (x0, y0), (x1, y1) = line[i], line[i + 2]
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2 + 28
        s.fill(cols[k % len(cols)], np.array([(x0, y0), (x1, y1), (mx, my)]))
    # Hills, grass and the track.
    s.fill("#a6e08a", ridge(rng, 420, 70, [(1.3, 1.0), (2.2, 0.4)], 0.05))
    s.fill("#8ad474", rect(-10, 405, W + 10, H + 10))
    top = curve([(-20, 450), (300, 430), (700, 445), (1000, 432), (1220, 445)], 20)
    track = np.vstack([top, [(1220, H + 10), (-20, H + 10)]])
    s.fill(s.vgrad([(0, "#8c86b2"), (1, "#6e6894")], 430, H), track)
    for i in range(0, len(top) - 3, 3):
        (x0, y0), (x1, y1) = top[i], top[i + 3]
        s.fill("#ff5a5a" if (i // 3) % 2 == 0 else "#ffffff",
               np.array([(x0, y0 - 1), (x1, y1 - 1), (x1 - 6, y1 + 12), (x0 - 6, y0 + 12)]))
    for k in range(5):
        s.fill("#ffffff", rrect(80 + k * 230, 540, 170 + k * 230, 550, 5), alpha=0.55)
    # Tyre wall on the right.
    for i, (tx, ty) in enumerate(((1100, 425), (1160, 425), (1130, 395), (1190, 395), (1160, 365))):
        s.fill("#2b2b3a", ell(tx, ty, 30, 16))
        s.fill("#ff5a5a" if i % 2 else "#ffffff", ell(tx, ty - 2, 30, 6), alpha=0.9)
        s.fill("#4a4a5e", ell(tx, ty - 4, 14, 6))
    # The bang.
    jit = rng.uniform(-0.25, 0.25, 24)
    s.fill("#ff7a3d", star(cx, cy + 40, 170, 95, 12, 7, jit))
    s.fill("#ffe14d", star(cx, cy + 40, 135, 75, 12, 7, jit))
    s.fill("#ffffff", star(cx, cy + 40, 70, 40, 9, 18), alpha=0.9)
    # Dust, speed lines and the pile-up.
    puffs = [(560, 492, 26), (610, 478, 34), (665, 492, 30), (715, 480, 36), (770, 494, 32), (825, 478, 36),
             (880, 490, 30), (930, 476, 28)]
    puffs += [(590, 512, 24), (650, 520, 28), (720, 516, 26), (790, 522, 28), (860, 514, 26), (910, 506, 22)]
    cloud = [circ(x, y, r) for x, y, r in puffs] + [rrect(560, 480, 930, 510, 20)]
    s.fill("#d9cfe6", cloud, off=(0, 6))
    s.fill("#ffffff", cloud)
    for k, y in enumerate((380, 405, 430, 455)):
        s.stroke("#ffffff", np.array([(390 + k * 12, y), (470 + k * 12, y)]), 6, alpha=0.8)
    kart(s, 600, 450, -10, 1, "#ff5a5a", "#3fb6ff")
    kart(s, 930, 452, 8, -1, "#2ec4b6", "#ff9f40", dizzy=True)
    kart(s, 780, 215, 28, 1, "#ffd23f", "#ff6fae", dizzy=True)
    # Flying bits.
    with s.at(1060, 170, 30):
        s.fill("#2b2b3a", circ(0, 0, 22))
        s.fill("#c9c9d8", circ(0, 0, 9))
    for x, y, r, col, rot in ((560, 230, 18, "#ffd23f", 10), (1000, 290, 14, "#ffffff", -12), (660, 120, 12, "#3fb6ff", 20),
                              (910, 120, 16, "#ff5a5a", -5), (470, 300, 11, "#b07cff", 30), (1090, 320, 10, "#7bdc6a", 0)):
        s.fill(col, star(x, y, r, r * 0.45, 5, rot))
    for x, y, r in ((520, 190, 9), (1010, 230, 8), (700, 160, 6), (960, 370, 7)):
        drop = np.vstack([ell(x, y, r, r, 0, math.pi, 16), [(x, y - r * 2.2)]])
        s.fill("#6fd0ff", drop)
        s.fill("#ffffff", circ(x - r * 0.3, y - r * 0.1, r * 0.25), alpha=0.8)
    for x, y in s.spread(40, 380, W, 0, 380):
        with s.at(x, y, rng.uniform(0, 180)):
            s.fill(cols[int(rng.integers(len(cols)))], rect(-5, -2.5, 5, 2.5))


SCENES = {
    "REPO": (7901, scene_repo),
    "雨中冒险2": (7902, scene_rain),
    "与友赌博": (7903, scene_cards),
    "PEAK": (7904, scene_peak),
    "迷魅狩猎": (7905, scene_forest),
    "崩溃小队": (7906, scene_crash),
}


def main(argv):
    names = argv or list(SCENES)
    os.makedirs(OUT, exist_ok=True)
    for name in names:
        seed, fn = SCENES[name]
        s = Canvas(seed)
        fn(s)
        path = os.path.join(OUT, name + ".jpg")
        s.finish(path)
        print(f"{os.path.relpath(path)}  {os.path.getsize(path) // 1024} KB")


if __name__ == "__main__":
    main(sys.argv[1:])
