#!/usr/bin/env python3
"""Cuts the glyphs that rururid-print's page shows out of Noto Sans CJK JP
Regular and writes them as src/page_font.cpp: the bare CFF font program that
the PDF embeds (FontFile3, CIDFontType0C), compressed as the PDF keeps it
(FlateDecode), each character's CID and advance width, and the metrics its
font descriptor gives.

The characters are those of every U"..." text in the page's sources (the
page's own marks and digits, the holidays' names, the eras'), so that a name
added to a table gets its glyphs when this runs again; a test checks that
the font has them all.

Needs Debian's fonts-noto-cjk and python3-fonttools; from the project root:
    font/make-page-font.py [FONT.ttc] > src/page_font.cpp
The font is SIL Open Font License 1.1 (font/OFL.txt), which lets its glyphs
be embedded and shipped with the tool.
"""
import hashlib
import pathlib
import re
import sys
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FACE = "NotoSansCJKjp-Regular"
# The sources whose texts the page shows.
SOURCES = ["src/page.cpp", "src/holidays.cpp", "src/era.cpp"]


def page_text():
    root = pathlib.Path(__file__).resolve().parent.parent
    text = set()
    for source in SOURCES:
        for literal in re.findall(r'U"([^"\\]*)"', (root / source).read_text(encoding="utf-8")):
            text.update(literal)
    return "".join(sorted(text))


def face_number(path):
    from fontTools.ttLib import TTCollection
    for number, face in enumerate(TTCollection(path).fonts):
        if face["name"].getDebugName(6) == FACE:
            return number
    sys.exit(f"{path} has no face {FACE}")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else FONT
    font = TTFont(path, fontNumber=face_number(path))
    version = font["name"].getDebugName(5).split(";")[0]
    # The variation sequences would bring glyphs that the page never shows.
    font["cmap"].tables = [table for table in font["cmap"].tables if table.format != 14]
    options = subset.Options()
    options.desubroutinize = True
    options.notdef_outline = True
    options.layout_features = []
    options.name_IDs = []
    subsetter = subset.Subsetter(options)
    text = page_text()
    subsetter.populate(text=text)
    subsetter.subset(font)

    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    registry, ordering, supplement = top.ROS
    program = zlib.compress(font["CFF "].compile(font), 9)
    cmap = font.getBestCmap()
    glyphs = []
    for code in sorted(set(ord(c) for c in text)):
        name = cmap[code]
        glyphs.append((code, int(name[3:]), font["hmtx"][name][0]))
    stems = [fd.Private.StdVW for fd in top.FDArray if hasattr(fd.Private, "StdVW")]
    os2 = font["OS/2"]
    # A subset's name starts with six capitals of its own (PDF 1.7, 9.6.4),
    # here from the glyphs it holds, so that the same glyphs name it alike.
    digest = hashlib.sha256(repr(glyphs).encode()).digest()
    tag = "".join(chr(ord("A") + byte % 26) for byte in digest[:6])

    out = sys.stdout
    out.write(f"// The glyphs of rururid-print's page, cut from {FACE} {version}\n")
    out.write("// by font/make-page-font.py: made, not written; run the script to change it.\n")
    out.write("// SIL Open Font License 1.1, font/OFL.txt.\n")
    out.write('#include "page_font.hpp"\n\n')
    out.write("// clang-format off\n")
    out.write("// FlateDecode'd, as the PDF embeds it.\n")
    out.write("const unsigned char page_font_program[] = {\n")
    for at in range(0, len(program), 16):
        out.write("    " + " ".join(f"0x{b:02x}," for b in program[at:at + 16]) + "\n")
    out.write("};\n")
    out.write("const std::size_t page_font_program_bytes = sizeof page_font_program;\n\n")
    out.write("const page_glyph page_glyphs[] = {\n")
    for code, cid, advance in glyphs:
        out.write(f"    {{0x{code:04X}, {cid}, {advance}}},\n")
    out.write("};\n")
    out.write("const std::size_t page_glyph_count = sizeof page_glyphs / sizeof page_glyphs[0];\n\n")
    # The same as the PDF's CID font has them: the widths by CID, and the
    # CMap that maps each CID to its character, at most 100 to a block.
    widths = " ".join(f"{cid} [{advance}]" for _, cid, advance in glyphs)
    out.write(f'const char page_font_widths[] = "[{widths}]";\n\n')
    cmap_text = ("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                 "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                 "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n")
    for first in range(0, len(glyphs), 100):
        block = glyphs[first:first + 100]
        cmap_text += f"{len(block)} beginbfchar\n"
        cmap_text += "".join(f"<{cid:04X}> <{code:04X}>\n" for code, cid, _ in block)
        cmap_text += "endbfchar\n"
    cmap_text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"
    out.write("const char page_font_to_unicode[] =\n")
    for line in cmap_text.splitlines(keepends=True):
        out.write('    "' + line.replace("\n", "\\n") + '"\n')
    out.write("    ;\n\n")
    bbox = ", ".join(str(v) for v in top.FontBBox)
    out.write("const page_font_metrics page_font = {\n")
    out.write(f'    "{tag}+{FACE}", "{registry}", "{ordering}", {supplement},\n')
    out.write(f"    {{{bbox}}}, {os2.sTypoAscender}, {os2.sTypoDescender}, {os2.sCapHeight}, "
              f"{int(stems[0]) if stems else 80},\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
