#!/usr/bin/python3
"""End-to-end: the dialog program under a virtual X server, typed into by xdotool as a person would.

usage: e2e_test.py PROGRAM ARTIFACT_DIR
Starts Xvfb on a free display, runs PROGRAM there, types into its first field, Tab, types into the
second, keeps a screenshot in ARTIFACT_DIR, presses Enter and checks what the program reports.
"""
import os
import subprocess
import sys
import time


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    raise SystemExit("no free X display number")


def wait_for(check, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def main():
    program, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    n = free_display()
    display = f":{n}"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = None
    try:
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}"), 10, "Xvfb")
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
        if app and app.poll() is None:
            app.kill()
        xvfb.terminate()
        xvfb.wait(timeout=10)


if __name__ == "__main__":
    main()
