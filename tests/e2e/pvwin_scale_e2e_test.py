#!/usr/bin/python3
"""End-to-end: PVWIN on a dense screen. Under Xvfb the program is run in one of these modes:

  dpi192   a screen that says it has 192 dpi (2048 x 1536 pixels): every window is shown twice its size
  xft192   a screen of 96 dpi whose Xft.dpi resource (as a desktop's scaling setting writes it) says 192: the same
  env2     a screen of 96 dpi and PARVELA_SCALE=2: the same
  env3     PARVELA_SCALE=3 on a screen of 3072 x 2304: three times
  dpi96    a screen of 96 dpi: every window at its own size, as always
  headless no screen: the card written to pvwin-card.png at its own size, and twice it with PARVELA_SCALE=2

In each screen mode the contact window's X window is 485 x 380 times the scale; its pixels come in squares
of scale x scale (enlarged nearest-neighbour, never blurred), so its text's strokes are as wide as the scale;
a click at the scaled place of the card's "Picture Window" button presses it (the picture window opens at
the scaled place and size); File -> Live Video, chosen by the mouse at scaled places, shows the card's moving
pattern over the whole scaled client area.

usage: pvwin_scale_e2e_test.py PVWIN ARTIFACT_DIR MODE
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pvwin_picture_e2e_test import (  # noqa: E402
    FILE_MENU, FIRST_ITEM_Y, ITEM_X, MENU_CLIENT, PICTURE_BUTTON, PICTURE_CLIENT_SIZE, PICTURE_WINDOW,
    POPUP_INSIDE, WAIT_SECONDS, WHITE, Session, dos_form, pattern_fault)

from dbfread import DBF
from PIL import Image

CARD_SIZE = (485, 380)  # the contact window, frame and all (no window manager runs, so nothing is added)
DARK = 96  # a pixel of text: each of its channels below this
# Xvfb's screen, its resolution, the program's environment, the X resources, and the scale expected.
MODES = {
    "dpi192": ("2048x1536x24", 192, {}, None, 2),
    "xft192": ("2048x1536x24", 96, {}, "Xft.dpi: 192\n", 2),
    "env2": ("2048x1536x24", 96, {"PARVELA_SCALE": "2"}, None, 2),
    "env3": ("3072x2304x24", 96, {"PARVELA_SCALE": "3"}, None, 3),
    "dpi96": ("1024x768x24", 96, {}, None, 1),
}


def scaled(point, scale):
    return tuple(v * scale for v in point)


def block_fault(image, scale):
    """Where the image is not made of scale x scale squares of one colour, or None."""
    width, height = image.size
    pixels = image.load()
    for y in range(0, height - height % scale, scale):
        for x in range(0, width - width % scale, scale):
            first = pixels[x, y]
            for dy in range(scale):
                for dx in range(scale):
                    if pixels[x + dx, y + dy] != first:
                        return f"the square at {x},{y} holds {first} and {pixels[x + dx, y + dy]}"
    return None


def thinnest_stroke(image):
    """The shortest run of text pixels across and down, and how many there are."""
    width, height = image.size
    pixels = image.load()
    dark = [[max(pixels[x, y]) < DARK for x in range(width)] for y in range(height)]
    runs = []
    for lines in (dark, [list(column) for column in zip(*dark)]):
        for line in lines:
            run = 0
            for on in line + [False]:
                if on:
                    run += 1
                elif run:
                    runs.append(run)
                    run = 0
    return (min(runs) if runs else 0), sum(map(sum, dark))


def run_screen(program, artifacts, mode):
    screen, dpi, more_env, resources, scale = MODES[mode]
    with tempfile.TemporaryDirectory() as folder:
        s = Session(program, artifacts, "pattern", folder, name=f"scale_{mode}", screen=screen, dpi=dpi,
                    more_env=more_env, resources=resources)
        try:
            s.window("Parvela 1.0")
            s.xdotool("key", "Return")
            card = s.window("Parvela - PRIVATE")
            seed = next(iter(DBF(os.path.join(folder, "PHN.DBF"))))
            contact = f"{seed['B'].strip()} {seed['A'].strip()}"
            left, top, width, height = s.geometry(card)
            if (width, height) != scaled(CARD_SIZE, scale):
                s.fail(f"the contact window's X window is {width} x {height}, not {scaled(CARD_SIZE, scale)}")
            if left % scale or top % scale:
                s.fail(f"the contact window stands at {left},{top}, not at a multiple of {scale}")
            box = (left, top, left + width, top + height)

            def painted(shot):  # the card's labels drawn, and nothing half-put
                part = shot.crop(box)
                return part if thinnest_stroke(part)[1] > 500 and block_fault(part, scale) is None else None

            card_shot = s.wait_for(painted, "the contact window is not painted in squares of the scale", "card")
            stroke, text_pixels = thinnest_stroke(card_shot)
            if stroke < scale:
                s.fail(f"a stroke of text {stroke} pixels wide among {text_pixels} text pixels at scale {scale}")

            before = s.top_level_windows()
            s.click(card, scaled((MENU_CLIENT[0] + PICTURE_BUTTON[0], MENU_CLIENT[1] + PICTURE_BUTTON[1]), scale))
            pic = s.window(contact)
            if pic in before:
                s.fail(f"the window named {contact} was there before the button was pressed")
            if s.geometry(pic) != scaled(PICTURE_WINDOW, scale):
                s.fail(f"the picture window is at {s.geometry(pic)}, expected {scaled(PICTURE_WINDOW, scale)}")

            origin = scaled(PICTURE_WINDOW[:2], scale)
            s.click(pic, scaled(FILE_MENU, scale))
            s.wait_for(lambda shot: all(shot.getpixel((origin[0] + x, origin[1] + y)) == WHITE
                                        for x, y in (scaled(p, scale) for p in POPUP_INSIDE)),
                       "the File menu did not open at the scaled place", "menu")
            s.click(pic, scaled((ITEM_X, FIRST_ITEM_Y), scale))  # Live Video
            corner = (origin[0] + MENU_CLIENT[0] * scale, origin[1] + MENU_CLIENT[1] * scale)
            client = corner + (corner[0] + PICTURE_CLIENT_SIZE[0] * scale, corner[1] + PICTURE_CLIENT_SIZE[1] * scale)
            s.wait_for(lambda shot: shot if pattern_fault(shot.crop(client)) is None else None,
                       "the scaled client area does not show the card's picture all over", "live")
            s.end_program(card)
        finally:
            s.close()
    print(f"pvwin scale e2e ({mode}): scale {scale}, thinnest stroke {stroke} pixels, as expected")


def run_headless(program, artifacts):
    for asked, scale in ((None, 1), ("2", 2)):
        with tempfile.TemporaryDirectory() as folder:
            here = dos_form(folder)
            with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
                f.write(f"0\r\n{here}\r\n{here}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
            env = {k: v for k, v in os.environ.items() if not k.startswith("PARVELA") and k != "DISPLAY"}
            env.update(PARVELA_DISPLAY="headless", PARVELA_CARD="none", XDG_RUNTIME_DIR=folder,
                       XDG_CONFIG_HOME=os.path.join(folder, "config"))
            if asked:
                env["PARVELA_SCALE"] = asked
            done = subprocess.run([program], cwd=folder, env=env, capture_output=True, text=True,
                                  timeout=WAIT_SECONDS)
            path = os.path.join(folder, "pvwin-card.png")
            if done.returncode != 0 or not os.path.exists(path):
                raise SystemExit(f"headless pvwin (PARVELA_SCALE={asked}) ended with {done.returncode} and no card: "
                                 f"{done.stdout[-1000:]} {done.stderr[-1000:]}")
            card = Image.open(path).convert("RGB")
            card.save(os.path.join(artifacts, f"pvwin_scale_headless_{scale}.png"))
            if card.size != scaled(CARD_SIZE, scale):
                raise SystemExit(f"the card written with PARVELA_SCALE={asked} is {card.size}")
            fault = block_fault(card, scale)
            if fault:
                raise SystemExit(f"the card written at scale {scale} is not enlarged nearest-neighbour: {fault}")
    print("pvwin scale e2e (headless): the card at its own size, and twice it when asked, as expected")


def main():
    program, artifacts, mode = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    if mode not in [*MODES, "headless"]:
        raise SystemExit(f"MODE is one of {[*MODES, 'headless']}, not {mode}")
    os.makedirs(artifacts, exist_ok=True)
    if mode == "headless":
        run_headless(program, artifacts)
    else:
        run_screen(program, artifacts, mode)


if __name__ == "__main__":
    main()
