#!/usr/bin/env python3
"""Writes the pipeline test images into OUTDIR (deterministic).

Small pictures are drawn here with the standard library and converted to the
other formats with ImageMagick; the crop and downscale references come from
libvips, which the tests treat as an independent implementation.
"""
import os
import struct
import subprocess
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def chunk(kind, data):
    c = kind + data
    return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)


def png(width, height, rows, color_type=2, depth=8, extra=b""):
    raw = b"".join(b"\x00" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


# A 64 × 48 picture with smooth ramps and hard edges.
W, H = 64, 48
def pixel(x, y):
    r = (x * 4) & 255
    g = (y * 5) & 255
    b = 255 if (x // 8 + y // 8) % 2 else 30
    return r, g, b

rgb_rows = [bytes(v for x in range(W) for v in pixel(x, y)) for y in range(H)]
write("photo.png", png(W, H, rgb_rows))
rgba_rows = [bytes(v for x in range(W) for v in pixel(x, y) + ((x * 255) // (W - 1),)) for y in range(H)]
write("alpha.png", png(W, H, rgba_rows, color_type=6))
grey16_rows = [b"".join(struct.pack(">H", (x * 1000 + y * 17) & 0xFFFF) for x in range(W)) for y in range(H)]
write("grey16.png", png(W, H, grey16_rows, color_type=0, depth=16))
# Palette with one transparent entry.
plte = chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9]))
trns = chunk(b"tRNS", bytes([255, 0, 255, 128]))
pal_rows = [bytes((x + y) % 4 for x in range(8)) for y in range(4)]
write("palette.png", png(8, 4, pal_rows, color_type=3, extra=plte + trns))

run("convert", path("photo.png"), "-quality", "95", path("photo.jpg"))
run("convert", path("photo.png"), "-interlace", "JPEG", "-quality", "95", path("progressive.jpg"))
run("convert", path("photo.png"), "-colorspace", "CMYK", "-quality", "95", path("cmyk.jpg"))
run("convert", path("photo.png"), "-colorspace", "Gray", "-quality", "95", path("grey.jpg"))
run("convert", path("photo.png"), "-interlace", "PNG", path("interlaced.png"))
run("convert", path("photo.png"), "-compress", "None", path("photo.tiff"))
run("convert", path("photo.png"), "-compress", "LZW", path("lzw.tif"))
run("convert", path("alpha.png"), "-compress", "None", path("alpha.tiff"))
run("convert", path("photo.png"), "-define", "webp:lossless=true", path("photo.webp"))
run("convert", path("alpha.png"), "-quality", "90", path("alpha.webp"))
run("convert", path("photo.png"), "+dither", "-colors", "64", path("photo.gif"))

# An odd-sized picture in every JPEG layout the decoder handles, for reading
# row by row: 4:4:4, 4:2:0, progressive, grey, CMYK (Adobe, inverted).
OW, OH = 97, 61
odd_rows = [bytes(v for x in range(OW) for v in pixel(2 * x + y // 3, 3 * y + x // 5)) for y in range(OH)]
write("odd.png", png(OW, OH, odd_rows))
run("convert", path("odd.png"), "-sampling-factor", "1x1", "-quality", "90", path("odd-444.jpg"))
run("convert", path("odd.png"), "-sampling-factor", "2x2", "-quality", "90", path("odd-420.jpg"))
run("convert", path("odd.png"), "-sampling-factor", "2x2", "-interlace", "JPEG", "-quality", "90",
    path("odd-progressive.jpg"))
run("convert", path("odd.png"), "-colorspace", "Gray", "-quality", "90", path("odd-grey.jpg"))
run("convert", path("odd.png"), "-colorspace", "CMYK", "-quality", "90", path("odd-cmyk.jpg"))
odd420 = open(path("odd-420.jpg"), "rb").read()
write("odd-420-cut.jpg", odd420[: len(odd420) * 3 // 4])  # inside the scan
write("odd-420-no-eoi.jpg", odd420[:-2])  # the end marker missing
write("odd-420-junk-tail.jpg", odd420[:-2] + bytes(64))  # every row decodes; junk where the end marker was
odd_prog = open(path("odd-progressive.jpg"), "rb").read()
write("odd-progressive-no-eoi.jpg", odd_prog[:-2])
# An end-of-image marker in the middle of the scan.
sos = odd420.index(b"\xff\xda")
mid = sos + (len(odd420) - sos) // 2
write("odd-420-marker.jpg", odd420[:mid] + b"\xff\xd9" + odd420[mid + 2:])
# Cut inside the scan, yet ending in a proper end marker.
write("odd-420-cut-eoi.jpg", odd420[:mid] + b"\xff\xd9")
# A frame header that claims twice the rows its scan holds.
tall = bytearray(odd420)
sof = 2
while tall[sof + 1] not in (0xC0, 0xC1, 0xC2):
    sof += 2 + struct.unpack(">H", tall[sof + 2:sof + 4])[0]
tall[sof + 5:sof + 7] = struct.pack(">H", 2 * struct.unpack(">H", tall[sof + 5:sof + 7])[0])
write("odd-420-tall.jpg", bytes(tall))
# Stray bytes between two segments: a warning, but no pixel is lost.
write("odd-420-stray-bytes.jpg", odd420[:sof] + b"\x00\x11\x22\x33" + odd420[sof:])

# Malformed inputs: truncated halves, a corrupted header, absurd sizes.
for name in ["photo.jpg", "progressive.jpg", "photo.png", "interlaced.png", "photo.tiff", "lzw.tif",
             "photo.webp", "photo.gif"]:
    data = open(path(name), "rb").read()
    base, ext = name.rsplit(".", 1)
    write(f"truncated-{base}.{ext}", data[: len(data) // 2])
    write(f"header-only-{base}.{ext}", data[:24])
write("empty.jpg", b"")
write("empty.png", b"")
png_bytes = bytearray(open(path("photo.png"), "rb").read())
png_bytes[29] ^= 0xFF  # inside the IHDR checksum
write("bad-crc.png", bytes(png_bytes))
write("not-a-png.png", open(path("photo.jpg"), "rb").read())  # contents are never sniffed
write("garbage.tif", b"II*\x00" + bytes(range(256)) * 4)
write("garbage.gif", b"GIF89a" + b"\xff" * 64)
write("garbage.webp", b"RIFF\x40\x00\x00\x00WEBPVP8 " + b"\x00" * 56)

# Headers that promise more pixels than the memory limit allows.
huge = bytearray(open(path("photo.jpg"), "rb").read())
i = 2
while i < len(huge):
    marker, length = huge[i + 1], struct.unpack(">H", huge[i + 2:i + 4])[0]
    if marker in (0xC0, 0xC1, 0xC2):
        huge[i + 5:i + 9] = struct.pack(">HH", 60000, 60000)
        break
    i += 2 + length
write("huge.jpg", bytes(huge))
hdr = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 6, 0, 0, 0))
write("huge.png", hdr + chunk(b"IDAT", zlib.compress(b"")) + chunk(b"IEND", b""))
# 45 bytes whose header alone would have the PNG library allocate gigabytes.
write("wide-header.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2147483647, 1, 8, 2, 0, 0, 0))
      + chunk(b"IDAT", b""))
# A text chunk whose length claims 2 GiB in a file of 141 bytes.
write("text-claims-2gib.png", b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
      + struct.pack(">I", 0x7FFFFFFF) + b"tEXtComment\x00" + b"x" * 88 + b"\x00" * 4)
# Large text and profile chunks that are not needed for the pixels.
photo_png = open(path("photo.png"), "rb").read()
write("big-text.png", photo_png[:33] + chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + b"<x/>" * (3 << 18))
      + chunk(b"tEXt", b"Comment\x00" + b"y" * (2 << 20)) + photo_png[33:])

# Cross-check references from libvips.
run("convert", "-seed", "7", "-size", "300x200", "plasma:fractal", "-depth", "8", path("crop-source.png"))
run("vips", "crop", path("crop-source.png"), path("crop-ref.png"), "37", "21", "150", "90")
run("convert", "-seed", "11", "-size", "3000x2000", "plasma:fractal", "-blur", "0x1", "-depth", "8", path("large.png"))
for kernel in ["lanczos3", "cubic", "linear"]:
    run("vips", "reduce", path("large.png"), path(f"large-{kernel}.png"), str(3000 / 2048), str(2000 / 1365),
        "--kernel", kernel)

open(path("stamp"), "w").write("ok\n")
