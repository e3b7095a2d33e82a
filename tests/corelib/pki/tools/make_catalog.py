#!/usr/bin/python3
"""Writes a signed catalog file for the verifier tests.

Usage: make_catalog.py OUTPUT CERT.der KEY.pem [EXTRA.der ...] --member HEX [--member HEX ...]
                       [--usage OID ...] [--algorithm OID]

--usage (repeatable) and --algorithm replace the catalog's subject usage and member algorithm, for the other
trust lists (disallowed certificates: usage 1.3.6.1.4.1.311.10.3.30, algorithm 1.3.6.1.4.1.311.10.11.15).

The trust list (catalog usage, member algorithm, one subject per member hash) is carried directly inside the
[0] content, as catalogs carry it; the signer's attributes name the trust-list content type and the SHA-256 of
the list's contents octets; openssl signs them with the RSA key (PKCS #1 v1.5, SHA-256).
"""
import argparse
import hashlib
import subprocess


def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(size)]) + size
    return bytes([tag]) + head + body


def seq(*parts):
    return tlv(0x30, b"".join(parts))


def der_set(*parts):
    return tlv(0x31, b"".join(sorted(parts)))


def oid(text):
    arcs = [int(a) for a in text.split(".")]
    body = bytearray([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.append(0x80 | (arc & 0x7F))
            arc >>= 7
        body += bytes(reversed(chunk))
    return tlv(0x06, bytes(body))


def contents(element):
    n = element[1]
    return element[2 + (n & 0x7F if n & 0x80 else 0):]


def children(data):
    out, i = [], 0
    while i < len(data):
        start = i
        i += 1
        n = data[i]
        i += 1
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(data[i:i + k], "big")
            i += k
        out.append(data[start:i + n])
        i += n
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("extra", nargs="*")
    parser.add_argument("--member", action="append", default=[])
    parser.add_argument("--usage", action="append", default=[])
    parser.add_argument("--algorithm", default="1.3.6.1.4.1.311.12.1.3")
    args = parser.parse_args()

    members = [seq(tlv(0x04, bytes.fromhex(h)), der_set()) for h in args.member]
    usages = [oid(u) for u in (args.usage or ["1.3.6.1.4.1.311.12.1.1"])]
    trust_list = seq(seq(*usages), tlv(0x04, b"\x01\x02"), tlv(0x17, b"260101000000Z"),
                     seq(oid(args.algorithm)), seq(*members))
    digest = hashlib.sha256(contents(trust_list)).digest()
    signed = der_set(seq(oid("1.2.840.113549.1.9.3"), der_set(oid("1.3.6.1.4.1.311.10.1"))),
                     seq(oid("1.2.840.113549.1.9.4"), der_set(tlv(0x04, digest))))
    open(args.output + ".tbs", "wb").write(signed)
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", args.key, "-out", args.output + ".sig",
                    args.output + ".tbs"], check=True)
    signature = open(args.output + ".sig", "rb").read()

    cert = open(args.cert, "rb").read()
    fields = children(contents(children(contents(cert))[0]))
    v = 1 if fields[0][0] == 0xA0 else 0
    serial, issuer = fields[v], fields[v + 2]
    sha256 = seq(oid("2.16.840.1.101.3.4.2.1"), tlv(0x05, b""))
    signer = seq(tlv(0x02, b"\x01"), seq(issuer, serial), sha256, tlv(0xA0, contents(signed)),
                 seq(oid("1.2.840.113549.1.1.1"), tlv(0x05, b"")), tlv(0x04, signature))
    certificates = tlv(0xA0, cert + b"".join(open(p, "rb").read() for p in args.extra))
    encapsulated = seq(oid("1.3.6.1.4.1.311.10.1"), tlv(0xA0, trust_list))
    body = seq(tlv(0x02, b"\x01"), der_set(sha256), encapsulated, certificates, der_set(signer))
    open(args.output, "wb").write(seq(oid("1.2.840.113549.1.7.2"), tlv(0xA0, body)))


if __name__ == "__main__":
    main()
