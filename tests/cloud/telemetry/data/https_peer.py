"""A small HTTP(S) server for the telemetry tests, written against the wire format only.

Usage: https_peer.py CONFIG.json
CONFIG: {"cert": path or null (plain TCP), "key": path, "record": folder,
         "replies": [{"raw": text, "hold": bool}, ...]}
Each accepted connection reads one request (header block and a body of its Content-Length), stores the
request bytes as record/request-N.bin, sends the next reply (the last one repeats) and closes, or with
"hold" keeps the connection open until the client closes it. Prints "PORT PID" once listening.
"""
import json
import os
import socket
import ssl
import sys
import threading


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def serve(conn, index, config):
    try:
        request = read_request(conn)
        path = os.path.join(config["record"], "request-%d.bin" % index)
        with open(path + ".part", "wb") as out:
            out.write(request)
        os.rename(path + ".part", path)
        replies = config["replies"]
        reply = replies[min(index, len(replies) - 1)]
        conn.sendall(reply["raw"].encode("latin-1"))
        if reply.get("hold"):
            while conn.recv(65536):
                pass
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    with open(sys.argv[1]) as f:
        config = json.load(f)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    context = None
    if config.get("cert"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(config["cert"], config["key"])
    print("%d %d" % (listener.getsockname()[1], os.getpid()), flush=True)
    index = 0
    while True:
        conn, _ = listener.accept()
        if context is not None:
            try:
                conn = context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        threading.Thread(target=serve, args=(conn, index, config), daemon=True).start()
        index += 1


if __name__ == "__main__":
    main()
