#!/usr/bin/env python3
"""Draws the program icon for the desktop into icons/: PNGs at 16, 22, 24, 32, 48, 64, 128 and
256 pixels and a scalable SVG, all of the note card and quill that make_images.py draws for the
program itself. From 48 pixels up the PNGs are that drawing; below, where its thin rules and
handwriting would blur into a grey patch, a simpler card is drawn on the pixel grid: an upright
card with whole-pixel rules, a margin and a bolder quill. Standard library only; run it again
after changing a drawing: python3 resources/make_icons.py"""

import math
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import make_images as art  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SMALL = {
    # size: card (left, top, right, bottom), rules (rows), margin column, handwriting rows
    #       (their middles lie half a pixel lower, between two rules),
    #       nib and tip of the quill, vane half-widths (left, right side of the quill)
    16: dict(card=(1, 2, 12, 16), rules=(5, 8, 11, 14), margin=3, writing=(9.5,),
             nib=(7.6, 10.2), tip=(15.6, 0.4), vane=(2.8, 1.9)),
    22: dict(card=(1, 2, 17, 22), rules=(6, 9, 12, 15, 18), margin=4, writing=(13.5, 16.5),
             nib=(10.6, 17.2), tip=(21.5, 0.5), vane=(3.2, 2.2)),
    24: dict(card=(1, 2, 18, 24), rules=(6, 9, 12, 15, 18, 21), margin=4, writing=(13.5, 16.5),
             nib=(11.6, 17.2), tip=(23.5, 0.5), vane=(3.4, 2.3)),
    32: dict(card=(2, 3, 24, 32), rules=(7, 11, 15, 19, 23, 27), margin=6, writing=(17, 21),
             nib=(15.0, 22.2), tip=(31.3, 0.7), vane=(4.4, 3.0)),
}

PAPER = (255, 252, 238, 255)
EDGE = (170, 155, 120, 255)
RULE = (120, 160, 215, 255)
MARGIN = (220, 90, 90, 255)
INK = (30, 40, 110, 255)
SHADOW = (40, 45, 70)
VANE = (236, 244, 250, 255)
VANE_RIM = (70, 120, 170, 255)
SHAFT = (90, 75, 55, 255)
NIB = (25, 25, 40, 255)


class SmallScene:
    """The card and quill on the pixel grid: pixel (i, j) covers x in [i, i+1), y in [j, j+1)."""

    def __init__(self, size):
        p = SMALL[size]
        self.size = size
        self.left, self.top, self.right, self.bottom = p["card"]
        self.rules, self.margin, self.writing = p["rules"], p["margin"], p["writing"]
        self.nib, self.tip = p["nib"], p["tip"]
        self.vane = p["vane"]
        dx, dy = self.tip[0] - self.nib[0], self.tip[1] - self.nib[1]
        self.length = math.hypot(dx, dy)
        self.ax, self.ay = dx / self.length, dy / self.length

    def on_card(self, x, y):
        return self.left <= x < self.right and self.top <= y < self.bottom

    def colour(self, x, y, ground):
        out = ground
        px, py = math.floor(x), math.floor(y)
        # A one-pixel shadow below and right of the card.
        if (self.left + 1 <= x < self.right + 1 and self.top + 1 <= y < self.bottom + 1
                and not self.on_card(x, y)):
            out = art.over(out, SHADOW, 0.35)
        if self.on_card(x, y):
            out = PAPER
            if py in self.rules and self.left < px < self.right - 1:
                out = RULE
            if px == self.margin and self.top < py < self.bottom - 1:
                out = MARGIN
            for row in self.writing:
                # Handwriting: a wavy stroke resting on the rule below it.
                start, end = self.margin + 2, self.right - 3
                if row == self.writing[-1]:
                    end = int(self.nib[0])
                if start <= x < end:
                    wave = 0.45 * math.sin((x - start) * 1.3) + 0.15 * math.sin((x - start) * 0.4)
                    if abs(y - (row + 0.5) - wave) < 0.55:
                        out = INK
            edge = (px in (self.left, self.right - 1) or py in (self.top, self.bottom - 1))
            if edge:
                out = EDGE
        # The quill over the card: vane, shaft and a dark nib.
        vx, vy = x - self.nib[0], y - self.nib[1]
        u = (vx * self.ax + vy * self.ay) / self.length
        v = -vx * self.ay + vy * self.ax  # in pixels; negative is left of the quill's line
        if 0 <= u <= 1:
            if u > 0.25:
                t = (u - 0.25) / 0.75
                profile = math.sin(math.pi * t ** 0.8) ** 0.6
                width = (self.vane[0] if v < 0 else self.vane[1]) * profile
                if abs(v) < width:
                    out = VANE if width - abs(v) > 0.9 else VANE_RIM
            shaft = 0.6 if u > 0.1 else 0.75
            if abs(v) < shaft:
                out = NIB if u < 0.16 else SHAFT
        return out


def small_icon(size):
    return art.render(size, size, SmallScene(size), lambda x, y: (0, 0, 0, 0), samples=6)


def large_icon(size):
    s = size / 112.0
    scene = art.Scene(s, 3 * s, 0 * s, math.radians(-7), soft=False)
    return art.render(size, size, scene, lambda x, y: (0, 0, 0, 0))


def icon_pixels(size):
    return small_icon(size) if size in SMALL else large_icon(size)


# --- the scalable icon ------------------------------------------------------------------------
# The large drawing in vector form, with the same geometry as make_images.Scene at scale 1 (a
# 112-unit square). Only plain shapes and fills: icon themes draw SVG with renderers that lack
# filters, masks and clipping, so the card's soft shadow is a few faint rounded rectangles and
# the vane's shading a few nested bands.

def svg_colour(c):
    return "#%02x%02x%02x" % tuple(int(round(v)) for v in c[:3])


def svg_points(points):
    return " ".join("%.2f,%.2f" % p for p in points)


def svg_icon():
    scene = art.Scene(1.0, 3.0, 0.0, math.radians(-7), soft=False)
    cx, cy = scene.cx, scene.cy
    angle = -7
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" '
           'viewBox="0 0 112 112">',
           '  <title>Quillet</title>']
    # Shadow: the card moved down and right, fading out over its last six units.
    out.append('  <g transform="translate(2.2 3) rotate(%d %.2f %.2f)" fill="#282d46">'
               % (angle, cx, cy))
    for grow, alpha in ((2.1, 0.05), (1.0, 0.06), (0.0, 0.07), (-1.2, 0.08), (-2.4, 0.09)):
        out.append('    <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" '
                   'fill-opacity="%.2f"/>' % (cx - 36 - grow, cy - 44 - grow, 72 + 2 * grow,
                                              88 + 2 * grow, max(5 + grow, 1), alpha))
    out.append('  </g>')
    # The card: paper, ruled lines every nine units from 16 below its top, the margin, the
    # edge, and two lines of handwriting, the second one ending at the nib.
    out.append('  <g transform="rotate(%d %.2f %.2f)">' % (angle, cx, cy))
    left, top = cx - 36, cy - 44
    out.append('    <rect x="%.2f" y="%.2f" width="72" height="88" rx="5" fill="#fffcee"/>'
               % (left, top))
    ly = -44 + 16
    while ly < 40:
        out.append('    <rect x="%.2f" y="%.2f" width="71" height="1.1" fill="#78a0d7"/>'
                   % (left + 0.5, cy + ly - 0.55))
        ly += 9
    out.append('    <rect x="%.2f" y="%.2f" width="1.1" height="87" fill="#dc5a5a"/>'
               % (cx - 24 - 0.55, top + 0.5))
    out.append('    <rect x="%.2f" y="%.2f" width="71" height="87" rx="4.5" fill="none" '
               'stroke="#c8bea0" stroke-width="1"/>' % (left + 0.5, top + 0.5))
    for start, end, middle in ((-20, 28, 23.5), (-20, 6, 32.5)):
        points = []
        hx = 0.0
        while start + hx <= end:
            wave = (1.5 * math.sin(hx / 1.3) * (0.65 + 0.35 * math.sin(hx / 4.1)) +
                    0.5 * math.sin(hx / 7.0))
            points.append((cx + start + hx, cy + middle + wave))
            hx += 0.5
        out.append('    <polyline points="%s" fill="none" stroke="#1e286e" stroke-width="1.2" '
                   'stroke-linejoin="round" stroke-linecap="round"/>' % svg_points(points))
    out.append('  </g>')

    # The quill, along its axis from the nib (u = 0) to the tip (u = 1); v is the distance
    # from the axis in units of its length, the shaft bending a little to the left.
    L = scene.length

    def at(u, v):
        return (scene.nib[0] + (u * scene.ax - v * scene.ay) * L,
                scene.nib[1] + (u * scene.ay + v * scene.ax) * L)

    def bend(u):
        return 0.05 * math.sin(math.pi * u)

    def vane_width(u, left_side):
        t = (u - 0.2) / 0.8
        profile = math.sin(math.pi * t ** 0.8) ** 0.7 if 0 < t < 1 else 0.0
        return (0.13 if left_side else 0.095) * profile

    steps = [0.2 + 0.8 * i / 60 for i in range(61)]
    base, rim = (236, 244, 250), (70, 120, 170)
    for ratio in [1.0 - 0.075 * i for i in range(12)]:
        left_edge = [at(u, bend(u) - vane_width(u, True) * ratio) for u in steps]
        right_edge = [at(u, bend(u) + vane_width(u, False) * ratio) for u in reversed(steps)]
        shade = ratio ** 1.5
        out.append('  <polygon points="%s" fill="%s"/>'
                   % (svg_points(left_edge + right_edge), svg_colour(art.mix(base, rim, shade))))
    # The splits of the vane, from its edge slanting in towards the nib.
    for split_at, depth in ((0.45, 0.5), (0.7, 0.55)):
        for left_side in (True, False):
            sign = -1 if left_side else 1
            line = []
            for i in range(21):
                side = 0.14 * i / 20
                u = split_at + 0.6 * side
                w = vane_width(u, left_side)
                if w * (1 - depth) <= side <= w:
                    line.append(at(u, bend(u) + sign * side))
            if len(line) > 1:
                out.append('  <polyline points="%s" fill="none" stroke="%s" stroke-width="0.8" '
                           'stroke-linecap="round"/>'
                           % (svg_points(line), svg_colour(art.mix(base, rim, 0.45))))

    def shaft_width(u):
        return (0.013 + 0.012 * (1 - u)) * (1.0 if u > 0.12 else u / 0.12)

    for colour, u0, u1 in (((90, 75, 55), 0.1, 1.0), ((25, 25, 40), 0.0, 0.12)):
        us = [u0 + (u1 - u0) * i / 60 for i in range(61)]
        edge = ([at(u, bend(u) - shaft_width(u)) for u in us] +
                [at(u, bend(u) + shaft_width(u)) for u in reversed(us)])
        out.append('  <polygon points="%s" fill="%s"/>' % (svg_points(edge), svg_colour(colour)))
    out.append('</svg>')
    return "\n".join(out) + "\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        with open(os.path.join(OUT, "quillet-%d.png" % size), "wb") as f:
            f.write(art.png(icon_pixels(size)))
    with open(os.path.join(OUT, "quillet.svg"), "w", encoding="utf-8") as f:
        f.write(svg_icon())


if __name__ == "__main__":
    main()
