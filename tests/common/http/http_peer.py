#!/usr/bin/python3
"""A scripted HTTP(S) server or HTTP proxy on 127.0.0.1 for the outbound client tests.

Prints its port as the first line of standard output. Every connection it accepts is answered by the
next entry of the script (the last entry is reused) and recorded as one line of the log file: the hex
of the bytes it read, a blank and the TLS server name the client sent ("-" when none).

server entry: {"read": "request"|"head"|"none", "send": text, "send2": text sent after "delay_ms",
               "after": "close"|"abrupt"|"hold"|"sleep", "handshake": true}
proxy entry:  {"status": "200 Connection established", "extra": "Header: x\\r\\n"}
"""
import argparse
import json
import socket
import ssl
import sys
import threading
import time


def read_head(conn, data=b""):
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def read_request(conn):
    data = read_head(conn)
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


class Peer:
    def __init__(self, args):
        self.args = args
        with open(args.script) as f:
            self.script = json.load(f)
        self.index = 0
        self.lock = threading.Lock()
        self.context = None
        if args.tls:
            self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.context.load_cert_chain(args.tls[0], args.tls[1])
            self.context.sni_callback = self.on_sni
        self.local = threading.local()

    def on_sni(self, sslobj, name, context):
        self.local.name = name

    def next_entry(self):
        with self.lock:
            entry = self.script[min(self.index, len(self.script) - 1)]
            self.index += 1
            return entry

    def record(self, data, name):
        with self.lock:
            with open(self.args.log, "a") as f:
                f.write("%s %s\n" % (data.hex() or "-", name or "-"))

    def serve(self, conn):
        entry = self.next_entry()
        name = None
        try:
            if self.args.mode == "proxy":
                return self.proxy(conn, entry)
            if self.context is not None:
                if not entry.get("handshake", True):
                    time.sleep(30)
                    return
                self.local.name = None
                conn = self.context.wrap_socket(conn, server_side=True)
                name = self.local.name
            read = entry.get("read", "request")
            data = b""
            if read == "request":
                data = read_request(conn)
            elif read == "head":
                data = read_head(conn)
            self.record(data, name)
            if entry.get("send"):
                conn.sendall(entry["send"].encode("latin-1"))
            if entry.get("send2"):
                time.sleep(entry.get("delay_ms", 200) / 1000.0)
                conn.sendall(entry["send2"].encode("latin-1"))
            after = entry.get("after", "close")
            if after == "sleep":
                time.sleep(30)
            elif after == "hold":
                conn.settimeout(30)
                try:
                    while conn.recv(4096):
                        pass
                except Exception:
                    pass
            elif after == "close" and self.context is not None:
                try:
                    conn = conn.unwrap()
                except Exception:
                    pass
        except Exception as e:  # a client that gives up early is part of some tests
            sys.stderr.write("peer: %r\n" % e)
        finally:
            try:
                conn.close()
            except Exception:
                pass

    def proxy(self, conn, entry):
        data = read_head(conn)
        head, _, rest = data.partition(b"\r\n\r\n")
        self.record(head + b"\r\n\r\n", None)
        request_line = head.split(b"\r\n")[0].decode("latin-1")
        method, target, version = request_line.split(" ")
        status = entry.get("status", "200 Connection established")
        if method == "CONNECT":
            conn.sendall(("HTTP/1.1 %s\r\n%s\r\n" % (status, entry.get("extra", ""))).encode("latin-1"))
            if not status.startswith("200"):
                conn.close()
                return
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            self.relay(conn, upstream, rest)
            return
        # Absolute form: forward in origin form.
        address = target.split("://", 1)[1]
        authority, _, path = address.partition("/")
        host, port = authority.rsplit(":", 1)
        upstream = socket.create_connection((host, int(port)))
        lines = head.split(b"\r\n")
        lines[0] = ("%s /%s %s" % (method, path, version)).encode("latin-1")
        upstream.sendall(b"\r\n".join(lines) + b"\r\n\r\n" + rest)
        self.relay(conn, upstream, b"")

    def relay(self, a, b, pending):
        if pending:
            b.sendall(pending)

        def pump(src, dst):
            try:
                while True:
                    chunk = src.recv(65536)
                    if not chunk:
                        break
                    dst.sendall(chunk)
            except Exception:
                pass
            try:
                dst.shutdown(socket.SHUT_WR)
            except Exception:
                pass

        t = threading.Thread(target=pump, args=(b, a), daemon=True)
        t.start()
        pump(a, b)
        t.join(30)
        a.close()
        b.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["server", "proxy"], default="server")
    parser.add_argument("--tls", nargs=2)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    peer = Peer(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=peer.serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
