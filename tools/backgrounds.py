#!/usr/bin/python3
"""Paints the four time-of-day home backgrounds into assets/images/backgrounds/.

Each picture is a calm landscape built from layers: a sky gradient, a soft
glow around the sun or the moon, drifting cloud veils, ridges that fade into
the haze the farther they are, low mist between them and a fine grain so the
gradients never band. Everything is seeded, so a run gives the same files.

    /usr/bin/python3 tools/backgrounds.py            # all four
    /usr/bin/python3 tools/backgrounds.py dusk       # just one
    /usr/bin/python3 tools/backgrounds.py --preview  # also small PNGs in /tmp

Needs numpy and Pillow with WebP (Debian: python3-numpy, python3-pil).
"""

import os
import sys

import numpy as np
from PIL import Image, ImageFilter

W, H = 2400, 1600
QUALITY = 84
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "images", "backgrounds")


def hexrgb(s):
    s = s.lstrip("#")
    return np.array([int(s[i:i + 2], 16) for i in (0, 2, 4)], dtype=np.float64) / 255.0


def lerp(a, b, t):
    return a + (b - a) * t


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def gradient(stops, t):
    """Colour along the stops [(pos, colour), ...] for every value of t."""
    t = np.clip(t, 0.0, 1.0)
    out = np.zeros(t.shape + (3,))
    pos = [p for p, _ in stops]
    for c in range(3):
        out[..., c] = np.interp(t, pos, [col[c] for _, col in stops])
    return out


def value_noise_2d(rng, w, h, cell, octaves=4, persistence=0.5):
    """Smooth fractal noise 0..1: random grids enlarged with bicubic filtering."""
    total = np.zeros((h, w))
    amp, norm = 1.0, 0.0
    for _ in range(octaves):
        gw, gh = max(2, w // cell + 3), max(2, h // cell + 3)
        grid = (rng.random((gh, gw)) * 255).astype(np.uint8)
        img = Image.fromarray(grid, "L").resize((gw * cell, gh * cell), Image.BICUBIC)
        arr = np.asarray(img, dtype=np.float64)[cell:cell + h, cell:cell + w] / 255.0
        total += arr * amp
        norm += amp
        amp *= persistence
        cell = max(2, cell // 2)
    return total / norm


def ridge_line(rng, w, base, height, roughness, waves):
    """A 1-D skyline: a few long swells plus fine fractal detail."""
    x = np.linspace(0, 1, w)
    y = np.zeros(w)
    for freq, amp in waves:
        phase = rng.random() * 2 * np.pi
        y += amp * np.sin(2 * np.pi * freq * x + phase)
    detail = np.zeros(w)
    amp, freq = 1.0, 6.0
    for _ in range(6):
        knots = rng.random(int(freq) + 2)
        detail += amp * np.interp(x * freq, np.arange(len(knots)), knots)
        amp *= 0.5
        freq *= 2.1
    detail = detail / 2.0 - 0.5
    y = y + roughness * detail
    y = (y - y.min()) / max(1e-6, (y.max() - y.min()))
    return base - y * height


def paint(spec):
    rng = np.random.default_rng(spec["seed"])
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float64)
    v = yy / (H - 1)
    u = xx / (W - 1)

    # Sky.
    img = gradient(spec["sky"], v / spec["horizon"])

    # Glow around the light source, stretched along the horizon.
    sx, sy = spec["sun"]
    dx = (u - sx) * (W / H)
    dy = (v - sy)
    d_round = np.sqrt(dx * dx + dy * dy)
    d_wide = np.sqrt((dx * 0.45) ** 2 + (dy * 1.6) ** 2)
    glow = np.exp(-(d_wide / spec["glow_size"]) ** 2) * spec["glow_strength"]
    img = lerp(img, spec["glow"], glow[..., None])
    halo = np.exp(-(d_round / (spec["disc"] * 3.2)) ** 2) * spec["halo"]
    img = lerp(img, spec["disc_color"], halo[..., None])

    # Stars, only where the sky is dark enough to hold them.
    if spec.get("stars"):
        n = spec["stars"]
        px = rng.integers(0, W, n)
        py = (rng.random(n) ** 1.6 * H * spec["horizon"] * 0.9).astype(int)
        bright = rng.random(n) ** 3
        layer = np.zeros((H, W))
        layer[py, px] = 0.35 + 0.65 * bright
        star_img = Image.fromarray((np.clip(layer, 0, 1) * 255).astype(np.uint8), "L")
        star_img = star_img.filter(ImageFilter.GaussianBlur(1.1))
        s = np.asarray(star_img, dtype=np.float64) / 255.0 * 2.2
        fade = 1 - smoothstep(0.25, spec["horizon"], v)
        moonfade = smoothstep(0.05, 0.28, d_round)
        img = lerp(img, np.array([1.0, 0.98, 0.92]), np.clip(s * fade * moonfade, 0, 1)[..., None])

    # The disc itself, with a soft rim.
    disc = 1 - smoothstep(spec["disc"] * 0.92, spec["disc"] * 1.08, d_round)
    if spec.get("moon"):
        # A gentle crescent shadow and faint maria.
        off = np.sqrt((dx - spec["disc"] * 0.38) ** 2 + (dy + spec["disc"] * 0.12) ** 2)
        shade = 1 - smoothstep(spec["disc"] * 0.9, spec["disc"] * 1.05, off)
        maria = value_noise_2d(rng, W, H, 40, octaves=2)
        mcol = lerp(spec["disc_color"], spec["disc_color"] * 0.88, smoothstep(0.5, 0.7, maria)[..., None])
        img = lerp(img, mcol, (disc * (1 - 0.82 * shade))[..., None])
    else:
        img = lerp(img, spec["disc_color"], disc[..., None] * spec["disc_alpha"])

    # Cloud veils: soft noise, squashed horizontally, brightest near the glow.
    clouds = value_noise_2d(rng, W, H, 420, octaves=5, persistence=0.52)
    stretch = Image.fromarray((clouds * 255).astype(np.uint8), "L").resize((W * 2, H), Image.BICUBIC)
    clouds = np.asarray(stretch, dtype=np.float64)[:, W // 2:W // 2 + W] / 255.0
    band = np.exp(-((v - spec["cloud_band"]) / spec["cloud_spread"]) ** 2)
    cover = smoothstep(spec["cloud_cut"], spec["cloud_cut"] + 0.22, clouds) * band * spec["cloud_alpha"]
    lit = np.clip(1.2 - d_wide / (spec["glow_size"] * 2.2), 0, 1)[..., None]
    cloud_col = lerp(spec["cloud"], spec["cloud_lit"], lit)
    img = lerp(img, cloud_col, cover[..., None])

    # Ridges, back to front. Each fades into the haze of the air before it.
    for i, layer in enumerate(spec["ridges"]):
        line = ridge_line(rng, W, layer["base"] * H, layer["height"] * H, layer["rough"], layer["waves"])
        top = line[None, :]
        soft = layer.get("soft", 1.6)
        mask = smoothstep(top - soft, top + soft, yy)
        depth = np.clip((yy - top) / (H - top + 1), 0, 1)
        col = gradient([(0.0, layer["top"]), (1.0, layer["bottom"])], depth)
        # Light from the source catches the ridge tops on its side.
        rim = np.exp(-((yy - top) / (H * 0.02)) ** 2) * np.exp(-((u - sx) / 0.35) ** 2) * layer.get("rim", 0)
        col = lerp(col, spec["glow"], rim[..., None])
        texture = value_noise_2d(rng, W, H, 180, octaves=3)
        col = col * (1 + (texture[..., None] - 0.5) * layer.get("texture", 0.05))
        img = lerp(img, col, mask[..., None])
        # Mist rising from the valley in front of this ridge.
        if layer.get("mist", 0) > 0:
            mist_line = layer["base"] * H + H * 0.02
            m = np.exp(-((yy - mist_line) / (H * layer.get("mist_depth", 0.05))) ** 2)
            wisps = value_noise_2d(rng, W, H, 300, octaves=3)
            m = m * (0.55 + 0.45 * wisps) * layer["mist"]
            img = lerp(img, spec["mist"], m[..., None])

    # Water at the foot: the scene above mirrored, rippled, softened and tinted.
    if spec.get("water"):
        wl = int(spec["water"] * H)
        rows = np.arange(wl, H)
        src_rows = np.clip(2 * wl - rows, 0, H - 1)
        depth = (rows - wl) / max(1, H - wl)
        ripples = value_noise_2d(rng, W, H - wl, 24, octaves=2)
        shift = ((ripples - 0.5) * (6 + 40 * depth[:, None])).astype(int)
        cols = np.clip(np.arange(W)[None, :] + shift, 0, W - 1)
        refl = img[src_rows[:, None], cols]
        refl_img = Image.fromarray((np.clip(refl, 0, 1) * 255).astype(np.uint8), "RGB")
        refl_img = refl_img.resize((W // 4, (H - wl) // 2), Image.BILINEAR).filter(ImageFilter.GaussianBlur(1.5))
        refl = np.asarray(refl_img.resize((W, H - wl), Image.BICUBIC), dtype=np.float64) / 255.0
        streaks = value_noise_2d(rng, W, H - wl, 8, octaves=1)
        streaks = np.asarray(
            Image.fromarray((streaks * 255).astype(np.uint8), "L").resize((W * 6, H - wl), Image.BICUBIC),
            dtype=np.float64)[:, W * 2:W * 3] / 255.0
        refl = refl * (0.94 + 0.08 * streaks[..., None])
        uu = u[wl:, :]
        path = np.exp(-((uu - sx) / (0.025 + 0.05 * depth[:, None])) ** 2) * smoothstep(0.55, 0.8, streaks)
        refl = lerp(refl, spec["disc_color"], np.clip(path * spec.get("glint", 0.0), 0, 1)[..., None])
        refl = lerp(refl, spec["water_tint"], (0.25 + 0.2 * depth)[:, None, None])
        edge = smoothstep(0, 3, rows - wl)[:, None, None]
        img[wl:, :] = lerp(img[wl:, :], refl, edge)

    # A soft vignette keeps the corners quiet.
    vig = ((u - 0.5) ** 2 * 1.1 + (v - 0.45) ** 2 * 0.8)
    img = img * (1 - np.clip(vig, 0, 1)[..., None] * spec.get("vignette", 0.18))

    # Grain, fine and faint.
    grain = rng.normal(0, 1, (H, W))
    grain_img = Image.fromarray(np.clip(grain * 40 + 128, 0, 255).astype(np.uint8), "L")
    grain = (np.asarray(grain_img.filter(ImageFilter.GaussianBlur(0.6)), dtype=np.float64) - 128) / 40
    img = img + grain[..., None] * spec.get("grain", 0.006)

    out = np.clip(img * 255 + rng.random((H, W, 3)) - 0.5, 0, 255).astype(np.uint8)
    return Image.fromarray(out, "RGB")


SPECS = {
    "dawn": dict(
        seed=501, horizon=0.62,
        sky=[(0.0, hexrgb("9fb3d6")), (0.35, hexrgb("d9c6dc")), (0.7, hexrgb("f9d3c0")), (1.0, hexrgb("fde3c8"))],
        sun=(0.62, 0.56), glow=hexrgb("fff0d6"), glow_size=0.32, glow_strength=0.85,
        disc=0.045, disc_color=hexrgb("fff6e6"), disc_alpha=0.9, halo=0.55,
        cloud=hexrgb("e7cbd6"), cloud_lit=hexrgb("ffe4cf"), cloud_band=0.33, cloud_spread=0.18,
        cloud_cut=0.5, cloud_alpha=0.55,
        mist=hexrgb("fbe6dc"),
        ridges=[
            dict(base=0.64, height=0.16, rough=0.35, waves=[(0.7, 1.0), (1.9, 0.4)], top=hexrgb("c8b9d3"),
                 bottom=hexrgb("d7c3d2"), soft=3.0, rim=0.25, mist=0.55, mist_depth=0.04, texture=0.02),
            dict(base=0.72, height=0.14, rough=0.45, waves=[(1.1, 1.0), (2.7, 0.5)], top=hexrgb("a99cbc"),
                 bottom=hexrgb("c2b0c4"), soft=2.0, rim=0.2, mist=0.5, mist_depth=0.035, texture=0.03),
            dict(base=0.82, height=0.12, rough=0.55, waves=[(0.9, 1.0), (3.1, 0.4)], top=hexrgb("8a7fa2"),
                 bottom=hexrgb("a796ad"), soft=1.4, rim=0.15, mist=0.45, mist_depth=0.04, texture=0.04),
        ],
        water=0.88, water_tint=hexrgb("e8cfd0"), glint=0.55,
        vignette=0.12, grain=0.007,
    ),
    "day": dict(
        seed=802, horizon=0.66,
        sky=[(0.0, hexrgb("8fbfe0")), (0.45, hexrgb("bcdcec")), (0.8, hexrgb("eaf0e6")), (1.0, hexrgb("faeedc"))],
        sun=(0.28, 0.16), glow=hexrgb("fffbef"), glow_size=0.38, glow_strength=0.6,
        disc=0.035, disc_color=hexrgb("fffdf6"), disc_alpha=0.85, halo=0.6,
        cloud=hexrgb("f4f6f6"), cloud_lit=hexrgb("ffffff"), cloud_band=0.34, cloud_spread=0.2,
        cloud_cut=0.48, cloud_alpha=0.75,
        mist=hexrgb("f2f1e6"),
        ridges=[
            dict(base=0.66, height=0.17, rough=0.35, waves=[(0.6, 1.0), (1.7, 0.45)], top=hexrgb("a9c6cf"),
                 bottom=hexrgb("c4d8d6"), soft=3.0, rim=0.1, mist=0.45, mist_depth=0.04, texture=0.02),
            dict(base=0.75, height=0.13, rough=0.45, waves=[(1.2, 1.0), (2.4, 0.5)], top=hexrgb("86b0a6"),
                 bottom=hexrgb("a9c6b4"), soft=2.0, rim=0.1, mist=0.4, mist_depth=0.035, texture=0.03),
            dict(base=0.85, height=0.11, rough=0.5, waves=[(0.8, 1.0), (2.9, 0.35)], top=hexrgb("6f9c84"),
                 bottom=hexrgb("93b592"), soft=1.4, rim=0.08, mist=0.35, mist_depth=0.035, texture=0.05),
        ],
        water=0.9, water_tint=hexrgb("d9e6df"), glint=0.0,
        vignette=0.1, grain=0.006,
    ),
    "dusk": dict(
        seed=1703, horizon=0.63,
        sky=[(0.0, hexrgb("5d5a8e")), (0.3, hexrgb("a8739a")), (0.62, hexrgb("ee9f8a")), (0.85, hexrgb("f8c4a8")),
             (1.0, hexrgb("fbd7b0"))],
        sun=(0.4, 0.6), glow=hexrgb("ffd9a6"), glow_size=0.34, glow_strength=0.8,
        disc=0.06, disc_color=hexrgb("fff0cf"), disc_alpha=0.95, halo=0.6,
        cloud=hexrgb("b77f98"), cloud_lit=hexrgb("ffc49a"), cloud_band=0.3, cloud_spread=0.17,
        cloud_cut=0.5, cloud_alpha=0.6,
        mist=hexrgb("f3b9a3"),
        ridges=[
            dict(base=0.65, height=0.15, rough=0.35, waves=[(0.8, 1.0), (1.6, 0.4)], top=hexrgb("b0768c"),
                 bottom=hexrgb("c98e94"), soft=3.0, rim=0.3, mist=0.5, mist_depth=0.04, texture=0.02),
            dict(base=0.74, height=0.13, rough=0.45, waves=[(1.0, 1.0), (2.6, 0.5)], top=hexrgb("86587a"),
                 bottom=hexrgb("a26c82"), soft=2.0, rim=0.2, mist=0.42, mist_depth=0.035, texture=0.03),
            dict(base=0.84, height=0.11, rough=0.55, waves=[(0.7, 1.0), (3.3, 0.4)], top=hexrgb("5e4066"),
                 bottom=hexrgb("7a5270"), soft=1.4, rim=0.12, mist=0.35, mist_depth=0.04, texture=0.04),
        ],
        water=0.9, water_tint=hexrgb("c98a8c"), glint=0.7,
        vignette=0.16, grain=0.007,
    ),
    "night": dict(
        seed=2311, horizon=0.64,
        sky=[(0.0, hexrgb("10142a")), (0.45, hexrgb("1f2747")), (0.85, hexrgb("384063")), (1.0, hexrgb("4a4f70"))],
        sun=(0.72, 0.2), glow=hexrgb("5f6c9a"), glow_size=0.3, glow_strength=0.55,
        disc=0.04, disc_color=hexrgb("f4efdf"), disc_alpha=1.0, halo=0.35, moon=True,
        stars=900,
        cloud=hexrgb("2f3858"), cloud_lit=hexrgb("7380a8"), cloud_band=0.42, cloud_spread=0.14,
        cloud_cut=0.55, cloud_alpha=0.5,
        mist=hexrgb("4b5478"),
        ridges=[
            dict(base=0.66, height=0.15, rough=0.35, waves=[(0.7, 1.0), (1.8, 0.4)], top=hexrgb("333b5e"),
                 bottom=hexrgb("3a4265"), soft=3.0, rim=0.15, mist=0.45, mist_depth=0.04, texture=0.02),
            dict(base=0.75, height=0.13, rough=0.45, waves=[(1.1, 1.0), (2.5, 0.5)], top=hexrgb("262d4b"),
                 bottom=hexrgb("2e3554"), soft=2.0, rim=0.12, mist=0.38, mist_depth=0.035, texture=0.03),
            dict(base=0.85, height=0.11, rough=0.5, waves=[(0.9, 1.0), (3.0, 0.35)], top=hexrgb("1a1f36"),
                 bottom=hexrgb("222842"), soft=1.4, rim=0.08, mist=0.3, mist_depth=0.035, texture=0.04),
        ],
        water=0.9, water_tint=hexrgb("2a2e40"), glint=0.5,
        vignette=0.2, grain=0.008,
    ),
}


def main(argv):
    preview = "--preview" in argv
    names = [a for a in argv if not a.startswith("--")] or list(SPECS)
    os.makedirs(OUT, exist_ok=True)
    for name in names:
        img = paint(SPECS[name])
        path = os.path.join(OUT, name + ".webp")
        img.save(path, "WEBP", quality=QUALITY, method=6)
        size = os.path.getsize(path)
        print(f"{name}: {img.width}x{img.height}, {size / 1024:.0f} KiB -> {os.path.relpath(path)}")
        if size > 600 * 1024:
            print(f"  warning: {name} is over 600 KiB", file=sys.stderr)
        if preview:
            img.resize((W // 2, H // 2), Image.LANCZOS).save(f"/tmp/bg-preview-{name}.png")


if __name__ == "__main__":
    main(sys.argv[1:])
