#!/usr/bin/python3
"""End-to-end: video memory and the desktop's clipboard through orlctl, under Xvfb, with xclip on the
other side. `orlctl clip copy` puts a rectangle of the acquired picture on the clipboard and serves it until
xclip has read it as image/png, which must hold the rectangle's pixels (as `orlctl save` writes them); a
PNG that xclip puts on the clipboard goes into video memory with `orlctl clip paste`, read back with
`orlctl save`. Card variant 1 keeps 16-bit RGB words, so pixels agree within their 5 or 6 bits.

usage: orlctl_clipboard_e2e_test.py ORLCTL WORK_DIR
"""
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb  # noqa: E402

from PIL import Image

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def pixels(path):
    with Image.open(path) as im:
        return im.size, list(im.convert("RGB").getdata())


def close(a, b, tolerance):
    return all(abs(p - q) <= tolerance for pa, pb in zip(a, b) for p, q in zip(pa, pb))


def source_picture(path):
    rng = random.Random(11)
    img = Image.new("RGB", (640, 480))
    img.putdata([(x * 255 // 639, y * 255 // 479, rng.randint(0, 255)) for y in range(480) for x in range(640)])
    img.save(path)


def main():
    orlctl, work = sys.argv[1], sys.argv[2]
    work = os.path.join(work, "orlctl_clipboard")
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    source = os.path.join(work, "source.png")
    source_picture(source)
    xvfb, display = start_xvfb("800x600x24")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
    env.update(DISPLAY=display, PARVELA_DISPLAY="x11", PARVELA_DRIVE_C=work, STROBIXCF=r"c:\video a2ad6 i11",
               PARVELA_CARD_VARIANT="1", PARVELA_CARD_SOURCE="image:" + source)
    server = xclip_in = None
    try:
        # Ours to xclip: the rectangle at (8, 4), 62 wide (the clipboard's width rounds up to 64), 48 high.
        reference = os.path.join(work, "ref.bmp")
        script = ["capture 0 0", "unfreeze", "wait 2", "freeze", f"save {reference} 0 8 4 64 48",
                  "clip copy 8 4 62 48"]
        server = subprocess.Popen([orlctl, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, cwd=work, text=True)
        server.stdin.write("\n".join(script) + "\n")
        server.stdin.close()
        results = [server.stdout.readline().strip() for _ in range(2)]
        check(results == ["1", "1"], f"orlctl's save and copy answered {results}")
        png = os.path.join(work, "from_orlctl.png")
        with open(png, "wb") as out:
            read = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], env=env,
                                  stdout=out, stderr=subprocess.PIPE, timeout=20)
        check(read.returncode == 0, f"xclip could not read the clipboard: {read.stderr!r}")
        try:
            server.wait(timeout=10)  # it ends once its clipboard has been read
        except subprocess.TimeoutExpired:
            check(False, "orlctl kept serving the clipboard after xclip had read it")
        check(server.returncode == 0, f"orlctl clip copy failed: {server.stderr.read()!r}")
        if read.returncode == 0:
            got_size, got = pixels(png)
            want_size, want = pixels(reference)
            check(got_size == (64, 48) == want_size, f"the clipboard's picture is {got_size}, saved {want_size}")
            check(got == want, "the clipboard's picture differs from the saved rectangle")
            check(os.path.exists(os.path.join(work, "CLIP.RAW")), "CLIP.RAW is not left in the current folder")

        # xclip to ours: a 40 x 30 PNG into video memory at (16, 8).
        image = os.path.join(work, "to_orlctl.png")
        rng = random.Random(5)
        colours = [(rng.randrange(32) * 8, rng.randrange(64) * 4, rng.randrange(32) * 8) for _ in range(40 * 30)]
        picture = Image.new("RGB", (40, 30))
        picture.putdata(colours)
        picture.save(image)
        # In the foreground (-quiet), so that it is ended by its own id.
        xclip_in = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", image],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pasted = os.path.join(work, "pasted.bmp")
        script = ["freeze", "clip paste 16 8", f"save {pasted} 0 16 8 40 30"]  # the caller freezes first
        r = None
        for _ in range(50):  # until xclip owns the selection
            r = subprocess.run([orlctl, "-"], input="\n".join(script), env=env, cwd=work, capture_output=True,
                               text=True, timeout=60)
            if "holds no picture" not in r.stderr:
                break
        check(r.returncode == 0 and r.stdout.split() == ["1", "1"], f"orlctl clip paste: {r.stdout!r} {r.stderr!r}")
        if r.returncode == 0:
            size, got = pixels(pasted)
            check(size == (40, 30), f"the pasted rectangle saved as {size}")
            check(close(got, colours, 3), "the pasted pixels differ from the picture xclip offered")
    finally:
        for process in (server, xclip_in):
            if process and process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
    if failures:
        raise SystemExit("; ".join(failures))
    print("orlctl clipboard e2e: video memory went to the desktop's clipboard and back")


if __name__ == "__main__":
    main()
