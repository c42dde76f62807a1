#!/usr/bin/env python3
"""One-off generator: turns the ring-wave level tables (a markdown document
holding the chapter, row, obstacle, reed-maze and text tables) into
src/games/ridezidaru/levels_data.cpp.

    python3 tools/ringwave_levels/gen_levels.py LEVELS.md src/games/ridezidaru/levels_data.cpp

The generated file is checked in; run this again only when the tables change.
"""
import re
import sys

LEVEL_COUNT = 78
NUM = r"-?\d+(?:\.\d+)?"


def cells(line):
    parts = [c.strip() for c in line.strip().strip("|").split("|")]
    return parts


def tuples(text, arity):
    """'(1, 2, 3); (4, 5, 6)' -> [[...], [...]]; '—' -> []."""
    text = text.strip()
    if text in ("—", "-", ""):
        return []
    out = []
    for m in re.finditer(r"\(([^)]*)\)", text):
        vals = [v.strip() for v in m.group(1).split(",")]
        if len(vals) != arity or not all(re.fullmatch(NUM, v) for v in vals):
            raise ValueError(f"bad tuple {m.group(0)!r} (want {arity} numbers)")
        out.append(vals)
    if not out:
        raise ValueError(f"no tuples in {text!r}")
    return out


def quoted(text):
    m = re.fullmatch(r'"(.*)"', text.strip())
    if not m:
        raise ValueError(f"not a quoted text: {text!r}")
    body = m.group(1)
    if '"' in body or re.search(r"\\(?!n)", body):
        raise ValueError(f"unexpected escape in {text!r}")
    return body


def column_ranges(text):
    text = text.strip()
    if text in ("—", "-"):
        return []
    cols = []
    for piece in text.split(","):
        piece = piece.strip()
        m = re.fullmatch(r"(\d+)\s*[–-]\s*(\d+)", piece)
        if m:
            a, b = int(m.group(1)), int(m.group(2))
            if a > b:
                raise ValueError(f"bad range {piece!r}")
            cols.extend(range(a, b + 1))
        elif re.fullmatch(r"\d+", piece):
            cols.append(int(piece))
        else:
            raise ValueError(f"bad column piece {piece!r}")
    return cols


def lit(v):
    return v if "." in v else v + ".0"


def parse(md):
    # The level table is the section headed "...: Level table".
    start = md.rindex("\n# ", 0, md.index(": Level table\n"))
    end = md.index("\n# ", start + 5)
    lines = md[start:end].splitlines()

    chapters = {}      # chapter number -> title
    chapter_rows = {}  # chapter number -> (first, last)
    rows = {}
    obstacles = {}
    texts = {}
    mazes = {}         # row -> {"start": (x, y), "count": n, "grid": {gridRow: [cols]}}

    mode = None
    maze_row = None
    for line in lines:
        s = line.strip()
        m = re.match(r'Row (\d+), "([^"]+)": start cell \((\d+), (\d+)\); (\d+) reeds:', s)
        if m:
            maze_row = int(m.group(1))
            mazes[maze_row] = {"name": m.group(2), "start": (int(m.group(3)), int(m.group(4))),
                               "count": int(m.group(5)), "grid": {}}
            mode = "maze"
            continue
        if not s.startswith("|"):
            if s and mode == "maze" and not s.startswith("|"):
                pass
            continue
        c = cells(s)
        if set(s) <= set("|- "):
            continue
        header = " ".join(c)
        if c[0] == "chapter" and c[1] == "title":
            mode = "chapters"; continue
        if c[0] == "#" and "`name`" in header:
            mode = "rows"; continue
        if c[0] == "#" and c[1:] == ["rocks", "reeds", "echo stones", "currents"]:
            mode = "obstacles"; continue
        if c[0] == "#" and c[1] == "rocks" and "vortices" in header:
            mode = "ch7"; continue
        if c[0] == "grid row":
            continue
        if c[0] == "#" and "`intro`" in header:
            mode = "texts"; continue

        if mode == "chapters":
            n = int(c[0])
            chapters[n] = quoted(c[1])
            a, b = re.fullmatch(r"(\d+) to (\d+)", c[2]).groups()
            chapter_rows[n] = (int(a), int(b))
        elif mode == "rows":
            n = int(c[0])
            start_xy = tuples(c[5], 2)[0]
            rows[n] = {
                "name": quoted(c[1]), "chapter": int(c[2]), "charges": int(c[3]),
                "heavy": {"yes": True, "no": False}[c[4]],
                "start": (int(start_xy[0]), int(start_xy[1])),
                "bay": tuples(c[6], 3)[0], "petals": tuples(c[7], 3),
            }
        elif mode == "obstacles":
            n = int(c[0])
            obstacles[n] = {"rocks": tuples(c[1], 3), "reeds": tuples(c[2], 3),
                            "echoes": tuples(c[3], 3), "currents": tuples(c[4], 5), "vortices": []}
        elif mode == "ch7":
            n = int(c[0])
            obstacles[n] = {"rocks": tuples(c[1], 3), "reeds": [], "echoes": tuples(c[2], 3),
                            "currents": tuples(c[3], 5), "vortices": tuples(c[4], 2)}
        elif mode == "maze":
            gr = int(c[0])
            mazes[maze_row]["grid"][gr] = column_ranges(c[1])
        elif mode == "texts":
            n = int(c[0])
            texts[n] = (quoted(c[1]), quoted(c[2]))
    return chapters, chapter_rows, rows, obstacles, texts, mazes


def check(chapters, chapter_rows, rows, obstacles, texts, mazes):
    assert sorted(rows) == list(range(1, LEVEL_COUNT + 1)), "row numbers"
    assert sorted(texts) == list(range(1, LEVEL_COUNT + 1)), "text rows"
    covered = []
    for n in sorted(chapter_rows):
        a, b = chapter_rows[n]
        covered.extend(range(a, b + 1))
        for r in range(a, b + 1):
            assert rows[r]["chapter"] == n, f"row {r} chapter"
    assert covered == list(range(1, LEVEL_COUNT + 1)), "chapter ranges"
    for r, mz in mazes.items():
        assert sorted(mz["grid"]) == list(range(20)), f"maze {r} grid rows"
        total = sum(len(v) for v in mz["grid"].values())
        assert total == mz["count"], f"maze {r}: {total} reeds, header says {mz['count']}"
        for cols in mz["grid"].values():
            assert all(0 <= col < 12 for col in cols) and len(set(cols)) == len(cols), f"maze {r} columns"
        assert mz["start"] == rows[r]["start"], f"maze {r} start"
        assert mz["name"] == rows[r]["name"], f"maze {r} name"
    assert sorted(mazes) == list(range(73, 79)), "maze rows"


def cpp_text(s):
    return 'QStringLiteral("' + s + '")'


def emit(chapters, chapter_rows, rows, obstacles, texts, mazes):
    out = []
    w = out.append
    w("// Generated by tools/ringwave_levels/gen_levels.py from the level tables; do not edit by hand.")
    w('#include "games/ridezidaru/levels.h"')
    w("")
    w("namespace ridezidaru::detail {")
    w("")
    w("QList<LevelSpec> buildLevelTable() {")
    w("    QList<LevelSpec> t;")
    w(f"    t.reserve({LEVEL_COUNT});")
    for n in range(1, LEVEL_COUNT + 1):
        r = rows[n]
        o = obstacles.get(n, {"rocks": [], "reeds": [], "echoes": [], "currents": [], "vortices": []})
        intro, hint = texts[n]
        reeds = [[lit(x) for x in v] for v in o["reeds"]]
        if n in mazes:
            for gr in range(20):
                for col in mazes[n]["grid"][gr]:
                    reeds.append([f"{col}.5", f"{gr}.5", "0.3"])

        def lst(vals, lit_fn=lit):
            return "{" + ", ".join("{" + ", ".join(lit_fn(x) for x in v) + "}" for v in vals) + "}"

        w("    {")
        w(f"        // {n}")
        w("        LevelSpec l;")
        w(f"        l.name = {cpp_text(r['name'])};")
        w(f"        l.chapter = {cpp_text(chapters[r['chapter']])};")
        w(f"        l.shape = {(n - 1) % 6};")
        w(f"        l.intro = {cpp_text(intro)};")
        w(f"        l.hint = {cpp_text(hint)};")
        w(f"        l.charges = {r['charges']};")
        w(f"        l.heavy = {'true' if r['heavy'] else 'false'};")
        w(f"        l.startX = {r['start'][0]};")
        w(f"        l.startY = {r['start'][1]};")
        w(f"        l.bay = {{{', '.join(lit(x) for x in r['bay'])}}};")
        w(f"        l.petals = {lst(r['petals'])};")
        if o["rocks"]:
            w(f"        l.rocks = {lst(o['rocks'])};")
        if reeds:
            w(f"        l.reeds = {{")
            for i in range(0, len(reeds), 6):
                chunk = reeds[i:i + 6]
                w("            " + ", ".join("{" + ", ".join(v) + "}" for v in chunk) + ",")
            w("        };")
        if o["echoes"]:
            w(f"        l.echoes = {lst(o['echoes'])};")
        if o["currents"]:
            w(f"        l.currents = {lst(o['currents'])};")
        if o["vortices"]:
            w(f"        l.vortices = {lst(o['vortices'])};")
        w("        t.append(std::move(l));")
        w("    }")
    w("    return t;")
    w("}")
    w("")
    w("}  // namespace ridezidaru::detail")
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    md = open(sys.argv[1], encoding="utf-8").read()
    parsed = parse(md)
    check(*parsed)
    open(sys.argv[2], "w", encoding="utf-8").write(emit(*parsed))


if __name__ == "__main__":
    main()
