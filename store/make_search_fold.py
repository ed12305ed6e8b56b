#!/usr/bin/env python3
"""Writes store/SearchFold.h, the folding tables of the search over the notes.

Run it from the top of the tree after a change to the rules below, and commit its output:

    python3 store/make_search_fold.py

Each code point of the blocks below gets two forms:
- its full form: simple case folding (one code point for one), so that case never matters;
- its base form: the full form with its accents taken off, one or two code points, so that a
  letter typed without an accent finds the accented ones ("cafe" finds "Café"). Letters that
  people write in place of a special one get that spelling: ß is ss, æ ae, œ oe, ø o, ł l.
It also gets a kind: a blank (words part at blanks, and a run of them matches any other run),
a combining mark (it joins the letter before it, as the precomposed letter would), or a
character that is never seen (soft hyphen, zero-width space: left out of the matching).
The canonical pairs of a letter and a mark make the composition table, so that a text or a
query written with decomposed accents folds as its precomposed form does.
"""

import pathlib
import sys
import unicodedata

BLOCKS = [
    (0x0000, 0x0590),  # Latin, IPA, combining marks, Greek, Cyrillic, Armenian
    (0x1E00, 0x2000),  # Latin Extended Additional, Greek Extended
    (0x2000, 0x2070),  # general punctuation: the other blanks, typographic quotes and dashes
]

# Spellings of letters that have no accent to take off, as people type them.
SPELLED = {
    "ß": "ss",
    "æ": "ae",
    "œ": "oe",
    "ø": "o",
    "đ": "d",
    "ł": "l",
    "ħ": "h",
    "ŧ": "t",
    "ı": "i",
    # Typographic quotes and dashes, as word processors put them in pasted text.
    "\u2018": "'",
    "\u2019": "'",
    "\u201a": "'",
    "\u201b": "'",
    "\u201c": '"',
    "\u201d": '"',
    "\u201e": '"',
    "\u2010": "-",
    "\u2011": "-",
    "\u2012": "-",
    "\u2013": "-",
    "\u2014": "-",
}

IGNORED = {0x00AD, 0x200B, 0x200C, 0x200D, 0x2060}

LETTER, BLANK, MARK, IGNORABLE = 0, 1, 2, 3


def is_blank(cp):
    c = chr(cp)
    return cp in (0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x85) or unicodedata.category(c) in (
        "Zs", "Zl", "Zp")


def simple_fold(c):
    folded = c.casefold()
    if len(folded) == 1:
        return folded
    lowered = c.lower()
    return lowered if len(lowered) == 1 else c


def base_of(full):
    if full in SPELLED:
        return SPELLED[full]
    form = "NFKD" if unicodedata.category(full).startswith("L") else "NFD"
    parts = "".join(ch for ch in unicodedata.normalize(form, full)
                    if unicodedata.category(ch) != "Mn")
    parts = "".join(simple_fold(ch) for ch in parts)
    parts = "".join(SPELLED.get(ch, ch) for ch in parts)
    if not 1 <= len(parts) <= 2 or any(ord(ch) > 0xFFFF for ch in parts):
        return full
    return parts


def entry(cp):
    c = chr(cp)
    if cp in IGNORED:
        return (IGNORABLE, 0, 0, 0)
    if is_blank(cp):
        return (BLANK, 0x20, 0x20, 0)
    if unicodedata.category(c) == "Mn":
        return (MARK, 0, 0, 0)
    if unicodedata.category(c) == "Cn":
        return (LETTER, cp, cp, 0)
    full = simple_fold(c)
    base = base_of(full)
    return (LETTER, ord(full), ord(base[0]), ord(base[1]) if len(base) == 2 else 0)


def compositions():
    pairs = []
    for first, end in BLOCKS:
        for cp in range(first, end):
            parts = unicodedata.decomposition(chr(cp)).split()
            if len(parts) != 2 or parts[0].startswith("<"):
                continue
            a, m = (int(p, 16) for p in parts)
            if unicodedata.normalize("NFC", chr(a) + chr(m)) != chr(cp):
                continue  # excluded from composition
            if a > 0xFFFF or unicodedata.category(chr(m)) != "Mn":
                continue
            pairs.append(((a << 16) | m, cp))
    return sorted(pairs)


def main():
    out = []
    out.append("#pragma once")
    out.append("// Made by store/make_search_fold.py from the Unicode "
               f"{unicodedata.unidata_version} data")
    out.append("// of Python's unicodedata: do not edit.")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("namespace store::fold {")
    out.append("")
    out.append("enum Kind : std::uint8_t { kLetter, kBlank, kMark, kIgnorable };")
    out.append("")
    out.append("// The full form, and the base form in one or two code points (0: none).")
    out.append("struct Entry {")
    out.append("    char16_t full;")
    out.append("    char16_t base;")
    out.append("    char16_t base2;")
    out.append("    std::uint8_t kind; // a Kind")
    out.append("};")
    out.append("")
    out.append("struct Block {")
    out.append("    char32_t first;")
    out.append("    char32_t end;")
    out.append("    const Entry* entries;")
    out.append("};")
    out.append("")
    out.append("// clang-format off")
    names = []
    for first, end in BLOCKS:
        name = f"kBlock{first:04X}"
        names.append((name, first, end))
        out.append(f"inline constexpr Entry {name}[0x{end - first:X}] = {{")
        row = []
        for cp in range(first, end):
            kind, full, base, base2 = entry(cp)
            row.append(f"{{0x{full:X},0x{base:X},0x{base2:X},{kind}}}")
            if len(row) == 4:
                out.append("    " + ",".join(row) + ",")
                row = []
        if row:
            out.append("    " + ",".join(row) + ",")
        out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append(f"inline constexpr Block kBlocks[{len(names)}] = {{")
    for name, first, end in names:
        out.append(f"    {{0x{first:04X}, 0x{end:04X}, {name}}},")
    out.append("};")
    out.append("")
    pairs = compositions()
    out.append("// A letter and a combining mark (letter << 16 | mark), sorted, and the letter")
    out.append("// they compose.")
    out.append("struct Composition {")
    out.append("    std::uint32_t pair;")
    out.append("    char16_t composed;")
    out.append("};")
    out.append("// clang-format off")
    out.append(f"inline constexpr Composition kCompositions[{len(pairs)}] = {{")
    row = []
    for pair, cp in pairs:
        row.append(f"{{0x{pair:08X},0x{cp:X}}}")
        if len(row) == 4:
            out.append("    " + ",".join(row) + ",")
            row = []
    if row:
        out.append("    " + ",".join(row) + ",")
    out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("} // namespace store::fold")
    target = pathlib.Path(__file__).resolve().parent / "SearchFold.h"
    target.write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    sys.exit(main())
