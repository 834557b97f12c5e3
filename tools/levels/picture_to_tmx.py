#!/usr/bin/env python3
"""Turns a level drawn as a text picture into a Tiled map (TMX, CSV data)
that uses levels/ice.tsx.

One character per cell, one line per row; every line as long as the first.
Block letters name a material, and the tile of each block is chosen from
its neighbours: sides open to the air get the snow lid, the rim or the
icicles of that material, so a picture needs no edge codes of its own.

Lines before the picture say how the level ends, as Tiled stores it:
`exit X Y WIDTH HEIGHT` (pixels) becomes a rectangle of type exit in an
object layer, `next FILE` the map's file property next.

    python3 tools/levels/picture_to_tmx.py levels/src/level2.txt levels/level2.tmx
"""
import sys

# Blocks: material -> the first code of its row in the tileset.
MATERIALS = {
    'S': 'snow',     # snow ice, row 0
    'C': 10,         # crystal
    'G': 20,         # snow ice grown with crystals
    'D': 30,         # deep ice
    'T': 40,         # stone
    'P': 50,         # packed snow
    'K': 60,         # dark stone
    'F': 'brick',    # frost brick, 70 .. 74
}
# Cells that are one fixed code.
FIXED = {
    '.': -1,
    '[': 8,     # left wall, frost on its right face
    ']': 6,     # right wall, frost on its left face
    'X': 23,    # crystal ledge
    'H': 84,    # ladder
    'h': 85,    # ladder with snow on its rungs (the top cell)
    '=': 100,   # platform marker
    '*': 134,   # pick-up
    'A': 148,   # alien marker
    'i': 75,    # icicles hanging from the cell's top
    't': 76,    # snow tuft
    'p': 77,    # pine
    'c': 78,    # blue crystals
    'b': 79,    # cave ice far behind
    'm': 80,    # snowman
    'f': 81,    # fence
    'l': 82,    # cold lantern
    '+': 83,    # sparkles
    '>': 86,    # sign pointing right
    'q': 89,    # small pine
    'v': 90,    # violet crystals
    'L': 94,    # warm lantern
    '<': 96,    # sign pointing left
    'E': 88,    # exit flag
    '|': 87,    # the exit flag's pole: under the flag, raising it a cell
}
TOP, BOTTOM, LEFT, RIGHT = 1, 2, 4, 8
# Edge sets of a ten-tile material row, in the tileset's column order.
ROW_EDGES = [0, TOP | LEFT, TOP | RIGHT, TOP, LEFT, RIGHT,
             BOTTOM | LEFT, BOTTOM | RIGHT, BOTTOM, TOP | BOTTOM | LEFT | RIGHT]


def block_code(material, open_sides):
    if material == 'snow':  # 0 inside, 1 slab, 2/3 slab ends, 4 lone, 5 lid, 7 underside
        if open_sides & TOP and open_sides & BOTTOM:
            ends = open_sides & (LEFT | RIGHT)
            return {0: 1, LEFT: 2, RIGHT: 3}.get(ends, 4)
        if open_sides & TOP:
            return 5
        if open_sides & BOTTOM:
            return 7
        return 0
    if material == 'brick':  # 70 inside, 71 lid, 72 slab, 73 underside, 74 lone
        if open_sides & TOP and open_sides & BOTTOM:
            return 74 if open_sides & (LEFT | RIGHT) else 72
        if open_sides & TOP:
            return 71
        if open_sides & BOTTOM:
            return 73
        return 70
    # A slab open above and below has no tile of its own: lone blocks.
    if open_sides & TOP and open_sides & BOTTOM:
        return material + 9
    if open_sides & LEFT and open_sides & RIGHT:
        return material + 9
    return material + ROW_EDGES.index(open_sides)


def convert(lines):
    rows, cols = len(lines), len(lines[0])
    for r, line in enumerate(lines):
        if len(line) != cols:
            raise ValueError(f'row {r} has {len(line)} cells, not {cols}')

    def solid(r, c):
        # Beyond the map's bottom and right the game counts cells as solid.
        if r >= rows or c >= cols:
            return True
        if r < 0 or c < 0:
            return False
        ch = lines[r][c]
        return ch in MATERIALS or ch in '[]X'

    codes = []
    for r in range(rows):
        row = []
        for c in range(cols):
            ch = lines[r][c]
            if ch in FIXED:
                row.append(FIXED[ch])
            elif ch in MATERIALS:
                open_sides = 0
                if not solid(r - 1, c): open_sides |= TOP
                if not solid(r + 1, c): open_sides |= BOTTOM
                if not solid(r, c - 1): open_sides |= LEFT
                if not solid(r, c + 1): open_sides |= RIGHT
                row.append(block_code(MATERIALS[ch], open_sides))
            else:
                raise ValueError(f'row {r} column {c}: unknown cell {ch!r}')
        codes.append(row)
    return codes


def tmx(codes, exits=(), next_map=None):
    rows, cols = len(codes), len(codes[0])
    # A cell's global id is its code plus the tileset's first id (1); 0 is empty.
    data = ',\n'.join(','.join(str(code + 1) for code in row) for row in codes)
    properties = ''
    if next_map:
        properties = (' <properties>\n'
                      f'  <property name="next" type="file" value="{next_map}"/>\n'
                      ' </properties>\n')
    objects = ''
    if exits:
        objects = ' <objectgroup id="2" name="exits">\n'
        for i, (x, y, w, h) in enumerate(exits, 1):
            objects += (f'  <object id="{i}" type="exit" x="{x}" y="{y}" '
                        f'width="{w}" height="{h}"/>\n')
        objects += ' </objectgroup>\n'
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<map version="1.8" orientation="orthogonal" renderorder="right-down" '
        f'width="{cols}" height="{rows}" tilewidth="32" tileheight="32" '
        f'infinite="0" nextlayerid="{3 if exits else 2}" '
        f'nextobjectid="{len(exits) + 1}">\n'
        f'{properties}'
        ' <tileset firstgid="1" source="ice.tsx"/>\n'
        f' <layer id="1" name="level" width="{cols}" height="{rows}">\n'
        '  <data encoding="csv">\n'
        f'{data}\n'
        '</data>\n'
        ' </layer>\n'
        f'{objects}'
        '</map>\n')


def split_header(lines):
    exits, next_map = [], None
    while lines and lines[0].split()[0] in ('exit', 'next'):
        words = lines.pop(0).split()
        if words[0] == 'exit':
            if len(words) != 5 or not all(w.isdigit() for w in words[1:]):
                raise ValueError(f'exit takes X Y WIDTH HEIGHT: {" ".join(words)}')
            exits.append(tuple(int(w) for w in words[1:]))
        else:
            if len(words) != 2:
                raise ValueError(f'next takes one file: {" ".join(words)}')
            next_map = words[1]
    return exits, next_map


def main(argv):
    if len(argv) != 3:
        sys.stderr.write('usage: picture_to_tmx.py PICTURE.txt OUT.tmx\n')
        return 2
    with open(argv[1], encoding='utf-8') as f:
        lines = [line.rstrip('\n') for line in f if line.strip('\n')]
    try:
        exits, next_map = split_header(lines)
        codes = convert(lines)
    except ValueError as e:
        sys.stderr.write(f'{argv[1]}: {e}\n')
        return 2
    with open(argv[2], 'w', encoding='utf-8') as f:
        f.write(tmx(codes, exits, next_map))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
