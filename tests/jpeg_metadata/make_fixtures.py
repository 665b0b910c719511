#!/usr/bin/env python3
"""Writes the JPEG metadata test fixtures into the folder given as argument.

Deterministic, standard library only:
  profile_small.icc, profile_3chunk.icc  ICC profiles (the second needs three APP2 chunks)
  camera_attr.xmp                        camera packet, rating as an attribute
  camera_elem.xmp                        camera packet, rating as an element
  camera_big.xmp                         camera packet that just fits one JPEG segment
  dng_ii.dng, dng_mm.dng                 synthetic DNGs in both byte orders: IFD0 with the
                                         carried tags and others, Exif IFD with MakerNote and
                                         an Interop pointer, GPS IFD, XMP packet
  dng_bad_entry.dng                      as dng_ii.dng, one Exif entry pointing past the end
  dng_makernote_only.dng                 no carried IFD0 tag, Exif IFD holding only MakerNote
  dng_unclosed_xmp.dng                   XMP packet without its closing x:xmpmeta tag
"""
import struct
import sys
from pathlib import Path

BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT, SLONG, SRATIONAL = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SBYTE: 1, UNDEFINED: 1, SSHORT: 2, SLONG: 4,
         SRATIONAL: 8}
FORMATS = {SHORT: "H", LONG: "I", SSHORT: "h", SLONG: "i", RATIONAL: "II", SRATIONAL: "ii", SBYTE: "b"}


def pattern(n, seed):
    out = bytearray(n)
    x = seed & 0xFFFFFFFF
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def icc_profile(pad):
    """A display profile with description, copyright, white point and one private padding tag."""
    def text_desc(s):
        b = s.encode() + b"\0"
        return b"desc" + b"\0" * 4 + struct.pack(">I", len(b)) + b + b"\0" * 8 + b"\0" * 3 + b"\0" * 67
    tags = [
        (b"desc", text_desc("Velmorant test profile")),
        (b"cprt", b"text" + b"\0" * 4 + b"No copyright, test data\0"),
        (b"wtpt", b"XYZ " + b"\0" * 4 + struct.pack(">iii", 63190, 65536, 54061)),
        (b"zpad", b"data" + b"\0" * 4 + pattern(pad, 7)),
    ]
    table_size = 4 + 12 * len(tags)
    offset = 128 + table_size
    table = struct.pack(">I", len(tags))
    body = b""
    for sig, data in tags:
        while (offset + len(body)) % 4:
            body += b"\0"
        table += sig + struct.pack(">II", offset + len(body), len(data))
        body += data
    total = 128 + len(table) + len(body)
    header = struct.pack(">I", total) + b"none" + bytes([2, 0x10, 0, 0]) + b"mntrRGB XYZ "
    header += struct.pack(">6H", 2024, 1, 1, 0, 0, 0) + b"acsp" + b"\0" * 4 + b"\0" * 4 + b"none" + b"none"
    header += b"\0" * 8 + struct.pack(">I", 0) + struct.pack(">iii", 63190, 65536, 54061) + b"vtst"
    header += b"\0" * 16 + b"\0" * 28
    assert len(header) == 128
    return header + table + body


def packet(description_body):
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Camera XMP 1.0">\n'
            ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            + description_body +
            ' </rdf:RDF>\n'
            '</x:xmpmeta>\n'
            '<?xpacket end="w"?>').encode()


DRONE_ATTRS = ('    xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/"\n'
               '    drone-dji:GimbalYawDegree="+80.10"\n'
               '    drone-dji:GimbalPitchDegree="-90.00"\n'
               '    drone-dji:FlightYawDegree="+79.60"\n'
               '    drone-dji:RelativeAltitude="+120.30"\n')

CAMERA_ATTR = packet('  <rdf:Description rdf:about=""\n'
                     '    xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
                     + DRONE_ATTRS +
                     '    xmp:ModifyDate="2024-05-01T10:00:00" xmp:Rating="3">\n'
                     '  </rdf:Description>\n')

CAMERA_ELEM = packet('  <rdf:Description rdf:about=""\n'
                     '    xmlns:xmp="http://ns.adobe.com/xap/1.0/">\n'
                     '   <xmp:Rating>4</xmp:Rating>\n'
                     '   <xmp:CreatorTool>Camera 1.0</xmp:CreatorTool>\n'
                     '  </rdf:Description>\n')


class Tiff:
    """Lays out IFDs one after the other, each followed by its out-of-line values."""

    def __init__(self, order):
        self.order = order  # "<" or ">"

    def value_bytes(self, typ, values):
        if typ in (ASCII,):
            return values.encode() + b"\0"
        if typ in (BYTE, UNDEFINED):
            return bytes(values)
        fmt = FORMATS[typ]
        flat = []
        for v in values:
            flat.extend(v if isinstance(v, tuple) else (v,))
        return struct.pack(self.order + fmt[0] * len(flat), *flat)

    def build(self, ifds, root, tail=b""):
        """ifds: name -> list of (tag, type, values); values ("ifd", name) is a pointer.
        Entries given as (tag, type, count, raw_offset) are written verbatim (for broken files)."""
        o = self.order
        names = [root] + [n for n in ifds if n != root]
        offsets = {}
        blobs = {}
        pos = 8
        ifds = {n: sorted(e, key=lambda e: e[0]) for n, e in ifds.items()}
        for name in names:
            entries = ifds[name]
            offsets[name] = pos
            pos += 2 + 12 * len(entries) + 4
            for e in entries:
                if len(e) == 3 and not (isinstance(e[2], tuple) and e[2][0] == "ifd"):
                    b = self.value_bytes(e[1], e[2])
                    if len(b) > 4:
                        blobs[(name, e[0])] = pos
                        pos += len(b) + (len(b) % 2)
        tail_at = pos
        out = bytearray((b"II" if o == "<" else b"MM") + struct.pack(o + "HI", 42, 8))
        for name in names:
            assert len(out) == offsets[name]
            entries = ifds[name]
            out += struct.pack(o + "H", len(entries))
            data = bytearray()
            for e in entries:
                if len(e) == 4:
                    out += struct.pack(o + "HHII", e[0], e[1], e[2], e[3])
                    continue
                tag, typ, values = e
                if isinstance(values, tuple) and values[0] == "ifd":
                    out += struct.pack(o + "HHII", tag, LONG, 1, offsets[values[1]])
                    continue
                b = self.value_bytes(typ, values)
                count = len(b) // SIZES[typ]
                out += struct.pack(o + "HHI", tag, typ, count)
                if len(b) <= 4:
                    out += b + b"\0" * (4 - len(b))
                else:
                    out += struct.pack(o + "I", blobs[(name, tag)])
                    data += b + b"\0" * (len(b) % 2)
            out += struct.pack(o + "I", 0)
            out += data
        assert len(out) == tail_at
        return bytes(out) + tail


DNG_XMP = packet('  <rdf:Description rdf:about=""\n'
                 '    xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
                 + DRONE_ATTRS +
                 '    xmp:Rating="2"/>\n')


def dng(order, bad_entry=False, makernote_only=False, xmp=DNG_XMP):
    t = Tiff(order)
    preview = pattern(64, 3)
    ifd0 = [
        (254, LONG, [1]),
        (256, LONG, [32]), (257, LONG, [24]),
        (258, SHORT, [8, 8, 8]), (259, SHORT, [1]), (262, SHORT, [2]),
        (270, ASCII, "not carried: image description"),
        (700, BYTE, list(xmp)),
        (50706, BYTE, [1, 4, 0, 0]),
        (50708, ASCII, "TestMaker TM-1"),
        (34665, LONG, ("ifd", "exif")),
    ]
    if not makernote_only:
        ifd0 += [
            (271, ASCII, "TestMaker"), (272, ASCII, "TM-1"), (274, SHORT, [6]),
            (305, ASCII, "Firmware 01.02"), (306, ASCII, "2024:05:01 10:00:00"),
            (315, ASCII, "Test Pilot"), (33432, ASCII, "Public domain"),
            (34853, LONG, ("ifd", "gps")),
        ]
    exif = [(37500, UNDEFINED, list(pattern(48, 11)))]
    if not makernote_only:
        exif += [
            (33434, RATIONAL, [(1, 1000)]), (33437, RATIONAL, [(28, 10)]),
            (34855, SHORT, [100]), (36864, UNDEFINED, list(b"0230")),
            (36867, ASCII, "2024:05:01 10:00:00"), (37377, SRATIONAL, [(-9965784, 1000000)]),
            (37380, SRATIONAL, [(-7, 10)]), (37386, RATIONAL, [(88, 10)]),
            (37510, UNDEFINED, list(b"ASCII\0\0\0flight 7")), (40961, SHORT, [1]),
            (40962, LONG, [5472]), (40963, LONG, [3648]), (41987, SHORT, [0]),
            (40965, LONG, ("ifd", "interop")),
        ]
    if bad_entry:
        # A UserComment whose value lies beyond the end of the file.
        exif = [e for e in exif if e[0] != 37510] + [(37510, UNDEFINED, 4000, 0x7FFFFF00)]
    ifds = {"ifd0": ifd0, "exif": exif}
    if not makernote_only:
        ifds["gps"] = [
            (0, BYTE, [2, 3, 0, 0]), (1, ASCII, "N"), (2, RATIONAL, [(47, 1), (22, 1), (5123, 100)]),
            (3, ASCII, "W"), (4, RATIONAL, [(8, 1), (32, 1), (4567, 100)]),
            (5, BYTE, [0]), (6, RATIONAL, [(45210, 100)]),
        ]
        ifds["interop"] = [(1, ASCII, "R98"), (2, UNDEFINED, list(b"0100"))]
    return t.build(ifds, "ifd0", tail=preview)


def big_packet(size):
    """A camera packet of exactly `size` bytes, padded with a long description."""
    def make(n):
        return packet('  <rdf:Description rdf:about=""\n'
                      '    xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
                      '    xmlns:dc="http://purl.org/dc/elements/1.1/" xmp:Rating="2">\n'
                      '   <dc:description><rdf:Alt><rdf:li xml:lang="x-default">' + "flight log " * (n // 11) +
                      "." * (n % 11) + '</rdf:li></rdf:Alt></dc:description>\n'
                      '  </rdf:Description>\n')
    base = len(make(0))
    out = make(size - base)
    assert len(out) == size
    return out


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    files = {
        "profile_small.icc": icc_profile(300),
        "profile_3chunk.icc": icc_profile(140000),
        "camera_attr.xmp": CAMERA_ATTR,
        "camera_elem.xmp": CAMERA_ELEM,
        # With the 29-byte identifier 65,450 bytes: room for a rating, not for a crop.
        "camera_big.xmp": big_packet(65450 - 29),
        "dng_ii.dng": dng("<"),
        "dng_mm.dng": dng(">"),
        "dng_bad_entry.dng": dng("<", bad_entry=True),
        "dng_makernote_only.dng": dng("<", makernote_only=True),
        "dng_unclosed_xmp.dng": dng(">", xmp=DNG_XMP.replace(b"</x:xmpmeta>", b"")),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
