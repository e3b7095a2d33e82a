// The library's own digests and Ed25519 signing beside OpenSSL's in one run: SHA-1, SHA-256, SHA-384, SHA-512,
// SHA3-256 and MD5 over 1 MiB and 64 bytes, and Ed25519 signatures over 256 bytes. After the usual report
// the program prints one table with the library's rate divided by OpenSSL's for each pair that ran, and the
// load average, so that a figure taken on a busy machine shows as such. Run it on one core, for example
// `taskset -c 2 bench_corelib --benchmark_filter=HashBench --benchmark_repetitions=3`; with repetitions the
// table takes the best run of each.
//
// This file holds the program's main: it runs every benchmark of the program as the library's default main
// does, through a console reporter that also keeps the rates for the table.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "corelib/pki/eddsa/Ed25519.h"
#include "corelib/pki/hash/Md5Context.h"
#include "corelib/pki/hash/Sha1Context.h"
#include "corelib/pki/hash/Sha2.h"
#include "corelib/pki/hash/Sha3.h"

namespace
{

constexpr const char* kPrefix = "HashBench/";
// The signature checks of CryptoBench.cpp, paired the same way, join the table.
constexpr const char* kCryptoPrefix = "CryptoBench/";

std::vector<std::uint8_t> hashBenchInput(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

// One digest of the library's over the whole input, into out (64 bytes).
using OwnDigest = std::function<void(const std::vector<std::uint8_t>&, std::uint8_t*)>;

template <typename Context, int (*Init)(Context*), int (*Update)(Context*, const void*, std::uint64_t),
          int (*Final)(Context*, std::uint8_t*, std::uint64_t)>
void familyDigest(const std::vector<std::uint8_t>& input, std::uint8_t* out)
{
    Context context;
    Init(&context);
    Update(&context, input.data(), input.size());
    Final(&context, out, 64);
}

struct Algorithm
{
    const char* name;
    const char* opensslName;
    OwnDigest own;
};

const std::vector<Algorithm>& algorithms()
{
    using namespace corelib;
    static const std::vector<Algorithm> list = {
        {"SHA-1", "SHA1",
         [](const std::vector<std::uint8_t>& input, std::uint8_t* out) {
             Sha1Context context;
             context.init();
             context.update(input.data(), input.size());
             context.finish();
             const std::uint8_t* digest = context.digest();
             for (int i = 0; i < 20; ++i)
                 out[i] = digest[i];
         }},
        {"SHA-256", "SHA256", familyDigest<Sha256Context, sha256Init, sha256Update, sha256Final>},
        {"SHA-384", "SHA384", familyDigest<Sha512Context, sha384Init, sha512Update, sha384Final>},
        {"SHA-512", "SHA512", familyDigest<Sha512Context, sha512Init, sha512Update, sha512Final>},
        {"SHA3-256", "SHA3-256", familyDigest<KeccakContext, sha3_256Init, sha3Update, sha3_256Final>},
        {"MD5", "MD5",
         [](const std::vector<std::uint8_t>& input, std::uint8_t* out) {
             Md5Context context;
             context.init();
             context.update(input.data(), input.size());
             context.finish(out, 64);
         }},
    };
    return list;
}

void ownDigest(benchmark::State& state, const OwnDigest& digest, std::size_t size)
{
    const std::vector<std::uint8_t> input = hashBenchInput(size);
    std::uint8_t out[64];
    for (auto _ : state)
    {
        digest(input, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The digest fetched once and one context reused, the quickest way through EVP: a small input then measures
// the digest, not the look-up.
void opensslDigest(benchmark::State& state, const char* name, std::size_t size)
{
    const std::vector<std::uint8_t> input = hashBenchInput(size);
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state)
    {
        if (EVP_DigestInit_ex2(context, md, nullptr) != 1 || EVP_DigestUpdate(context, input.data(), size) != 1 ||
            EVP_DigestFinal_ex(context, out, &length) != 1)
        {
            state.SkipWithError("OpenSSL did not digest");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// One Ed25519 key and a message of 256 bytes.
struct SignFixture
{
    std::vector<std::uint8_t> seed = std::vector<std::uint8_t>(32);
    std::vector<std::uint8_t> message = hashBenchInput(256);

    SignFixture()
    {
        for (std::size_t i = 0; i < seed.size(); ++i)
            seed[i] = static_cast<std::uint8_t>(i * 29 + 3);
    }
};

void ownSign(benchmark::State& state)
{
    const SignFixture f;
    std::uint8_t signature[64];
    for (auto _ : state)
    {
        corelib::ed25519Sign(f.message.data(), f.message.size(), f.seed.data(), signature);
        benchmark::DoNotOptimize(signature);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void opensslSign(benchmark::State& state)
{
    const SignFixture f;
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, f.seed.data(), f.seed.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::uint8_t signature[64];
    for (auto _ : state)
    {
        std::size_t length = sizeof signature;
        if (EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) != 1 ||
            EVP_DigestSign(context, signature, &length, f.message.data(), f.message.size()) != 1)
        {
            state.SkipWithError("OpenSSL did not sign");
            break;
        }
        benchmark::DoNotOptimize(signature);
    }
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void registerHashBenchmarks()
{
    for (const Algorithm& algorithm : algorithms())
    {
        for (const auto& [size, sizeName] : {std::pair<std::size_t, const char*>{1 << 20, "1MiB"}, {64, "64B"}})
        {
            const std::string stem = std::string(kPrefix) + algorithm.name + "/" + sizeName;
            const OwnDigest own = algorithm.own;
            const std::size_t bytes = size;
            benchmark::RegisterBenchmark((stem + "/own").c_str(),
                                         [own, bytes](benchmark::State& state) { ownDigest(state, own, bytes); });
            const char* opensslName = algorithm.opensslName;
            benchmark::RegisterBenchmark((stem + "/openssl").c_str(), [opensslName, bytes](benchmark::State& state) {
                opensslDigest(state, opensslName, bytes);
            });
        }
    }
    benchmark::RegisterBenchmark((std::string(kPrefix) + "Ed25519 sign/256B/own").c_str(), ownSign);
    benchmark::RegisterBenchmark((std::string(kPrefix) + "Ed25519 sign/256B/openssl").c_str(), opensslSign);
}

// The console report as usual, keeping each HashBench run's rate (bytes or signatures per second) for the
// table printed at the end.
class RatioTableReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, as the library's own main decides.
    RatioTableReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.benchmark_name();
            if (run.error_occurred || run.run_type != Run::RT_Iteration ||
                (name.rfind(kPrefix, 0) != 0 && name.rfind(kCryptoPrefix, 0) != 0))
                continue;
            const std::size_t cut = name.rfind('/');
            const std::size_t start = name.find('/') + 1;
            const std::string subject = name.substr(start, cut - start);
            const bool own = name.substr(cut + 1) == "own";
            for (const char* counter : {"bytes_per_second", "items_per_second"})
            {
                const auto found = run.counters.find(counter);
                if (found == run.counters.end())
                    continue;
                if (m_rates.find(subject) == m_rates.end())
                    m_order.push_back(subject);
                // With repetitions the best one counts: other work on the machine only ever slows a run.
                double& rate = own ? m_rates[subject].first : m_rates[subject].second;
                rate = std::max(rate, static_cast<double>(found->second.value));
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_order.empty())
            return;
        std::string load = "unknown";
        std::ifstream loadavg("/proc/loadavg");
        std::getline(loadavg, load);
        std::printf("\nLibrary beside OpenSSL %s (load average %s)\n", OpenSSL_version(OPENSSL_VERSION), load.c_str());
        std::printf("%-24s %16s %16s %8s\n", "algorithm / input", "library", "OpenSSL", "ratio");
        for (const std::string& subject : m_order)
        {
            const auto& [own, openssl] = m_rates[subject];
            const bool bytes = subject.find("sign") == std::string::npos && subject.find("verify") == std::string::npos;
            const double scale = bytes ? 1.0 / (1 << 20) : 1.0;
            const char* unit = bytes ? "MiB/s" : "/s";
            std::printf("%-24s %10.1f %-5s %10.1f %-5s %8s\n", subject.c_str(), own * scale, unit, openssl * scale,
                        unit, own > 0 && openssl > 0 ? std::to_string(own / openssl).substr(0, 5).c_str() : "-");
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::string> m_order;
    std::map<std::string, std::pair<double, double>> m_rates;
};

}  // namespace

int main(int argc, char** argv)
{
    registerHashBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
