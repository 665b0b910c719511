#!/usr/bin/env python3
"""Makes the sample photo the walkthrough opens: a drone's oblique view of a
riverside park whose open-air stage, the Riverstage, sits at the marked point
(44 % across, 78.5 % down the frame).

The picture is ray-cast here, pixel by pixel, with the Python standard library
only: every pixel's ray meets the ground plane through the same pinhole camera
the application uses, so the scene's positions are real positions and every
place of the scene data lands on what is drawn for it. The pose is solved so
that LANDMARK projects exactly onto the marked pixel. ImageMagick encodes the
raw pixels as JPEG; ExifTool writes the camera's EXIF and the drone's XMP
packet (written by hand, as the firmware writes it).

Deterministic: a fixed seed, and no clock or locale in the output.

usage: make_sample.py [--out DIR] [--data FILE] [--ts FILE] [--preview SCALE] [--jobs N]
  --out DIR       where riverstage.jpg goes (default: ../onboarding-sample)
  --data FILE     the scene data: landmark, marked point, pose and the places
                  around it, with where each shows in the photo
                  (default: scene.json beside this script)
  --ts FILE       the same data for the interface's tests and fakes
                  (default: ui/src/testing/sampleScene.ts)
  --preview SCALE draws a smaller picture (e.g. 0.25) to DIR/preview.png only
  --jobs N        processes drawing rows (default: up to 3)
"""
import argparse
import json
import math
import multiprocessing
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PHOTO_NAME = "riverstage.jpg"

# ---------------------------------------------------------------- the design

# The landmark the walkthrough names: the centre of the stage's canopy.
LANDMARK = {"name": "Riverstage", "lat": -31.962274, "lon": 115.873916}
# Where it shows, as fractions of the frame's width and height.
MARK = (0.44, 0.785)

WIDTH, HEIGHT = 4000, 3000
# A camera of the application's camera list: 1/1.3" sensor, 9.6 x 7.2 mm, 6.7 mm lens.
CAMERA_MODEL = "FC8482"
SENSOR_MM = (9.6, 7.2)
FOCAL_MM = 6.7
FOCAL_35MM = 24

# The drone's pose; its position follows from the landmark.
ALTITUDE_REL = 68.4      # metres above the take-off point
TAKEOFF_ASL = 6.21       # the take-off point's height above sea level
GIMBAL_YAW = -145.7      # degrees, as the firmware writes them (-180..180)
GIMBAL_PITCH = -33.6
FLIGHT_PITCH, FLIGHT_ROLL = -1.6, 0.8
CAPTURE_TIME = "2025:03:14 15:10:42"
TIME_OFFSET = "+08:00"

# The afternoon sun (azimuth, elevation in degrees) for shadows and shading.
SUN = (300.0, 41.0)
SEED = 20250314
JPEG_QUALITY = 88

# The scene's places: where the fake places service finds them.
ADDRESSES = {
    "Riverstage": "Foreshore Walk, Bankside",
    "Riverside Primary School": "12 Wattle Street, Bankside",
    "Wattle Street Grocer": "3 Wattle Street, Bankside",
    "Kingfisher Café": "Foreshore Walk, Bankside",
    "Foreshore Playground": "Foreshore Walk, Bankside",
    "Bankside Ferry Wharf": "Jetty Road, Bankside",
    "Eastbank Oval": "Oval Terrace, Eastbank",
    "Bankside General Hospital": "40 Esplanade, Eastbank",
    "Esplanade Station": "Esplanade, Eastbank",
    "Harbourview Shopping Centre": "88 Esplanade, Eastbank",
}

# Metres per degree of latitude in the camera model's local frame.
M_PER_DEG = 111320.0


# ------------------------------------------------------------- camera model

def wrap180(a):
    return ((a % 360.0) + 540.0) % 360.0 - 180.0


def focal_px(width=WIDTH, height=HEIGHT):
    hfov = 2 * math.atan(SENSOR_MM[0] / (2 * FOCAL_MM))
    vfov = 2 * math.atan(SENSOR_MM[1] / (2 * FOCAL_MM))
    return width / 2 / math.tan(hfov / 2), height / 2 / math.tan(vfov / 2)


def axes(yaw_deg, pitch_deg):
    """Forward, right and up of the camera in east-north-up."""
    y, p = math.radians(yaw_deg), math.radians(pitch_deg)
    fwd = (math.sin(y) * math.cos(p), math.cos(y) * math.cos(p), math.sin(p))
    right = (math.cos(y), -math.sin(y), 0.0)
    up = (-math.sin(y) * math.sin(p), -math.cos(y) * math.sin(p), math.cos(p))
    return fwd, right, up


def project(cam, lat, lon):
    """The pixel of a ground position (the application's pinhole model)."""
    east = wrap180(lon - cam["lon"]) * M_PER_DEG * math.cos(math.radians(cam["lat"]))
    north = (lat - cam["lat"]) * M_PER_DEG
    v = (east, north, -cam["altitude"])
    fwd, right, up = axes(cam["yaw"], cam["pitch"])
    dot = lambda a, b: a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    z = dot(fwd, v)
    fx, fy = focal_px(cam["width"], cam["height"])
    return cam["width"] / 2 + dot(right, v) / z * fx, cam["height"] / 2 - dot(up, v) / z * fy


def unproject(cam, x, y):
    """The ground position under a pixel."""
    fx, fy = focal_px(cam["width"], cam["height"])
    dx, dy = (x - cam["width"] / 2) / fx, (cam["height"] / 2 - y) / fy
    fwd, right, up = axes(cam["yaw"], cam["pitch"])
    k = [right[i] * dx + up[i] * dy + fwd[i] for i in range(3)]
    t = cam["altitude"] / -k[2]
    lat = cam["lat"] + t * k[1] / M_PER_DEG
    lon = wrap180(cam["lon"] + t * k[0] / (M_PER_DEG * math.cos(math.radians(cam["lat"]))))
    return lat, lon


def ground_offset(u, v):
    """East and north metres from the camera to the ground seen at pixel (u, v)."""
    fx, fy = focal_px()
    dx, dy = (u - WIDTH / 2) / fx, (HEIGHT / 2 - v) / fy
    fwd, right, up = axes(GIMBAL_YAW, GIMBAL_PITCH)
    k = [right[i] * dx + up[i] * dy + fwd[i] for i in range(3)]
    t = ALTITUDE_REL / -k[2]
    return t * k[0], t * k[1]


def solve_camera():
    """The drone's position that puts LANDMARK on the marked pixel, to the
    precision the drone's XMP writes (7 decimals, about a centimetre)."""
    east, north = ground_offset(MARK[0] * WIDTH, MARK[1] * HEIGHT)
    lat = LANDMARK["lat"] - north / M_PER_DEG
    lon = LANDMARK["lon"] - east / (M_PER_DEG * math.cos(math.radians(lat)))
    return round(lat, 7), round(lon, 7)


# ------------------------------------------------------- the scene's frame
#
# The scene is laid out in metres in a frame turned with the camera: `a` to
# the right of the view, `d` away from it along the ground, the landmark at
# (0, 0). A ray meets the ground plane at a constant `d` along each image row.

def scene_frame():
    east, north = ground_offset(MARK[0] * WIDTH, MARK[1] * HEIGHT)
    y = math.radians(GIMBAL_YAW)
    # camera-to-landmark in (a, d)
    a = east * math.cos(y) - north * math.sin(y)
    d = east * math.sin(y) + north * math.cos(y)
    return a, d


def to_latlon(cam, a, d):
    """The position of scene point (a, d)."""
    la, ld = scene_frame()
    ar, dr = a + la, d + ld
    y = math.radians(GIMBAL_YAW)
    east = ar * math.cos(y) + dr * math.sin(y)
    north = -ar * math.sin(y) + dr * math.cos(y)
    lat = cam["lat"] + north / M_PER_DEG
    lon = cam["lon"] + east / (M_PER_DEG * math.cos(math.radians(cam["lat"])))
    return lat, lon


def scene_dir(bearing_deg):
    """A compass direction as a unit vector of the scene frame."""
    b, y = math.radians(bearing_deg), math.radians(GIMBAL_YAW)
    e, n = math.sin(b), math.cos(b)
    return e * math.cos(y) - n * math.sin(y), e * math.sin(y) + n * math.cos(y)


SUN_DIR = scene_dir(SUN[0])                      # towards the sun, on the ground
SHADOW = (-SUN_DIR[0] / math.tan(math.radians(SUN[1])), -SUN_DIR[1] / math.tan(math.radians(SUN[1])))


# ------------------------------------------------------------------ noise

class Noise:
    """Seeded value noise on a 256 x 256 tile, smoothly interpolated."""

    def __init__(self, rng):
        self.v = [rng.random() for _ in range(256 * 256)]

    def at(self, x, y):
        xf, yf = math.floor(x), math.floor(y)
        fx, fy = x - xf, y - yf
        fx = fx * fx * (3 - 2 * fx)
        fy = fy * fy * (3 - 2 * fy)
        xi, yi = int(xf) & 255, (int(yf) & 255) << 8
        x1, y1 = (xi + 1) & 255, ((int(yf) + 1) & 255) << 8
        v = self.v
        top = v[yi + xi] + (v[yi + x1] - v[yi + xi]) * fx
        bot = v[y1 + xi] + (v[y1 + x1] - v[y1 + xi]) * fx
        return top + (bot - top) * fy


def lod(footprint, scale):
    """How much of a texture of this scale survives a pixel of this footprint."""
    r = footprint / scale
    return 1.0 if r < 0.3 else 0.0 if r > 1.0 else (1.0 - r) / 0.7


def mix(c1, c2, t):
    return (c1[0] + (c2[0] - c1[0]) * t, c1[1] + (c2[1] - c1[1]) * t, c1[2] + (c2[2] - c1[2]) * t)


def shade(c, f):
    return (c[0] * f, c[1] * f, c[2] * f)


def cover(s, w):
    """Anti-aliased coverage of a signed distance s (negative inside) at footprint w."""
    t = 0.5 - s / w
    return 0.0 if t <= 0 else 1.0 if t >= 1 else t


# --------------------------------------------------------------- the shapes
#
# Every shape answers the span of `a` it may touch on the row at `d`, and its
# signed distance with the gradient's direction, for coverage at any footprint.

class Circle:
    def __init__(self, a, d, r):
        self.a, self.d, self.r = a, d, r
        self.dmin, self.dmax = d - r, d + r

    def span(self, d):
        h = self.r * self.r - (d - self.d) ** 2
        if h < 0:
            return self.a - 0.5, self.a + 0.5
        w = math.sqrt(h)
        return self.a - w, self.a + w

    def sd(self, a, d):
        da, dd = a - self.a, d - self.d
        r = math.hypot(da, dd) or 1e-9
        return r - self.r, da / r, dd / r


class Rect:
    """A rectangle turned by `angle` degrees, half sizes hu (along) and hv (across)."""

    def __init__(self, a, d, hu, hv, angle):
        self.a, self.d, self.hu, self.hv = a, d, hu, hv
        t = math.radians(angle)
        self.c, self.s = math.cos(t), math.sin(t)
        ea = abs(hu * self.c) + abs(hv * self.s)
        ed = abs(hu * self.s) + abs(hv * self.c)
        self.amin, self.amax, self.dmin, self.dmax = a - ea, a + ea, d - ed, d + ed

    def local(self, a, d):
        da, dd = a - self.a, d - self.d
        return da * self.c + dd * self.s, -da * self.s + dd * self.c

    def span(self, d):
        return self.amin, self.amax

    def sd(self, a, d):
        u, v = self.local(a, d)
        qu, qv = abs(u) - self.hu, abs(v) - self.hv
        if qu > qv:
            gu, gv = (1.0 if u > 0 else -1.0), 0.0
        else:
            gu, gv = 0.0, (1.0 if v > 0 else -1.0)
        if qu > 0 and qv > 0:
            s = math.hypot(qu, qv)
        else:
            s = max(qu, qv)
        return s, gu * self.c - gv * self.s, gu * self.s + gv * self.c


class Capsule:
    """A stroke of half width w along the segment p0-p1."""

    def __init__(self, p0, p1, w):
        self.p0, self.p1, self.w = p0, p1, w
        self.dmin, self.dmax = min(p0[1], p1[1]) - w, max(p0[1], p1[1]) + w
        self.ba, self.bd = p1[0] - p0[0], p1[1] - p0[1]
        self.len2 = self.ba * self.ba + self.bd * self.bd or 1e-9
        self.length = math.sqrt(self.len2)

    def span(self, d):
        (a0, d0), (a1, d1) = self.p0, self.p1
        lo, hi = max(d - self.w, min(d0, d1)), min(d + self.w, max(d0, d1))
        if abs(d1 - d0) < 1e-9:
            return min(a0, a1) - self.w, max(a0, a1) + self.w
        if lo > hi:
            lo = hi = d0 if abs(d - d0) < abs(d - d1) else d1
        ta, tb = (lo - d0) / (d1 - d0), (hi - d0) / (d1 - d0)
        aa, ab = a0 + (a1 - a0) * ta, a0 + (a1 - a0) * tb
        return min(aa, ab) - self.w, max(aa, ab) + self.w

    def along(self, a, d):
        """(distance along, signed distance across) in metres."""
        pa, pd = a - self.p0[0], d - self.p0[1]
        t = (pa * self.ba + pd * self.bd) / self.len2
        return t * self.length, (pd * self.ba - pa * self.bd) / self.length, t

    def sd(self, a, d):
        pa, pd = a - self.p0[0], d - self.p0[1]
        t = (pa * self.ba + pd * self.bd) / self.len2
        t = 0.0 if t < 0 else 1.0 if t > 1 else t
        qa, qd = pa - self.ba * t, pd - self.bd * t
        r = math.hypot(qa, qd) or 1e-9
        return r - self.w, qa / r, qd / r


class Union:
    """Several geometries as one: the nearest of them decides."""

    def __init__(self, parts):
        self.parts = parts
        self.dmin, self.dmax = min(p.dmin for p in parts), max(p.dmax for p in parts)

    def span(self, d):
        spans = [p.span(d) for p in self.parts if p.dmin - 1 <= d <= p.dmax + 1] or [self.parts[0].span(d)]
        return min(s[0] for s in spans), max(s[1] for s in spans)

    def sd(self, a, d):
        return min((p.sd(a, d) for p in self.parts), key=lambda r: r[0])


class Shape:
    """A drawn thing: a geometry, how it paints, and its layer."""

    def __init__(self, geom, paint, layer):
        self.g, self.paint, self.layer = geom, paint, layer
        self.dmin, self.dmax = geom.dmin, geom.dmax


# ------------------------------------------------------------------ colours

GRASS = (102, 122, 66)
GRASS_DRY = (138, 140, 84)
LAWN = (90, 132, 62)
SAND = (190, 176, 142)
ROCK = (126, 120, 110)
WATER = (40, 70, 80)
WATER_SHALLOW = (96, 110, 92)
SKY = (176, 196, 212)
HAZE = (192, 202, 212)
ASPHALT = (74, 76, 80)
CONCRETE = (186, 182, 172)
PAVING = (168, 158, 144)
ROOF_COLOURS = [(158, 84, 60), (146, 92, 72), (110, 114, 120), (84, 88, 96), (188, 190, 186), (122, 70, 58),
                (96, 104, 100), (170, 112, 84)]
CITY_ROOFS = [(150, 150, 148), (128, 130, 132), (170, 168, 162), (110, 112, 116), (190, 188, 182), (140, 120, 104)]
CAR_COLOURS = [(232, 232, 228), (30, 32, 36), (150, 154, 160), (160, 32, 30), (40, 70, 130), (210, 210, 206),
               (90, 92, 96)]
TREE_COLOURS = [(52, 84, 40), (62, 92, 44), (70, 96, 52), (46, 74, 44), (84, 104, 56)]


# ------------------------------------------------------------ the landscape

def near_bank(a):
    """Where the river's near bank runs: its `d` at `a`, and the slope."""
    d = 50 + 0.16 * a + 0.0009 * max(a, 0) ** 2 + 6 * math.sin(a / 55 + 0.5)
    s = 0.16 + 0.0018 * max(a, 0) + 6 / 55 * math.cos(a / 55 + 0.5)
    return d, s


def polyline_a(points, d):
    """The `a` where a polyline crosses the row at `d`."""
    for (a0, d0), (a1, d1) in zip(points, points[1:]):
        if min(d0, d1) <= d <= max(d0, d1) and d0 != d1:
            return a0 + (a1 - a0) * (d - d0) / (d1 - d0)
    return points[0][0]


def far_bank(a):
    d, s = near_bank(a)
    return d + 118 + 14 * math.sin(a / 130 + 1.3), s + 14 / 130 * math.cos(a / 130 + 1.3)


class World:
    def __init__(self):
        rng = random.Random(SEED)
        self.n1 = Noise(rng)
        self.n2 = Noise(rng)
        self.n3 = Noise(rng)
        self.shapes = []
        self.build(rng)
        self.shapes.sort(key=lambda s: s.layer)

    # -- adding things

    def add(self, geom, paint, layer):
        self.shapes.append(Shape(geom, paint, layer))

    def flat(self, geom, colour, layer=1, grain=0.06):
        n = self.n3

        def paint(a, d, base, fp):
            f = 1 + grain * (n.at(a * 0.9, d * 0.9) - 0.5) * lod(fp, 1.2)
            return shade(colour, f)
        self.add(geom, paint, layer)

    def shadow(self, geom, height, strength=0.52, layer=3):
        sa, sd = SHADOW[0] * height, SHADOW[1] * height
        g = geom.__class__.__new__(geom.__class__)
        g.__dict__.update(geom.__dict__)
        if isinstance(g, Circle):
            g.a, g.d = g.a + sa, g.d + sd
            g.dmin, g.dmax = g.d - g.r, g.d + g.r
        elif isinstance(g, Rect):
            g.a, g.d = g.a + sa, g.d + sd
            g.amin, g.amax, g.dmin, g.dmax = g.amin + sa, g.amax + sa, g.dmin + sd, g.dmax + sd
        # A box's shadow runs from its foot to the shadow of its top.
        if height > 2 and isinstance(geom, Rect):
            parts = [g]
            steps = max(2, int(math.hypot(sa, sd) / max(1.0, min(geom.hu, geom.hv))) + 1)
            for i in range(1, steps):
                h = geom.__class__.__new__(geom.__class__)
                h.__dict__.update(g.__dict__)
                k = i / steps
                h.a, h.d = geom.a + sa * k, geom.d + sd * k
                h.amin, h.amax = geom.amin + sa * k, geom.amax + sa * k
                h.dmin, h.dmax = geom.dmin + sd * k, geom.dmax + sd * k
                parts.append(h)
            g = Union(parts)
        self.add(g, lambda a, d, base, fp: shade(base, strength), layer)

    def road(self, points, half_width, lines=True, colour=ASPHALT):
        n = self.n3
        for p0, p1 in zip(points, points[1:]):
            cap = Capsule(p0, p1, half_width)

            def paint(a, d, base, fp, cap=cap):
                s, across, _ = cap.along(a, d)
                c = shade(colour, 1 + 0.08 * (n.at(a * 0.7, d * 0.7) - 0.5) * lod(fp, 1.0))
                if lines:
                    # kerbs, and a dashed centre line
                    edge = cover(half_width - 0.35 - abs(across), fp * 0.7)
                    c = mix(c, (200, 198, 190), edge)
                    if (s % 9.0) < 4.5:
                        c = mix(c, (226, 222, 206), cover(abs(across) - 0.09, fp * 0.7) * 0.85)
                return c
            self.add(cap, paint, 1)

    def tree(self, rng, a, d, r):
        colour = rng.choice(TREE_COLOURS)
        height = r * rng.uniform(1.5, 2.4)
        self.shadow(Circle(a, d, r * 0.95), height * 0.8, 0.5, layer=3)
        n = self.n2
        phase = rng.uniform(0, 100)
        sa, sd = SUN_DIR

        def paint(a2, d2, base, fp, a=a, d=d, r=r):
            da, dd = (a2 - a) / r, (d2 - d) / r
            lit = 0.8 + 0.32 * (da * sa + dd * sd) - 0.26 * (da * da + dd * dd)
            clump = n.at(a2 * 0.9 + phase, d2 * 0.9) * lod(fp, 1.0)
            return shade(colour, lit * (0.82 + 0.36 * clump))
        # A ragged crown: the circle's edge moved by noise.
        geom = Circle(a, d, r)
        base_sd = geom.sd

        def ragged(a2, d2):
            s, ga, gd = base_sd(a2, d2)
            return s + 0.28 * r * (n.at(a2 * 0.6 + phase, d2 * 0.6 - phase) - 0.5), ga, gd
        geom.sd = ragged
        geom.r *= 1.15
        geom.dmin, geom.dmax = d - geom.r, d + geom.r
        self.add(geom, paint, 6)

    def house(self, rng, a, d, hu, hv, angle, colour=None, hip=None, height=5.0):
        colour = colour or rng.choice(ROOF_COLOURS)
        hip = rng.random() < 0.5 if hip is None else hip
        rect = Rect(a, d, hu, hv, angle)
        self.shadow(Rect(a, d, hu, hv, angle), height, 0.55)
        sa, sd = SUN_DIR
        n = self.n3
        c, s = rect.c, rect.s

        def paint(a2, d2, base, fp):
            u, v = rect.local(a2, d2)
            # which face of the roof: the long sides, and the ends of a hip roof
            if hip and abs(u) - (hu - hv) > abs(v):
                nu, nv = (1.0 if u > 0 else -1.0), 0.0
            else:
                nu, nv = 0.0, (1.0 if v > 0 else -1.0)
            na, nd = nu * c - nv * s, nu * s + nv * c
            lit = 0.9 + 0.28 * (na * sa + nd * sd)
            ridge = abs(abs(v) - (abs(u) - (hu - hv) if hip and abs(u) > hu - hv else 0)) if hip else abs(v)
            col = shade(colour, lit * (1 + 0.05 * (n.at(a2 * 2, d2 * 2) - 0.5) * lod(fp, 0.5)))
            return mix(col, shade(colour, 0.7), cover(ridge - 0.12, fp) * 0.5)
        self.add(rect, paint, 5)

    def car(self, rng, a, d, angle):
        colour = rng.choice(CAR_COLOURS)
        body = Rect(a, d, 2.2, 0.9, angle)
        self.shadow(Rect(a, d, 2.2, 0.9, angle), 1.4, 0.5)

        def paint(a2, d2, base, fp):
            u, v = body.local(a2, d2)
            glass = abs(u) < 1.1 and abs(v) < 0.72
            return shade(colour, 0.5) if glass and u > 0.2 else colour
        self.add(body, paint, 5)

    # -- the scene

    def build(self, rng):
        self.places = []

        # The stage: a tensile canopy of five sails around a mast, over a deck.
        self.flat(Rect(0, 0, 13, 8, 8), (120, 116, 110), layer=1)
        canopy = Circle(0, 0, 15.5)
        sa, sd = SUN_DIR
        sails = 5

        def canopy_sd(a, d):
            r = math.hypot(a, d) or 1e-9
            th = math.atan2(d, a)
            edge = 15.5 * (0.8 + 0.2 * abs(math.cos(sails / 2 * (th - 0.3))))
            return r - edge, a / r, d / r
        canopy.sd = canopy_sd
        oa, od = SHADOW[0] * 8.5, SHADOW[1] * 8.5
        sh = Circle(oa, od, 15.5)
        sh.sd = lambda a, d: canopy_sd(a - oa, d - od)
        self.add(sh, lambda a, d, base, fp: shade(base, 0.55), 3)

        def canopy_paint(a, d, base, fp):
            r = math.hypot(a, d) or 1e-9
            th = math.atan2(d, a)
            k = sails / 2 * (th - 0.3)
            # each sail rises to the mast and sags between its corners
            seam = abs(math.sin(k))
            slope = 0.86 + 0.16 * ((a * sa + d * sd) / r) * (1 - r / 16)
            ridge = 0.94 + 0.08 * seam
            col = shade((238, 238, 232), slope * ridge)
            col = mix(col, (188, 188, 184), cover(abs(math.cos(k)) * r - 0.15, fp) * 0.6)
            return mix(col, (92, 92, 96), cover(r - 0.7, fp))
        self.add(canopy, canopy_paint, 7)

        # The lawn in front of the stage: mown stripes (drawn in the ground), picnic rugs.
        for _ in range(14):
            a, d = rng.uniform(-40, -6), rng.uniform(-30, 6)
            if math.hypot(a, d) < 18:
                continue
            self.flat(Rect(a, d, rng.uniform(0.7, 1.0), rng.uniform(0.5, 0.8), rng.uniform(0, 180)),
                      rng.choice([(178, 70, 60), (70, 104, 160), (206, 180, 90), (220, 218, 210), (96, 150, 140)]),
                      layer=2, grain=0.02)

        # People on the lawn and along the path.
        for _ in range(34):
            a, d = rng.uniform(-45, 10), rng.uniform(-28, 44)
            if math.hypot(a, d) < 17 or math.hypot(a + 48, d - 4) < 10:
                continue
            self.shadow(Circle(a, d, 0.28), 1.7, 0.5, layer=3)
            self.flat(Circle(a, d, 0.3), rng.choice([(226, 224, 216), (40, 44, 52), (180, 60, 54), (64, 96, 150),
                                                     (210, 170, 80)]), layer=5, grain=0.0)

        # The riverside path and the promenade along the bank.
        path = [(a, near_bank(a)[0] - 9) for a in range(-260, 161, 20)]
        self.road(path, 1.6, lines=False, colour=CONCRETE)
        # A path from the road to the stage.
        self.road([(62, -22), (36, -8), (16, -2)], 1.2, lines=False, colour=CONCRETE)

        # The road on the right and the street of houses beyond it.
        road1 = [(58, -80), (52, -20), (56, 20), (72, 60), (100, 92), (150, 126), (220, 170)]
        self.road(road1, 3.6)
        for i in range(-8, 16):
            d = -60 + i * 6.5
            if -40 < d < 16 and rng.random() < 0.6:
                self.car(rng, polyline_a(road1, d) - 2.0, d, 90 + rng.uniform(-2, 2))
        # Houses in lots to the right of the road, and along a side street.
        self.road([(56, 10), (220, 24)], 3.0)
        self.road([(68, 56), (240, 76)], 3.0)
        for row_d, row_a0, side in ((-12, 72, 1), (28, 80, 1), (40, 84, -1), (84, 100, -1)):
            for k in range(7):
                a = row_a0 + k * 21 + rng.uniform(-1.5, 1.5)
                d = row_d + 0.085 * (a - 56) + side * rng.uniform(-1, 1)
                ang = 5 + rng.uniform(-4, 4)
                if d > near_bank(a)[0] - 16 or math.hypot(a - 90, d - 48) < 26 or math.hypot(a - 72, d - 30) < 16:
                    continue
                self.house(rng, a, d, rng.uniform(7, 9.5), rng.uniform(5, 6.5), ang)
                if rng.random() < 0.35:
                    self.flat(Rect(a + 2, d + side * 10.5, 3.5, 2.0, ang), (72, 168, 196), layer=2, grain=0.1)
                self.flat(Rect(a - 8.5, d - side * 8, 1.6, 5, ang), PAVING, layer=1)
                for _ in range(rng.randint(1, 3)):
                    self.tree(rng, a + rng.uniform(-10, 10), d + side * rng.uniform(8, 13), rng.uniform(2.2, 3.8))
        self.places.append(("Riverside Primary School", "schools", ["school", "primary_school"], 85, 45))
        self.house(rng, 88, 45, 14, 6, 8, colour=(164, 108, 82), hip=True, height=7)
        self.house(rng, 101, 58, 5, 12, 8, colour=(164, 108, 82), hip=True, height=7)
        self.flat(Rect(80, 60, 9, 6, 8), (176, 80, 62), layer=1)
        self.house(rng, 72, 30, 8, 5.5, 8, colour=(196, 196, 190), hip=False, height=4.5)
        self.flat(Rect(72, 22, 8, 2.2, 8), PAVING, layer=1)
        self.places.append(("Wattle Street Grocer", "shopping", ["supermarket"], 72, 30))

        # The café by the path, the playground and the ferry wharf.
        self.house(rng, -30, 30, 7, 5, -12, colour=(84, 88, 96), hip=False, height=4)
        self.flat(Rect(-30, 21, 8, 3, -12), PAVING, layer=1)
        for k in range(5):
            self.flat(Circle(-35 + k * 2.6, 20.5, 0.9), (238, 236, 228), layer=5)
        self.places.append(("Kingfisher Café", "lifestyle", ["cafe", "restaurant"], -30, 30))
        self.flat(Circle(-48, 4, 9), (150, 112, 84), layer=1, grain=0.2)
        for col, (a, d, hu, hv, ang) in zip([(214, 70, 52), (240, 196, 60), (60, 120, 200), (214, 70, 52)],
                                            [(-50, 6, 3, 0.8, 30), (-44, 0, 1.6, 1.6, 0), (-53, -1, 2.2, 0.6, -20),
                                             (-45, 9, 0.8, 2.4, 10)]):
            r = Rect(a, d, hu, hv, ang)
            self.shadow(Rect(a, d, hu, hv, ang), 2.2, 0.55)
            self.flat(r, col, layer=5)
        self.places.append(("Foreshore Playground", "parks", ["playground", "park"], -48, 4))
        jetty_a = -70
        jd = near_bank(jetty_a)[0]
        self.flat(Rect(jetty_a, jd + 16, 1.6, 18, 0), (150, 128, 100), layer=5)
        self.flat(Rect(jetty_a, jd + 32, 7, 3, 0), (150, 128, 100), layer=5)
        self.house(rng, jetty_a, jd + 32, 4, 2, 0, colour=(214, 212, 204), hip=False, height=3)
        self.places.append(("Bankside Ferry Wharf", "transport", ["ferry_terminal"], jetty_a, jd + 32))
        # Boats on the river.
        for a, d, ang, ln in ((-20, 120, 20, 7), (60, 150, -10, 11), (-140, 90, 70, 5)):
            hull = Rect(a, d, ln / 2, ln / 6, ang)
            self.shadow(Rect(a, d, ln / 2, ln / 6, ang), 0.8, 0.6)
            self.flat(hull, (240, 240, 236), layer=5, grain=0.02)
            self.flat(Capsule((a - math.cos(math.radians(ang)) * ln * 2, d - math.sin(math.radians(ang)) * ln * 2),
                              (a - math.cos(math.radians(ang)) * ln * 0.55, d - math.sin(math.radians(ang)) * ln * 0.55),
                              ln / 9), (150, 170, 176), layer=2, grain=0.1)

        # Trees: along the path, round the lawn, and in clumps.
        for a in range(-250, 150, 14):
            if abs(a - jetty_a) < 6:
                continue
            d = near_bank(a)[0] - 14 + rng.uniform(-2, 2)
            self.tree(rng, a + rng.uniform(-3, 3), d, rng.uniform(3.5, 5.5))
        for _ in range(60):
            a, d = rng.uniform(-260, 40), rng.uniform(-60, 60)
            if d > near_bank(a)[0] - 17 or math.hypot(a, d) < 22 or (a > -58 and d < 10 and a < 10) \
                    or math.hypot(a + 48, d - 4) < 12 or math.hypot(a + 30, d - 28) < 10:
                continue
            self.tree(rng, a, d, rng.uniform(3, 6.5))
        for a, d, r in ((22, 18, 6), (28, 8, 5), (-14, 28, 6.5), (20, -26, 4.5), (38, -40, 5)):
            self.tree(rng, a, d, r)

        # The far bank: a foreshore park, a drive, and the city behind.
        for a in range(-700, 701, 60):
            fd = far_bank(a)[0]
            for k in range(2):
                self.tree(rng, a + rng.uniform(-20, 20), fd + 12 + k * 9 + rng.uniform(-3, 3), rng.uniform(4, 7))
        self.road([(a, far_bank(a)[0] + 34) for a in range(-700, 701, 70)], 5)
        oval_a = -140
        oval_d = far_bank(oval_a)[0] + 90
        self.flat(Circle(oval_a, oval_d, 62), (102, 146, 64), layer=1)
        self.flat(Rect(oval_a, oval_d, 10, 1.5, 0), (190, 170, 130), layer=2)
        self.places.append(("Eastbank Oval", "parks", ["park", "sports_complex"], oval_a, oval_d))
        city_d0 = far_bank(0)[0] + 44
        angle = 9
        c, s = math.cos(math.radians(angle)), math.sin(math.radians(angle))
        landmarks = {(1, 2): ("Bankside General Hospital", "hospitals", ["hospital"]),
                     (-2, 3): ("Esplanade Station", "transport", ["train_station"]),
                     (3, 3): ("Harbourview Shopping Centre", "shopping", ["shopping_mall"])}
        for bi in range(-9, 10):
            for bj in range(0, 9):
                ba, bd = bi * 78, city_d0 + 30 + bj * 70
                ba, bd = ba * c - (bd - city_d0) * s, city_d0 + ba * s + (bd - city_d0) * c
                if bd < far_bank(ba)[0] + 48 or math.hypot(ba - oval_a, bd - oval_d) < 80:
                    continue
                if (bi, bj) in landmarks:
                    name, cat, types = landmarks[(bi, bj)]
                    self.places.append((name, cat, types, ba, bd))
                    colour = (210, 208, 200) if cat == "hospitals" else (160, 164, 166)
                    self.house(rng, ba, bd, 30, 22, angle, colour=colour, hip=False, height=18)
                    if cat == "hospitals":
                        self.flat(Circle(ba + 12, bd, 6), (70, 74, 80), layer=6)
                        self.flat(Rect(ba + 12, bd, 3, 0.5, angle + 90), (236, 236, 230), layer=7)
                    continue
                if rng.random() < 0.12:
                    for _ in range(6):
                        self.tree(rng, ba + rng.uniform(-28, 28), bd + rng.uniform(-24, 24), rng.uniform(4, 7))
                    continue
                for qa in (-18, 18):
                    for qd in (-16, 16):
                        if rng.random() < 0.15:
                            continue
                        h = rng.choice([6, 9, 12, 20, 35])
                        self.house(rng, ba + qa + rng.uniform(-3, 3), bd + qd + rng.uniform(-3, 3),
                                   rng.uniform(8, 16), rng.uniform(6, 13), angle, colour=rng.choice(CITY_ROOFS),
                                   hip=rng.random() < 0.2, height=h)
                for _ in range(rng.randint(0, 3)):
                    self.tree(rng, ba + rng.uniform(-36, 36), bd + rng.uniform(-33, 33), rng.uniform(3.5, 6))
        for bi in range(-9, 11):
            a0 = bi * 78 - 39
            self.road([(a0 * c - 0 * s, city_d0 + a0 * s), (a0 * c - 700 * s, city_d0 + a0 * s + 700 * c)], 3.0,
                      lines=False, colour=(96, 98, 100))
        for bj in range(0, 10):
            dd = 30 + bj * 70 - 35
            self.road([(-800 * c - dd * s, city_d0 - 800 * s + dd * c), (800 * c - dd * s, city_d0 + 800 * s + dd * c)],
                      3.0, lines=False, colour=(96, 98, 100))
        self.places.insert(0, (LANDMARK["name"], "landmarks", ["tourist_attraction", "point_of_interest"], 0, 0))

    # -- the ground under the shapes

    def ground(self, a, d, fp, depression):
        n1, n2, n3 = self.n1, self.n2, self.n3
        nb, nbs = near_bank(a)
        fb, fbs = far_bank(a)
        s_near = (d - nb) / math.sqrt(1 + nbs * nbs)      # > 0 on the river
        s_far = (fb - d) / math.sqrt(1 + fbs * fbs)       # > 0 on the river
        if s_near > 0 and s_far > 0:
            s = min(s_near, s_far)
            # the sky's reflection grows towards grazing angles
            f = 0.03 + 0.97 * (1 - math.sin(depression)) ** 5
            ripple = (n2.at(a * 0.25, d * 1.1) - 0.5) * lod(fp, 1.5) + 0.5 * (n1.at(a * 0.04, d * 0.12) - 0.5)
            c = mix(WATER, SKY, min(1.0, f * 1.7 + 0.12 * ripple))
            c = shade(c, 1 + 0.1 * ripple)
            shallow = max(0.0, 1 - s / 5)
            return mix(c, WATER_SHALLOW, shallow * 0.6)
        s = s_near if s_near <= 0 else s_far             # on land: minus the distance to the water
        if s > -1.6:
            rocks = n3.at(a * 1.6, d * 1.6)
            return shade(ROCK, 0.8 + 0.5 * rocks * lod(fp, 0.4) + 0.2 * (1 - lod(fp, 0.4)))
        if s > -4.5:
            return shade(SAND, 0.92 + 0.16 * n3.at(a * 1.3, d * 1.3) * lod(fp, 0.5))
        patch = n1.at(a * 0.05, d * 0.05)
        if s_near > 0 and d > fb + 42:
            c = mix((150, 146, 134), (112, 122, 92), max(0.0, min(1.0, patch * 2 - 0.6)))
            return shade(c, 1 + 0.1 * (n3.at(a * 0.8, d * 0.8) - 0.5) * lod(fp, 1.0))
        grain = (n3.at(a * 1.7, d * 1.7) - 0.5) * lod(fp, 0.4) + 0.6 * (n2.at(a * 0.4, d * 0.4) - 0.5) * lod(fp, 2)
        if s_near <= 0 and a < 44 + d * 0.1 and d > -90:
            # the park's mown lawn: stripes along the river
            stripe = math.sin((d - 0.16 * a) * math.pi / 4.5)
            c = mix(LAWN, GRASS_DRY, max(0.0, patch - 0.45) * 0.9)
            c = mix(c, (70, 110, 50), max(0.0, 0.35 - patch) * 1.2)
            return shade(c, 1 + 0.07 * max(-1.0, min(1.0, stripe * 3)) * lod(fp, 3) + 0.16 * grain)
        c = mix(GRASS, GRASS_DRY, min(1.0, max(0.0, patch * 1.4 - 0.4)))
        return shade(c, 1 + 0.18 * grain)


# ---------------------------------------------------------------- rendering

WORLD = None
GEOM = None


def setup(scale):
    global WORLD, GEOM
    WORLD = World()
    la, ld = scene_frame()
    w, h = round(WIDTH * scale), round(HEIGHT * scale)
    fx, fy = focal_px(w, h)
    GEOM = {"la": la, "ld": ld, "w": w, "h": h, "fx": fx, "fy": fy}


def row_ray(j):
    """For pixel row j: the ground's d, a at column 0, metres per column, slant per metre."""
    g = GEOM
    p = math.radians(GIMBAL_PITCH)
    b = (g["h"] / 2 - (j + 0.5)) / g["fy"]
    ku = math.sin(p) + b * math.cos(p)
    kd = math.cos(p) - b * math.sin(p)
    t = ALTITUDE_REL / -ku
    a0 = t * (0.5 - g["w"] / 2) / g["fx"] - g["la"]
    return t * kd - g["ld"], a0, t / g["fx"], t, ku, kd


def render_rows(rows):
    j0, j1 = rows
    g = GEOM
    w = g["w"]
    out = bytearray()
    shapes = WORLD.shapes
    for j in range(j0, j1):
        d, a0, fa, t, ku, kd = row_ray(j)
        d_next = row_ray(j + 1)[0]
        fd = abs(d_next - d)
        fp = math.sqrt(fa * fd)
        row = []
        for i in range(w):
            a = a0 + i * fa
            # the ray's depression angle for the water's reflection
            dx = (i + 0.5 - w / 2) / g["fx"]
            dep = -ku / math.sqrt(dx * dx + ku * ku + kd * kd)
            row.append(WORLD.ground(a, d, fp, math.asin(dep)))
        for s in shapes:
            if not (s.dmin - fd <= d <= s.dmax + fd):
                continue
            lo, hi = s.g.span(d)
            i0 = max(0, int((lo - a0) / fa) - 2)
            i1 = min(w, int((hi - a0) / fa) + 3)
            sdf, paint = s.g.sd, s.paint
            for i in range(i0, i1):
                a = a0 + i * fa
                sd, ga, gd = sdf(a, d)
                width = abs(ga) * fa + abs(gd) * fd + 1e-6
                cv = cover(sd, width)
                if cv > 0:
                    row[i] = mix(row[i], paint(a, d, row[i], fp), cv)
        # Haze with distance, the lens's fall-off towards the corners, and a faint warm grade.
        vy = ((j + 0.5) / g["h"] - 0.5) ** 2
        for i in range(w):
            dx = (i + 0.5 - w / 2) / g["fx"]
            dist = t * math.sqrt(dx * dx + ku * ku + kd * kd)
            hz = (1 - math.exp(-dist / 1100)) * 0.9
            vig = 1 - 0.22 * (((i + 0.5) / w - 0.5) ** 2 + vy)
            r, gg, b = shade(mix(row[i], HAZE, hz), vig)
            out += bytes((min(255, max(0, int(r * 1.03 + 0.5))), min(255, max(0, int(gg + 0.5))),
                          min(255, max(0, int(b * 0.97 + 0.5)))))
    return bytes(out)


def render(scale, jobs):
    setup(scale)
    h = GEOM["h"]
    chunks = [(j, min(h, j + 24)) for j in range(0, h, 24)]
    if jobs > 1:
        with multiprocessing.get_context("fork").Pool(jobs) as pool:
            parts = pool.map(render_rows, chunks, chunksize=1)
    else:
        parts = [render_rows(c) for c in chunks]
    return GEOM["w"], h, b"".join(parts)


# ----------------------------------------------------------------- metadata

def xmp_packet(lat, lon):
    """The drone's XMP, in attribute form with signed values, as its firmware writes it."""
    attrs = [("drone-dji:AbsoluteAltitude", "%+.2f" % (ALTITUDE_REL + TAKEOFF_ASL)),
             ("drone-dji:RelativeAltitude", "%+.2f" % ALTITUDE_REL),
             ("drone-dji:GimbalRollDegree", "+0.00"),
             ("drone-dji:GimbalYawDegree", "%+.2f" % GIMBAL_YAW),
             ("drone-dji:GimbalPitchDegree", "%+.2f" % GIMBAL_PITCH),
             ("drone-dji:FlightRollDegree", "%+.2f" % FLIGHT_ROLL),
             ("drone-dji:FlightYawDegree", "%+.2f" % GIMBAL_YAW),
             ("drone-dji:FlightPitchDegree", "%+.2f" % FLIGHT_PITCH),
             ("drone-dji:GpsLatitude", "%+.7f" % lat),
             ("drone-dji:GpsLongitude", "%+.7f" % lon)]
    body = "".join('\n    %s="%s"' % kv for kv in attrs)
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
            ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            '  <rdf:Description rdf:about=""\n'
            '    xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/"%s>\n'
            '  </rdf:Description>\n'
            ' </rdf:RDF>\n'
            '</x:xmpmeta>\n'
            '<?xpacket end="w"?>' % body).encode("utf-8")


def exif_args(lat, lon):
    return [
        "-EXIF:Model=" + CAMERA_MODEL,
        "-EXIF:FocalLength=%s" % FOCAL_MM,
        "-EXIF:FocalLengthIn35mmFormat=%d" % FOCAL_35MM,
        "-EXIF:FNumber=1.7",
        "-EXIF:ExposureTime=1/800",
        "-EXIF:ISO=100",
        "-EXIF:ExifImageWidth=%d" % WIDTH,
        "-EXIF:ExifImageHeight=%d" % HEIGHT,
        "-EXIF:DateTimeOriginal=" + CAPTURE_TIME,
        "-EXIF:CreateDate=" + CAPTURE_TIME,
        "-EXIF:OffsetTimeOriginal=" + TIME_OFFSET,
        "-EXIF:GPSVersionID=2.3.0.0",
        "-EXIF:GPSLatitude=%.7f" % abs(lat),
        "-EXIF:GPSLatitudeRef=" + ("N" if lat >= 0 else "S"),
        "-EXIF:GPSLongitude=%.7f" % abs(lon),
        "-EXIF:GPSLongitudeRef=" + ("E" if lon >= 0 else "W"),
        "-EXIF:GPSAltitude=%.2f" % (ALTITUDE_REL + TAKEOFF_ASL),
        "-EXIF:GPSAltitudeRef=0",
    ]


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def scene_data(cam):
    places = []
    for name, category, types, a, d in WORLD.places:
        lat, lon = (LANDMARK["lat"], LANDMARK["lon"]) if name == LANDMARK["name"] else to_latlon(cam, a, d)
        x, y = project(cam, lat, lon)
        places.append({"name": name, "address": ADDRESSES[name], "categoryId": category, "types": types,
                       "lat": round(lat, 7), "lon": round(lon, 7), "x": round(x, 1), "y": round(y, 1)})
    return {
        "photo": PHOTO_NAME,
        "landmark": LANDMARK,
        "mark": {"x": MARK[0], "y": MARK[1]},
        "camera": {"model": CAMERA_MODEL, "focal_length": FOCAL_MM, "width": WIDTH, "height": HEIGHT,
                   "lat": cam["lat"], "lon": cam["lon"], "altitude_relative": ALTITUDE_REL,
                   "altitude_absolute": round(ALTITUDE_REL + TAKEOFF_ASL, 2), "gimbal_yaw": GIMBAL_YAW,
                   "gimbal_pitch": GIMBAL_PITCH, "gimbal_roll": 0.0, "flight_yaw": GIMBAL_YAW,
                   "flight_pitch": FLIGHT_PITCH, "flight_roll": FLIGHT_ROLL, "date_time_original": CAPTURE_TIME},
        "places": places,
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(HERE, "..", "onboarding-sample"))
    ap.add_argument("--data", default=os.path.join(HERE, "scene.json"))
    ap.add_argument("--ts", default=os.path.join(HERE, "..", "..", "ui", "src", "testing", "sampleScene.ts"))
    ap.add_argument("--preview", type=float, default=None)
    ap.add_argument("--jobs", type=int, default=min(3, os.cpu_count() or 1))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    lat, lon = solve_camera()
    cam = {"lat": lat, "lon": lon, "altitude": ALTITUDE_REL, "yaw": GIMBAL_YAW, "pitch": GIMBAL_PITCH,
           "width": WIDTH, "height": HEIGHT}
    x, y = project(cam, LANDMARK["lat"], LANDMARK["lon"])
    err = math.hypot(x - MARK[0] * WIDTH, y - MARK[1] * HEIGHT)
    if err > 0.25:
        sys.exit("make_sample: the landmark lands %.3f px from the marked point" % err)

    w, h, pixels = render(args.preview or 1.0, args.jobs)
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "scene.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
        if args.preview:
            run("convert", ppm, os.path.join(args.out, "preview.png"))
            return
        photo = os.path.join(args.out, PHOTO_NAME)
        run("convert", ppm, "-strip", "-sampling-factor", "2x2", "-quality", str(JPEG_QUALITY), photo)
        thumb = os.path.join(tmp, "thumb.jpg")
        run("convert", ppm, "-strip", "-resize", "160x120", "-quality", "80", thumb)
        packet = os.path.join(tmp, "drone.xmp")
        with open(packet, "wb") as f:
            f.write(xmp_packet(lat, lon))
        run("exiftool", "-q", "-q", "-overwrite_original", *exif_args(lat, lon), "-XMP<=" + packet,
            "-ThumbnailImage<=" + thumb, photo)
    data = scene_data(cam)
    for p in data["places"]:
        if not (0 <= p["x"] <= WIDTH and 0 <= p["y"] <= HEIGHT):
            sys.exit("make_sample: %s lies outside the picture (%s, %s)" % (p["name"], p["x"], p["y"]))
    text = json.dumps(data, indent=2, ensure_ascii=False) + "\n"
    with open(args.data, "w", encoding="utf-8") as f:
        f.write(text)
    with open(args.ts, "w", encoding="utf-8") as f:
        f.write("// Written by resources/onboarding-sample-src/make_sample.py with the sample photo; do not edit.\n"
                "// The walkthrough sample's landmark, marked point, camera, and the places of its scene\n"
                "// (x, y: where each shows in the photo, in pixels).\n"
                "export const SAMPLE_SCENE = " + text.rstrip("\n") + " as const;\n")
    print("make_sample: %s, %d bytes; the landmark lands %.3f px from the marked point"
          % (photo, os.path.getsize(photo), err))


if __name__ == "__main__":
    main()
