// A certificate's signature checked with its issuer's certificate, again and again, as a chain's checks and the
// signer checks of one message do: the issuer's RSA key is read from the same certificate object each time.
// Time per check, for 2048- and 4096-bit issuers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "corelib/pki/x509/X509Certificate.h"

namespace
{

struct IssuedPair
{
    corelib::CountedPtr<corelib::X509Certificate> issuer;
    corelib::CountedPtr<corelib::X509Certificate> leaf;
};

corelib::CountedPtr<corelib::X509Certificate> readCertificate(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    corelib::ByteArray encoded;
    encoded.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data());
    return corelib::CreateX509Certificate(encoded);
}

// A self-signed issuer of `bits` and a leaf it signed with SHA-256, made by openssl in a temporary folder.
IssuedPair makePair(int bits)
{
    char name[] = "/tmp/vq-cert-bench-XXXXXX";
    if (::mkdtemp(name) == nullptr)
        return {};
    const std::filesystem::path folder = name;
    const std::string command =
        "cd '" + folder.string() + "' && openssl req -x509 -newkey rsa:" + std::to_string(bits) +
        " -nodes -keyout ca.key -subj /CN=Bench-CA -days 30 -sha256 -outform DER -out ca.der 2>/dev/null && "
        "openssl req -newkey rsa:2048 -nodes -keyout leaf.key -subj /CN=bench-leaf -out leaf.csr 2>/dev/null && "
        "openssl x509 -req -in leaf.csr -CA ca.der -CAform DER -CAkey ca.key -CAcreateserial -days 30 -sha256 "
        "-outform DER -out leaf.der 2>/dev/null";
    IssuedPair pair;
    if (std::system(command.c_str()) == 0)
        pair = {readCertificate(folder / "ca.der"), readCertificate(folder / "leaf.der")};
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return pair;
}

const IssuedPair& pairOf(int bits)
{
    static std::map<int, IssuedPair> pairs;
    auto found = pairs.find(bits);
    if (found == pairs.end())
        found = pairs.emplace(bits, makePair(bits)).first;
    return found->second;
}

void BM_CertificateSignedByIssuer(benchmark::State& state)
{
    const IssuedPair& pair = pairOf(static_cast<int>(state.range(0)));
    if (!pair.issuer || !pair.leaf || !pair.leaf->IsSignedBy(pair.issuer.get()))
    {
        state.SkipWithError("openssl could not make the certificates, or the leaf did not verify");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(pair.leaf->IsSignedBy(pair.issuer.get()));
}

}  // namespace

BENCHMARK(BM_CertificateSignedByIssuer)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);
