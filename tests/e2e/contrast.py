#!/usr/bin/python3
"""Measures the contrast of the main window's texts and pictures on the screen, as WCAG 2
counts it, from a screenshot and the places of the controls that the accessibility bus tells.

  contrast.py SCREENSHOT.png LABEL [--check]

Prints one line per text or picture: LABEL, what, the colours and the ratio. A text's colour is
the pixel of its crop that stands out most from the crop's commonest colour (its background):
the glyphs' cores carry the colour itself, their edges are smoothed into the background. A
picture's colour is the median of its edge pixels, where its shapes meet the background. With
--check, status 1 when a text falls under 4.5:1 or a picture under 3:1, but for the selected
row, whose colours are the theme's alone."""

import statistics
import subprocess
import sys
from collections import Counter

import pyatspi

TEXT, PICTURE = 4.5, 3.0
# A text drawn wholly in the palette's own colours, which the desktop's theme chooses: measured
# and told, not checked (Qt's own light palette puts white on #308cc6, 3.7:1, for a selection).
THEMED = 0.0


def linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(p):
    return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2])


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Shot:
    def __init__(self, path):
        size = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                   capture_output=True).stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        return {(cx, cy): self.pixel(cx, cy)
                for cy in range(max(0, y), min(self.height, y + h))
                for cx in range(max(0, x), min(self.width, x + w))}


def text_contrast(pixels):
    background = Counter(pixels.values()).most_common(1)[0][0]
    glyph = max(pixels.values(), key=lambda p: ratio(p, background))
    return background, glyph, ratio(glyph, background)


def picture_contrast(pixels):
    background = Counter(pixels.values()).most_common(1)[0][0]
    edges = [p for (x, y), p in pixels.items() if p != background and any(
        pixels.get(n) == background for n in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)))]
    if not edges:
        return background, background, 1.0
    ratios = sorted(ratio(p, background) for p in edges)
    middle = ratios[len(ratios) // 2]
    colour = next(p for p in edges if ratio(p, background) == middle)
    return background, colour, statistics.median(ratios)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def main_frame():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "Quillet":
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                if w.getRole() == pyatspi.ROLE_FRAME and w.name.startswith("Quillet 1.0"):
                    return w
    sys.exit("no main window on the accessibility bus")


def extents(node, inset):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x + inset, e.y + inset, e.width - 2 * inset, e.height - 2 * inset


def targets(frame):
    """(what, kind, x, y, w, h) for each text and picture, found by role and content so that
    a build without names is measured the same way."""
    found = []
    buttons = [n for n in walk(frame) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    for what, button in zip(["first", "previous", "next", "last", "add", "remove"], buttons):
        found.append((f"picture {what}", PICTURE) + extents(button, 1))
    for node in walk(frame):
        role, name = node.getRole(), node.name
        if role == pyatspi.ROLE_LABEL and name.endswith(" notes"):
            found.append(("text note count", TEXT) + extents(node, 2))
        elif role == pyatspi.ROLE_LABEL and name.startswith("Chars: "):
            found.append(("text character count", TEXT) + extents(node, 2))
        elif role == pyatspi.ROLE_LABEL and name == "Body of the note":
            found.append(("text hint", TEXT) + extents(node, 2))
        elif role == pyatspi.ROLE_LABEL and name[:1].isdigit():
            found.append(("text date", TEXT) + extents(node, 0))
        elif role == pyatspi.ROLE_TABLE_COLUMN_HEADER and name:
            found.append((f"text heading {name}", TEXT) + extents(node, 2))
        elif role == pyatspi.ROLE_TABLE_CELL and name in ("Note 1", "Note 2"):
            selected = node.getState().contains(pyatspi.STATE_SELECTED)
            if selected:
                found.append(("text selected row (theme)", THEMED) + extents(node, 1))
            else:
                found.append(("text row", TEXT) + extents(node, 1))
        elif role == pyatspi.ROLE_MENU_ITEM and name == "Menu":
            found.append(("text menu bar", TEXT) + extents(node, 1))
        elif role == pyatspi.ROLE_TEXT and node.queryText().characterCount:
            x, y, w, h = extents(node, 3)
            # The first line only, clear of the frame, the scroll bar and the caret's line end.
            found.append(("text " + ("subject" if h < 30 else "body"), TEXT, x, y,
                          min(w, 120), min(h, 16)))
    return found


def main():
    shot, label = sys.argv[1], sys.argv[2]
    check = "--check" in sys.argv[3:]
    image = Shot(shot)
    failed = []
    for what, kind, x, y, w, h in targets(main_frame()):
        measure = picture_contrast if kind == PICTURE else text_contrast
        background, colour, r = measure(image.crop(x, y, w, h))
        hexes = "#%02x%02x%02x on #%02x%02x%02x" % (colour + background)
        print(f"{label} | {what} | {hexes} | {r:.2f}")
        if r < kind:
            failed.append(f"{label}: {what} reaches {r:.2f}, under {kind}")
    for f in failed:
        print(f, file=sys.stderr)
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
