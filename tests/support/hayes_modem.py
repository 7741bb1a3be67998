#!/usr/bin/env python3
"""hayes_modem.py: a Hayes modem on a pseudo-terminal, for tests of programs that dial.

It makes a pseudo-terminal and plays the modem on its master side; the program under test opens the
slave (point PARVELA_COMn at the path it gives). Every byte the program sends is appended to the log as
it arrives, and each command line (ended by CR; LF is taken as a separator too) is answered "OK\\r\\n".
It runs until SIGTERM or SIGINT, or for --seconds.

    hayes_modem.py [--path-file FILE] [--log FILE] [--silent | --garbage | --busy] [--seconds N]

    --path-file FILE  write the slave's path there, whole (a reader never sees part of it); the path is
                      printed on stdout as well
    --log FILE        append every byte received (flushed as it comes)
    --silent          answer nothing
    --garbage         answer each command with bytes no modem sends
    --busy            never read: what the program writes fills the terminal's buffer, then its writes wait
    --seconds N       stop after N seconds

The modem keeps the slave open itself, so the line stays up while the program opens and closes it.
"""

import argparse
import os
import select
import signal
import sys
import time
import tty

OK = b"OK\r\n"
GARBAGE = b"\xff\x00#~\x1b[?\xfe\r\n"
POLL_SECONDS = 0.1


def stop(_signum, _frame):
    raise SystemExit(0)


def write_path(path_file, path):
    temp = path_file + ".tmp"
    with open(temp, "w") as f:
        f.write(path + "\n")
    os.replace(temp, path_file)


def answer_for(args):
    if args.silent:
        return b""
    return GARBAGE if args.garbage else OK


def serve(master, args, deadline, log):
    answer = answer_for(args)
    line = b""
    while deadline is None or time.monotonic() < deadline:
        if args.busy:
            time.sleep(POLL_SECONDS)
            continue
        ready, _, _ = select.select([master], [], [], POLL_SECONDS)
        if not ready:
            continue
        data = os.read(master, 4096)
        if log:
            log.write(data)
            log.flush()
        for byte in data:
            if byte in b"\r\n":
                if line.strip() and answer:
                    try:
                        os.write(master, answer)
                    except BlockingIOError:
                        pass  # the program reads nothing and its buffer is full: the answer is lost
                line = b""
            else:
                line += bytes([byte])


def main():
    parser = argparse.ArgumentParser(description="A Hayes modem on a pseudo-terminal.")
    parser.add_argument("--path-file")
    parser.add_argument("--log")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--silent", action="store_true")
    mode.add_argument("--garbage", action="store_true")
    mode.add_argument("--busy", action="store_true")
    parser.add_argument("--seconds", type=float)
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    master, slave = os.openpty()
    tty.setraw(slave)  # raw before the program opens it, as it will set it anyway
    os.set_blocking(master, False)
    path = os.ttyname(slave)
    if args.path_file:
        write_path(args.path_file, path)
    print(path, flush=True)

    deadline = time.monotonic() + args.seconds if args.seconds is not None else None
    log = open(args.log, "ab") if args.log else None
    try:
        serve(master, args, deadline, log)
    finally:
        if log:
            log.close()
        os.close(master)
        os.close(slave)


if __name__ == "__main__":
    sys.exit(main())
