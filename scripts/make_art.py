#!/usr/bin/env python3
"""scripts/make_art.py - draws the module's logo bitmap and icon and writes them as BMP and ICO.

Usage: make_art.py LOGO.bmp ICON.ico

Everything is drawn here from a few shapes, so the pictures are our own and the build needs no
image tools. The logo is the 92 x 302 pixel picture at the left of the start and license dialogs
(61 x 186 dialog units at the usual 8-point dialog font), stored with 16 colours in runs to
keep the module small; the icon holds 16 x 16 and 32 x 32 images in the same 16 colours.
"""
import struct
import sys

# One palette for both pictures: a deep blue-to-teal ramp, then the accent and outline colours.
PALETTE = [
    (0x12, 0x1e, 0x4a), (0x15, 0x2a, 0x5c), (0x17, 0x37, 0x6d), (0x19, 0x45, 0x7c),
    (0x1a, 0x54, 0x88), (0x1b, 0x63, 0x91), (0x1c, 0x72, 0x97), (0x1e, 0x81, 0x9a),
    (0xff, 0xff, 0xff), (0xf4, 0xb6, 0x2a), (0xd9, 0x8a, 0x12), (0x0b, 0x12, 0x2e),
    (0xe8, 0xee, 0xf6), (0x9a, 0xb4, 0xd0), (0x00, 0x00, 0x00), (0x60, 0x84, 0xa8),
]
WHITE, GOLD, DARK_GOLD, OUTLINE, PALE, GREY_BLUE, BLACK, MID = 8, 9, 10, 11, 12, 13, 14, 15


def inside_polygon(x, y, points):
    """Even-odd rule for the pixel centre (x + 0.5, y + 0.5)."""
    px, py = x + 0.5, y + 0.5
    inside = False
    for i, (x1, y1) in enumerate(points):
        x2, y2 = points[i - 1]
        if (y1 > py) != (y2 > py) and px < (x2 - x1) * (py - y1) / (y2 - y1) + x1:
            inside = not inside
    return inside


def fill(canvas, points, colour):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    for y in range(max(0, int(min(ys))), min(len(canvas), int(max(ys)) + 1)):
        for x in range(max(0, int(min(xs))), min(len(canvas[0]), int(max(xs)) + 1)):
            if inside_polygon(x, y, points):
                canvas[y][x] = colour


def scaled(points, scale, dx, dy):
    return [(x * scale + dx, y * scale + dy) for x, y in points]


# The mark, on a 16 x 16 grid: a box (the package) with a bold Z on its front and a lid.
BOX_FRONT = [(2, 6), (12, 6), (12, 15), (2, 15)]
BOX_SIDE = [(12, 6), (15, 3), (15, 12), (12, 15)]
BOX_LID = [(2, 6), (5, 3), (15, 3), (12, 6)]
LETTER_Z = [(4, 8), (10, 8), (10, 9.5), (6.6, 12.4), (10, 12.4), (10, 13.8), (4, 13.8), (4, 12.4),
            (7.4, 9.5), (4, 9.5)]
ARROW = [(7, 0), (10, 0), (10, 2), (11.5, 2), (8.5, 5), (5.5, 2), (7, 2)]


def draw_mark(canvas, scale, dx, dy, with_outline=True):
    if with_outline:
        for shape in (BOX_FRONT, BOX_SIDE, BOX_LID):
            grown = [(x - 0.6 / scale * 2 if x < 8 else x + 0.6 / scale * 2,
                      y - 0.6 / scale * 2 if y < 9 else y + 0.6 / scale * 2) for x, y in shape]
            fill(canvas, scaled(grown, scale, dx, dy), OUTLINE)
    fill(canvas, scaled(BOX_FRONT, scale, dx, dy), GOLD)
    fill(canvas, scaled(BOX_SIDE, scale, dx, dy), DARK_GOLD)
    fill(canvas, scaled(BOX_LID, scale, dx, dy), PALE)
    fill(canvas, scaled(LETTER_Z, scale, dx, dy), OUTLINE)
    fill(canvas, scaled(ARROW, scale, dx, dy), WHITE)


def draw_logo(width=92, height=302):
    canvas = [[0] * width for _ in range(height)]
    for y in range(height):
        # Ordered dithering between neighbouring ramp colours gives a smooth band with 8 colours.
        level = y * 7.0 / (height - 1)
        low = int(level)
        for x in range(width):
            threshold = ((x & 1) * 2 + (y & 1) * 3) % 4 / 4.0 + 0.125
            canvas[y][x] = min(7, low + (1 if level - low > threshold else 0))
    # Soft stripes along the bottom, like the pages of a stack of sheets.
    for i, top in enumerate(range(height - 70, height - 10, 12)):
        fill(canvas, [(10, top + 6), (width - 10, top - 4), (width - 10, top - 1), (10, top + 9)],
             MID if i % 2 else GREY_BLUE)
    draw_mark(canvas, 4.4, 11, 28)
    # A thin light rule under the mark.
    fill(canvas, [(12, 112), (width - 12, 112), (width - 12, 114), (12, 114)], GREY_BLUE)
    return canvas


def pack_4bit_rows(canvas):
    """Rows bottom-up, two pixels a byte, each row padded to 4 bytes."""
    rows = []
    for row in reversed(canvas):
        data = bytearray()
        for x in range(0, len(row), 2):
            right = row[x + 1] if x + 1 < len(row) else 0
            data.append((row[x] << 4) | right)
        while len(data) % 4:
            data.append(0)
        rows.append(bytes(data))
    return b"".join(rows)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


# Compression of the info header: none, or 4-bit run lengths.
BI_RGB, BI_RLE4 = 0, 2


def info_header(width, height, image_bytes, compression=BI_RGB):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, compression, image_bytes, 2835,
                       2835, 16, 16)


def pack_rle4_rows(canvas):
    """Rows bottom-up as runs (count, two colours that alternate along the run), each row ended
    by 0 0 and the picture by 0 1. The logo's rows are mostly one colour or two dithered ones."""
    data = bytearray()
    for row in reversed(canvas):
        x = 0
        while x < len(row):
            pair = (row[x], row[x + 1] if x + 1 < len(row) else row[x])
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == pair[run % 2]:
                run += 1
            data += bytes((run, pair[0] << 4 | pair[1]))
            x += run
        data += b"\x00\x00"
    data += b"\x00\x01"
    return bytes(data)


def write_bmp(path, canvas):
    width, height = len(canvas[0]), len(canvas)
    pixels = pack_rle4_rows(canvas)
    offset = 14 + 40 + 64
    with open(path, "wb") as out:
        out.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        out.write(info_header(width, height, len(pixels), BI_RLE4))
        out.write(palette_bytes())
        out.write(pixels)


def icon_image(size):
    canvas = [[None] * size for _ in range(size)]
    # A rounded teal tile behind the mark; None stays transparent.
    radius = size // 6
    for y in range(size):
        for x in range(size):
            cx = min(max(x, radius), size - 1 - radius)
            cy = min(max(y, radius), size - 1 - radius)
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                canvas[y][x] = 2 + (5 * y) // size
    draw_mark(canvas, size / 16.0 * 0.8, size * 0.08, size * 0.12, with_outline=size >= 32)
    colours = [[0 if c is None else c for c in row] for row in canvas]
    pixels = pack_4bit_rows(colours)
    mask = bytearray()
    for row in reversed(canvas):
        bits = bytearray((size + 31) // 32 * 4)
        for x, c in enumerate(row):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = info_header(size, size * 2, len(pixels) + len(mask))
    return header + palette_bytes() + pixels + bytes(mask)


def write_ico(path, sizes=(32, 16)):
    images = [icon_image(size) for size in sizes]
    offset = 6 + 16 * len(images)
    directory = b""
    for size, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_art.py LOGO.bmp ICON.ico")
    write_bmp(sys.argv[1], draw_logo())
    write_ico(sys.argv[2])


if __name__ == "__main__":
    main()
