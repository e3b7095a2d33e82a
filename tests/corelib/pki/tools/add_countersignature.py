#!/usr/bin/python3
"""Adds an old-style countersignature (a PKCS #9 countersignature unsigned attribute) to the first signer of an
Authenticode signature, as time-stamping authorities made them before RFC 3161 tokens.

Usage: add_countersignature.py IN.der OUT.der SIGNER.der SIGNER-KEY.pem UNIX-TIME [--mode MODE]

The countersigner's SignerInfo names SIGNER.der by issuer and serial number and signs, with its RSA key
(PKCS #1 v1.5, SHA-256), the attributes content type (data), signing time (UNIX-TIME, UTCTime) and message
digest (SHA-256 of the signer's signature value). SIGNER.der joins the signature's certificates.
MODE: good (the default); digest (the message digest is of other bytes); value (the countersignature value is
changed after signing); version (the countersigner claims version 3); no-digest (no message-digest attribute).
"""
import argparse
import datetime
import hashlib
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

# The DER writers of the catalog tool beside this one; no byte-code is left in the source tree.
sys.dont_write_bytecode = True
from make_catalog import der_set, oid, seq, tlv  # noqa: E402


def read(data, pos):
    """One element at pos: (tag, value, whole encoding, next position)."""
    tag = data[pos]
    length = data[pos + 1]
    start = pos + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[start:start + count], "big")
        start += count
    return tag, data[start:start + length], data[pos:start + length], start + length


def children(value):
    pos, out = 0, []
    while pos < len(value):
        tag, inner, whole, pos = read(value, pos)
        out.append((tag, inner, whole))
    return out


def integer(value):
    return tlv(0x02, value.to_bytes(value.bit_length() // 8 + 1, "big", signed=False))


def attribute(type_oid, value):
    return seq(oid(type_oid), der_set(value))


def countersigner(signature_value, cert, key, when, mode):
    digest = hashlib.sha256(signature_value + (b"x" if mode == "digest" else b"")).digest()
    stamp = datetime.datetime.utcfromtimestamp(when).strftime("%y%m%d%H%M%SZ").encode()
    attributes = [
        attribute("1.2.840.113549.1.9.3", oid("1.2.840.113549.1.7.1")),
        attribute("1.2.840.113549.1.9.5", tlv(0x17, stamp)),
    ]
    if mode != "no-digest":
        attributes.append(attribute("1.2.840.113549.1.9.4", tlv(0x04, digest)))
    body = b"".join(sorted(attributes))
    signed = tlv(0x31, body)
    value = key.sign(signed, padding.PKCS1v15(), hashes.SHA256())
    if mode == "value":
        value = value[:-1] + bytes([value[-1] ^ 1])
    issuer_and_serial = seq(cert.issuer.public_bytes(), integer(cert.serial_number))
    return seq(integer(3 if mode == "version" else 1), issuer_and_serial,
               seq(oid("2.16.840.1.101.3.4.2.1"), tlv(0x05, b"")),
               tlv(0xA0, body),
               seq(oid("1.2.840.113549.1.1.1"), tlv(0x05, b"")), tlv(0x04, value))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("cert")
    parser.add_argument("key")
    parser.add_argument("time", type=int)
    parser.add_argument("--mode", default="good")
    args = parser.parse_args()

    cert_der = open(args.cert, "rb").read()
    cert = x509.load_der_x509_certificate(cert_der)
    key = serialization.load_pem_private_key(open(args.key, "rb").read(), password=None)

    data = open(args.input, "rb").read()
    _, content_info, _, _ = read(data, 0)
    type_oid, explicit = children(content_info)[:2]
    signed_data = children(explicit[1])[0][1]
    parts = children(signed_data)
    out_parts = []
    for index, (tag, inner, whole) in enumerate(parts):
        if tag == 0xA0:
            # The countersigner's certificate travels with the others.
            whole = tlv(0xA0, inner + cert_der)
        elif tag == 0x31 and index == len(parts) - 1:
            infos = children(inner)
            first = children(infos[0][1])
            signature_value = [v for t, v, _ in first if t == 0x04][-1]
            kept = [w for t, _, w in first if t != 0xA1]
            counter = countersigner(signature_value, cert, key, args.time, args.mode)
            unsigned = tlv(0xA1, attribute("1.2.840.113549.1.9.6", counter))
            new_first = seq(*kept, unsigned)
            whole = tlv(0x31, new_first + b"".join(w for _, _, w in infos[1:]))
        out_parts.append(whole)
    new_signed = seq(*out_parts)
    open(args.output, "wb").write(seq(type_oid[2], tlv(0xA0, new_signed)))


if __name__ == "__main__":
    main()
