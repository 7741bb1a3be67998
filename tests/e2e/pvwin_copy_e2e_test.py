#!/usr/bin/python3
"""End-to-end: copying contacts in PVWIN under Xvfb, driven by xdotool as a user would. A multi-user
installation (netset.pvw: first line 1, the public folder PUB inside the private one) with a contact in
each table, made by pvdb. Edit > Copy on the private contact shown, then xclip reads the clipboard: the ten
fields, first name first, 25 characters each, one per line (our text has CR LF; other programs get LF).
Keypad plus switches to the public table; Edit > Copy to private copies public contact 17: python3-dbfread
finds it in the private table under the next private number, 41, and its picture (beside the public
table) and the user's notes on it (in the private folder) are there under the new number. Screenshots are
kept.

usage: pvwin_copy_e2e_test.py PVWIN PVDB ARTIFACT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

from dbfread import DBF  # noqa: E402
from PIL import Image  # noqa: E402

FIELDS = ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"]
CLIPBOARD_ORDER = ["B", "A", "C", "D", "F", "G", "H", "E", "K", "M"]
PRIVATE_CONTACT = {"A": "SMITH", "B": "JOHN", "C": "ACME TOOLS", "D": "12 HIGH STREET", "E": "555-0100",
                   "F": "SPRINGFIELD", "G": "IL", "H": "62701", "K": "555-0101", "M": "555-0102", "NTNUM": "5"}
PUBLIC_CONTACT = {"A": "JONES", "B": "MARY", "C": "JONES & CO", "D": "1 MARKET SQUARE", "E": "555-0200",
                  "F": "SHELBYVILLE", "G": "IN", "H": "46176", "I": "SPARE I", "K": "555-0201",
                  "M": "555-0202", "N": "SPARE N", "NTNUM": "17", "Z": "4"}


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def make_table(pvdb, folder, contact):
    """The contact table with one contact and no index: the program builds the index when it opens it."""
    table = os.path.join(folder, "PHN")
    fields = [a for f in FIELDS for a in ("--field", f"{f}:C:25")]
    subprocess.run([pvdb, "create", table, *fields, "--field", "NTNUM:N:7", "--field", "Z:N:1"], check=True,
                   timeout=30)
    csv = os.path.join(folder, "contact.csv")
    names = list(contact)
    with open(csv, "w", newline="") as f:
        f.write(",".join(names) + "\n")
        f.write(",".join('"' + contact[n].replace('"', '""') + '"' for n in names) + "\n")
    subprocess.run([pvdb, "import", table, csv], check=True, timeout=30)
    os.remove(csv)


def main():
    program, pvdb, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    app = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            public = os.path.join(folder, "PUB")
            os.mkdir(public)
            with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
                f.write(f"1\r\n{dos_form(public)}\r\n{dos_form(folder)}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
            with open(os.path.join(folder, "setup.pvw"), "w", newline="") as f:
                f.write("ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n")
            make_table(pvdb, folder, PRIVATE_CONTACT)
            make_table(pvdb, public, PUBLIC_CONTACT)
            with open(os.path.join(folder, "STATUS"), "w") as f:
                f.write("40")
            with open(os.path.join(public, "STATUS"), "w") as f:
                f.write("17")
            Image.new("RGB", (32, 20), (0, 0, 255)).save(os.path.join(public, "P17.BMP"), "BMP")
            with open(os.path.join(public, "P17.BMP"), "rb") as f:
                picture = f.read()
            notes = b"Met at the trade fair.\r\nCall back in May.\r\n"
            with open(os.path.join(folder, "P17.PVN"), "wb") as f:
                f.write(notes)

            env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11",
                       XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_RUNTIME_DIR=folder)
            app = subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)

            def xdotool(*args, timeout=20):
                return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True,
                                      timeout=timeout).stdout

            def window(caption):
                found = xdotool("search", "--sync", "--name", f"^{caption}$").split()[0]
                xdotool("windowfocus", "--sync", found)
                time.sleep(0.2)
                return found

            def screenshot(name):
                time.sleep(0.3)
                subprocess.run(["import", "-display", display, "-window", "root", os.path.join(artifacts, name)],
                               env=env, timeout=20)

            def key(*keys):
                for k in keys:
                    xdotool("key", k)
                    time.sleep(0.05)

            def menu(popup, item):
                key(f"alt+{popup}")
                time.sleep(0.3)
                key(item)
                time.sleep(0.5)

            window("Parvela 1.0")
            key("Return")
            card = window("Parvela - PRIVATE")
            screenshot("pvwin_copy_private.png")

            menu("e", "c")  # Edit > Copy
            pasted = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
                                    timeout=20)
            expected = "".join(PRIVATE_CONTACT.get(f, "").ljust(25) + "\n" for f in CLIPBOARD_ORDER).encode()
            if pasted.returncode != 0 or pasted.stdout != expected:
                raise SystemExit(f"xclip read {pasted.stdout!r} ({pasted.stderr!r}), expected {expected!r}")

            xdotool("windowfocus", "--sync", card)
            key("KP_Add")
            window("Parvela - PUBLIC")
            screenshot("pvwin_copy_public.png")
            menu("e", "o")  # Edit > Copy to private
            screenshot("pvwin_copy_copied.png")
            key("alt+x")
            app.wait(timeout=30)
            if app.returncode != 0:
                raise SystemExit(f"the program ended with {app.returncode}: {app.stderr.read()}")

            copied = [r for r in DBF(os.path.join(folder, "PHN.DBF")) if r["NTNUM"] == 41]
            if len(copied) != 1:
                raise SystemExit(f"the private table holds {list(DBF(os.path.join(folder, 'PHN.DBF')))}")
            for f in FIELDS:
                if copied[0][f] != PUBLIC_CONTACT.get(f, ""):
                    raise SystemExit(f"field {f} of the copy is {copied[0][f]!r}")
            if copied[0]["Z"] != 4:
                raise SystemExit(f"the spare digit of the copy is {copied[0]['Z']!r}")
            public_rows = [(r["A"], r["NTNUM"]) for r in DBF(os.path.join(public, "PHN.DBF"))]
            if public_rows != [("JONES", 17)]:
                raise SystemExit(f"the public table holds {public_rows}")
            with open(os.path.join(folder, "STATUS")) as f:
                if f.read() != "41":
                    raise SystemExit("the private number file does not hold 41")
            for path, content in [(os.path.join(folder, "P41.BMP"), picture),
                                  (os.path.join(folder, "N41.PVN"), notes),
                                  (os.path.join(public, "P17.BMP"), picture),
                                  (os.path.join(folder, "P17.PVN"), notes)]:
                if not os.path.exists(path):
                    raise SystemExit(f"{path} is missing")
                with open(path, "rb") as f:
                    if f.read() != content:
                        raise SystemExit(f"{path} does not hold what it should")
            left = [n for n in os.listdir(folder) if n.upper().endswith(".TMP")]
            if left:
                raise SystemExit(f"temporary files left behind: {left}")
        print("pvwin copy e2e: the contact on the clipboard, the public contact copied to private as 41")
    finally:
        stop(app, xvfb)


if __name__ == "__main__":
    main()
