"""An agent and a console user of a running server, written with the standard library only.

Usage: agent_jobs_client.py AGENTS_PORT CONSOLE_PORT CERTIFICATE COMPUTER COMPUTER_ID SHA1

The agent keeps a status poll open on the agents' listener, as agents do, and acts on each job it gets: it
keeps the ban list's database and version, and on a rule change it fetches the rules diff compressed and
inflates it with zlib. The console user (alice) creates a rule, asks for a process of the computer to be
killed and blocks the executable with the given SHA-1; each must reach the agent on its open poll. Any
failed check exits non-zero; the last line is "ALL OK".
"""
import http.client
import json
import queue
import socket
import ssl
import sys
import threading
import time
import zlib

AGENTS_PORT = int(sys.argv[1])
CONSOLE_PORT = int(sys.argv[2])
CONTEXT = ssl.create_default_context(cafile=sys.argv[3])
CONTEXT.check_hostname = False
COMPUTER = sys.argv[4]
COMPUTER_ID = int(sys.argv[5])
SHA1 = sys.argv[6].upper()
RULE_NAME = "Agent road rule"
RULE = (
    '<?xml version="1.0" encoding="utf-8"?><rule><description><name>' + RULE_NAME + '</name>'
    "<category>Test</category><severity>60</severity></description><definition><process>"
    '<condition component="FileItem" property="FileName" condition="is" value="agentroad.exe"/>'
    '</process></definition><actions><action name="TriggerDetection"/></actions></rule>'
)


def check(condition, what):
    if not condition:
        print("FAILED: " + what, flush=True)
        sys.exit(1)
    print("ok: " + what, flush=True)


def request(port, method, path, body=None, headers=None, timeout=30):
    """(status, headers with lower-case names, body bytes) of one request over TLS."""
    connection = http.client.HTTPSConnection("127.0.0.1", port, context=CONTEXT, timeout=timeout)
    try:
        data = None if body is None else body.encode("utf-8")
        connection.request(method, path, body=data, headers=headers or {})
        reply = connection.getresponse()
        return reply.status, {k.lower(): v for k, v in reply.getheaders()}, reply.read()
    finally:
        connection.close()


class Agent(threading.Thread):
    """Polls without pause; every job it receives goes to the queue after the agent has acted on it."""

    def __init__(self):
        super().__init__(daemon=True)
        self.jobs = queue.Queue()
        self.polls = 0
        self.state = {
            "ping": {"major": 4, "minor": 2, "build": 100},
            "databaseId": "",
            "banHashVersion": 0,
            "confTimestamp": "2001-02-03 04:05:06",
            "computerInfo": {"computerGroups": ["nowhere"], "computerTags": []},
            # Module tags of a version this server never had: the rule versions are due at once.
            "rulesUpdate": {"rulesVersion": 0, "exclusionsVersion": 0, "moduleSafeFlagsVersion": 0,
                            "modulesTagsVersion": 424242},
        }

    def run(self):
        while True:
            self.polls += 1
            try:
                # Shorter than the server's own wait, so that no job meets a poll the agent gave up.
                status, _, body = request(AGENTS_PORT, "POST", "/CONTROL/STATUS/" + COMPUTER,
                                          json.dumps(self.state), timeout=60)
            except (socket.timeout, TimeoutError):
                continue
            if status == 408:
                continue
            if status != 200:
                self.jobs.put(("error", "poll answered %d %r" % (status, body)))
                time.sleep(1)
                continue
            job = json.loads(body)
            name = next(iter(job))
            self.act(name, job[name])

    def act(self, name, job):
        if name == "banHashes":
            self.state["databaseId"] = job["databaseId"]
            self.state["banHashVersion"] = job["banHashVersion"]
            self.jobs.put((name, job))
        elif name == "remoteConf":
            self.state["confTimestamp"] = time.strftime("%Y-%m-%d %H:%M:%S")
            self.jobs.put((name, job))
        elif name == "computerInfo":
            self.state["computerInfo"] = job
            self.jobs.put((name, job))
        elif name == "rulesUpdate":
            held = self.state["rulesUpdate"]["rulesVersion"]
            diff = None
            if job["rulesVersion"] != held:
                status, headers, body = request(AGENTS_PORT, "GET", "/CONTROL/RULES_DIFF/%d" % held,
                                                headers={"Accept-Encoding": "deflate"})
                inflated = zlib.decompress(body) if headers.get("content-encoding") == "deflate" else b""
                diff = {"status": status, "encoding": headers.get("content-encoding"),
                        "length": headers.get("vq-uncompressed-length"), "inflated": inflated}
            self.state["rulesUpdate"] = {k: job[k] for k in self.state["rulesUpdate"]}
            self.jobs.put((name, {"job": job, "diff": diff}))
        else:
            self.jobs.put((name, job))


def wait_for(agent, wanted, seconds=60):
    """The first job named wanted; the jobs received before it are returned too."""
    seen = []
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            name, job = agent.jobs.get(timeout=max(0.1, deadline - time.time()))
        except queue.Empty:
            break
        check(name != "error", "the agent's polls are answered with jobs (%s)" % (job if name == "error" else name))
        seen.append(name)
        if name == wanted:
            return job, seen
    check(False, "the agent received %s (it received %s)" % (wanted, seen))


def console(method, path, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    status, reply_headers, content = request(CONSOLE_PORT, method, path, body, headers)
    return status, reply_headers, content.decode("utf-8")


agent = Agent()
agent.start()

# An agent that has never heard of this server is brought up to date one job a poll, in the order of the
# broadcast jobs' names; the ban list names the server's database.
first, seen = wait_for(agent, "banHashes")
check(seen == ["banHashes"], "the ban list is the first job of a new agent (got %s)" % seen)
check(first["databaseId"] != "", "the ban list names the server's database")
_, seen = wait_for(agent, "rulesUpdate")
check(seen == ["remoteConf", "computerInfo", "rulesUpdate"],
      "the remote configuration, the computer's groups and the rule versions follow (got %s)" % seen)

status, headers, content = console("POST", "/FRONTEND/LOGIN",
                                   json.dumps({"username": "alice", "password": "alice-password"}))
check(status == 200, "alice logs in to the console (got %d %s)" % (status, content))
alice = headers.get("x-security-token", "")

# A rule change reaches the agent's open poll; the agent downloads what changed, compressed.
status, _, content = console("PUT", "/FRONTEND/RULE", RULE, alice)
check(status == 200, "alice creates a rule (got %d %s)" % (status, content))
while True:
    update, _ = wait_for(agent, "rulesUpdate")
    if update["diff"] and RULE_NAME.encode() in update["diff"]["inflated"]:
        break
diff = update["diff"]
check(diff["status"] == 200 and diff["encoding"] == "deflate", "the rules diff comes deflated")
check(diff["length"] == str(len(diff["inflated"])), "VQ-Uncompressed-Length is the inflated length")
changed = json.loads(diff["inflated"])
check(changed["lastVersion"] == update["job"]["rulesVersion"], "the diff ends at the version the job announced")
check(any(RULE_NAME in rule["body"] for rule in changed["changed"]), "the diff carries the new rule")

# A kill asked for in the console is the agent's next job, given once.
polls = agent.polls
kill = {"action": "killProcess", "computerId": COMPUTER_ID, "processId": 4242, "sha1": SHA1, "sha256": ""}
status, _, content = console("POST", "/FRONTEND/REMEDIATION", json.dumps(kill), alice)
check(status == 200, "alice asks for the process to be killed (got %d %s)" % (status, content))
job, seen = wait_for(agent, "killProcess", 30)
check(job == {"pid": 4242, "sha1": SHA1, "sha256": ""}, "the kill names the process and its hashes (got %s)" % job)
deadline = time.time() + 30
while agent.polls < polls + 1 and time.time() < deadline:
    time.sleep(0.05)
check(agent.polls >= polls + 1, "the agent answers the kill with its next poll")

# A block of the executable reaches the agent as a new version of the ban list.
version = agent.state["banHashVersion"]
block = {"hashes": [SHA1], "shouldClean": False, "note": "", "targets": [1]}
status, _, content = console("PUT", "/FRONTEND/HASHES/BLOCK", json.dumps(block), alice)
check(status == 200, "alice blocks the executable (got %d %s)" % (status, content))
bans, seen = wait_for(agent, "banHashes", 30)
check("killProcess" not in seen, "the kill was given once (the agent received %s)" % seen)
check(bans["banHashVersion"] > version, "the ban list has a newer version")
entry = [h for h in bans["hashes"] if h["sha1"].upper() == SHA1]
check(len(entry) == 1 and entry[0]["blocked"], "the executable is blocked on this computer (got %s)" % bans)
check(agent.state["banHashVersion"] == bans["banHashVersion"], "the agent holds the new ban list")
print("ALL OK", flush=True)
