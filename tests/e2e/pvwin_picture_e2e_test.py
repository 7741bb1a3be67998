#!/usr/bin/python3
"""End-to-end: the picture window and live video in PVWIN under Xvfb, driven by xdotool as a user would, with
the simulated video card fed from one of three sources:

  pattern  the card's own moving colour bars. The card's "Picture Window" button opens the picture window
           (a new top-level window named after the contact); File -> Live Video shows the bars in its client
           area, moving; where the scheduler covers part of it there is no video, elsewhere there is; moved
           with xdotool, the video follows and the old place keeps none of it. Save Live writes
           P<number>.BMP (320 x 200, 8 bits, at most 236 colours, the bars in their order), and the card's
           picture box and the picture window show it.
  ffmpeg   frames of ffmpeg's testsrc2 through the card's command source: the client area shows its six
           bars in their order (not the pattern's); Save Live writes a 320 x 200 picture.
  none     no card: the live items of the File menu are drawn greyed and do nothing; Close Picture closes.

Screenshots are kept in ARTIFACT_DIR (pvwin_picture_<source>_*.png), with the program's output.

usage: pvwin_picture_e2e_test.py PVWIN ARTIFACT_DIR SOURCE
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

from dbfread import DBF
from PIL import Image

# Our windows' parts (no window manager runs, so an X window is the whole window): a sizable frame of 4
# pixels, a caption of 20 and a menu bar of 19.
FRAME, CAPTION, MENU_BAR = 4, 20, 19
MENU_CLIENT = (FRAME, FRAME + CAPTION + MENU_BAR)  # a window with a menu: its client area's corner
PLAIN_CLIENT = (FRAME, FRAME + CAPTION)  # one without

PICTURE_WINDOW = (321, 45, 320, 245)  # where the picture window opens, and its size
PICTURE_CLIENT_SIZE = (PICTURE_WINDOW[2] - 2 * FRAME, PICTURE_WINDOW[3] - 2 * FRAME - CAPTION - MENU_BAR)
MOVED_TO = (560, 420)  # clear of the card and the scheduler
PICTURE_BUTTON = (315 + 75, 154 + 10)  # the card's buttons' middles, in the card's client area
SCHEDULE_BUTTON = (315 + 75, 260 + 17)
PICTURE_BOX = (315, 50, 150, 100)  # the card's picture: left, top, width, height in its client area
SCHED_WINDOW = (1, 45, 430, 370)
SCHED_CLOSE = (290 + 35, 280 + 15)  # in the scheduler's client area
SCHED_CLOCK_BOTTOM = 30  # the scheduler's clock, drawn anew each second, lies above this in its client area

# The picture window's File menu, window-relative: the title, then its items 20 pixels apart. The popup opens
# under the title; its text starts near x 23 and ends before x 140.
FILE_MENU = (20, 32)
ITEMS = ["Live Video", "Quit Live", "Save Live", "Paste", "PaintBrush", "Close Picture"]
ITEM_X, FIRST_ITEM_Y, ITEM_STEP = 40, 54, 20
ITEM_TEXT_LEFT, ITEM_TEXT_RIGHT, ITEM_HALF_HEIGHT = 23, 140, 7
POPUP_INSIDE = [(140, 48), (140, 160)]  # points of the open popup's background that no text reaches

KEY = (255, 0, 255)  # the overlay's key colour: where our windows paint it, the card shows video
LIGHT_GREY, WHITE = (192, 192, 192), (255, 255, 255)
# Menu text: an enabled item's darkest pixels are black, a greyed item's the display's mid grey (128).
ENABLED_LIGHTEST, GREYED_DARKEST, GREYED_LIGHTEST = 32, 96, 160

# The card's test pattern: eight bars that scroll sideways, a grey ramp below them. The video comes through
# the card's colour conversion, so its colours are near these, never exactly ours.
PATTERN_BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0),
                (0, 0, 255), (0, 0, 0)]
CHROMATIC_BARS = PATTERN_BARS[1:7]
# ffmpeg's testsrc2: six bars that stay where they are, with moving things over their upper part.
TESTSRC2_BARS = [(255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255)]
FFMPEG_SOURCE = ("command:320x240@25:ffmpeg -loglevel quiet -re -f lavfi -i testsrc2=size=320x240:rate=25 "
                 "-f rawvideo -pix_fmt rgb24 -")
COLOUR_TOLERANCE = 48  # per channel, for a pixel to count as a bar's colour
SHORTEST_RUN = 6  # pixels: shorter runs are the blends between two bars
BAR_ROW, RAMP_ROW = 0.55, 0.95  # heights in a picture of the pattern
TESTSRC2_TOP = 0.25  # testsrc2's bars are looked at below this height (its clock is above)

SAVED_SIZE = (320, 200)
MOST_COLOURS = 236  # a saved picture leaves the display's 20 reserved colours alone
# Offsets in the file: the file header (its size at 2) is 14 bytes, then the info header.
BMP_FILE_SIZE, BMP_BIT_COUNT, BMP_COLOURS_USED = 2, 28, 46

WAIT_SECONDS = 60  # for anything the program should do: room for a loaded machine and the sanitizers
QUIET_SECONDS = 1.5  # how long something that should not happen is given to happen


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def bar_of(pixel, bars):
    """The index of the bar whose colour the pixel has, or None."""
    for i, bar in enumerate(bars):
        if all(abs(a - b) <= COLOUR_TOLERANCE for a, b in zip(pixel, bar)):
            return i
    return None


def runs_of(bars):
    """Runs of one bar at least SHORTEST_RUN long in a sequence of bars (None for no bar), left to right; a bar
    that comes again after a blend or a short run is counted once."""
    runs, current, length = [], None, 0
    for bar in bars:
        length = length + 1 if bar == current else 1
        current = bar
        if current is not None and length == SHORTEST_RUN and (not runs or runs[-1] != current):
            runs.append(current)
    return runs


def bar_runs(image, row, bars):
    """The bars along one row of an image."""
    return runs_of(bar_of(image.getpixel((x, row)), bars) for x in range(image.width))


def in_cyclic_order(runs):
    return all((b - a) % len(PATTERN_BARS) == 1 for a, b in zip(runs, runs[1:]))


def keyed(image):
    return sum(1 for p in image.getdata() if p == KEY)


def chromatic(image):
    """How many pixels have one of the pattern's bright colours (its white, black and greys are everywhere)."""
    return sum(1 for p in image.getdata() if bar_of(p, CHROMATIC_BARS) is not None)


def pattern_fault(area):
    """What keeps an area from showing the moving pattern, or None when it does."""
    if keyed(area):
        return f"{keyed(area)} pixels of the key colour left"
    runs = bar_runs(area, int(area.height * BAR_ROW), PATTERN_BARS)
    if len(runs) < 4 or not in_cyclic_order(runs):
        return f"bars {runs}, not four or more in the pattern's order"
    ramp = [area.getpixel((int(area.width * f), int(area.height * RAMP_ROW))) for f in (0.1, 0.5, 0.9)]
    if any(max(p) - min(p) > 12 for p in ramp) or not ramp[0][0] + 40 < ramp[1][0] < ramp[2][0] - 40:
        return f"no grey ramp below the bars: {ramp}"
    return None


def column_bars(image, top, bars):
    """The bars across an image from row `top` down: each column's most common bar where it has a quarter of
    the column or more, in runs. Things that move over the bars (testsrc2's band, its squares and its grey
    box) cover a part of a column only, and are mostly no bar's colour."""
    columns = []
    rows = range(top, image.height, 2)
    for x in range(image.width):
        found = Counter(bar_of(image.getpixel((x, y)), bars) for y in rows)
        found.pop(None, None)
        bar, count = found.most_common(1)[0] if found else (None, 0)
        columns.append(bar if count * 4 >= len(rows) else None)
    return runs_of(columns)


def testsrc2_fault(area):
    """What keeps an area from showing testsrc2, or None when it does."""
    if keyed(area):
        return f"{keyed(area)} pixels of the key colour left"
    runs = column_bars(area, int(area.height * TESTSRC2_TOP), TESTSRC2_BARS)
    if len(runs) < 5 or runs != list(range(runs[0], runs[0] + len(runs))):
        return f"bars {runs}, not five or more of testsrc2's in its order"
    return None


def written_whole(path):
    """Whether a BMP file is there with all the bytes its header says it has."""
    try:
        with open(path, "rb") as f:
            header = f.read(6)
        return len(header) == 6 and struct.unpack_from("<I", header, BMP_FILE_SIZE)[0] == os.path.getsize(path)
    except FileNotFoundError:
        return False


def check_saved_picture(path, source):
    """The picture Save Live wrote: 320 x 200, 8 bits with at most 236 colours; the source's bars in order."""
    with open(path, "rb") as f:
        header = f.read(54)
    bits = struct.unpack_from("<H", header, BMP_BIT_COUNT)[0]
    used = struct.unpack_from("<I", header, BMP_COLOURS_USED)[0]
    if bits != 8 or not 0 < used <= MOST_COLOURS:
        raise SystemExit(f"{path}: {bits} bits a pixel, {used} colours used (0 means 256)")
    picture = Image.open(path)
    if picture.size != SAVED_SIZE or picture.mode != "P":
        raise SystemExit(f"{path}: {picture.size} in mode {picture.mode}, expected {SAVED_SIZE} in P")
    if len(picture.getpalette()) // 3 > MOST_COLOURS or max(picture.getdata()) >= used:
        raise SystemExit(f"{path}: a palette of {len(picture.getpalette()) // 3} or an index beyond {used}")
    fault = pattern_fault if source == "pattern" else testsrc2_fault
    problem = fault(picture.convert("RGB"))
    if problem:
        raise SystemExit(f"{path} does not show the {source} video: {problem}")


class Session:
    """Xvfb, PVWIN in a fresh data folder, and the means to drive and watch it."""

    def __init__(self, program, artifacts, source, folder, name=None, screen="1024x768x24", dpi=None,
                 more_env=None, resources=None):
        """name: what the artifacts are called after (the source's name without it); screen and dpi: Xvfb's;
        more_env: more of the program's environment; resources: lines xrdb loads before the program starts."""
        self.artifacts, self.source, self.folder = artifacts, source, folder
        self.name = name or source
        self.app = None
        self.xvfb, self.display = start_xvfb(screen, dpi, keep_resources=bool(resources))
        if resources:
            subprocess.run(["xrdb", "-merge", "-display", self.display], input=resources, text=True, check=True,
                           timeout=20)
        here = dos_form(folder)
        with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
            f.write(f"0\r\n{here}\r\n{here}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
        with open(os.path.join(folder, "setup.pvw"), "w", newline="") as f:
            f.write("ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n")
        env = {k: v for k, v in os.environ.items() if not k.startswith("PARVELA_CARD")}
        env.update(DISPLAY=self.display, PARVELA_DISPLAY="x11", XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_RUNTIME_DIR=folder, STROBIXCF=here + " A2AD6 I11")  # the card's port A2AD6, IRQ 11
        if source == "none":
            env["PARVELA_CARD"] = "none"
        elif source == "ffmpeg":
            env["PARVELA_CARD_SOURCE"] = FFMPEG_SOURCE
        env.update(more_env or {})
        self.env = env
        self.log_path = os.path.join(artifacts, f"pvwin_picture_{self.name}.log")
        with open(self.log_path, "w") as log:
            # A session of its own: the frame program the card may start goes with it.
            self.app = subprocess.Popen([program], cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def close(self):
        if self.app and self.app.poll() is None:
            os.killpg(self.app.pid, signal.SIGKILL)
            self.app.wait(timeout=10)
        stop(self.app, self.xvfb)

    def fail(self, message):
        """Ends the test with the message and the program's output; the screen then is kept."""
        try:
            self.screenshot("failed")
        except (subprocess.SubprocessError, OSError):
            pass  # no screen to keep
        with open(self.log_path) as log:
            output = log.read()[-2000:]
        raise SystemExit(f"{message}\nprogram output: {output!r}")

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True, text=True,
                              timeout=20).stdout

    def find(self, caption):
        return subprocess.run(["xdotool", "search", "--name", f"^{caption}$"], env=self.env, capture_output=True,
                              text=True, timeout=20).stdout.split()

    def window(self, caption):
        found = self.xdotool("search", "--sync", "--name", f"^{caption}$").split()[0]
        self.xdotool("windowfocus", "--sync", found)
        time.sleep(0.2)
        return found

    def top_level_windows(self):
        return set(self.xdotool("search", "--onlyvisible", "--maxdepth", "1", "--name", "").split())

    def geometry(self, win):
        shell = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", win).split())
        return int(shell["X"]), int(shell["Y"]), int(shell["WIDTH"]), int(shell["HEIGHT"])

    def gone(self, caption):
        self.wait_for(lambda: not self.find(caption), f"the window {caption} stayed open")

    def screenshot(self, name):
        path = os.path.join(self.artifacts, f"pvwin_picture_{self.name}_{name}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], env=self.env, timeout=30,
                       check=True)
        return Image.open(path).convert("RGB")

    def wait_for(self, test, message, name=None):
        """Polls test() until it gives something true (returned) or the deadline passes (a failure). With a
        name, test takes a fresh screenshot by that name each round."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            result = test(self.screenshot(name)) if name else test()
            if result:
                return result
            if time.monotonic() > deadline or self.app.poll() is not None:
                self.fail(f"{message} (program {'ended' if self.app.poll() is not None else 'running'})")
            time.sleep(0.2)

    def click(self, win, point):
        self.xdotool("mousemove", "--window", win, str(point[0]), str(point[1]))
        time.sleep(0.1)
        self.xdotool("click", "1")

    def open_file_menu(self, win, name):
        """Clicks File and waits for its popup; the screenshot with the popup open."""
        left, top = self.geometry(win)[:2]
        self.click(win, FILE_MENU)

        def popup(shot):
            return shot if all(shot.getpixel((left + x, top + y)) == WHITE for x, y in POPUP_INSIDE) else None

        return self.wait_for(popup, "the File menu did not open", name)

    def choose(self, win, item, name):
        shot = self.open_file_menu(win, name)
        self.click(win, (ITEM_X, FIRST_ITEM_Y + ITEM_STEP * ITEMS.index(item)))
        return shot

    def saved_picture(self, number):
        """Waits for the picture file Save Live writes for contact `number`, keeps a copy and checks it."""
        path = os.path.join(self.folder, f"P{number}.BMP")
        self.wait_for(lambda: written_whole(path), f"no whole {path} after Save Live")
        shutil.copy(path, os.path.join(self.artifacts, f"pvwin_picture_{self.name}_saved.bmp"))
        check_saved_picture(path, self.source)

    def end_program(self, card):
        self.xdotool("windowfocus", "--sync", card)
        self.xdotool("key", "alt+x")
        try:
            self.app.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("Alt+x did not end the program")
        if self.app.returncode != 0:
            self.fail(f"the program ended with {self.app.returncode}")


def client_rect(origin, size=PICTURE_CLIENT_SIZE):
    left, top = origin[0] + MENU_CLIENT[0], origin[1] + MENU_CLIENT[1]
    return left, top, left + size[0], top + size[1]


def item_text_colour(shot, origin, item):
    """An open File menu item's text colour: its darkest pixel (the text's edges are blended into the popup's
    white), or None when nothing is drawn there."""
    y = origin[1] + FIRST_ITEM_Y + ITEM_STEP * ITEMS.index(item)
    box = (origin[0] + ITEM_TEXT_LEFT, y - ITEM_HALF_HEIGHT, origin[0] + ITEM_TEXT_RIGHT, y + ITEM_HALF_HEIGHT)
    drawn = [p for p in shot.crop(box).getdata() if p != WHITE]
    return min(drawn, key=sum) if drawn else None


def drawn_greyed(colour):
    return colour is not None and max(colour) - min(colour) < 16 and GREYED_DARKEST <= min(colour) <= GREYED_LIGHTEST


def drawn_enabled(colour):
    return colour is not None and max(colour) < ENABLED_LIGHTEST


def open_picture_window(s, card, contact):
    """The Picture Window button: a new top-level window at its place, named after the contact once painted."""
    before = s.top_level_windows()
    s.click(card, (MENU_CLIENT[0] + PICTURE_BUTTON[0], MENU_CLIENT[1] + PICTURE_BUTTON[1]))
    pic = s.window(contact)
    if pic in before:
        s.fail(f"the window named {contact} was there before the button was pressed")
    if s.geometry(pic) != PICTURE_WINDOW:
        s.fail(f"the picture window is at {s.geometry(pic)}, expected {PICTURE_WINDOW}")
    return pic


def run_pattern(s, card, pic, number):
    origin = PICTURE_WINDOW[:2]
    client = client_rect(origin)
    shot = s.wait_for(lambda shot: shot if len(set(shot.crop(client).getdata())) == 1 else None,
                      "the picture window's client area is not one colour before the video", "opened")
    if shot.getpixel(client[:2]) != LIGHT_GREY:
        s.fail(f"the client area of a contact without a picture is {shot.getpixel(client[:2])}")

    menu = s.choose(pic, "Live Video", "menu")
    if not drawn_enabled(item_text_colour(menu, origin, "Live Video")):
        s.fail(f"Live Video is drawn in {item_text_colour(menu, origin, 'Live Video')} with a card")

    def showing(shot):
        return shot if pattern_fault(shot.crop(client)) is None else None

    first = s.wait_for(showing, "the client area does not show the pattern", "live").crop(client)
    s.wait_for(lambda shot: showing(shot) and shot.crop(client).tobytes() != first.tobytes(),
               "the video in the client area does not move", "live_later")

    # The scheduler over the left part of the picture window: video only where the window shows.
    s.click(card, (MENU_CLIENT[0] + SCHEDULE_BUTTON[0], MENU_CLIENT[1] + SCHEDULE_BUTTON[1]))
    s.window("Note!")  # the appointment table is made at the first opening
    s.xdotool("key", "Return")
    sched = s.window("SCHEDULE")
    if s.geometry(sched) != SCHED_WINDOW:
        s.fail(f"the scheduler is at {s.geometry(sched)}, expected {SCHED_WINDOW}")
    edge = SCHED_WINDOW[0] + SCHED_WINDOW[2]
    covered_box = (client[0], client[1], edge, client[3])
    uncovered_box = (edge, client[1], client[2], client[3])
    # The scheduler's pixels there once it is drawn: the same in two screenshots running, below its clock.
    steady_box = (client[0], SCHED_WINDOW[1] + PLAIN_CLIENT[1] + SCHED_CLOCK_BOTTOM, edge, client[3])
    last = [None]

    def covering(shot):
        steady, last[0] = last[0], shot.crop(steady_box).tobytes()
        return shot if steady == last[0] and pattern_fault(shot.crop(uncovered_box)) is None else None

    covered_shot = s.wait_for(covering, "the uncovered part of the client area does not show the pattern",
                              "covered")
    covered = covered_shot.crop(covered_box)
    if keyed(covered) or chromatic(covered):
        s.fail(f"video or key colour under the scheduler: {keyed(covered)} keyed, {chromatic(covered)} bright")

    s.xdotool("windowmove", pic, str(MOVED_TO[0]), str(MOVED_TO[1]))
    moved_client = client_rect(MOVED_TO)
    moved = s.wait_for(lambda shot: shot if pattern_fault(shot.crop(moved_client)) is None else None,
                       "the moved window's client area does not show the pattern", "moved")
    if s.geometry(pic)[:2] != MOVED_TO:
        s.fail(f"the picture window is at {s.geometry(pic)} after the move to {MOVED_TO}")
    old_place = moved.crop(client)
    if keyed(old_place) or chromatic(old_place):
        s.fail(f"video left at the old place: {keyed(old_place)} keyed, {chromatic(old_place)} bright")
    # Where the scheduler covered the window, the scheduler's own pixels, as they were with the video under it.
    if moved.crop(steady_box).tobytes() != covered_shot.crop(steady_box).tobytes():
        s.fail("the scheduler's pixels over the picture window changed when the window went")

    s.click(sched, (PLAIN_CLIENT[0] + SCHED_CLOSE[0], PLAIN_CLIENT[1] + SCHED_CLOSE[1]))
    s.gone("SCHEDULE")

    card_origin = s.geometry(card)[:2]
    box = (card_origin[0] + MENU_CLIENT[0] + PICTURE_BOX[0], card_origin[1] + MENU_CLIENT[1] + PICTURE_BOX[1])
    box = box + (box[0] + PICTURE_BOX[2], box[1] + PICTURE_BOX[3])
    s.wait_for(lambda shot: set(shot.crop(box).getdata()) == {LIGHT_GREY},
               "the card's picture box is not light grey before a picture is saved", "before_save")

    s.choose(pic, "Save Live", "save_menu")
    s.saved_picture(number)

    # The card shows the saved picture, and the picture window has been repainted with it: the window's
    # pixels the same in two screenshots running (the last live frame stays up until that repaint).
    last_window = [None]

    def shows_saved(shot):
        card_box, window = shot.crop(box), shot.crop(moved_client)
        steady, last_window[0] = last_window[0], window.tobytes()
        return shot if pattern_fault(card_box) is None and not keyed(window) and steady == last_window[0] else None

    saved = s.wait_for(shows_saved, "the card's picture box does not show the saved picture", "saved")
    # Frozen: the picture window shows the saved picture now, which no longer moves.
    time.sleep(QUIET_SECONDS)
    if s.screenshot("saved_later").crop(moved_client).tobytes() != saved.crop(moved_client).tobytes():
        s.fail("the picture window still moves after Save Live")


def run_ffmpeg(s, card, pic, number):
    client = client_rect(PICTURE_WINDOW[:2])
    s.choose(pic, "Live Video", "menu")
    s.wait_for(lambda shot: shot if testsrc2_fault(shot.crop(client)) is None else None,
               "the client area does not show ffmpeg's testsrc2", "live")
    s.choose(pic, "Save Live", "save_menu")
    s.saved_picture(number)
    s.screenshot("saved")


def run_none(s, card, pic, number):
    origin = PICTURE_WINDOW[:2]
    client = client_rect(origin)
    menu = s.open_file_menu(pic, "menu")
    paste = item_text_colour(menu, origin, "Paste")
    if not drawn_enabled(paste):
        s.fail(f"Paste is drawn in {paste}, not enabled")
    for item in ["Live Video", "Quit Live", "Save Live"]:
        colour = item_text_colour(menu, origin, item)
        if not drawn_greyed(colour):
            s.fail(f"{item} is drawn in {colour} without a card, not greyed as against Paste's {paste}")
    s.click(pic, (ITEM_X, FIRST_ITEM_Y))  # Live Video, greyed
    s.xdotool("key", "Escape")  # a menu that stays open goes
    time.sleep(QUIET_SECONDS)
    shot = s.wait_for(lambda shot: shot if not any(p == WHITE for p in shot.crop(client).getdata()) else None,
                      "the File menu stays open", "after_live")
    if set(shot.crop(client).getdata()) != {LIGHT_GREY}:
        s.fail("the client area changed after the greyed Live Video was clicked")
    s.choose(pic, "Save Live", "save_menu")
    s.xdotool("key", "Escape")
    time.sleep(QUIET_SECONDS)
    if [f for f in os.listdir(s.folder) if f.upper().endswith(".BMP")]:
        s.fail("a picture was saved without a card")
    s.choose(pic, "Close Picture", "close_menu")
    s.wait_for(lambda: pic not in s.top_level_windows(), "Close Picture left the picture window open")


def main():
    program, artifacts, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    runs = {"pattern": run_pattern, "ffmpeg": run_ffmpeg, "none": run_none}
    if source not in runs:
        raise SystemExit(f"SOURCE is one of {sorted(runs)}, not {source}")
    os.makedirs(artifacts, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        s = Session(program, artifacts, source, folder)
        try:
            s.window("Parvela 1.0")
            s.xdotool("key", "Return")
            card = s.window("Parvela - PRIVATE")
            seed = next(iter(DBF(os.path.join(folder, "PHN.DBF"))))
            contact = f"{seed['B'].strip()} {seed['A'].strip()}"  # first name, last name
            s.screenshot("card")
            pic = open_picture_window(s, card, contact)
            runs[source](s, card, pic, seed["NTNUM"])
            s.end_program(card)
        finally:
            s.close()
    print(f"pvwin picture e2e ({source}): as expected")


if __name__ == "__main__":
    main()
