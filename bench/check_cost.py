#!/usr/bin/env python3
"""What quibbo --check costs: wall time and peak memory on the shipped
maps and on maps made to be costly (a 40 x 25 map of ladders, level 2
with 1000 exits, ten ladder maps chained, a 201 x 201 map of 25 floors
and ladders). Prints a Markdown table.

    bench/check_cost.py build/rel/quibbo [levels]
"""
import os
import re
import subprocess
import sys
import tempfile

TSX = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "levels",
                                   "ice.tsx"))


def write_tmx(path, rows, exits=(), next_map=None):
    height, width = len(rows), len(rows[0])
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           f'<map version="1.8" orientation="orthogonal" '
           f'renderorder="right-down" width="{width}" height="{height}" '
           f'tilewidth="32" tileheight="32" infinite="0">']
    if next_map:
        out += [' <properties>',
                f'  <property name="next" type="file" value="{next_map}"/>',
                ' </properties>']
    out.append(f' <tileset firstgid="1" source="{TSX}"/>')
    out.append(f' <layer id="1" name="l" width="{width}" height="{height}">'
               '<data encoding="csv">')
    out.append(",\n".join(",".join(str(c + 1) for c in r) for r in rows))
    out.append('</data></layer>')
    if exits:
        out.append(' <objectgroup id="2" name="exits">')
        for i, (x, y, w, h) in enumerate(exits):
            out.append(f'  <object id="{i + 1}" type="exit" x="{x}" y="{y}" '
                       f'width="{w}" height="{h}"/>')
        out.append(' </objectgroup>')
    out.append('</map>')
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def level_codes(path):
    text = open(path).read()
    data = re.search(r'<data encoding="csv">(.*?)</data>', text, re.S).group(1)
    return [[int(v) - 1 for v in line.strip().strip(",").split(",")]
            for line in data.strip().splitlines()]


def costly_maps(folder, levels):
    maps = []
    ladders = [[84] * 40 for _ in range(24)] + [[0] * 40]
    write_tmx(os.path.join(folder, "ladders.tmx"), ladders)
    maps.append(("40 x 25 of ladders", "ladders.tmx"))
    # Level 2's cells with 1000 exits sunk in its rock below the floors.
    rows = level_codes(os.path.join(levels, "level2.tmx"))
    exits = [(32 * (1 + i % 198), 32 * 24 + (i // 198) % 8, 4, 4)
             for i in range(1000)]
    write_tmx(os.path.join(folder, "exits.tmx"), rows, exits)
    maps.append(("level 2 with 1000 exits", "exits.tmx"))
    for i in range(10):
        write_tmx(os.path.join(folder, f"chain{i}.tmx"), ladders,
                  next_map=f"chain{i + 1}.tmx" if i < 9 else None)
    maps.append(("10 maps of ladders chained", "chain0.tmx"))
    tall = [[0] + [-1] * 199 + [0] for _ in range(201)]
    for r in range(8, 201, 8):
        tall[r] = [0] * 201
        column = 20 if (r // 8) % 2 == 0 else 180
        for up in range(max(r - 8, 0), r):
            tall[up][column] = 84
    for r in range(98, 103):
        for c in range(96, 105):
            tall[r][c] = 0 if r in (98, 102) or c in (96, 104) else -1
    write_tmx(os.path.join(folder, "tall.tmx"), tall,
              [(3200, 3200, 32, 32)])
    maps.append(("201 x 201, 25 floors, a sealed exit", "tall.tmx"))
    return maps


def measure(quibbo, path):
    with tempfile.NamedTemporaryFile("r") as times:
        result = subprocess.run(
            ["/usr/bin/time", "-o", times.name, "-f", "%e %M", quibbo,
             "--check", path], capture_output=True, text=True)
        seconds, kilobytes = times.read().split()[-2:]
    lines = [l for l in result.stderr.splitlines() if l.startswith("quibbo: ")]
    stopped = any("the search stopped at" in l for l in lines)
    return float(seconds), int(kilobytes) // 1024, len(lines), stopped


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    quibbo = os.path.abspath(sys.argv[1])
    levels = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "levels")
    print("| Map | Time (s) | Peak memory (MB) | Lines | Stopped at a bound |")
    print("|---|---|---|---|---|")
    for name in ("level1", "level2", "level3"):
        # Each map alone: a copy without its next.
        with tempfile.TemporaryDirectory() as folder:
            text = open(os.path.join(levels, name + ".tmx")).read()
            text = re.sub(r'<property name="next"[^>]*/>', "", text)
            text = text.replace('source="ice.tsx"', f'source="{TSX}"')
            path = os.path.join(folder, name + ".tmx")
            open(path, "w").write(text)
            s, mb, n, stopped = measure(quibbo, path)
            print(f"| {name}.tmx alone | {s:.1f} | {mb} | {n} | "
                  f"{'yes' if stopped else 'no'} |")
    s, mb, n, stopped = measure(quibbo, os.path.join(levels, "level1.tmx"))
    print(f"| the shipped campaign (level1.tmx and its next) | {s:.1f} | {mb} "
          f"| {n} | {'yes' if stopped else 'no'} |")
    with tempfile.TemporaryDirectory() as folder:
        for label, file in costly_maps(folder, levels):
            s, mb, n, stopped = measure(quibbo, os.path.join(folder, file))
            print(f"| {label} | {s:.1f} | {mb} | {n} | "
                  f"{'yes' if stopped else 'no'} |")


if __name__ == "__main__":
    main()
