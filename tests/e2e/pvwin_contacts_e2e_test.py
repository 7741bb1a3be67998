#!/usr/bin/python3
"""End-to-end: contacts in PVWIN under Xvfb, driven by xdotool as a user would. Ctrl+A and a first and last
name typed in lower case, Enter through the fields; Page Up to the seed record, Ctrl+S to find the new
contact by a prefix of its last name; Page Up again, Ctrl+B, Down and Enter in the browse window; Delete
from the Database menu; Alt+x. Then python3-dbfread and pvdb check look at the table: the contact stored
upper-cased with number 3, then marked deleted. Screenshots are kept.

usage: pvwin_contacts_e2e_test.py PVWIN PVDB ARTIFACT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

from dbfread import DBF


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def main():
    program, pvdb, artifacts = sys.argv[1], sys.argv[2], sys.argv[3]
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

            def gone(caption):
                for _ in range(100):
                    r = subprocess.run(["xdotool", "search", "--name", f"^{caption}$"], env=env,
                                       capture_output=True, text=True)
                    if not r.stdout.strip():
                        return
                    time.sleep(0.1)
                raise SystemExit(f"the window {caption} stayed open")

            def screenshot(name):
                time.sleep(0.3)
                subprocess.run(["import", "-display", display, "-window", "root", os.path.join(artifacts, name)],
                               env=env, timeout=20)

            def key(*keys):
                for k in keys:
                    xdotool("key", k)
                    time.sleep(0.05)

            window("Parvela 1.0")
            key("Return")
            card = window("Parvela - PRIVATE")

            key("ctrl+a")
            window("CONTACT EDIT")
            xdotool("type", "--delay", "30", "john")
            key("Return")
            xdotool("type", "--delay", "30", "smith")
            screenshot("pvwin_contacts_edit.png")
            key(*["Return"] * 9)  # through Company .. Fax; Enter in Fax saves
            gone("CONTACT EDIT")
            xdotool("windowfocus", "--sync", card)
            key("Prior")  # back to the seed record: the search must move

            key("ctrl+s")
            window("SEARCH")
            key("Tab")  # to the last name
            xdotool("type", "--delay", "30", "smi")
            key("Return")
            gone("SEARCH")
            screenshot("pvwin_contacts_found.png")
            xdotool("windowfocus", "--sync", card)
            key("Prior")

            key("ctrl+b")
            window("Browse")
            screenshot("pvwin_contacts_browse.png")
            key("Down", "Return")  # the second line: the new contact after the seed record
            gone("Browse")
            xdotool("windowfocus", "--sync", card)

            key("alt+d")
            time.sleep(0.3)
            key("d")
            time.sleep(0.5)
            warned = subprocess.run(["xdotool", "search", "--name", "^KM-WARNING$"], env=env, capture_output=True,
                                    text=True).stdout.strip()
            if warned:
                raise SystemExit("Delete was tried on the seed record: search or browse did not move")
            screenshot("pvwin_contacts_deleted.png")
            xdotool("windowfocus", "--sync", card)
            key("alt+x")
            app.wait(timeout=30)
            if app.returncode != 0:
                raise SystemExit(f"the program ended with {app.returncode}: {app.stderr.read()}")

            table = DBF(os.path.join(folder, "PHN.DBF"))
            live = [(r["A"], r["B"], r["NTNUM"]) for r in table]
            deleted = [(r["A"], r["B"], r["NTNUM"]) for r in table.deleted]
            if live != [("FIRST", "RECORD", 0)] or deleted != [("SMITH", "JOHN", 3)]:
                raise SystemExit(f"the table holds {live}, deleted {deleted}")
            r = subprocess.run([pvdb, "check", os.path.join(folder, "PHN")], capture_output=True, text=True,
                               timeout=60)
            if r.returncode != 0:
                raise SystemExit(f"pvdb check: {r.stdout} {r.stderr}")
        print("pvwin contacts e2e: added, found, browsed and deleted as expected")
    finally:
        stop(app, xvfb)


if __name__ == "__main__":
    main()
