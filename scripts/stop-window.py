#!/usr/bin/env python3
"""Measures how a stop signal in a counted run's first milliseconds ends it.

    scripts/stop-window.py [BUILD] [RUNS] [SPAN_MS]

Starts BUILD/bin/kavelin (default build/) RUNS times (default 320) with a
counted run of 30000 points, sends SIGTERM at delays spread evenly over
0..SPAN_MS milliseconds after the exec (default 16), and prints per
millisecond how many runs were lost: ended by the signal, or without a results
file. Everything it writes lives in a temporary folder, removed at the end.

The sender spins on one CPU and the program runs on the others: on the same
CPU the spinning sender would keep the program from running until the next
scheduler tick, which would measure the tick rather than the program.
"""
import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 320
span_ms = float(sys.argv[3]) if len(sys.argv) > 3 else 16.0
program = os.path.join(os.path.abspath(build), "bin", "kavelin")

work = tempfile.mkdtemp(prefix="kavelin-stop-window.")
try:
    env = dict(os.environ, XDG_CONFIG_HOME=work + "/config", XDG_DATA_HOME=work + "/data",
               HOME=work)
    reg = work + "/profile.reg"
    with open(reg, "w", newline="") as f:
        f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\T]\r\n"
                "\"ProfileName\"=\"T\"\r\n"
                "\"SenderQueue\"=\"SYSTEM.DEFAULT.LOCAL.QUEUE\"\r\n"
                "\"RecieverQueue\"=\"SYSTEM.DEFAULT.LOCAL.QUEUE\"\r\n"
                "\"MeasureWaitInterval\"=\"0\"\r\n")
    subprocess.run([program, "--import-settings", reg], env=env, check=True,
                   stdout=subprocess.DEVNULL)

    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2:
        sys.exit("stop-window: needs two CPUs")
    os.sched_setaffinity(0, {cpus[0]})
    others = set(cpus[1:])

    lost = collections.Counter()
    tried = collections.Counter()
    results = work + "/r.txt"
    for i in range(runs):
        delay = span_ms * i / runs
        if os.path.exists(results):
            os.unlink(results)
        # Popen returns once the exec has happened.
        p = subprocess.Popen([program, "-p", "T", "-n", "30000", "-w", "0", "-f", results],
                             env=env, stderr=subprocess.DEVNULL,
                             preexec_fn=lambda: os.sched_setaffinity(0, others))
        start = time.perf_counter()
        while time.perf_counter() - start < delay / 1000:
            pass
        p.send_signal(signal.SIGTERM)
        status = p.wait()
        tried[int(delay)] += 1
        if status != 0 or not os.path.exists(results):
            lost[int(delay)] += 1
    for ms in sorted(tried):
        print(f"{ms:3d}-{ms + 1:3d} ms after exec: {lost[ms]:3d} of {tried[ms]:3d} lost")
    print(f"lost {sum(lost.values())} of {runs}")
finally:
    shutil.rmtree(work, ignore_errors=True)
