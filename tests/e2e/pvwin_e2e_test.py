#!/usr/bin/python3
"""End-to-end: PVWIN's first start in an empty folder under Xvfb. The first-start dialogs are answered
with Enter through xdotool; the contact window "Parvela - PRIVATE" appears; the new PHN.DBF holds the seed
record; a second copy returns at once; Alt+x ends the program. A screenshot of the card is kept.

usage: pvwin_e2e_test.py PVWIN ARTIFACT_DIR
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

from dbfread import DBF


def main():
    program, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    app = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11",
                       XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_RUNTIME_DIR=folder)
            app = subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)

            def xdotool(*args, timeout=20):
                return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True,
                                      timeout=timeout).stdout

            for caption in ["NETWORK Setup", "Local Configure", "Parvela 1.0"]:
                window = xdotool("search", "--sync", "--name", f"^{caption}$").split()[0]
                xdotool("windowfocus", "--sync", window)
                xdotool("key", "Return")
            card = xdotool("search", "--sync", "--name", "^Parvela - PRIVATE$").split()[0]
            records = list(DBF(os.path.join(folder, "PHN.DBF")))
            if len(records) != 1 or (records[0]["A"], records[0]["B"], records[0]["NTNUM"]) != ("FIRST", "RECORD", 0):
                raise SystemExit(f"the new table holds {records}")

            second = subprocess.run([program], cwd=folder, env=env, capture_output=True, timeout=20)
            if second.returncode != 0:
                raise SystemExit(f"a second copy ended with {second.returncode}")

            time.sleep(0.5)
            subprocess.run(["import", "-display", display, "-window", "root",
                            os.path.join(artifacts, "pvwin_card.png")], env=env, timeout=20)
            xdotool("windowfocus", "--sync", card)
            xdotool("key", "alt+x")
            app.wait(timeout=20)
            if app.returncode != 0:
                raise SystemExit(f"the program ended with {app.returncode}: {app.stderr.read()}")
        print("pvwin e2e: first start, table, second copy and Alt+x as expected")
    finally:
        stop(app, xvfb)


if __name__ == "__main__":
    main()
