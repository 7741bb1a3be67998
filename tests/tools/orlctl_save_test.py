#!/usr/bin/python3
"""Image files saved from the simulated card's video memory, read back by other programs. A picture with
many colours is acquired through the card (both card variants), frozen and saved as every save type by
orlctl; then Pillow and ImageMagick's identify open each file with its size, depth and palette length,
tiffinfo and giftext accept the TIFFs and GIFs without a complaint, and the pixels agree: the true-colour
types with each other (and the 16-bit TGA within its rounding), the grey types with each other (and on
variant 1 with the grey level of the colour), the palette types within the palette's error. Every
palette option gives a palette of at most 236 entries, the same one each time.

usage: orlctl_save_test.py ORLCTL
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

from PIL import Image

WIDTH, HEIGHT = 320, 200
TYPES = {0: "BMP", 1: "BMP", 2: "BMP", 4: "TGA", 5: "TGA", 6: "TGA", 7: "YUV", 8: "TIF", 9: "TIF",
         10: "TIF", 11: "PCX", 12: "PCX", 14: "GIF", 15: "GIF"}
TRUE_COLOUR, GREY, PALETTE = (0, 4, 5, 8), (2, 10, 12, 15), (1, 9, 11, 14)
# (Pillow mode, identify's depth, palette entries or None) of each type; "n" is the computed palette's size.
EXPECTED = {0: ("RGB", 8, None), 1: ("P", 8, "n"), 2: ("P", 8, 128), 4: ("RGBA", 8, None), 5: ("RGB", 8, None),
            6: ("RGB", 5, None), 8: ("RGB", 8, None), 9: ("P", 8, 256), 10: ("L", 8, None), 11: ("P", 8, 256),
            12: ("P", 8, 256), 14: ("P", 8, 256), 15: ("P", 8, 256)}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def picture(path):
    """Soft gradients with a little noise and a few flat blocks: thousands of 15-bit colours."""
    rng = random.Random(7)
    img = Image.new("RGB", (640, 480))
    px = img.load()
    for y in range(480):
        for x in range(640):
            if 100 <= x < 180 and 60 <= y < 140:
                px[x, y] = (200, 30, 40)
            else:
                px[x, y] = ((x * 255 // 639 + rng.randint(0, 6)) % 256, y * 255 // 479,
                            (x + y) * 255 // 1118)
    img.save(path)


def pixels(path):
    with Image.open(path) as im:
        return list(im.convert("RGB").getdata())


def tga16_pixels(path):
    data = open(path, "rb").read()[18:]
    words = struct.unpack(f"<{len(data) // 2}H", data)
    return [((w >> 10 & 31) * 8, (w >> 5 & 31) * 8 + 4 * (w >> 15), (w & 31) * 8) for w in words]


def identify(path):
    r = subprocess.run(["identify", "-format", "%w %h %z %r\n", path], capture_output=True, text=True)
    return r.returncode, r.stdout.strip(), r.stderr.strip()


def mean_error(a, b):
    return sum(abs(p - q) for pa, pb in zip(a, b) for p, q in zip(pa, pb)) / (3 * len(a))


def check_variant(orlctl, folder, variant, source):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
    env.update(PARVELA_DRIVE_C=folder, STROBIXCF=r"c:\video a2ad6 i11", PARVELA_CARD_VARIANT=str(variant),
               PARVELA_CARD_SOURCE="image:" + source)
    out = os.path.join(folder, f"v{variant}")
    os.mkdir(out)
    script = ["capture 0 0", "unfreeze", "wait 2", "freeze"]
    script += [f"save {out}/T{t}.{ext} {t} 0 0 {WIDTH} {HEIGHT}" for t, ext in TYPES.items()]
    r = subprocess.run([orlctl, "-"], input="\n".join(script), env=env, cwd=out, capture_output=True,
                       text=True, timeout=120)
    check(r.returncode == 0, f"variant {variant}: orlctl saves ({r.stderr.strip()})")
    if r.returncode != 0:
        return
    results = [int(line) for line in r.stdout.split()]
    colours = results[list(TYPES).index(1)]
    n = min(colours, 236)
    check(colours > 236, f"variant {variant}: the picture has more than 236 colours ({colours})")
    check(sorted(os.listdir(out)) == sorted(f"T{t}.{e}" for t, e in TYPES.items()),
          f"variant {variant}: only the saved files are left: {sorted(os.listdir(out))}")
    name = {t: os.path.join(out, f"T{t}.{e}") for t, e in TYPES.items()}

    for t, (mode, depth, entries) in EXPECTED.items():
        what = f"variant {variant} type {t}"
        with Image.open(name[t]) as im:
            im.load()
            check(im.size == (WIDTH, HEIGHT), f"{what}: Pillow's size {im.size}")
            check(im.mode == mode, f"{what}: Pillow's mode {im.mode}, expected {mode}")
            if entries is not None:
                want = n if entries == "n" else entries
                got = len(im.getpalette(rawmode="RGB")) // 3
                check(got == want, f"{what}: palette of {got} entries, expected {want}")
        code, text, err = identify(name[t])
        check(code == 0 and text.split()[:3] == [str(WIDTH), str(HEIGHT), str(depth)],
              f"{what}: identify says {text!r} {err!r}")
    for t in (8, 9, 10):
        for tool in ("tiffinfo", "tiffdump"):
            r = subprocess.run([tool, name[t]], capture_output=True, text=True)
            check(r.returncode == 0 and not r.stderr.strip(), f"variant {variant}: {tool} T{t}: {r.stderr.strip()}")
    for t in (14, 15):
        r = subprocess.run(["giftext", name[t]], capture_output=True, text=True)
        check(r.returncode == 0 and "error" not in (r.stdout + r.stderr).lower(),
              f"variant {variant}: giftext T{t}: {r.stderr.strip()}")

    data = open(name[7], "rb").read()
    check(data[:6] == b"YUV12C" and struct.unpack("<5H", data[6:16]) == (0, 0, 0, WIDTH, HEIGHT)
          and len(data) == 16 + WIDTH * HEIGHT * 3 // 2, f"variant {variant}: the YUV12C header and length")

    reference = pixels(name[0])
    for t in TRUE_COLOUR[1:]:
        check(pixels(name[t]) == reference, f"variant {variant}: type {t}'s pixels are type 0's")
    packed = tga16_pixels(name[6])
    worst = max(abs(p - q) for pa, pb in zip(packed, reference) for p, q in zip(pa, pb))
    check(worst <= (0 if variant == 1 else 7), f"variant {variant}: the 16-bit TGA is off by {worst}")

    with Image.open(name[10]) as im:
        grey = list(im.getdata())
    check(max(grey) <= 127, "grey levels stay in 0..127")
    for t in GREY[:1] + GREY[2:]:
        with Image.open(name[t]) as im:
            levels = list(im.getdata())
        check(levels == grey, f"variant {variant}: type {t}'s grey levels are the TIFF's")
    if variant == 1:
        expected = [(77 * r + 150 * g + 29 * b + 128 >> 8) >> 1 for r, g, b in reference]
        check(grey == expected, "variant 1: the grey level is the colour's luminance halved")

    indices = None
    for t in PALETTE:
        with Image.open(name[t]) as im:
            these = list(im.getdata())
        indices = indices or these
        check(these == indices, f"variant {variant}: type {t} has the same indices as the BMP")
        error = mean_error(pixels(name[t]), reference)
        check(error < 4.0, f"variant {variant}: type {t}'s mean colour error is {error:.2f}")
    return out, env


def check_options(orlctl, folder, env):
    """Every choice of the options word: at most 236 entries, Pillow reads them, the same each time."""
    out = os.path.join(folder, "options")
    os.mkdir(out)
    for options in (0, 1, 2, 3, 4, 8, 12, 16, 32, 64, 96, 0x7F):
        script = ["capture 0 0", "unfreeze", "wait 2", "freeze",
                  f"save A.BMP 1 0 0 {WIDTH} {HEIGHT} --options {options}",
                  f"save B.BMP 1 0 0 {WIDTH} {HEIGHT} --options {options}"]
        r = subprocess.run([orlctl, "-"], input="\n".join(script), env=env, cwd=out, capture_output=True,
                           text=True, timeout=120)
        check(r.returncode == 0, f"options {options}: saved ({r.stderr.strip()})")
        a, b = (open(os.path.join(out, f), "rb").read() for f in ("A.BMP", "B.BMP"))
        check(a == b, f"options {options}: the same picture gives the same file")
        with Image.open(os.path.join(out, "A.BMP")) as im:
            entries = len(im.getpalette(rawmode="RGB")) // 3
            check(entries <= 236, f"options {options}: {entries} entries")
            used = {i for i in im.getdata()}
            check(max(used) < entries, f"options {options}: every index names an entry")


def main():
    orlctl = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "video"))
        source = os.path.join(folder, "picture.png")
        picture(source)
        env = None
        for variant in (0, 1):
            got = check_variant(orlctl, folder, variant, source)
            if got:
                env = got[1]
        if env:
            check_options(orlctl, folder, env)
    if failures:
        print(f"{len(failures)} failure(s)")
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
