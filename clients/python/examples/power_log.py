#!/usr/bin/env python3
"""Sets one channel's power, waits for the controller's status and records
what the program shows for that channel and the status for a while, into a
CSV file.

    power_log.py --channel 1 --percent 50 --duration 10 --csv power.csv

Run it beside the program (windows or not); it finds the program's control
socket by itself, or takes --socket PATH.
"""

import argparse
import csv
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from hlc_client import Client, HlcError  # noqa: E402


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--socket", help="control socket path (default: find the running program)")
    p.add_argument("--channel", type=int, default=1, help="channel, from 1 (default 1)")
    p.add_argument("--percent", type=float, default=50, help="power in %% (default 50)")
    p.add_argument("--duration", type=float, default=10, help="seconds to record (default 10)")
    p.add_argument("--interval", type=float, default=0.2, help="seconds between rows (default 0.2)")
    p.add_argument("--csv", default="power.csv", help="file to write (default power.csv)")
    args = p.parse_args(argv)

    power = "P_F_INW_%d" % (args.channel - 1)
    try:
        with Client(args.socket) as hlc:
            hlc.wait_until("COMCombo.uir", "CONNECT_STATUS", "=", "Connected", 10)
            # The channel's slider exists once the controller has said who it is.
            hlc.wait_for("main", power, lambda v: v != "", 10)
            hlc.set("main", power, args.percent)
            hlc.press("main", "B_OTH_5_1")  # on: every channel with a power above 0
            status = hlc.wait_for("main", "D_S_OUT", lambda v: v != "", 10)
            print("status: %s" % status)
            rows = 0
            with open(args.csv, "w", newline="") as f:
                out = csv.writer(f)
                out.writerow(["time_s", "channel", "power_percent", "status"])
                start = time.monotonic()
                while True:
                    now = time.monotonic() - start
                    if now > args.duration:
                        break
                    out.writerow(["%.3f" % now, args.channel, hlc.get("main", power),
                                  hlc.get("main", "D_S_OUT")])
                    rows += 1
                    hlc.command("wait %d" % int(args.interval * 1000))
            print("%d rows written to %s" % (rows, args.csv))
    except HlcError as e:
        print("power_log: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
