#!/usr/bin/env python3
"""The plain reader the link is measured against: reads a pseudo-terminal in
64 KB pieces, splits the bytes at carriage returns and parses the three
fields of each status line ("Dnnnnn,nnnnn,nnnnn"). Prints one line:
"lines=<n> seconds=<s> lines_per_s=<r> bad=<n>"; the clock starts at the
first byte."""
import os
import sys
import time
import tty


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    fd = os.open(path, os.O_RDONLY | os.O_NOCTTY)
    tty.setraw(fd)
    rest = b""
    lines = 0
    bad = 0
    start = None
    while lines < count:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        if start is None:
            start = time.perf_counter()
        parts = (rest + chunk).split(b"\r")
        rest = parts.pop()
        for line in parts:
            fields = line[1:].split(b",")
            if line[:1] != b"D" or len(fields) != 3:
                bad += 1
                continue
            int(fields[0])
            int(fields[1])
            int(fields[2])
        lines += len(parts)
    seconds = time.perf_counter() - (start or time.perf_counter())
    rate = lines / seconds if seconds > 0 else 0.0
    print(f"lines={lines} seconds={seconds:.6f} lines_per_s={rate:.0f} bad={bad}", flush=True)


if __name__ == "__main__":
    main()
