#!/usr/bin/python3
"""End-to-end: accented letters typed on a German keyboard under Xvfb. The program starts in the "C"
locale on the server's US layout; the layout is switched to German while it runs (setxkbmap de). In
CONTACT EDIT, opened with Ctrl+A, "josé" is typed with the dead acute key, "müller" with the u-umlaut key,
and a company with AltGr+Q for "@". Search finds the contact by "mü" (the u-umlaut key again).
python3-dbfread reads the table as code page 1252: JOSÉ, MÜLLER, A@B. The card the search shows must be,
pixel for pixel, the card the program draws without a screen for a table written by python3-dbf with
those names, sought from the command line in lower case.

usage: pvwin_keyboard_e2e_test.py PVWIN ARTIFACT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

import dbf
from dbfread import DBF
from PIL import Image, ImageChops


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def write_settings(folder):
    here = dos_form(folder)
    with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
        f.write(f"0\r\n{here}\r\n{here}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
    with open(os.path.join(folder, "setup.pvw"), "w", newline="") as f:
        f.write("ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n")


def program_env(folder, **more):
    """The program's environment: a locale that is not a UTF-8 one, so that the input method has to be
    opened in another."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
    env.update(LC_ALL="C", XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_RUNTIME_DIR=folder, **more)
    return env


def type_on_the_keyboard(program, folder, display, artifacts):
    """Runs the program under X and types the contact; returns the card's screenshot after the search."""
    env = program_env(folder, DISPLAY=display, PARVELA_DISPLAY="x11")
    app = subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True)
    try:
        def run(*args, timeout=20):
            return subprocess.run(list(args), env=env, check=True, capture_output=True, text=True,
                                  timeout=timeout).stdout

        def window(caption):
            found = run("xdotool", "search", "--sync", "--name", f"^{caption}$").split()[0]
            run("xdotool", "windowfocus", "--sync", found)
            time.sleep(0.2)
            return found

        def shown(caption):
            return subprocess.run(["xdotool", "search", "--name", f"^{caption}$"], env=env, capture_output=True,
                                  text=True).stdout.strip()

        def gone(caption):
            for _ in range(100):
                if not shown(caption):
                    return
                time.sleep(0.1)
            raise SystemExit(f"the window {caption} stayed open")

        def key(*keys):
            for k in keys:
                run("xdotool", "key", k)
                time.sleep(0.05)

        window("Parvela 1.0")
        key("Return")
        card = window("Parvela - PRIVATE")
        # The layout changes while the program runs, as a user switching keyboards would make it.
        run("setxkbmap", "-display", display, "de")
        time.sleep(0.5)

        key("ctrl+a")
        window("CONTACT EDIT")
        key("j", "o", "s", "dead_acute", "e")  # the dead key, then the letter it accents
        key("Return")
        key("m", "udiaeresis", "l", "l", "e", "r")
        key("Return")
        key("a", "ISO_Level3_Shift+q", "b")  # AltGr+Q
        subprocess.run(["import", "-display", display, "-window", "root",
                        os.path.join(artifacts, "pvwin_keyboard_edit.png")], env=env, timeout=20)
        key(*["Return"] * 8)  # through Street .. Fax; Enter in Fax saves
        gone("CONTACT EDIT")
        run("xdotool", "windowfocus", "--sync", card)
        key("Prior")  # back to the seed record: the search must move

        key("ctrl+s")
        window("SEARCH")
        key("Tab")  # to the last name
        key("m", "udiaeresis")
        key("Return")
        gone("SEARCH")
        time.sleep(0.5)
        if shown("Notice"):
            raise SystemExit("Search did not find the contact by its last name's beginning")
        found = os.path.join(artifacts, "pvwin_keyboard_found.png")
        run("import", "-display", display, "-window", card, found)

        # A Cyrillic layout first, the Latin one beside it: the shortcuts keep the Latin keys' codes.
        run("setxkbmap", "-display", display, "ru,us")
        time.sleep(0.5)
        run("xdotool", "windowfocus", "--sync", card)
        key("ctrl+Cyrillic_u")  # the key that is E on the Latin layout
        window("CONTACT EDIT")
        key("Escape")
        gone("CONTACT EDIT")
        run("setxkbmap", "-display", display, "de")
        time.sleep(0.5)

        run("xdotool", "windowfocus", "--sync", card)
        key("alt+x")
        app.wait(timeout=30)
        if app.returncode != 0:
            raise SystemExit(f"the program ended with {app.returncode}: {app.stderr.read()}")
        return found
    finally:
        if app.poll() is None:
            app.kill()


def card_drawn_without_a_screen(program, typed_table, folder, argument):
    """The card for the same names, in a table another program wrote (with one more contact after them,
    so that a seek that missed would show another card), sought by the command line in lower case
    (`argument`: the name's bytes as a terminal hands them over)."""
    write_settings(folder)
    source = dbf.Table(typed_table, codepage="cp1252")
    source.open(dbf.READ_ONLY)
    table = source.new(os.path.join(folder, "PHN.DBF"), codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for record in source:
        values = {name: record[name] for name in source.field_names}
        if values["a"].strip() != "FIRST":
            values.update(a="MÜLLER", b="JOSÉ", c="A@B")
        table.append(values)
    values.update(a="ZIEGLER", b="ZOË", ntnum=values["ntnum"] + 1)
    table.append(values)
    table.close()
    source.close()
    env = program_env(folder, PARVELA_DISPLAY="headless")
    env.pop("DISPLAY", None)
    r = subprocess.run([program, argument], cwd=folder, env=env, capture_output=True,
                       timeout=60)
    picture = os.path.join(folder, "pvwin-card.png")
    if r.returncode != 0 or not os.path.exists(picture):
        raise SystemExit(f"the program without a screen drew no card: {r.returncode} {r.stdout} {r.stderr}")
    return picture


def main():
    program, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as reference:
            write_settings(folder)
            found = type_on_the_keyboard(program, folder, display, artifacts)

            table = os.path.join(folder, "PHN.DBF")
            live = [(r["A"], r["B"], r["C"]) for r in DBF(table, encoding="cp1252")]
            if live != [("FIRST", "RECORD", ""), ("MÜLLER", "JOSÉ", "A@B")]:
                raise SystemExit(f"the table holds {live}")

            expected = card_drawn_without_a_screen(program, table, reference, "m\xfcller".encode("cp1252"))
            with tempfile.TemporaryDirectory() as utf8_folder:  # a terminal of today: UTF-8
                from_utf8 = card_drawn_without_a_screen(program, table, utf8_folder, "müller".encode("utf-8"))
                if ImageChops.difference(Image.open(expected).convert("RGB"),
                                         Image.open(from_utf8).convert("RGB")).getbbox():
                    raise SystemExit("the command-line seek of a UTF-8 name did not find MÜLLER")
            shot, drawn = Image.open(found).convert("RGB"), Image.open(expected).convert("RGB")
            if shot.size != drawn.size:
                raise SystemExit(f"the card on the screen is {shot.size}, drawn {drawn.size}")
            difference = ImageChops.difference(shot, drawn).getbbox()
            if difference:
                drawn.save(os.path.join(artifacts, "pvwin_keyboard_expected.png"))
                raise SystemExit(f"the card on the screen differs from the one drawn for MÜLLER JOSÉ in {difference}")
        print("pvwin keyboard e2e: dead key, u umlaut and AltGr typed; stored, shown and found in code page 1252")
    finally:
        stop(None, xvfb)


if __name__ == "__main__":
    main()
