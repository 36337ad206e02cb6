#!/usr/bin/env python3
"""compare-screens.py REF NEW [X0,Y0,X1,Y1 ...]: compares the screen PNGs of two folders pixel
by pixel (the tests write them to $MOONFISH_TEST_PNG_DIR). Prints one line per
screen that differs or is missing and exits 1 if any did. Rectangles given
(inclusive) are left out, such as the clock, which shows the time of the run. Used to keep the
screens identical across drawing changes: render the reference with the old
build, the new set with the new one."""
import os
import struct
import sys
import zlib


def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0, path
    bpp = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw, stride, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def main(ref, new, ignored):
    bad = 0
    names = sorted(n for n in os.listdir(ref) if n.endswith(".png"))
    for name in names:
        other = os.path.join(new, name)
        if not os.path.exists(other):
            print(f"missing {name}")
            bad += 1
            continue
        if open(os.path.join(ref, name), "rb").read() == open(other, "rb").read():
            continue
        w, h, bpp, a = pixels(os.path.join(ref, name))
        w2, h2, _, b = pixels(other)
        if (w, h) != (w2, h2):
            print(f"size {name}")
            bad += 1
            continue
        diff = [(x, y) for y in range(h) if a[y] != b[y] for x in range(w)
                if a[y][x * bpp:(x + 1) * bpp] != b[y][x * bpp:(x + 1) * bpp]
                and not any(x0 <= x <= x1 and y0 <= y <= y1 for x0, y0, x1, y1 in ignored)]
        if diff:
            xs, ys = [d[0] for d in diff], [d[1] for d in diff]
            print(f"differs {name}: {len(diff)} pixels in x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}")
            bad += 1
    print(f"{len(names) - bad} of {len(names)} screens identical")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], [tuple(int(v) for v in r.split(",")) for r in sys.argv[3:]]))
