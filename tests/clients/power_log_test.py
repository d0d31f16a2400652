#!/usr/bin/env python3
"""The Python client's example against the real program (Qt front-end,
offscreen) and hlc-sim on a pseudo-terminal: it sets channel 1 to 50 %,
records for a short while and writes its CSV; the controller hears the
power line.

    power_log_test.py BUILD_DIR SOURCE_DIR
"""

import csv
import os
import subprocess
import sys
import tempfile
import time

build, source = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(source, "clients", "python"))
from hlc_client import Client, HlcError, find_socket  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def within(seconds, holds):
    end = time.monotonic() + seconds
    while not holds():
        if time.monotonic() > end:
            return False
        time.sleep(0.02)
    return True


with tempfile.TemporaryDirectory(prefix="hlc-client-") as tmp:
    config = os.path.join(tmp, "HLC_Config.ini")
    with open(config, "w") as f:
        f.write("[Section]\nKey=ZQDRV-4X-USB.uir\n")
    sim_err = open(os.path.join(tmp, "sim.err"), "w+")
    sim = subprocess.Popen([os.path.join(build, "hlc-sim"), "--config", config, "--trace",
                            "--exit-with", str(os.getpid())],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=sim_err, text=True)
    sim.stdout.readline()  # the terminal's path: the configuration has it now
    sock = os.path.join(tmp, "hlc.sock")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    hlc_err = open(os.path.join(tmp, "hlc.err"), "w+")
    hlc = subprocess.Popen([os.path.join(build, "hlc"), "--config-dir", tmp,
                            "--control-socket", sock],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=hlc_err,
                           env=env)
    try:
        check(within(20, lambda: os.path.exists(sock)), "the program made its socket")
        os.environ["HLC_CONTROL_SOCKET"] = sock
        check(find_socket() == sock, "find_socket takes HLC_CONTROL_SOCKET")
        out_csv = os.path.join(tmp, "power.csv")
        example = os.path.join(source, "clients", "python", "examples", "power_log.py")
        run = subprocess.run([sys.executable, example, "--channel", "1", "--percent", "50",
                              "--duration", "1", "--interval", "0.1", "--csv", out_csv],
                             capture_output=True, text=True, timeout=120)
        check(run.returncode == 0, "the example ends with 0: " + run.stderr)
        rows = list(csv.reader(open(out_csv))) if os.path.exists(out_csv) else []
        check(len(rows) >= 3, "a header and rows in the CSV: %r" % rows[:3])
        if rows:
            check(rows[0] == ["time_s", "channel", "power_percent", "status"], "header %r" % rows[0])
            check(all(r[1] == "1" and r[2] == "50" and r[3].startswith("D") for r in rows[1:]),
                  "every row: channel 1 at 50 %% with a status line: %r" % rows[1:3])
        with Client(sock) as c:
            # An error answer raises, and the connection goes on.
            try:
                c.get("main", "NO_SUCH_CONTROL")
                check(False, "an unknown control raises HlcError")
            except HlcError as e:
                check("unknown control" in str(e), "the error's message: %s" % e)
            check(c.get_number("main", "P_F_INW_0") == 50, "the value read back as a number")
            c.command("quit")
        check(hlc.wait(timeout=30) == 0, "the program ends with 0")
        sim_err.seek(0)
        traffic = sim_err.read()
        check("P:2048,0,0,0" in traffic, "the controller heard channel 1 at 50 %")
    finally:
        if hlc.poll() is None:
            hlc.kill()
            hlc.wait()
        sim.stdin.write("quit\n")
        sim.stdin.close()
        try:
            sim.wait(timeout=30)
        except subprocess.TimeoutExpired:
            sim.kill()
            sim.wait()
        hlc_err.seek(0)
        if failures:
            print("hlc stderr:\n" + hlc_err.read())

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
