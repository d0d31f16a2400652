#!/usr/bin/env python3
"""The peer the point-list reader is measured against: pandas read_csv on
the same file (its count line skipped), timed inside the process so the
interpreter's start is not counted. Prints "rows=<n> seconds=<median>" over
the rounds asked for; exits 2 when pandas is not installed."""
import sys
import time

try:
    import pandas as pd
except ImportError:
    print("pandas is missing")
    sys.exit(2)


def main():
    path, rounds = sys.argv[1], int(sys.argv[2])
    times = []
    rows = 0
    for _ in range(rounds):
        start = time.perf_counter()
        frame = pd.read_csv(path, skiprows=1, header=None, names=["x", "y"])
        times.append(time.perf_counter() - start)
        rows = len(frame)
    times.sort()
    print(f"rows={rows} seconds={times[len(times) // 2]:.6f}")


if __name__ == "__main__":
    main()
