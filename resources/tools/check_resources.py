#!/usr/bin/python3
"""Check the shipped photographs and icon field by field.

For each photo: file and packed-DIB sizes, every BITMAPINFOHEADER field,
black padding of the palette, zero row padding, and that ImageMagick reads
from each file exactly the quantised picture the generator makes from its
source photograph (so no flipped or sheared rows).
For the icon: directory entry, image header, and mask size.
With --rc PATH_TO_LLVM_RC it also compiles a small script that names the
three files and checks that the compiled resources hold exactly the packed
DIBs and the icon image.

Exits non-zero with a message on the first mismatch.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # keep the tools folder free of caches
import make_photos  # noqa: E402  (the generator beside this file)

PHOTOS = {301: ("photos/photo301.bmp", 640, 456),
          302: ("photos/photo302.bmp", 473, 480)}
ICON = "morvante.ico"
STATIC_COLOURS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                              "platform", "base", "staticcolors.h")
ICON_ID = 100
RT_ICON, RT_BITMAP, RT_GROUP_ICON = 3, 2, 14


class CheckError(Exception):
    pass


def expect(what, got, want):
    if got != want:
        raise CheckError(f"{what}: got {got!r}, want {want!r}")


def header_fields(data, at):
    names = ("biSize", "biWidth", "biHeight", "biPlanes", "biBitCount",
             "biCompression", "biSizeImage", "biXPelsPerMeter",
             "biYPelsPerMeter", "biClrUsed", "biClrImportant")
    return dict(zip(names, struct.unpack_from("<IiiHHIIiiII", data, at)))


def check_photo(path, width, height, convert, source_dir):
    data = open(path, "rb").read()
    stride = (width + 3) & ~3
    dib_size = 40 + 1024 + stride * height
    expect(f"{path} size", len(data), 14 + dib_size)
    magic, size, r1, r2, offset = struct.unpack_from("<2sIHHI", data, 0)
    expect(f"{path} file header", (magic, size, r1, r2, offset),
           (b"BM", 14 + dib_size, 0, 0, 14 + 40 + 1024))
    expect(f"{path} info header", header_fields(data, 14), {
        "biSize": 40, "biWidth": width, "biHeight": height, "biPlanes": 1,
        "biBitCount": 8, "biCompression": 0, "biSizeImage": stride * height,
        "biXPelsPerMeter": 0, "biYPelsPerMeter": 0, "biClrUsed": 0,
        "biClrImportant": 256})
    quads = [data[54 + 4 * i:58 + 4 * i] for i in range(256)]
    expect(f"{path} RGBQUAD reserved bytes", {q[3] for q in quads}, {0})
    rows = [data[offset + y * stride:offset + (y + 1) * stride]
            for y in range(height)]
    used = {i for row in rows for i in row[:width]}
    statics = make_photos.static_colours(STATIC_COLOURS)
    expect(f"{path} static colours in their own entries",
           [quads[i][2::-1] for i, _ in statics], [bytes(rgb) for _, rgb in statics])
    expect(f"{path} row padding", {b for row in rows for b in row[width:]},
           set() if stride == width else {0})
    # An independent reader must see, top row first, exactly the quantised
    # picture the generator started from: catches flipped or sheared rows.
    shown = subprocess.run([convert, path, "-depth", "8", "rgb:-"],
                           check=True, capture_output=True).stdout
    job = next(j for j in make_photos.PHOTOS if path.endswith(j.output))
    source = make_photos.quantised_rgb(convert, source_dir, statics, job)
    expect(f"{path} shows the quantised {job.source}", shown == source, True)
    print(f"ok {path}: {width}x{height}, packed DIB {dib_size} bytes, "
          f"{len(used)} colours used")
    return data[14:]


def check_icon(path):
    data = open(path, "rb").read()
    expect(f"{path} directory", struct.unpack_from("<HHH", data, 0), (0, 1, 1))
    w, h, colours, res, planes, bits, length, offset = struct.unpack_from(
        "<BBBBHHII", data, 6)
    expect(f"{path} entry", (w, h, colours, res, planes, bits, offset),
           (32, 32, 16, 0, 1, 4, 22))
    expect(f"{path} image length", offset + length, len(data))
    xor_size, and_size = 32 * 32 // 2, 32 * 4
    expect(f"{path} image header", header_fields(data, offset), {
        "biSize": 40, "biWidth": 32, "biHeight": 64, "biPlanes": 1,
        "biBitCount": 4, "biCompression": 0,
        "biSizeImage": xor_size + and_size, "biXPelsPerMeter": 0,
        "biYPelsPerMeter": 0, "biClrUsed": 0, "biClrImportant": 0})
    expect(f"{path} image length", length, 40 + 64 + xor_size + and_size)
    mask = data[-and_size:]
    if mask == bytes(and_size) or mask == b"\xff" * and_size:
        raise CheckError(f"{path}: AND mask is all one value")
    print(f"ok {path}: 32x32, 16 colours, {length} bytes of image")
    return data[offset:]


def res_entries(data):
    """Yield (type, name, payload) from a compiled .res file."""
    def ident(at):
        if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, at + 2)[0], at + 4
        end = data.index(b"\0\0", at)
        while (end - at) % 2:
            end = data.index(b"\0\0", end + 1)
        return data[at:end].decode("utf-16-le"), end + 2
    at = 0
    while at < len(data):
        size, header = struct.unpack_from("<II", data, at)
        kind, nxt = ident(at + 8)
        name, _ = ident(nxt)
        payload = data[at + header:at + header + size]
        if size:
            yield kind, name, payload
        at += (header + size + 3) & ~3


def check_compiled(rc, root, dibs, icon_image):
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "check.rc")
        with open(script, "w") as f:
            f.write(f'{ICON_ID} ICON "{os.path.join(root, ICON)}"\n')
            for rid, (rel, _, _) in PHOTOS.items():
                f.write(f'{rid} BITMAP "{os.path.join(root, rel)}"\n')
        out = os.path.join(tmp, "check.res")
        subprocess.run([rc, "/FO", out, script], check=True)
        entries = list(res_entries(open(out, "rb").read()))
    found = {(k, n): p for k, n, p in entries}
    for rid, dib in dibs.items():
        expect(f"compiled bitmap {rid}", found.get((RT_BITMAP, rid)) == dib,
               True)
    icons = [p for k, _, p in entries if k == RT_ICON]
    expect("compiled icon images", icons, [icon_image])
    group = found.get((RT_GROUP_ICON, ICON_ID))
    if group is None:
        raise CheckError(f"no icon group {ICON_ID} in compiled resources")
    expect("icon group entry", struct.unpack_from("<HHHBBBBHHI", group, 0)[:10],
           (0, 1, 1, 32, 32, 16, 0, 1, 4, len(icon_image)))
    print(f"ok {rc}: bitmaps {sorted(dibs)} and icon {ICON_ID} embed unchanged")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--convert", default=make_photos.DEFAULT_CONVERT)
    parser.add_argument("--source", default=make_photos.DEFAULT_SOURCE)
    parser.add_argument("--rc", help="also compile with this llvm-rc")
    args = parser.parse_args(argv)
    try:
        dibs = {rid: check_photo(os.path.join(args.root, rel), w, h,
                                 args.convert, args.source)
                for rid, (rel, w, h) in PHOTOS.items()}
        icon_image = check_icon(os.path.join(args.root, ICON))
        if args.rc:
            check_compiled(args.rc, args.root, dibs, icon_image)
    except CheckError as err:
        print(f"FAIL {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
