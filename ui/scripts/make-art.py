#!/usr/bin/python3
"""Draws the page's stand-in pictures and the window icons, copies the stand-in heading font, and
draws the demo service's pictures (news, tools, race and class, the demo game's screenshots).

The pictures are SVG drawn here, rendered with rsvg-convert (librsvg2-bin) and encoded with cwebp
(webp); the heading font comes from fonts-quattrocento. The demo service serves its pictures as the
SVG written here (the screenshots as PNG). The outputs are committed, so the build never runs this:
run it again after changing a drawing.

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
SERVICE_ART = UI.parent / "service" / "art"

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


def encode_webp(png: Path, out: Path, quality: int = 82, resize: tuple[int, int] | None = None) -> None:
    out.parent.mkdir(parents=True, exist_ok=True)
    size = ["-resize", str(resize[0]), str(resize[1])] if resize else []
    subprocess.run(["cwebp", "-quiet", "-q", str(quality), "-alpha_q", "100", *size, str(png), "-o", str(out)], check=True)


def render_webp(svg: str, width: int, height: int, out: Path, quality: int = 82) -> None:
    with tempfile.TemporaryDirectory() as tmp:
        png = Path(tmp) / "p.png"
        render_png(svg, width, height, png)
        encode_webp(png, out, quality)


# The play screen's realm cards are 208 px wide: each realm picture has copies made from it at that
# width and at twice it (for dense screens), named by the picture and the suffix, so a card never
# decodes the whole 960 x 540 picture.
REALM_SIZE = (960, 540)
CARD_WIDTHS = {"": 208, "-2x": 416}


def render_realm(svg: str, name: str) -> None:
    width, height = REALM_SIZE
    with tempfile.TemporaryDirectory() as tmp:
        png = Path(tmp) / "p.png"
        render_png(svg, width, height, png)
        encode_webp(png, PUBLIC / "realms" / f"{name}.webp")
        for suffix, card in CARD_WIDTHS.items():
            encode_webp(png, PUBLIC / "realms" / "card" / f"{name}{suffix}.webp", resize=(card, height * card // width))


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
    w, h = REALM_SIZE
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


# --- The demo service's pictures. ---

GOLD_GRADIENT = f"""<linearGradient id="gold" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="{GOLD_LIGHT}"/><stop offset="0.6" stop-color="{GOLD}"/>
      <stop offset="1" stop-color="{GOLD_DARK}"/></linearGradient>"""

SWORD = ('<path d="M60 14 L68 14 L68 84 L64 94 L60 84 Z"/><rect x="46" y="84" width="36" height="8" rx="3"/>'
         '<rect x="60" y="92" width="8" height="20"/><circle cx="64" cy="116" r="6"/>')

# The tools' pictures, by the name the page asks for: one emblem each, gold on a tinted tile.
TOOL_GLYPHS = {
    "inv_chest_plate16": (210, '<path d="M40 30 L54 22 Q64 34 74 22 L88 30 L100 52 L88 58 L88 100 Q64 112 40 100 '
                               'L40 58 L28 52 Z"/><path d="M64 40 V104 M48 64 H80 M48 80 H80" fill="none"/>'),
    "inv_shirt_guildtabard_01": (350, '<path d="M42 22 H86 V96 L64 112 L42 96 Z"/>'
                                      '<path d="M64 42 L76 60 L64 82 L52 60 Z" fill="#5b1020"/>'),
    "achievement_arena_2v2_7": (15, f'<g transform="rotate(40 64 64)">{SWORD}</g>'
                                    f'<g transform="rotate(-40 64 64)">{SWORD}</g>'),
    "achievement_general": (45, '<path d="M28 92 L32 40 L50 64 L64 30 L78 64 L96 40 L100 92 Z"/>'
                                '<rect x="28" y="94" width="72" height="12" rx="3"/>'
                                '<circle cx="64" cy="76" r="6" fill="#7dd3fc"/>'),
    "inv_misc_trophy_argent": (200, '<path d="M40 26 H88 V50 Q88 80 64 82 Q40 80 40 50 Z"/>'
                                    '<path d="M40 34 Q22 34 26 52 Q30 64 42 64 M88 34 Q106 34 102 52 Q98 64 86 64" '
                                    'fill="none" stroke-width="6" stroke="url(#gold)"/>'
                                    '<rect x="58" y="82" width="12" height="14"/><rect x="42" y="96" width="44" height="12" rx="3"/>'),
    "achievement_boss_lichking": (190, '<path d="M34 104 L38 52 L28 22 L48 42 L54 14 L64 38 L74 14 L80 42 L100 22 '
                                       'L90 52 L94 104 Q64 88 34 104 Z"/>'
                                       '<path d="M46 66 H82 L76 76 H52 Z" fill="#7dd3fc" stroke="none"/>'),
    "inv_misc_pocketwatch_01": (30, '<circle cx="64" cy="18" r="8" fill="none" stroke="url(#gold)" stroke-width="5"/>'
                                    '<circle cx="64" cy="70" r="38"/><circle cx="64" cy="70" r="30" fill="#f4ead2"/>'
                                    '<path d="M64 70 V48 M64 70 L80 78" stroke="#1c1408" stroke-width="4" fill="none"/>'),
    "inv_misc_groupneedmore": (140, '<circle cx="40" cy="52" r="13"/><circle cx="88" cy="52" r="13"/>'
                                    '<path d="M18 98 Q20 70 40 70 Q60 70 62 98 Z M66 98 Q68 70 88 70 Q108 70 110 98 Z"/>'
                                    '<circle cx="64" cy="42" r="16"/><path d="M36 108 Q38 68 64 68 Q90 68 92 108 Z"/>'),
    "inv_misc_book_11": (260, '<path d="M24 34 Q44 26 64 36 Q84 26 104 34 V100 Q84 92 64 102 Q44 92 24 100 Z"/>'
                              '<path d="M64 36 V102 M34 46 Q46 42 56 48 M72 48 Q82 42 94 46" fill="none"/>'),
    "ability_marksmanship": (100, '<circle cx="58" cy="70" r="40" fill="none" stroke="url(#gold)" stroke-width="8"/>'
                                  '<circle cx="58" cy="70" r="22" fill="none" stroke="url(#gold)" stroke-width="8"/>'
                                  '<circle cx="58" cy="70" r="7"/><path d="M58 70 L108 20" stroke-width="5" stroke="#f4ead2"/>'
                                  '<path d="M108 20 L96 22 L106 32 Z M100 14 L110 12 L112 24 Z" fill="#b91c1c"/>'),
    "inv_misc_coinbag_special": (290, '<path d="M46 48 Q40 38 52 34 L46 22 H82 L76 34 Q88 38 82 48 Q104 70 92 98 '
                                      'Q64 110 36 98 Q24 70 46 48 Z"/><path d="M48 46 H80" fill="none"/>'
                                      '<circle cx="94" cy="100" r="12"/><circle cx="76" cy="108" r="10"/>'),
}


def tool_icon(hue: int, glyph: str) -> str:
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">
  <defs>
    <radialGradient id="bg" cx="0.35" cy="0.3" r="0.95"><stop offset="0" stop-color="hsl({hue},45%,34%)"/>
      <stop offset="1" stop-color="hsl({hue},55%,8%)"/></radialGradient>
    {GOLD_GRADIENT}
  </defs>
  <rect width="128" height="128" fill="url(#bg)"/>
  <rect x="3" y="3" width="122" height="122" rx="10" fill="none" stroke="{GOLD_DARK}" stroke-width="4"/>
  <g fill="url(#gold)" stroke="#2a1d08" stroke-width="2.5" stroke-linejoin="round">{glyph}</g>
</svg>
"""


# Race portraits: head and shoulders; skin, background hue and what sets each people apart.
RACES = {
    1: dict(name="human", skin="#e8b898", hue=215, hair="#6b4423", ears="round"),
    2: dict(name="orc", skin="#6f9a45", hue=10, hair="#1c1c1c", ears="point", tusks="down"),
    3: dict(name="dwarf", skin="#e0a98a", hue=30, hair="#a3441c", ears="round", beard=True),
    4: dict(name="night elf", skin="#8f7ac8", hue=265, hair="#3fb8a9", ears="long"),
    5: dict(name="undead", skin="#a8b09a", hue=150, hair="#2e2a26", ears="round", undead=True),
    6: dict(name="tauren", skin="#7a5234", hue=35, hair="#3b2414", ears="round", horns=True, wide=True),
    7: dict(name="gnome", skin="#f0c0a8", hue=320, hair="#e25ab8", ears="point", small=True),
    8: dict(name="troll", skin="#5a8fb0", hue=180, hair="#d9362b", ears="long", tusks="up"),
    10: dict(name="blood elf", skin="#f3cfae", hue=0, hair="#f2d16b", ears="long"),
    11: dict(name="draenei", skin="#8aa0e0", hue=230, hair="#1d2a5a", ears="point", horns=True, tendrils=True),
}


def race_portrait(r: dict) -> str:
    skin, hair = r["skin"], r["hair"]
    rx, ry, cy = (20, 23, 66) if r.get("small") else ((28, 28, 58) if r.get("wide") else (23, 28, 58))
    parts = []
    ears = r["ears"]
    if ears == "long":
        parts.append(f'<path d="M{64 - rx + 3} {cy - 2} L{64 - rx - 34} {cy - 30} L{64 - rx + 2} {cy + 10} Z" fill="{skin}"/>'
                     f'<path d="M{64 + rx - 3} {cy - 2} L{64 + rx + 34} {cy - 30} L{64 + rx - 2} {cy + 10} Z" fill="{skin}"/>')
    elif ears == "point":
        parts.append(f'<path d="M{64 - rx + 3} {cy - 4} L{64 - rx - 14} {cy - 14} L{64 - rx + 2} {cy + 10} Z" fill="{skin}"/>'
                     f'<path d="M{64 + rx - 3} {cy - 4} L{64 + rx + 14} {cy - 14} L{64 + rx - 2} {cy + 10} Z" fill="{skin}"/>')
    else:
        parts.append(f'<ellipse cx="{64 - rx}" cy="{cy + 2}" rx="5" ry="8" fill="{skin}"/>'
                     f'<ellipse cx="{64 + rx}" cy="{cy + 2}" rx="5" ry="8" fill="{skin}"/>')
    if r.get("horns"):
        parts.append(f'<path d="M{64 - rx + 6} {cy - ry + 12} Q{64 - rx - 22} {cy - ry + 8} {64 - rx - 20} {cy - ry - 16} '
                     f'Q{64 - rx - 8} {cy - ry + 2} {64 - rx + 10} {cy - ry + 4} Z" fill="#e8dcc0"/>'
                     f'<path d="M{64 + rx - 6} {cy - ry + 12} Q{64 + rx + 22} {cy - ry + 8} {64 + rx + 20} {cy - ry - 16} '
                     f'Q{64 + rx + 8} {cy - ry + 2} {64 + rx - 10} {cy - ry + 4} Z" fill="#e8dcc0"/>')
    parts.append(f'<ellipse cx="64" cy="{cy}" rx="{rx}" ry="{ry}" fill="{skin}"/>')
    # Hair over the brow; a troll wears it as a crest.
    if r["name"] == "troll":
        parts.append(f'<path d="M58 {cy - ry - 14} Q64 {cy - ry - 22} 70 {cy - ry - 14} L68 {cy - ry + 8} H60 Z" fill="{hair}"/>')
    else:
        parts.append(f'<path d="M{64 - rx - 1} {cy - 2} Q{64 - rx} {cy - ry - 6} 64 {cy - ry - 5} Q{64 + rx} {cy - ry - 6} '
                     f'{64 + rx + 1} {cy - 2} Q{64 + rx - 6} {cy - ry + 10} 64 {cy - ry + 8} Q{64 - rx + 6} {cy - ry + 10} '
                     f'{64 - rx - 1} {cy - 2} Z" fill="{hair}"/>')
    if r.get("undead"):
        parts.append(f'<ellipse cx="{64 - 9}" cy="{cy + 2}" rx="6" ry="5" fill="#1a1410"/><ellipse cx="{64 + 9}" cy="{cy + 2}" '
                     f'rx="6" ry="5" fill="#1a1410"/><circle cx="{64 - 9}" cy="{cy + 2}" r="2" fill="#ffe28a"/>'
                     f'<circle cx="{64 + 9}" cy="{cy + 2}" r="2" fill="#ffe28a"/>'
                     f'<path d="M54 {cy + 16} H74 M58 {cy + 13} V{cy + 19} M64 {cy + 13} V{cy + 19} M70 {cy + 13} V{cy + 19}" '
                     f'stroke="#3a3a30" stroke-width="1.5"/>')
    else:
        eye = "#a3f7ff" if r["name"] in ("night elf", "draenei", "blood elf") else "#1a1410"
        if r["name"] == "blood elf":
            eye = "#9dff6e"
        parts.append(f'<ellipse cx="{64 - 9}" cy="{cy + 2}" rx="3.5" ry="2.5" fill="{eye}"/>'
                     f'<ellipse cx="{64 + 9}" cy="{cy + 2}" rx="3.5" ry="2.5" fill="{eye}"/>'
                     f'<path d="M58 {cy + 16} Q64 {cy + 19} 70 {cy + 16}" stroke="#4a2a20" stroke-width="1.5" fill="none"/>')
    if r.get("beard"):
        parts.append(f'<path d="M{64 - rx} {cy + 4} Q{64 - rx + 2} {cy + 48} 64 {cy + 54} Q{64 + rx - 2} {cy + 48} {64 + rx} '
                     f'{cy + 4} Q{64 + rx - 10} {cy + 22} 64 {cy + 20} Q{64 - rx + 10} {cy + 22} {64 - rx} {cy + 4} Z" fill="{hair}"/>')
    if r.get("tendrils"):
        parts.append(f'<path d="M56 {cy + 24} Q52 {cy + 40} 56 {cy + 48} M72 {cy + 24} Q76 {cy + 40} 72 {cy + 48}" '
                     f'stroke="{skin}" stroke-width="5" stroke-linecap="round" fill="none"/>')
    tusks = r.get("tusks")
    if tusks == "down":
        parts.append(f'<path d="M55 {cy + 14} L57 {cy + 22} L59 {cy + 14} Z M69 {cy + 14} L71 {cy + 22} L73 {cy + 14} Z" fill="#f4ead2"/>')
    elif tusks == "up":
        parts.append(f'<path d="M52 {cy + 20} Q46 {cy + 6} 48 {cy} Q52 {cy + 10} 56 {cy + 18} Z '
                     f'M76 {cy + 20} Q82 {cy + 6} 80 {cy} Q76 {cy + 10} 72 {cy + 18} Z" fill="#f4ead2"/>')
    hue = r["hue"]
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">
  <defs>
    <radialGradient id="bg" cx="0.5" cy="0.35" r="0.8"><stop offset="0" stop-color="hsl({hue},40%,38%)"/>
      <stop offset="1" stop-color="hsl({hue},50%,8%)"/></radialGradient>
  </defs>
  <rect width="128" height="128" fill="url(#bg)"/>
  <path d="M10 128 Q14 {cy + ry + 20} 64 {cy + ry + 12} Q114 {cy + ry + 20} 118 128 Z" fill="hsl({hue},30%,18%)"
        stroke="{GOLD_DARK}" stroke-width="2"/>
  <rect x="56" y="{cy + ry - 8}" width="16" height="18" fill="{skin}"/>
  {''.join(parts)}
</svg>
"""


# Class badges: the class's colour and an emblem, drawn dark on it.
CLASS_GLYPHS = {
    1: ("#C79C6E", f'<g transform="translate(64 64) scale(0.9) translate(-64 -64) rotate(45 64 64)" stroke="#0b0f19" '
                   f'stroke-width="5" stroke-linejoin="round">{SWORD}</g>'),
    2: ("#F58CBA", '<rect x="40" y="26" width="48" height="30" rx="4"/><rect x="59" y="54" width="10" height="52"/>'),
    3: ("#ABD473", '<path d="M40 20 Q96 64 40 108" fill="none" stroke="#0b0f19" stroke-width="8"/>'
                   '<path d="M40 20 V108" stroke="#0b0f19" stroke-width="3"/><path d="M30 64 H104 M104 64 L92 56 M104 64 L92 72" '
                   'stroke="#0b0f19" stroke-width="5" fill="none"/>'),
    4: ("#FFF569", '<path d="M64 16 L72 70 L64 80 L56 70 Z"/><rect x="46" y="78" width="36" height="7" rx="3"/>'
                   '<rect x="60" y="85" width="8" height="22"/>'),
    5: ("#FFFFFF", '<rect x="58" y="22" width="12" height="84" rx="3"/><rect x="36" y="44" width="56" height="12" rx="3"/>'
                   '<circle cx="64" cy="50" r="18" fill="none" stroke="#0b0f19" stroke-width="5"/>'),
    6: ("#C41F3B", '<path d="M64 16 L100 64 L64 112 L28 64 Z" fill="none" stroke="#0b0f19" stroke-width="7"/>'
                   '<path d="M64 36 V92 M48 56 L80 72 M80 56 L48 72" stroke="#0b0f19" stroke-width="6"/>'),
    7: ("#0070DE", '<path d="M74 14 L38 70 H62 L50 114 L92 52 H66 Z"/>'),
    8: ("#69CCF0", '<path d="M64 14 L72 56 L114 64 L72 72 L64 114 L56 72 L14 64 L56 56 Z"/>'),
    9: ("#9482C9", '<path d="M64 112 Q32 106 34 76 Q36 54 54 38 Q50 58 62 64 Q58 40 72 16 Q78 44 92 58 Q102 74 94 92 '
                   'Q86 110 64 112 Z"/>'),
    11: ("#FF7D0A", '<ellipse cx="64" cy="80" rx="22" ry="18"/><ellipse cx="38" cy="56" rx="9" ry="12"/>'
                    '<ellipse cx="56" cy="40" rx="9" ry="12"/><ellipse cx="74" cy="40" rx="9" ry="12"/>'
                    '<ellipse cx="92" cy="56" rx="9" ry="12"/>'),
}


def class_badge(colour: str, glyph: str) -> str:
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">
  <defs>
    <radialGradient id="bg" cx="0.4" cy="0.3" r="0.9"><stop offset="0" stop-color="#fff" stop-opacity="0.45"/>
      <stop offset="0.5" stop-color="#fff" stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity="0.45"/>
    </radialGradient>
  </defs>
  <circle cx="64" cy="64" r="64" fill="{colour}"/>
  <circle cx="64" cy="64" r="64" fill="url(#bg)"/>
  <g fill="#0b0f19" stroke="none">{glyph}</g>
</svg>
"""


def linear(gid: str, *stops: tuple[float, str], across: bool = False) -> str:
    """A linear gradient from top to bottom (left to right when `across`) through (offset, colour) stops."""
    end = 'x2="1" y2="0"' if across else 'x2="0" y2="1"'
    body = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{gid}" x1="0" y1="0" {end}>{body}</linearGradient>'


def snowflakes(rng: random.Random, count: int, width: int, height: int) -> str:
    return "".join(f'<circle cx="{rng.uniform(0, width):.1f}" cy="{rng.uniform(0, height):.1f}" '
                   f'r="{rng.uniform(0.6, 2.2):.1f}" fill="#fff" opacity="{rng.uniform(0.5, 0.95):.2f}"/>' for _ in range(count))


def news_winter_veil() -> str:
    rng = random.Random(25)
    ornaments = "".join(f'<circle cx="{x}" cy="{y}" r="3.2" fill="{c}"/>' for x, y, c in
                        ((152, 92, "#e23b3b"), (170, 110, GOLD_LIGHT), (142, 124, "#4fc3f7"), (178, 132, "#e23b3b"),
                         (160, 140, GOLD_LIGHT), (134, 146, "#e23b3b")))
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 180" width="320" height="180">
  <defs>
    {linear("sky", (0, "#06122b"), (1, "#28406e"))}
    <radialGradient id="glow"><stop offset="0" stop-color="{GOLD_LIGHT}" stop-opacity="0.7"/><stop offset="1" stop-color="{GOLD_LIGHT}" stop-opacity="0"/></radialGradient>
  </defs>
  <rect width="320" height="180" fill="url(#sky)"/>
  {stars(rng, 50, 320, 90)}
  <path d="M0 150 Q80 120 170 140 T320 128 V180 H0 Z" fill="#dfe9f7"/>
  <path d="M0 165 Q120 140 230 160 T320 150 V180 H0 Z" fill="#f5f9ff"/>
  <circle cx="158" cy="58" r="40" fill="url(#glow)"/>
  <rect x="153" y="150" width="12" height="16" fill="#4a2f1a"/>
  <path d="M159 52 L196 152 H122 Z" fill="#1f6b3a"/>
  <path d="M159 52 L186 116 H132 Z" fill="#27834a"/>
  <path d="M159 52 L176 88 H142 Z" fill="#2f9a57"/>
  {ornaments}
  <path d="M159 40 L163 50 L173 51 L165 57 L168 67 L159 61 L150 67 L153 57 L145 51 L155 50 Z" fill="{GOLD_LIGHT}"/>
  <rect x="196" y="146" width="20" height="16" fill="#b91c1c"/><rect x="204" y="146" width="4" height="16" fill="{GOLD_LIGHT}"/>
  <rect x="100" y="150" width="16" height="13" fill="#1d4ed8"/><rect x="106" y="150" width="4" height="13" fill="{GOLD_LIGHT}"/>
  {snowflakes(rng, 70, 320, 180)}
</svg>
"""


def news_icecrown() -> str:
    rng = random.Random(31)
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 180" width="320" height="180">
  <defs>
    {linear("sky", (0, "#0a1930"), (0.7, "#3c6f9a"), (1, "#a9d6f2"))}
    {linear("stone", (0, "#1b2a40"), (0.5, "#33506e"), (1, "#142033"), across=True)}
    <radialGradient id="green" cy="1"><stop offset="0" stop-color="#5eead4" stop-opacity="0.7"/><stop offset="1" stop-color="#5eead4" stop-opacity="0"/></radialGradient>
  </defs>
  <rect width="320" height="180" fill="url(#sky)"/>
  {stars(rng, 40, 320, 70)}
  <ellipse cx="160" cy="170" rx="150" ry="60" fill="url(#green)"/>
  <g fill="url(#stone)">
    <path d="M152 170 L156 24 L160 6 L164 24 L168 170 Z"/>
    <path d="M128 170 L132 60 L138 40 L144 60 L148 170 Z"/><path d="M172 170 L176 60 L182 40 L188 60 L192 170 Z"/>
    <path d="M100 170 L104 92 L110 74 L116 92 L120 170 Z"/><path d="M200 170 L204 92 L210 74 L216 92 L220 170 Z"/>
    <path d="M70 170 L90 120 L110 170 Z M210 170 L230 120 L250 170 Z"/>
  </g>
  <path d="M0 160 L40 138 L80 156 L120 146 L160 160 L200 144 L250 158 L290 140 L320 152 V180 H0 Z" fill="#e6f2fb"/>
  <path d="M156 60 H164 M134 84 H142 M178 84 H186" stroke="#7dd3fc" stroke-width="2"/>
  {snowflakes(rng, 30, 320, 180)}
</svg>
"""


def news_arena() -> str:
    arches = "".join(f'<path d="M{x} 128 V112 Q{x + 8} 102 {x + 16} 112 V128 Z" fill="#2a1408"/>' for x in range(40, 280, 24))
    banners = "".join(f'<path d="M{x} 70 H{x + 14} V98 L{x + 7} 92 L{x} 98 Z" fill="{c}"/>'
                      f'<path d="M{x} 62 V100" stroke="#2a1408" stroke-width="2"/>'
                      for x, c in ((58, "#b91c1c"), (110, "#1d4ed8"), (196, "#b91c1c"), (248, "#1d4ed8")))
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 180" width="320" height="180">
  <defs>
    {linear("sky", (0, "#3b1030"), (0.6, "#c2541f"), (1, "#f3b04a"))}
    {linear("wall", (0, "#8a5a30"), (1, "#4a2c14"))}
  </defs>
  <rect width="320" height="180" fill="url(#sky)"/>
  <circle cx="160" cy="96" r="34" fill="#ffd98a" opacity="0.85"/>
  <path d="M20 100 Q160 84 300 100 V136 H20 Z" fill="url(#wall)"/>
  {arches}
  <ellipse cx="160" cy="160" rx="170" ry="34" fill="#c89a5a"/>
  <ellipse cx="160" cy="160" rx="120" ry="20" fill="#d8ae6e"/>
  {banners}
  <g fill="#1c0f06"><circle cx="136" cy="146" r="5"/><path d="M131 151 H141 L143 168 H129 Z"/>
    <circle cx="184" cy="146" r="5"/><path d="M179 151 H189 L191 168 H177 Z"/>
    <path d="M142 150 L176 140" stroke="#f4ead2" stroke-width="2"/></g>
</svg>
"""


def rain(rng: random.Random, count: int, width: int, height: int) -> str:
    lines = []
    for _ in range(count):
        x, y = rng.uniform(-40, width), rng.uniform(-20, height)
        lines.append(f'<path d="M{x:.1f} {y:.1f} l-8 22" stroke="#cfe3ff" stroke-width="1.2" opacity="0.45"/>')
    return "".join(lines)


def hall() -> str:
    """An indoor place: a frozen hall with pillars and braziers."""
    w, h = 800, 450
    pillars = "".join(f'<rect x="{x}" y="60" width="46" height="330" fill="url(#pillar)"/>'
                      f'<rect x="{x - 8}" y="52" width="62" height="16" fill="#22344f"/>' for x in (70, 230, 524, 684))
    braziers = "".join(f'<path d="M{x - 16} 330 H{x + 16} L{x + 8} 350 H{x - 8} Z" fill="#3b2a14"/>'
                       f'<ellipse cx="{x}" cy="318" rx="14" ry="22" fill="#5eead4" opacity="0.85"/>'
                       f'<circle cx="{x}" cy="316" r="70" fill="url(#flame)"/>' for x in (180, 620))
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {w} {h}">
  <defs>
    {linear("wall", (0, "#0b1526"), (1, "#1d3350"))}
    {linear("pillar", (0, "#1a2a42"), (0.5, "#4a6d92"), (1, "#16233a"), across=True)}
    {linear("floor", (0, "#2b4566"), (1, "#0a1220"))}
    <radialGradient id="flame"><stop offset="0" stop-color="#5eead4" stop-opacity="0.45"/><stop offset="1" stop-color="#5eead4" stop-opacity="0"/></radialGradient>
  </defs>
  <rect width="{w}" height="{h}" fill="url(#wall)"/>
  <path d="M330 390 V170 Q400 90 470 170 V390 Z" fill="#060b14"/>
  <path d="M348 390 V176 Q400 112 452 176 V390 Z" fill="#7dd3fc" opacity="0.15"/>
  <path d="M0 390 H{w} V{h} H0 Z" fill="url(#floor)"/>
  {pillars}
  {braziers}
  <path d="M0 0 H{w} V40 Q400 90 0 40 Z" fill="#050a12"/>
</svg>"""


def screenshot(kind: str) -> str:
    """A place in the demo game as its screenshot shows it."""
    if kind == "indoors":
        return hall()
    scene = compare_scene({"snow": 16, "rain": 15}[kind], True)
    rng = random.Random(kind)
    weather = snowflakes(rng, 260, 800, 450) if kind == "snow" else rain(rng, 320, 800, 450)
    return scene.replace("</svg>", f"  {weather}\n</svg>")


def service_art() -> None:
    for name, (hue, glyph) in TOOL_GLYPHS.items():
        write_svg(SERVICE_ART / "nav" / f"{name}.svg", tool_icon(hue, glyph))
    for number, race in RACES.items():
        write_svg(SERVICE_ART / "race" / f"{number}.svg", race_portrait(race))
    for number, (colour, glyph) in CLASS_GLYPHS.items():
        write_svg(SERVICE_ART / "class" / f"{number}.svg", class_badge(colour, glyph))
    for name, drawing in (("winter-veil", news_winter_veil), ("icecrown", news_icecrown), ("arena", news_arena)):
        write_svg(SERVICE_ART / "news" / f"{name}.svg", drawing())
    (SERVICE_ART / "screenshots").mkdir(parents=True, exist_ok=True)
    for kind in ("snow", "rain", "indoors"):
        render_png(screenshot(kind), 640, 360, SERVICE_ART / "screenshots" / f"{kind}.png")


def write_svg(path: Path, svg: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(svg)


def main() -> None:
    PUBLIC.mkdir(exist_ok=True)
    ICONS.mkdir(exist_ok=True)

    render_webp(EMBLEM, 256, 256, PUBLIC / "logo.webp", quality=90)
    (PUBLIC / "vornite.svg").write_text(VORNITE)

    render_realm(realm(7, ("#03060f", "#142049", "#3a2a4a"), ["#1b1830", "#110f20", "#08070f"], "#f3e3b5", None),
                 "veskaroth")
    render_realm(realm(11, ("#020a14", "#0b3550", "#5d8fb0"), ["#2b4a63", "#1a3045", "#0b1622"], "#e8f6ff", "#5eead4"),
                 "glaswynde")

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

    service_art()


if __name__ == "__main__":
    main()
