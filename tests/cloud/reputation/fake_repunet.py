#!/usr/bin/python3
"""A stand-in for the file-reputation service, written against its packet format.

Listens on 127.0.0.1 (plain HTTP, or TLS with --tls CERT KEY), prints its port, answers each POST to "/"
whose body is a query packet, and appends one line per request to the log file:
    kind=<type> count=<items> id=<key index> token=<0|1> crc=<0|1> http=<status> items=<hex,hex,...>

The behaviour comes from the JSON file given with --config:
    clientKey   hex of the 20-byte key clients derive their token from
    privateKey  hex of the 32-byte Ed25519 key replies are signed with
    serverId    the key index handed out in replies (0)
    requireId   answer type 0xFFFE naming this index to requests that use another one (null)
    failFirst   answer HTTP 500 to this many requests first (0)
    failKinds   answer HTTP 500 to requests of these types ([])
    records     {hex digest: {"status": n, "byte3": n, "byte4": n, "firstSeen": days}} ; digests not
                listed get a record without data fields
    timeShift   seconds added to the reply's server time (0)
    badSignature  corrupt the signature (false)
"""
import argparse
import binascii
import hashlib
import http.server
import json
import socketserver
import ssl
import struct
import sys
import threading
import time
import zlib

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey


def swap_groups(data):
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def request_token(client_key, key_index):
    digest = hashlib.sha1(swap_groups(client_key) + struct.pack("<I", key_index)).digest()
    return swap_groups(digest)[:10]


class State:
    def __init__(self, config, log):
        self.config = config
        self.log = log
        self.lock = threading.Lock()
        self.requests = 0
        self.key = Ed25519PrivateKey.from_private_bytes(bytes.fromhex(config["privateKey"]))

    def record(self, line):
        with self.lock:
            with open(self.log, "a") as f:
                f.write(line + "\n")


def build_reply(state, identity_id, token, reply_type, payload_tail, records_area_signed):
    payload = struct.pack("<HHH", payload_tail[0], reply_type, 0) + b"\0" * 10
    if records_area_signed is not None:
        signature = state.key.sign(records_area_signed)
        if state.config.get("badSignature"):
            signature = bytes([signature[0] ^ 1]) + signature[1:]
        payload += signature + records_area_signed
    identity = bytes([2, 0, 0, 0]) + struct.pack("<I", identity_id) + token + b"\0\0"
    header = struct.pack("<HBBI", 42, 2, 0, 20) + identity + bytes([2, 0, 0, 0]) + struct.pack(
        "<II", len(payload), zlib.crc32(payload) & 0xFFFFFFFF)
    header = struct.pack("<H", binascii.crc_hqx(header, 0)) + header
    return header + payload


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        state = self.server.state
        config = state.config
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        header, payload = body[:42], body[42:]
        crc_ok = (len(body) >= 48 and struct.unpack("<H", header[:2])[0] == binascii.crc_hqx(header[2:42], 0)
                  and struct.unpack("<I", header[38:42])[0] == zlib.crc32(payload) & 0xFFFFFFFF
                  and struct.unpack("<H", header[2:4])[0] == 42 and header[4] == 2 and header[30] == 1
                  and struct.unpack("<I", header[34:38])[0] == len(payload))
        key_index = struct.unpack("<I", header[14:18])[0] if len(body) >= 42 else 0
        token = header[18:28]
        token_ok = token == request_token(bytes.fromhex(config["clientKey"]), key_index)
        count, kind, expected = struct.unpack("<HHH", payload[:6]) if len(payload) >= 6 else (0, 0, 0)
        items = []
        position = 6
        for _ in range(count):
            if kind == 13:
                items.append(payload[position:position + 20])
                position += 20
            elif kind == 35:
                length = payload[position + 1]
                items.append(payload[position + 2:position + 2 + length])
                position += 2 + length

        with state.lock:
            state.requests += 1
            number = state.requests
        status = 200
        if number <= config.get("failFirst", 0) or kind in config.get("failKinds", []) or not crc_ok or not token_ok:
            status = 500
        state.record("path=%s kind=%d count=%d id=%d token=%d crc=%d http=%d items=%s" % (
            self.path, kind, count, key_index, token_ok, crc_ok, status, ",".join(i.hex() for i in items) or "-"))
        if status != 200:
            return self.answer(status)

        server_id = config.get("serverId", 0)
        required = config.get("requireId")
        if required is not None and key_index != required:
            return self.answer(200, build_reply(state, required, token, 0xFFFE, (0,), None))
        if kind == 11:
            return self.answer(200, build_reply(state, server_id, token, 10, (0,), None))

        records = b""
        for item in items:
            data = config.get("records", {}).get(item.hex())
            if kind == 13:
                if data is None:
                    records += bytes([0x01]) + item[:4]
                else:
                    records += bytes([0x1F]) + item[:4] + bytes([0, data["status"], 0, 0, data["byte3"], data["byte4"]])
            else:
                if data is None:
                    records += bytes([0x01, len(item)]) + item
                else:
                    flags = 0x1F | (0x40 if data.get("firstSeen") is not None else 0)
                    records += bytes([flags, len(item)]) + item + bytes([0, data["status"], 0, 0, data["byte3"],
                                                                          data["byte4"]])
                    if flags & 0x40:
                        records += struct.pack("<H", data["firstSeen"])
        if kind == 13:
            signed = records
            reply_type = 11
        else:
            signed = struct.pack("<q", int(time.time()) + config.get("timeShift", 0)) + records
            reply_type = 27
        self.answer(200, build_reply(state, server_id, token, reply_type, (len(items),), signed))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", nargs=2)
    args = parser.parse_args()
    with open(args.config) as f:
        config = json.load(f)
    server = Server(("127.0.0.1", 0), Handler)
    server.state = State(config, args.log)
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
