"""A stand-in of the crash-report service for tests, written against the multipart form it receives.

Usage: dump_service.py CERT KEY REPLIES_JSON RECORD_DIR
Answers the n-th POST with the n-th text of REPLIES_JSON (a JSON list; "vms_reply=9" once it runs out) and
writes what it understood of the form to RECORD_DIR/<n>.json. Prints its port on the first line.
"""
import base64
import email.parser
import email.policy
import gzip
import hashlib
import http.server
import json
import os
import ssl
import sys

cert, key, replies_file, record_dir = sys.argv[1:5]
with open(replies_file) as f:
    replies = json.load(f)
count = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        global count
        if self.headers.get("Content-Length") == "0" and self.headers.get("Content-Type") is None:
            # The empty POST a streamed form is preceded by: answered, not counted.
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = self.rfile.read(int(self.headers["Content-Length"]))
        content_type = self.headers["Content-Type"]
        boundary = content_type.split("boundary=", 1)[1].encode()
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
        parts = []
        for part in message.iter_parts():
            raw = part.get_payload(decode=True)
            entry = {
                "name": part.get_param("name", header="content-disposition"),
                "scrambled": part.get("Content-Transfer-Encoding", "").lower() == "base64",
                "filename": part.get_filename(),
                "contentType": part.get_content_type() if part.get_filename() else None,
            }
            if entry["filename"] is not None:
                unpacked = gzip.decompress(raw)
                entry["size"] = len(raw)
                entry["sha1"] = hashlib.sha1(unpacked).hexdigest()
            else:
                entry["value"] = raw.decode("utf-8")
            parts.append(entry)
        marker = b"--" + boundary + b'\r\nContent-Disposition: form-data; name="vmc_valid"'
        at = body.find(marker)
        valid = [p["value"] for p in parts if p["name"] == "vmc_valid"]
        record = {
            "path": self.path,
            "host": self.headers["Host"],
            "parts": parts,
            "validityOk": at >= 0 and len(valid) == 1 and hashlib.sha256(body[:at]).hexdigest() == valid[0],
        }
        reply = replies[count] if count < len(replies) else "vms_reply=9"
        with open(os.path.join(record_dir, "%d.json.tmp" % count), "w") as f:
            json.dump(record, f)
        os.rename(os.path.join(record_dir, "%d.json.tmp" % count), os.path.join(record_dir, "%d.json" % count))
        count += 1
        data = reply.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
