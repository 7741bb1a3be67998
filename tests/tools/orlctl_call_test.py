#!/usr/bin/python3
"""orlctl call against the simulated card: exports called by name in one script, with what one sets read
back by the next (numbers, text in and out, the window, the pointer result); the initialization error read
and cleared after a failed start; every export the library names reachable; wrong names, counts and
values refused with exit 1 and one line before any line of the script runs.

usage: orlctl_call_test.py ORLCTL
"""
import os
import re
import subprocess
import sys
import tempfile

LIBRARY_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "orlanda", "library.cpp")
PORT = 0x2AD6


def main():
    orlctl = os.path.abspath(sys.argv[1])
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)
            print("FAIL:", what)

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "video"))
        base = {k: v for k, v in os.environ.items() if not k.startswith(("STROBIXCF", "PARVELA_CARD"))}
        base["PARVELA_DRIVE_C"] = folder
        base["PARVELA_DISPLAY"] = "headless"
        good = dict(base, STROBIXCF=r"c:\video a2ad6 i11")

        def script(env, lines):
            # In the temporary folder: the clipboard save leaves its working file in the current one.
            return subprocess.run([orlctl, "-"], env=env, input="\n".join(lines) + "\n", cwd=folder,
                                  capture_output=True, text=True, timeout=60)

        bmp = os.path.join(folder, "rect.bmp")
        # Each line with what it prints: a string, a pattern, or nothing (a void export).
        steps = [
            ("call SKXSETCOLOR 2 0x1234", None),  # the compatible member passes the low byte on
            ("call SKXGETCOLOR 2", "52"),
            ("call ORL_SETCOLOR 3 200", None),  # the native member's value is a byte
            ("call ORL_GETCOLOR 3", "200"),
            ("call SKXSETC800MODE 1", None),
            ("call SKXGETC800MODE", "1"),
            ("call skxsetc800mode 0", None),  # names without regard to case, as the loader finds them
            ("call SKXGETC800MODE", "0"),
            ("call SKXDOUNDOCFUNCTION 0 -4", re.compile(rf"0x[0-9a-f]+ -> {PORT}")),
            ("call SKXGETPORTADDRESS", str(PORT)),
            ("call SKXDOUNDOCFUNCTION 0 -5", "0"),
            ("call SKXPANWINDOW -32768 32767", None),
            ("call SKXSETVSYNCINTR 0 1", None),  # no routine: the library removes the installed one
            (f"call SKXSAVEIMAGERECT {bmp} 0 0 64 32 0 0", "1"),
            ("call ORL_SAVECLIPBOARDFORMAT 0 0 64 32 0x1000 0", "1"),  # through orlctl's own window
            ("call ORL_LOADCLIPBOARDFORMAT 8 8", "1"),
            # The codec's text comes back in the buffer orlctl gives, on the line after the result.
            (f"call SKXJPEGLOADIMAGERECT {folder}/missing.jpg 0 0", re.compile(r"[1-9]\d*")),
            ("", re.compile(r".*missing\.jpg.*")),
            ("call SKXGETDLLINITERROR", "0"),
        ]
        r = script(good, [line for line, _ in steps if line])
        check(r.returncode == 0 and r.stderr == "", f"the script runs: {r.returncode} {r.stderr!r}")
        expected = [want for _, want in steps if want is not None]
        got = r.stdout.splitlines()
        check(len(got) == len(expected), f"one line a result, got {got}")
        for want, line in zip(expected, got):
            ok = want.fullmatch(line) if isinstance(want, re.Pattern) else line == want
            check(ok, f"expected {want!r}, got {line!r}")
        with open(bmp, "rb") as f:
            header = f.read(26)
        check(header[:2] == b"BM" and int.from_bytes(header[18:22], "little") == 64,
              "the text argument named the file the save wrote")

        # After a failed start the error is there to read, and the service entry clears it.
        r = script(base, ["call SKXGETDLLINITERROR", "call SKXDOUNDOCFUNCTION 0 -9", "call SKXGETDLLINITERROR"])
        check(r.returncode == 0 and r.stdout.splitlines() == ["11", "0", "0"],
              f"STROBIXCF unset: 11, then cleared, got {r.returncode} {r.stdout!r} {r.stderr!r}")

        # Every export the library names has a row: a wrong count is refused with the count it takes,
        # never as an unknown name.
        with open(LIBRARY_SOURCE) as f:
            names = re.findall(r"^\s+PV_EXPORT_ROW\((\w+)\),", f.read(), re.M)
        check(len(names) > 100, f"the library's names read from its table, got {len(names)}")
        for name in names:
            r = subprocess.run([orlctl, "call", name, *["1"] * 12], env=good, capture_output=True, text=True,
                               timeout=60)
            check(r.returncode == 1 and re.search(r"takes \d+ arguments?, not 12", r.stderr),
                  f"{name} callable, got {r.stderr!r}")

        # Refusals: exit 1, one line, nothing run. The last runs in a script whose first line would save.
        refused = os.path.join(folder, "refused.bmp")
        for lines, message in [
            (["call NOSUCHEXPORT"], "no export named NOSUCHEXPORT"),
            (["call SKXSETCOLOR 1"], "SKXSETCOLOR: takes 2 arguments, not 1"),
            (["call SKXGETC800MODE 1"], "takes 0 arguments, not 1"),
            (["call SKXSETCOLOR 1 0x10000"], "argument 2 is not a number in 0..65535: 0x10000"),
            (["call SKXSETCOLOR -1 0"], "argument 1 is not a number in 0..65535: -1"),
            (["call SKXPANWINDOW 0 -32769"], "argument 2 is not a number in -32768..32767: -32769"),
            (["call ORL_SETCOLOR 1 256"], "argument 2 is not a number in 0..255: 256"),
            (["call SKXGETCOLOR two"], "argument 1 is not a number"),
            (["call SKXSETVSYNCINTR 0x1000 1"], "argument 1 is a routine"),
            (["call SKXSAVEIMAGERECT x 0 0 8 8 2 0x800"], "memory output"),
            ([f"call SKXSAVEIMAGERECT {refused} 0 0 8 8 0 0", "call SKXWAITVSYNC 65536"],
             "line 2: call SKXWAITVSYNC: argument 1 is not a number in 0..65535"),
        ]:
            r = script(good, lines)
            check(r.returncode == 1 and r.stdout == "" and len(r.stderr.splitlines()) == 1 and message in r.stderr,
                  f"{lines}: exit 1 with {message!r}, got {r.returncode} {r.stdout!r} {r.stderr!r}")
        check(not os.path.exists(refused), "a script with a refused line runs none of its lines")

    if failures:
        sys.exit(1)
    print("orlctl call: all checks passed")


if __name__ == "__main__":
    main()
