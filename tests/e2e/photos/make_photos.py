#!/usr/bin/env python3
"""Writes the end-to-end test photos into a folder, deterministically.

Scenes are drawn with ImageMagick (a seeded plasma terrain with roads and a
label, at drone camera sizes); EXIF is written with ExifTool and the drone's
XMP packet is injected verbatim ("-XMP<=packet.xmp"), as the metadata
fixtures do, because drone firmware writes attribute-form XMP with signed
values that ExifTool would never produce itself. The DNG is laid out here:
a real Bayer mosaic that LibRaw develops, with a large and a small embedded
JPEG preview.

usage: make_photos.py OUT_DIR

OUT_DIR/
  shoot/         img1.jpg … img12.jpg (drone JPEGs), ridge.png (no EXIF),
                 survey.tif, aerial.dng
  gps/           one drone JPEG per GPS and positioning case (see GPS_SET)
  calib/         three drone JPEGs of one place for anchor calibration
  many/          frame001.jpg … frame500.jpg, hard links to three other photos
  home/          a test HOME for the folder navigator (see README.md)
  manifest.json  what was written, per photo
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "metadata", "fixtures"))
import make_fixtures as mf  # noqa: E402  (the XMP packet, ExifTool and TIFF helpers)

FONT = os.path.join(ROOT, "fonts", "node_modules", "@expo-google-fonts", "inter", "600SemiBold",
                    "Inter_600SemiBold.ttf")
# A camera of the interface's camera list (a 1" sensor with a 10.26 mm lens).
MODEL = "L1D-20c"
# A model the camera list does not know.
UNKNOWN_MODEL = "AV-3 Pro"

# name, size, capture time, xmp:Rating (None: none), position, gimbal yaw,
# flight yaw, gimbal pitch, relative altitude, JPEG quality, terrain colours
SHOOT = [
    ("img1.jpg", (4000, 3000), "2024:05:17 10:02:11", 5, (47.376887, 8.541694), -45.3, -44.8, -30.0, 80.1, 90,
     "#5f7f4a-#c2b48a"),
    ("img2.jpg", (4000, 3000), "2024:05:17 09:58:40", None, (47.377102, 8.542210), 12.6, 13.1, -25.5, 78.4, 86,
     "#4d6e3f-#a9a27c"),
    ("img3.jpg", (5280, 3956), "2024:05:17 10:15:03", 3, (47.375930, 8.540120), 101.2, 100.7, -42.0, 95.0, 88,
     "#6d8451-#d1c49a"),
    ("img4.jpg", (4056, 3040), "2024:05:17 10:20:47", 2, (47.378440, 8.543900), -170.4, -171.0, -18.2, 60.3, 84,
     "#3f5e3a-#9c9a7a"),
    ("img5.jpg", (4000, 3000), "2024:05:17 10:31:09", 4, (47.374210, 8.539330), 65.0, 64.2, -55.0, 110.6, 92,
     "#567a45-#bdb28c"),
    ("img6.jpg", (5280, 3956), "2024:05:17 09:44:52", 1, (47.379010, 8.545020), -90.0, -89.5, -35.7, 88.8, 82,
     "#607d52-#c7b98f"),
    ("img7.jpg", (4000, 3000), "2024:05:17 10:40:30", 3, (47.373550, 8.538010), 150.3, 149.9, -28.4, 72.0, 90,
     "#4a6a44-#b0a683"),
    ("img8.jpg", (4056, 3040), "2024:05:17 10:45:18", None, (47.380200, 8.546600), -12.8, -13.4, -62.3, 120.0, 87,
     "#5b7a4c-#c0b087"),
    ("img9.jpg", (4000, 3000), "2024:05:17 09:39:05", 5, (47.372800, 8.537100), 33.3, 32.7, -22.0, 66.6, 85,
     "#52754a-#b8ab86"),
    ("img10.jpg", (5280, 3956), "2024:05:17 10:52:44", None, (47.381100, 8.547700), -133.9, -134.2, -48.8, 101.3, 89,
     "#66834f-#cbbd93"),
    ("img11.jpg", (4000, 3000), "2024:05:17 11:01:12", 2, (47.371900, 8.536300), 88.1, 87.6, -33.3, 77.7, 83,
     "#486643-#a79f7d"),
    ("img12.jpg", (4056, 3040), "2024:05:17 11:07:59", 4, (47.382000, 8.548800), -60.6, -61.0, -40.4, 93.9, 91,
     "#5d7b4d-#c4b58d"),
]

# The 500-photo folder's three sources: another place, so that nothing of it
# can be mistaken for a photo of the shoot.
MANY_SOURCES = [
    ("src%d.jpg" % (i + 1), (4000, 3000), "2023:09:0%d 16:%02d:00" % (i + 1, 10 + 7 * i), (i % 5) + 1,
     (-33.856784 + 0.001 * i, -70.648270 - 0.001 * i), -20.0 * i, -20.0 * i + 0.4, -31.0 - i, 55.0 + 5 * i, 85,
     ["#6b5a3e-#d9c9a3", "#5e5444-#cfc2a4", "#735f42-#e0d1ad"][i])
    for i in range(3)
]
MANY_COUNT = 500


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def seed_of(name):
    return sum((i + 1) * ord(c) for i, c in enumerate(name)) % 100000


def scene(path, size, colours, label, seed, quality=None, fmt_args=()):
    """An aerial-looking scene: seeded fractal terrain in the given two
    colours, fields, roads, a few roofs and a label."""
    w, h = size
    s = max(1, w // 400)
    dark, light = colours.split("-")
    X = lambda f: round(w * f)
    Y = lambda f: round(h * f)
    cmd = ["convert", "-seed", str(seed), "-size", "100x75", "plasma:fractal", "-blur", "0x1", "-modulate", "100,0",
           "-auto-level", "(", "-size", "1x256", "gradient:%s-%s" % (dark, light), ")", "-clut",
           "-filter", "Triangle", "-resize", "%dx%d!" % (w, h), "-stroke", "none"]
    # Fields, then roads over them, then roofs.
    k = seed % 7
    fields = [("#7d8f4a80", [(0.05, 0.08), (0.30, 0.05), (0.28, 0.40), (0.04, 0.44)]),
              ("#b59c6280", [(0.62 + k * 0.01, 0.58), (0.95, 0.55), (0.97, 0.92), (0.66, 0.95)]),
              ("#5c7d3f70", [(0.55, 0.10), (0.80, 0.12), (0.78, 0.38), (0.52, 0.35)])]
    for colour, pts in fields:
        cmd += ["-fill", colour, "-draw", "polygon " + " ".join("%d,%d" % (X(x), Y(y)) for x, y in pts)]
    cmd += ["-fill", "none", "-stroke", "#e2dccb", "-strokewidth", str(5 * s)]
    for x0, y0, x1, y1 in ((0, 0.62, 1, 0.48 - k * 0.01), (0.33, 0, 0.41, 1), (0.58, 0.05, 0.95, 0.9)):
        cmd += ["-draw", "line %d,%d %d,%d" % (X(x0), Y(y0), X(x1), Y(y1))]
    cmd += ["-stroke", "#00000040", "-strokewidth", str(s)]
    for i, (x, y) in enumerate(((0.44, 0.40), (0.47, 0.53), (0.22, 0.55), (0.70, 0.30), (0.12, 0.70))):
        fill = ("#b5523f", "#8c8f96", "#c26a48", "#9a5b45", "#d0cdc4")[(i + k) % 5]
        cmd += ["-fill", fill, "-draw", "rectangle %d,%d %d,%d" % (X(x), Y(y), X(x + 0.045), Y(y + 0.05))]
    if label and os.path.exists(FONT):
        cmd += ["-stroke", "none", "-fill", "#ffffffd8", "-font", FONT, "-pointsize", str(h // 14),
                "-gravity", "southwest", "-annotate", "+%d+%d" % (w // 40, h // 40), label]
    if quality:
        cmd += ["-quality", str(quality)]
    cmd += list(fmt_args) + [path]
    run(*cmd)


def thumbnail(src, dest):
    run("convert", "-define", "jpeg:size=320x240", src, "-resize", "160x120", "-quality", "80", dest)


def drone_photo(folder, tmp, spec, label):
    name, size, date, rating, (lat, lon), gyaw, fyaw, pitch, alt, quality, colours = spec
    path = os.path.join(folder, name)
    scene(path, size, colours, label, seed_of(name), quality)
    extra = {"drone-dji:GimbalYawDegree": "%+.2f" % gyaw, "drone-dji:FlightYawDegree": "%+.2f" % fyaw,
             "drone-dji:GimbalPitchDegree": "%+.2f" % pitch, "drone-dji:RelativeAltitude": "%+.2f" % alt}
    namespaces = ("drone-dji",)
    if rating is not None:
        extra["xmp:Rating"] = str(rating)
        namespaces = ("drone-dji", "xmp")
    packet = mf.packet(xmp_attrs(lat, lon, extra), namespaces=namespaces)
    xp = os.path.join(tmp, name + ".xmp")
    with open(xp, "wb") as f:
        f.write(packet)
    tp = os.path.join(tmp, name + ".thumb.jpg")
    thumbnail(path, tp)
    args = mf.exif_args(model=MODEL, focal="10.3", date=date, gps=(lat, lon), altitude="%.2f" % (alt + 420),
                        size=size)
    mf.exiftool(path, "-EXIF:Make=Aerivo", *args, "-XMP<=" + xp, "-ThumbnailImage<=" + tp)
    return {"file": name, "width": size[0], "height": size[1], "date": date, "rating": rating, "lat": lat,
            "lon": lon, "gimbal_yaw": gyaw, "flight_yaw": fyaw, "gimbal_pitch": pitch, "alt_rel": alt}


def xmp_attrs(lat, lon, extra):
    """The drone's attribute-form XMP with the given values in place of the fixtures' defaults."""
    text = mf.drone_attrs(lat, lon)
    for key, value in extra.items():
        if ('%s="' % key) in text:
            start = text.index('%s="' % key) + len(key) + 2
            text = text[:start] + value + text[text.index('"', start):]
        else:
            text += '\n    %s="%s"' % (key, value)
    return text


# ------------------------------------------------------- GPS and positioning

PLACE = (47.376887, 8.541694)
FAR = mf.offset(*PLACE, 2000, 0)  # 2 km north: two copies of a position that disagree


def drone_xmp(lat=None, lon=None, omit=(), **over):
    """The drone's XMP attributes (without a position when `lat` is None);
    keys in `omit` are left out, `over` replaces values."""
    values = {"drone-dji:AbsoluteAltitude": "+500.00", "drone-dji:RelativeAltitude": "+80.00",
              "drone-dji:GimbalRollDegree": "+0.00", "drone-dji:GimbalYawDegree": "+20.00",
              "drone-dji:GimbalPitchDegree": "-35.00", "drone-dji:FlightRollDegree": "+0.80",
              "drone-dji:FlightYawDegree": "+21.50", "drone-dji:FlightPitchDegree": "-1.40"}
    if lat is not None:
        values["drone-dji:GpsLatitude"] = "%+.7f" % lat
        values["drone-dji:GpsLongitude"] = "%+.7f" % lon
    values.update({k.replace("__", ":").replace("_", "-"): v for k, v in over.items()})
    return "".join('\n    %s="%s"' % (k, v) for k, v in values.items() if k not in omit)


def xmp_gps(lat, lon):
    """The copy of the position an editing app keeps in XMP ("47,22.61N")."""
    def dm(v, pos, neg):
        a = abs(v)
        return "%d,%.6f%s" % (int(a), (a - int(a)) * 60, pos if v >= 0 else neg)
    return '\n    exif:GPSLatitude="%s"\n    exif:GPSLongitude="%s"' % (dm(lat, "N", "S"), dm(lon, "E", "W"))


# name, EXIF (exif_args keywords), drone XMP (drone_xmp keywords, or None), the XMP copy of the
# position (or None). Every photo is 2000 x 1500.
GPS_SET = [
    ("no-fix.jpg", {"gps": (0.5, 0.5)}, {"lat": 0.5, "lon": 0.5}, None),
    ("no-hemisphere.jpg", {"gps": PLACE, "refs": False}, {}, None),
    ("copies-camera-drone.jpg", {"gps": PLACE}, {"lat": FAR[0], "lon": FAR[1]}, None),
    ("copies-camera-xmp.jpg", {"gps": PLACE}, {"lat": PLACE[0], "lon": PLACE[1]}, FAR),
    ("copies-drone-xmp.jpg", {"gps": None}, {"lat": PLACE[0], "lon": PLACE[1]}, FAR),
    ("flight-data-position.jpg", {"gps": None}, {"lat": PLACE[0], "lon": PLACE[1]}, None),
    ("xmp-position.jpg", {"gps": None}, {}, PLACE),
    ("unknown-camera.jpg", {"gps": PLACE, "model": UNKNOWN_MODEL}, {"lat": PLACE[0], "lon": PLACE[1]}, None),
    ("aircraft-heading-only.jpg", {"gps": PLACE}, {"lat": PLACE[0], "lon": PLACE[1],
                                                   "omit": ("drone-dji:GimbalYawDegree",)}, None),
    ("relative-altitude-zero.jpg", {"gps": PLACE}, {"lat": PLACE[0], "lon": PLACE[1],
                                                    "drone_dji__RelativeAltitude": "+0.00"}, None),
    ("headings-apart.jpg", {"gps": PLACE}, {"lat": PLACE[0], "lon": PLACE[1], "drone_dji__GimbalYawDegree": "+10.00",
                                            "drone_dji__FlightYawDegree": "+60.00"}, None),
    ("no-focal-length.jpg", {"gps": PLACE, "focal": None}, {"lat": PLACE[0], "lon": PLACE[1]}, None),
    ("no-gps.jpg", {"gps": None}, None, None),
]

# The calibration photos: one place seen three times (name, position, gimbal yaw, flight yaw, gimbal pitch,
# relative altitude).
CALIB_SET = [
    ("calib1.jpg", PLACE, 20.0, 20.5, -35.0, 80.0),
    ("calib2.jpg", mf.offset(*PLACE, 30, -20), 25.0, 25.4, -33.0, 82.0),
    ("calib3.jpg", mf.offset(*PLACE, -25, 15), -10.0, -9.6, -40.0, 78.0),
]


def case_photo(folder, tmp, name, size, exif, drone, xmp_copy, colours="#587a4b-#c4b68c"):
    path = os.path.join(folder, name)
    scene(path, size, colours, name[:-4], seed_of(name), 88)
    body, namespaces = "", []
    if drone is not None:
        body += drone_xmp(**drone)
        namespaces.append("drone-dji")
    if xmp_copy is not None:
        body += xmp_gps(*xmp_copy)
        namespaces.append("exif")
    args = mf.exif_args(**dict({"model": MODEL, "focal": "10.3", "date": "2024:05:18 09:30:00", "size": size,
                                "altitude": "500.00"}, **exif))
    if namespaces:
        xp = os.path.join(tmp, name + ".xmp")
        with open(xp, "wb") as f:
            f.write(mf.packet(body, namespaces=tuple(namespaces)))
        args.append("-XMP<=" + xp)
    mf.exiftool(path, "-EXIF:Make=Aerivo", *args)
    return {"file": name}


def calib_photo(folder, tmp, spec):
    name, (lat, lon), gyaw, fyaw, pitch, alt = spec
    drone = {"lat": lat, "lon": lon, "drone_dji__GimbalYawDegree": "%+.2f" % gyaw,
             "drone_dji__FlightYawDegree": "%+.2f" % fyaw, "drone_dji__GimbalPitchDegree": "%+.2f" % pitch,
             "drone_dji__RelativeAltitude": "%+.2f" % alt}
    case_photo(folder, tmp, name, (4000, 3000), {"gps": (lat, lon), "altitude": "%.2f" % (alt + 420)}, drone, None,
               "#5f7f4a-#c2b48a")
    return {"file": name, "lat": lat, "lon": lon, "gimbal_yaw": gyaw, "flight_yaw": fyaw, "gimbal_pitch": pitch,
            "alt_rel": alt}


# ------------------------------------------------------------------- DNG

SRATIONAL = 10


class DngTiff(mf.Tiff):
    def value(self, typ, values):
        if typ == SRATIONAL:
            return len(values), b"".join(self.p("ii", n, d) for n, d in values)
        return super().value(typ, values)


def image_size(path):
    out = subprocess.run(["convert", path, "-format", "%w %h", "info:"], check=True, capture_output=True).stdout
    w, h = out.split()
    return int(w), int(h)


def rgb_bytes(path, w, h):
    return subprocess.run(["convert", path, "-resize", "%dx%d!" % (w, h), "-depth", "8", "rgb:-"],
                          check=True, capture_output=True).stdout


def bayer(rgb, w, h):
    """RGGB samples, 12 bits above black 64, from 8-bit sRGB (roughly linearised)."""
    lut = [64 + round(((v / 255.0) ** 2.2) * 3800) for v in range(256)]
    lo = bytes(v & 0xFF for v in lut)
    hi = bytes(v >> 8 for v in lut)
    out = bytearray(2 * w * h)
    for y in range(h):
        row = rgb[3 * w * y:3 * w * (y + 1)]
        picked = bytearray(w)
        if y % 2 == 0:
            picked[0::2] = row[0::6]      # R at even x
            picked[1::2] = row[4::6]      # G at odd x
        else:
            picked[0::2] = row[1::6]      # G at even x
            picked[1::2] = row[5::6]      # B at odd x
        o = 2 * w * y
        out[o:o + 2 * w:2] = picked.translate(lo)
        out[o + 1:o + 2 * w:2] = picked.translate(hi)
    return bytes(out)


def dng(folder, tmp, name, size, date, lat, lon, alt, rating, default_crop=None):
    """`default_crop` (x, y, width, height): the finished picture's place in the raw image, as cameras
    that trim the sensor's edges write it."""
    w, h = size
    full = os.path.join(tmp, name + ".scene.png")
    scene(full, (w, h), "#55784a-#c9bb91", "DNG", seed_of(name))
    large = os.path.join(tmp, name + ".large.jpg")
    small = os.path.join(tmp, name + ".small.jpg")
    run("convert", full, "-resize", "1600x1600", "-quality", "88", large)
    run("convert", full, "-resize", "256x256", "-quality", "80", small)
    large_b = open(large, "rb").read()
    small_b = open(small, "rb").read()
    lw, lh = image_size(large)
    sw, sh = image_size(small)
    raw = bayer(rgb_bytes(full, w, h), w, h)

    extra = {"drone-dji:RelativeAltitude": "%+.2f" % alt}
    namespaces = ("drone-dji",)
    if rating is not None:
        extra["xmp:Rating"] = str(rating)
        namespaces = ("drone-dji", "xmp")
    xmp = mf.packet(xmp_attrs(lat, lon, extra), namespaces=namespaces)

    t = DngTiff(False)
    large_at = t.blob(large_b)
    small_at = t.blob(small_b)
    raw_at = t.blob(raw)
    raw_ifd, _ = t.ifd([
        (254, mf.LONG, [0]), (256, mf.LONG, [w]), (257, mf.LONG, [h]), (258, mf.SHORT, [16]),
        (259, mf.SHORT, [1]), (262, mf.SHORT, [32803]), (273, mf.LONG, [raw_at]), (277, mf.SHORT, [1]),
        (278, mf.LONG, [h]), (279, mf.LONG, [len(raw)]), (284, mf.SHORT, [1]),
        (33421, mf.SHORT, [2, 2]), (33422, mf.BYTE, [0, 1, 1, 2]), (50710, mf.BYTE, [0, 1, 2]),
        (50714, mf.LONG, [64]), (50717, mf.LONG, [4095])]
        + ([(50719, mf.LONG, list(default_crop[:2])), (50720, mf.LONG, list(default_crop[2:]))] if default_crop else []))
    thumb_ifd, _ = t.ifd([
        (254, mf.LONG, [1]), (256, mf.LONG, [sw]), (257, mf.LONG, [sh]), (258, mf.SHORT, [8, 8, 8]),
        (259, mf.SHORT, [7]), (262, mf.SHORT, [6]), (273, mf.LONG, [small_at]), (277, mf.SHORT, [3]),
        (278, mf.LONG, [sh]), (279, mf.LONG, [len(small_b)])])
    exif_ifd, _ = t.ifd([(0x9003, mf.ASCII, date), (0x920A, mf.RATIONAL, [(103, 10)])])
    gps_ifd, _ = t.ifd([
        (0, mf.BYTE, [2, 3, 0, 0]), (1, mf.ASCII, "N" if lat >= 0 else "S"), (2, mf.RATIONAL, mf.dms(abs(lat))),
        (3, mf.ASCII, "E" if lon >= 0 else "W"), (4, mf.RATIONAL, mf.dms(abs(lon))),
        (5, mf.BYTE, [0]), (6, mf.RATIONAL, [(round((alt + 420) * 100), 100)])])
    ifd0, _ = t.ifd([
        (254, mf.LONG, [1]), (256, mf.LONG, [lw]), (257, mf.LONG, [lh]), (258, mf.SHORT, [8, 8, 8]),
        (259, mf.SHORT, [7]), (262, mf.SHORT, [6]), (271, mf.ASCII, "Aerivo"), (272, mf.ASCII, MODEL),
        (273, mf.LONG, [large_at]), (274, mf.SHORT, [1]), (277, mf.SHORT, [3]), (278, mf.LONG, [lh]),
        (279, mf.LONG, [len(large_b)]), (305, mf.ASCII, "e2e photos"), (330, mf.LONG, [raw_ifd, thumb_ifd]),
        (700, mf.BYTE, list(xmp)), (0x8769, mf.LONG, [exif_ifd]), (0x8825, mf.LONG, [gps_ifd]),
        (50706, mf.BYTE, [1, 4, 0, 0]), (50708, mf.ASCII, "Aerivo " + MODEL),
        # The mosaic holds linear sRGB: the colour matrix is XYZ (D65) to linear sRGB, neutral white.
        (50721, SRATIONAL, [(32406, 10000), (-15372, 10000), (-4986, 10000), (-9689, 10000), (18758, 10000),
                            (415, 10000), (557, 10000), (-2040, 10000), (10570, 10000)]),
        (50728, mf.RATIONAL, [(1, 1), (1, 1), (1, 1)]), (50778, mf.SHORT, [21])])
    t.first(ifd0)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(t.buf))
    return {"file": name, "width": w, "height": h, "date": date, "rating": rating, "lat": lat, "lon": lon,
            "alt_rel": alt, "preview": [lw, lh]}


# ----------------------------------------------------------------- folders

def make(out):
    out = os.path.abspath(out)
    shoot = os.path.join(out, "shoot")
    many = os.path.join(out, "many")
    home = os.path.join(out, "home")
    gps = os.path.join(out, "gps")
    calib = os.path.join(out, "calib")
    for d in (shoot, many, home, gps, calib):
        os.makedirs(d, exist_ok=True)
    tmp = tempfile.mkdtemp()
    sources = os.path.join(tmp, "sources")
    os.makedirs(sources)
    manifest = {"shoot": [], "many": {"count": MANY_COUNT, "sources": []}, "home": {}, "gps": [], "calib": []}
    try:
        jobs = [(shoot, spec, "IMG %s" % spec[0][3:-4]) for spec in SHOOT]
        jobs += [(sources, spec, "") for spec in MANY_SOURCES]
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            done = list(pool.map(lambda j: drone_photo(j[0], tmp, j[1], j[2]), jobs))
        manifest["shoot"] = done[:len(SHOOT)]
        manifest["many"]["sources"] = done[len(SHOOT):]
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            manifest["gps"] = list(pool.map(lambda c: case_photo(gps, tmp, c[0], (2000, 1500), c[1], c[2], c[3]),
                                            GPS_SET))
            manifest["calib"] = list(pool.map(lambda c: calib_photo(calib, tmp, c), CALIB_SET))

        # A PNG without any metadata, and a TIFF with the drone's EXIF and XMP.
        scene(os.path.join(shoot, "ridge.png"), (1600, 1200), "#56744a-#b9ad88", "PNG", seed_of("ridge"),
              fmt_args=["-strip", "-define", "png:exclude-chunks=date,time"])
        manifest["shoot"].append({"file": "ridge.png", "width": 1600, "height": 1200, "exif": None})
        tif = os.path.join(shoot, "survey.tif")
        scene(tif, (2400, 1600), "#5a7a4e-#c3b68e", "TIFF", seed_of("survey"), fmt_args=["+set", "date:create", "+set", "date:modify", "-compress", "lzw"])
        xp = os.path.join(tmp, "survey.xmp")
        with open(xp, "wb") as f:
            f.write(mf.packet(xmp_attrs(47.3701, 8.5355, {"xmp:Rating": "2"}), namespaces=("drone-dji", "xmp")))
        mf.exiftool(tif, "-EXIF:Make=Aerivo",
                    *mf.exif_args(model=MODEL, date="2024:05:17 11:15:00", gps=(47.3701, 8.5355), size=None),
                    "-XMP<=" + xp)
        manifest["shoot"].append({"file": "survey.tif", "width": 2400, "height": 1600, "rating": 2})
        manifest["shoot"].append(dng(shoot, tmp, "aerial.dng", (1800, 1200), "2024:05:17 11:20:30",
                                     47.3695, 8.5349, 84.2, 4))

        # 500 photos as hard links to the three sources.
        src_paths = [os.path.join(sources, s[0]) for s in MANY_SOURCES]
        kept = os.path.join(out, "many-sources")
        os.makedirs(kept, exist_ok=True)
        for p in src_paths:
            shutil.copy2(p, os.path.join(kept, os.path.basename(p)))
        for i in range(MANY_COUNT):
            os.link(os.path.join(kept, os.path.basename(src_paths[i % len(src_paths)])),
                    os.path.join(many, "frame%03d.jpg" % (i + 1)))

        manifest["home"] = make_home(home, shoot)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    return manifest


def make_home(home, shoot):
    """A HOME for the navigator: folders with photos, an empty one, a hidden one."""
    tree = {
        "Drone/Harbour 2024-05": ["img1.jpg", "img2.jpg", "img3.jpg", "img4.jpg"],
        "Drone/Ridge survey": ["img5.jpg", "img6.jpg"],
        "Drone/Ridge survey/Selects": ["img7.jpg"],
        "Drone/Empty shoot": [],
        "Documents": [],
        ".cache/thumbs": ["img8.jpg"],
    }
    for folder, names in tree.items():
        d = os.path.join(home, folder)
        os.makedirs(d, exist_ok=True)
        for n in names:
            os.link(os.path.join(shoot, n), os.path.join(d, n))
    with open(os.path.join(home, "Documents", "notes.txt"), "w") as f:
        f.write("not a photo\n")
    return {k: len(v) for k, v in tree.items()}


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    make(sys.argv[1])
