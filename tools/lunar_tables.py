#!/usr/bin/env python3
"""Packs the readable lunar, solar-term and festival rows into src/utils/lunar_tables.inc.

The rows below are the source of truth. The script checks them against each
other (month lengths against the next year's first day, festival dates against
the month table and the terms) before writing anything.

    python3 tools/lunar_tables.py           # rewrite the table file
    python3 tools/lunar_tables.py --check   # exit 1 when the file is stale
"""
import datetime as dt
import pathlib
import sys

# First day of the lunar year, then month:days in order; "r" marks the leap month.
# The first row is the tail of the lunar year 2024.
LUNAR_ROWS = """
2024-12-31 12:29
2025-01-29 1:30 2:29 3:30 4:29 5:29 6:30 r6:29 7:30 8:29 9:30 10:30 11:30 12:29
2026-02-17 1:30 2:29 3:30 4:29 5:29 6:30 7:29 8:29 9:30 10:30 11:30 12:29
2027-02-06 1:30 2:30 3:29 4:30 5:29 6:29 7:30 8:29 9:29 10:30 11:30 12:29
2028-01-26 1:30 2:30 3:30 4:29 5:30 r5:29 6:29 7:30 8:29 9:29 10:30 11:30 12:29
2029-02-13 1:30 2:30 3:29 4:30 5:29 6:30 7:29 8:30 9:29 10:29 11:30 12:30
2030-02-03 1:29 2:30 3:29 4:30 5:30 6:29 7:30 8:29 9:30 10:29 11:30 12:29
2031-01-23 1:29 2:30 3:30 r3:29 4:30 5:29 6:30 7:30 8:29 9:30 10:29 11:30 12:29
2032-02-11 1:30 2:29 3:29 4:30 5:29 6:30 7:30 8:29 9:30 10:30 11:29 12:30
2033-01-31 1:29 2:30 3:29 4:29 5:30 6:29 7:30 8:29 9:30 10:30 11:30 r11:29 12:30
2034-02-19 1:29 2:30 3:29 4:29 5:30 6:29 7:30 8:29 9:30 10:30 11:29 12:30
2035-02-08 1:30 2:29 3:30 4:29 5:29 6:30 7:29 8:29 9:30 10:30 11:29 12:30
2036-01-28 1:30 2:30 3:29 4:30 5:29 6:29 r6:30 7:29 8:29 9:30 10:29 11:30 12:30
2037-02-15 1:30 2:30 3:29 4:30 5:29 6:29 7:30 8:29 9:29 10:30 11:29 12:30
2038-02-04 1:30 2:30 3:29 4:30 5:29 6:30 7:29 8:30 9:29 10:29 11:30 12:29
2039-01-24 1:30 2:30 3:29 4:30 5:30 r5:29 6:30 7:29 8:30 9:29 10:30 11:29 12:29
2040-02-12 1:30 2:29 3:30 4:30 5:29 6:30 7:29 8:30 9:30 10:29 11:30 12:29
"""
LUNAR_END = dt.date(2041, 2, 1)  # first day of the lunar year 2041, the end bound

# Term days 小寒 .. 冬至 as MMDD; years sharing a row are listed together.
TERM_ROWS = """
2025 2029 2033 2037 | 0105 0120 0203 0218 0305 0320 0404 0420 0505 0521 0605 0621 0707 0722 0807 0823 0907 0923 1008 1023 1107 1122 1207 1221
2026 2030 2034 2038 | 0105 0120 0204 0218 0305 0320 0405 0420 0505 0521 0605 0621 0707 0723 0807 0823 0907 0923 1008 1023 1107 1122 1207 1222
2027 2031           | 0105 0120 0204 0219 0306 0321 0405 0420 0506 0521 0606 0621 0707 0723 0808 0823 0908 0923 1008 1023 1107 1122 1207 1222
2035 2039           | 0105 0120 0204 0219 0306 0321 0405 0420 0505 0521 0606 0621 0707 0723 0807 0823 0908 0923 1008 1023 1107 1122 1207 1222
2028 2032 2036 2040 | 0106 0120 0204 0219 0305 0320 0404 0419 0505 0520 0605 0621 0706 0722 0807 0822 0907 0922 1008 1023 1107 1122 1206 1221
"""
QINGMING = 6  # index of 清明 in the term list

FESTIVAL_IDS = ["chunjie", "yuanxiao", "longtaitou", "qingming", "duanwu", "qixi",
                "zhongyuan", "zhongqiu", "chongyang", "laba", "xiaonian", "chuxi"]
# By lunar year; MM-DD is in that Gregorian year, a full date carries its own year.
FESTIVAL_ROWS = """
2025 01-29 02-12 03-01 04-04 05-31 08-29 09-06 10-06 10-29 2026-01-26 2026-02-10 2026-02-16
2026 02-17 03-03 03-20 04-05 06-19 08-19 08-27 09-25 10-18 2027-01-15 2027-01-30 2027-02-05
2027 02-06 02-20 03-09 04-05 06-09 08-08 08-16 09-15 10-08 2028-01-04 2028-01-19 2028-01-25
2028 01-26 02-09 02-26 04-04 05-28 08-26 09-03 10-03 10-26 2029-01-22 2029-02-06 2029-02-12
2029 02-13 02-27 03-16 04-04 06-16 08-16 08-24 09-22 10-16 2030-01-11 2030-01-26 2030-02-02
2030 02-03 02-17 03-05 04-05 06-05 08-05 08-13 09-12 10-05 2031-01-01 2031-01-16 2031-01-22
2031 01-23 02-06 02-22 04-05 06-24 08-24 09-01 10-01 10-24 2032-01-20 2032-02-04 2032-02-10
2032 02-11 02-25 03-13 04-04 06-12 08-12 08-20 09-19 10-12 2033-01-08 2033-01-23 2033-01-30
2033 01-31 02-14 03-02 04-04 06-01 08-01 08-09 09-08 10-01 2034-01-27 2034-02-11 2034-02-18
2034 02-19 03-05 03-21 04-05 06-20 08-20 08-28 09-27 10-20 2035-01-16 2035-01-31 2035-02-07
2035 02-08 02-22 03-11 04-05 06-10 08-10 08-18 09-16 10-09 2036-01-05 2036-01-20 2036-01-27
2036 01-28 02-11 02-28 04-04 05-30 08-28 09-05 10-04 10-27 2037-01-23 2037-02-07 2037-02-14
2037 02-15 03-01 03-18 04-04 06-18 08-17 08-25 09-24 10-17 2038-01-12 2038-01-27 2038-02-03
2038 02-04 02-18 03-07 04-05 06-07 08-07 08-15 09-13 10-07 2039-01-02 2039-01-17 2039-01-23
2039 01-24 02-07 02-24 04-05 05-27 08-26 09-03 10-02 10-26 2040-01-21 2040-02-05 2040-02-11
2040 02-12 02-26 03-14 04-04 06-14 08-14 08-22 09-20 10-14 none none none
"""
# Lunar (month, day) of each festival other than qingming; day 0 is the month's last day.
FESTIVAL_RULES = {"chunjie": (1, 1), "yuanxiao": (1, 15), "longtaitou": (2, 2), "duanwu": (5, 5),
                  "qixi": (7, 7), "zhongyuan": (7, 15), "zhongqiu": (8, 15), "chongyang": (9, 9),
                  "laba": (12, 8), "xiaonian": (12, 23), "chuxi": (12, 0)}

OUT = pathlib.Path(__file__).resolve().parent.parent / "src" / "utils" / "lunar_tables.inc"


def fail(msg):
    sys.exit("lunar_tables.py: " + msg)


def parse_lunar():
    """Returns [(start, month, leap, days, lunar_year)] for the 199 months."""
    months = []
    rows = [r.split() for r in LUNAR_ROWS.strip().splitlines()]
    cursor = None
    for i, row in enumerate(rows):
        first = dt.date.fromisoformat(row[0])
        if cursor is not None and first != cursor:
            fail(f"row {row[0]}: the months before it end on {cursor}")
        cursor = first
        lunar_year = first.year if i > 0 else 2024
        seen = []
        for cell in row[1:]:
            leap = cell.startswith("r")
            m, d = (int(x) for x in cell.lstrip("r").split(":"))
            if d not in (29, 30):
                fail(f"{row[0]}: month {cell} is not 29 or 30 days")
            if leap and (not seen or seen[-1] != m):
                fail(f"{row[0]}: leap month {cell} does not follow its month")
            seen.append(m)
            months.append((cursor, m, leap, d, lunar_year))
            cursor += dt.timedelta(days=d)
        if i > 0 and (seen != sorted(seen) or len(set(seen)) != 12):
            fail(f"{row[0]}: months are not 1..12 in order")
    if cursor != LUNAR_END:
        fail(f"the last month ends on {cursor}, not {LUNAR_END}")
    if len(months) != 199:
        fail(f"{len(months)} months, expected 199")
    leaps = [i for i, mo in enumerate(months) if mo[2]]
    if leaps != [7, 43, 78, 111, 143, 179]:
        fail(f"leap months at {leaps}")
    if months[198][0] != dt.date(2041, 1, 3):
        fail(f"position 198 starts on {months[198][0]}")
    return months


def parse_terms():
    terms = {}
    for line in TERM_ROWS.strip().splitlines():
        years, days = line.split("|")
        days = days.split()
        if len(days) != 24:
            fail(f"term row {years.strip()} has {len(days)} entries")
        for y in years.split():
            dates = [dt.date(int(y), int(d[:2]), int(d[2:])) for d in days]
            if dates != sorted(dates) or len(set(dates)) != 24:
                fail(f"terms of {y} are not in calendar order")
            terms[int(y)] = days
    if sorted(terms) != list(range(2025, 2041)):
        fail(f"term years {sorted(terms)}")
    return dict(sorted(terms.items()))


def parse_festivals(months, terms):
    by_lunar = {}
    for mo in months:
        if not mo[2]:
            by_lunar[(mo[4], mo[1])] = mo
    rows = []
    for line in FESTIVAL_ROWS.strip().splitlines():
        cells = line.split()
        ly = int(cells[0])
        for fid, cell in zip(FESTIVAL_IDS, cells[1:], strict=True):
            if cell == "none":
                continue
            day = dt.date.fromisoformat(cell if len(cell) == 10 else f"{ly}-{cell}")
            if fid == "qingming":
                want = dt.date(ly, int(terms[ly][QINGMING][:2]), int(terms[ly][QINGMING][2:]))
            else:
                m, d = FESTIVAL_RULES[fid]
                start, _, _, length, _ = by_lunar[(ly, m)]
                want = start + dt.timedelta(days=(length if d == 0 else d) - 1)
            if day != want:
                fail(f"{fid} of lunar year {ly}: table says {day}, the month table gives {want}")
            rows.append((day, fid))
    rows.sort()
    if len(rows) != 189 or len({d for d, _ in rows}) != 189:
        fail(f"{len(rows)} festival rows, expected 189 distinct days")
    if rows[0] != (dt.date(2025, 1, 29), "chunjie") or rows[-1] != (dt.date(2040, 10, 14), "chongyang"):
        fail("festival table does not run from 2025-01-29 chunjie to 2040-10-14 chongyang")
    return rows


def render(months, terms, festivals):
    b36 = "0123456789ABC"
    starts = [mo[0] for mo in months] + [LUNAR_END]
    leap = "".join("1" if mo[2] else "0" for mo in months) + "0"
    month_digits = "".join(("b" if (mo[2] and mo[1] == 11) else b36[mo[1]]) for mo in months) + "1"
    assert len(starts) == len(leap) == len(month_digits) == 200

    out = ["// Generated by tools/lunar_tables.py from its readable rows; edit the rows there, not this file.",
           "// Included once, by lunar.cpp.", "", "namespace {", "",
           "// First days of 199 lunar months, then the end bound; one lunar year a line.",
           "constexpr char _lunarStarts[] ="]
    line = []
    year = months[0][4]
    for i, s in enumerate(starts):
        y = months[i][4] if i < len(months) else None
        if line and y != year:
            out.append('    "' + ",".join(line) + ',"')
            line = []
            year = y
        line.append(s.strftime("%Y%m%d"))
    out.append('    "' + ",".join(line) + '";')
    out += ["", "// \"1\" where the month at the same position is a leap month.", "constexpr char _lunarLeap[] ="]
    out += [f'    "{leap[i:i + 50]}"' for i in range(0, 200, 50)]
    out[-1] += ";"
    out += ["", "// Month number 1..12 as one base-36 digit; the leap 11th month of 2033 is \"b\".",
            "constexpr char _lunarMonths[] ="]
    out += [f'    "{month_digits[i:i + 50]}"' for i in range(0, 200, 50)]
    out[-1] += ";"
    out += ["", "struct _TermRow {", "    int year;", "    const char* days;  // 24 x MMDD, 小寒 to 冬至", "};", "",
            "constexpr _TermRow _solarTerms[] = {"]
    out += [f'    {{{y}, "{"".join(d)}"}},' for y, d in terms.items()]
    out += ["};", "", "}  // namespace", "",
            f"const std::array<FestivalDay, {len(festivals)}> kFestivalDays = {{{{"]
    out += [f'    {{"{d.isoformat()}", "{fid}"}},' for d, fid in festivals]
    out += ["}};", ""]
    return "\n".join(out)


def main():
    months = parse_lunar()
    terms = parse_terms()
    festivals = parse_festivals(months, terms)
    text = render(months, terms, festivals)
    if "--check" in sys.argv[1:]:
        if not OUT.exists() or OUT.read_text(encoding="utf-8") != text:
            fail(f"{OUT} is stale; run tools/lunar_tables.py")
        return
    OUT.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
