#pragma once

// Certificates, chains, PKCS #7 messages and a time-stamp token made by openssl once per test program, in a
// temporary folder: the oracle the certificate, chain and signed-data readers are checked against.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "support/TempDir.h"

namespace pki_test
{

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
# A version 1 certificate below the root.
openssl req -new -key code.key -subj "/CN=v1" -out v1.csr
openssl x509 -req -in v1.csr -CA root.pem -CAkey root.key -CAcreateserial -days 100 -sha256 -out v1.pem 2>/dev/null
# PKCS #7: attached and detached, with and without signed attributes.
printf 'a module to load\n' > content.bin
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
)SCRIPT";

class OpensslPki
{
public:
    // Made on first use; a failure to make it fails the calling test.
    static OpensslPki& get()
    {
        static OpensslPki pki;
        return pki;
    }

    bool ready() const { return m_ready; }
    std::filesystem::path path(const std::string& name) const { return m_folder.path() / name; }

    std::vector<unsigned char> read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    corelib::ByteArray bytes(const std::string& name) const { return toByteArray(read(name)); }

    // A certificate by its name in the script (the DER form).
    corelib::CountedPtr<corelib::X509Certificate> certificate(const std::string& name) const
    {
        return corelib::CreateX509Certificate(bytes(name + ".der"));
    }

    static corelib::ByteArray toByteArray(const std::vector<unsigned char>& data)
    {
        corelib::ByteArray array;
        array.Assign(static_cast<std::int64_t>(data.size()), data.data());
        return array;
    }

    static corelib::ByteArray withBitFlipped(const corelib::ByteArray& bytes, std::int64_t bit)
    {
        corelib::ByteArray copy;
        copy.Assign(bytes.GetLength(), bytes.GetData());
        *copy.ElementAt(bit / 8) ^= static_cast<unsigned char>(1u << (bit % 8));
        return copy;
    }

    // The output of a shell command run in the folder.
    std::string run(const std::string& command) const
    {
        const std::string out = path("command-output").string();
        const std::string line =
            "cd '" + m_folder.path().string() + "' && (" + command + ") > '" + out + "' 2>/dev/null";
        if (std::system(line.c_str()) != 0)
            return {};
        std::ifstream in(out);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    OpensslPki() : m_folder("vq-pki-oracle")
    {
        std::ofstream(path("make.sh")) << kMakePki;
        const std::string line = "cd '" + m_folder.path().string() + "' && bash make.sh > make.log 2>&1";
        m_ready = std::system(line.c_str()) == 0;
    }

    vqtest::TempDir m_folder;
    bool m_ready = false;
};

}  // namespace pki_test
