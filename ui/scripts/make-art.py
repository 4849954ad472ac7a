#!/usr/bin/python3
"""Draws the page's stand-in pictures and the window icons, and copies the stand-in heading font.

The pictures are SVG drawn here, rendered with rsvg-convert (librsvg2-bin) and encoded with cwebp
(webp); the heading font comes from fonts-quattrocento. The outputs are committed, so the build
never runs this: run it again after changing a drawing.

    ui/scripts/make-art.py
"""

import random
import shutil
import struct
import subprocess
import tempfile
import zlib
from pathlib import Path

UI = Path(__file__).resolve().parent.parent
PUBLIC = UI / "public"
ICONS = UI / "icons"

GOLD = "#c79c3e"
GOLD_LIGHT = "#e0be6e"
GOLD_DARK = "#8a6b2a"
NIGHT = "#050810"

FONT = Path("/usr/share/fonts/opentype/quattrocento/Quattrocento-Regular.otf")
FONT_LICENCE = Path("/usr/share/doc/fonts-quattrocento/copyright")


def render_png(svg: str, width: int, height: int, out: Path) -> None:
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg)
        name = f.name
    try:
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", str(out), name], check=True)
    finally:
        Path(name).unlink()


def render_webp(svg: str, width: int, height: int, out: Path, quality: int = 82) -> None:
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        png = Path(tmp) / "p.png"
        render_png(svg, width, height, png)
        subprocess.run(["cwebp", "-quiet", "-q", str(quality), "-alpha_q", "100", str(png), "-o", str(out)], check=True)


def png_rgba(path: Path) -> bytes:
    """The pixels of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes), row by row."""
    data = path.read_bytes()
    pos = 8
    idat = b""
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 6 and interlace == 0, "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    out = bytearray()
    prev = bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if filt == 1:
                line[i] = (line[i] + a) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + b) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        out += line
        prev = line
    return bytes(out)


# --- The emblem: a gold shield with a "V" and a star, used by the logo and the window icons. ---

EMBLEM = f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{GOLD_LIGHT}"/>
      <stop offset="0.55" stop-color="{GOLD}"/>
      <stop offset="1" stop-color="{GOLD_DARK}"/>
    </linearGradient>
    <radialGradient id="core" cx="0.5" cy="0.4" r="0.6">
      <stop offset="0" stop-color="#1b2540"/>
      <stop offset="1" stop-color="{NIGHT}"/>
    </radialGradient>
  </defs>
  <path d="M128 10 L226 46 V118 C226 178 184 222 128 246 C72 222 30 178 30 118 V46 Z"
        fill="url(#g)"/>
  <path d="M128 30 L208 60 V118 C208 168 174 204 128 226 C82 204 48 168 48 118 V60 Z"
        fill="url(#core)"/>
  <path d="M78 76 H104 L128 160 L152 76 H178 L138 196 H118 Z" fill="url(#g)"/>
  <path d="M128 38 L134 54 L150 56 L138 66 L142 82 L128 73 L114 82 L118 66 L106 56 L122 54 Z"
        fill="{GOLD_LIGHT}"/>
</svg>"""

VORNITE = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">
  <defs>
    <linearGradient id="a" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#e9d5ff"/>
      <stop offset="0.5" stop-color="#a855f7"/>
      <stop offset="1" stop-color="#4c1d95"/>
    </linearGradient>
    <linearGradient id="b" x1="1" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#c4b5fd"/>
      <stop offset="1" stop-color="#6d28d9"/>
    </linearGradient>
  </defs>
  <path d="M32 3 L54 22 L32 61 L10 22 Z" fill="url(#a)"/>
  <path d="M32 3 L54 22 L32 28 Z" fill="url(#b)" opacity="0.85"/>
  <path d="M10 22 L32 28 L32 61 Z" fill="#3b0764" opacity="0.35"/>
  <path d="M32 3 L40 22 L32 28 L24 22 Z" fill="#f5f3ff" opacity="0.55"/>
  <path d="M32 3 L54 22 L32 61 L10 22 Z" fill="none" stroke="#f5d0fe" stroke-width="1.5" stroke-linejoin="round"/>
</svg>
"""


def stars(rng: random.Random, count: int, width: int, height: int) -> str:
    out = []
    for _ in range(count):
        x, y = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(0.4, 1.6)
        out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.2f}" fill="#fff" opacity="{rng.uniform(0.3, 0.9):.2f}"/>')
    return "".join(out)


def ridge(rng: random.Random, width: int, base: float, amplitude: float, steps: int) -> str:
    points = [(0, base)]
    for i in range(1, steps):
        x = width * i / (steps - 1)
        points.append((x, base - rng.uniform(0.2, 1.0) * amplitude))
    path = " ".join(f"L{x:.1f} {y:.1f}" for x, y in points[1:])
    return f"M0 {points[0][1]:.1f} {path}"


def realm(seed: int, sky: tuple[str, str, str], ridge_colours: list[str], moon: str, aurora: str | None) -> str:
    w, h = 960, 540
    rng = random.Random(seed)
    layers = []
    for i, colour in enumerate(ridge_colours):
        base = 300 + i * 70
        path = ridge(rng, w, base, 140 - i * 30, 9 + i * 3)
        layers.append(f'<path d="{path} L{w} {h} L0 {h} Z" fill="{colour}"/>')
    aurora_layer = ""
    if aurora:
        aurora_layer = f"""
  <path d="M-20 170 C200 60 380 220 560 110 S860 60 980 140" stroke="{aurora}" stroke-width="60"
        fill="none" opacity="0.35" filter="url(#blur)"/>
  <path d="M-20 210 C240 120 420 260 600 160 S880 120 980 190" stroke="{aurora}" stroke-width="26"
        fill="none" opacity="0.35" filter="url(#blur)"/>"""
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {w} {h}">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{sky[0]}"/><stop offset="0.6" stop-color="{sky[1]}"/>
      <stop offset="1" stop-color="{sky[2]}"/>
    </linearGradient>
    <radialGradient id="glow"><stop offset="0" stop-color="{moon}" stop-opacity="0.6"/>
      <stop offset="1" stop-color="{moon}" stop-opacity="0"/></radialGradient>
    <filter id="blur"><feGaussianBlur stdDeviation="18"/></filter>
  </defs>
  <rect width="{w}" height="{h}" fill="url(#sky)"/>
  {stars(rng, 160, w, 300)}
  {aurora_layer}
  <circle cx="720" cy="130" r="120" fill="url(#glow)"/>
  <circle cx="720" cy="130" r="42" fill="{moon}"/>
  {''.join(layers)}
</svg>"""


def compare_scene(number: int, after: bool) -> str:
    """One before/after view: the same valley, flat without the graphics package, lit with it."""
    w, h = 800, 450
    rng = random.Random(number)
    hue = (number * 37) % 360
    sky_top = f"hsl({hue},45%,{22 if after else 30}%)"
    sky_low = f"hsl({(hue + 30) % 360},{60 if after else 20}%,{48 if after else 40}%)"
    ground = [f"hsl({(hue + 140 + i * 12) % 360},{35 if after else 12}%,{24 - i * 5 if after else 30 - i * 4}%)" for i in range(3)]
    sun_x, sun_y = rng.uniform(160, 640), rng.uniform(90, 170)
    ridges = []
    for i, colour in enumerate(ground):
        path = ridge(rng, w, 250 + i * 60, 110 - i * 25, 8 + i * 2)
        ridges.append(f'<path d="{path} L{w} {h} L0 {h} Z" fill="{colour}"/>')
    water_y = 360
    trees = []
    for _ in range(14):
        x = rng.uniform(0, w)
        s = rng.uniform(18, 40)
        trees.append(f'<path d="M{x:.1f} {water_y - s * 2:.1f} L{x + s / 2:.1f} {water_y:.1f} L{x - s / 2:.1f} {water_y:.1f} Z" fill="hsl({(hue + 150) % 360},30%,{12 if after else 22}%)"/>')
    if after:
        extras = f"""
  <circle cx="{sun_x:.0f}" cy="{sun_y:.0f}" r="160" fill="url(#sun)"/>
  <rect y="{water_y}" width="{w}" height="{h - water_y}" fill="url(#water)"/>
  <ellipse cx="{sun_x:.0f}" cy="{water_y + 30}" rx="40" ry="60" fill="#fff3c4" opacity="0.35" filter="url(#soft)"/>
  <rect width="{w}" height="{h}" fill="url(#fog)"/>
  <rect width="{w}" height="{h}" fill="url(#vignette)"/>"""
    else:
        extras = f'<rect y="{water_y}" width="{w}" height="{h - water_y}" fill="hsl({(hue + 190) % 360},15%,35%)"/>'
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {w} {h}">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{sky_top}"/><stop offset="1" stop-color="{sky_low}"/>
    </linearGradient>
    <radialGradient id="sun"><stop offset="0" stop-color="#fff1c1" stop-opacity="0.9"/>
      <stop offset="0.25" stop-color="#ffd27a" stop-opacity="0.45"/>
      <stop offset="1" stop-color="#ffd27a" stop-opacity="0"/></radialGradient>
    <linearGradient id="water" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="hsl({(hue + 200) % 360},55%,38%)"/>
      <stop offset="1" stop-color="hsl({(hue + 220) % 360},60%,12%)"/>
    </linearGradient>
    <linearGradient id="fog" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0.45" stop-color="#fff" stop-opacity="0"/>
      <stop offset="0.78" stop-color="#dbe7ff" stop-opacity="0.22"/>
      <stop offset="1" stop-color="#fff" stop-opacity="0"/>
    </linearGradient>
    <radialGradient id="vignette" r="0.75"><stop offset="0.6" stop-color="#000" stop-opacity="0"/>
      <stop offset="1" stop-color="#000" stop-opacity="0.55"/></radialGradient>
    <filter id="soft"><feGaussianBlur stdDeviation="10"/></filter>
  </defs>
  <rect width="{w}" height="{h}" fill="url(#sky)"/>
  {'' if not after else stars(random.Random(number + 100), 40, w, 140)}
  {''.join(ridges)}
  {''.join(trees)}
  {extras}
</svg>"""


def main() -> None:
    PUBLIC.mkdir(exist_ok=True)
    ICONS.mkdir(exist_ok=True)

    render_webp(EMBLEM, 256, 256, PUBLIC / "logo.webp", quality=90)
    (PUBLIC / "vornite.svg").write_text(VORNITE)

    render_webp(realm(7, ("#03060f", "#142049", "#3a2a4a"), ["#1b1830", "#110f20", "#08070f"], "#f3e3b5", None),
                960, 540, PUBLIC / "realms" / "veskaroth.webp")
    render_webp(realm(11, ("#020a14", "#0b3550", "#5d8fb0"), ["#2b4a63", "#1a3045", "#0b1622"], "#e8f6ff", "#5eead4"),
                960, 540, PUBLIC / "realms" / "glaswynde.webp")

    for number in (2, 3, 7, 15, 27, 29, 31, 33, 41, 42):
        for after in (False, True):
            name = f"{number:02d}-{'after' if after else 'before'}.webp"
            render_webp(compare_scene(number, after), 800, 450, PUBLIC / "compare" / name)

    for size, name in ((32, "32x32.png"), (128, "128x128.png"), (256, "128x128@2x.png")):
        render_png(EMBLEM, size, size, ICONS / name)
    # The window icon compiled into the program: 32 x 32 RGBA pixels, 4,096 bytes.
    raw = png_rgba(ICONS / "32x32.png")
    assert len(raw) == 32 * 32 * 4
    (ICONS / "32x32.rgba").write_bytes(raw)

    # The heading font's stand-in, unchanged, under the name the page uses, with its licence.
    shutil.copyfile(FONT, PUBLIC / "friz-quadrata.ttf")
    shutil.copyfile(FONT_LICENCE, PUBLIC / "friz-quadrata-LICENSE.txt")


if __name__ == "__main__":
    main()
