#!/usr/bin/python3
"""End-to-end: the scheduler in PVWIN under Xvfb, on a clock faked to a fixed morning, driven by xdotool as a
user would. A contact john smith is added with Ctrl+A and the card paged back to the seed record; the
Schedule card button opens the scheduler (the Note about the new table answered); Add makes an appointment at
10:15 with its alarm at 10:00, armed, for john smith, all through keys. When the faked clock reaches 10:00 the
"Alarm!" box comes; Enter closes it. The 10:15 line is selected with keys before and after the day list is
refilled (Day, then Esc in the calendar): its "*" is there before and gone after, which the leftmost pixels
of the selected line show. A double click on the line opens the appointment (cancelled) and brings its
contact onto the card, which Delete from the Database menu then marks deleted. After Alt+x python3-dbfread
reads the appointment and the contacts, and mdxread and pvdb check the scheduler's index. Screenshots are
kept.

usage: pvwin_sched_e2e_test.py PVWIN PVDB ARTIFACT_DIR MDXREAD
"""
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

from dbfread import DBF
from PIL import Image

FAKED_DAY = datetime.date(2026, 3, 10)
FAKED_START = f"@{FAKED_DAY.isoformat()} 09:59:50"  # ten seconds before the alarm's minute
CALENDAR_CAPTION = FAKED_DAY.strftime("%b %d, %Y")  # "Mar 10, 2026": the calendar's caption is the day shown
ALARM_WAIT_SECONDS = 75  # the alarm's whole minute, with room for a slow (sanitized) start

DESCRIPTION = "dentist visit"
START_SLOT = 37  # "10:15": the day list and the start-time list begin at 01:00, four slots an hour
ALARM_STEPS_BACK = 1  # the alarm time follows the start time; one slot up is 10:00

# Our windows' parts (no window manager runs, so an X window is the whole window): a sizable frame of 4
# pixels, a caption of 20 and, on the contact window, a menu bar of 19.
FRAME, CAPTION, MENU_BAR = 4, 20, 19
CARD_CLIENT = (FRAME, FRAME + CAPTION + MENU_BAR)
SCHED_CLIENT = (FRAME, FRAME + CAPTION)
SCHEDULE_BUTTON = (315 + 75, 260 + 17)  # the card's Schedule button's middle, in the card's client area
SCHED_ADD = (50 + 35, 280 + 15)
SCHED_DAY = (10 + 20, 10 + 10)
DAY_LIST = (10, 60, 400, 200)  # left, top, width, height in the scheduler's client area
SCROLL_BAR = 16
SELECTION, WHITE = (0, 0, 128), (255, 255, 255)  # a selected line's background, the list's
MARK_END = 12  # the "* " before the time lies within this many pixels of the client area (text starts at 2)


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def child_environment(display, folder):
    env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11", XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_RUNTIME_DIR=folder)
    # faketime preloads its library, which the address sanitizer refuses to follow unless told.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    return env


def table_file(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name:
            return os.path.join(folder, entry)
    raise SystemExit(f"no {name} in the data folder: {sorted(os.listdir(folder))}")


def selected_band(shot, list_box):
    """The rows (top, bottom) of the day list's selected line in a screenshot: the run of rows that are not
    the list's white near its right edge, where no text reaches (the focus frame's dots count as the line)."""
    x = list_box[2] - SCROLL_BAR - 4
    rows = [y for y in range(list_box[1] + 1, list_box[3] - 1) if shot.getpixel((x, y)) != WHITE]
    if not rows or rows[-1] - rows[0] + 1 != len(rows):
        raise SystemExit(f"no single selected line in the day list (rows {rows})")
    return rows[0], rows[-1] + 1


def line_crops(path, list_box):
    """The day list in a screenshot: the selected line's rows; where its "*" is drawn, inside the focus
    frame; the rest of its text; and the lines above it."""
    shot = Image.open(path).convert("RGB")
    top, bottom = selected_band(shot, list_box)
    inside = list_box[0] + 1  # the list's client area starts within its border
    mark = shot.crop((inside + 1, top + 1, inside + MARK_END, bottom - 1))
    rest = shot.crop((inside + MARK_END, top + 1, list_box[2] - SCROLL_BAR - 2, bottom - 1))
    above = shot.crop((inside, list_box[1] + 1, list_box[2] - SCROLL_BAR - 1, top))
    return (top, bottom), mark, rest, above


def plain(crop):
    return all(p == SELECTION for p in crop.getdata())


def main():
    program, pvdb, artifacts, mdxread = (os.path.abspath(a) for a in sys.argv[1:5])
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    app = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            here = dos_form(folder)
            with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
                f.write(f"0\r\n{here}\r\n{here}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
            with open(os.path.join(folder, "setup.pvw"), "w", newline="") as f:
                f.write("ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n")
            env = child_environment(display, folder)
            # faketime runs the program as its child: a session of their own lets both be ended together.
            app = subprocess.Popen(["faketime", "-f", FAKED_START, program], cwd=folder, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)

            def xdotool(*args, timeout=20):
                return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True,
                                      timeout=timeout).stdout

            def find(caption):
                return subprocess.run(["xdotool", "search", "--name", f"^{caption}$"], env=env, capture_output=True,
                                      text=True).stdout.split()

            def window(caption):
                found = xdotool("search", "--sync", "--name", f"^{caption}$").split()[0]
                xdotool("windowfocus", "--sync", found)
                time.sleep(0.2)
                return found

            def gone(caption):
                for _ in range(100):
                    if not find(caption):
                        return
                    time.sleep(0.1)
                raise SystemExit(f"the window {caption} stayed open")

            def origin(win):
                geometry = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", win).split())
                return int(geometry["X"]), int(geometry["Y"])

            def screenshot(name):
                time.sleep(0.3)
                path = os.path.join(artifacts, name)
                subprocess.run(["import", "-display", display, "-window", "root", path], env=env, timeout=20,
                               check=True)
                return path

            def key(*keys):
                for k in keys:
                    xdotool("key", k)
                    time.sleep(0.05)

            def click(win, client, point, repeat=1):
                xdotool("mousemove", "--window", win, str(client[0] + point[0]), str(client[1] + point[1]))
                time.sleep(0.1)
                xdotool("click", "--repeat", str(repeat), "--delay", "100", "1")
                time.sleep(0.2)

            window("Parvela 1.0")
            key("Return")
            card = window("Parvela - PRIVATE")

            key("ctrl+a")
            window("CONTACT EDIT")
            xdotool("type", "--delay", "30", "john")
            key("Return")
            xdotool("type", "--delay", "30", "smith")
            key(*["Return"] * 9)  # through Company .. Fax; Enter in Fax saves
            gone("CONTACT EDIT")
            xdotool("windowfocus", "--sync", card)
            key("Prior")  # back to the seed record: the scheduler must bring the contact back

            click(card, CARD_CLIENT, SCHEDULE_BUTTON)
            window("Note!")  # the appointment table is made at the first opening
            key("Return")
            sched = window("SCHEDULE")
            left, top = origin(sched)
            list_box = (left + SCHED_CLIENT[0] + DAY_LIST[0], top + SCHED_CLIENT[1] + DAY_LIST[1],
                        left + SCHED_CLIENT[0] + DAY_LIST[0] + DAY_LIST[2],
                        top + SCHED_CLIENT[1] + DAY_LIST[1] + DAY_LIST[3])

            click(sched, SCHED_CLIENT, SCHED_ADD)
            window("AddAppt")  # the focus is on the start-time list, at 01:00
            key(*["Down"] * START_SLOT)
            key("Tab", "space")  # arm the alarm
            key("Tab", *["Up"] * ALARM_STEPS_BACK)
            key("Tab")
            xdotool("type", "--delay", "30", DESCRIPTION)
            key("Tab")
            xdotool("type", "--delay", "30", "john")
            key("Tab")
            xdotool("type", "--delay", "30", "smith")
            screenshot("pvwin_sched_add.png")
            key("Return")
            gone("AddAppt")

            deadline = time.monotonic() + ALARM_WAIT_SECONDS
            while not find("Alarm!"):
                if time.monotonic() > deadline or app.poll() is not None:
                    screenshot("pvwin_sched_no_alarm.png")
                    raise SystemExit("no Alarm! box within the alarm's minute")
                time.sleep(0.5)
            window("Alarm!")
            screenshot("pvwin_sched_alarm.png")
            key("Return")
            gone("Alarm!")

            def select_start_line():
                xdotool("windowfocus", "--sync", sched)
                click(sched, SCHED_CLIENT, (DAY_LIST[0] + 40, DAY_LIST[1] + 4))  # the first line, for the focus
                key("Home", *["Down"] * START_SLOT)

            # The day list still shows the alarm armed: it is read again only when refilled.
            select_start_line()
            band_before, mark_before, _, above_before = line_crops(screenshot("pvwin_sched_before_refill.png"),
                                                                   list_box)
            if plain(mark_before):
                raise SystemExit("the 10:15 line shows no armed alarm before the refill")

            click(sched, SCHED_CLIENT, SCHED_DAY)
            window(CALENDAR_CAPTION)  # the faked day is the day shown
            key("Escape")
            gone(CALENDAR_CAPTION)

            select_start_line()
            band_after, mark_after, rest_after, above_after = line_crops(
                screenshot("pvwin_sched_after_refill.png"), list_box)
            # The same lines above it in the same place: the line selected is the 10:15 line again.
            if band_after != band_before or above_after.tobytes() != above_before.tobytes():
                raise SystemExit("the line selected after the refill is not the 10:15 line selected before")
            if plain(rest_after):
                raise SystemExit("the 10:15 line shows no text after the refill")
            if not plain(mark_after):
                raise SystemExit("the 10:15 line still shows its alarm armed after it rang")

            # A double click on the line: its appointment to edit, its contact onto the card.
            line_y = (band_after[0] + band_after[1]) // 2 - top - SCHED_CLIENT[1]
            click(sched, SCHED_CLIENT, (DAY_LIST[0] + 100, line_y), repeat=2)
            window("AddAppt")
            screenshot("pvwin_sched_edit.png")
            key("Escape")
            gone("AddAppt")

            xdotool("windowfocus", "--sync", card)
            key("alt+d")
            time.sleep(0.3)
            key("d")
            time.sleep(0.5)
            if find("KM-WARNING"):
                raise SystemExit("Delete was tried on the seed record: the double click did not bring the contact")
            screenshot("pvwin_sched_contact_deleted.png")
            xdotool("windowfocus", "--sync", card)
            key("alt+x")
            app.wait(timeout=30)
            if app.returncode != 0:
                raise SystemExit(f"the program ended with {app.returncode}: {app.stderr.read()}")

            contacts = DBF(table_file(folder, "phn.dbf"))
            live = [(r["A"], r["B"]) for r in contacts]
            deleted = [(r["A"], r["B"]) for r in contacts.deleted]
            if live != [("FIRST", "RECORD")] or deleted != [("SMITH", "JOHN")]:
                raise SystemExit(f"the contacts are {live}, deleted {deleted}")

            sched_dbf, sched_mdx = table_file(folder, "sched.dbf"), table_file(folder, "sched.mdx")
            appointments = [dict(r) for r in DBF(sched_dbf)]
            want = {"DATE": FAKED_DAY, "TIME": "10:15", "DESCR": DESCRIPTION.upper(), "ALARM": "0",
                    "CONTACT1": "JOHN", "CONTACT2": "SMITH", "ATIME": "10:00"}
            if appointments != [want]:
                raise SystemExit(f"the appointments are {appointments}, expected [{want}]")
            r = subprocess.run(["/usr/bin/python3", mdxread, "check", sched_mdx, "--dbf", sched_dbf],
                               capture_output=True, text=True, timeout=60)
            if r.returncode != 0 or not r.stdout.startswith("ok"):
                raise SystemExit(f"mdxread check: {r.stdout} {r.stderr}")
            r = subprocess.run([pvdb, "check", os.path.splitext(sched_dbf)[0]], capture_output=True, text=True,
                               timeout=60)
            if r.returncode != 0:
                raise SystemExit(f"pvdb check: {r.stdout} {r.stderr}")
        print("pvwin sched e2e: added, rang at 10:00, disarmed, brought its contact and stored as expected")
    finally:
        if app and app.poll() is None:
            os.killpg(app.pid, signal.SIGKILL)
        stop(app, xvfb)


if __name__ == "__main__":
    main()
