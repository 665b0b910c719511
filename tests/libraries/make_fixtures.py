#!/usr/bin/env python3
"""Writes the fixtures of the library tests into the given folder.

fonts/   small fonts with chosen name tables (fontTools)
assets/  a logo PNG and a font whose bytes the bundles carry
bundles/ one bundle per zip method (stored, deflate, bzip2, LZMA, XZ,
         Zstandard, Deflate64), a bomb and a damaged Deflate64 stream

Deterministic: fixed timestamps, no randomness. XZ and Zstandard entries are
written here by hand because Python's zipfile cannot; Deflate64 comes from 7z.
"""
import json
import logging
import lzma
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

from fontTools.fontBuilder import FontBuilder

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fontgen import FIXED_TIME, rect, save, variable_font  # noqa: E402

ZIP_TIME = (2024, 5, 6, 7, 8, 10)
MASK = (1 << 64) - 1


def siphash13(data):
    """SipHash-1-3 with both keys zero."""
    v0, v1, v2, v3 = 0x736F6D6570736575, 0x646F72616E646F6D, 0x6C7967656E657261, 0x7465646279746573

    def rotl(x, b):
        return ((x << b) | (x >> (64 - b))) & MASK

    def rnd(v0, v1, v2, v3):
        v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
        v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
        v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
        v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
        return v0, v1, v2, v3

    n = len(data)
    end = n - n % 8
    for i in range(0, end, 8):
        m = struct.unpack_from("<Q", data, i)[0]
        v3 ^= m
        v0, v1, v2, v3 = rnd(v0, v1, v2, v3)
        v0 ^= m
    tail = data[end:] + bytes(8 - n % 8)
    b = ((n & 0xFF) << 56) | (struct.unpack("<Q", tail)[0] & ((1 << 56) - 1))
    v3 ^= b
    v0, v1, v2, v3 = rnd(v0, v1, v2, v3)
    v0 ^= b
    v2 ^= 0xFF
    for _ in range(3):
        v0, v1, v2, v3 = rnd(v0, v1, v2, v3)
    return "%016x" % (v0 ^ v1 ^ v2 ^ v3)


def content_id(data):
    return siphash13(struct.pack("<Q", len(data)) + data)


# ---- fonts --------------------------------------------------------------------

def build(names, windows=True, mac=True, adv=500):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "a"])
    fb.setupCharacterMap({ord("a"): "a"})
    fb.setupGlyf({".notdef": rect(50, 0, 450, 700), "a": rect(50, 0, adv - 50, 500)})
    fb.setupHorizontalMetrics({".notdef": (500, 50), "a": (adv, 50)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names, windows=windows, mac=mac)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, sxHeight=500,
                sCapHeight=700)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME)
    return fb.font


def variable():
    masters = [(wght, build({"familyName": "Vel Var", "styleName": "Bold"}, adv=adv)) for wght, adv in ((100, 300), (900, 900))]
    return variable_font(("wght", "Weight", 100, 100, 900), masters)


def fonts(out):
    os.makedirs(out, exist_ok=True)
    save(build({"familyName": "Vel Lib", "styleName": "Bold"}), os.path.join(out, "static_bold.ttf"))
    save(build({"familyName": "Vel Lib", "styleName": "REGULAR"}), os.path.join(out, "regular_caps.ttf"))
    save(build({"familyName": "Vel Lib", "styleName": "Regular Italic"}), os.path.join(out, "regular_italic.ttf"))
    save(build({"familyName": "Foo Bold", "styleName": "bold"}), os.path.join(out, "family_has_style.ttf"))
    save(build({"familyName": "Vel Typo Light", "styleName": "Italic", "typographicFamily": "Vel Typo",
                "typographicSubfamily": "Light Italic"}), os.path.join(out, "typographic.ttf"))
    save(build({"familyName": "Mac Only", "styleName": "Bold"}, windows=False), os.path.join(out, "Mac-Only_Names.ttf"))
    # The US English Windows family is blank; another language has text.
    f = build({"familyName": "   ", "styleName": "Bold"}, mac=False)
    f["name"].setName("Deutsch", 1, 3, 1, 0x0407)
    save(f, os.path.join(out, "blank_english.ttf"))
    save(variable(), os.path.join(out, "variable.ttf"))


# ---- PNG ----------------------------------------------------------------------

def png(width, height, rgba, exif_orientation=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    if exif_orientation:
        # Little-endian TIFF with one IFD entry: Orientation.
        tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + \
            struct.pack("<HHIHH", 0x0112, 3, 1, exif_orientation, 0) + struct.pack("<I", 0)
        out += chunk(b"eXIf", tiff)
    return out + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


# ---- zip ----------------------------------------------------------------------

def dos_time(t):
    y, mo, d, h, mi, s = t
    return (h << 11) | (mi << 5) | (s // 2), ((y - 1980) << 9) | (mo << 5) | d


def raw_zip(path, entries):
    """entries: (name, method, compressed bytes, original bytes)."""
    tm, dt = dos_time(ZIP_TIME)
    body, central = b"", b""
    for entry in entries:
        name, method, data, original = entry[:4]
        claimed = entry[4] if len(entry) > 4 else len(original)  # a header may lie
        n = name.encode()
        crc = zlib.crc32(original) & 0xFFFFFFFF
        version = 63 if method in (93, 95) else 20
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, version, 0, method, tm, dt, crc, len(data), claimed,
                            len(n), 0)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | version, version, 0, method, tm, dt, crc,
                               len(data), claimed, len(n), 0, 0, 0, 0, 0o100644 << 16, len(body)) + n
        body += local + n + data
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + central + end)


def zstd_frame(data):
    return subprocess.run(["zstd", "-q", "-c", "-19"], input=data, stdout=subprocess.PIPE, check=True).stdout


def bundle_files(logo, font):
    logo_id, font_hash = content_id(logo), content_id(font)
    logos = {"logos": [{"id": logo_id, "name": "Brand", "filename": logo_id + ".png", "addedAt": 1700000000}]}
    fonts_doc = {"fonts": [{"id": "custom:" + font_hash, "name": "Vel Lib Bold", "family": "Vel Lib",
                            "filename": font_hash + ".ttf", "addedAt": 1700000001}], "styledNames": True}
    return [
        ("library.json", b'{"version":1,"favorites":[]}'),
        ("logos/logos.json", json.dumps(logos, indent=2).encode()),
        ("logos/" + logo_id + ".png", logo),
        ("fonts/fonts.json", json.dumps(fonts_doc, indent=2).encode()),
        ("fonts/" + font_hash + ".ttf", font),
    ]


def bundles(out, logo, font):
    os.makedirs(out, exist_ok=True)
    files = bundle_files(logo, font)
    for label, method in (("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                          ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
        with zipfile.ZipFile(os.path.join(out, label + ".zip"), "w") as z:
            for name, data in files:
                info = zipfile.ZipInfo(name, ZIP_TIME)
                info.compress_type = method
                info.external_attr = 0o100644 << 16
                z.writestr(info, data)
    raw_zip(os.path.join(out, "xz.zip"),
            [(n, 95, lzma.compress(d, format=lzma.FORMAT_XZ, check=lzma.CHECK_CRC64), d) for n, d in files])
    raw_zip(os.path.join(out, "zstd.zip"), [(n, 93, zstd_frame(d), d) for n, d in files])

    stage = tempfile.mkdtemp()
    try:
        for name, data in files:
            os.makedirs(os.path.dirname(os.path.join(stage, name)) or stage, exist_ok=True)
            with open(os.path.join(stage, name), "wb") as f:
                f.write(data)
        target = os.path.join(out, "deflate64.zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["7z", "a", "-tzip", "-mm=Deflate64", "-mx=9", target] + [n for n, _ in files],
                       cwd=stage, stdout=subprocess.DEVNULL, check=True)
    finally:
        shutil.rmtree(stage)
    with zipfile.ZipFile(os.path.join(out, "deflate64.zip")) as z:
        methods = {i.filename: i.compress_type for i in z.infolist()}
        assert methods["fonts/" + content_id(font) + ".ttf"] == 9, methods
        # The raw stream of the font entry, for the decoder's own tests.
        info = z.getinfo("fonts/" + content_id(font) + ".ttf")
    with open(os.path.join(out, "deflate64.zip"), "rb") as f:
        blob = f.read()
    off = info.header_offset
    n, m = struct.unpack_from("<HH", blob, off + 26)
    with open(os.path.join(out, "font.deflate64"), "wb") as f:
        f.write(blob[off + 30 + n + m: off + 30 + n + m + info.compress_size])

    # Long-range repeats and long runs: distances past 32 KiB and the 16-bit
    # length code that only Deflate64 has.
    seed, noise = 12345, bytearray()
    for _ in range(40000):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append(seed >> 16 & 0xFF)
    big = bytes(noise) * 3 + bytes(100000) + bytes(noise[:1000])
    stage = tempfile.mkdtemp()
    try:
        with open(os.path.join(stage, "big.bin"), "wb") as f:
            f.write(big)
        target = os.path.join(out, "big-deflate64.zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["7z", "a", "-tzip", "-mm=Deflate64", "-mx=9", target, "big.bin"], cwd=stage,
                       stdout=subprocess.DEVNULL, check=True)
    finally:
        shutil.rmtree(stage)
    with open(os.path.join(out, "big.bin"), "wb") as f:
        f.write(big)
    with zipfile.ZipFile(os.path.join(out, "big-deflate64.zip")) as z:
        info = z.getinfo("big.bin")
        assert info.compress_type == 9
    with open(os.path.join(out, "big-deflate64.zip"), "rb") as f:
        blob = f.read()
    off = info.header_offset
    n, m = struct.unpack_from("<HH", blob, off + 26)
    with open(os.path.join(out, "big.deflate64"), "wb") as f:
        f.write(blob[off + 30 + n + m: off + 30 + n + m + info.compress_size])

    # A bomb: a valid name whose content inflates past the asset cap.
    bomb = bytes((64 << 20) + 1)
    bomb_id = "0123456789abcdef"
    bomb_files = [("library.json", b"{}"),
                  ("logos/logos.json", json.dumps({"logos": [{"id": bomb_id, "name": "Bomb",
                                                              "filename": bomb_id + ".png", "addedAt": 0}]}).encode()),
                  ("logos/" + bomb_id + ".png", bomb)]
    raw_zip(os.path.join(out, "bomb.zip"), [(n, 8, zlib.compress(d, 9)[2:-4], d) for n, d in bomb_files])
    # The same, with headers that claim 100 bytes for the big entry.
    raw_zip(os.path.join(out, "bomb-lying.zip"),
            [(n, 8, zlib.compress(d, 9)[2:-4], d, 100 if len(d) > 1000 else len(d)) for n, d in bomb_files])


def main():
    logging.disable(logging.WARNING)
    out = sys.argv[1]
    fonts(os.path.join(out, "fonts"))
    assets = os.path.join(out, "assets")
    os.makedirs(assets, exist_ok=True)
    logo = png(3, 2, (200, 30, 40, 255))
    with open(os.path.join(assets, "logo.png"), "wb") as f:
        f.write(logo)
    with open(os.path.join(assets, "rotated.png"), "wb") as f:
        f.write(png(4, 2, (10, 20, 30, 255), exif_orientation=6))
    with open(os.path.join(out, "fonts", "static_bold.ttf"), "rb") as f:
        font = f.read()
    bundles(os.path.join(out, "bundles"), logo, font)


if __name__ == "__main__":
    main()
