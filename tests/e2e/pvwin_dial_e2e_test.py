#!/usr/bin/python3
"""End-to-end: the modem dialer in PVWIN under Xvfb, with COM1 a simulated Hayes modem that logs every byte
it is sent. A contact with telephone 555-1234 is added; the card's first Dial button, External and Long
Distance checked, Dial: the modem gets the dial command while the "Dialing..." box is up and the hang-up
after it is answered. Personal Configure's Phone Card sets the calling-card access and code; setup.pvw keeps
the code protected. A second start dials with Phone Card checked: access, number and code are sent. A third
start with COM1 naming a missing device: the dial ends quietly after the "Dialing..." box. Screenshots are
kept.

usage: pvwin_dial_e2e_test.py PVWIN MODEM_SIM ARTIFACT_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import start_xvfb, stop  # noqa: E402

PHONE = "555-1234"
PHONE_FIELD_WIDTH = 25  # the contact's telephone field: the number reaches the dial string blank-padded
CARD_ACCESS, CARD_CODE = "0,,", "13572468"
PROTECTED_PREFIX = "$pvbox$"

# Our windows' parts (no window manager runs, so an X window is the whole window): a frame of 4 pixels, a
# caption of 20 and, on the contact window, a menu bar of 19.
CAPTION = 20
CARD_CLIENT = (4, 4 + CAPTION + 19)
TELEPHONE_DIAL = (260 + 20, 230 + 10)  # the card's first Dial button's middle, in its client area

# Dialog sizes and controls in dialog units, as the resources lay them out: (width, height) and (x, y, cx, cy).
LOCAL_CONFIGURE_SIZE, LOCAL_CONFIGURE_OK = (220, 140), (16, 116, 50, 16)

WAIT_SECONDS = 10  # for the modem's log or a window to settle; generous for a sanitized build
QUIET_END_SECONDS = 2  # a dial without a modem is over this soon after its box is answered


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def write_config(folder):
    here = dos_form(folder)
    with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
        f.write(f"0\r\n{here}\r\n{here}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
    with open(os.path.join(folder, "setup.pvw"), "w", newline="") as f:
        f.write("ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n")


class Modem:
    """The Hayes modem simulator on a pseudo-terminal of its own, logging to its own file."""

    def __init__(self, simulator, folder, name):
        self.log = os.path.join(folder, f"{name}.log")
        path_file = os.path.join(folder, f"{name}.path")
        self.process = subprocess.Popen(["/usr/bin/python3", simulator, "--path-file", path_file, "--log", self.log],
                                        stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(path_file):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise SystemExit("the modem simulator gave no terminal")
            time.sleep(0.05)
        with open(path_file) as f:
            self.path = f.read().strip()

    def received(self):
        try:
            with open(self.log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def expect(self, wanted, what):
        """Waits until the log is as long as `wanted` (and a moment more, for bytes that should not come),
        then requires it to be exactly that."""
        deadline = time.monotonic() + WAIT_SECONDS
        while len(self.received()) < len(wanted) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        got = self.received()
        if got != wanted:
            raise SystemExit(f"{what}: the modem received {got!r}, expected {wanted!r}")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class Pvwin:
    """One run of the program in the data folder, with COM1 the device given, driven through xdotool."""

    def __init__(self, program, folder, display, artifacts, com1):
        self.display, self.artifacts = display, artifacts
        self.env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11", PARVELA_COM1=com1,
                        XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_RUNTIME_DIR=folder)
        self.app = subprocess.Popen([program], cwd=folder, env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True, text=True,
                              timeout=20).stdout

    def find(self, caption):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(caption)}$"],
                              env=self.env, capture_output=True, text=True, timeout=20).stdout.split()

    def captions(self):
        """The captions of every window shown."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], env=self.env,
                             capture_output=True, text=True, timeout=20).stdout.split()
        return sorted(self.xdotool("getwindowname", i).strip() for i in ids)

    def window(self, caption):
        found = self.xdotool("search", "--sync", "--onlyvisible", "--name", f"^{re.escape(caption)}$").split()[0]
        self.xdotool("windowfocus", "--sync", found)
        time.sleep(0.2)
        return found

    def gone(self, caption, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while self.find(caption):
            if time.monotonic() > deadline:
                self.screenshot(f"pvwin_dial_{caption.strip('.').lower().replace(' ', '_')}_stayed.png")
                raise SystemExit(f"the window {caption} stayed open")
            time.sleep(0.1)

    def screenshot(self, name):
        time.sleep(0.3)
        subprocess.run(["import", "-display", self.display, "-window", "root", os.path.join(self.artifacts, name)],
                       env=self.env, timeout=20, check=True)

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", k)
            time.sleep(0.05)

    def type(self, text):
        self.xdotool("type", "--delay", "30", text)

    def start(self):
        """Past the About box to the contact window."""
        self.window("Parvela 1.0")
        self.key("Return")
        self.card = self.window("Parvela - PRIVATE")

    def click_dial(self):
        self.xdotool("windowfocus", "--sync", self.card)
        self.xdotool("mousemove", "--window", self.card, str(CARD_CLIENT[0] + TELEPHONE_DIAL[0]),
                     str(CARD_CLIENT[1] + TELEPHONE_DIAL[1]))
        time.sleep(0.1)
        self.xdotool("click", "1")
        self.window("Dial")  # the focus is on Long Distance, the first of Long Distance, External, code, Phone Card

    def click_control(self, win, size, control):
        """Clicks the middle of a dialog's control: the dialog units are scaled to the window, whose frame
        is a few pixels, less than the control's margins."""
        g = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", win).split())
        width, height = int(g["WIDTH"]), int(g["HEIGHT"]) - CAPTION
        x = (control[0] + control[2] / 2) * width / size[0]
        y = CAPTION + (control[1] + control[3] / 2) * height / size[1]
        self.xdotool("mousemove", "--window", win, str(round(x)), str(round(y)))
        time.sleep(0.1)
        self.xdotool("click", "1")

    def exit(self):
        self.xdotool("windowfocus", "--sync", self.card)
        self.key("alt+x")
        self.app.wait(timeout=30)
        if self.app.returncode != 0:
            raise SystemExit(f"the program ended with {self.app.returncode}: {self.app.stderr.read()}")

    def kill(self):
        if self.app.poll() is None:
            self.app.kill()
            self.app.wait(timeout=10)


def add_contact(pv):
    pv.key("ctrl+a")
    pv.window("CONTACT EDIT")
    pv.type("john")
    pv.key("Return")
    pv.type("smith")
    pv.key(*["Return"] * 6)  # through Company, Street, City, State, Zip to Phone
    pv.type(PHONE)
    pv.screenshot("pvwin_dial_contact.png")
    pv.key("Return", "Return", "Return")  # Aux, Fax; Enter in Fax saves
    pv.gone("CONTACT EDIT")


def dial_long_distance_external(pv, modem):
    pv.click_dial()
    pv.key("space", "Tab", "space")  # Long Distance, then External with its code "9"
    pv.screenshot("pvwin_dial_dialog.png")
    pv.key("Return")
    pv.window("Dialing...")
    pv.screenshot("pvwin_dial_dialing.png")
    dial = b"ATDT9-1-" + PHONE.encode() + b" " * (PHONE_FIELD_WIDTH - len(PHONE)) + b"\r\n"
    modem.expect(dial, "while the Dialing box is up")  # the hang-up waits for the user
    pv.key("Return")
    pv.gone("Dialing...")
    pv.gone("Dial")
    modem.expect(dial + b"ATH\r\n", "after the Dialing box")


def set_phone_card(pv, folder):
    pv.xdotool("windowfocus", "--sync", pv.card)
    pv.key("alt+f", "p")
    pv.window("Local Configure")
    pv.key("shift+Tab", "Return")  # Phone Card, the last stop before the first
    pv.window("Credit Card")
    # Shift+Tab back into Access selects its text whole, as Tab does into Code.
    pv.key("Tab", "shift+Tab")
    pv.type(CARD_ACCESS)
    pv.key("Tab")
    pv.type(CARD_CODE)
    pv.screenshot("pvwin_dial_credit_card.png")
    pv.key("Return")
    pv.gone("Credit Card")
    # OK is clicked: where the focus lands once the Credit Card box is gone is not relied on.
    pv.click_control(pv.window("Local Configure"), LOCAL_CONFIGURE_SIZE, LOCAL_CONFIGURE_OK)
    pv.gone("Local Configure")

    with open(os.path.join(folder, "setup.pvw"), newline="") as f:
        text = f.read()
    lines = text.splitlines()
    if len(lines) != 4 or lines[2] != CARD_ACCESS or not lines[3].startswith(PROTECTED_PREFIX):
        raise SystemExit(f"setup.pvw holds {lines}, expected the access {CARD_ACCESS!r} and a protected code")
    if CARD_CODE in text:
        raise SystemExit("setup.pvw holds the calling-card code in clear")


def dial_with_phone_card(pv, modem):
    pv.key("Next")  # the card starts on the seed record; the contact comes after it
    pv.click_dial()
    pv.key("Tab", "Tab", "Tab", "space")  # over External and its code to Phone Card
    pv.key("Return")
    pv.window("Dialing...")
    pv.key("Return")
    pv.gone("Dialing...")
    pv.gone("Dial")
    modem.expect(b"ATDT" + CARD_ACCESS.encode() + PHONE.encode() + CARD_CODE.encode() + b"\r\nATH\r\n",
                 "dialled with the phone card")


def dial_without_modem(pv):
    pv.key("Next")
    before = pv.captions()
    pv.click_dial()
    pv.key("Return")
    pv.window("Dialing...")
    pv.screenshot("pvwin_dial_no_modem.png")
    pv.key("Return")
    pv.gone("Dialing...", QUIET_END_SECONDS)
    pv.gone("Dial", QUIET_END_SECONDS)
    time.sleep(0.5)
    shown = pv.captions()
    if shown != before:
        pv.screenshot("pvwin_dial_no_modem_after.png")
        raise SystemExit(f"after a dial without a modem the windows shown are {shown}, before it {before}")


def main():
    program, simulator, artifacts = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(artifacts, exist_ok=True)
    xvfb, display = start_xvfb()
    pv, modems = None, []
    try:
        with tempfile.TemporaryDirectory() as folder:
            write_config(folder)

            modems.append(Modem(simulator, folder, "first"))
            pv = Pvwin(program, folder, display, artifacts, modems[-1].path)
            pv.start()
            add_contact(pv)
            dial_long_distance_external(pv, modems[-1])
            set_phone_card(pv, folder)
            pv.exit()

            modems.append(Modem(simulator, folder, "second"))
            pv = Pvwin(program, folder, display, artifacts, modems[-1].path)
            pv.start()
            dial_with_phone_card(pv, modems[-1])
            pv.exit()

            pv = Pvwin(program, folder, display, artifacts, os.path.join(folder, "no-such-modem"))
            pv.start()
            dial_without_modem(pv)
            pv.exit()
        print("pvwin dial e2e: dialled, hung up, kept the card code protected and ended quietly without a modem")
    finally:
        for modem in modems:
            modem.close()
        if pv:
            pv.kill()
        stop(None, xvfb)


if __name__ == "__main__":
    main()
