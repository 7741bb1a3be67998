#!/usr/bin/python3
"""End-to-end: the clipboard between our layer and xclip, both ways, text and image/png, under Xvfb.

usage: clipboard_e2e_test.py PROGRAM WORK_DIR
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb  # noqa: E402

from PIL import Image


def main():
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    xvfb, display = start_xvfb("800x600x24")
    env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11")
    failures = []
    try:

        # Ours to xclip: text with LF line ends, the picture as PNG.
        done = os.path.join(work, "done")
        if os.path.exists(done):
            os.remove(done)
        server = subprocess.Popen([program, "put", done], env=env, stdout=subprocess.PIPE, text=True)
        assert server.stdout.readline().strip() == "put"
        text = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"], env=env,
                              capture_output=True, timeout=10).stdout
        if text != b"line one\nline two":
            failures.append(f"xclip read the text as {text!r}")
        png = os.path.join(work, "from_us.png")
        with open(png, "wb") as out:
            subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], env=env,
                           stdout=out, timeout=10)
        pixels = list(Image.open(png).convert("RGB").getdata())
        if pixels != [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]:
            failures.append(f"the picture read by xclip is {pixels}")
        open(done, "w").close()
        server.wait(timeout=10)

        # xclip to ours: text with LF comes as CR LF; a PNG comes as a 24-bit DIB.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"from xclip\nsecond line", env=env,
                       timeout=10)
        got = subprocess.run([program, "get"], env=env, capture_output=True, text=True, timeout=20).stdout
        if "text=from xclip\\r\\nsecond line" not in got:
            failures.append(f"we read the text as {got!r}")
        image = os.path.join(work, "to_us.png")
        Image.frombytes("RGB", (2, 1), bytes([0, 0, 255, 255, 255, 0])).save(image)
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", image], env=env, timeout=10)
        got = subprocess.run([program, "get"], env=env, capture_output=True, text=True, timeout=20).stdout
        if "dib=2x1/24 0000ff ffff00" not in got:
            failures.append(f"we read the picture as {got!r}")
    finally:
        subprocess.run(["pkill", "-f", f"xclip.*{display}"], capture_output=True)
        xvfb.terminate()
        xvfb.wait(timeout=10)
    if failures:
        raise SystemExit("; ".join(failures))
    print("clipboard e2e: text and pictures went both ways")


if __name__ == "__main__":
    main()
