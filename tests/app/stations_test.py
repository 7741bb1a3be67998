#!/usr/bin/python3
"""Several stations on one public folder, each its own process: Edit of a record another station is editing
is refused at once with "Network Courtesy"; Pack is refused with "Netword Courtesy" while another station
holds the table and goes through once it lets go; four stations adding 200 contacts each at the same time
end with 800 new records, 800 distinct numbers, and an index that pvdb check finds sound.

usage: stations_test.py STATION PVDB
"""
import os
import subprocess
import sys
import tempfile

from dbfread import DBF


def main():
    station, pvdb = sys.argv[1], sys.argv[2]
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    env = dict(os.environ, PARVELA_DISPLAY="headless")
    with tempfile.TemporaryDirectory() as folder:
        def run(*args):
            r = subprocess.run([station, folder, *args], env=env, capture_output=True, text=True, timeout=120)
            check(r.returncode == 0, f"station {args}: exit {r.returncode} {r.stderr}")
            return r.stdout

        run("add", "1")  # makes the table (seed record) and one contact, record 2

        holder = subprocess.Popen([station, folder, "hold", "2"], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            check(holder.stdout.readline().strip() == "locked", "the first station locks record 2")
            out = run("edit", "2")
            check("box: Network Courtesy: Record is currently being updated and is not|available for editing. "
                  "Try again later." in out and "refused" in out, f"the second station is refused: {out!r}")
            out = run("edit", "1")
            check(out.strip() == "locked", f"another record can still be edited: {out!r}")
            out = run("pack")
            check("box: Netword Courtesy: Database is currently unavailable for packing. Try again later" in out,
                  f"pack refused while the table is held: {out!r}")
        finally:
            holder.stdin.close()
            holder.wait(timeout=60)
        out = run("pack")
        check("box:" not in out and "packed" in out, f"pack goes through afterwards: {out!r}")

        stations = [subprocess.Popen([station, folder, "add", "200"], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True) for _ in range(4)]
        for s in stations:
            out, err = s.communicate(timeout=600)
            check(s.returncode == 0 and "box:" not in out, f"an adding station: {s.returncode} {out!r} {err!r}")

        records = list(DBF(os.path.join(folder, "PHN.DBF"), ignore_missing_memofile=True))
        added = [r for r in records if str(r["A"]).startswith("STATION")]
        numbers = [int(r["NTNUM"]) for r in added]
        check(len(records) == 802, f"seed + 1 + 800 records, got {len(records)}")
        check(len(set(numbers)) == len(numbers) == 801, f"801 distinct numbers, got {len(set(numbers))}")
        check(sorted(numbers) == list(range(3, 804)), "the numbers 3 to 803, none lost or repeated")
        with open(os.path.join(folder, "STATUS")) as f:
            check(f.read() == "803", "the number file holds the last number handed out")
        r = subprocess.run([pvdb, "check", os.path.join(folder, "PHN")], capture_output=True, text=True, timeout=120)
        check(r.returncode == 0, f"pvdb check: {r.stdout} {r.stderr}")

    if failures:
        sys.exit(1)
    print("stations: all checks passed")


if __name__ == "__main__":
    main()
