#!/usr/bin/env python3
"""Runs every end-to-end feature module (tests/e2e/features/*.py), or those
named in VELMORANT_E2E_ONLY (comma-separated). Prints one line per check and
a summary; exits 1 when a check failed."""
import importlib
import os
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from harness import APP, Harness  # noqa: E402


def modules():
    names = sorted(f[:-3] for f in os.listdir(os.path.join(HERE, "features"))
                   if f.endswith(".py") and not f.startswith("_"))
    only = [n.strip() for n in os.environ.get("VELMORANT_E2E_ONLY", "").split(",") if n.strip()]
    unknown = [n for n in only if n not in names]
    if unknown:
        print("e2e: no feature module named %s (have: %s)" % (", ".join(unknown), ", ".join(names)),
              file=sys.stderr)
        sys.exit(2)
    return [n for n in names if not only or n in only]


def main():
    if not os.access(APP, os.X_OK):
        print("e2e: %s is missing (run scripts/build test)" % APP, file=sys.stderr)
        return 2
    started = time.time()
    results = []
    for name in modules():
        print("== %s" % name, flush=True)
        t0 = time.time()
        h = Harness(name)
        try:
            mod = importlib.import_module("features." + name)
            mod.run(h)
        except Exception as e:  # a broken module is a failure, not a crash of the run
            traceback.print_exc()
            h.check("%s completes" % name, False, "%s: %s" % (type(e).__name__, e))
        finally:
            h.finish()
        results += h.results
        print("   %s: %d checks, %.1f s" % (name, len(h.results), time.time() - t0), flush=True)
    failed = [n for n, ok in results if not ok]
    print("e2e: %d checks, %d failed, %.1f s" % (len(results), len(failed), time.time() - started))
    for n in failed:
        print("  failed: %s" % n)
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
