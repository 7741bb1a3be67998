#!/usr/bin/python3
"""End-to-end: PVWIN's reports under Xvfb, driven by xdotool as a user would. A table of 134 contacts made
by pvdb, four of them deleted and two with the same name, so that the contact lists run to three pages
(a fourth if the deleted ones were counted).

- Reports > Lists > 1. Contact Phone to the screen: the preview shows text on page 1, Page Down goes to page
  2, End to the last page with "of 3" in the caption, Home back to page 1; the Close button ends the preview
  and the "Print Report" dialog with it, and the contact window keeps its contact (Edit > Copy reads it).
- The same list to "PDF file" in the Print dialog, with a typed file name: a PDF of three pages.
- Reports > Lists > 3. Name Address to a printer of a private cupsd, which the Print dialog offers as the
  default, and which cannot print near the sheet's edges: the job's file is a PDF holding every contact
  that is not deleted, by name, and no deleted one, with the page where the definition puts it (its
  headings half an inch from the sheet's left edge, not moved by the printer's margins).
- Reports > Envelope on the second of the two contacts of the same name, to "PDF file": one envelope with
  that contact's name and address and nothing else.

Screenshots are kept. Skips (exit 77) when cupsd is not installed, after everything else has passed.

usage: pvwin_reports_e2e_test.py PVWIN PVDB ARTIFACT_DIR
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "win"))
from e2e_test import start_xvfb, stop  # noqa: E402
import cups_print_test  # noqa: E402

from PIL import Image  # noqa: E402

SKIP = 77
WAIT_SECONDS = 20  # for a window, a caption or a file; generous for a sanitized build
FIELDS = ["A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N"]
CLIPBOARD_ORDER = ["B", "A", "C", "D", "F", "G", "H", "E", "K", "M"]  # Edit > Copy: one field a line

# The contacts: every pairing of these names but a few, in a shuffled record order.
SURNAMES = ["ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER", "GREEN", "HARRIS", "IRWIN", "JONES", "KING",
            "LEWIS", "MOORE", "NELSON", "OWENS", "PARKER", "QUINN", "REED", "SMITH", "TURNER", "VAUGHN"]
GIVEN_NAMES = ["ANNA", "BEN", "CARL", "DORA", "EMMA", "FRED", "GRACE", "HUGO"]
LIVE_CONTACTS = 130  # 44 + 44 + 42 rows: three pages; with the four deleted ones it would be four
DELETED_CONTACTS = 4

# The contact lists' pages (SIMP.REP and NADD.REP): letter paper turned, half-inch margins, a 14-point
# title, a header and rows in 9 points, 10-point headings; a line in a font is 1.2 times its size, in twips
# (1/1440 inch).
TWIPS_PER_INCH = 1440
PAGE_HEIGHT, MARGIN = 17 * TWIPS_PER_INCH // 2, TWIPS_PER_INCH // 2


def line_height(points):
    return points * 24


ROW = line_height(9)
FRAME = (line_height(14) + ROW // 2  # the title and the gap under it
         + ROW * 3 // 2  # the header
         + line_height(10) + TWIPS_PER_INCH // 12)  # the headings and the rule under them
ROWS_PER_PAGE = (PAGE_HEIGHT - 2 * MARGIN - FRAME) // ROW
LIST_PAGES = -(-LIVE_CONTACTS // ROWS_PER_PAGE)

# A #10 envelope fed turned, in points; the sheet's size goes to the printer in tenths of millimetres.
ENVELOPE = (9.5 * 72, 4.125 * 72)
SHEET_SLACK = 0.5

# The preview's parts (no window manager runs, so its X window is the whole window): a sizing frame of 4
# pixels, a caption of 20, then the client area, which starts with a strip of buttons 36 pixels high;
# Close is the first button, 70 by 24 pixels at (8, 6).
PREVIEW_BORDER, CAPTION = 4, 20
PREVIEW_TOOLBAR = 36
PREVIEW_CLOSE = (8 + 35, 6 + 12)
DARK = 128  # a channel value below which a pixel counts as ink
# Dark pixels on a full page of the contact list in the preview: the title, header and headings alone make
# about 1 100, each row some 300 more, a whole page about 18 000.
MIN_INK = 8000


# The name and address list's first column and the room between columns, in points.
NAME_COLUMN, COLUMN_GAP = 4.05 * 72, 0.1 * 72


def with_margins(cups):
    """The private printer's sheet is US Letter, and it prints nothing within a quarter or half an inch of
    the edges, as many printers do."""
    with open(cups.ppd) as f:
        ppd = f.read()
    ppd = ppd.replace("*DefaultPageSize: A4", "*DefaultPageSize: Letter")
    ppd = ppd.replace("*DefaultPageRegion: A4", "*DefaultPageRegion: Letter")
    ppd = ppd.replace("*DefaultImageableArea: A4", "*DefaultImageableArea: Letter")
    ppd = ppd.replace("*DefaultPaperDimension: A4", "*DefaultPaperDimension: Letter")
    ppd = ppd.replace('*ImageableArea Letter/US Letter: "0 0 612 792"', '*ImageableArea Letter/US Letter: "18 36 594 756"')
    with open(cups.ppd, "w") as f:
        f.write(ppd)


def dos_form(path):
    return "C:" + path.replace("/", "\\") + "\\"


def contact(number, surname, given):
    return {"A": surname, "B": given, "C": f"{surname} {given} SUPPLY", "D": f"{number} OAK STREET",
            "E": f"555-{number:04d}", "F": f"TOWN{number}", "G": "IL", "H": f"{60000 + number}",
            "K": f"556-{number:04d}", "M": f"557-{number:04d}", "NTNUM": str(number)}


def make_contacts():
    """The contacts in record order and the indexes of the deleted ones. The first pairing of names, which
    comes first by name, is there twice: somewhere in the table and again as its last record."""
    rng = random.Random(4711)
    first = (SURNAMES[0], GIVEN_NAMES[0])
    pairs = [(s, g) for s in SURNAMES for g in GIVEN_NAMES if (s, g) != first]
    rng.shuffle(pairs)
    pairs = pairs[:LIVE_CONTACTS + DELETED_CONTACTS - 2]
    pairs.insert(rng.randrange(len(pairs)), first)
    contacts = [contact(number, *pair) for number, pair in enumerate(pairs, start=1)]
    twin = contact(len(contacts) + 1, *first)
    twin.update({"C": "SECOND ADAMS ANNA WORKS", "D": "9 ELM ROAD", "F": "OTHERVILLE", "G": "WI", "H": "53001"})
    contacts.append(twin)
    deleted = rng.sample([i for i, c in enumerate(contacts) if (c["A"], c["B"]) != first], DELETED_CONTACTS)
    return contacts, set(deleted)


def name_order(contacts, deleted):
    """The live contacts as the NAME tag (last name then first name, each 25 wide) orders them; equal
    names in record order."""
    live = [c for i, c in enumerate(contacts) if i not in deleted]
    return sorted(live, key=lambda c: c["A"].ljust(25) + c["B"].ljust(25))


def make_table(pvdb, folder, contacts, deleted):
    """The contact table without an index (the program builds it when it opens the table)."""
    table = os.path.join(folder, "PHN")
    fields = [a for f in FIELDS for a in ("--field", f"{f}:C:25")]
    subprocess.run([pvdb, "create", table, *fields, "--field", "NTNUM:N:7", "--field", "Z:N:1"], check=True,
                   timeout=30)
    csv = os.path.join(folder, "contacts.csv")
    names = FIELDS + ["NTNUM"]
    with open(csv, "w", newline="") as f:
        f.write(",".join(names) + "\n")
        for c in contacts:
            f.write(",".join('"' + c.get(n, "") + '"' for n in names) + "\n")
    subprocess.run([pvdb, "import", table, csv], check=True, timeout=30)
    os.remove(csv)
    subprocess.run([pvdb, "delete", table, *[str(i + 1) for i in sorted(deleted)]], check=True, timeout=30)
    with open(os.path.join(folder, "STATUS"), "w") as f:
        f.write(str(len(contacts)))


def clipboard_form(contact):
    return "".join(contact.get(f, "").ljust(25) + "\n" for f in CLIPBOARD_ORDER)


def wait_for_file(path, what):
    deadline = time.monotonic() + WAIT_SECONDS
    while not (os.path.exists(path) and os.path.getsize(path) > 0):
        if time.monotonic() > deadline:
            raise SystemExit(f"{what}: {path} was not written")
        time.sleep(0.1)


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=30)
    found = re.search(r"^Pages:\s+(\d+)$", info.stdout, re.M)
    if info.returncode != 0 or not found:
        raise SystemExit(f"{path} is not a PDF: {info.stdout}{info.stderr}")
    return int(found.group(1)), info.stdout


def pdf_text(path, *options):
    return subprocess.run(["pdftotext", *options, path, "-"], capture_output=True, text=True, check=True,
                          timeout=30).stdout


class Pvwin:
    """The program in the data folder, driven through xdotool."""

    def __init__(self, program, folder, display, artifacts, cups_server):
        self.display, self.artifacts = display, artifacts
        self.env = dict(os.environ, DISPLAY=display, PARVELA_DISPLAY="x11", CUPS_SERVER=cups_server,
                        XDG_CONFIG_HOME=os.path.join(folder, "config"), XDG_RUNTIME_DIR=folder)
        for name in ("PARVELA_PRINTER", "PARVELA_PRINT_NOASK", "PRINTER", "LPDEST"):
            self.env.pop(name, None)
        self.app = subprocess.Popen([program], cwd=folder, env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
        self.card = None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True, text=True,
                              timeout=WAIT_SECONDS).stdout

    def find(self, pattern):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=self.env,
                              capture_output=True, text=True, timeout=WAIT_SECONDS).stdout.split()

    def captions(self):
        return sorted(self.xdotool("getwindowname", w).strip() for w in self.find(""))

    def fail(self, message, shot):
        self.screenshot(shot)
        raise SystemExit(f"{message} (windows shown: {self.captions()})")

    def window(self, caption):
        """Waits for the window of that caption, gives it the focus and returns it."""
        pattern = f"^{re.escape(caption)}$"
        deadline = time.monotonic() + WAIT_SECONDS
        while not (found := self.find(pattern)):
            if time.monotonic() > deadline or self.app.poll() is not None:
                self.fail(f"no window {caption}", "pvwin_reports_missing.png")
            time.sleep(0.1)
        self.xdotool("windowfocus", "--sync", found[0])
        time.sleep(0.2)
        return found[0]

    def gone(self, caption):
        deadline = time.monotonic() + WAIT_SECONDS
        while self.find(f"^{re.escape(caption)}$"):
            if time.monotonic() > deadline:
                self.fail(f"the window {caption} stayed open", "pvwin_reports_stayed.png")
            time.sleep(0.1)

    def caption_becomes(self, window, pattern):
        """Waits until the window's caption matches; returns the match."""
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            caption = self.xdotool("getwindowname", window).strip()
            if found := re.fullmatch(pattern, caption):
                return found
            if time.monotonic() > deadline:
                self.fail(f"the caption is {caption!r}, not {pattern!r}", "pvwin_reports_caption.png")
            time.sleep(0.1)

    def screenshot(self, name, window="root"):
        time.sleep(0.3)
        path = os.path.join(self.artifacts, name)
        subprocess.run(["import", "-display", self.display, "-window", window, path], env=self.env,
                       timeout=WAIT_SECONDS, check=True)
        return path

    def key(self, *keys):
        for k in keys:
            self.xdotool("key", k)
            time.sleep(0.05)

    def start(self):
        """Past the About box to the contact window."""
        self.window("Parvela 1.0")
        self.key("Return")
        self.card = self.window("Parvela - PRIVATE")

    def to_card(self):
        self.xdotool("windowfocus", "--sync", self.card)
        time.sleep(0.1)

    def menu(self, *letters):
        """A menu command through its letters, as Alt and the underlined letters."""
        self.to_card()
        self.key(f"alt+{letters[0]}")
        for letter in letters[1:]:
            time.sleep(0.3)
            self.key(letter)

    def contact_shown(self):
        """What Edit > Copy puts on the clipboard: the contact shown."""
        self.menu("e", "c")
        time.sleep(0.3)
        pasted = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
                                text=True, timeout=WAIT_SECONDS)
        if pasted.returncode != 0:
            raise SystemExit(f"xclip: {pasted.stderr}")
        return pasted.stdout

    def expect_contact(self, contact, when):
        shown = self.contact_shown()
        if shown != clipboard_form(contact):
            self.fail(f"{when}: the contact window shows {shown!r}, expected {clipboard_form(contact)!r}",
                      "pvwin_reports_contact.png")

    def print_to_pdf_file(self, path):
        """In the Print dialog: "PDF file" (the last line of the list), OK, the file's name, OK."""
        self.window("Print")
        self.key("End")
        self.screenshot(f"pvwin_reports_print_{os.path.basename(path)}.png")
        self.key("Return")
        self.window("Print to PDF File")
        self.xdotool("type", "--delay", "10", path)  # over the proposed name, which is selected
        self.key("Return")
        self.gone("Print to PDF File")
        wait_for_file(path, "printing to a PDF file")

    def exit(self):
        self.to_card()
        self.key("alt+x")
        self.app.wait(timeout=30)
        if self.app.returncode != 0:
            raise SystemExit(f"the program ended with {self.app.returncode}: {self.app.stderr.read()}")


def ink_on_sheet(path):
    """The dark pixels on the white sheet of a preview's screenshot (below its caption and buttons)."""
    image = Image.open(path).convert("RGB")
    width, height = image.size
    top = PREVIEW_BORDER + CAPTION + PREVIEW_TOOLBAR
    pixels = image.load()
    white = [(x, y) for y in range(top, height) for x in range(width) if pixels[x, y] == (255, 255, 255)]
    if not white:
        raise SystemExit(f"{path}: no page in the preview")
    left, right = min(x for x, _ in white), max(x for x, _ in white)
    upper, lower = min(y for _, y in white), max(y for _, y in white)
    sheet = image.crop((left, upper, right + 1, lower + 1))
    ink = sum(1 for p in sheet.getdata() if max(p) < DARK)
    return ink, sheet


def preview_contact_phone(pv):
    """The contact list on the screen: page through it, then Close."""
    pv.menu("r", "l", "1")
    pv.window("Print Report")
    pv.key("Return")  # Screen is chosen; OK
    pattern = r"Print Preview - Page (\d+)(?: of (\d+))?"
    deadline = time.monotonic() + WAIT_SECONDS
    while not (found := pv.find("^Print Preview - Page")):
        if time.monotonic() > deadline:
            pv.fail("no preview", "pvwin_reports_no_preview.png")
        time.sleep(0.1)
    preview = found[0]
    pv.xdotool("windowfocus", "--sync", preview)
    if pv.caption_becomes(preview, pattern).group(1) != "1":
        pv.fail("the preview does not start on page 1", "pvwin_reports_preview_start.png")
    ink1, sheet1 = ink_on_sheet(pv.screenshot("pvwin_reports_preview_page1.png", preview))
    if ink1 < MIN_INK:
        pv.fail(f"page 1 of the preview shows almost nothing ({ink1} dark pixels)", "pvwin_reports_blank.png")

    pv.key("Next")
    pv.caption_becomes(preview, r"Print Preview - Page 2(?: of \d+)?")
    ink2, sheet2 = ink_on_sheet(pv.screenshot("pvwin_reports_preview_page2.png", preview))
    if ink2 < MIN_INK or sheet2.tobytes() == sheet1.tobytes():
        pv.fail("page 2 of the preview is blank or page 1 again", "pvwin_reports_page2.png")

    pv.key("End")
    last = pv.caption_becomes(preview, pattern)
    if last.group(1) != str(LIST_PAGES) or last.group(2) != str(LIST_PAGES):
        pv.fail(f"End shows {last.group(0)!r}, expected page {LIST_PAGES} of {LIST_PAGES}", "pvwin_reports_end.png")
    pv.screenshot("pvwin_reports_preview_last.png", preview)
    pv.key("Next")  # past the last page: it stays
    pv.caption_becomes(preview, f"Print Preview - Page {LIST_PAGES} of {LIST_PAGES}")
    pv.key("Home")
    pv.caption_becomes(preview, f"Print Preview - Page 1 of {LIST_PAGES}")

    pv.xdotool("mousemove", "--window", preview, str(PREVIEW_BORDER + PREVIEW_CLOSE[0]),
               str(PREVIEW_BORDER + CAPTION + PREVIEW_CLOSE[1]))
    time.sleep(0.1)
    pv.xdotool("click", "1")
    pv.gone(f"Print Preview - Page 1 of {LIST_PAGES}")
    pv.gone("Print Report")


def main():
    program, pvdb, artifacts = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(artifacts, exist_ok=True)
    contacts, deleted = make_contacts()
    ordered = name_order(contacts, deleted)
    twins = [c for c in ordered if (c["A"], c["B"]) == (SURNAMES[0], GIVEN_NAMES[0])]
    xvfb, display = start_xvfb()
    pv, cups = None, None
    cups_root = tempfile.mkdtemp(prefix="pv-e2e-cups-")
    try:
        with tempfile.TemporaryDirectory() as folder:
            here = dos_form(folder)
            with open(os.path.join(folder, "netset.pvw"), "w", newline="") as f:
                f.write(f"0\r\n{here}\r\n{here}\r\nNONE\r\n0\r\n0\r\n0\r\n0\r\n0\r\n")
            with open(os.path.join(folder, "setup.pvw"), "w", newline="") as f:
                f.write("ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n")
            make_table(pvdb, folder, contacts, deleted)

            cups_out = os.path.join(cups_root, "out", "testpdf.pdf")
            if cups_print_test.CUPSD:
                cups = cups_print_test.PrivateCups(cups_root)
                with_margins(cups)
                cups.start()
                cups.add_printer("TESTPDF", cups_out)
                cups_server = cups.socket
            else:  # no destinations at all: the Print dialog offers "PDF file" alone
                cups_server = os.path.join(cups_root, "no-cupsd.sock")

            pv = Pvwin(program, folder, display, artifacts, cups_server)
            pv.start()

            # The envelope of the second contact of the same name.
            pv.expect_contact(twins[0], "at the start")
            pv.to_card()
            pv.key("Next")
            pv.expect_contact(twins[1], "after Page Down")
            envelope = os.path.join(folder, "envelope.pdf")
            pv.menu("r", "e")
            pv.print_to_pdf_file(envelope)
            pages, info = pdf_pages(envelope)
            size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
            if pages != 1 or not size or abs(float(size.group(1)) - ENVELOPE[0]) > SHEET_SLACK \
                    or abs(float(size.group(2)) - ENVELOPE[1]) > SHEET_SLACK:
                raise SystemExit(f"the envelope is not one #10 envelope:\n{info}")
            t = twins[1]
            lines = [s.strip() for s in pdf_text(envelope).splitlines() if s.strip()]
            expected = [f"{t['B']} {t['A']}", t["C"], t["D"], f"{t['F']}, {t['G']} {t['H']}"]
            if lines != expected:
                raise SystemExit(f"the envelope reads {lines}, expected {expected}")
            pv.expect_contact(twins[1], "after the envelope")

            # A contact in the middle of the list, kept through the reports.
            pv.to_card()
            pv.key("Next", "Next", "Next", "Next")
            kept = ordered[5]
            pv.expect_contact(kept, "after four more Page Downs")

            preview_contact_phone(pv)
            pv.expect_contact(kept, "after the preview")

            # The same list printed to a PDF file: as many pages as the preview has.
            listing = os.path.join(folder, "contact-phone.pdf")
            pv.menu("r", "l", "1")
            pv.window("Print Report")
            pv.key("Down", "Return")  # Printer; OK
            pv.print_to_pdf_file(listing)
            pv.gone("Print Report")
            pages, info = pdf_pages(listing)
            if pages != LIST_PAGES:
                raise SystemExit(f"the contact list printed has {pages} pages, the preview {LIST_PAGES}")
            pv.expect_contact(kept, "after printing the contact list")

            # The name and address list to the private cupsd's printer, the Print dialog's default.
            if cups:
                pv.menu("r", "l", "3")
                pv.window("Print Report")
                pv.key("Down", "Return")
                pv.window("Print")
                pv.screenshot("pvwin_reports_print_cups.png")
                pv.key("Return")  # the printer offered
                pv.gone("Print")
                cups.wait_for_output(cups_out, job_id=1)
                pv.gone("Print Report")
                pages, info = pdf_pages(cups_out)
                if pages != LIST_PAGES:
                    raise SystemExit(f"the name and address list has {pages} pages, expected {LIST_PAGES}")
                text = pdf_text(cups_out, "-layout")
                at = -1
                for c in ordered:
                    row = f"{c['A']}, {c['B']}"
                    found = text.find(row, at + 1)
                    if found < 0:
                        raise SystemExit(f"{row} is missing from the name and address list, or out of order:\n"
                                         f"{text}")
                    at = found
                for i in deleted:
                    row = f"{contacts[i]['A']}, {contacts[i]['B']}"
                    if row in text:
                        raise SystemExit(f"the deleted contact {row} is in the name and address list")
                if "Page 1" not in text:
                    raise SystemExit(f"the page header is cut off:\n{text}")
                heading = re.search(r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="[\d.]+">Street</word>',
                                    pdf_text(cups_out, "-bbox"))
                street_left = MARGIN / 20 + NAME_COLUMN + COLUMN_GAP
                if not heading or abs(float(heading.group(1)) - street_left) > 1:
                    raise SystemExit(f"the heading Street stands at {heading and heading.group(1)} pt, not at "
                                     f"{street_left} pt from the sheet's edge")
                pv.expect_contact(kept, "after printing to the cupsd")

            pv.exit()
            pv = None
        if not cups:
            print("SKIP: the reports work on the screen and in PDF files; cupsd is not installed (Debian package "
                  "cups-daemon), so printing to a CUPS printer was not tried")
            sys.exit(SKIP)
        print("pvwin reports e2e: previewed, printed to PDF files and to a private cupsd as expected")
    finally:
        if pv and pv.app.poll() is None:
            pv.app.kill()
        stop(None, xvfb)
        if cups:
            cups.stop()
        shutil.rmtree(cups_root, ignore_errors=True)


if __name__ == "__main__":
    main()
