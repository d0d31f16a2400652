#!/usr/bin/env python3
"""The peer a scan's point rate is measured against: the bare exchange of a
scan on the same simulated stage and sensor, with nothing else around it.
For every point of an N x M grid in serpentine order it writes the relative
move "H:dx,dy", waits for the stage's "H" line, writes "W:" and waits for the
sensor's "W" line. Python's standard library only (os, termios). Prints
"points=<n> seconds=<wall> cpu=<process cpu>" for the exchange loop, the
interpreter's start and the port's opening not counted.

usage: scan_peer.py PTY LINES POINTS STEP"""
import os
import sys
import termios
import time


def open_port(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    attrs = termios.tcgetattr(fd)
    # Raw 8N1 at 57600 baud, as the program opens the port.
    attrs[0] = 0
    attrs[1] = 0
    attrs[2] = termios.CS8 | termios.CREAD | termios.CLOCAL
    attrs[3] = 0
    attrs[4] = attrs[5] = termios.B57600
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    termios.tcflush(fd, termios.TCIOFLUSH)
    return fd


class Lines:
    def __init__(self, fd):
        self.fd = fd
        self.pending = b""

    def wait_for(self, letter):
        while True:
            cut = self.pending.find(b"\r")
            while cut >= 0:
                line = self.pending[:cut]
                self.pending = self.pending[cut + 1:]
                if line[:1] == letter:
                    return line
                cut = self.pending.find(b"\r")
            chunk = os.read(self.fd, 256)
            if not chunk:
                raise EOFError("the port closed")
            self.pending += chunk


def grid(lines, points, step):
    """The stage positions in steps, line by line, every other line swept
    downwards, centred on (0, 0)."""
    for i in range(lines):
        x = (i - (lines - 1) / 2) * step
        rows = range(points) if i % 2 == 0 else range(points - 1, -1, -1)
        for k in rows:
            yield round(x), round((k - (points - 1) / 2) * step)


def main():
    path, lines, points, step = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    fd = open_port(path)
    reader = Lines(fd)
    x = y = done = 0
    start, start_cpu = time.perf_counter(), time.process_time()
    for px, py in grid(lines, points, step):
        os.write(fd, b"H:%d,%d\n" % (px - x, py - y))
        reader.wait_for(b"H")
        x, y = px, py
        os.write(fd, b"W:\n")
        reader.wait_for(b"W")
        done += 1
    seconds = time.perf_counter() - start
    cpu = time.process_time() - start_cpu
    os.write(fd, b"H:%d,%d\n" % (-x, -y))
    reader.wait_for(b"H")
    os.close(fd)
    print(f"points={done} seconds={seconds:.6f} cpu={cpu:.6f}")


if __name__ == "__main__":
    main()
