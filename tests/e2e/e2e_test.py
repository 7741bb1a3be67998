#!/usr/bin/python3
"""End-to-end: the dialog program under a virtual X server, typed into by xdotool as a person would.

usage: e2e_test.py PROGRAM ARTIFACT_DIR
Starts Xvfb, runs PROGRAM there, types into its first field, Tab, types into the
second, keeps a screenshot in ARTIFACT_DIR, presses Enter and checks what the program reports.
"""
import os
import subprocess
import sys
import time


def start_xvfb(size="1024x768x24", dpi=None, keep_resources=False):
    """Starts Xvfb on a display number it picks itself (so that tests running side by side never
    collide) and returns the process and the display name once it accepts connections. With dpi, the
    screen says it has that resolution; with keep_resources, what xrdb loads stays when xrdb goes (the
    server does not reset when its last client leaves)."""
    read_end, write_end = os.pipe()
    options = (["-dpi", str(dpi)] if dpi else []) + (["-noreset"] if keep_resources else [])
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, *options,
                             "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        xvfb.kill()
        raise SystemExit("Xvfb did not start")
    return xvfb, f":{number}"


def stop(app, xvfb):
    """Ends the program if it still runs, then the X server."""
    if app and app.poll() is None:
        app.kill()
    xvfb.terminate()
    xvfb.wait(timeout=10)


def main():
    program, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    app = None
    try:
        env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11")
        app = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def xdotool(*args):
            return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                                  text=True, timeout=20).stdout

        window = xdotool("search", "--sync", "--name", "^E2E Dialog$").split()[0]
        props = subprocess.run(["xprop", "-id", window, "_NET_WM_NAME", "WM_CLASS"], env=env,
                               capture_output=True, text=True, timeout=10).stdout
        if '"E2E Dialog"' not in props or '"pvwin", "Parvela"' not in props:
            raise SystemExit(f"the window is not named as it should be: {props!r}")
        xdotool("windowfocus", "--sync", window)
        xdotool("type", "--delay", "30", "Hello there")
        xdotool("key", "Tab")
        xdotool("type", "--delay", "30", "second field")
        time.sleep(0.5)
        subprocess.run(["import", "-display", display, "-window", "root",
                        os.path.join(artifacts, "e2e_dialog.png")], env=env, timeout=20)
        xdotool("key", "Return")
        out, err = app.communicate(timeout=20)
        expected = ["first=Hello there", "second=second field", "result=1"]
        if out.split("\n")[:3] != expected:
            raise SystemExit(f"the program reported {out!r} (stderr {err!r}), expected {expected}")
        print("e2e dialog: typed, tabbed and entered as expected")
    finally:
        stop(app, xvfb)


if __name__ == "__main__":
    main()
