#!/usr/bin/python3
"""A webhook receiver on 127.0.0.1 for the webhook tests, written against the HTTP wire format.

Usage: webhook_receiver.py FOLDER [--plain]. FOLDER holds server.pem and server.key (TLS) and plan.json,
which is read again for every request:
    {"default": {"status": 200}, "sequence": [{"status": 500}, ...]}
Each request takes the first unused entry of "sequence", then "default". Entry keys: "status" (the
reply's status), "after": "clean" (TLS close alert, the default), "truncate" (the connection is cut
without the alert) or "drop" (cut before any reply); "delay_ms" holds the reply back that long. Every request is stored, before it is answered,
as FOLDER/requests/NNNN.bin (head and body as received). Prints "PORT PID" on its first line.
"""
import json
import os
import socket
import ssl
import sys
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


class Receiver:
    def __init__(self, folder, tls):
        self.folder = folder
        self.lock = threading.Lock()
        self.count = 0
        self.used = 0
        os.makedirs(os.path.join(folder, "requests"), exist_ok=True)
        self.context = None
        if tls:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))

    def next_entry(self):
        with open(os.path.join(self.folder, "plan.json")) as f:
            plan = json.load(f)
        sequence = plan.get("sequence", [])
        if self.used < len(sequence):
            self.used += 1
            return sequence[self.used - 1]
        return plan.get("default", {"status": 200})

    def store(self, request):
        with self.lock:
            number = self.count
            self.count += 1
            entry = self.next_entry()
        path = os.path.join(self.folder, "requests", "%04d.bin" % number)
        with open(path + ".tmp", "wb") as f:
            f.write(request)
        os.rename(path + ".tmp", path)
        return entry

    def serve(self, raw):
        conn = raw
        try:
            if self.context:
                conn = self.context.wrap_socket(raw, server_side=True)
            request = read_request(conn)
            if not request:
                return
            entry = self.store(request)
            after = entry.get("after", "clean")
            if after == "drop":
                raw.shutdown(socket.SHUT_RDWR)
                return
            status = int(entry.get("status", 200))
            time.sleep(float(entry.get("delay_ms", 0)) / 1000.0)
            if after == "truncate":
                # No length: the reply ends with the connection, which ends without the TLS close alert.
                conn.sendall(b"HTTP/1.1 %d Status\r\nConnection: close\r\n\r\naccepted" % status)
            else:
                conn.sendall(b"HTTP/1.1 %d Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" % status)
            if after == "truncate":
                raw.shutdown(socket.SHUT_RDWR)
                return
            if self.context:
                try:
                    conn = conn.unwrap()
                except (ssl.SSLError, OSError):
                    pass
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass
            raw.close()


def main():
    folder = sys.argv[1]
    receiver = Receiver(folder, "--plain" not in sys.argv)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print("%d %d" % (listener.getsockname()[1], os.getpid()), flush=True)
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=receiver.serve, args=(raw,), daemon=True).start()


if __name__ == "__main__":
    main()
