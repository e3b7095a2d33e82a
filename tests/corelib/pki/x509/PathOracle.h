#pragma once

// Certificate paths made by openssl over the keys of the test PKI, judged both by `openssl verify` and by our
// chain builder, so that a test can hold our verdict to openssl's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OpensslPki.h"
#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"

namespace pki_test
{

// The script's shell helpers: "ca NAME ISSUER [EXTENSION LINES]" an authority signed by ISSUER (a PEM name here,
// or ../root), "leaf NAME ISSUER SUBJECT [EXTENSION LINES]" an end certificate, "selfca NAME [EXTENSION LINES]" a
// self-signed root. Extension lines are openssl configuration, sections after the first line included.
inline constexpr const char* kPathHelpers = R"SCRIPT(
set -e
for k in root inter leaf; do [ -f $k.key ] || cp ../$k.key .; done
[ -f root.pem ] || cp ../root.pem .
# Authorities have the intermediate key, roots the root key.
keyof() { cat $1.keyname 2>/dev/null || echo root; }
ext() {
  local file=$1 base=$2; shift 2
  { echo "[x]"; printf '%s\n' "$base"; printf '%s\n' "$@"; } > $file
}
ca() {
  local name=$1 issuer=$2; shift 2
  local issuerKey=$(keyof $issuer)
  ext $name.ext "basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid" "$@"
  openssl req -new -key inter.key -subj "/CN=$name/O=Sentivar Tests" -out $name.csr
  openssl x509 -req -in $name.csr -CA $issuer.pem -CAkey $issuerKey.key -set_serial 0x$(openssl rand -hex 8) \
    -days 1000 -sha256 -extfile $name.ext -extensions x -out $name.pem 2>/dev/null
  echo inter > $name.keyname
}
leaf() {
  local name=$1 issuer=$2 subject=$3; shift 3
  local issuerKey=$(keyof $issuer)
  ext $name.ext "basicConstraints=CA:false
authorityKeyIdentifier=keyid" "$@"
  openssl req -new -key leaf.key -subj "$subject" -out $name.csr
  openssl x509 -req -in $name.csr -CA $issuer.pem -CAkey $issuerKey.key -set_serial 0x$(openssl rand -hex 8) \
    -days 1000 -sha256 -extfile $name.ext -extensions x -out $name.pem 2>/dev/null
}
selfca() {
  local name=$1; shift
  ext $name.ext "basicConstraints=critical,CA:true
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash" "$@"
  openssl req -x509 -new -key root.key -subj "/CN=$name/O=Sentivar Tests" -days 3650 -sha256 \
    -extensions x -config <(cat /etc/ssl/openssl.cnf $name.ext) -out $name.pem
}
)SCRIPT";

class PathOracle
{
public:
    // Runs the helpers and the script in a folder of its own inside the test PKI's folder.
    PathOracle(const std::string& folder, const std::string& script) : m_folder(folder)
    {
        OpensslPki& pki = OpensslPki::get();
        if (!pki.ready())
            return;
        std::filesystem::create_directories(pki.path(folder));
        std::ofstream(pki.path(folder + "/make.sh")) << kPathHelpers << script
                                                     << "\nfor f in *.pem; do openssl x509 -in $f -outform DER "
                                                        "-out ${f%.pem}.der; done\n";
        m_ready = std::system(("cd '" + pki.path(folder).string() + "' && bash make.sh > make.log 2>&1").c_str()) == 0;
    }

    bool ready() const { return m_ready; }
    std::string log() const { return text(m_folder + "/make.log"); }

    // Whether `openssl verify` accepts the leaf with only the root trusted and the intermediates as helpers.
    bool opensslAccepts(const std::string& root, const std::vector<std::string>& intermediates,
                        const std::string& leaf) const
    {
        std::string line = "cd " + m_folder + " && openssl verify -CAfile " + root + ".pem";
        if (!intermediates.empty())
        {
            line += " -untrusted <(cat";
            for (const std::string& name : intermediates)
                line += " " + name + ".pem";
            line += ")";
        }
        line += " " + leaf + ".pem";
        return OpensslPki::get().run("bash -c '" + line + "'").find(": OK") != std::string::npos;
    }

    corelib::CountedPtr<corelib::X509Certificate> certificate(const std::string& name) const
    {
        return corelib::CreateX509Certificate(OpensslPki::get().bytes(m_folder + "/" + name + ".der"));
    }

    // Our chain's result for the same question, under a policy that asks no usage: 0 accepted.
    std::int32_t build(const std::string& root, const std::vector<std::string>& intermediates, const std::string& leaf,
                       std::uint32_t* status = nullptr) const
    {
        corelib::FileTrustVerifier* context = corelib::FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
        EXPECT_NE(context, nullptr);
        if (context == nullptr)
            return -1;
        const std::vector<unsigned char> rootBytes = OpensslPki::get().read(m_folder + "/" + root + ".der");
        const corelib::CertificateBlob blob{rootBytes.data(), rootBytes.size()};
        EXPECT_TRUE(context->setCertificates(&blob, 1, false));
        auto extras = corelib::MakeCounted<corelib::X509CertificateCollection>();
        for (const std::string& name : intermediates)
            extras->Add(certificate(name));
        corelib::X509Chain chain(context);
        chain.SetExtraCertificates(extras.get());
        corelib::CountedPtr<corelib::X509Certificate> target = certificate(leaf);
        EXPECT_TRUE(target) << leaf;
        const std::int32_t result =
            chain.Build(target, 0, target ? target->GetNotBefore() + 3600 : 0, corelib::ChainPolicy{});
        if (status != nullptr)
            *status = chain.GetStatus();
        corelib::FileTrustVerifier::destroy(context);
        return result;
    }

private:
    std::string text(const std::string& name) const
    {
        std::ifstream in(OpensslPki::get().path(name));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string m_folder;
    bool m_ready = false;
};

}  // namespace pki_test
