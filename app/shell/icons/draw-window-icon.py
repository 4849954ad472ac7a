#!/usr/bin/env python3
"""Draws the stand-in window icon, window-32.rgba: 32 x 32 RGBA pixels, rows top to bottom.

A gold diamond on a dark rounded square, until the front end's own icon replaces it.
Run: python3 app/shell/icons/draw-window-icon.py (writes beside this script)."""

import math
import pathlib

SIZE = 32
DARK = (5, 8, 16)
GOLD = (214, 170, 84)


def coverage(inside, x, y, samples=4):
    """Fraction of the pixel (x, y) that `inside` covers, by supersampling."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            hits += inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
    return hits / (samples * samples)


def rounded_square(px, py, radius=6.0):
    cx = min(max(px, radius), SIZE - radius)
    cy = min(max(py, radius), SIZE - radius)
    return math.hypot(px - cx, py - cy) <= radius


def diamond(px, py):
    return abs(px - SIZE / 2) + abs(py - SIZE / 2) <= 11.0


def main():
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            back = coverage(rounded_square, x, y)
            mark = coverage(diamond, x, y)
            colour = [round(d + (g - d) * mark) for d, g in zip(DARK, GOLD)]
            out += bytes(colour + [round(255 * back)])
    target = pathlib.Path(__file__).with_name("window-32.rgba")
    target.write_bytes(bytes(out))


if __name__ == "__main__":
    main()
