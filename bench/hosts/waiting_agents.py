#!/usr/bin/python3
"""Waiting agents for the test hosts' soak, run by it (bench/hosts/HostsSoak.cpp) on the agents' host.

  waiting_agents.py --address A --port P --agents 2000 --rate 200 --duration S --report FILE [--prefix NAME]

Each agent is a computer of its own that keeps one status poll waiting on the agents' listener, over TLS,
with the body an agent sends: it acts on every job it is answered with (ban list, configuration, groups,
rule versions), so that it comes to wait, polls again after each job or 408, and after a refusal or a broken
connection polls again one to two seconds later. New agents start at --rate a second. Every 5 seconds, and
once at the end, a line of JSON goes to the report file: polls answered with a job, 408s, other statuses,
broken connections, agents waiting now, and the p99 and longest answer time of the job answers since the
last line (a job answers at once: a slow one is the listener's delay). The run ends by itself after
--duration seconds. Only Python's standard library is used.
"""

import argparse
import asyncio
import json
import random
import ssl
import sys
import time

PING = {"major": 4, "minor": 2, "build": 100}


class Fleet:
    def __init__(self):
        self.jobs = 0
        self.timeouts = 0
        self.others = 0
        self.broken = 0
        self.waiting = 0
        self.job_ms = []


class Agent:
    def __init__(self, name):
        self.name = name
        self.database_id = ""
        self.ban_version = 0
        self.conf_timestamp = "2001-02-03 04:05:06"
        self.computer_info = {"computerGroups": ["nowhere"], "computerTags": []}
        self.versions = {"rulesVersion": 0, "exclusionsVersion": 0, "moduleSafeFlagsVersion": 0,
                         "modulesTagsVersion": 424242}

    def body(self):
        return json.dumps({"ping": PING, "databaseId": self.database_id, "banHashVersion": self.ban_version,
                           "confTimestamp": self.conf_timestamp, "computerInfo": self.computer_info,
                           "rulesUpdate": self.versions}).encode()

    def act(self, text):
        try:
            job = json.loads(text)
        except ValueError:
            return
        if not isinstance(job, dict):
            return
        bans = job.get("banHashes")
        if isinstance(bans, dict):
            self.database_id = bans.get("databaseId", self.database_id)
            self.ban_version = bans.get("banHashVersion", self.ban_version)
        if "remoteConf" in job:
            self.conf_timestamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime())
        if isinstance(job.get("computerInfo"), dict):
            self.computer_info = job["computerInfo"]
        update = job.get("rulesUpdate")
        if isinstance(update, dict):
            for name in self.versions:
                if isinstance(update.get(name), int):
                    self.versions[name] = update[name]


def parse_reply(data):
    head, _, body = data.partition(b"\r\n\r\n")
    try:
        status = int(head.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return 0, b""
    return status, body


async def poll(agent, args, context):
    body = agent.body()
    request = ("POST /CONTROL/STATUS/%s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n"
               "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n"
               % (agent.name, args.address, len(body))).encode() + body
    reader, writer = await asyncio.wait_for(
        asyncio.open_connection(args.address, args.port, ssl=context), timeout=30)
    try:
        writer.write(request)
        await writer.drain()
        sent = time.monotonic()
        data = b""
        while True:
            chunk = await reader.read(65536)
            if not chunk:
                break
            data += chunk
        return parse_reply(data) + ((time.monotonic() - sent) * 1000,)
    finally:
        writer.close()


async def run_agent(agent, args, context, fleet, end):
    while time.monotonic() < end:
        fleet.waiting += 1
        try:
            # Longer than the server's own deadline for a waiting poll, which ends it with a 408.
            status, body, ms = await asyncio.wait_for(poll(agent, args, context), timeout=args.poll_bound)
        except (OSError, asyncio.TimeoutError, ssl.SSLError, ConnectionError):
            status, body, ms = 0, b"", 0
        finally:
            fleet.waiting -= 1
        if status == 200:
            fleet.jobs += 1
            fleet.job_ms.append(ms)
            agent.act(body)
            continue
        if status == 408:
            fleet.timeouts += 1
            continue
        if status == 0:
            fleet.broken += 1
        else:
            fleet.others += 1
        await asyncio.sleep(1 + random.random())


def report(fleet, out):
    times = sorted(fleet.job_ms)
    fleet.job_ms = []
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))] if times else 0
    out.write(json.dumps({"time": time.time(), "jobs": fleet.jobs, "timeouts": fleet.timeouts,
                          "others": fleet.others, "broken": fleet.broken, "waiting": fleet.waiting,
                          "jobP99Ms": round(p99, 1), "jobMaxMs": round(times[-1], 1) if times else 0}) + "\n")
    out.flush()


async def main(args):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    fleet = Fleet()
    end = time.monotonic() + args.duration
    tasks = []
    with open(args.report, "a") as out:
        next_report = time.monotonic() + 5
        for index in range(args.agents):
            if time.monotonic() >= end:
                break
            agent = Agent("%s-%d" % (args.prefix, index))
            tasks.append(asyncio.create_task(run_agent(agent, args, context, fleet, end)))
            await asyncio.sleep(1 / args.rate)
            if time.monotonic() >= next_report:
                report(fleet, out)
                next_report += 5
        while time.monotonic() < end:
            await asyncio.sleep(min(5, max(0.1, end - time.monotonic())))
            report(fleet, out)
        # The polls still waiting are let go.
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        report(fleet, out)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--agents", type=int, default=2000)
    parser.add_argument("--rate", type=float, default=200)
    parser.add_argument("--duration", type=float, required=True)
    parser.add_argument("--poll-bound", type=float, default=200, help="seconds a poll may wait in all (200)")
    parser.add_argument("--report", required=True)
    parser.add_argument("--prefix", default="soak-waiting")
    sys.exit(asyncio.run(main(parser.parse_args())))
