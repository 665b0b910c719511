#!/usr/bin/env python3
"""Expected pin fingerprints for fingerprint.test.ts, computed independently.

Each case is hashed as the interface does: the JSON text (no spaces, non-ASCII
kept) of [custom name or null, starred, rows sorted by file name in UTF-16
code-unit order], then cyrb53 over UTF-16 code units, written as h2 and h1 in
base 36 joined by a point. Run it to print the table the test holds:

    python3 pin_marks.py
"""
import json

M32 = 0xFFFFFFFF


def imul(a, b):
    return (a * b) & M32


def cyrb53(text, seed=0):
    h1 = 3735928559 ^ seed
    h2 = 1103547991 ^ seed
    data = text.encode("utf-16-le")
    for i in range(0, len(data), 2):
        ch = data[i] | (data[i + 1] << 8)
        h1 = imul(h1 ^ ch, 2654435761)
        h2 = imul(h2 ^ ch, 1597334677)
    h1 = imul(h1 ^ (h1 >> 16), 2246822507)
    h1 ^= imul(h2 ^ (h2 >> 13), 3266489909)
    h2 = imul(h2 ^ (h2 >> 16), 2246822507)
    h2 ^= imul(h1 ^ (h1 >> 13), 3266489909)
    return h1 & M32, h2 & M32


def base36(n):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    out = ""
    while True:
        n, r = divmod(n, 36)
        out = digits[r] + out
        if n == 0:
            return out


def mark(custom, starred, rows):
    rows = sorted(rows, key=lambda r: r[0].encode("utf-16-be"))
    text = json.dumps([custom, starred, rows], separators=(",", ":"), ensure_ascii=False)
    h1, h2 = cyrb53(text)
    return base36(h2) + "." + base36(h1), text


CASES = [
    ("plain", None, False, []),
    ("starred", None, True, []),
    ("renamed", "Nan's café", False, []),
    ("label offset by hand", None, False, [["DJI_0001.JPG", {"x": 12.5, "y": -40}, None]]),
    ("dot offset", None, True, [["DJI_0001.JPG", None, {"x": -3, "y": 0.25}]]),
    ("files sorted by code units", "Hafen 🚤", True, [
        ["zeta.jpg", {"x": 1, "y": 2}, None],
        ["Zeta.jpg", None, {"x": 3, "y": 4}],
        ["été.jpg", {"x": 5, "y": 6}, {"x": 7, "y": 8}],
        ["\U0001F600.jpg", {"x": 0, "y": -1}, None],
        ["\uFF21.jpg", None, {"x": 9, "y": 9}],
    ]),
    ("empty text", "", False, []),
]

if __name__ == "__main__":
    for name, custom, starred, rows in CASES:
        value, text = mark(custom, starred, rows)
        print(f"{name}\t{value}\t{text}")
