#!/usr/bin/python3
"""Writes a signed message whose certificates make a chain builder work hard, for the chain-search tests and
the chain-build benchmark.

Usage: make_chain_bag.py FOLDER SHAPE --key KEY [--second-key KEY] [--count N] [--big-count N]
                         [--big-bits BITS] [--exponent E] [--authority CERT --target CERT]

FOLDER receives target.pem (the signer's certificate), bag.pem (the other certificates) and message.p7s, a
PKCS #7 SignedData over a short content signed by KEY with target.pem and every certificate of bag.pem in it.
Shapes:
  same-key   N authorities "Budget Mid" over KEY, so each of them verifies the target, all issued under the
             name "Budget Big", of which the bag holds --big-count authorities whose RSA keys have --big-bits
             bits and public exponent --exponent; none of those keys signed anything, and the authorities'
             signature values are as long as those keys' moduli.
  many-keys  N authorities "Budget Mid", each with a key of its own; none signed the target.
  loop       N authorities "Loop X" over KEY issued by "Loop Y" and N authorities "Loop Y" over --second-key
             issued by "Loop X", each signature real: every path runs round in circles.
  signer-decoys
             the target signed by KEY under "Budget Mid" with serial 1, and before it in the message N
             certificates with the same issuer and serial, each over a 16384-bit RSA key with the largest
             exponent: a signer search tries them first.
  decoys     the target is --target (signed by --authority, whose key is KEY's business only for the
             message); beside --authority, N certificates of each kind under its subject and issuer names:
             expired, with another subject key identifier, with an Ed25519 key, with an RSA key larger than a
             verifier takes.
The certificates other than the signer's are written here and signed with openssl where their signature
must verify; keys that need not sign anything are random numbers of the right form.
"""
import argparse
import base64
import os
import subprocess
import sys

# The DER writers of the catalog tool beside this one; no byte-code is left in the source tree.
sys.dont_write_bytecode = True
from make_catalog import children, contents, oid, seq, tlv  # noqa: E402

SHA256_WITH_RSA = "1.2.840.113549.1.1.11"


def integer(v):
    return tlv(0x02, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big"))


def octets(b):
    return tlv(0x04, b)


def name(cn):
    return seq(tlv(0x31, seq(oid("2.5.4.3"), tlv(0x0C, cn.encode()))))


def pem(der):
    text = base64.encodebytes(der).decode().replace("\n", "")
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return "-----BEGIN CERTIFICATE-----\n" + "\n".join(lines) + "\n-----END CERTIFICATE-----\n"


def spki_of(key_path):
    return subprocess.run(["openssl", "pkey", "-in", key_path, "-pubout", "-outform", "DER"], check=True,
                          capture_output=True).stdout


def rsa_spki(bits, exponent):
    modulus = int.from_bytes(os.urandom(bits // 8), "big") | (1 << (bits - 1)) | 1
    key = seq(integer(modulus), integer(exponent))
    return seq(seq(oid("1.2.840.113549.1.1.1"), tlv(0x05, b"")), tlv(0x03, b"\x00" + key))


def ed25519_spki():
    return seq(seq(oid("1.3.101.112")), tlv(0x03, b"\x00" + os.urandom(32)))


def signer(key_path, folder):
    def sign(tbs):
        path = os.path.join(folder, "signing.tbs")
        open(path, "wb").write(tbs)
        return subprocess.run(["openssl", "dgst", "-sha256", "-sign", key_path, path], check=True,
                              capture_output=True).stdout
    return sign


def junk(tbs):
    return os.urandom(128)


CA = seq(oid("2.5.29.19"), tlv(0x01, b"\xff"), octets(seq(tlv(0x01, b"\xff"))))


def certificate(serial, issuer, subject, spki, sign, expired=False, extensions=(CA,)):
    algorithm = seq(oid(SHA256_WITH_RSA), tlv(0x05, b""))
    if expired:
        validity = seq(tlv(0x17, b"000101000000Z"), tlv(0x17, b"010101000000Z"))
    else:
        validity = seq(tlv(0x17, b"000101000000Z"), tlv(0x18, b"20491231235959Z"))
    tbs = seq(tlv(0xA0, integer(2)), integer(serial), algorithm, issuer, validity, subject, spki,
              tlv(0xA3, seq(*extensions)))
    return seq(tbs, algorithm, tlv(0x03, b"\x00" + sign(tbs)))


def names_of(cert_path):
    der = open(cert_path, "rb").read()
    if der.startswith(b"-----"):
        der = subprocess.run(["openssl", "x509", "-in", cert_path, "-outform", "DER"], check=True,
                             capture_output=True).stdout
    fields = children(contents(children(contents(der))[0]))
    v = 1 if fields[0][0] == 0xA0 else 0
    return fields[v + 2], fields[v + 4], der


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("shape", choices=["same-key", "many-keys", "loop", "decoys", "signer-decoys"])
    parser.add_argument("--key", required=True)
    parser.add_argument("--second-key")
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--big-count", type=int, default=455)
    parser.add_argument("--big-bits", type=int, default=16384)
    parser.add_argument("--exponent", type=int, default=65537)
    parser.add_argument("--authority")
    parser.add_argument("--target")
    a = parser.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    sign = signer(a.key, a.folder)
    key = spki_of(a.key)
    bag = []
    target = None
    if a.shape == "same-key":
        target = certificate(1, name("Budget Mid"), name("Budget Target"), key, sign, extensions=())
        # A signature value as long as the big keys' modulus and below it: a verifier must raise it to the
        # exponent before it can tell that it does not verify.
        def big_junk(tbs):
            return b"\x00" + os.urandom(a.big_bits // 8 - 1)
        bag += [certificate(100 + i, name("Budget Big"), name("Budget Mid"), key, big_junk) for i in range(a.count)]
        bag += [certificate(1000 + i, name("Budget Big Root"), name("Budget Big"), rsa_spki(a.big_bits, a.exponent),
                            junk) for i in range(a.big_count)]
    elif a.shape == "many-keys":
        target = certificate(1, name("Budget Mid"), name("Budget Target"), key, sign, extensions=())
        bag += [certificate(100 + i, name("Budget Root"), name("Budget Mid"), rsa_spki(2048, 65537), junk)
                for i in range(a.count)]
    elif a.shape == "loop":
        second = spki_of(a.second_key)
        sign_second = signer(a.second_key, a.folder)
        target = certificate(1, name("Loop X"), name("Loop Target"), key, sign, extensions=())
        bag += [certificate(100 + i, name("Loop Y"), name("Loop X"), key, sign_second) for i in range(a.count)]
        bag += [certificate(200 + i, name("Loop X"), name("Loop Y"), second, sign) for i in range(a.count)]
    elif a.shape == "signer-decoys":
        target = certificate(1, name("Budget Mid"), name("Budget Target"), key, sign, extensions=())
    else:
        issuer, subject, authority = names_of(a.authority)
        other_ski = seq(oid("2.5.29.14"), octets(octets(os.urandom(20))))
        bag.append(authority)
        for i in range(a.count):
            bag.append(certificate(100 + i, issuer, subject, rsa_spki(1024, 65537), junk, expired=True))
            bag.append(certificate(200 + i, issuer, subject, rsa_spki(1024, 65537), junk,
                                   extensions=(CA, other_ski)))
            bag.append(certificate(300 + i, issuer, subject, ed25519_spki(), junk))
            bag.append(certificate(400 + i, issuer, subject, rsa_spki(16392, 65537), junk))
        target = names_of(a.target)[2]
    path = lambda n: os.path.join(a.folder, n)
    open(path("target.pem"), "w").write(pem(target))
    open(path("bag.pem"), "w").write("".join(pem(c) for c in bag))
    open(path("content.txt"), "w").write("a module to load\n")
    certfile = ["-certfile", path("bag.pem")] if bag else []
    subprocess.run(["openssl", "cms", "-sign", "-binary", "-nodetach", "-in", path("content.txt"), "-signer",
                    path("target.pem"), "-inkey", a.key] + certfile + ["-md", "sha256",
                   "-outform", "DER", "-out", path("message.p7s")], check=True)
    if a.shape == "signer-decoys":
        decoys = [certificate(1, name("Budget Mid"), name("Budget Decoy %d" % i),
                              rsa_spki(16384, 2 ** 64 - 1), junk) for i in range(a.count)]
        message = open(path("message.p7s"), "rb").read()
        open(path("message.p7s"), "wb").write(with_certificates_first(message, decoys))


def with_certificates_first(message, extra):
    """The message with the extra certificates put before its own."""
    content_type, explicit = children(contents(message))
    signed = children(contents(explicit))[0]
    fields = children(contents(signed))
    at = next(i for i, field in enumerate(fields) if field[0] == 0xA0)
    fields[at] = tlv(0xA0, b"".join(extra + children(contents(fields[at]))))
    return seq(content_type, tlv(0xA0, seq(*fields)))


if __name__ == "__main__":
    main()
