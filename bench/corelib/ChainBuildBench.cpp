// The most a peer's message can make one certificate chain build cost: 50 same-name authorities over the
// signer's key, issued under a name that 455 authorities with 16384-bit RSA keys and the largest public
// exponent the verifier takes (2^64 - 1) carry, a 1 MiB message. The build spends its signature-check budget
// on the largest keys and is refused. Time per build, with the checks made as a counter.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

namespace
{

struct ChainBagFixture
{
    std::filesystem::path folder;
    corelib::ByteArray messageBytes;
    corelib::CountedPtr<corelib::CPKCS7::SignedData> message;
    bool ready = false;

    ChainBagFixture()
    {
        char name[] = "/tmp/vq-chain-bench-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            return;
        folder = name;
        const std::string tool = std::string(VQ_SOURCE_DIR) + "/tests/corelib/pki/tools/make_chain_bag.py";
        const std::string command = "cd '" + folder.string() +
                                    "' && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out signer.key "
                                    "2>/dev/null && /usr/bin/python3 '" +
                                    tool +
                                    "' bag same-key --key signer.key --count 50 --big-count 455 --big-bits 16384 "
                                    "--exponent 18446744073709551615";
        if (std::system(command.c_str()) != 0)
            return;
        std::ifstream in(folder / "bag" / "message.p7s", std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        messageBytes.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data());
        message = parse(messageBytes);
        ready = message && message->GetCertificates();
    }

    ~ChainBagFixture()
    {
        std::error_code error;
        if (!folder.empty())
            std::filesystem::remove_all(folder, error);
    }

    static corelib::CountedPtr<corelib::CPKCS7::SignedData> parse(const corelib::ByteArray& bytes)
    {
        corelib::CountedPtr<corelib::CPKCS7::ContentInfo> outer = corelib::CPKCS7::ContentInfo::FromBytes(bytes, false);
        if (!outer || outer->GetContentType() != corelib::CPKCS7::kSignedDataOid)
            return {};
        return corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
    }
};

ChainBagFixture& chainBagFixture()
{
    static ChainBagFixture fixture;
    return fixture;
}

// Validity of the bag's certificates: 2000 to 2049.
constexpr std::int64_t kChainBenchTime = 1700000000;

// The chain build alone, on the message's certificates.
void BM_ChainBuildWorstCase(benchmark::State& state)
{
    ChainBagFixture& fixture = chainBagFixture();
    if (!fixture.ready)
    {
        state.SkipWithError("openssl or python3 could not make the message");
        return;
    }
    corelib::FileTrustVerifier* context = corelib::FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    const corelib::CountedPtr<corelib::X509Certificate> target = fixture.message->GetCertificates()->GetAt(0);
    std::int64_t checks = 0;
    std::int32_t result = 0;
    for (auto _ : state)
    {
        corelib::X509Chain chain(context);
        chain.SetExtraCertificates(fixture.message->GetCertificates().get());
        result = chain.Build(target, 0, kChainBenchTime, corelib::ChainPolicy{});
        checks = chain.GetSignatureChecks();
        benchmark::DoNotOptimize(result);
    }
    corelib::FileTrustVerifier::destroy(context);
    if (result != corelib::X509Chain::kSignatureChecksSpent)
        state.SkipWithError("the build was not refused for its signature checks");
    state.counters["signature_checks"] = static_cast<double>(checks);
}

// What one such message costs its reader: decoding the 1 MiB message, checking its signer and building the chain.
void BM_ChainBuildWorstCaseMessage(benchmark::State& state)
{
    ChainBagFixture& fixture = chainBagFixture();
    if (!fixture.ready)
    {
        state.SkipWithError("openssl or python3 could not make the message");
        return;
    }
    corelib::FileTrustVerifier* context = corelib::FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    std::int32_t result = 0;
    for (auto _ : state)
    {
        corelib::CountedPtr<corelib::CPKCS7::SignedData> message = ChainBagFixture::parse(fixture.messageBytes);
        result = message ? message->VerifyWithChain(context, kChainBenchTime, 0, "1.2.840.113549.1.7.1") : -1;
        benchmark::DoNotOptimize(result);
    }
    corelib::FileTrustVerifier::destroy(context);
    if (result != corelib::X509Chain::kSignatureChecksSpent)
        state.SkipWithError("the message was not refused for its signature checks");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * fixture.messageBytes.GetLength());
}

}  // namespace

BENCHMARK(BM_ChainBuildWorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainBuildWorstCaseMessage)->Unit(benchmark::kMillisecond);
