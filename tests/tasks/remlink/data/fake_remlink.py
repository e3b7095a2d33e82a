#!/usr/bin/python3
"""A Remlink program for the handler's tests: records each run and behaves as DATA_DIR/behaviour.json says.

Each run writes its arguments and the environment it was started with (as the kernel holds it, before
Python changes anything) to DATA_DIR/runs/<n>.json, which appears complete or not at all: a run killed
before it has written its record leaves a gap in the numbers. behaviour.json holds, per mode ("register",
"launch"): "stdout" (text written as it is), "sleep" (seconds before ending; -1 forever) and "exit" (code).
The data directory is the 6th argument of a registration run and the 5th of a relay run.
"""
import json
import os
import sys
import time

mode = sys.argv[1][2:] if len(sys.argv) > 1 else ""
data_dir = sys.argv[5] if mode == "register" else sys.argv[4] if mode == "launch" else "."
runs = os.path.join(data_dir, "runs")
with open("/proc/self/environ", "rb") as f:
    environment = [entry.decode("utf-8", "replace") for entry in f.read().split(b"\0") if entry]
os.makedirs(runs, exist_ok=True)
# A run takes its number with a claim file that stays, and its record appears whole under <n>.json by a rename:
# the tests read a record as soon as it exists, and a run killed while writing leaves no half record.
n = 0
while True:
    try:
        os.close(os.open(os.path.join(runs, "%d.claim" % n), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
        break
    except FileExistsError:
        n += 1
part = os.path.join(runs, "%d.part" % n)
with open(part, "w") as f:
    json.dump({"argv": sys.argv, "pid": os.getpid(), "environ": environment}, f)
os.rename(part, os.path.join(runs, "%d.json" % n))
try:
    with open(os.path.join(data_dir, "behaviour.json")) as f:
        behaviour = json.load(f).get(mode, {})
except OSError:
    behaviour = {}
sys.stdout.write(behaviour.get("stdout", ""))
sys.stdout.flush()
sleep = behaviour.get("sleep", 0)
if sleep < 0:
    while True:
        time.sleep(3600)
time.sleep(sleep)
sys.exit(behaviour.get("exit", 0))
