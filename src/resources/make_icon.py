#!/usr/bin/env python3
"""Draws the program icon (a mains plug on a blue tile) and writes it as a
Windows .ico with 16, 24, 32 and 48 pixel 32-bit images.

Usage: make_icon.py OUTPUT.ico [VARIANT]
VARIANT picks the tray's state colours; without it (or with "connected") the
program icon itself. The shapes are described in a unit square and sampled
4x4 per pixel, so every size is drawn from the same design and comes out
smooth.
"""
import struct
import sys

SIZES = (16, 24, 32, 48)
SUB = 4  # samples per pixel along each axis

PLUG = (255, 255, 255)
# The tile and the lamp of each state, told apart by colour and by the lamp:
# connected, a lit green lamp on blue; not connected, a dark lamp on grey;
# the link lost, a dark lamp on amber; an outlet in alarm, a yellow lamp on red.
VARIANTS = {
    'connected': ((28, 96, 168), (64, 208, 96)),
    'disconnected': ((112, 118, 124), (60, 64, 68)),
    'lost': ((214, 134, 0), (60, 64, 68)),
    'alarm': ((200, 32, 32), (255, 226, 60)),
}
TILE, LAMP = VARIANTS['connected']


def in_round_rect(x, y, x0, y0, x1, y1, r):
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """Colour (r, g, b) of the design at a point of the unit square, or None
    where the icon is transparent. Later shapes lie on top of earlier ones."""
    if not in_round_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.20):
        return None
    c = TILE
    # Two prongs, the plug body, its neck and the cable.
    if 0.33 <= x <= 0.43 and 0.10 <= y <= 0.36:
        c = PLUG
    if 0.57 <= x <= 0.67 and 0.10 <= y <= 0.36:
        c = PLUG
    if in_round_rect(x, y, 0.22, 0.32, 0.78, 0.64, 0.09):
        c = PLUG
    if 0.42 <= x <= 0.58 and 0.62 <= y <= 0.76:
        c = PLUG
    if 0.45 <= x <= 0.55 and 0.74 <= y <= 0.94:
        c = PLUG
    # A lit lamp in the body: the outlet is powered.
    if (x - 0.5) ** 2 + (y - 0.48) ** 2 <= 0.075 ** 2:
        c = LAMP
    return c


def render(size):
    """Rows top to bottom of (b, g, r, a) tuples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = n = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = colour_at((px + (sx + 0.5) / SUB) / size, (py + (sy + 0.5) / SUB) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        n += 1
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                a = round(255 * n / (SUB * SUB))
                row.append((round(b / n), round(g / n), round(r / n), a))
        rows.append(row)
    return rows


def image_bytes(size):
    rows = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    for row in reversed(rows):  # bottom-up
        for b, g, r, a in row:
            xor += bytes((b, g, r, a))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for px, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[px // 8] |= 0x80 >> (px % 8)
        mask += line
    return header + bytes(xor) + bytes(mask)


def main():
    global TILE, LAMP
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in VARIANTS):
        sys.exit('usage: make_icon.py OUTPUT.ico [' + '|'.join(VARIANTS) + ']')
    if len(sys.argv) == 3:
        TILE, LAMP = VARIANTS[sys.argv[2]]
    images = [image_bytes(s) for s in SIZES]
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
