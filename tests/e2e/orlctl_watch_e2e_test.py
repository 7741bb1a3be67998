#!/usr/bin/python3
"""End-to-end: `orlctl watch` under a virtual X server shows the simulated card's live video in its window.

usage: orlctl_watch_e2e_test.py ORLCTL ARTIFACT_DIR
Starts Xvfb and `orlctl watch` there (the card's moving test pattern), takes two screenshots of its window a
moment apart: they differ inside the window (the bars move on) and show the pattern's colours. The window
is then moved with xdotool, and the picture follows it (the program tells the library); Esc ends orlctl
with exit 0. Screenshots are kept in ARTIFACT_DIR.
"""
import io
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

from PIL import Image, ImageChops  # noqa: E402

# The pattern's colour bars (black is left out: the screen around the window is black too).
BAR_COLOURS = {"white": (255, 255, 255), "yellow": (255, 255, 0), "cyan": (0, 255, 255), "green": (0, 255, 0),
               "magenta": (255, 0, 255), "red": (255, 0, 0), "blue": (0, 0, 255)}
CLIENT_W, CLIENT_H = 320, 240


def main():
    orlctl, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    app = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "video"))
            env = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
            env.update(DISPLAY=display, PARVELA_DISPLAY="x11", PARVELA_DRIVE_C=folder,
                       STROBIXCF=r"c:\video a2ad6 i11")
            app = subprocess.Popen([orlctl, "watch", str(CLIENT_W), str(CLIENT_H)], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

            def xdotool(*args):
                return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                                      text=True, timeout=20).stdout

            def shot(window, name):
                png = subprocess.run(["import", "-display", display, "-window", window, "png:-"], env=env,
                                     check=True, capture_output=True, timeout=20).stdout
                image = Image.open(io.BytesIO(png)).convert("RGB")
                image.save(os.path.join(artifacts, name))
                return image

            def check_live(window, what):
                """Two screenshots a moment apart: the window's middle differs, and shows the bars."""
                time.sleep(0.5)
                first = shot(window, f"orlctl_watch_{what}_1.png")
                time.sleep(0.4)
                second = shot(window, f"orlctl_watch_{what}_2.png")
                # The client area lies inside the frame and caption; its middle is surely video.
                w, h = first.size
                box = (w // 2 - CLIENT_W // 3, h // 2 - CLIENT_H // 4, w // 2 + CLIENT_W // 3, h // 2 + CLIENT_H // 4)
                changed = ImageChops.difference(first.crop(box), second.crop(box)).getbbox()
                if changed is None:
                    raise SystemExit(f"{what}: the picture in the window did not move on")
                pixels = list(first.crop(box).getdata())
                seen = [name for name, colour in BAR_COLOURS.items()
                        if sum(1 for p in pixels if all(abs(a - b) <= 24 for a, b in zip(p, colour))) >= 200]
                if len(seen) < 4:
                    raise SystemExit(f"{what}: the pattern's colours are not in the window, only {seen}")
                print(f"orlctl watch {what}: moving picture with {', '.join(seen)}")

            window = xdotool("search", "--sync", "--name", "^orlctl watch$").split()[0]
            check_live(window, "shown")
            # Moved well away from where it was: without the library told, the window would show only
            # its key colour.
            xdotool("windowmove", "--sync", window, "520", "380")
            check_live(window, "moved")
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "Escape")
            out, err = app.communicate(timeout=20)
            if app.returncode != 0:  # (a sanitized build reports its suppressions on stderr)
                raise SystemExit(f"orlctl watch ended with {app.returncode}: {err!r}")
            print("orlctl watch: live video in its window, following it, ended by Esc")
    finally:
        stop(app, xvfb)


if __name__ == "__main__":
    main()
