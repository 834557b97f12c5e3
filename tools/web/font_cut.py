#!/usr/bin/python3
"""Cuts the page's font down to the characters the game can show and
renames the cut, as the font's licence asks of a modified version.

    tools/web/font_cut.py IN.ttf OUT.ttf SOURCE-FOLDER...

Kept: printable ASCII, Latin-1 and Latin Extended-A (the letters of file
names a map's error line may quote), general punctuation, arrows and the
euro sign, and every other character in the string and character
literals of the sources under each SOURCE-FOLDER, so a new message's
characters are kept by themselves. Outlines and hinting stay as they
are: the text looks as the whole font draws it. The copyright and licence
records stay; only the names change.
"""
import logging
import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

KEPT_RANGES = [
    (0x0020, 0x007E),  # ASCII
    (0x00A0, 0x017F),  # Latin-1 Supplement, Latin Extended-A
    (0x2000, 0x206F),  # General Punctuation
    (0x2190, 0x21FF),  # Arrows
    (0x20AC, 0x20AC),  # Euro sign
]
FAMILY = "Quibbo Sans"
POSTSCRIPT = "QuibboSans-Regular"
# A C++ string or character literal, escapes included.
LITERAL = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'')


def source_characters(folders):
    found = set()
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            text = path.read_text(encoding="utf-8")
            for literal in LITERAL.findall(text):
                found.update(c for c in literal if ord(c) > 0x7E)
    return found


def rename(font):
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 16):
            record.string = FAMILY
        elif record.nameID in (3, 4):
            record.string = FAMILY + " Regular" if record.nameID == 3 else FAMILY
        elif record.nameID == 6:
            record.string = POSTSCRIPT
    # Typographic names beyond these would still carry the old family.
    names.names = [r for r in names.names if r.nameID not in (17, 18, 20, 21)]


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: tools/web/font_cut.py IN.ttf OUT.ttf SOURCE-FOLDER...")
    source, target, folders = sys.argv[1], sys.argv[2], sys.argv[3:]
    wanted = {c for low, high in KEPT_RANGES for c in range(low, high + 1)}
    wanted.update(ord(c) for c in source_characters(folders))
    # Tables it cannot cut (a tool's timestamp) are dropped, which is fine.
    logging.getLogger("fontTools.subset").setLevel(logging.ERROR)
    font = TTFont(source)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=sorted(wanted))
    subsetter.subset(font)
    missing = sorted(c for c in source_characters(folders)
                     if ord(c) not in font.getBestCmap())
    if missing:
        sys.exit("font_cut: the font has no glyph for " +
                 " ".join("U+%04X" % ord(c) for c in missing))
    rename(font)
    font.save(target)


if __name__ == "__main__":
    main()
