#!/usr/bin/python3
"""orlctl against the simulated card: status with the variable unset, good and without a card; register
reads and writes; the configuration block shown byte for byte as saved; the overlay commands in a script
from standard input and from a file, with the registers they set read back in the same run; every line of
a script checked before any runs (watch only as the last); one-line errors with exit 1, naming the script's
line. (watch itself is tried under Xvfb: tests/e2e/orlctl_watch_e2e_test.py.)

usage: orlctl_test.py ORLCTL
"""
import os
import subprocess
import sys
import tempfile
import time


def main():
    orlctl = sys.argv[1]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "video"))
        base = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
        base["PARVELA_DRIVE_C"] = folder
        good = dict(base, STROBIXCF=r"c:\video a2ad6 i11")

        def run(env, *args):
            r = subprocess.run([orlctl, *args], env=env, capture_output=True, text=True, timeout=60)
            return r.returncode, r.stdout, r.stderr

        def status(env):
            code, out, err = run(env, "status")
            check(code == 0, f"status exits 0 ({err})")
            return dict(line.split(": ", 1) for line in out.splitlines())

        s = status(base)
        check(s.get("init_error", "").startswith("11 "), f"unset: error 11, got {s}")
        config = os.path.join(folder, "video", "orlanda.cfg")
        check(not os.path.exists(config), "nothing saved after a failed initialization")

        s = status(good)
        check(s.get("init_error", "").startswith("0 "), f"good: error 0, got {s}")
        check(s.get("variant") == "0" and s.get("revision") == "1", f"variant and revision, got {s}")
        check(s.get("port") == "0x2AD6" and s.get("irq") == "11", f"port and line, got {s}")
        check(s.get("mode", "").startswith("1024x768"), f"mode, got {s}")
        check(s.get("mode_index") == "4" and s.get("acquisition") == "685x461", f"mode index, got {s}")
        check(s.get("config_path") == r"C:\VIDEO\orlanda.cfg", f"config path, got {s}")
        with open(config, "rb") as f:
            saved = f.read()
        check(len(saved) == 1324 and saved[:32] == b"Strobix Configuration v" + b"\0" * 6 + b"1.1",
              "the unload entry saved the block behind the compatible header")

        s = status(dict(good, PARVELA_CARD_VARIANT="1", PARVELA_CARD_REVISION="2"))
        check(s.get("variant") == "1" and s.get("revision") == "2", f"variant 1 revision 2, got {s}")
        s = status(dict(good, PARVELA_CARD="none"))
        check(s.get("init_error", "").startswith("9 "), f"no card: error 9, got {s}")

        code, out, _ = run(good, "reg", "get", "0x4E")
        check(code == 0 and out.strip() == "0x2D", f"register 0x4E read back, got {code} {out!r}")
        code, out, _ = run(good, "reg", "get", "78")
        check(code == 0 and out.strip() == "0x2D", f"decimal register numbers, got {code} {out!r}")
        code, _, _ = run(good, "reg", "set", "0x8A07", "0x80")  # the video decoder, subaddress 7
        check(code == 0, "an I2C write through reg set")

        # The block as shown is the block as saved, field after field.
        code, _, _ = run(good, "config", "save")
        check(code == 0, "config save")
        code, out, _ = run(good, "config", "show")
        names = [line.split(":", 1)[0] for line in out.splitlines()]
        check(names == ["PortAddress", "VideoAddress", "InputFlags", "VideoSource", "ColorSettings",
                        "RegisterDefaults", "DecoderDefaults", "ModeTable", "reserved", "MixerLeft", "MixerRight",
                        "DefaultReg40High", "SourceOptions", "CropSettings"], f"field names, got {names}")
        shown = bytes.fromhex("".join(line.split(":", 1)[1] for line in out.splitlines()))
        with open(config, "rb") as f:
            check(shown == f.read()[32:], "config show gives the file's block byte for byte")

        # A script: the library loaded once, so what one line sets the next reads back.
        script = """
# the overlay as the picture window shows live video (input 0 with its usual crop window: the run before
# saved another)
source 0
crop 16 32 685 461
window 100 50 320 240 --scale
reg get 0x2D
reg get 0x2E

key 0xFD
reg get 0x4E
video off
reg get 0x40
capture 10 7
reg get 0x2A
reg get 0x2B
freeze
status
reg get 0x20
unfreeze
wait 2
crop 20 30 320 240
reg get 0x26
status
source 1
status
"""
        expected_registers = ["0x1E", "0x22", "0xFD", "0xB0", "0x10", "0x18", "0x00", "0x53"]
        script_file = os.path.join(folder, "overlay.txt")
        with open(script_file, "w") as f:
            f.write(script)
        for how, args, stdin in [("from standard input", ["-"], script), ("from a file", ["run", script_file], "")]:
            r = subprocess.run([orlctl, *args], env=good, input=stdin, capture_output=True, text=True, timeout=60)
            check(r.returncode == 0 and r.stderr == "", f"script {how}: exit 0, got {r.returncode} {r.stderr!r}")
            lines = r.stdout.splitlines()
            registers = [line for line in lines if line.startswith("0x")]
            # 0x20 read while frozen: only its acquisition bit (0) matters.
            if len(registers) == len(expected_registers):
                registers[6] = "0x%02X" % (int(registers[6], 16) & 1)
            check(registers == expected_registers, f"script {how}: registers {registers}")
            statuses = [dict(line.split(": ", 1) for line in lines[i:i + 11])
                        for i, line in enumerate(lines) if line.startswith("init_error")]
            check(len(statuses) == 3, f"script {how}: three statuses, got {len(statuses)}")
            if len(statuses) == 3:
                check(statuses[0].get("frozen") == "1" and statuses[0].get("window") == "100 50 320 240 scaled",
                      f"script {how}: frozen window, got {statuses[0]}")
                check(statuses[1].get("frozen") == "0" and statuses[1].get("acquisition") == "320x240",
                      f"script {how}: the crop window is what is acquired, got {statuses[1]}")
                check(statuses[2].get("acquisition") == "685x461", f"script {how}: source 1's crop, got {statuses[2]}")

        # Every line is checked first: a fault on line 3 runs nothing (not even the load, which would save).
        fresh = os.path.join(folder, "fresh")
        os.mkdir(fresh)
        fresh_env = dict(good, STROBIXCF=r"c:\fresh a2ad6 i11")
        r = subprocess.run([orlctl, "-"], env=fresh_env, input="status\n\nwindow 0 0 2000 10\n",
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 1 and r.stdout == "" and r.stderr.startswith("orlctl: line 3: not a window width"),
              f"a bad line is named and nothing runs, got {r.returncode} {r.stdout!r} {r.stderr!r}")
        check(not os.path.exists(os.path.join(fresh, "orlanda.cfg")), "the library was not even loaded")
        # A failure while running names its line too, after the lines before it ran.
        r = subprocess.run([orlctl, "-"], env=dict(good, PARVELA_CARD="none"), input="status\nvideo on\n",
                           capture_output=True, text=True, timeout=60)
        check(r.returncode == 1 and "init_error: 9" in r.stdout and
              r.stderr.startswith("orlctl: line 2: the card is not reached"),
              f"a failing line stops the script, got {r.returncode} {r.stderr!r}")

        r = subprocess.run([orlctl, "-"], env=good, input="# nested\nrun other.txt\n", capture_output=True,
                           text=True, timeout=60)
        check(r.returncode == 1 and r.stderr.startswith("orlctl: line 2: "), f"no script in a script, got {r.stderr!r}")
        r = subprocess.run([orlctl, "-"], env=good, input="watch\nstatus\n", capture_output=True, text=True,
                           timeout=60)
        check(r.returncode == 1 and r.stdout == "" and r.stderr.startswith("orlctl: line 2: nothing may follow watch"),
              f"watch ends a script, got {r.returncode} {r.stderr!r}")

        # A frame program still running when orlctl ends is ended with it.
        pid_file = os.path.join(folder, "frame-program.pid")
        program = os.path.join(folder, "frames.sh")
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\necho $$ > {pid_file}\nprintf abc\nexec sleep 30\n")
        os.chmod(program, 0o755)
        code, _, err = run(dict(good, PARVELA_CARD_SOURCE=f"command:8x8@25:{program}"), "wait", "3")
        check(code == 0, f"wait with a frame program, got {code} {err!r}")
        alive = True
        deadline = time.monotonic() + 10
        while alive and time.monotonic() < deadline:
            with open(pid_file) as f:
                pid = int(f.read())
            try:
                with open(f"/proc/{pid}/stat") as f:
                    alive = f.read().split(") ")[1][0] != "Z"
            except FileNotFoundError:
                alive = False
            time.sleep(0.05)
        check(not alive, "the frame program outlived orlctl")
        if alive:
            os.kill(pid, 9)

        code, _, _ = run(good, "window", "-20", "-10", "200", "100")
        check(code == 0, "a window off the top left edge")

        for args, env, what in [
            (["reg", "get", "0x100"], good, "a register above 0xFF"),
            (["reg", "set", "0x40", "0x100"], good, "a value above a byte"),
            (["reg", "get", "zz"], good, "not a number"),
            (["reg", "get", "0x40"], dict(good, PARVELA_CARD="none"), "no card"),
            (["config", "save"], dict(good, STROBIXCF=r"C:\missing A2AD6 I11"), "an unwritable folder"),
            (["frobnicate"], good, "an unknown command"),
            (["window", "0", "0", "320"], good, "a window without its height"),
            (["window", "0", "0", "320", "240", "--zoom"], good, "an unknown window option"),
            (["video", "maybe"], good, "video neither on nor off"),
            (["source", "4"], good, "a source above 3"),
            (["capture", "0", "512"], good, "a capture line outside video memory"),
            (["crop", "500", "0", "600", "100"], good, "a crop window ending past 1023"),
            (["wait", "-1"], good, "a negative wait"),
            (["watch"], dict(good, PARVELA_DISPLAY="headless"), "watch without an X display"),
            (["watch", "320"], good, "watch with a width alone"),
            (["run", os.path.join(folder, "missing.txt")], good, "a script that is not there"),
        ]:
            code, out, err = run(env, *args)
            check(code == 1 and out == "" and len(err.strip().splitlines()) == 1 and err.startswith("orlctl: "),
                  f"{what}: exit 1 with one line, got {code} {out!r} {err!r}")

    if failures:
        sys.exit(1)
    print("orlctl: all checks passed")


if __name__ == "__main__":
    main()
