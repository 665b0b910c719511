"""A valid sidecar listing 100,000 POIs (generated here), all shown on the
photo: the folder opens, the document is refused on reading with its notice
and left byte for byte as it was, the photo shows and the window answers.
Measured, not checked: the time from the drop to the photo shown and the web
process's peak resident memory (VmHWM). VELMORANT_E2E_POIS sets the count."""
import hashlib
import json
import os
import shutil
import time

from features._photos import photo_set, web_process
from features.sidecars import launch

NOTICE = "lists more than 5,000 POIs, more than Velmorant can show in one photo."


def crowded_sidecar(name, n):
    """A sidecar of `n` POIs, every one of them enabled on the photo."""
    pois = [{"id": "poi-%d" % i, "name": "Place %d" % i, "lat": 47.0 + (i % 1000) * 1e-4,
             "lon": 8.0 + (i // 1000) * 1e-4, "address": "Street %d, 8000 Town" % i, "categoryId": "landmark"}
            for i in range(n)]
    return json.dumps({
        "meta": {"schemaVersion": 2, "appVersion": "desktop/1.4.7", "createdAt": "2026-01-01T00:00:00.000Z",
                 "updatedAt": "2026-01-01T00:00:00.000Z"},
        "source": {"fileName": name},
        "edit": {"projectionModel": "v2", "anchor": None, "calibration": {"yawOffset": 0, "pitchOffset": 0},
                 "fineTune": None, "pois": pois, "poiOffsets": {}, "poiBaseOffsets": {},
                 "enabledPoiIds": [p["id"] for p in pois], "anchorLabelOffset": None, "boundary": None,
                 "rating": 3, "adjustments": None, "crop": None, "labelStyle": None, "anchorStyle": None},
    }, indent=2)


def vm_hwm_mb(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def run(h):
    n = int(os.environ.get("VELMORANT_E2E_POIS", "100000"))
    P = photo_set()
    tmp = h.tmp()
    folder = os.path.join(tmp, "crowded")
    os.makedirs(folder)
    photo = os.path.join(folder, "img1.jpg")
    shutil.copy(os.path.join(P["shoot"], "img1.jpg"), photo)
    text = crowded_sidecar("img1.jpg", n)
    with open(photo + ".velmor", "w") as f:
        f.write(text)
    digest = hashlib.sha256(text.encode()).hexdigest()
    print("   (the sidecar: %d POIs, %.1f MB)" % (n, len(text) / 1e6), flush=True)

    s = launch(h, h.base_env(tmp), None, 0)
    try:
        pid = web_process(s)
        base = vm_hwm_mb(pid) if pid else None
        t0 = time.time()
        s.run("window.__VELMORANT__.testDrop(arguments[0]).then(function () { done(true); });", [folder])
        shown = None
        peak = base
        deadline = t0 + float(os.environ.get("VELMORANT_E2E_POIS_LIMIT_S", "180"))
        while time.time() < deadline:
            peak = max(peak or 0, vm_hwm_mb(pid) or 0)
            try:
                ok = s.run("var im = document.querySelector('[data-testid=canvas-image]');"
                           " done(!!(im && (im.tagName !== 'IMG' || (im.complete && im.naturalWidth > 0))));", timeout=10)
            except Exception:
                ok = False
            if ok:
                shown = round(time.time() - t0, 1)
                break
            if peak and peak > 8192:
                break  # past 8 GB: stopped before it takes the machine
            time.sleep(0.2)
        # The window keeps working after the photo shows: its memory is watched a while longer.
        watch_end = time.time() + float(os.environ.get("VELMORANT_E2E_POIS_WATCH_S", "10"))
        while time.time() < watch_end and (peak or 0) < 8192:
            peak = max(peak or 0, vm_hwm_mb(pid) or 0)
            time.sleep(0.5)
        peak = max(peak or 0, vm_hwm_mb(pid) or 0)
        print("   FIGURE %d POIs: the photo shown %s s after the drop; web process peak RSS %.0f MB (%.0f MB before the"
              " drop; watched until %.0f s after it)" % (n, shown, peak, base or 0, time.time() - t0), flush=True)
        body = s.run("done(document.body.innerText);", timeout=10) or ""
        t1 = time.time()
        answered = s.run("done(7);", timeout=5) == 7
        with open(photo + ".velmor", "rb") as f:
            kept = hashlib.sha256(f.read()).hexdigest() == digest
        if n > 5000:
            h.check("%d POIs: the photo shows, the notice names the refusal, the file is left as it was and the"
                    " window answers a script within 1 s" % n,
                    shown is not None and NOTICE in body and kept and answered and time.time() - t1 < 1.0,
                    (shown, NOTICE in body, kept, answered))
        else:
            h.check("%d POIs: the photo shows and the file is left as it was" % n, shown is not None and kept,
                    (shown, kept))
    finally:
        h.close(s)
