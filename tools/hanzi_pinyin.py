#!/usr/bin/env python3
"""Writes assets/games/hanzi_pinyin.txt: every character U+4E00..U+9FA5 with its
modern readings, toneless and lower-case (ü written v), from Unicode's Unihan
readings (Debian package unicode-data): kMandarin first, then kXHC1983 (the
Xiandai Hanyu Cidian), each reading once, in that order. Only a character that
has neither falls back to kHanyuPinyin: that field collects every historical
reading (渴 as he/jie/kai/ke), which would let the idiom chain match by sounds
nobody uses today.

One line per character that has a reading: the character, a tab, the readings
separated by single spaces.

    python3 tools/hanzi_pinyin.py [/usr/share/unicode/Unihan_Readings.txt.bz2]
"""
import bz2
import os
import sys
import unicodedata

MODERN = ("kMandarin", "kXHC1983")
HISTORICAL = "kHanyuPinyin"
FIELDS = MODERN + (HISTORICAL,)


def toneless(reading):
    r = reading.strip().lower()
    for u in ("ü", "ǖ", "ǘ", "ǚ", "ǜ"):
        r = r.replace(u, "v")
    r = "".join(c for c in unicodedata.normalize("NFD", r) if not unicodedata.combining(c))
    return "".join(c for c in r if "a" <= c <= "z")


def readings_of(field, value):
    if field == "kMandarin":
        return value.split()
    out = []
    for entry in value.split():
        _, _, words = entry.partition(":")
        out.extend(w.strip("*") for w in words.split(","))
    return out


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/Unihan_Readings.txt.bz2"
    found = {}
    with bz2.open(source, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field not in FIELDS:
                continue
            cp = int(code[2:], 16)
            if not 0x4E00 <= cp <= 0x9FA5:
                continue
            found.setdefault(cp, {})[field] = readings_of(field, value)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_path = os.path.join(root, "assets", "games", "hanzi_pinyin.txt")
    lines = []
    for cp in range(0x4E00, 0x9FA6):
        fields = found.get(cp, {})
        chosen = [f for f in MODERN if f in fields] or [HISTORICAL]
        seen = []
        for field in chosen:
            for r in fields.get(field, []):
                t = toneless(r)
                if t and t not in seen:
                    seen.append(t)
        if seen:
            lines.append(chr(cp) + "\t" + " ".join(seen))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print(f"{len(lines)} characters -> {out_path}")


if __name__ == "__main__":
    main()
