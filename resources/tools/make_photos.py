#!/usr/bin/python3
"""Regenerate the saver's shipped photographs and its icon.

Writes, relative to the resources/ folder:
  photos/photo301.bmp  640 x 456, 8 bits per pixel, 256-entry palette
  photos/photo302.bmp  473 x 480, 8 bits per pixel, 256-entry palette
  morvante.ico         32 x 32, 16 colours, with AND mask

The photographs come from the sample images that Debian's python3-skimage
package ships (see PHOTOS.md for their origin and terms). ImageMagick crops
and scales them; libimagequant (called through ctypes) reduces each to 256
colours with dithering, 20 of which are the static colours of a 256-colour
screen, fixed, so that the other 236 can each have an entry of their own in
the system palette. This script then builds the colour table and the bitmap
itself so that every header field is exactly the one the resource compiler
must embed. Apart from libimagequant only the Python standard library is
used; the output is the same on every run with the same ImageMagick and
libimagequant.

Usage: make_photos.py [--out RESOURCES_DIR] [--source SKIMAGE_DATA_DIR]
                      [--convert PATH_TO_CONVERT]
"""

import argparse
import ctypes
import os
import re
import struct
import subprocess
import sys
from collections import Counter
from dataclasses import dataclass

DEFAULT_SOURCE = "/usr/lib/python3/dist-packages/skimage/data"
DEFAULT_CONVERT = "/usr/bin/convert"

FILE_HEADER_SIZE = 14
INFO_HEADER_SIZE = 40
PALETTE_ENTRIES = 256


@dataclass(frozen=True)
class PhotoJob:
    """One shipped photograph: where it comes from and how it is framed."""
    output: str        # path under resources/
    source: str        # file name under the skimage data folder
    crop: tuple        # (width, height, x, y) in source pixels
    size: tuple        # (width, height) of the shipped bitmap


PHOTOS = (
    # Espresso cup on a wooden table: keep the whole cup and saucer, trim
    # the sides evenly to reach the 640:456 frame.
    PhotoJob("photos/photo301.bmp", "coffee.png", (561, 400, 19, 0), (640, 456)),
    # Astronaut portrait: almost square already, trim a few columns.
    PhotoJob("photos/photo302.bmp", "astronaut.png", (505, 512, 3, 0), (473, 480)),
)


# ---------------------------------------------------------------- bitmaps

def row_stride(width, bits_per_pixel):
    """Bytes per stored row: rows are padded to a multiple of 4 bytes."""
    return ((width * bits_per_pixel + 31) // 32) * 4


def info_header(width, height, bits, image_size, clr_used, clr_important):
    """A 40-byte BITMAPINFOHEADER, uncompressed, no resolution given."""
    return struct.pack("<IiiHHIIiiII", INFO_HEADER_SIZE, width, height, 1,
                       bits, 0, image_size, 0, 0, clr_used, clr_important)


def palette_bytes(colours, entries):
    """RGBQUAD table (blue, green, red, 0), padded with black entries."""
    if len(colours) > entries:
        raise ValueError(f"{len(colours)} colours do not fit {entries} entries")
    padded = list(colours) + [(0, 0, 0)] * (entries - len(colours))
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in padded)


def pack_rows(rows, width, bits):
    """Pack top-down rows of indices into bottom-up, 4-byte-padded rows."""
    stride = row_stride(width, bits)
    per_byte = 8 // bits
    out = bytearray()
    for row in reversed(rows):
        packed = bytearray()
        for start in range(0, width, per_byte):
            byte = 0
            for i, value in enumerate(row[start:start + per_byte]):
                byte |= value << (8 - bits * (i + 1))
            packed.append(byte)
        out += packed + bytes(stride - len(packed))
    return bytes(out)


def packed_dib_8bit(width, height, colours, indices):
    """Packed DIB: header, full 256-entry palette, 8-bit bottom-up rows."""
    rows = [indices[y * width:(y + 1) * width] for y in range(height)]
    bits = pack_rows(rows, width, 8)
    header = info_header(width, height, 8, len(bits), 0, PALETTE_ENTRIES)
    return header + palette_bytes(colours, PALETTE_ENTRIES) + bits


def bmp_file(dib, palette_entries):
    """Prefix a packed DIB with its 14-byte BITMAPFILEHEADER."""
    offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + 4 * palette_entries
    return struct.pack("<2sIHHI", b"BM", FILE_HEADER_SIZE + len(dib), 0, 0,
                       offset) + dib


# ---------------------------------------------------------------- photos

def scaled_rgba(convert, source_path, job):
    """Crop and scale with ImageMagick; return raw RGBA bytes (opaque)."""
    cw, ch, cx, cy = job.crop
    w, h = job.size
    command = [
        convert, source_path, "-strip", "-alpha", "off",
        "-crop", f"{cw}x{ch}+{cx}+{cy}", "+repage",
        "-filter", "Lanczos", "-resize", f"{w}x{h}!",
        "-alpha", "opaque", "-depth", "8", "rgba:-",
    ]
    rgba = subprocess.run(command, check=True, capture_output=True).stdout
    if len(rgba) != w * h * 4:
        raise RuntimeError(f"{job.source}: got {len(rgba)} bytes of RGBA, "
                           f"expected {w * h * 4}")
    return rgba


def static_colours(header):
    """The static colours, (entry, (r, g, b)), read from the platform's own
    table so that there is one list of them."""
    with open(header) as f:
        text = f.read()
    table = text[text.index("staticColors{{"):]
    table = table[:table.index("}};")]
    found = [(int(i), (int(r), int(g), int(b))) for i, r, g, b in
             re.findall(r"\{(\d+), (\d+), (\d+), (\d+)\}", table)]
    if len(found) != 20:
        raise RuntimeError(f"{header}: found {len(found)} static colours, not 20")
    return found


class LiqColor(ctypes.Structure):
    _fields_ = [("r", ctypes.c_ubyte), ("g", ctypes.c_ubyte),
                ("b", ctypes.c_ubyte), ("a", ctypes.c_ubyte)]


class LiqPalette(ctypes.Structure):
    _fields_ = [("count", ctypes.c_uint), ("entries", LiqColor * 256)]


def quantise(rgba, width, height, fixed):
    """Reduce RGBA pixels to at most 256 colours with libimagequant, the
    `fixed` colours among them, dithered; return (colours, indices)."""
    liq = ctypes.CDLL("libimagequant.so.0")
    liq.liq_attr_create.restype = ctypes.c_void_p
    liq.liq_image_create_rgba.restype = ctypes.c_void_p
    liq.liq_image_create_rgba.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                          ctypes.c_int, ctypes.c_int,
                                          ctypes.c_double]
    liq.liq_image_add_fixed_color.argtypes = [ctypes.c_void_p, LiqColor]
    liq.liq_set_max_colors.argtypes = [ctypes.c_void_p, ctypes.c_int]
    liq.liq_set_speed.argtypes = [ctypes.c_void_p, ctypes.c_int]
    liq.liq_image_quantize.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                       ctypes.POINTER(ctypes.c_void_p)]
    liq.liq_set_dithering_level.argtypes = [ctypes.c_void_p, ctypes.c_float]
    liq.liq_write_remapped_image.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                             ctypes.c_char_p, ctypes.c_size_t]
    liq.liq_get_palette.restype = ctypes.POINTER(LiqPalette)
    liq.liq_get_palette.argtypes = [ctypes.c_void_p]
    for name in ("liq_result_destroy", "liq_image_destroy", "liq_attr_destroy"):
        getattr(liq, name).argtypes = [ctypes.c_void_p]

    attr = liq.liq_attr_create()
    liq.liq_set_max_colors(attr, 256)
    liq.liq_set_speed(attr, 1)  # the slowest, best search
    image = liq.liq_image_create_rgba(attr, rgba, width, height, 0.0)
    for r, g, b in fixed:
        if liq.liq_image_add_fixed_color(image, LiqColor(r, g, b, 255)) != 0:
            raise RuntimeError("libimagequant refused a fixed colour")
    result = ctypes.c_void_p()
    if liq.liq_image_quantize(image, attr, ctypes.byref(result)) != 0:
        raise RuntimeError("libimagequant could not quantise the photo")
    liq.liq_set_dithering_level(result, 1.0)
    indices = ctypes.create_string_buffer(width * height)
    if liq.liq_write_remapped_image(result, image, indices, width * height) != 0:
        raise RuntimeError("libimagequant could not remap the photo")
    palette = liq.liq_get_palette(result).contents
    colours = [(e.r, e.g, e.b) for e in palette.entries[:palette.count]]
    liq.liq_result_destroy(result)
    liq.liq_image_destroy(image)
    liq.liq_attr_destroy(attr)
    return colours, indices.raw


def screen_table(colours, indices, statics):
    """Lay the quantised colours out as a 256-colour screen's system palette
    is laid out: each static colour in its own entry (the first and last
    ten), the photo's own colours between them, most used first. Returns
    (256 colours, new indices)."""
    entry_of_static = {rgb: entry for entry, rgb in statics}
    counts = Counter(indices)
    own = sorted({c for c in colours if c not in entry_of_static},
                 key=lambda c: (-sum(counts[i] for i, x in enumerate(colours) if x == c), c))
    free = [e for e in range(256) if e not in entry_of_static.values()]
    if len(own) > len(free):
        raise RuntimeError(f"{len(own)} colours of its own do not fit {len(free)} entries")
    entry_of_own = dict(zip(own, free))
    table = [(0, 0, 0)] * 256
    for rgb, entry in list(entry_of_static.items()) + list(entry_of_own.items()):
        table[entry] = rgb
    remap = bytes(entry_of_static.get(c, entry_of_own.get(c, 0)) for c in colours)
    remap += bytes(256 - len(remap))
    return table, indices.translate(remap)


def quantised_photo(convert, source_dir, statics, job):
    """The photo as (256 colours, indices, top row first)."""
    w, h = job.size
    rgba = scaled_rgba(convert, os.path.join(source_dir, job.source), job)
    colours, indices = quantise(rgba, w, h, [rgb for _, rgb in statics])
    return screen_table(colours, indices, statics)


def quantised_rgb(convert, source_dir, statics, job):
    """The quantised photo as raw RGB bytes, top row first."""
    table, indices = quantised_photo(convert, source_dir, statics, job)
    return b"".join(bytes(table[i]) for i in indices)


def make_photo(convert, source_dir, statics, job):
    w, h = job.size
    table, indices = quantised_photo(convert, source_dir, statics, job)
    return bmp_file(packed_dib_8bit(w, h, table, indices), PALETTE_ENTRIES)


# ---------------------------------------------------------------- icon

# The sixteen standard display colours, in their usual order.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DKRED, DKGREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE = range(8, 16)

ICON_SIZE = 32


class Canvas:
    """A 32 x 32 picture of palette indices plus a transparency flag."""

    def __init__(self):
        self.pixels = [[BLACK] * ICON_SIZE for _ in range(ICON_SIZE)]
        self.opaque = [[False] * ICON_SIZE for _ in range(ICON_SIZE)]

    def plot(self, x, y, colour):
        if 0 <= x < ICON_SIZE and 0 <= y < ICON_SIZE:
            self.pixels[y][x] = colour
            self.opaque[y][x] = True

    def fill(self, x0, y0, x1, y1, colour):
        """Fill the rectangle with inclusive corners (x0, y0)-(x1, y1)."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.plot(x, y, colour)

    def outline(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0, colour)
        self.fill(x0, y1, x1, y1, colour)
        self.fill(x0, y0, x0, y1, colour)
        self.fill(x1, y0, x1, y1, colour)


def draw_print(canvas, x0, y0, x1, y1, scene):
    """A photographic print: shadow, black edge, white border, then scene."""
    canvas.fill(x0 + 1, y0 + 1, x1 + 1, y1 + 1, GREY)
    canvas.fill(x0, y0, x1, y1, WHITE)
    canvas.outline(x0, y0, x1, y1, BLACK)
    scene(canvas, x0 + 3, y0 + 3, x1 - 3, y1 - 3)


def back_scene(canvas, x0, y0, x1, y1):
    """The print underneath: a cloud over the sea, horizon high up so that
    it still shows above the print in front."""
    horizon = y0 + 3
    canvas.fill(x0, y0, x1, horizon - 1, BLUE)
    canvas.fill(x1 - 7, y0 + 1, x1 - 3, y0 + 1, WHITE)
    canvas.fill(x1 - 6, y0, x1 - 4, y0, WHITE)
    canvas.fill(x0, horizon, x1, horizon, TEAL)
    canvas.fill(x0, horizon + 1, x1, y1, NAVY)


def landscape_scene(canvas, x0, y0, x1, y1):
    """The top print: sky, sun, a snow-capped mountain and green hills."""
    canvas.fill(x0, y0, x1, y1, CYAN)
    sun_x, sun_y = x1 - 3, y0 + 3
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            if dx * dx + dy * dy <= 5:
                canvas.plot(sun_x + dx, sun_y + dy, YELLOW)
    peak_x, peak_y = x0 + 6, y0 + 2
    for y in range(peak_y, y1 + 1):
        half = y - peak_y
        colour = WHITE if half < 2 else GREY
        canvas.fill(max(x0, peak_x - half), y, min(x1, peak_x + half), y, colour)
    for x in range(x0, x1 + 1):
        # Two rolling hills: light green in front, dark green along the crest.
        crest = y1 - 4 + (abs(x - (x0 + x1) // 2) * 3) // max(1, x1 - x0)
        crest -= 1 if (x - x0) % 7 in (2, 3, 4) else 0
        canvas.fill(x, crest, x, crest, DKGREEN)
        canvas.fill(x, crest + 1, x, y1, GREEN)


def draw_icon():
    canvas = Canvas()
    draw_print(canvas, 10, 1, 30, 18, back_scene)
    draw_print(canvas, 1, 9, 24, 29, landscape_scene)
    return canvas


def ico_file(canvas):
    """A one-image .ico: 32 x 32, 4 bits per pixel, XOR image and AND mask."""
    xor_bits = pack_rows(canvas.pixels, ICON_SIZE, 4)
    mask_rows = [[0 if o else 1 for o in row] for row in canvas.opaque]
    and_bits = pack_rows(mask_rows, ICON_SIZE, 1)
    header = info_header(ICON_SIZE, 2 * ICON_SIZE, 4,
                         len(xor_bits) + len(and_bits), 0, 0)
    image = header + palette_bytes(VGA, 16) + xor_bits + and_bits
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", ICON_SIZE, ICON_SIZE, 16, 0, 1, 4,
                        len(image), len(directory) + 16)
    return directory + entry + image


# ---------------------------------------------------------------- main

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    print(f"wrote {path} ({len(data)} bytes)")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.dirname(here))
    parser.add_argument("--source", default=DEFAULT_SOURCE)
    parser.add_argument("--convert", default=DEFAULT_CONVERT)
    parser.add_argument("--static-colours", default=os.path.join(
        here, "..", "..", "platform", "base", "staticcolors.h"))
    args = parser.parse_args(argv)
    statics = static_colours(args.static_colours)
    for job in PHOTOS:
        write(os.path.join(args.out, job.output),
              make_photo(args.convert, args.source, statics, job))
    write(os.path.join(args.out, "morvante.ico"), ico_file(draw_icon()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
