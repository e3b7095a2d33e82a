#!/usr/bin/python3
"""Soak run against a running VqServer's agents' listener, by hand.

  bench/soak/soak.py --port 8093 [--duration 300] [--pid PID] [--plain] [options]

For the given duration it keeps, all at once:
  - slow clients (--slow-clients, 200) that trickle a request head one byte at a time and never finish it;
  - waves of short connections (--short-connections, 1,000 a wave, one wave every --short-interval
    seconds at most): connect and close, a normal request, or half a request and close;
  - agents' status polls under --poll-keys (10,000) distinct computer keys: --poll-concurrency (200) at a
    time that give up after --poll-abandon seconds, and --waiting-polls (20) that wait for their answer
    (the time-out reply);
  - oversized requests: a long request line, too many headers, a huge header, a body over the size limit,
    large bodies sent half-way, and parallel large bodies past the listeners' body memory;
  - a normal request (an update ping) every --probe-interval seconds, whose latency is measured.
The load comes from --workers processes (4), so that the clients' own TLS work does not bound it. Then
it stops the load and waits (--settle, up to 150 s) for the server to release what the load made
it hold.

It prints the answered and refused counts of each kind, the probe latencies (p50, p99, max; measured by
a process of its own, so that the load's event loop does not delay it), and the server's open
descriptors and resident memory at the start, when warm and at the end. The server is warm once every
poll key has been used and --warm-up seconds (a third of the run by default) have passed; its warm level
is the sample of median resident memory among those taken (every 10 s) from then to the end of the
load, since waves of large bodies come and go. The
descriptors are counted by kind: connections accepted on the port, sockets whose connection the peer has
reset (the kernel no longer lists them; the server closes them at their deadline), other sockets (the
database connections, one per server thread that has used the database, among them) and everything else.
The server is found by --pid, or else as the process that listens on the port. The exit status is 0 when
the accepted and reset connections and the descriptors that are not sockets are back at their start
counts and the resident memory is within 10 % of its warm level, 1 otherwise.

Only Python's standard library is used.
"""

import argparse
import asyncio
import collections
import multiprocessing
import os
import socket
import ssl
import sys
import time
import uuid

NORMAL_BODY = b'{"ping":{"major":4,"minor":2,"build":100}}'


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=8093, help="the agents' listener (8093)")
    p.add_argument("--plain", action="store_true", help="plain HTTP instead of TLS")
    p.add_argument("--pid", type=int, help="the server's process id (found by the listening port otherwise)")
    p.add_argument("--duration", type=float, default=300.0, help="seconds of load (300)")
    p.add_argument("--warm-up", type=float, help="seconds into the run of the warm sample (a third of it)")
    p.add_argument("--settle", type=float, default=150.0, help="most seconds to wait after the load (150)")
    p.add_argument("--slow-clients", type=int, default=200)
    p.add_argument("--slow-interval", type=float, default=2.0, help="seconds between a slow client's bytes")
    p.add_argument("--short-connections", type=int, default=1000, help="connections per wave (1000)")
    p.add_argument("--short-concurrency", type=int, default=100)
    p.add_argument("--short-interval", type=float, default=10.0, help="seconds from one wave's start to the next")
    p.add_argument("--poll-keys", type=int, default=10000)
    p.add_argument("--poll-concurrency", type=int, default=200)
    p.add_argument("--poll-abandon", type=float, default=2.0,
                   help="seconds after which a poll that gives up closes its socket")
    p.add_argument("--waiting-polls", type=int, default=20,
                   help="pollers, beside those, that wait for every answer (20)")
    p.add_argument("--body-mib", type=int, default=16, help="MiB sent by each parallel large body (16)")
    p.add_argument("--parallel-bodies", type=int, default=20)
    p.add_argument("--bodies-interval", type=float, default=10.0, help="seconds between waves of large bodies")
    p.add_argument("--probe-interval", type=float, default=0.2)
    p.add_argument("--timeout", type=float, default=200.0, help="most seconds a client waits for an answer")
    p.add_argument("--workers", type=int, default=4, help="processes that share the load (4)")
    return p.parse_args(argv)


# ----- the server process


def listening_inodes(port):
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    local, state, inode = fields[1], fields[3], fields[9]
                    if state == "0A" and int(local.rsplit(":", 1)[1], 16) == port:
                        inodes.add(inode)
        except OSError:
            pass
    return inodes


def find_server(port):
    inodes = {f"socket:[{i}]" for i in listening_inodes(port)}
    if not inodes:
        return None
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") in inodes:
                    return int(pid)
        except OSError:
            continue
    return None


def socket_ports():
    """Socket inode -> (local port, state) of every TCP socket of the machine."""
    ports = {}
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    ports[fields[9]] = (int(fields[1].rsplit(":", 1)[1], 16), fields[3])
        except OSError:
            pass
    return ports


class Sample:
    """The server's descriptors by kind and its resident memory at one moment."""

    def __init__(self, pid, port):
        self.accepted = self.reset = self.sockets = self.others = 0
        ports = socket_ports()
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if not target.startswith("socket:["):
                self.others += 1
                continue
            local = ports.get(target[8:-1])
            if not local:
                self.reset += 1
            elif local[0] == port and local[1] != "0A":
                self.accepted += 1
            else:
                self.sockets += 1
        self.rss = 0.0
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    self.rss = int(line.split()[1]) / 1024.0

    @property
    def fds(self):
        return self.accepted + self.reset + self.sockets + self.others

    def line(self):
        return (f"fds {self.fds:6d} (accepted {self.accepted:5d}, reset {self.reset:5d}, other sockets "
                f"{self.sockets:3d}, others {self.others:3d})  RSS {self.rss:7.1f} MiB")


# ----- clients


class Tally:
    """Per kind: answered (an HTTP status came back), refused (no connection, or closed with no answer),
    abandoned (the client gave up on purpose), and the statuses seen."""

    def __init__(self):
        self.answered = collections.Counter()
        self.refused = collections.Counter()
        self.abandoned = collections.Counter()
        self.statuses = collections.defaultdict(collections.Counter)

    def answer(self, kind, status):
        self.answered[kind] += 1
        self.statuses[kind][status] += 1

    def add(self, other):
        self.answered.update(other.answered)
        self.refused.update(other.refused)
        self.abandoned.update(other.abandoned)
        for kind, statuses in other.statuses.items():
            self.statuses[kind].update(statuses)

    def report(self):
        kinds = sorted(set(self.answered) | set(self.refused) | set(self.abandoned))
        print(f"{'kind':<16}{'answered':>10}{'refused':>10}{'abandoned':>11}  statuses")
        for kind in kinds:
            statuses = ", ".join(f"{s}: {n}" for s, n in sorted(self.statuses[kind].items()))
            print(f"{kind:<16}{self.answered[kind]:>10}{self.refused[kind]:>10}{self.abandoned[kind]:>11}  {statuses}")


class Load:
    """One worker process's share of the load: worker `index` of `workers` takes every workers-th slow
    client, poller and poll key and its part of each wave of short connections; the first also sends the
    oversized requests."""

    def __init__(self, args, index, workers, passes):
        self.args = args
        self.index = index
        self.workers = workers
        # Shared with the monitor: how many times this worker has gone through its poll keys.
        self.passes = passes
        self.tally = Tally()
        self.end = 0.0
        self.ssl = None
        if not args.plain:
            self.ssl = ssl.create_default_context()
            self.ssl.check_hostname = False
            self.ssl.verify_mode = ssl.CERT_NONE

    def running(self):
        return time.monotonic() < self.end

    async def connect(self):
        return await asyncio.wait_for(
            asyncio.open_connection(self.args.host, self.args.port, ssl=self.ssl,
                                    server_hostname="" if self.ssl else None, limit=1 << 20),
            timeout=30)

    @staticmethod
    def close(writer):
        try:
            writer.transport.abort()
        except Exception:
            pass

    async def read_answer(self, reader, timeout):
        """The status of the reply (read up to the server's end of the stream), or None."""
        data = b""
        try:
            async with asyncio.timeout(timeout):
                while True:
                    chunk = await reader.read(65536)
                    if not chunk:
                        break
                    data += chunk
                    if len(data) > (1 << 20):
                        break
        except (OSError, ssl.SSLError, TimeoutError, asyncio.IncompleteReadError):
            pass
        if data.startswith(b"HTTP/1.") and len(data) >= 12:
            try:
                return int(data[9:12])
            except ValueError:
                return None
        return None

    async def exchange(self, kind, request, timeout=None):
        """Sends the request and counts the answer; returns its status."""
        try:
            reader, writer = await self.connect()
        except (OSError, ssl.SSLError, TimeoutError):
            self.tally.refused[kind] += 1
            return None
        try:
            writer.write(request)
            await writer.drain()
            status = await self.read_answer(reader, timeout or self.args.timeout)
        except (OSError, ssl.SSLError):
            status = None
        finally:
            self.close(writer)
        if status is None:
            self.tally.refused[kind] += 1
        else:
            self.tally.answer(kind, status)
        return status

    @staticmethod
    def request(method, path, body=b"", headers=""):
        return (f"{method} {path} HTTP/1.1\r\nHost: soak\r\n{headers}Content-Length: {len(body)}\r\n\r\n"
                .encode() + body)

    # --- the load

    async def slow_client(self, number):
        key = f"soak-slow-{number}:{uuid.uuid4()}"
        while self.running():
            try:
                reader, writer = await self.connect()
            except (OSError, ssl.SSLError, TimeoutError):
                self.tally.refused["slow"] += 1
                await asyncio.sleep(1)
                continue
            head = f"POST /CONTROL/STATUS/{key} HTTP/1.1\r\nHost: soak\r\nX-Slow: ".encode()
            status = None
            try:
                writer.write(head)
                await writer.drain()
                read = asyncio.ensure_future(self.read_answer(reader, self.args.timeout))
                while self.running() and not read.done():
                    await asyncio.wait([read], timeout=self.args.slow_interval)
                    if not read.done():
                        writer.write(b"a")
                        await writer.drain()
                if read.done():
                    status = read.result()
                else:
                    read.cancel()
                    self.tally.abandoned["slow"] += 1
                    self.close(writer)
                    return
            except (OSError, ssl.SSLError):
                pass
            finally:
                self.close(writer)
            if status is None:
                self.tally.refused["slow"] += 1
            else:
                self.tally.answer("slow", status)

    async def short_wave(self):
        gate = asyncio.Semaphore(self.args.short_concurrency)

        async def one(i):
            async with gate:
                mode = i % 3
                if mode == 1:
                    await self.exchange("short request", self.request("PUT", f"/AUTOUPDATE/PINGS/short-{i}"), 30)
                    return
                try:
                    reader, writer = await self.connect()
                except (OSError, ssl.SSLError, TimeoutError):
                    self.tally.refused["short"] += 1
                    return
                if mode == 2:
                    writer.write(b"POST /CONTROL/STATUS/short HTTP/1.1\r\nContent-")
                    try:
                        await writer.drain()
                    except (OSError, ssl.SSLError):
                        pass
                self.close(writer)
                self.tally.abandoned["short"] += 1

        share = range(self.index, self.args.short_connections, self.workers)
        while self.running():
            started = time.monotonic()
            await asyncio.gather(*(one(i) for i in share))
            await asyncio.sleep(max(0.0, started + self.args.short_interval - time.monotonic()))

    async def poller(self, keys, waiting):
        while self.running():
            key = next(keys)
            request = self.request("POST", f"/CONTROL/STATUS/soak-{key}:{uuid.UUID(int=key + 1)}", NORMAL_BODY)
            if waiting:
                await self.exchange("status poll", request)
                continue
            try:
                reader, writer = await self.connect()
            except (OSError, ssl.SSLError, TimeoutError):
                self.tally.refused["status poll"] += 1
                continue
            try:
                writer.write(request)
                await writer.drain()
                status = await self.read_answer(reader, self.args.poll_abandon)
            except (OSError, ssl.SSLError):
                status = None
            finally:
                self.close(writer)
            if status is None:
                self.tally.abandoned["status poll"] += 1
            else:
                # Answered before the client gave up: the waiting table was full, say.
                self.tally.answer("status poll", status)

    async def oversized(self):
        line = self.request("GET", "/" + "a" * 16384)
        many = self.request("POST", "/CONTROL/STATUS/big", NORMAL_BODY,
                            "".join(f"X-H{i}: v\r\n" for i in range(200)))
        huge = self.request("POST", "/CONTROL/STATUS/big", NORMAL_BODY, "X-Big: " + "b" * (1 << 20) + "\r\n")
        over = (b"PUT /DOWNLOAD/FILE/big:" + str(uuid.uuid4()).encode() + b"/" + str(uuid.uuid4()).encode() +
                b" HTTP/1.1\r\nHost: soak\r\nContent-Length: 70000000\r\n\r\n")
        while self.running():
            await self.exchange("long line", line, 60)
            await self.exchange("many headers", many, 60)
            await self.exchange("huge header", huge, 60)
            await self.exchange("body over limit", over, 60)
            await self.half_body()
            await asyncio.sleep(0.5)

    async def half_body(self):
        """Announces a large body, sends part of it and leaves."""
        try:
            reader, writer = await self.connect()
        except (OSError, ssl.SSLError, TimeoutError):
            self.tally.refused["half body"] += 1
            return
        try:
            writer.write(b"POST /CONTROL/SHELL_OUTPUT/half:" + str(uuid.uuid4()).encode() +
                         b" HTTP/1.1\r\nHost: soak\r\nContent-Length: 60000000\r\n\r\n")
            writer.write(b"x" * (1 << 20))
            await writer.drain()
        except (OSError, ssl.SSLError):
            pass
        self.close(writer)
        self.tally.abandoned["half body"] += 1

    async def parallel_bodies(self):
        """Bodies that together pass the listener's body memory, trickled so that they overlap."""
        chunk = b"y" * (1 << 20)

        async def one(i):
            try:
                reader, writer = await self.connect()
            except (OSError, ssl.SSLError, TimeoutError):
                self.tally.refused["large body"] += 1
                return
            status = None
            try:
                writer.write(b"POST /CONTROL/SHELL_OUTPUT/large-" + str(i).encode() +
                             b" HTTP/1.1\r\nHost: soak\r\nContent-Length: " +
                             str(self.args.body_mib * 2 << 20).encode() + b"\r\n\r\n")
                read = asyncio.ensure_future(self.read_answer(reader, self.args.timeout))
                try:
                    for _ in range(self.args.body_mib):
                        if read.done():
                            break
                        writer.write(chunk)
                        await writer.drain()
                        await asyncio.sleep(0.05)
                except (OSError, ssl.SSLError):
                    # The server answered and closed while the body was still coming.
                    await asyncio.wait([read], timeout=5)
                if read.done():
                    status = read.result()
                else:
                    read.cancel()
            except (OSError, ssl.SSLError):
                pass
            finally:
                self.close(writer)
            if status is None:
                self.tally.abandoned["large body"] += 1
            else:
                self.tally.answer("large body", status)

        while self.running():
            await asyncio.gather(*(one(i) for i in range(self.args.parallel_bodies)))
            await asyncio.sleep(self.args.bodies_interval)


    async def run(self, duration):
        args = self.args
        asyncio.get_running_loop().set_exception_handler(quiet_transport_errors)
        self.end = time.monotonic() + duration

        def keys():
            while True:
                yield from range(self.index, args.poll_keys, self.workers)
                self.passes.value += 1

        shared_keys = keys()

        def mine(count):
            return range(self.index, count, self.workers)

        tasks = [asyncio.ensure_future(self.slow_client(i)) for i in mine(args.slow_clients)]
        tasks += [asyncio.ensure_future(self.poller(shared_keys, False)) for _ in mine(args.poll_concurrency)]
        tasks += [asyncio.ensure_future(self.poller(shared_keys, True)) for _ in mine(args.waiting_polls)]
        tasks.append(asyncio.ensure_future(self.short_wave()))
        if self.index == 0:
            tasks += [asyncio.ensure_future(c) for c in (self.oversized(), self.parallel_bodies())]
        await asyncio.sleep(duration)
        # Clients waiting for their answer (the time-out reply of a held poll) get it.
        await asyncio.wait(tasks, timeout=args.timeout)
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)
        return self.tally


def quiet_transport_errors(loop, context):
    """Sockets the load aborts on purpose make asyncio's TLS transports complain; nothing to tell."""
    exception = context.get("exception")
    if isinstance(exception, (OSError, ssl.SSLError, AttributeError)):
        return
    loop.default_exception_handler(context)


def load_process(args, index, workers, duration, passes, results):
    results.send(asyncio.run(Load(args, index, workers, passes).run(duration)))


def monitor(args, pid):
    """Runs the workers and the probe, samples the server, and returns (tally, latencies, samples, settle)."""
    warm_at = args.warm_up if args.warm_up is not None else args.duration / 3
    samples = {"start": Sample(pid, args.port)}
    print(f"soak: server pid {pid} on {args.host}:{args.port} ({'plain' if args.plain else 'TLS'}), "
          f"{args.duration:.0f} s of load from {args.workers} worker processes", flush=True)
    print(f"  {0:6.0f} s  {samples['start'].line()}", flush=True)
    # Spawned, not forked: each starts its own event loop from nothing.
    spawn = multiprocessing.get_context("spawn")
    workers = []
    for index in range(args.workers):
        passes = spawn.Value("i", 0)
        receive, send = spawn.Pipe(duplex=False)
        process = spawn.Process(target=load_process, args=(args, index, args.workers, args.duration, passes, send))
        workers.append((process, passes, receive))
    probe_receive, probe_send = spawn.Pipe(duplex=False)
    probe = spawn.Process(target=probe_process, args=(args, args.duration, probe_send))
    started = time.monotonic()
    for process, _, _ in workers:
        process.start()
    probe.start()

    end = started + args.duration
    warm = []
    now = samples["start"]
    while time.monotonic() < end:
        time.sleep(min(10.0, max(0.1, end - time.monotonic())))
        elapsed = time.monotonic() - started
        now = Sample(pid, args.port)
        all_keys = all(passes.value > 0 for _, passes, _ in workers)
        print(f"  {elapsed:6.0f} s  {now.line()}  keys used: {'all' if all_keys else 'not all'}", flush=True)
        if warm or (elapsed >= warm_at and all_keys):
            if not warm:
                print(f"  warm from {elapsed:.0f} s", flush=True)
            warm.append(now)
    if not warm:
        print("  the run ended before every poll key was used: the warm level is the last sample", flush=True)
        warm.append(now)
    samples["warm"] = sorted(warm, key=lambda x: x.rss)[len(warm) // 2]

    tally = Tally()
    for process, _, receive in workers:
        tally.add(receive.recv())
        process.join()
    latencies = []
    for status, seconds in probe_receive.recv():
        if status is None:
            tally.refused["probe"] += 1
        else:
            tally.answer("probe", status)
            latencies.append(seconds)
    probe.join()

    # What the load made the server hold goes within its connection time-out.
    stopped = time.monotonic()
    while True:
        samples["end"] = Sample(pid, args.port)
        start, last = samples["start"], samples["end"]
        if (last.accepted + last.reset <= start.accepted + start.reset and last.others <= start.others) or \
                time.monotonic() >= stopped + args.settle:
            break
        time.sleep(2)
    return tally, latencies, samples, time.monotonic() - stopped


def probe_process(args, duration, results):
    """A normal request (an update ping) every interval on a fresh connection, timed from the connect to
    the server's end of the stream; sends [(status or None, seconds)] when the duration is over."""
    context = None
    if not args.plain:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    key = f"soak-probe:{uuid.uuid4()}"
    request = f"PUT /AUTOUPDATE/PINGS/{key} HTTP/1.1\r\nHost: soak\r\nContent-Length: 0\r\n\r\n".encode()
    measured = []
    end = time.monotonic() + duration
    while time.monotonic() < end:
        started = time.monotonic()
        status = None
        try:
            with socket.create_connection((args.host, args.port), timeout=60) as raw:
                stream = context.wrap_socket(raw) if context else raw
                stream.sendall(request)
                data = b""
                while True:
                    try:
                        chunk = stream.recv(65536)
                    except ssl.SSLError:
                        break
                    if not chunk:
                        break
                    data += chunk
                if data.startswith(b"HTTP/1.") and len(data) >= 12:
                    status = int(data[9:12])
        except (OSError, ValueError):
            pass
        measured.append((status, time.monotonic() - started))
        time.sleep(args.probe_interval)
    results.send(measured)


def percentile(values, share):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main(argv):
    args = parse_args(argv)
    pid = args.pid or find_server(args.port)
    if not pid:
        print(f"soak: no process listens on port {args.port}; give --pid", file=sys.stderr)
        return 2
    tally, latencies, samples, settled = monitor(args, pid)

    print()
    tally.report()
    ms = [1000 * v for v in latencies]
    print(f"\nprobe latency: {len(ms)} requests, p50 {percentile(ms, 0.5):.1f} ms, p99 {percentile(ms, 0.99):.1f} ms, "
          f"max {max(ms) if ms else float('nan'):.1f} ms")
    print(f"\n{'':8}{'fds':>8}{'accepted':>10}{'reset':>8}{'sockets':>9}{'others':>8}{'RSS MiB':>10}")
    for name in ("start", "warm", "end"):
        x = samples[name]
        print(f"{name:8}{x.fds:>8}{x.accepted:>10}{x.reset:>8}{x.sockets:>9}{x.others:>8}{x.rss:>10.1f}")
    start, warm, end = samples["start"], samples["warm"], samples["end"]
    fds_back = end.accepted + end.reset <= start.accepted + start.reset and end.others <= start.others
    rss_held = end.rss <= warm.rss * 1.10
    print(f"\nend sampled {settled:.0f} s after the load stopped")
    print(f"accepted and reset connections and non-socket descriptors back at their start counts: "
          f"{'yes' if fds_back else 'NO'}")
    print(f"other sockets (database connections among them): {start.sockets} at the start, {end.sockets} at the end")
    print(f"resident memory within 10 % of warm: {'yes' if rss_held else 'NO'}")
    return 0 if fds_back and rss_held else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
