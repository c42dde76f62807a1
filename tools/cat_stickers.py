#!/usr/bin/env python3
"""Writes the daily sign's nine cat stickers to assets/images/cats/, named
23757.svg to 23765.svg: one round cat face each, in its own fur, markings and
mood, on a soft backdrop. The pictures are ours and purely procedural.

Run from the repository root:  python3 tools/cat_stickers.py
"""
import os

OUT = os.path.join("assets", "images", "cats")

# fur, darker fur, backdrop, markings ("stripes", "patch", "socks", "none"), mood
CATS = [
    ("#f4b860", "#d98f2b", "#fff3dc", "stripes", "smile"),
    ("#5b5b66", "#3c3c45", "#e8ecf4", "none", "sleepy"),
    ("#fafafa", "#d9d4cc", "#ffe6ea", "patch", "smile"),
    ("#c98f5e", "#8f5c34", "#f1f7e6", "stripes", "wink"),
    ("#2f2f36", "#17171c", "#fdf1d6", "socks", "smile"),
    ("#e9d3b4", "#b99672", "#e4f3f5", "patch", "sleepy"),
    ("#9aa5b1", "#6d7885", "#fff0e1", "stripes", "smile"),
    ("#f29e58", "#c86c2a", "#eef0ff", "none", "wink"),
    ("#ffffff", "#e0dad2", "#f6ecff", "socks", "sleepy"),
]


def face(fur, dark, back, marks, mood):
    s = []
    s.append(f'<rect width="288" height="288" rx="40" fill="{back}"/>')
    s.append('<circle cx="60" cy="62" r="10" fill="#ffffff" opacity="0.7"/>')
    s.append('<circle cx="236" cy="230" r="14" fill="#ffffff" opacity="0.55"/>')
    # ears
    s.append(f'<path d="M70 128 L84 46 L138 96 Z" fill="{fur}" stroke="{dark}" stroke-width="6" stroke-linejoin="round"/>')
    s.append(f'<path d="M218 128 L204 46 L150 96 Z" fill="{fur}" stroke="{dark}" stroke-width="6" stroke-linejoin="round"/>')
    s.append('<path d="M88 112 L92 70 L120 96 Z" fill="#f7a7b4"/>')
    s.append('<path d="M200 112 L196 70 L168 96 Z" fill="#f7a7b4"/>')
    # head
    s.append(f'<ellipse cx="144" cy="166" rx="92" ry="80" fill="{fur}" stroke="{dark}" stroke-width="6"/>')
    if marks == "stripes":
        for dx in (-22, 0, 22):
            s.append(f'<path d="M{144 + dx} 90 q{-4 if dx < 0 else 4} 14 0 26" stroke="{dark}" stroke-width="7" '
                     'fill="none" stroke-linecap="round"/>')
    elif marks == "patch":
        s.append(f'<path d="M160 92 q60 4 70 62 q-36 10 -62 -18 z" fill="{dark}" opacity="0.85"/>')
    elif marks == "socks":
        s.append('<ellipse cx="144" cy="200" rx="48" ry="34" fill="#ffffff" opacity="0.9"/>')
    # eyes
    if mood == "sleepy":
        for x in (110, 178):
            s.append(f'<path d="M{x - 14} 160 q14 10 28 0" stroke="#2a2a30" stroke-width="6" fill="none" '
                     'stroke-linecap="round"/>')
    else:
        s.append('<ellipse cx="110" cy="158" rx="11" ry="14" fill="#2a2a30"/>')
        s.append('<circle cx="114" cy="152" r="4" fill="#ffffff"/>')
        if mood == "wink":
            s.append('<path d="M164 160 q14 -10 28 0" stroke="#2a2a30" stroke-width="6" fill="none" '
                     'stroke-linecap="round"/>')
        else:
            s.append('<ellipse cx="178" cy="158" rx="11" ry="14" fill="#2a2a30"/>')
            s.append('<circle cx="182" cy="152" r="4" fill="#ffffff"/>')
    # cheeks, nose, mouth, whiskers
    s.append('<ellipse cx="92" cy="190" rx="14" ry="8" fill="#f7a7b4" opacity="0.6"/>')
    s.append('<ellipse cx="196" cy="190" rx="14" ry="8" fill="#f7a7b4" opacity="0.6"/>')
    s.append('<path d="M136 182 h16 l-8 9 z" fill="#e0707f"/>')
    s.append('<path d="M144 191 q-10 14 -20 4 M144 191 q10 14 20 4" stroke="#2a2a30" stroke-width="4" fill="none" '
             'stroke-linecap="round"/>')
    for y, dy in ((184, -6), (196, 0), (208, 6)):
        s.append(f'<path d="M70 {y} l-34 {dy}" stroke="{dark}" stroke-width="3" stroke-linecap="round"/>')
        s.append(f'<path d="M218 {y} l34 {dy}" stroke="{dark}" stroke-width="3" stroke-linecap="round"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="288" height="288" viewBox="0 0 288 288">\n'
            + "".join("  " + line + "\n" for line in s) + "</svg>\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for i, cat in enumerate(CATS):
        with open(os.path.join(OUT, f"{23757 + i}.svg"), "w", encoding="utf-8") as f:
            f.write(face(*cat))


if __name__ == "__main__":
    main()
