// The library's own digests and signature checks beside OpenSSL's in the same run: SHA-256 and SHA3-256 in
// bytes per second, RSA-2048 and RSA-4096 PKCS #1 v1.5 and ECDSA P-256 and P-384 verification in items per second.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <vector>

#include "corelib/pki/ecc/ECCDSA.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/Sha2.h"
#include "corelib/pki/hash/Sha3.h"
#include "corelib/pki/rsa/RSAImpl.h"

namespace
{

// A fixed pattern that both libraries hash alike: the bytes start 7, 138, 13, since 2 * 131 + 7 =
// 269 wraps to 13, and repeat after 256.
std::vector<std::uint8_t> benchInput(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return bytes;
}

// The OpenSSL side of both digest comparisons; the caller picks the algorithm. Input is made
// before the loop, and each pass is a complete one-shot digest.
void opensslDigest(benchmark::State& state, const EVP_MD* md)
{
    const std::vector<std::uint8_t> input = benchInput(static_cast<std::size_t>(state.range(0)));
    // Large enough for the digest of any algorithm passed in; length receives the size actually
    // written.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state)
    {
        EVP_Digest(input.data(), input.size(), out, &length, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Hashes the whole input in one call, to match the one-shot call on the OpenSSL side.
void BM_Sha256Own(benchmark::State& state)
{
    const std::vector<std::uint8_t> input = benchInput(static_cast<std::size_t>(state.range(0)));
    std::uint8_t out[32];
    for (auto _ : state)
    {
        corelib::sha256(input.data(), input.size(), out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256OpenSsl(benchmark::State& state)
{
    opensslDigest(state, EVP_sha256());
}

void BM_Sha3_256Own(benchmark::State& state)
{
    const std::vector<std::uint8_t> input = benchInput(static_cast<std::size_t>(state.range(0)));
    std::uint8_t out[32];
    for (auto _ : state)
    {
        // A new context per pass, taken through init, update and final in that order, so its setup
        // is part of the time, as it is inside the one-shot OpenSSL call.
        corelib::KeccakContext context;
        corelib::sha3_256Init(&context);
        corelib::sha3Update(&context, input.data(), input.size());
        corelib::sha3_256Final(&context, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha3_256OpenSsl(benchmark::State& state)
{
    opensslDigest(state, EVP_sha3_256());
}

// One RSA key of the given size and a PKCS #1 v1.5 signature over a SHA-256 digest, made by OpenSSL.
struct RsaFixture
{
    // Owned by the fixture and freed in its destructor; the benchmarks only borrow it through a
    // reference.
    EVP_PKEY* key = nullptr;
    // Signed as it stands, with no message behind it. It must be 32 bytes long, because the
    // signature is declared to be over SHA-256.
    std::vector<unsigned char> digest = std::vector<unsigned char>(32, 0x5A);
    std::vector<unsigned char> signature;
    std::vector<unsigned char> modulus;

    explicit RsaFixture(unsigned bits)
    {
        key = EVP_RSA_gen(bits);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        std::size_t length = 0;
        // Padding and digest are settings of a started operation, so the init has to come before
        // them.
        EVP_PKEY_sign_init(context);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(context, EVP_sha256());
        // With no output buffer the call only reports the largest signature size. The second call
        // signs and sets the real length, to which the vector is then cut.
        EVP_PKEY_sign(context, nullptr, &length, digest.data(), digest.size());
        signature.resize(length);
        EVP_PKEY_sign(context, signature.data(), &length, digest.data(), digest.size());
        signature.resize(length);
        EVP_PKEY_CTX_free(context);
        // Starting from null makes OpenSSL allocate the number, so it has to be freed here after
        // the bytes are copied out.
        BIGNUM* n = nullptr;
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
        // The modulus is written highest byte first with no leading zeros: 256 bytes for a
        // 2048-bit key, 512 for a 4096-bit one.
        modulus.resize(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, modulus.data());
        BN_free(n);
    }
    ~RsaFixture() { EVP_PKEY_free(key); }
};

// The first call generates both keys, whichever size was asked for. Callers fetch the fixture
// before their loop, which keeps the slow key generation out of the timings. Any size other than
// 4096 gets the 2048-bit key.
RsaFixture& rsaFixture(unsigned bits)
{
    static RsaFixture fixture2048(2048);
    static RsaFixture fixture4096(4096);
    return bits == 4096 ? fixture4096 : fixture2048;
}

corelib::ByteArray arrayOf(const std::vector<unsigned char>& bytes)
{
    corelib::ByteArray array;
    array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data());
    return array;
}

// One key object verifies again and again, as a certificate's key does for every signature under it.
void rsaVerifyOwn(benchmark::State& state, unsigned bits)
{
    RsaFixture& fixture = rsaFixture(bits);
    corelib::CountedPtr<corelib::RSAImpl> key = corelib::createRsaAlgorithm();
    // 65537, highest byte first. It is written out and not read from the key, which works because
    // EVP_RSA_gen uses this exponent by default.
    const unsigned char exponent[] = {0x01, 0x00, 0x01};
    // The size is in bits and comes from the modulus: 8 * 256 = 2048.
    key->PrepareKeySize(static_cast<std::int32_t>(8 * fixture.modulus.size()));
    corelib::ByteArray exponentBytes;
    exponentBytes.Assign(3, exponent);
    key->ImportParameters(arrayOf(fixture.modulus), exponentBytes);
    // Converted once, so the loop does not pay for copying the inputs.
    const corelib::ByteArray digest = arrayOf(fixture.digest);
    const corelib::ByteArray signature = arrayOf(fixture.signature);
    for (auto _ : state)
    {
        // A failed check marks the run as an error, so a fast wrong answer cannot pass for a good
        // rate.
        if (!key->VerifyHash(digest, corelib::HashAlgorithm::SHA256, signature))
            state.SkipWithError("the signature did not verify");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// The context is created, set up and freed in every pass, so that work counts here, while the
// library's own key object is prepared once before its loop.
void rsaVerifyOpenSsl(benchmark::State& state, unsigned bits)
{
    RsaFixture& fixture = rsaFixture(bits);
    for (auto _ : state)
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(fixture.key, nullptr);
        EVP_PKEY_verify_init(context);
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(context, EVP_sha256());
        // Only 1 means a valid signature; 0 is a mismatch and a negative value another failure, so
        // testing for nonzero would accept errors.
        if (EVP_PKEY_verify(context, fixture.signature.data(), fixture.signature.size(), fixture.digest.data(),
                            fixture.digest.size()) != 1)
            state.SkipWithError("the signature did not verify");
        EVP_PKEY_CTX_free(context);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// One key on the named curve and an ECDSA signature over a digest of the curve's size, made by OpenSSL; the
// public point uncompressed.
struct EcdsaFixture
{
    EVP_PKEY* key = nullptr;
    std::vector<unsigned char> digest;
    std::vector<unsigned char> signature;
    std::vector<unsigned char> point;

    // Unlike the RSA fixture this sets no padding and no digest algorithm; the given bytes are
    // signed directly, so their length is the caller's choice.
    EcdsaFixture(const char* curve, std::size_t digestLength) : digest(digestLength, 0xA5)
    {
        key = EVP_EC_gen(curve);
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        std::size_t length = 0;
        EVP_PKEY_sign_init(context);
        EVP_PKEY_sign(context, nullptr, &length, digest.data(), digest.size());
        // A DER signature varies in length with its two numbers, at most 72 bytes for P-256, so
        // the first size is an upper bound and the cut after signing is needed.
        signature.resize(length);
        EVP_PKEY_sign(context, signature.data(), &length, digest.data(), digest.size());
        signature.resize(length);
        EVP_PKEY_CTX_free(context);
        // Room for either curve: an uncompressed point is a leading byte and two coordinates, 1 +
        // 2 * 32 = 65 bytes for P-256 and 1 + 2 * 48 = 97 for P-384. The real length then trims
        // it.
        point.resize(133);
        std::size_t pointLength = 0;
        EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &pointLength);
        point.resize(pointLength);
    }
    ~EcdsaFixture() { EVP_PKEY_free(key); }
};

// Created on first use and shared by both P-256 benchmarks, so they verify the same signature with
// the same key.
EcdsaFixture& ecdsaFixture()
{
    static EcdsaFixture fixture("P-256", 32);
    return fixture;
}

// The digest has 48 bytes here, the 384 bits of the curve.
EcdsaFixture& ecdsaP384Fixture()
{
    static EcdsaFixture fixture("P-384", 48);
    return fixture;
}

// The curve must be the one the fixture's key was made on, since the point is imported as a point
// of that curve. The import happens once, before timing.
void ecdsaVerifyOwn(benchmark::State& state, EcdsaFixture& fixture, std::uint32_t curve)
{
    corelib::ECCDSA key(curve);
    if (!key.ImportPublicKey(arrayOf(fixture.point)))
        state.SkipWithError("the public point did not import");
    const corelib::ByteArray digest = arrayOf(fixture.digest);
    const corelib::ByteArray signature = arrayOf(fixture.signature);
    for (auto _ : state)
    {
        // The signature goes in as the DER bytes OpenSSL produced, so decoding them is part of
        // each timed check. The result is a code compared with kValid, not a truth value.
        if (key.VerifyDer(digest, signature) != corelib::ECCDSA::kValid)
            state.SkipWithError("the signature did not verify");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// As in the RSA version, each pass pays for its own context.
void ecdsaVerifyOpenSsl(benchmark::State& state, EcdsaFixture& fixture)
{
    for (auto _ : state)
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(fixture.key, nullptr);
        EVP_PKEY_verify_init(context);
        if (EVP_PKEY_verify(context, fixture.signature.data(), fixture.signature.size(), fixture.digest.data(),
                            fixture.digest.size()) != 1)
            state.SkipWithError("the signature did not verify");
        EVP_PKEY_CTX_free(context);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_EcdsaP256VerifyOwn(benchmark::State& state)
{
    ecdsaVerifyOwn(state, ecdsaFixture(), corelib::kEcCurveP256);
}

void BM_EcdsaP256VerifyOpenSsl(benchmark::State& state)
{
    ecdsaVerifyOpenSsl(state, ecdsaFixture());
}

// The P-384 constant and the P-384 fixture have to be changed together.
void BM_EcdsaP384VerifyOwn(benchmark::State& state)
{
    ecdsaVerifyOwn(state, ecdsaP384Fixture(), corelib::kEcCurveP384);
}

void BM_EcdsaP384VerifyOpenSsl(benchmark::State& state)
{
    ecdsaVerifyOpenSsl(state, ecdsaP384Fixture());
}

}  // namespace

// All four digest benchmarks take 1 << 20 bytes, 1 MiB, so their rates compare directly.
BENCHMARK(BM_Sha256Own)->Arg(1 << 20);
BENCHMARK(BM_Sha256OpenSsl)->Arg(1 << 20);
BENCHMARK(BM_Sha3_256Own)->Arg(1 << 20);
BENCHMARK(BM_Sha3_256OpenSsl)->Arg(1 << 20);
// Named as HashBench.cpp's table pairs them: the library's rate beside OpenSSL's, with the load average.
BENCHMARK_CAPTURE(rsaVerifyOwn, 2048, 2048u)->Name("CryptoBench/Rsa2048 verify/own");
// The number with the u suffix is the bits argument; the one before it only labels the capture,
// and Name replaces that label in the output.
BENCHMARK_CAPTURE(rsaVerifyOpenSsl, 2048, 2048u)->Name("CryptoBench/Rsa2048 verify/openssl");
BENCHMARK_CAPTURE(rsaVerifyOwn, 4096, 4096u)->Name("CryptoBench/Rsa4096 verify/own");
BENCHMARK_CAPTURE(rsaVerifyOpenSsl, 4096, 4096u)->Name("CryptoBench/Rsa4096 verify/openssl");
// Named as the RSA rows are, so that the table at the end puts each beside OpenSSL's.
BENCHMARK(BM_EcdsaP256VerifyOwn)->Name("CryptoBench/EcdsaP256 verify/own");
BENCHMARK(BM_EcdsaP256VerifyOpenSsl)->Name("CryptoBench/EcdsaP256 verify/openssl");
BENCHMARK(BM_EcdsaP384VerifyOwn)->Name("CryptoBench/EcdsaP384 verify/own");
// Both rows of a pair share everything before the last slash and differ only in own or openssl.
BENCHMARK(BM_EcdsaP384VerifyOpenSsl)->Name("CryptoBench/EcdsaP384 verify/openssl");
