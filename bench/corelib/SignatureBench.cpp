// Edwards-curve and ML-DSA signatures: Ed25519 verification and signing and Ed448 verification beside
// OpenSSL's, and ML-DSA-65 verification (OpenSSL 3.0 has no ML-DSA), in items per second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/pki/eddsa/Ed25519.h"
#include "corelib/pki/eddsa/Ed448.h"
#include "corelib/pki/mldsa/MLDSAAlgorithm.h"

namespace
{

// Times signature operations on fixed inputs, with the results checked in the verification
// benchmarks. The EdDSA ones share a fixture per curve, built on first use before the timed loop,
// so the library and OpenSSL work on the same key, message and signature. The ML-DSA one reads its
// inputs as hex text, which is decoded two digits to a byte, with an odd last digit ignored, and
// imports the key before timing. Each benchmark reports its iteration count as items, so the rate
// reads as operations per second.
std::vector<std::uint8_t> sigBenchHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// One EdDSA key of the type and a signature over 256 bytes, made by OpenSSL; byte i of the key's seed is
// i * step + offset.
struct EdDsaFixture
{
    // Owned by the fixture and freed in its destructor. The benchmarks that use it directly only
    // borrow it.
    EVP_PKEY* key = nullptr;
    std::vector<std::uint8_t> seed;
    std::vector<std::uint8_t> publicKey;
    std::vector<std::uint8_t> message = std::vector<std::uint8_t>(256);
    std::vector<std::uint8_t> signature;

    // Works in dependent steps: the seed gives the key, the key gives the public key, and key and
    // message give the signature. The sizes must fit the key type, since the vectors are allocated
    // before OpenSSL fills them.
    EdDsaFixture(int type, std::size_t keySize, std::size_t signatureSize, std::size_t step, std::size_t offset)
        : seed(keySize), publicKey(keySize), signature(signatureSize)
    {
        // The cast keeps the low eight bits. With step 29 and offset 3 the seed starts 3, 32, 61,
        // and byte 9 is 264, stored as 8.
        for (std::size_t i = 0; i < seed.size(); ++i)
            seed[i] = static_cast<std::uint8_t>(i * step + offset);
        for (std::size_t i = 0; i < message.size(); ++i)
            message[i] = static_cast<std::uint8_t>(i * 131 + 7);
        key = EVP_PKEY_new_raw_private_key(type, nullptr, seed.data(), seed.size());
        // OpenSSL reads length as the room in the buffer and writes back the size used, so it is
        // set again before signing.
        std::size_t length = publicKey.size();
        EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        length = signature.size();
        // The digest argument stays null because EdDSA does its own hashing and OpenSSL accepts no
        // separate digest for it.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        // EdDSA in OpenSSL signs the whole message in one call; there is no update step to feed it
        // in pieces.
        EVP_DigestSign(context, signature.data(), &length, message.data(), message.size());
        EVP_MD_CTX_free(context);
    }
    ~EdDsaFixture() { EVP_PKEY_free(key); }
    // A copy would hold the same key pointer, and both destructors would free it.
    EdDsaFixture(const EdDsaFixture&) = delete;
    EdDsaFixture& operator=(const EdDsaFixture&) = delete;
};

EdDsaFixture& ed25519Fixture()
{
    // Ed25519 has 32-byte seeds and public keys and 64-byte signatures. The static is built at the
    // first call, so the benchmarks after that reuse it.
    static EdDsaFixture fixture(EVP_PKEY_ED25519, 32, 64, 29, 3);
    return fixture;
}

EdDsaFixture& ed448Fixture()
{
    // Ed448 has 57-byte seeds and public keys and 114-byte signatures.
    static EdDsaFixture fixture(EVP_PKEY_ED448, 57, 114, 37, 5);
    return fixture;
}

void BM_Ed25519VerifyOwn(benchmark::State& state)
{
    EdDsaFixture& f = ed25519Fixture();
    for (auto _ : state)
    {
        // ed25519Verify reports success as zero, unlike ed448VerifyDetached below, which returns
        // true.
        if (corelib::ed25519Verify(f.message.data(), f.message.size(), f.publicKey.data(), f.signature.data()) != 0)
            state.SkipWithError("the signature did not verify");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Ed25519VerifyOpenSsl(benchmark::State& state)
{
    EdDsaFixture& f = ed25519Fixture();
    // This key holds only the public half, as a verifier would have it, and is made once outside
    // the loop.
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, f.publicKey.data(), f.publicKey.size());
    for (auto _ : state)
    {
        // The context is created and freed inside the loop, so its cost is part of the OpenSSL
        // figure.
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        if (EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) != 1 ||
            EVP_DigestVerify(context, f.signature.data(), f.signature.size(), f.message.data(), f.message.size()) != 1)
            state.SkipWithError("the signature did not verify");
        EVP_MD_CTX_free(context);
    }
    EVP_PKEY_free(key);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Ed25519SignOwn(benchmark::State& state)
{
    EdDsaFixture& f = ed25519Fixture();
    std::uint8_t signature[64];
    for (auto _ : state)
    {
        // The library gets the bare seed on each call, whereas the OpenSSL benchmark signs with a
        // key object built once in the fixture.
        corelib::ed25519Sign(f.message.data(), f.message.size(), f.seed.data(), signature);
        benchmark::DoNotOptimize(signature);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Ed25519SignOpenSsl(benchmark::State& state)
{
    EdDsaFixture& f = ed25519Fixture();
    std::uint8_t signature[64];
    for (auto _ : state)
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Set anew for each signature, because EVP_DigestSign takes it as the buffer's capacity
        // and overwrites it with the length written.
        std::size_t length = sizeof signature;
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, f.key);
        EVP_DigestSign(context, signature, &length, f.message.data(), f.message.size());
        EVP_MD_CTX_free(context);
        benchmark::DoNotOptimize(signature);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Ed448VerifyOwn(benchmark::State& state)
{
    EdDsaFixture& f = ed448Fixture();
    for (auto _ : state)
    {
        // The signature comes first here and the message last, the reverse of ed25519Verify's
        // order.
        if (!corelib::ed448VerifyDetached(f.signature.data(), f.publicKey.data(), f.message.data(), f.message.size()))
            state.SkipWithError("the signature did not verify");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Ed448VerifyOpenSsl(benchmark::State& state)
{
    EdDsaFixture& f = ed448Fixture();
    for (auto _ : state)
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The fixture's key also holds the private half, but verification needs only the public
        // one.
        if (EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, f.key) != 1 ||
            EVP_DigestVerify(context, f.signature.data(), f.signature.size(), f.message.data(), f.message.size()) != 1)
            state.SkipWithError("the signature did not verify");
        EVP_MD_CTX_free(context);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// An ML-DSA-65 public key, message and signature made once by an independent implementation
// (@noble/post-quantum) and kept beside this file: public key, message and signature in hex, a line each.
void BM_MlDsa65VerifyOwn(benchmark::State& state)
{
    // If the file does not open, the three strings stay empty and decode to empty vectors.
    std::ifstream in(std::string(VQ_SOURCE_DIR) + "/bench/corelib/data/mldsa65-signature.txt");
    std::string keyHex, messageHex, signatureHex;
    std::getline(in, keyHex);
    std::getline(in, messageHex);
    std::getline(in, signatureHex);
    const std::vector<std::uint8_t> key = sigBenchHex(keyHex);
    const std::vector<std::uint8_t> message = sigBenchHex(messageHex);
    const std::vector<std::uint8_t> signature = sigBenchHex(signatureHex);
    corelib::CountedPtr<corelib::MLDSAAlgorithm> algorithm =
        corelib::createMlDsaAlgorithm(corelib::MLDSAAlgorithm::kMlDsa65);
    // The decoded bytes are put into the library's own array type before the loop, so the
    // conversion is not timed.
    corelib::ByteArray keyBytes, messageBytes, signatureBytes;
    keyBytes.Assign(static_cast<std::int64_t>(key.size()), key.data());
    messageBytes.Assign(static_cast<std::int64_t>(message.size()), message.data());
    signatureBytes.Assign(static_cast<std::int64_t>(signature.size()), signature.data());
    if (!algorithm || !algorithm->ImportKey(keyBytes))
        state.SkipWithError("the public key did not import");
    const corelib::MlDsaParams options;
    for (auto _ : state)
    {
        if (!algorithm->Verify(messageBytes, signatureBytes, options))
            state.SkipWithError("the signature did not verify");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

// Benchmarks run in the order of registration, which puts each library figure directly above its
// OpenSSL counterpart in the report.
BENCHMARK(BM_Ed25519VerifyOwn);
BENCHMARK(BM_Ed25519VerifyOpenSsl);
BENCHMARK(BM_Ed25519SignOwn);
BENCHMARK(BM_Ed25519SignOpenSsl);
BENCHMARK(BM_Ed448VerifyOwn);
BENCHMARK(BM_Ed448VerifyOpenSsl);
BENCHMARK(BM_MlDsa65VerifyOwn);
