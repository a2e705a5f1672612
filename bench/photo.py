#!/usr/bin/python3
"""The benchmarks' photos: a BMP of the saver's as PNG, for the image viewer
they are measured beside, or as the screen's own pixels, for the minimal
client (floorclient), and the pixel of it to watch on the screen.

  photo.py png BMP PNG
  photo.py pixels BMP FILE    # 32-bit 0x00RRGGBB words in this machine's order
  photo.py probe BMP SCREEN_WIDTH SCREEN_HEIGHT   # prints "X Y RRGGBB SPREAD"

The pixel to watch is the one nearest the centre in a patch of its own
colour, well away from black (the empty screen); SPREAD is how far the
colours around it differ, the tolerance it needs. X and Y are screen
coordinates, for the photo centred on the screen.
"""
import struct, sys, zlib

def read_bmp(path):
    data = open(path, 'rb').read()
    if data[:2] != b'BM':
        sys.exit('photo.py: %s is not a BMP file' % path)
    offset, = struct.unpack_from('<I', data, 10)
    size, w, h, planes, bits, compression = struct.unpack_from('<IiiHHI', data, 14)
    colours, = struct.unpack_from('<I', data, 46)
    bottom_up = h > 0
    h = abs(h)
    palette = []
    if bits <= 8:
        count = colours or (1 << bits)
        for i in range(count):
            b, g, r, _ = data[14 + size + 4 * i: 18 + size + 4 * i]
            palette.append((r, g, b))
    if compression == 1 and bits == 8:
        indices = rle8(data[offset:], w, h)
        rows = [[palette[i] for i in row] for row in indices]
    elif compression == 0 and bits in (8, 24):
        stride = (w * bits // 8 + 3) & ~3
        rows = []
        for y in range(h):
            line = data[offset + y * stride: offset + y * stride + w * bits // 8]
            if bits == 8:
                rows.append([palette[i] for i in line])
            else:
                rows.append([(line[3 * x + 2], line[3 * x + 1], line[3 * x]) for x in range(w)])
    else:
        sys.exit('photo.py: %d-bit BMP with compression %d is not supported' % (bits, compression))
    if bottom_up:
        rows.reverse()
    return w, h, rows

def rle8(data, w, h):
    rows = [[0] * w for _ in range(h)]
    x = y = i = 0
    while i + 1 < len(data) and y < h:
        count, value = data[i], data[i + 1]
        i += 2
        if count:
            for _ in range(count):
                if x < w:
                    rows[y][x] = value
                x += 1
        elif value == 0:
            x, y = 0, y + 1
        elif value == 1:
            break
        elif value == 2:
            x, y = x + data[i], y + data[i + 1]
            i += 2
        else:
            for k in range(value):
                if x < w:
                    rows[y][x] = data[i + k]
                x += 1
            i += value + (value & 1)
    return rows

def write_png(path, w, h, rows):
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in rows)
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 6)))
        f.write(chunk(b'IEND', b''))

def write_pixels(path, rows):
    # Row by row from the top, each pixel a word as a 24-bit screen keeps it.
    with open(path, 'wb') as f:
        f.write(b''.join(((r << 16) | (g << 8) | b).to_bytes(4, sys.byteorder) for row in rows for r, g, b in row))

def pick(w, h, rows):
    # The pixel nearest the centre whose 5x5 neighbourhood varies least
    # around it, among those well away from black.
    places = [(x, y) for y in range(2, h - 2, 2) for x in range(2, w - 2, 2)]
    places.sort(key=lambda p: (p[0] - w // 2) ** 2 + (p[1] - h // 2) ** 2)
    best = None
    for x, y in places:
        c = rows[y][x]
        if max(c) < 64:
            continue
        spread = max(abs(n[k] - c[k]) for dy in range(-2, 3) for n in rows[y + dy][x - 2:x + 3] for k in range(3))
        if best is None or spread < best[0][0]:
            best = ((spread, 0), x, y, c)
            if spread == 0:
                break
    if best is None:
        sys.exit('photo.py: the photo has no pixel bright enough to watch')
    return best

def main(argv):
    if len(argv) == 3 and argv[0] == 'png':
        w, h, rows = read_bmp(argv[1])
        write_png(argv[2], w, h, rows)
    elif len(argv) == 3 and argv[0] == 'pixels':
        _, _, rows = read_bmp(argv[1])
        write_pixels(argv[2], rows)
    elif len(argv) == 4 and argv[0] == 'probe':
        w, h, rows = read_bmp(argv[1])
        (spread, _), x, y, (r, g, b) = pick(w, h, rows)
        screen_w, screen_h = int(argv[2]), int(argv[3])
        # Centred as the saver centres: half the screen less half the photo.
        print(screen_w // 2 - w // 2 + x, screen_h // 2 - h // 2 + y, '%02X%02X%02X' % (r, g, b), spread)
    else:
        sys.exit('usage: photo.py png BMP PNG | photo.py pixels BMP FILE | photo.py probe BMP SCREEN_WIDTH SCREEN_HEIGHT')

main(sys.argv[1:])
