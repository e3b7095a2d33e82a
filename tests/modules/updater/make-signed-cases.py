#!/usr/bin/python3
"""Writes signed update messages, sound and damaged, for the verifier's tests.

  make-signed-cases.py SIGNER FOLDER

SIGNER is the operators' signing script (its functions build the packets). FOLDER receives root.pgp (the root's
public-key packet), content.bin (what every sound message carries), one NAME.pgp per case and cases.txt with one
line "NAME STATUS MINIMUM" per case: the status the verifier must answer and the minimum key time to pass
(0: none). Every key is made here and forgotten when the script ends.
"""
import importlib.machinery
import importlib.util
import os
import secrets
import struct
import sys
import time

loader = importlib.machinery.SourceFileLoader("sign_update", sys.argv[1])
module_spec = importlib.util.spec_from_loader("sign_update", loader)
su = importlib.util.module_from_spec(module_spec)
loader.exec_module(su)
folder = sys.argv[2]
os.makedirs(folder, exist_ok=True)

USER_ID = b"Korvan Update Signing Authority"
now = int(time.time())
created = now - 86400

root = su.make_private_key(bits=2048)
root_body = su.public_key_body(root.public_key(), now - 10 * 86400)
root_id = su.key_id(root_body)
other_root = su.make_private_key(bits=2048)
other_body = su.public_key_body(other_root.public_key(), now - 10 * 86400)
with open(os.path.join(folder, "root.pgp"), "wb") as target:
    target.write(su.packet(su.TAG_PUBLIC_KEY, root_body) + su.packet(su.TAG_USER_ID, b"Update Test Root"))

signers = {
    "rsa": su.make_private_key(bits=2048),
    "dsa2048": su.make_private_key(use_dsa=True, bits=2048),
    # q of 160 bits: digests longer than q are cut to its bit length, not to whole 64-bit words.
    "dsa1024": su.make_private_key(use_dsa=True, bits=1024),
}
content = bytes((i * 7 + 3) % 256 for i in range(3000)) + b"\r\n[VER]\r\nline endings stay\n"
with open(os.path.join(folder, "content.bin"), "wb") as target:
    target.write(content)

cases = []


def case(name, expected, message, minimum=0, carried=content):
    with open(os.path.join(folder, name + ".pgp"), "wb") as target:
        target.write(message)
    if expected == 0:
        with open(os.path.join(folder, name + ".content"), "wb") as target:
            target.write(carried)
    cases.append("%s %d %d" % (name, expected, minimum))


def certificate(private, user_id=USER_ID, key_time=created, by=root, by_id=root_id, hash_name="sha256",
                key_body=None, **changes):
    body = su.public_key_body(private.public_key(), key_time) if key_body is None else key_body
    return body, su.key_certificate(body, user_id, su.certification_body(by, by_id, body, user_id, hash_name,
                                                                          **changes))


def parts(private, cert_body, data=content, hash_name="sha256", one_pass_hash=None, name=b"", kind=None,
          one_pass_kind=None, **changes):
    """The one-pass, literal and signature packets of a message by private."""
    issuer = su.key_id(cert_body)
    number = su.HASHES[hash_name][0]
    kind = su.SIGNATURE_BINARY if kind is None else kind
    signature = su.signature_body(private, issuer, kind, hash_name, data, **changes)
    return (su.one_pass(issuer, number if one_pass_hash is None else one_pass_hash, su.algorithm_of(private),
                        kind if one_pass_kind is None else one_pass_kind),
            su.literal(data, name), su.packet(su.TAG_SIGNATURE, signature))


def old_format(packet_bytes):
    """The same packets with old-format headers of 4-byte lengths."""
    out = b""
    for tag, body in su.read_packets(packet_bytes):
        if tag > 15:
            raise ValueError("old-format tags stop at 15")
        out += bytes([0x80 | (tag << 2) | 2]) + struct.pack(">I", len(body)) + body
    return out


rsa = signers["rsa"]
rsa_body, rsa_cert = certificate(rsa)
for key_name, private in signers.items():
    body, cert = certificate(private)
    for hash_name in ("sha224", "sha256", "sha384", "sha512"):
        case("%s_%s" % (key_name, hash_name), 0, cert + b"".join(parts(private, body, hash_name=hash_name)), created)
    # A collision in SHA-1 would let the signature stand for other content.
    case("%s_sha1" % key_name, 5, cert + b"".join(parts(private, body, hash_name="sha1")), created)

one, lit, sig = parts(rsa, rsa_body)
case("named_literal", 0, rsa_cert + b"".join(parts(rsa, rsa_body, name=b"update.ver")))
case("old_format_headers", 0, old_format(rsa_cert + one + lit + sig))
case("certified_by_sha512", 0, certificate(rsa, hash_name="sha512")[1] + one + lit + sig)


def short_rsa_parts():
    """Parts whose RSA signature value is below 2^(8(k-1)): its MPI is an octet shorter than the modulus."""
    modulus_octets = (rsa.public_key().key_size + 7) // 8
    for moment in range(now, now - 20000, -1):
        values = []

        def value(digest):
            values.append(su.signature_value(rsa, digest, "sha256"))
            return values[-1]

        made = parts(rsa, rsa_body, created=moment, value=value)
        if (struct.unpack(">H", values[-1][:2])[0] + 7) // 8 < modulus_octets:
            return made
    raise SystemExit("no signature value shorter than the modulus")


case("rsa_value_shorter_than_modulus", 0, rsa_cert + b"".join(short_rsa_parts()))
# Refused hashes of the root's certification, and of the content's signature as its one-pass packet names them:
# MD5 (1), SHA-1 (2), RIPEMD-160 (3). The numbers alone decide; the bytes signed are SHA-256's.
case("certified_by_sha1", 5, certificate(rsa, hash_name="sha1")[1] + one + lit + sig)
for number, name in ((1, "md5"), (3, "ripemd160")):
    case("certified_by_" + name, 5, certificate(rsa, hash_id=number)[1] + one + lit + sig)
    case("one_pass_" + name, 5, rsa_cert + b"".join(parts(rsa, rsa_body, one_pass_hash=number)))
# Only a signature of a binary document is one of an update file: a text signature (0x01), also when its one-pass
# packet says binary, and a one-pass packet of another kind are refused.
case("text_signature", 2, rsa_cert + b"".join(parts(rsa, rsa_body, kind=0x01)))
case("text_signature_announced_as_binary", 2, rsa_cert + b"".join(parts(rsa, rsa_body, kind=0x01,
                                                                        one_pass_kind=0x00)))
case("standalone_signature", 2, rsa_cert + b"".join(parts(rsa, rsa_body, kind=0x02)))
case("binary_signature_announced_as_text", 2, rsa_cert + b"".join(parts(rsa, rsa_body, one_pass_kind=0x01)))
# A key of the older kind carries its own SHA-1 self-signature beside the root's certification; the root's
# certification alone counts, so the key is certified.
self_signature = su.certification_body(rsa, su.key_id(rsa_body), rsa_body, USER_ID, "sha1")
root_certification = su.certification_body(root, root_id, rsa_body, USER_ID, "sha256")
case("sha1_self_signature_beside_certification", 0, su.packet(
    su.TAG_KEY_CERTIFICATE, b"\x01" + su.packet(su.TAG_PUBLIC_KEY, rsa_body) + su.packet(su.TAG_USER_ID, USER_ID) +
    su.packet(su.TAG_SIGNATURE, self_signature) + su.packet(su.TAG_SIGNATURE, root_certification)) + one + lit + sig)
case("key_too_old", 19, rsa_cert + one + lit + sig, created + 1)
wrong_id = bytearray(USER_ID)
wrong_id[5] ^= 1
case("wrong_user_id", 20, certificate(rsa, user_id=bytes(wrong_id))[1] + one + lit + sig)
case("other_root", 2, certificate(rsa, by=other_root, by_id=su.key_id(other_body))[1] + one + lit + sig)
case("not_a_certification", 2, certificate(rsa, kind=0x00)[1] + one + lit + sig)
case("certificate_format_2", 2, su.packet(su.TAG_KEY_CERTIFICATE, b"\x02" + su.read_packets(rsa_cert)[0][1][1:]) +
     one + lit + sig)
key_v3 = bytearray(rsa_body)
key_v3[0] = 3
case("key_version_3", 16, certificate(rsa, key_body=bytes(key_v3))[1] + one + lit + sig)
case("no_certificate", 2, one + lit + sig)
case("literal_before_one_pass", 2, rsa_cert + lit + one + sig)
case("literal_before_one_pass_of_old_key", 19, rsa_cert + lit + one + sig, created + 1)
case("signature_before_literal", 2, rsa_cert + one + sig + lit)
case("failed_certificate_after_good_one",
     2, rsa_cert + one + certificate(rsa, by=other_root, by_id=su.key_id(other_body))[1] + lit + sig)

# Lengths: 8128 to 8383 take the two-byte form with first byte 223; 224 to 254 are partial lengths.
long_content = content + bytes(8200 - len(content))
long_parts = parts(rsa, rsa_body, data=long_content)
assert long_parts[1][1] == 223
case("length_first_byte_223", 0, rsa_cert + b"".join(long_parts), carried=long_content)
partial = bytes([0xC0 | su.TAG_LITERAL, 224]) + bytes(16)
case("partial_length", 13, rsa_cert + one + partial + sig)
case("not_a_header", 14, rsa_cert + b"\x3f" + one + lit + sig)

# Checks of the signature itself.
tampered = bytearray(lit)
tampered[-1] ^= 0x40
case("tampered_content", 3, rsa_cert + one + bytes(tampered) + sig)
case("left16_mismatch", 3, rsa_cert + b"".join(parts(rsa, rsa_body, left16=lambda real: bytes(b ^ 0xFF for b in real))))
case("unknown_one_pass_hash", 5, rsa_cert + b"".join(parts(rsa, rsa_body, one_pass_hash=7)))
case("one_pass_hash_differs_from_signature", 3, rsa_cert + b"".join(parts(rsa, rsa_body, one_pass_hash=10)))
case("no_issuer", 10, rsa_cert + b"".join(parts(rsa, rsa_body, unhashed_area=b"")))
case("issuer_in_hashed_area", 0, rsa_cert + b"".join(
    parts(rsa, rsa_body, unhashed_area=b"", hashed_area=su.subpacket(2, struct.pack(">I", now)) +
          su.subpacket(16, su.key_id(rsa_body)))))
case("short_issuer", 15, rsa_cert + b"".join(parts(rsa, rsa_body, unhashed_area=su.subpacket(16, b"1234"))))
# A DSA signature under the ID of the certified RSA key: the key cannot be used for it.
case("dsa_signature_under_rsa_key", 1, rsa_cert + su.one_pass(su.key_id(rsa_body), 8, 17) + lit + su.packet(
    su.TAG_SIGNATURE, su.signature_body(signers["dsa2048"], su.key_id(rsa_body), 0, "sha256", content)))

dsa = signers["dsa2048"]
dsa_body, dsa_cert = certificate(dsa)
q = dsa.public_key().public_numbers().parameter_numbers.q
for name, value in (("dsa_r_equal_to_q", su.mpi(q) + su.mpi(5)), ("dsa_s_zero", su.mpi(5) + b"\x00\x00")):
    case(name, 1, dsa_cert + b"".join(parts(dsa, dsa_body, value=value)))
case("dsa_wrong_s", 3, dsa_cert + b"".join(parts(dsa, dsa_body, value=su.mpi(5) + su.mpi(7))))



def v3_signature(private, issuer, data, version=3):
    """A version 3 signature: its five hashed bytes are the type and the creation time."""
    hashed = bytes([su.SIGNATURE_BINARY]) + struct.pack(">I", now)
    digest = su.HASHES["sha256"][2](data + hashed).digest()
    return (bytes([version, 5]) + hashed + issuer + bytes([su.algorithm_of(private), 8]) + digest[:2] +
            su.signature_value(private, digest, "sha256"))


case("version_3_signature", 0, rsa_cert + one + lit + su.packet(su.TAG_SIGNATURE,
                                                              v3_signature(rsa, su.key_id(rsa_body), content)))
case("version_2_signature", 15, rsa_cert + one + lit + su.packet(su.TAG_SIGNATURE,
                                                               v3_signature(rsa, su.key_id(rsa_body), content, 2)))


def probably_prime(n):
    if n < 2 or n % 2 == 0:
        return n == 2
    d, r = n - 1, 0
    while d % 2 == 0:
        d, r = d // 2, r + 1
    for _ in range(32):
        x = pow(secrets.randbelow(n - 3) + 2, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


# A DSA key of 512 bits, made by hand (no library makes one any more), whose signatures are sound but too weak to
# prove anything.
q_small = 1
while not probably_prime(q_small):
    q_small = secrets.randbits(160) | (1 << 159) | 1
while True:
    p_small = (secrets.randbits(352) | (1 << 351)) * q_small + 1
    if p_small.bit_length() == 512 and probably_prime(p_small):
        break
g_small = pow(2, (p_small - 1) // q_small, p_small)
x_small = secrets.randbelow(q_small - 1) + 1
y_small = pow(g_small, x_small, p_small)
weak_body = bytes([4]) + struct.pack(">I", created) + bytes([17]) + b"".join(
    su.mpi(v) for v in (p_small, q_small, g_small, y_small))


def weak_signature(digest):
    z = int.from_bytes(digest[:20], "big")
    k = secrets.randbelow(q_small - 1) + 1
    r = pow(g_small, k, p_small) % q_small
    s = pow(k, -1, q_small) * (z + x_small * r) % q_small
    return su.mpi(r) + su.mpi(s)


weak_cert = certificate(rsa, key_body=weak_body)[1]
weak_id = su.key_id(weak_body)
case("dsa512_key", 1, weak_cert + su.one_pass(weak_id, 8, 17) + su.literal(content) + su.packet(
    su.TAG_SIGNATURE, su.signature_body(rsa, weak_id, 0, "sha256", content, algorithm=17, value=weak_signature)))

# Truncations: headers and signatures say 15, one-pass and literal packets 1.
whole = rsa_cert + one + lit + sig
case("cut_in_signature", 15, whole[:-10])
case("cut_in_literal", 1, rsa_cert + one + lit[:len(lit) // 2])
case("cut_in_one_pass", 1, rsa_cert + one[:8])
case("cut_in_certificate", 15, rsa_cert[:len(rsa_cert) // 2])
case("cut_in_header", 15, rsa_cert + one + lit[:1])
case("only_certificate", 15, rsa_cert)

with open(os.path.join(folder, "cases.txt"), "w") as target:
    target.write("\n".join(cases) + "\n")
