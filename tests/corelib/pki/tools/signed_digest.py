#!/usr/bin/python3
"""Prints the hash name and the file digest that an Authenticode signature (PKCS #7 DER) carries.

Usage: signed_digest.py SIGNATURE.der
"""
import sys

HASHES = {
    "2b0e03021a": "sha1",
    "608648016503040201": "sha256",
    "608648016503040202": "sha384",
    "608648016503040203": "sha512",
}


def tlv(data, pos):
    tag = data[pos]
    length = data[pos + 1]
    pos += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, data[pos:pos + length], pos + length


def children(value):
    pos, out = 0, []
    while pos < len(value):
        tag, inner, pos = tlv(value, pos)
        out.append((tag, inner))
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    _, content_info, _ = tlv(data, 0)
    signed = children(children(content_info)[1][1])[0][1]
    encap = children(signed)[2][1]
    indirect = children(children(encap)[1][1])[0][1]
    digest_info = children(indirect)[1][1]
    algorithm, digest = children(digest_info)
    oid = children(algorithm[1])[0][1].hex()
    print(HASHES.get(oid, oid), digest[1].hex())


if __name__ == "__main__":
    main()
