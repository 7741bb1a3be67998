#!/usr/bin/python3
"""The program's first start in an empty folder, without a display: the first-start dialogs take their
defaults, both configuration files get their exact default bytes, the private table is made with its nine
tags and the seed record, the number file holds "2", the shipped chime is copied in as ALARM.WAV, and the
card is written to a PNG.

usage: first_start_test.py PVWIN
"""
import os
import subprocess
import sys
import tempfile

from dbfread import DBF
from PIL import Image


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(PARVELA_DISPLAY="headless", XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_RUNTIME_DIR=folder)
        run = subprocess.run([program], cwd=folder, env=env, capture_output=True, text=True, timeout=60)
        failures = []
        if run.returncode != 0:
            failures.append(f"exit {run.returncode}: {run.stderr}")
        here = "C:" + folder.replace("/", "\\") + "\\"
        net = open(os.path.join(folder, "netset.pvw"), "rb").read()
        expected_net = ("0\r\n" + here + "\r\n" + here + "\r\nNONE\r\n" + "0\r\n" * 5).encode()
        if net != expected_net:
            failures.append(f"netset.pvw is {net!r}, expected {expected_net!r}")
        setup = open(os.path.join(folder, "setup.pvw"), "rb").read()
        if setup != b"ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n":
            failures.append(f"setup.pvw is {setup!r}")
        status = open(os.path.join(folder, "STATUS"), "rb").read()
        if status != b"2\r\n":
            failures.append(f"STATUS is {status!r}")
        records = list(DBF(os.path.join(folder, "PHN.DBF")))
        if len(records) != 1 or records[0]["A"] != "FIRST" or records[0]["B"] != "RECORD" or records[0]["NTNUM"] != 0:
            failures.append(f"the table holds {records}")
        fields = [f.name for f in DBF(os.path.join(folder, "PHN.DBF")).fields]
        if fields != list("ABCDEFGHIJKLMN") + ["NTNUM", "Z"]:
            failures.append(f"the table's fields are {fields}")
        tags = subprocess.run([os.environ.get("PVDB", "pvdb"), "tags", os.path.join(folder, "PHN.DBF")],
                              capture_output=True, text=True).stdout.splitlines()
        tags = [line.split(",")[0] for line in tags]
        for tag in ["NTNUM", "NAME", "FNAME", "PHONE", "ZIP", "MISC", "COMP", "CITY", "STATE"]:
            if tag not in tags:
                failures.append(f"tag {tag} is missing from {tags}")
        shipped = os.path.join(os.path.dirname(os.path.abspath(program)), "ALARM.WAV")
        chime = os.path.join(folder, "ALARM.WAV")
        if not os.path.exists(chime) or open(chime, "rb").read() != open(shipped, "rb").read():
            failures.append("the shipped chime was not copied into the data folder")
        elif open(chime, "rb").read(4) != b"RIFF":
            failures.append("ALARM.WAV is no wave file")
        card = os.path.join(folder, "pvwin-card.png")
        if "the contact window is in " + card not in run.stdout:
            failures.append(f"the program said {run.stdout!r}")
        else:
            image = Image.open(card).convert("RGB")
            if image.size != (485, 380):
                failures.append(f"the card picture is {image.size}")
        failures += start_where_nothing_can_be_made(program, env)
    if failures:
        raise SystemExit("\n".join(failures))
    print("first start: files, table and card as expected; a start that cannot make its files ends")


def start_where_nothing_can_be_made(program, env):
    """A first start whose working folder is gone: the configuration can be neither read nor made, the
    program ends after its error (answered, without a screen), creates nothing, and a second start right
    after it is not blocked by the first."""
    failures = []
    with tempfile.TemporaryDirectory() as base:
        gone = os.path.join(base, "gone")
        for attempt in (1, 2):
            os.mkdir(gone)
            try:
                run = subprocess.run(["/bin/sh", "-c", 'cd "$1" && rmdir "$1" && exec "$2"', "sh", gone, program],
                                     env=dict(env, XDG_RUNTIME_DIR=base, PARVELA_DRIVE_C=base),
                                     capture_output=True, text=True,
                                     timeout=30)
            except subprocess.TimeoutExpired:
                failures.append(f"start {attempt} in a folder that is gone never ended")
                continue
            if run.returncode != 0 or "contact window" in run.stdout:
                failures.append(f"start {attempt} in a folder that is gone: exit {run.returncode}, {run.stdout!r}")
        made = [name for name in os.listdir(base) if not name.startswith("parvela-")]
        if made:
            failures.append(f"a start that could not make its configuration made {made}")
    return failures


if __name__ == "__main__":
    main()
