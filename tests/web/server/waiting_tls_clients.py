#!/usr/bin/python3
"""Opens COUNT TLS connections to 127.0.0.1:PORT, sends the same small POST on each and keeps them all open
without reading, as agents whose status polls wait; then writes COUNT as its first line and waits for its end
(SIGTERM). Usage: waiting_tls_clients.py PORT COUNT PATH"""

import signal
import socket
import ssl
import sys


def main():
    port, count, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    body = b'{"ping":{"major":4,"minor":2,"build":100}}' * 6
    request = b"POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n%s" % (
        path.encode(), len(body), body)
    kept = []
    for _ in range(count):
        tls = context.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=20))
        tls.sendall(request)
        kept.append(tls)
    print(count, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        signal.pause()


if __name__ == "__main__":
    main()
