#!/usr/bin/python3
"""Image files made by other programs, loaded into the simulated card's video memory by orlctl. ImageMagick
(convert) and Pillow write the kinds the loader reads: 24- and 8-bit BMP, GIF87a with 256 colours, one-strip
uncompressed TIFF (RGB, palette, grey), 8-bit PCX and uncompressed TGA (bottom-up and top-down). Each is
loaded, the rectangle saved again by orlctl as a 24-bit TGA, and its pixels compared with Pillow's reading
of the file (on card variant 1 a colour keeps 5 bits a channel; a grey TIFF level v shows as 2v). Their
outputs outside what the loader reads are refused with the loader's answer: GIF89a, interlaced GIF,
several TIFF strips, compressed TIFF, BMP with a version 5 header, run-length TGA, 24-bit PCX (-4), and a
run-length BMP, whose rows are read as they stand, runs out early (-3).

usage: orlctl_load_test.py ORLCTL
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

WIDTH, HEIGHT = 64, 40
CARD_ROUNDING = 7  # a channel through the card's 16-bit word and back

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def picture():
    """Over 128 colours (so that GIF tables are 256 entries), under 256 (so that palettes hold them all)."""
    img = Image.new("RGB", (WIDTH, HEIGHT))
    px = img.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            px[x, y] = (x // 4 * 16, y // 4 * 24, (x // 4 + y // 8) * 12 % 256)
    return img


def convert(*args):
    r = subprocess.run(["convert", *args], capture_output=True, text=True)
    check(r.returncode == 0, f"convert {' '.join(args)}: {r.stderr.strip()}")


def orlctl(program, folder, script):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
    env.update(PARVELA_DRIVE_C=folder, STROBIXCF=r"c:\video a2ad6 i11", PARVELA_CARD_VARIANT="1")
    return subprocess.run([program, "-"], input="\n".join(script), env=env, cwd=folder, capture_output=True,
                          text=True, timeout=120)


def rgb(path):
    with Image.open(path) as im:
        return list(im.convert("RGB").getdata())


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "video"))
        src = os.path.join(folder, "src.png")
        img = picture()
        img.save(src)
        grey = img.convert("L")
        f = lambda name: os.path.join(folder, name)

        readable = {
            "im24.bmp": lambda p: convert(src, "BMP3:" + p),
            "im8.bmp": lambda p: convert(src, "-type", "Palette", "-compress", "none", "BMP3:" + p),
            "im.gif": lambda p: convert(src, "-colors", "256", "GIF87:" + p),
            "im.tif": lambda p: convert(src, "-compress", "none", "-define", f"tiff:rows-per-strip={HEIGHT}",
                                        p),
            "im8.pcx": lambda p: convert(src, "-type", "Palette", "PCX:" + p),
            "im.tga": lambda p: convert(src, "-compress", "none", "TGA:" + p),
            "pil.bmp": lambda p: img.save(p),
            "pil8.bmp": lambda p: img.quantize(256).save(p),
            "pil.tif": lambda p: img.save(p),
            "pilp.tif": lambda p: img.quantize(256).save(p),
            "pilgrey.tif": lambda p: grey.save(p),
            "pil.pcx": lambda p: img.quantize(256).save(p),
            "pil.tga": lambda p: img.save(p),
            "piltop.tga": lambda p: img.save(p, orientation=1),
        }
        refused = {  # file: the loader's answer
            "im89.gif": (lambda p: convert(src, "-colors", "256", "GIF:" + p), -4),
            "interlaced.gif": (lambda p: convert(src, "-colors", "256", "-interlace", "GIF", "GIF87:" + p), -4),
            "strips.tif": (lambda p: convert(src, "-compress", "none", "-define", "tiff:rows-per-strip=8", p), -4),
            "lzw.tif": (lambda p: convert(src, "-compress", "lzw", p), -4),
            "v5.bmp": (lambda p: convert(src, "BMP:" + p), -4),
            "rle.tga": (lambda p: convert(src, "-compress", "RLE", "TGA:" + p), -4),
            "im24.pcx": (lambda p: convert(src, "PCX:" + p), -4),
            # Run-length rows read as they stand (the compression field is not looked at) run out early.
            "rle8.bmp": (lambda p: convert(src, "-type", "Palette", "BMP3:" + p), -3),
        }
        for name, make in readable.items():
            make(f(name))
        for name, (make, _) in refused.items():
            make(f(name))

        for name in readable:
            out = f("back-" + name + ".tga")
            r = orlctl(program, folder, [f"load {f(name)} 0 0", f"save {out} 5 0 0 {WIDTH} {HEIGHT}"])
            check(r.returncode == 0 and r.stdout.split() == ["1", "1"],
                  f"{name}: loaded and saved ({r.stdout.strip()!r} {r.stderr.strip()!r})")
            if r.returncode != 0:
                continue
            want = rgb(f(name))
            if name == "pilgrey.tif":  # grey levels index the 128-level ramp: v shows as 2v
                want = [(min(2 * r, 255),) * 3 for r, _, _ in want]
            got = rgb(out)
            worst = max(abs(p - q) for a, b in zip(got, want) for p, q in zip(a, b))
            check(len(got) == len(want) and worst <= CARD_ROUNDING, f"{name}: pixels off by {worst}")

        for name, (_, result) in refused.items():
            r = orlctl(program, folder, [f"load {f(name)} 0 0"])
            meaning = "cannot be read" if result == -4 else "ends early"
            check(r.returncode == 1 and meaning in r.stderr,
                  f"{name}: refused with {result} ({r.returncode}, {r.stderr.strip()!r})")

        r = orlctl(program, folder, [f"load {f('none.bmp')}"])
        check(r.returncode == 1 and "could not open" in r.stderr, f"a missing file: {r.stderr.strip()!r}")
        r = orlctl(program, folder, [f"load {f('im24.bmp')} 1024 0"])
        check(r.returncode == 1 and "not a x" in r.stderr, f"x past the memory: {r.stderr.strip()!r}")
    if failures:
        print(f"{len(failures)} failure(s)")
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
