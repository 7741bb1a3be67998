#!/usr/bin/python3
"""JPEG files through the codec library, driven by orlctl on the simulated card (both card variants).
A frame saved as JPEG opens in Pillow with the frame's content (against the same rectangle saved as BMP by
the library itself), in colour and, with the top bit of the options, in grey; JPEG files made by Pillow
(colour and grey, odd sizes and sizes larger than video memory, colour at 4:4:4, 4:2:2 and 4:2:0 chroma
sampling) and ImageMagick's at unusual samplings load into video memory with their pixels; the codec's
colour files are 4:1:1 (one chroma pair for each four pixels of a row, as the card holds it);
without libqzjpeg.so every call answers -1; damaged and truncated files give a failure result and the
codec's text, never a crash.

usage: orlctl_jpeg_test.py ORLCTL
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

FRAME = (320, 200)
PLACE = (8, 4)  # where the loaded pictures go (a multiple of four: the card shares chroma by four columns)
SIZES = [(16, 16), (37, 23), (333, 217), (1100, 600)]
SAMPLINGS = {"4:4:4": 0, "4:2:2": 1, "4:2:0": 2}  # Pillow's subsampling argument
# ImageMagick's sampling factors (Y, Cb, Cr) no usual file has: chroma halved down only, Y at a third of
# the widest, and Y below its chroma's sampling.
ODD_SAMPLINGS = ["1x2", "3x1", "1x1,2x2,1x1"]
VIDEO = (1024, 512)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def smooth_picture(size, seed):
    """Slopes of a level a pixel with a little noise: what the card's shared chroma and JPEG both keep well."""
    rng = random.Random(seed)
    w, h = size

    def wave(t, top):
        return abs(t % (2 * top) - top)

    img = Image.new("RGB", size)
    px = img.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = (20 + wave(x, 200) + rng.randint(0, 4), 40 + wave(y, 180), 10 + wave(x + y, 220))
    return img


def mean_error(a, b):
    da, db = list(a.getdata()), list(b.getdata())
    assert len(da) == len(db)
    if isinstance(da[0], int):
        return sum(abs(p - q) for p, q in zip(da, db)) / len(da)
    return sum(abs(p - q) for pa, pb in zip(da, db) for p, q in zip(pa, pb)) / (3 * len(da))


def run(orlctl, env, folder, lines):
    return subprocess.run([orlctl, "-"], input="\n".join(lines), env=env, cwd=folder, capture_output=True,
                          text=True, timeout=120)


def card_env(folder, variant, source):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
    env.update(PARVELA_DRIVE_C=folder, STROBIXCF=r"c:\video a2ad6 i11", PARVELA_CARD_VARIANT=str(variant),
               PARVELA_CARD_SOURCE="image:" + source)
    return env


def check_variant(orlctl, folder, variant):
    source = os.path.join(folder, "source.png")
    smooth_picture((640, 480), 3).save(source)
    env = card_env(folder, variant, source)
    out = os.path.join(folder, f"v{variant}")
    os.mkdir(out)
    w, h = FRAME

    # A frame saved: colour and grey, against the library's own BMP of the same rectangle.
    r = run(orlctl, env, out, ["capture 0 0", "unfreeze", "wait 2", "freeze", f"save ref.bmp 0 0 0 {w} {h}",
                               f"jpeg save colour.jpg 0 0 {w} {h} --options 90",
                               f"jpeg save grey.jpg 0 0 {w} {h} --options 0x805A", "jpeg test colour.jpg",
                               "jpeg test ref.bmp"])
    check(r.returncode == 0, f"variant {variant}: the saves ({r.stderr.strip()})")
    if r.returncode != 0:
        return
    check(r.stdout.split()[-2:] == ["1", "0"], f"variant {variant}: jpeg test says {r.stdout.split()[-2:]}")
    with Image.open(os.path.join(out, "ref.bmp")) as ref, Image.open(os.path.join(out, "colour.jpg")) as colour, \
            Image.open(os.path.join(out, "grey.jpg")) as grey:
        check(colour.format == "JPEG" and colour.mode == "RGB" and colour.size == FRAME,
              f"variant {variant}: colour JPEG {colour.format} {colour.mode} {colour.size}")
        check(grey.mode == "L" and grey.size == FRAME, f"variant {variant}: grey JPEG {grey.mode} {grey.size}")
        factors = [(h, v) for _, h, v, _ in colour.layer]
        check(factors == [(4, 1), (1, 1), (1, 1)], f"variant {variant}: colour JPEG sampled {factors}")
        e = mean_error(ref.convert("RGB"), colour.convert("RGB"))
        check(e < 3, f"variant {variant}: the colour JPEG differs from the frame by {e:.2f} on average")
        e = mean_error(ref.convert("L"), grey)
        check(e < 3, f"variant {variant}: the grey JPEG differs from the frame by {e:.2f} on average")

    # Pillow's JPEG files loaded, then read back through the library's own BMP save: every size in colour
    # and grey, one odd size at each chroma sampling.
    cases = [(i, size, mode, "4:2:0") for i, size in enumerate(SIZES) for mode in ("RGB", "L")]
    samplings = [sampling for sampling in list(SAMPLINGS) + ODD_SAMPLINGS if sampling != "4:2:0"]
    cases += [(2, SIZES[2], "RGB", sampling) for sampling in samplings]
    for n, (i, size, mode, sampling) in enumerate(cases):
        what = f"variant {variant} {mode} {size[0]}x{size[1]}" + (f" {sampling}" if mode == "RGB" else "")
        picture = smooth_picture(size, i).convert(mode)
        name = os.path.join(out, f"in{n}.jpg")
        if sampling in SAMPLINGS:
            picture.save(name, quality=95, subsampling=SAMPLINGS[sampling])
        else:
            picture.save(name + ".ppm")
            subprocess.run(["convert", name + ".ppm", "-quality", "95", "-sampling-factor", sampling, name],
                           check=True)
        with Image.open(name) as written:  # what the file holds, after JPEG's own loss
            expected = written.convert(mode)
        shown_w = min(size[0], VIDEO[0] - PLACE[0]) // 4 * 4
        shown_h = min(size[1], VIDEO[1] - PLACE[1])
        back = os.path.join(out, f"back{n}.bmp")
        r = run(orlctl, env, out, ["freeze", f"jpeg load {name} {PLACE[0]} {PLACE[1]}",
                                   f"save {back} 0 {PLACE[0]} {PLACE[1]} {shown_w} {shown_h}"])
        check(r.returncode == 0 and r.stdout.split()[:1] == ["0"], f"{what}: load ({r.stdout} {r.stderr})")
        if r.returncode != 0:
            continue
        with Image.open(back) as got:
            e = mean_error(expected.crop((0, 0, shown_w, shown_h)), got.convert(mode))
        check(e < (4 if mode == "RGB" else 2.5), f"{what}: loaded pixels differ by {e:.2f} on average")


def check_damaged(orlctl, folder):
    env = card_env(folder, 0, "")
    env.pop("PARVELA_CARD_SOURCE")
    good = os.path.join(folder, "good.jpg")
    smooth_picture((200, 120), 9).save(good, quality=85)
    data = open(good, "rb").read()
    rng = random.Random(5)
    damaged = {"empty": b"", "soi only": data[:2], "header cut": data[:100], "half": data[:len(data) // 2],
               "no end": data[:-2], "not jpeg": b"GIF87a" + bytes(200)}
    for n in range(4):
        body = bytearray(data)
        for _ in range(20):
            at = rng.randrange(len(body) // 3, len(body) - 2)
            body[at] = rng.randrange(256)
        damaged[f"scrambled {n}"] = bytes(body)
    for what, body in damaged.items():
        name = os.path.join(folder, "bad.jpg")
        open(name, "wb").write(body)
        r = run(orlctl, env, folder, [f"jpeg load {name} 0 0"])
        result = r.stdout.split()[:1]
        # Scrambled scan data may still decode as some picture: only a crash or a failure without text
        # is wrong there.
        if what.startswith("scrambled") and result == ["0"]:
            check(r.returncode == 0, f"{what}: success with exit {r.returncode}")
            continue
        check(r.returncode == 1 and result not in (["0"], []) and "codec failed with" in r.stderr
              and r.stderr.strip().split(": ", 1)[-1], f"{what}: exit {r.returncode}, {r.stdout!r} {r.stderr!r}")


def check_missing_codec(orlctl, folder):
    """orlctl and the video library copied where no codec is, with the library path cleared."""
    bin_dir = os.path.join(folder, "a", "b")
    os.makedirs(bin_dir)
    os.symlink(os.path.realpath(os.path.join(os.path.dirname(orlctl), "../../platform")),
               os.path.join(folder, "platform"))
    shutil.copy(orlctl, bin_dir)
    shutil.copy(os.path.realpath(os.path.join(os.path.dirname(orlctl), "liborlanda.so")), bin_dir)
    env = card_env(folder, 0, "")
    env.pop("PARVELA_CARD_SOURCE")
    env.pop("LD_LIBRARY_PATH", None)
    good = os.path.join(folder, "good.jpg")
    for line in (f"jpeg test {good}", f"jpeg load {good}", f"jpeg save {good} 0 0 16 16"):
        r = run(os.path.join(bin_dir, "orlctl"), env, folder, [line])
        check(r.stdout.split() == ["-1"] and "not found" in r.stderr,
              f"without the codec, {line.split()[1]}: {r.stdout!r} {r.stderr!r}")


def main():
    orlctl = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        for variant in (0, 1):
            check_variant(orlctl, folder, variant)
        check_damaged(orlctl, folder)
        check_missing_codec(orlctl, folder)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("all JPEG checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
