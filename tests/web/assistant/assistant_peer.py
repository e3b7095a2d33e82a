#!/usr/bin/python3
"""A stand-in assistant service over TLS: prints its port, then answers POSTs by path.

/chat/v1/incident                    200, a JSON echo of what it received, with a CR LF inside
/chat/v1/incident/checkAvailability  200 with an empty body
anything else                        404 with a text body
"""
import http.server
import json
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        received = self.rfile.read(length).decode("utf-8")
        if self.path == "/chat/v1/incident":
            body = ('{"received": ' + json.dumps(received) + ',\r\n"type": '
                    + json.dumps(self.headers.get("Content-Type", "")) + '}').encode("utf-8")
            status = 200
        elif self.path == "/chat/v1/incident/checkAvailability":
            body = b""
            status = 200
        else:
            body = b"not here"
            status = 404
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    certificate, key = sys.argv[1], sys.argv[2]
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
