#!/usr/bin/python3
"""A stand-in announcement service over TLS: prints its port, then answers every GET with the current
content of the answer file and appends the requested target to the log file.

usage: announcements_peer.py CERTIFICATE KEY ANSWER_FILE LOG_FILE
"""
import http.server
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(self.server.log_file, "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        with open(self.server.answer_file, "rb") as answer:
            body = answer.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    certificate, key, answer_file, log_file = sys.argv[1:5]
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.answer_file = answer_file
    server.log_file = log_file
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
