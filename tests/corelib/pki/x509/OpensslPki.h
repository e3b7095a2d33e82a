/*
 * Builds a folder of keys, certificates and messages with openssl and a small Python DER writer,
 * and hands its files to tests as byte arrays, certificates or command output. The single instance
 * fills its temporary folder when first asked for, either by running the scripts or by copying a
 * finished folder from a cache in the build tree. A file lock lets one process at a time look at,
 * fill or clean that cache. Tests must check ready() first, since the readers do not report a
 * missing file.
 */
#pragma once

// Certificates, chains, PKCS #7 messages and a time-stamp token made by openssl once per test program, in a
// temporary folder: the oracle the certificate, chain and signed-data readers are checked against.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "support/TempDir.h"

namespace pki_test
{

// Run by bash in the folder, top to bottom, and order matters: sign NAME ISSUER SECTION reads the
// issuer's .pem and .key, so an issuer comes before its children, and it makes a fresh key only
// where no NAME.key exists, which is why leafkey runs first. The loop near the end converts each
// .pem made so far to .der; what follows it must write its own .der. deep lies below inter2,
// itself below inter with pathlen:0, so its path is one authority too long.
inline constexpr const char* kMakePki = R"SCRIPT(
set -e
cat > ext.cnf <<'X'
[root]
basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
[inter]
basicConstraints=critical,CA:true,pathlen:0
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
[interNoBc]
keyUsage=critical,keyCertSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
[interNoSign]
basicConstraints=critical,CA:true
keyUsage=critical,digitalSignature
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
[code]
basicConstraints=CA:false
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
[server]
extendedKeyUsage=serverAuth
authorityKeyIdentifier=keyid
[any]
extendedKeyUsage=anyExtendedKeyUsage
authorityKeyIdentifier=keyid
[leafCa]
basicConstraints=critical,CA:true
authorityKeyIdentifier=keyid
[poison]
authorityKeyIdentifier=keyid
1.3.6.1.4.1.11129.2.4.3=critical,ASN1:NULL
[tsa]
basicConstraints=CA:false
extendedKeyUsage=critical,timeStamping
authorityKeyIdentifier=keyid
[aia]
basicConstraints=CA:false
extendedKeyUsage=codeSigning
authorityKeyIdentifier=keyid
authorityInfoAccess=OCSP;URI:http://ocsp.pki.example/,caIssuers;URI:http://pki.example/inter.der
X
cat > ca.cnf <<'X'
[ca]
default_ca=own
[own]
dir=.
database=./index.txt
new_certs_dir=./issued
serial=./serial
default_md=sha256
policy=anything
unique_subject=no
copy_extensions=none
[anything]
commonName=supplied
X
mkdir -p issued; : > index.txt; echo 1000 > serial
# Authorities get keys of their own (their key identifiers tell them apart); the leaves share one, and keys
# other than the root's are of the smallest size the verifier takes, so that making all this stays quick.
key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:${2:-1024} -out $1.key 2>/dev/null; }
key leaf
leafkey() { for name in "$@"; do cp leaf.key $name.key; done; }
leafkey code server anyuse codeca poisoned tsa deep belownobc belownosign expired future belowold md5leaf fetched
# root, then children signed by a CA: name issuerName section [extra x509 args]
key root 2048
openssl req -x509 -new -key root.key -subj "/CN=Test Root/O=Sentivar Tests" -days 3650 -sha256 \
  -extensions root -config <(cat /etc/ssl/openssl.cnf ext.cnf) -out root.pem
sign() {
  local name=$1 issuer=$2 section=$3; shift 3
  [ -f $name.key ] || key $name
  openssl req -new -key $name.key -subj "/CN=$name/O=Sentivar Tests" -out $name.csr
  openssl x509 -req -in $name.csr -CA $issuer.pem -CAkey $issuer.key -CAcreateserial -days 1000 -sha256 \
    -extfile ext.cnf -extensions $section "$@" -out $name.pem 2>/dev/null
}
sign inter root inter
sign code inter code
sign server inter server
sign anyuse inter any
sign codeca inter leafCa
sign poisoned inter poison
sign tsa root tsa
sign fetched inter aia
# Below an intermediate with path length 0 another intermediate: the leaf's path breaks the limit.
sign inter2 inter inter
sign deep inter2 code
sign nobc root interNoBc
sign belownobc nobc code
sign nosign root interNoSign
sign belownosign nosign code
# Dated certificates made by openssl ca.
openssl req -new -key expired.key -subj "/CN=expired" -out expired.csr
openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in expired.csr -startdate 20200101000000Z \
  -enddate 20210101000000Z -extfile ext.cnf -extensions code -notext -out expired.pem 2>/dev/null
openssl req -new -key future.key -subj "/CN=future" -out future.csr
openssl ca -batch -config ca.cnf -cert inter.pem -keyfile inter.key -in future.csr -startdate 20400101000000Z \
  -enddate 20410101000000Z -extfile ext.cnf -extensions code -notext -out future.pem 2>/dev/null
# An intermediate that expired, with a leaf below it.
key oldinter; openssl req -new -key oldinter.key -subj "/CN=oldinter" -out oldinter.csr
openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key -in oldinter.csr -startdate 20200101000000Z \
  -enddate 20210101000000Z -extfile ext.cnf -extensions inter -notext -out oldinter.pem 2>/dev/null
sign belowold oldinter code
# A self-signed certificate nobody trusts.
key stranger
openssl req -x509 -new -key stranger.key -subj "/CN=stranger" -days 100 -sha256 \
  -extensions root -config <(cat /etc/ssl/openssl.cnf ext.cnf) -out stranger.pem
# RSASSA-PSS signatures: SHA-256 with a 32-byte salt, and SHA-384 with openssl's largest salt.
openssl x509 -req -in code.csr -CA root.pem -CAkey root.key -CAcreateserial -days 100 -sha256 \
  -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -extfile ext.cnf -extensions code -out pss.pem 2>/dev/null
openssl x509 -req -in code.csr -CA root.pem -CAkey root.key -CAcreateserial -days 100 -sha384 \
  -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:max -extfile ext.cnf -extensions code -out pss384.pem 2>/dev/null
# An old root whose self-signature is MD5, a leaf below it, and a certificate the root signed with MD5.
key md5root
openssl req -x509 -new -key md5root.key -subj "/CN=MD5 Root" -days 3650 -md5 \
  -extensions root -config <(cat /etc/ssl/openssl.cnf ext.cnf) -out md5root.pem
sign md5leaf md5root code
openssl x509 -req -in code.csr -CA root.pem -CAkey root.key -CAcreateserial -days 100 -md5 \
  -extfile ext.cnf -extensions code -out md5child.pem 2>/dev/null
# EC: a P-256 root and a P-384 leaf below it.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ecroot.key
openssl req -x509 -new -key ecroot.key -subj "/CN=EC Root" -days 3650 -sha256 \
  -extensions root -config <(cat /etc/ssl/openssl.cnf ext.cnf) -out ecroot.pem
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-384 -out ecleaf.key
sign ecleaf ecroot code
# Edwards-curve keys in certificates.
openssl genpkey -algorithm ED25519 -out ed.key
openssl req -x509 -new -key ed.key -subj "/CN=ed25519" -days 100 -out ed.pem
openssl genpkey -algorithm ED448 -out ed448.key
openssl req -x509 -new -key ed448.key -subj "/CN=ed448" -days 100 -out ed448.pem
# Edwards-curve hierarchies: Ed25519 and Ed448 roots with leaves, an RSA-key leaf below the Ed25519 root and an
# Ed25519-key leaf below the RSA root; and signatures of the Edwards leaves over the content.
edsign() {
  openssl req -new -key $4 -subj "/CN=$1/O=Sentivar Tests" -out $1.csr
  openssl x509 -req -in $1.csr -CA $2.pem -CAkey $2.key -CAcreateserial -days 1000 -extfile ext.cnf \
    -extensions $3 -out $1.pem 2>/dev/null
}
for kind in ED25519:edroot:edcode ED448:ed448root:ed448code; do
  IFS=: read -r algorithm root leaf <<<"$kind"
  openssl genpkey -algorithm $algorithm -out $root.key
  openssl req -x509 -new -key $root.key -subj "/CN=${algorithm/ED/Ed} Root" -days 3650 -extensions root \
    -config <(cat /etc/ssl/openssl.cnf ext.cnf) -out $root.pem
  openssl genpkey -algorithm $algorithm -out $leaf.key
  edsign $leaf $root code $leaf.key
done
edsign edrsa edroot code code.key
openssl genpkey -algorithm ED25519 -out edbyrsa.key
sign edbyrsa root code
printf 'a module to load\n' > content.bin
openssl pkeyutl -sign -rawin -inkey edcode.key -in content.bin -out content.edcode.sig
openssl pkeyutl -sign -rawin -inkey ed448code.key -in content.bin -out content.ed448code.sig
# A version 1 certificate below the root.
openssl req -new -key code.key -subj "/CN=v1" -out v1.csr
openssl x509 -req -in v1.csr -CA root.pem -CAkey root.key -CAcreateserial -days 100 -sha256 -out v1.pem 2>/dev/null
# PKCS #7: attached and detached, with and without signed attributes.
cms() { openssl cms -sign -binary -in content.bin -signer code.pem -inkey code.key -certfile inter.pem -md sha256 -outform DER "$@"; }
cms -nodetach -out attached.p7
cms -out detached.p7
cms -nodetach -noattr -out attached-noattr.p7
cms -noattr -out detached-noattr.p7
openssl cms -sign -binary -in content.bin -signer ecleaf.pem -inkey ecleaf.key -md sha256 -nodetach -outform DER -out ec-attached.p7
# An RFC 3161 token from a time-stamping authority below the root.
cat > ts.cnf <<'X'
[tsa]
default_tsa=own
[own]
serial=./tsaserial
crypto_device=builtin
signer_digest=sha256
default_policy=1.2.3.4.1
digests=sha256
ess_cert_id_chain=no
ess_cert_id_alg=sha256
X
echo 01 > tsaserial
openssl ts -query -data content.bin -sha256 -cert -out request.tsq
openssl ts -reply -config ts.cnf -queryfile request.tsq -signer tsa.pem -inkey tsa.key -token_out -out token.der 2>/dev/null
for f in *.pem; do openssl x509 -in $f -outform DER -out ${f%.pem}.der; done
# Ed25519 signed data, which openssl 3.0 cannot make: der.py writes it around signatures openssl makes.
py() { /usr/bin/python3 der.py "$@"; }
py cms ed-attached.p7 edcode.der edcode.key content.bin edroot.der
py cms ed-detached.p7 edcode.der edcode.key content.bin --detached
py cms ed-attached-noattr.p7 edcode.der edcode.key content.bin --noattr
py cms ed-detached-noattr.p7 edcode.der edcode.key content.bin --detached --noattr
py cms ed-md5.p7 edcode.der edcode.key content.bin --md5
openssl cms -cmsout -inform DER -in ed-attached.p7 -noout
# A certificate der.py wrote and openssl signed and accepts: the way the ML-DSA certificates are made.
openssl pkey -in edcode.key -pubout -outform DER | tail -c 32 > edmade.pk
py tbs edmade.tbs "Ed25519 Root" edmade 1.3.101.112 edmade.pk 1.3.101.112 77
openssl pkeyutl -sign -rawin -inkey edroot.key -in edmade.tbs -out edmade.sig
py cert edmade.der edmade.tbs 1.3.101.112 edmade.sig
openssl x509 -inform DER -in edmade.der -out edmade.pem
openssl verify -CAfile edroot.pem edmade.pem
# Edwards keys one byte short or long.
head -c 64 /dev/zero > zero.sig; head -c 114 /dev/zero > zero448.sig
for n in 31 33; do
  head -c $n /dev/urandom > ed$n.pk
  py tbs ed$n.tbs "Ed25519 Root" ed$n 1.3.101.112 ed$n.pk 1.3.101.112 $n
  py cert ed$n.der ed$n.tbs 1.3.101.112 zero.sig
done
for n in 56 58; do
  head -c $n /dev/urandom > ed448-$n.pk
  py tbs ed448-$n.tbs "Ed448 Root" ed448-$n 1.3.101.113 ed448-$n.pk 1.3.101.113 $n
  py cert ed448-$n.der ed448-$n.tbs 1.3.101.113 zero448.sig
done
)SCRIPT";

// DER the test PKI writes itself where openssl cannot: Ed25519 signed data around signatures openssl makes, and
// certificates over keys openssl 3.0 does not know (ML-DSA), with the signature made by another tool.
inline constexpr const char* kDerPy =
    R"SCRIPT(# DER for the test PKI where openssl cannot make it: Ed25519 CMS signed data (the signature made by
# openssl pkeyutl over the bytes written here) and certificates over keys openssl has no support for.
import hashlib, os, subprocess, sys

def tlv(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, 'big')
        head = bytes([0x80 | len(size)]) + size
    return bytes([tag]) + head + body

def seq(*parts): return tlv(0x30, b''.join(parts))
def der_set(*parts): return tlv(0x31, b''.join(sorted(parts)))
def integer(v):
    body = v.to_bytes(max(1, (v.bit_length() + 8) // 8), 'big')
    return tlv(0x02, body)
def oid(text):
    arcs = [int(a) for a in text.split('.')]
    body = bytearray([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.append(0x80 | (arc & 0x7F))
            arc >>= 7
        body += bytes(reversed(chunk))
    return tlv(0x06, bytes(body))
def octets(b): return tlv(0x04, b)
def explicit(n, body): return tlv(0xA0 + n, body)
def name(cn): return seq(der_set(seq(oid('2.5.4.3'), tlv(0x0C, cn.encode()))))

def children(data):
    """The elements inside one constructed element's content."""
    out, i = [], 0
    while i < len(data):
        start = i
        i += 1
        n = data[i]; i += 1
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(data[i:i + k], 'big'); i += k
        out.append(data[start:i + n])
        i += n
    return out

def content(element): return element[len(element) - body_length(element):]
def body_length(element):
    n = element[1]
    if n & 0x80:
        return int.from_bytes(element[2:2 + (n & 0x7F)], 'big')
    return n

def read(path): return open(path, 'rb').read()

def cms(out, cert_path, key_path, content_path, detached, noattr, md5, extra):
    cert = read(cert_path)
    tbs = children(content(cert))[0]
    fields = children(content(tbs))
    v = 1 if fields[0][0] == 0xA0 else 0
    serial, issuer = fields[v], fields[v + 2]
    data = read(content_path)
    digest = seq(oid('1.2.840.113549.2.5' if md5 else '2.16.840.1.101.3.4.2.3'))
    hashed = (hashlib.md5 if md5 else hashlib.sha512)(data).digest()
    if noattr:
        signed = data
        attrs = b''
    else:
        attributes = [seq(oid('1.2.840.113549.1.9.3'), der_set(oid('1.2.840.113549.1.7.1'))),
                      seq(oid('1.2.840.113549.1.9.4'), der_set(octets(hashed)))]
        signed = der_set(*attributes)
        attrs = tlv(0xA0, signed[2 if signed[1] < 0x80 else 2 + (signed[1] & 0x7F):])
    open(out + '.tbs', 'wb').write(signed)
    # CMS_SIGNER, when set, is a command that signs the file it is given into that file's name + ".sig", with
    # the key CMS_SIGNATURE_OID names; else openssl signs with the Ed25519 key.
    signer_command = os.environ.get('CMS_SIGNER')
    if signer_command:
        subprocess.run(signer_command + ' ' + out + '.tbs', shell=True, check=True)
        os.replace(out + '.tbs.sig', out + '.sig')
    else:
        subprocess.run(['openssl', 'pkeyutl', '-sign', '-rawin', '-inkey', key_path, '-in', out + '.tbs',
                        '-out', out + '.sig'], check=True)
    signature = read(out + '.sig')
    algorithm = seq(oid(os.environ.get('CMS_SIGNATURE_OID', '1.3.101.112')))
    signer = seq(integer(1), seq(issuer, serial), digest, attrs, algorithm, octets(signature))
    encapsulated = seq(oid('1.2.840.113549.1.7.1'), *([] if detached else [explicit(0, octets(data))]))
    certificates = tlv(0xA0, cert + b''.join(read(p) for p in extra))
    body = seq(integer(1), der_set(digest), encapsulated, certificates, der_set(signer))
    open(out, 'wb').write(seq(oid('1.2.840.113549.1.7.2'), explicit(0, body)))

def tbs(out, issuer, subject, key_oid, key_path, sig_oid, serial):
    key = read(key_path)
    validity = seq(tlv(0x17, b'200101000000Z'), tlv(0x18, b'20491231235959Z'))
    spki = seq(seq(oid(key_oid)), tlv(0x03, b'\x00' + key))
    ca = seq(oid('2.5.29.19'), tlv(0x01, b'\xff'), octets(seq(tlv(0x01, b'\xff'))))
    body = seq(explicit(0, integer(2)), integer(serial), seq(oid(sig_oid)), name(issuer), validity, name(subject),
               spki, explicit(3, seq(ca)))
    open(out, 'wb').write(body)

def cert(out, tbs_path, sig_oid, sig_path):
    open(out, 'wb').write(seq(read(tbs_path), seq(oid(sig_oid)), tlv(0x03, b'\x00' + read(sig_path))))

if __name__ == '__main__':
    a = sys.argv[1:]
    if a[0] == 'cms':
        flags = [x for x in a[5:] if x.startswith('--')]
        cms(a[1], a[2], a[3], a[4], '--detached' in flags, '--noattr' in flags, '--md5' in flags,
            [x for x in a[5:] if not x.startswith('--')])
    elif a[0] == 'tbs':
        tbs(a[1], a[2], a[3], a[4], a[5], a[6], int(a[7]))
    elif a[0] == 'cert':
        cert(a[1], a[2], a[3], a[4])
)SCRIPT";

// Read-only for its users apart from run(), which leaves an output file, and apart from whatever a
// test writes into the folder through path(). Such changes stay in this process's copy and do not
// reach the cache.
class OpensslPki
{
public:
    // Made on first use; a failure to make it fails the calling test.
    static OpensslPki& get()
    {
        // A function-local static is built once, on the first call, even with several threads, and
        // lives until the program ends. Later calls cost nothing.
        static OpensslPki pki;
        return pki;
    }

    // A failed script or copy throws nothing and shows only here, so tests assert this before
    // reading files.
    bool ready() const { return m_ready; }
    std::filesystem::path path(const std::string& name) const { return m_folder.path() / name; }

    std::vector<unsigned char> read(const std::string& name) const
    {
        // A file that is missing or cannot be opened gives an empty vector, not an error. The
        // binary mode keeps DER octets unchanged.
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    corelib::ByteArray bytes(const std::string& name) const { return toByteArray(read(name)); }

    // A certificate by its name in the script (the DER form).
    corelib::CountedPtr<corelib::X509Certificate> certificate(const std::string& name) const
    {
        // The name is the script's, without an ending: certificate("inter") reads inter.der, the
        // converted form of inter.pem.
        return corelib::CreateX509Certificate(bytes(name + ".der"));
    }

    static corelib::ByteArray toByteArray(const std::vector<unsigned char>& data)
    {
        corelib::ByteArray array;
        // Assign takes the length first and the data second.
        array.Assign(static_cast<std::int64_t>(data.size()), data.data());
        return array;
    }

    // Bits count from the lowest bit of the first byte: bit 300 is byte 37 with mask 0x10, since
    // 300 = 37 * 8 + 4. The bit has to lie in 0 to 8 * length - 1; no check is made here, so an
    // empty array has no valid bit.
    static corelib::ByteArray withBitFlipped(const corelib::ByteArray& bytes, std::int64_t bit)
    {
        // The change goes into an array of its own, because callers go on to use the original, for
        // instance to check the unflipped content against a flipped signature.
        corelib::ByteArray copy;
        copy.Assign(bytes.GetLength(), bytes.GetData());
        *copy.ElementAt(bit / 8) ^= static_cast<unsigned char>(1u << (bit % 8));
        return copy;
    }

    // The output of a shell command run in the folder.
    std::string run(const std::string& command) const
    {
        // The same file serves each call and is overwritten by the next, so the result is read
        // back before returning. A script file of that name would be lost.
        const std::string out = path("command-output").string();
        // The parentheses make the redirection cover the whole command, also when it is a list or
        // a pipeline; without them it would catch only the last part. Error output is dropped. The
        // path stands in single quotes and so must not contain one.
        const std::string line =
            "cd '" + m_folder.path().string() + "' && (" + command + ") > '" + out + "' 2>/dev/null";
        // A non-zero status gives an empty string, the same as a command that prints nothing, so a
        // caller who needs the difference has to make the command print something.
        if (std::system(line.c_str()) != 0)
            return {};
        std::ifstream in(out);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // Making the PKI costs seconds of keys and signatures, and each test runs in a process of its own: the first
    // process of a day makes it into a cache of the build tree, the others copy that. Each process works on its
    // own copy, since tests write into the folder.
    OpensslPki() : m_folder("vq-pki-oracle")
    {
        // VQ_BINARY_DIR comes from the build, so separate build trees keep separate caches.
        const std::filesystem::path cacheRoot = std::filesystem::path(VQ_BINARY_DIR) / "test-cache";
        std::error_code error;
        // The error is not looked at here: without the folder, opening the lock file fails and the
        // PKI is made without a cache.
        std::filesystem::create_directories(cacheRoot, error);
        // The lock belongs to the open file, not to the process, and a child that inherited the
        // descriptor would share it. O_CLOEXEC keeps it from the shells make() starts, so a
        // lingering child cannot hold the lock after this process closes it.
        const int lock = ::open((cacheRoot / "pki-oracle.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Blocks until the holder is done. A process that waited through another's make() then
        // finds the finished cache and only copies it.
        if (lock >= 0 && ::flock(lock, LOCK_EX) == 0)
        {
            const std::filesystem::path cached = cacheRoot / ("pki-oracle-" + cacheKey());
            // The marker is written before the cache folder gets its final name, so finding it
            // means the copy was complete. An unreadable path counts as absent, as the error
            // overload does not throw.
            if (std::filesystem::exists(cached / "ready", error))
            {
                // The recursion is needed for issued/, the folder openssl ca writes into. The lock
                // is still held, so no process that cleans the cache can remove files during the
                // copy.
                std::filesystem::copy(cached, m_folder.path(),
                                      std::filesystem::copy_options::recursive |
                                          std::filesystem::copy_options::overwrite_existing,
                                      error);
                // A partial copy must not pass as a usable PKI.
                m_ready = !error;
            }
            else
            {
                // Made with the lock held, so processes that start together do not each spend the
                // time; they wait and copy.
                make();
                // A failed run is not cached, so the next process tries again.
                if (m_ready)
                    keep(cacheRoot, cached);
            }
        }
        else
        {
            // No lock means no use of the cache at all: neither reading nor writing it would be
            // protected from other processes. The PKI still works, only slower.
            make();
        }
        // Closing the descriptor also gives up the lock. From here on the process touches only its
        // own folder.
        if (lock >= 0)
            ::close(lock);
    }

    // Fills m_folder from nothing and sets m_ready; the constructor calls it at most once, and the
    // cache is left to keep().
    void make()
    {
        // The script checks itself in places: openssl has to parse ed-attached.p7 and verify
        // edmade.pem, so a mistake in der.py fails the run and not some later test. At its end
        // come Ed25519 keys of 31 and 33 bytes and Ed448 keys of 56 and 58, one off the proper 32
        // and 57, under all-zero signatures of the right length, since they are there for their
        // key length.
        std::ofstream(path("make.sh")) << kMakePki;
        // make.sh calls this for what openssl cannot write. Lengths from 128 take the long form:
        // 200 bytes become 81 C8. An integer gets a leading zero when its top bit is set, so 128
        // is 00 80, and an OID arc is split into groups of seven bits, so 840 is 86 48. Signed
        // attributes are signed as a SET, tag 31, but stored under tag A0; cms() therefore signs
        // first and swaps the header after.
        std::ofstream(path("der.py")) << kDerPy;
        // bash is named because the script uses process substitution and here-strings, which a
        // plain sh may lack. Its messages go to make.log in the folder, the first place to look
        // when ready() is false.
        const std::string line = "cd '" + m_folder.path().string() + "' && bash make.sh > make.log 2>&1";
        // With set -e the script stops at a failing command and returns its status, so 0 means it
        // got to the end.
        m_ready = std::system(line.c_str()) == 0;
    }

    // The scripts and the day: certificates are dated from the day they are made.
    static std::string cacheKey()
    {
        // The day is taken in UTC, so the key does not depend on the machine's time zone.
        const std::time_t now = std::time(nullptr);
        std::tm day{};
        ::gmtime_r(&now, &day);
        // Eight digits and the terminating zero fit with room to spare.
        char date[16];
        std::strftime(date, sizeof date, "%Y%m%d", &day);
        // Any edit to either script changes the key, with near certainty, and so forces a new PKI.
        // The shift makes the two hashes count differently: with a plain xor, swapping the texts
        // would give the same value and equal texts would cancel to 0.
        const std::size_t scripts =
            std::hash<std::string_view>{}(std::string_view(kMakePki)) ^ (std::hash<std::string_view>{}(kDerPy) << 1);
        // The day leads and the script hash follows, so the folder in the cache is called
        // pki-oracle-DAY-HASH.
        return std::string(date) + "-" + std::to_string(scripts);
    }

    // Copies the made folder into the cache under a temporary name, then renames it, and drops older copies.
    void keep(const std::filesystem::path& cacheRoot, const std::filesystem::path& cached) const
    {
        // Caching is a convenience: failures here are collected and never reported, and m_ready
        // stays as make() left it.
        std::error_code error;
        // Runs under the constructor's lock, so no other process is copying from what is deleted.
        // The test on the prefix spares pki-oracle.lock, which has a dot where the folders have a
        // hyphen. A folder of the current key without its marker goes too, which clears the way
        // for the rename below, as a non-empty target would make it fail.
        for (const auto& entry : std::filesystem::directory_iterator(cacheRoot, error))
            if (entry.path().filename().string().rfind("pki-oracle-", 0) == 0 && entry.is_directory(error))
                std::filesystem::remove_all(entry.path(), error);
        // Placed beside the final folder so that the rename stays within one file system, where it
        // needs no copying. The process number keeps the name apart from that of another running
        // process.
        const std::filesystem::path staging = cacheRoot / ("staging-" + std::to_string(::getpid()));
        // An earlier process with the same number may have died and left its folder behind; stale
        // files must not mix with the new ones.
        std::filesystem::remove_all(staging, error);
        std::filesystem::copy(m_folder.path(), staging, std::filesystem::copy_options::recursive, error);
        if (!error)
        {
            // Written only after the whole copy succeeded and before the rename, so the cache
            // folder appears under its final name with the marker already in it. A process killed
            // earlier leaves just a staging folder, which no reader looks at.
            std::ofstream(staging / "ready") << "made\n";
            std::filesystem::rename(staging, cached, error);
        }
        // Covers a failed copy as well as a failed rename. The cost is that the next process makes
        // the PKI again.
        if (error)
            std::filesystem::remove_all(staging, error);
    }

    // This process's own copy; the paths handed out point into it, so they are meaningful only
    // while the instance lives.
    vqtest::TempDir m_folder;
    // False until the copy from the cache or make() has succeeded.
    bool m_ready = false;
};

}  // namespace pki_test
