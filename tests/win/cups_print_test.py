#!/usr/bin/python3
"""Printing through CUPS: a private cupsd of its own (configuration, spool, logs and a Unix socket in a
temporary folder, no network port) with one printer, TESTPDF, whose file: device keeps what it is sent.
print_job prints two pages to it as the program prints a report, chosen in the Print dialog (which must
list it as the default) and through the PARVELA_PRINTER override; the file the printer wrote must be our
PDF with both pages' text, on the destination's default sheet (A4 here). A printer that refuses jobs
makes EndDoc fail, and no temporary file stays behind either way.

    cups_print_test.py PRINT_JOB

Skips (exit 77) only when cupsd is not installed.
"""
import grp
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
CUPSD = shutil.which("cupsd") or ("/usr/sbin/cupsd" if os.path.exists("/usr/sbin/cupsd") else None)
LPADMIN = shutil.which("lpadmin") or "/usr/sbin/lpadmin"
CUPSREJECT = shutil.which("cupsreject") or "/usr/sbin/cupsreject"

# A driver that hands the job's PDF on unchanged: CUPS writes a raw queue's jobs to a file: device only
# through a filter, so the printer gets one that copies.
FILTER = """#!/bin/sh
# The job's document, unchanged: the file named in argument 6, or standard input.
if [ -n "$6" ]; then exec cat "$6"; else exec cat; fi
"""

PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TESTPDF.PPD"
*Manufacturer: "Parvela"
*Product: "(Parvela test printer)"
*ModelName: "Parvela PDF keeper"
*ShortNickName: "Parvela PDF keeper"
*NickName: "Parvela PDF keeper"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*cupsFilter: "application/pdf 0 {filter}"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea Letter/US Letter: "0 0 612 792"
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class PrivateCups:
    """cupsd with everything of its own under `root`, listening on a Unix socket there."""

    def __init__(self, root):
        self.root = root
        self.socket = os.path.join(root, "cups.sock")
        self.etc = os.path.join(root, "etc")
        for sub in ("etc", "spool", "spool/tmp", "cache", "state", "log", "out", "bin"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        # The filters run as the configured user, who must reach the spool and the filter.
        os.chmod(root, 0o755)
        if os.geteuid() == 0:  # cupsd will not run its filters as root
            user, group = "lp", "lp"
        else:
            user, group = pwd.getpwuid(os.geteuid()).pw_name, grp.getgrgid(os.getegid()).gr_name
        with open(os.path.join(self.etc, "cupsd.conf"), "w") as f:
            f.write(f"""Listen {self.socket}
LogLevel debug
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
""")
        with open(os.path.join(self.etc, "cups-files.conf"), "w") as f:
            f.write(f"""ServerRoot {self.etc}
RequestRoot {root}/spool
TempDir {root}/spool/tmp
CacheDir {root}/cache
StateDir {root}/state
AccessLog {root}/log/access_log
ErrorLog {root}/log/error_log
PageLog {root}/log/page_log
FileDevice Yes
User {user}
Group {group}
""")
        self.filter = os.path.join(root, "bin", "keep-pdf")
        with open(self.filter, "w") as f:
            f.write(FILTER)
        os.chmod(self.filter, 0o755)
        self.ppd = os.path.join(root, "testpdf.ppd")
        with open(self.ppd, "w") as f:
            f.write(PPD.format(filter=self.filter))
        self.process = None

    def start(self):
        self.process = subprocess.Popen(
            [CUPSD, "-f", "-c", os.path.join(self.etc, "cupsd.conf"), "-s", os.path.join(self.etc, "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.root, "log", "cupsd.stderr"), "w"))
        deadline = time.time() + 20
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.time() > deadline:
                fail("cupsd did not start:\n" + self.log())
            time.sleep(0.1)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def log(self):
        text = ""
        for name in ("cupsd.stderr", "error_log"):
            path = os.path.join(self.root, "log", name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    text += f"--- {name}\n" + f.read()[-6000:]
        return text

    def admin(self, *args):
        result = subprocess.run([*args], capture_output=True, text=True)
        if result.returncode != 0:
            fail(" ".join(args) + ": " + result.stderr + self.log())

    def add_printer(self, name, out_file):
        self.admin(LPADMIN, "-h", self.socket, "-p", name, "-E", "-v", "file://" + out_file, "-P", self.ppd)
        self.admin(LPADMIN, "-h", self.socket, "-d", name)

    def wait_for_output(self, out_file, job_id, seconds=30):
        """Waits until the job is completed and its file has been written."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            done = subprocess.run(["lpstat", "-h", self.socket, "-W", "completed", "-o"], capture_output=True,
                                  text=True).stdout
            if f"-{job_id} " in done and os.path.exists(out_file) and os.path.getsize(out_file) > 0:
                return
            time.sleep(0.2)
        fail(f"job {job_id} did not complete\n" + self.log())


def run_print_job(program, cups, tmp, *args, printer=None):
    env = dict(os.environ, CUPS_SERVER=cups.socket, PARVELA_DISPLAY="headless", TMPDIR=tmp)
    env.pop("PARVELA_PRINTER", None)
    env.pop("PARVELA_PRINT_NOASK", None)
    if printer:
        env.update(PARVELA_PRINTER=printer, PARVELA_PRINT_NOASK="1")
    result = subprocess.run([program, *args], capture_output=True, text=True, env=env, timeout=60)
    print(result.stdout + result.stderr, end="")
    if os.listdir(tmp):
        fail(f"temporary files left behind: {os.listdir(tmp)}")
    return result


def check_pdf(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    if "Pages:           2" not in info or "pts (A4)" not in info:
        fail("not two A4 pages:\n" + info)
    text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
    pages = text.split("\f")
    if len(pages) < 2:
        fail("no second page in:\n" + text)
    for page, words in ((0, ["Addresses page 1", "Anna Müller", "Œuvre Verlag"]),
                        (1, ["Addresses page 2", "José Peña", "François Lévy"])):
        at = -1
        for w in words:
            found = pages[page].find(w)
            if found <= at:
                fail(f"page {page + 1}: {w!r} not found after the text before it in:\n{pages[page]}")
            at = found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    if not CUPSD:
        print("SKIP: cupsd is not installed (Debian package cups-daemon)")
        sys.exit(SKIP)
    root = tempfile.mkdtemp(prefix="pv-cups-")
    cups = PrivateCups(root)
    try:
        cups.start()
        out_file = os.path.join(root, "out", "testpdf.pdf")
        cups.add_printer("TESTPDF", out_file)
        tmp = os.path.join(root, "job-tmp")
        os.makedirs(tmp)

        # Chosen in the dialog, which lists the printer as the default and "PDF file".
        result = run_print_job(program, cups, tmp, "--dialog")
        if result.returncode != 0 or "listed=TESTPDF (default)" not in result.stdout \
                or "listed=PDF file" not in result.stdout:
            fail("printing from the dialog failed\n" + cups.log())
        cups.wait_for_output(out_file, job_id=1)
        check_pdf(out_file)

        # Through the override, without the dialog.
        os.unlink(out_file)
        result = run_print_job(program, cups, tmp, printer="TESTPDF")
        if result.returncode != 0:
            fail("printing through PARVELA_PRINTER failed\n" + cups.log())
        cups.wait_for_output(out_file, job_id=2)
        check_pdf(out_file)

        # A printer that refuses jobs: EndDoc fails and nothing is left.
        cups.admin(CUPSREJECT, "-h", cups.socket, "TESTPDF")
        result = run_print_job(program, cups, tmp, printer="TESTPDF")
        if result.returncode == 0 or "failed: EndDoc" not in result.stdout:
            fail("a printer refusing jobs did not make EndDoc fail")
        print("PASS: two pages printed through a private cupsd, from the dialog and the override")
    finally:
        cups.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
