#!/usr/bin/python3
"""orlctl against the simulated card: status with the variable unset, good and without a card; register
reads and writes; the configuration block shown byte for byte as saved; one-line errors with exit 1.

usage: orlctl_test.py ORLCTL
"""
import os
import subprocess
import sys
import tempfile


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

        for args, env, what in [
            (["reg", "get", "0x100"], good, "a register above 0xFF"),
            (["reg", "set", "0x40", "0x100"], good, "a value above a byte"),
            (["reg", "get", "zz"], good, "not a number"),
            (["reg", "get", "0x40"], dict(good, PARVELA_CARD="none"), "no card"),
            (["config", "save"], dict(good, STROBIXCF=r"C:\missing A2AD6 I11"), "an unwritable folder"),
            (["frobnicate"], good, "an unknown command"),
        ]:
            code, out, err = run(env, *args)
            check(code == 1 and out == "" and len(err.strip().splitlines()) == 1 and err.startswith("orlctl: "),
                  f"{what}: exit 1 with one line, got {code} {out!r} {err!r}")

    if failures:
        sys.exit(1)
    print("orlctl: all checks passed")


if __name__ == "__main__":
    main()
