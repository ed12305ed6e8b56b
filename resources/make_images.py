#!/usr/bin/env python3
"""Draws Quillet's pictures into images/: the six navigation buttons (32x32, 16 colours), the
about box's logo (109x140, 24 bits) and the program icon (PNG). Standard library only; run it
again after changing a drawing: python3 resources/make_images.py"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")

# The Windows 16-colour palette, in its usual order.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLUE, GREEN, RED, WHITE = 12, 2, 9, 15


def bmp_file(width, height, bits, palette, rows_bottom_up):
    """A BITMAPINFOHEADER bitmap, uncompressed; rows are already padded to 4 bytes."""
    pixels = b"".join(rows_bottom_up)
    colour_table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colour_table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels),
                       3780, 3780, len(palette), 0)
    return header + info + colour_table + pixels


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


# --- navigation buttons ------------------------------------------------------------------

SIZE = 32
TOP, BOTTOM = 2, 28  # 27 rows, centred on row 15
MIDDLE = 15


def blank():
    return [[WHITE] * SIZE for _ in range(SIZE)]


def triangle(grid, apex, base, colour):
    """A solid triangle 27 rows high, its point at column `apex` on the middle row and its
    upright side at column `base`; it points left when apex < base."""
    step = 1 if base > apex else -1
    for y in range(TOP, BOTTOM + 1):
        d = abs(y - MIDDLE)
        start = apex + step * d
        for x in range(start, base + step, step):
            grid[y][x] = colour


def bar(grid, x, colour):
    for y in range(TOP, BOTTOM + 1):
        grid[y][x] = colour


def rect(grid, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            grid[y][x] = colour


def button_pictures():
    first = blank()
    bar(first, 8, BLUE)
    triangle(first, 10, 23, BLUE)

    previous = blank()
    triangle(previous, 2, 15, BLUE)
    triangle(previous, 16, 29, BLUE)

    nxt = blank()
    triangle(nxt, 15, 2, BLUE)
    triangle(nxt, 29, 16, BLUE)

    last = blank()
    triangle(last, 21, 8, BLUE)
    bar(last, 23, BLUE)

    new = blank()
    rect(new, 1, 14, 29, 16, GREEN)
    rect(new, 14, 1, 16, 29, GREEN)

    remove = blank()
    rect(remove, 1, 14, 30, 16, RED)

    return {"first": first, "previous": previous, "next": nxt, "last": last,
            "new": new, "remove": remove}


def bmp4(grid):
    rows = []
    for row in reversed(grid):
        packed = bytes((row[x] << 4) | row[x + 1] for x in range(0, SIZE, 2))
        rows.append(packed + b"\0" * (-len(packed) % 4))
    return bmp_file(SIZE, SIZE, 4, PALETTE16, rows)


# --- a small anti-aliased painter for the logo and the icon ---------------------------------

def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def over(dst, rgb, t):
    """`rgb` laid over `dst` with opacity `t`; `dst` may be transparent."""
    a = t + dst[3] / 255.0 * (1 - t)
    if a <= 0:
        return (0, 0, 0, 0)
    da = dst[3] / 255.0 * (1 - t)
    return tuple((rgb[i] * t + dst[i] * da) / a for i in range(3)) + (a * 255,)


def rounded_rect_distance(px, py, cx, cy, hw, hh, radius):
    qx = abs(px - cx) - hw + radius
    qy = abs(py - cy) - hh + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


class Scene:
    """The note card and the quill, in the picture's pixel coordinates scaled by `s`."""

    def __init__(self, s, ox, oy, card_angle, soft):
        self.s, self.ox, self.oy = s, ox, oy
        self.cos, self.sin = math.cos(card_angle), math.sin(card_angle)
        self.soft = soft  # paler colours for a logo that lies beneath text
        self.cx, self.cy = ox + 50 * s, oy + 56 * s
        # The quill rests its nib at the end of the card's last line of writing and leans up
        # to the right.
        self.nib = self.from_card(6 * s, 32.5 * s)
        self.tip = (ox + 100 * s, oy + 6 * s)
        dx, dy = self.tip[0] - self.nib[0], self.tip[1] - self.nib[1]
        self.length = math.hypot(dx, dy)
        self.ax, self.ay = dx / self.length, dy / self.length

    def from_card(self, lx, ly):
        return (self.cx + lx * self.cos - ly * self.sin, self.cy + lx * self.sin + ly * self.cos)

    def card(self, x, y):
        """(distance to the card's edge, card-local x, card-local y)."""
        s = self.s
        lx = (x - self.cx) * self.cos + (y - self.cy) * self.sin
        ly = -(x - self.cx) * self.sin + (y - self.cy) * self.cos
        return rounded_rect_distance(lx, ly, 0, 0, 36 * s, 44 * s, 5 * s), lx, ly

    def colour(self, x, y, ground):
        s = self.s
        out = ground
        # Shadow of the card.
        d, _, _ = self.card(x - 2.2 * s, y - 3.0 * s)
        shadow = clamp(-d / (6 * s) + 0.35) * (0.22 if self.soft else 0.35)
        if shadow > 0:
            out = over(out, (40, 45, 70), shadow)
        # The card with its ruled lines and margin.
        d, lx, ly = self.card(x, y)
        if d < 0:
            paper = (252, 248, 232, 255) if self.soft else (255, 252, 238, 255)
            rule = (176, 198, 226, 255) if self.soft else (120, 160, 215, 255)
            margin = (232, 150, 150, 255) if self.soft else (220, 90, 90, 255)
            edge = (200, 190, 160, 255)
            ink = paper
            line_pitch = 9 * s
            rel = (ly + 44 * s - 16 * s) / line_pitch
            if rel > 0 and abs(rel - round(rel)) * line_pitch < 0.55 * max(s, 1.0) and ly < 40 * s:
                ink = rule
            if abs(lx + 24 * s) < 0.55 * max(s, 1.0):
                ink = margin
            if d > -1.0 * max(s, 1.0):
                ink = edge
            out = ink
            # Two lines of handwriting, the second one still being written.
            for start, end, middle in ((-20, 28, 23.5), (-20, 6, 32.5)):
                if start * s < lx < end * s:
                    hx = (lx - start * s) / s
                    wave = (1.5 * math.sin(hx / 1.3) * (0.65 + 0.35 * math.sin(hx / 4.1)) +
                            0.5 * math.sin(hx / 7.0))
                    if abs(ly - middle * s - wave * s) < 0.6 * max(s, 1.0):
                        out = (70, 80, 140, 255) if self.soft else (30, 40, 110, 255)
        # The quill: a curved shaft, an uneven vane with a few splits, a dark nib.
        vx, vy = x - self.nib[0], y - self.nib[1]
        u = (vx * self.ax + vy * self.ay) / self.length
        v = (-vx * self.ay + vy * self.ax) / self.length
        if 0 <= u <= 1:
            bend = 0.05 * math.sin(math.pi * u)
            dv = v - bend
            L = self.length
            shaft = (0.013 + 0.012 * (1 - u)) * (1.0 if u > 0.12 else u / 0.12)
            vane_start = 0.2
            if u > vane_start:
                t = (u - vane_start) / (1 - vane_start)
                profile = math.sin(math.pi * t ** 0.8) ** 0.7
                width = (0.13 if dv < 0 else 0.095) * profile
                side = abs(dv)
                split = False
                for at, depth in ((0.45, 0.5), (0.7, 0.55)):
                    slant = u - at - 0.6 * side
                    if abs(slant) * L < 0.4 * max(s, 1.0) and side > width * (1 - depth):
                        split = True
                if side < width and not split:
                    base = (214, 228, 236, 255) if self.soft else (236, 244, 250, 255)
                    rim = (128, 160, 186, 255) if self.soft else (70, 120, 170, 255)
                    shade = clamp(side / max(width, 1e-6)) ** 1.5
                    out = mix(base, rim, shade * (0.8 if dv < 0 else 1.0))
                    if width - side < 0.8 / L * max(s, 1.0):
                        out = mix(out, rim, 0.6)
            if abs(dv) < shaft:
                out = (110, 100, 80, 255) if self.soft else (90, 75, 55, 255)
                if u < 0.12:
                    out = (50, 50, 70, 255) if self.soft else (25, 25, 40, 255)
        return out


def render(width, height, scene, ground_at, samples=4):
    pixels = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for j in range(samples):
                for i in range(samples):
                    x = px + (i + 0.5) / samples
                    y = py + (j + 0.5) / samples
                    c = scene.colour(x, y, ground_at(x, y))
                    a = c[3] / 255.0
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                rgb = tuple(int(round(clamp(acc[k] / acc[3] / 255.0) * 255)) for k in range(3))
            else:
                rgb = (0, 0, 0)
            row.append(rgb + (int(round(alpha * 255)),))
        pixels.append(row)
    return pixels


def logo():
    w, h = 109, 140

    def ground(x, y):
        # A soft wash from a pale blue sky to a warm cream, brightest behind the card.
        t = y / h
        top, bottom = (206, 222, 240, 255), (240, 232, 214, 255)
        base = mix(top, bottom, t)
        glow = clamp(1 - math.hypot(x - w * 0.5, y - h * 0.45) / 80.0) * 0.35
        return mix(base, (255, 255, 255, 255), glow)

    scene = Scene(1.0, 4.5, 12.0, math.radians(-5), soft=True)
    pixels = render(w, h, scene, ground)
    rows = []
    for row in reversed(pixels):
        packed = b"".join(struct.pack("BBB", b, g, r) for (r, g, b, _) in row)
        rows.append(packed + b"\0" * (-len(packed) % 4))
    return bmp_file(w, h, 24, [], rows)


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def icon(size):
    s = size / 112.0
    scene = Scene(s, 3 * s, 0 * s, math.radians(-7), soft=False)
    return png(render(size, size, scene, lambda x, y: (0, 0, 0, 0)))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, grid in button_pictures().items():
        write(name + ".bmp", bmp4(grid))
    write("logo.bmp", logo())
    write("quillet.png", icon(128))


if __name__ == "__main__":
    main()
