#!/usr/bin/env python3
"""Runs every end-to-end feature module (tests/e2e/features/*.py), or those
named in VELMORANT_E2E_ONLY (comma-separated). Prints one line per check and
a summary; exits 1 when a check failed.

With VELMORANT_E2E_QUEUE (a folder shared by several runners, each under its
own display and session bus; see `run`), a runner takes the next module no
other runner has claimed, and writes its results there for the summary.
`runner.py --summary FOLDER` prints the summary of such a run."""
import importlib
import json
import os
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import APP, Harness  # noqa: E402


# The modules that take longest, longest first (about 2–3 minutes down to one
# on a small machine). Runners side by side start with these, so the short
# modules at the end even out when the runners finish.
LONG_FIRST = ["ai_edit", "export", "preview", "place_search", "origin", "folder", "auto_poi", "profiles",
              "sidecars", "edit_tone", "positioning", "georef", "canvas_zoom", "edit_image", "places", "library"]


def benches():
    """The benchmark modules named in VELMORANT_E2E_BENCH (tests/e2e/benches/*.py):
    they print figures instead of checking times."""
    have = sorted(f[:-3] for f in os.listdir(os.path.join(HERE, "benches"))
                  if f.endswith(".py") and not f.startswith("_"))
    wanted = [n.strip() for n in os.environ.get("VELMORANT_E2E_BENCH", "").split(",") if n.strip()]
    unknown = [n for n in wanted if n not in have]
    if unknown:
        print("e2e: no benchmark named %s (have: %s)" % (", ".join(unknown), ", ".join(have)), file=sys.stderr)
        sys.exit(2)
    return ["benches." + n for n in wanted]


def modules():
    if os.environ.get("VELMORANT_E2E_BENCH"):
        return benches()
    names = sorted(f[:-3] for f in os.listdir(os.path.join(HERE, "features"))
                   if f.endswith(".py") and not f.startswith("_"))
    only = [n.strip() for n in os.environ.get("VELMORANT_E2E_ONLY", "").split(",") if n.strip()]
    unknown = [n for n in only if n not in names]
    if unknown:
        print("e2e: no feature module named %s (have: %s)" % (", ".join(unknown), ", ".join(names)),
              file=sys.stderr)
        sys.exit(2)
    names = [n for n in names if not only or n in only]
    if os.environ.get("VELMORANT_E2E_QUEUE"):
        names.sort(key=lambda n: LONG_FIRST.index(n) if n in LONG_FIRST else len(LONG_FIRST))
    return names


def claim(queue, name):
    """True when this runner is the first to take module `name`."""
    if not queue:
        return True
    try:
        os.close(os.open(os.path.join(queue, name + ".claim"), os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        return True
    except FileExistsError:
        return False


def summary(results, seconds):
    failed = [n for n, ok in results if not ok]
    print("e2e: %d checks, %d failed, %.1f s" % (len(results), len(failed), seconds))
    for n in failed:
        print("  failed: %s" % n)
    return 1 if failed or not results else 0


def queue_summary(queue):
    """The summary of every runner that shared `queue`."""
    results, seconds = [], 0.0
    for f in sorted(os.listdir(queue)):
        if f.endswith(".results.json"):
            with open(os.path.join(queue, f)) as fh:
                r = json.load(fh)
            results += [tuple(x) for x in r["results"]]
            seconds = max(seconds, r["seconds"])
    return summary(results, seconds)


def main():
    if sys.argv[1:2] == ["--summary"]:
        return queue_summary(sys.argv[2])
    if not os.access(APP, os.X_OK):
        print("e2e: %s is missing (run scripts/build test)" % APP, file=sys.stderr)
        return 2
    queue = os.environ.get("VELMORANT_E2E_QUEUE")
    started = time.time()
    results = []
    for name in modules():
        if not claim(queue, name):
            continue
        print("== %s" % name, flush=True)
        t0 = time.time()
        h = Harness(name)
        try:
            mod = importlib.import_module(name if name.startswith("benches.") else "features." + name)
            mod.run(h)
        except Exception as e:  # a broken module is a failure, not a crash of the run
            traceback.print_exc()
            h.check("%s completes" % name, False, "%s: %s" % (type(e).__name__, e))
        finally:
            h.finish()
        results += h.results
        print("   %s: %d checks, %.1f s" % (name, len(h.results), time.time() - t0), flush=True)
    if queue:
        with open(os.path.join(queue, "%d.results.json" % os.getpid()), "w") as f:
            json.dump({"results": results, "seconds": time.time() - started}, f)
        # The whole run's summary decides; a runner may have found nothing left.
        return 1 if summary(results, time.time() - started) and results else 0
    return summary(results, time.time() - started)


if __name__ == "__main__":
    sys.exit(main())
