#!/usr/bin/env python3
"""Trace files written and read independently of the analyzer's codec, from
the file format's description: the run-length code and the field offsets.

  trace_oracle.py current OUT   a 201-point VSWR trace file (values below)
  trace_oracle.py old OUT       an old-layout (12608-byte) DTF slot record
  trace_oracle.py decode IN OUT the decoded image of IN
"""
import struct
import sys

SIZE = 12640
OLD_SIZE = 12608


def encode(image):
    counts = [0] * 256
    for b in image:
        counts[b] += 1
    marker = counts.index(min(counts))
    out = bytearray([marker])
    i = 0
    while i < len(image):
        v = image[i]
        n = 1
        while i + n < len(image) and image[i + n] == v:
            n += 1
        if n <= 3 and v != marker:
            out += bytes([v]) * n
        elif n <= 3:
            out += bytes([marker, n - 1])
        else:
            c = n - 1
            out += bytes([marker]) + (bytes([c]) if c < 128 else bytes([(c >> 8) | 0x80, c & 0xFF])) + bytes([v])
        i += n
    return bytes(out)


def decode(code):
    marker = code[0]
    out = bytearray()
    i = 1
    while i < len(code):
        b = code[i]
        i += 1
        if b != marker:
            out.append(b)
            continue
        c = code[i]
        i += 1
        if c < 3:
            out += bytes([marker]) * (c + 1)
            continue
        if c & 0x80:
            c = (c & 0x7F) * 256 + code[i]
            i += 1
        out += bytes([code[i]]) * (c + 1)
        i += 1
    return bytes(out)


def put(image, offset, fmt, *values):
    struct.pack_into("<" + fmt, image, offset, *values)


def text(image, offset, s):
    image[offset:offset + len(s)] = s.encode()


def current():
    img = bytearray(SIZE)
    text(img, 0, "20261215")
    text(img, 8, "101112")
    text(img, 14, "site7.tra")
    text(img, 94, "VSWR")
    text(img, 174, "Korvale")
    text(img, 229, "NV2")
    img[223], img[224], img[226], img[227], img[228] = 1, 3, 13, 2, 1
    img[233] = 2
    points = 201
    put(img, 271, "II", points, points)
    put(img, 319, "III", 100000000, 300000000, 200000000)
    put(img, 371, "i", 880)
    for k in range(points):
        put(img, 485 + 4 * k, "I", 10000 + 100 * k)
        put(img, 4489 + 4 * k, "i", 1000 * k - 50000)
        put(img, 8493 + 4 * k, "i", -7 * k)
    img[12497] = 1
    for i in range(10):
        put(img, 405 + 4 * i, "I", 0xFFFFFFFF)
    put(img, 405, "I", 15000)
    put(img, 12598, "I", 1)
    return bytes(img)


def old():
    rec = bytearray(OLD_SIZE)
    points = 201
    put(rec, 0, "hhhhh", 1, 1, points, 0x10, 0)   # DTF, shown, 201 points, holds data, view 0
    put(rec, 12, "i", 0)                          # scale type 0 (VSWR)
    for k in range(points):
        put(rec, 16 + 4 * k, "f", 1.0 + k / 64.0)
    put(rec, 12032, "ff", 3.0, 1.0)               # top, bottom
    text(rec, 12040, "old_site.tra")
    put(rec, 12540, "ff", 0.0, 50.0)              # distances
    put(rec, 12548, "ff", 800.0, 1000.0)          # MHz
    put(rec, 12568, "ff", 0.88, 0.05)             # velocity, cable loss
    rec[12584:12592] = bytes([5, 4, 3, 14, 11, 0, 25, 0])  # s m h day month - year -
    put(rec, 12592, "fff", 1.5, 2.0, 2.5)
    put(rec, 12604, "I", 1)
    return bytes(rec)


def main():
    kind = sys.argv[1]
    if kind == "decode":
        with open(sys.argv[2], "rb") as f:
            data = decode(f.read())
        with open(sys.argv[3], "wb") as f:
            f.write(data)
        return
    image = current() if kind == "current" else old()
    assert decode(encode(image)) == image
    with open(sys.argv[2], "wb") as f:
        f.write(encode(image))


main()
