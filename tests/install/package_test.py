#!/usr/bin/python3
"""The Debian package made from this build, unpacked into a temporary root and used from there: its files
where they belong, its programs and libraries finding one another inside the root (never in the build
tree), the program's first start taking the chime and the report definitions from share/pvwin, the
video library and its JPEG codec loaded from lib/parvela, the launcher making the data folder and
starting the program in it, the manual pages, the menu entry and the icons, and a Depends line that
apt can satisfy with run-time packages.

usage: package_test.py CPACK CPACK_CONFIG REPORT_PROBE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

PROGRAMS = ["pvwin", "pvdb", "orlctl"]
LIBRARIES = ["libpvplatform.so", "liborlanda.so", "libqzjpeg.so"]
SHIPPED = ["ALARM.WAV", "SIMP.REP", "CADD.REP", "NADD.REP", "ENVEL.REP"]
ICON_SIZES = [32, 64, 128]
CARD_SIZE = (485, 380)  # the contact window the program writes without a display
PROGRAM_RUNPATH = "$ORIGIN/../lib/parvela"
LIBRARY_RUNPATH = "$ORIGIN"


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=kwargs.pop("timeout", 120), **kwargs)


def clean_env(**extra):
    """The environment without a display, and without a library path that could lead to the build tree."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "LD_LIBRARY_PATH", "STROBIXCF")}
    env.update(PARVELA_DISPLAY="headless", **extra)
    return env


def dos_folder(path):
    return "C:" + path.replace("/", "\\")


def build_package(cpack, config, out):
    made = run([cpack, "--config", config, "-B", out], timeout=600)
    if made.returncode != 0:
        raise SystemExit(f"cpack failed ({made.returncode}):\n{made.stdout}\n{made.stderr}")
    debs = [f for f in os.listdir(out) if re.fullmatch(r"parvela_[^_]+_[^_]+\.deb", f)]
    if len(debs) != 1:
        raise SystemExit(f"cpack made {os.listdir(out)}, not one parvela_VERSION_ARCH.deb")
    return os.path.join(out, debs[0])


def check_layout(usr):
    failures = []
    expected = [f"bin/{p}" for p in PROGRAMS + ["parvela"]] + [f"lib/parvela/{l}" for l in LIBRARIES]
    expected += [f"share/pvwin/{f}" for f in SHIPPED] + ["share/applications/parvela.desktop"]
    expected += [f"share/icons/hicolor/{n}x{n}/apps/parvela.png" for n in ICON_SIZES]
    expected += [f"share/man/man1/{p}.1.gz" for p in PROGRAMS]
    for path in expected:
        if not os.path.isfile(os.path.join(usr, path)):
            failures.append(f"the package lacks usr/{path}")
    for path in [f"bin/{p}" for p in PROGRAMS + ["parvela"]]:
        if os.path.isfile(os.path.join(usr, path)) and not os.access(os.path.join(usr, path), os.X_OK):
            failures.append(f"usr/{path} is not executable")
    return failures


def runpath(path):
    dynamic = run(["readelf", "-d", path]).stdout
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]", dynamic)
    return found.group(1) if found else None


def check_linking(root, usr, probe):
    """Each program and library finds ours inside the root, through a RUNPATH relative to itself."""
    failures = []
    root = os.path.realpath(root)
    objects = [(f"bin/{p}", PROGRAM_RUNPATH) for p in PROGRAMS + [os.path.basename(probe)]]
    objects += [(f"lib/parvela/{l}", LIBRARY_RUNPATH) for l in LIBRARIES]
    for path, wanted in objects:
        full = os.path.join(usr, path)
        if runpath(full) != wanted:
            failures.append(f"usr/{path} has the run path {runpath(full)!r}, expected {wanted!r}")
        listing = run(["ldd", full], env=clean_env())
        for line in listing.stdout.splitlines():
            name = line.split()[0] if line.split() else ""
            if "not found" in line:
                failures.append(f"usr/{path}: {line.strip()}")
            elif name in LIBRARIES:
                where = os.path.realpath(line.split("=>")[1].split("(")[0].strip())
                if not where.startswith(root + "/usr/lib/parvela/"):
                    failures.append(f"usr/{path} takes {name} from {where}, outside the unpacked package")
    return failures


def check_first_start(usr, work):
    """pvwin from the package in an empty data folder: the contact window written, the chime copied in from
    share/pvwin, the video library loaded (it saves the card's configuration when the program ends)."""
    failures = []
    data = os.path.join(work, "first")
    video = os.path.join(data, "video")
    os.makedirs(video)
    env = clean_env(XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=work,
                    STROBIXCF=dos_folder(video) + " A2AD6 I11", PARVELA_CARD_SOURCE="pattern")
    started = run([os.path.join(usr, "bin/pvwin")], cwd=data, env=env)
    card = os.path.join(data, "pvwin-card.png")
    if started.returncode != 0:
        failures.append(f"pvwin ended with {started.returncode}: {started.stderr}")
    if "the contact window is in " + card not in started.stdout:
        failures.append(f"pvwin said {started.stdout!r}")
    failures += check_card(card)
    chime = os.path.join(data, "ALARM.WAV")
    shipped = os.path.join(usr, "share/pvwin/ALARM.WAV")
    if not os.path.isfile(chime) or open(chime, "rb").read() != open(shipped, "rb").read():
        failures.append("the first start did not copy the chime from share/pvwin")
    if not os.path.isfile(os.path.join(video, "orlanda.cfg")):
        failures.append("the video library did not save orlanda.cfg: it was not loaded from lib/parvela")
    return failures, data, env


def check_card(path):
    if not os.path.isfile(path):
        return [f"no contact window picture at {path}"]
    image = Image.open(path)
    image.load()
    if image.size != CARD_SIZE:
        return [f"the contact window picture is {image.size}, expected {CARD_SIZE}"]
    colours = image.convert("RGB").getcolors(maxcolors=1 << 16)
    if colours is None or len(colours) < 4:
        return [f"the contact window picture has {len(colours or [])} colours: nothing was drawn"]
    return []


def check_reports(usr, probe, data, env):
    """The report definitions found in share/pvwin (none lies beside the program) and loaded over the
    table the first start made."""
    failures = []
    inside = os.path.join(usr, "bin", os.path.basename(probe))
    shutil.copy(probe, inside)
    names = [f for f in SHIPPED if f.endswith(".REP")]
    loaded = run([inside] + names, cwd=data, env=env)
    if loaded.returncode != 0:
        failures.append(f"the report definitions did not load: {loaded.stdout}{loaded.stderr}")
    for name in names:
        where = os.path.realpath(os.path.join(usr, "share/pvwin", name))
        if f"{name} {where}" not in loaded.stdout.splitlines():
            failures.append(f"{name} was not taken from {where}: {loaded.stdout!r}")
    missing = run([inside, "NOSUCH.REP"], cwd=data, env=env)
    places = f"beside the program ({os.path.realpath(usr)}/bin/) or in {os.path.realpath(usr)}/share/pvwin/"
    if missing.returncode != 1 or places not in missing.stderr:
        failures.append(f"a missing definition was reported as {missing.stderr!r}")
    return failures


def check_codec(usr, work):
    """orlctl from the package writes a JPEG through libqzjpeg.so, which LoadLibrary finds in lib/parvela."""
    folder = os.path.join(work, "codec")
    os.makedirs(os.path.join(folder, "video"))
    env = clean_env(STROBIXCF=dos_folder(os.path.join(folder, "video")) + " A2AD6 I11")
    saved = run([os.path.join(usr, "bin/orlctl"), "jpeg", "save", "P.JPG", "0", "0", "320", "200",
                 "--options", "90"], cwd=folder, env=env)
    picture = os.path.join(folder, "P.JPG")
    if saved.returncode != 0 or not os.path.isfile(picture):
        return [f"orlctl jpeg save failed ({saved.returncode}): {saved.stdout}{saved.stderr}"]
    with Image.open(picture) as image:
        if image.format != "JPEG" or image.size != (320, 200):
            return [f"orlctl wrote a {image.format} of {image.size}"]
    return []


def check_launcher(usr, work):
    """The launcher makes the data folder it is given, sets the card's folder, and starts pvwin there."""
    failures = []
    data = os.path.join(work, "launched", "data")
    env = clean_env(PARVELA_DATA=data, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_RUNTIME_DIR=work)
    started = run([os.path.join(usr, "bin/parvela")], cwd=work, env=env)
    if started.returncode != 0:
        failures.append(f"the launcher ended with {started.returncode}: {started.stderr}")
    for name in ["netset.pvw", "PHN.DBF", "ALARM.WAV", "video/orlanda.cfg"]:
        if not os.path.isfile(os.path.join(data, name)):
            failures.append(f"after the launcher, {name} is missing from the data folder")
    failures += check_card(os.path.join(data, "pvwin-card.png"))
    return failures


def check_manual_pages(usr):
    failures = []
    for page in PROGRAMS:
        shown = run(["man", "-l", "-P", "cat", os.path.join(usr, f"share/man/man1/{page}.1.gz")],
                    env=clean_env(MANWIDTH="100", LC_ALL="C.UTF-8"))
        lines = [l.strip() for l in shown.stdout.splitlines()]
        if shown.returncode != 0 or "NAME" not in lines or not lines[lines.index("NAME") + 1].startswith(
                f"{page} - "):
            failures.append(f"man -l {page}.1.gz shows {shown.stdout[:300]!r} {shown.stderr!r}")
    return failures


def check_menu_entry(usr):
    failures = []
    desktop = os.path.join(usr, "share/applications/parvela.desktop")
    valid = run(["desktop-file-validate", desktop])
    if valid.returncode != 0 or valid.stdout.strip():
        failures.append(f"desktop-file-validate: {valid.stdout}{valid.stderr}")
    entry = dict(line.split("=", 1) for line in open(desktop) if "=" in line and not line.startswith("#"))
    wanted = {"Type": "Application", "Name": "Parvela", "Exec": "parvela", "Icon": "parvela",
              "Categories": "Office;ContactManagement;", "StartupWMClass": "Parvela"}
    for key, value in wanted.items():
        if entry.get(key, "").strip() != value:
            failures.append(f"the menu entry's {key} is {entry.get(key)!r}, expected {value!r}")
    return failures


def check_icons(usr):
    """The 32-pixel icon as drawn, with transparent corners; the larger ones its pixels as square blocks."""
    failures = []
    icons = {}
    for n in ICON_SIZES:
        with Image.open(os.path.join(usr, f"share/icons/hicolor/{n}x{n}/apps/parvela.png")) as image:
            icons[n] = image.convert("RGBA")
            if image.size != (n, n):
                failures.append(f"the {n}x{n} icon is {image.size}")
    small = icons[32]
    if small.getpixel((0, 0))[3] != 0 or min(a for *_, a in small.getdata()) != 0:
        failures.append("the icon has no transparent pixels where the drawing has none")
    if max(a for *_, a in small.getdata()) != 255:
        failures.append("the icon has no opaque pixels")
    for n in ICON_SIZES[1:]:
        if icons[n].tobytes() != small.resize((n, n), Image.NEAREST).tobytes():
            failures.append(f"the {n}x{n} icon is not the 32-pixel one enlarged pixel by pixel")
    return failures


def check_depends(deb):
    """Every group of the Depends line has a package apt offers in a version that meets its constraint,
    and none of them is a package for building."""
    failures = []
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout.strip()
    if not depends:
        return ["the package has no Depends"]
    for group in depends.split(","):
        satisfied = []
        for alternative in group.split("|"):
            m = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]+)(?::\w+)?\s*(?:\((<<|<=|=|>=|>>)\s*([^)\s]+)\))?\s*",
                             alternative)
            if not m:
                failures.append(f"cannot read the dependency {alternative!r}")
                continue
            name, op, version = m.groups()
            if name.endswith("-dev") or name in ("build-essential", "dpkg-dev", "cmake", "pkg-config"):
                failures.append(f"the package depends on {name}, a package for building")
            policy = run(["apt-cache", "policy", name]).stdout
            candidate = re.search(r"Candidate:\s*(\S+)", policy)
            if not candidate or candidate.group(1) == "(none)":
                continue
            if op:
                dpkg_op = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}[op]
                if run(["dpkg", "--compare-versions", candidate.group(1), dpkg_op, version]).returncode != 0:
                    continue
            satisfied.append(name)
        if not satisfied:
            failures.append(f"no package apt offers satisfies {group.strip()!r}")
    print(f"Depends: {depends}")
    return failures


def main():
    cpack, config, probe = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="pvpkg-") as work:
        deb = build_package(cpack, config, os.path.join(work, "out"))
        root = os.path.join(work, "root")
        unpacked = run(["dpkg-deb", "-x", deb, root])
        if unpacked.returncode != 0:
            raise SystemExit(f"dpkg-deb -x failed: {unpacked.stderr}")
        usr = os.path.join(root, "usr")
        failures = check_layout(usr)
        if failures:
            raise SystemExit("\n".join(failures))
        first, data, env = check_first_start(usr, work)
        failures += first
        failures += check_reports(usr, probe, data, env)
        failures += check_linking(root, usr, probe)
        failures += check_codec(usr, work)
        failures += check_launcher(usr, work)
        failures += check_manual_pages(usr)
        failures += check_menu_entry(usr)
        failures += check_icons(usr)
        failures += check_depends(deb)
        if failures:
            raise SystemExit("\n".join(failures))
        print(f"{os.path.basename(deb)} ({os.path.getsize(deb)} bytes): installed layout, linking, first start, "
              "reports, codec, launcher, manual pages, menu entry, icons and Depends as expected")


if __name__ == "__main__":
    main()
