#!/usr/bin/env python3
"""Checks the walkthrough's sample photo as committed: its size, the metadata
ExifTool reads from it, what the native reader makes of it, and that the
native camera model puts the landmark on the marked point (and the marked
point back on the landmark). With --regenerate, also that its generator makes
the same photo again: the same tags and the same pixels.

usage: check_sample.py BIN_DIR [--regenerate]"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(ROOT, "resources", "onboarding-sample")
SRC = os.path.join(ROOT, "resources", "onboarding-sample-src")
SCENE_TS = os.path.join(ROOT, "ui", "src", "testing", "sampleScene.ts")
CAMERA_TABLE = os.path.join(ROOT, "ui", "src", "features", "camera", "database.ts")
MAX_BYTES = 2 * 1024 * 1024

failures = []


def check(name, ok, detail=""):
    print("%s  %s%s" % ("PASS" if ok else "FAIL", name, ("  -- %s" % (detail,)) if detail and not ok else ""))
    if not ok:
        failures.append(name)


def finish():
    print("onboarding_sample: %d failed" % len(failures))
    sys.exit(1 if failures else 0)


def skip(why):
    # ctest reads this exit status as "skipped" (SKIP_RETURN_CODE).
    print("SKIP  " + why)
    sys.exit(77)


def run(*cmd, **kw):
    p = subprocess.run(cmd, capture_output=True, text=True, **kw)
    return p.returncode, p.stdout, p.stderr


def exiftool_json(path, *args):
    rc, out, err = run("exiftool", "-json", "-G1", *args, path)
    if rc != 0:
        raise RuntimeError("exiftool failed: " + err)
    return json.loads(out)[0]


def invoke(bin_dir, name, args):
    rc, out, err = run(os.path.join(bin_dir, "velmorant-invoke"), name, json.dumps(args))
    lines = [json.loads(l) for l in out.splitlines() if l.strip()]
    final = lines[-1] if lines else {}
    if rc != 0 or not final.get("ok"):
        raise RuntimeError("%s failed (%d): %s %s" % (name, rc, out, err))
    return final["value"]


def sensor_of(model):
    """Sensor size and default focal length of the camera table's first row matching the model."""
    text = open(CAMERA_TABLE, encoding="utf-8").read()
    for m in re.finditer(r'row\("(?P<id>[^"]+)",\s*(?:\'[^\']*\'|"[^"]*"),\s*"(?P<match>[^"]*)",\s*'
                         r'(?P<w>[\d.]+),\s*(?P<h>[\d.]+),\s*(?P<f>[\d.]+)\)', text):
        if any(k.strip() and k.strip().lower() in model.lower() for k in m.group("match").split(";")):
            return m.group("id"), float(m.group("w")), float(m.group("h"))
    return None


def haversine_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * 6371000 * math.atan2(math.sqrt(a), math.sqrt(1 - a))


def main():
    bin_dir = sys.argv[1]
    regenerate = "--regenerate" in sys.argv[2:]
    scene = json.load(open(os.path.join(SRC, "scene.json"), encoding="utf-8"))
    cam, mark, landmark = scene["camera"], scene["mark"], scene["landmark"]
    photo = os.path.join(SAMPLE, scene["photo"])

    if regenerate:
        if not (shutil.which("exiftool") and shutil.which("convert") and shutil.which("compare")):
            skip("regenerating the sample needs ExifTool and ImageMagick (scripts/install-deps installs both)")
        return regenerate_and_compare(photo, scene)

    size = os.path.getsize(photo)
    check("the sample photo is under 2 MB", size < MAX_BYTES, "%d bytes" % size)
    check("the sample folder holds the photo only", os.listdir(SAMPLE) == [scene["photo"]], os.listdir(SAMPLE))

    # What the native reader makes of the file: the values the scene was designed with.
    exif = invoke(bin_dir, "read_exif", {"path": photo})
    want = {"camera_model": cam["model"], "focal_length": cam["focal_length"], "image_width": cam["width"],
            "image_height": cam["height"], "altitude_relative": cam["altitude_relative"],
            "altitude_absolute": cam["altitude_absolute"], "gimbal_yaw": cam["gimbal_yaw"],
            "gimbal_pitch": cam["gimbal_pitch"], "gimbal_roll": cam["gimbal_roll"], "flight_yaw": cam["flight_yaw"],
            "flight_pitch": cam["flight_pitch"], "flight_roll": cam["flight_roll"],
            # the reader answers the date with dashes
            "date_time_original": cam["date_time_original"].replace(":", "-", 2), "gps_source": "exif",
            "gps_conflict": False,
            "has_crop": False}
    got = {k: exif.get(k) for k in want}
    check("read_exif answers the designed camera, pose and time", got == want, "\n  got  %s\n  want %s" % (got, want))
    off = haversine_m(exif["lat"], exif["lon"], cam["lat"], cam["lon"])
    check("read_exif's position (signed by the hemisphere letters) is the designed one", off < 0.01,
          "%.4f m from (%s, %s): %s, %s" % (off, cam["lat"], cam["lon"], exif["lat"], exif["lon"]))

    if shutil.which("exiftool"):
        check_tags(photo, scene)
    else:
        print("SKIP  ExifTool's view of the metadata: exiftool is not installed (scripts/install-deps installs it)")

    # The native camera model, with the fields the interface sends for this photo.
    sensor = sensor_of(exif["camera_model"])
    check("the camera table knows the sample's camera", sensor is not None, exif["camera_model"])
    if sensor is None:
        finish()
    _, sw, sh = sensor
    params = {"projection_model": "v2", "drone_lat": exif["lat"], "drone_lon": exif["lon"],
              "altitude": exif["altitude_relative"], "gimbal_yaw": exif["gimbal_yaw"],
              "gimbal_pitch": exif["gimbal_pitch"], "image_width": exif["image_width"],
              "image_height": exif["image_height"], "sensor_width": sw, "sensor_height": sh,
              "focal_length": exif["focal_length"], "yaw_offset": 0, "pitch_offset": 0}
    mx, my = mark["x"] * cam["width"], mark["y"] * cam["height"]
    pois = [{"id": str(i), "name": p["name"], "lat": p["lat"], "lon": p["lon"]} for i, p in enumerate(scene["places"])]
    projected = {p["name"]: p for p in invoke(bin_dir, "project_pois_to_image", {"params": dict(params, pois=pois)})}
    at = projected.get(landmark["name"])
    err = math.hypot(at["x"] - mx, at["y"] - my) if at else float("inf")
    check("project_pois_to_image puts the landmark within 1 px of the marked point", err < 1.0, "%.3f px" % err)
    print("      landmark projection error: %.3f px" % err)
    drawn = [(p["name"], math.hypot(projected[p["name"]]["x"] - p["x"], projected[p["name"]]["y"] - p["y"]))
             if p["name"] in projected else (p["name"], float("inf")) for p in scene["places"]]
    check("every place of the scene shows in the photo where it is drawn", all(e < 1.5 for _, e in drawn), drawn)

    back = invoke(bin_dir, "unproject_to_gps", {"params": dict(params, click_x=mx, click_y=my)})
    miss = haversine_m(back[0], back[1], landmark["lat"], landmark["lon"]) if back else float("inf")
    check("unproject_to_gps of the marked point lands within 1 m of the landmark", miss < 1.0, "%.3f m" % miss)
    print("      landmark unprojection error: %.3f m" % miss)
    finish()


def check_tags(photo, scene):
    cam = scene["camera"]
    t = exiftool_json(photo, "-n")
    p = exiftool_json(photo)  # printed forms: the hemisphere letters

    def number(key):
        # the drone writes signed texts ("+68.40"), which ExifTool's JSON keeps as texts
        v = t.get(key)
        try:
            return float(v)
        except (TypeError, ValueError):
            return v
    got = {
        "size": (t.get("File:ImageWidth"), t.get("File:ImageHeight")),
        "model": t.get("IFD0:Model"),
        "focal": t.get("ExifIFD:FocalLength"),
        "exif size": (t.get("ExifIFD:ExifImageWidth"), t.get("ExifIFD:ExifImageHeight")),
        "time": t.get("ExifIFD:DateTimeOriginal"),
        "hemispheres": (p.get("GPS:GPSLatitudeRef"), p.get("GPS:GPSLongitudeRef")),
        "gps altitude": (t.get("GPS:GPSAltitude"), t.get("GPS:GPSAltitudeRef")),
        "relative altitude": number("XMP-drone-dji:RelativeAltitude"),
        "absolute altitude": number("XMP-drone-dji:AbsoluteAltitude"),
        "gimbal": (number("XMP-drone-dji:GimbalYawDegree"), number("XMP-drone-dji:GimbalPitchDegree"),
                   number("XMP-drone-dji:GimbalRollDegree")),
        "flight": (number("XMP-drone-dji:FlightYawDegree"), number("XMP-drone-dji:FlightPitchDegree"),
                   number("XMP-drone-dji:FlightRollDegree")),
    }
    want = {
        "size": (cam["width"], cam["height"]),
        "model": cam["model"],
        "focal": cam["focal_length"],
        "exif size": (cam["width"], cam["height"]),
        "time": cam["date_time_original"],
        "hemispheres": ("South" if cam["lat"] < 0 else "North", "East" if cam["lon"] >= 0 else "West"),
        "gps altitude": (cam["altitude_absolute"], 0),
        "relative altitude": cam["altitude_relative"],
        "absolute altitude": cam["altitude_absolute"],
        "gimbal": (cam["gimbal_yaw"], cam["gimbal_pitch"], cam["gimbal_roll"]),
        "flight": (cam["flight_yaw"], cam["flight_pitch"], cam["flight_roll"]),
    }
    bad = {k: (got[k], want[k]) for k in want if got[k] != want[k]}
    check("ExifTool reads the designed metadata", not bad, bad)
    for key in ("GPSLatitude", "GPSLongitude"):
        signed = t.get("Composite:" + key)
        dji = number("XMP-drone-dji:" + key)
        ok = signed is not None and abs(signed - cam[key[3:6].lower()]) < 1e-7 and dji is not None \
            and abs(dji - cam[key[3:6].lower()]) < 1e-7
        check("ExifTool's %s, signed and in the drone's XMP, is the designed position" % key, ok, (signed, dji))


def regenerate_and_compare(photo, scene):
    tmp = tempfile.mkdtemp(prefix="velmorant-sample-")
    try:
        data, ts = os.path.join(tmp, "scene.json"), os.path.join(tmp, "sampleScene.ts")
        rc, out, err = run(sys.executable, os.path.join(SRC, "make_sample.py"), "--out", tmp, "--data", data,
                           "--ts", ts)
        check("make_sample.py runs", rc == 0, out + err)
        if rc != 0:
            finish()
        again = os.path.join(tmp, scene["photo"])
        rc, out, err = run("compare", "-metric", "AE", photo, again, "null:")
        check("the regenerated photo has the same pixels", rc == 0 and err.strip() == "0", (rc, err.strip()))
        system = ("File:", "System:", "ExifTool:")
        tags = lambda p: {k: v for k, v in exiftool_json(p, "-a", "-n", "-b").items()
                          if k != "SourceFile" and not k.startswith(system)}
        a, b = tags(photo), tags(again)
        diff = {k: (a.get(k), b.get(k)) for k in set(a) | set(b) if a.get(k) != b.get(k)}
        check("the regenerated photo has the same tags", not diff, diff)
        for name, committed in ((data, os.path.join(SRC, "scene.json")), (ts, SCENE_TS)):
            same = open(name, encoding="utf-8").read() == open(committed, encoding="utf-8").read()
            check("the regenerated %s is the committed one" % os.path.basename(committed), same)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
