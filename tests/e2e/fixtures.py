"""Tiny image files written with the standard library, for the asset checks."""
import struct
import zlib


def png(width=3, height=2, rgb=(200, 40, 40)):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def tiff(width=4, height=3, rgb=(10, 120, 200)):
    """Uncompressed little-endian RGB TIFF, one strip."""
    pixels = bytes(rgb) * (width * height)
    entries = [
        (256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, 0),  # bits per sample: offset patched
        (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 0),  # strip offset patched
        (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, len(pixels)),
    ]
    ifd_offset = 8
    ifd_size = 2 + 12 * len(entries) + 4
    bps_offset = ifd_offset + ifd_size
    data_offset = bps_offset + 6
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(entries))
    for tag, typ, count, value in entries:
        if tag == 258:
            value = bps_offset
        if tag == 273:
            value = data_offset
        if typ == 3 and count == 1:
            out += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, count, value)
    out += struct.pack("<I", 0)
    out += struct.pack("<HHH", 8, 8, 8)
    out += pixels
    return bytes(out)


def dng(width=64, height=48):
    """A small Bayer DNG (RGGB, 12-bit samples above black 64, uncompressed,
    raw image in IFD0) that the RAW converter develops."""
    samples = bytearray()
    for y in range(height):
        for x in range(width):
            colour = (y % 2) * 2 + (x % 2)  # 0 R, 1 and 2 G, 3 B
            level = (0.2 + 0.7 * x / width, 0.15 + 0.6 * y / height, 0.15 + 0.6 * y / height,
                     0.1 + 0.4 * (1 - x / width))[colour]
            samples += struct.pack("<H", int(64 + level * (4095 - 64)))
    kinds = {1: ("B", 1), 2: ("s", 1), 3: ("H", 2), 4: ("I", 4), 5: ("II", 8), 10: ("ii", 8)}
    entries = [  # tag, type, values (ASCII as bytes with its NUL)
        (254, 4, [0]), (256, 4, [width]), (257, 4, [height]), (258, 3, [16]), (259, 3, [1]),
        (262, 3, [32803]), (271, 2, b"Velmotest\0"), (272, 2, b"Bayer One\0"), (273, 4, [0]),
        (274, 3, [1]), (277, 3, [1]), (278, 4, [height]), (279, 4, [len(samples)]), (284, 3, [1]),
        (33421, 3, [2, 2]), (33422, 1, [0, 1, 1, 2]), (50706, 1, [1, 4, 0, 0]),
        (50708, 2, b"Velmotest Bayer One\0"), (50714, 4, [64]), (50717, 4, [4095]),
        (50721, 10, [(10000, 10000), (-3000, 10000), (-1000, 10000), (-4000, 10000), (12000, 10000),
                     (2000, 10000), (-500, 10000), (1500, 10000), (6000, 10000)]),
        (50728, 5, [(500, 1000), (1000, 1000), (700, 1000)]), (50778, 3, [21]),
    ]

    def packed(typ, values):
        if typ == 2:
            return values
        fmt, _ = kinds[typ]
        return b"".join(struct.pack("<" + fmt, *(v if isinstance(v, tuple) else (v,))) for v in values)

    ifd_size = 2 + 12 * len(entries) + 4
    extra_at = 8 + ifd_size
    extra = bytearray()
    table = bytearray(struct.pack("<H", len(entries)))
    strip_entry = None
    for tag, typ, values in entries:
        data = packed(typ, values)
        count = len(values)
        if len(data) <= 4:
            field = data.ljust(4, b"\0")
        else:
            field = struct.pack("<I", extra_at + len(extra))
            extra += data + (b"\0" if len(data) % 2 else b"")
        if tag == 273:
            strip_entry = len(table) + 8
        table += struct.pack("<HHI", tag, typ, count) + field
    table += struct.pack("<I", 0)
    out = bytearray(b"II*\x00" + struct.pack("<I", 8)) + table + extra
    struct.pack_into("<I", out, 8 + strip_entry, len(out))
    return bytes(out + samples)
