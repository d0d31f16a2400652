#!/usr/bin/env python3
"""The peer the point-list reader is measured against: pandas read_csv on
the same file (its count line skipped), timed inside the process so the
interpreter's start is not counted. Prints "rows=<n> seconds=<median>" over
the rounds asked for; exits 2 when pandas is not installed. An optional third
argument gives the column count (2 for point lists, 3 for scan files). The
process's CPU time is printed too ("cpu=<median>"): on a loaded machine the
wall time counts the waits for a core."""
import sys
import time

try:
    import pandas as pd
except ImportError:
    print("pandas is missing")
    sys.exit(2)


def main():
    path, rounds = sys.argv[1], int(sys.argv[2])
    columns = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    names = ["x", "y", "value"][:columns]
    times, cpu = [], []
    rows = 0
    for _ in range(rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        frame = pd.read_csv(path, skiprows=1, header=None, names=names)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
        rows = len(frame)
    times.sort()
    cpu.sort()
    print(f"rows={rows} seconds={times[len(times) // 2]:.6f} cpu={cpu[len(cpu) // 2]:.6f}")


if __name__ == "__main__":
    main()
