/*
 * Compares the library's digests with ones computed elsewhere: by Python's hashlib, by the openssl
 * command, by OpenSSL's EVP interface, and from fixed vectors. Small adapters hide the different
 * context types behind one shape, message in and lower-case hex out, so that a check is a plain
 * string comparison. Most of them feed the message in several pieces, because the buffering
 * between updates is where a block hash goes wrong most easily. The last test also exchanges the
 * block routines the library uses for the whole process, so it restores them after each
 * combination; the other tests run with whatever choice is in place.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HashOracle.h"
#include "corelib/pki/hash/Md2.h"
#include "corelib/pki/hash/Md5Context.h"
#include "corelib/pki/hash/Sha1BlockRoutines.h"
#include "corelib/pki/hash/Sha1Context.h"
#include "corelib/pki/hash/Sha2.h"
#include "corelib/pki/hash/Sha2BlockRoutines.h"
#include "corelib/pki/hash/Sha3.h"

using corelib_test::hashlibDigests;
using corelib_test::hexOf;
using corelib_test::kOracleLengths;
using corelib_test::oracleMessage;
using corelib_test::runCommand;

namespace
{

using Digest = std::function<std::string(const std::vector<std::uint8_t>&)>;

// Runs init, update and final of one SHA-2 or SHA-3 variant, passed as template arguments so that
// one body serves them all. The final gets the whole 64-byte buffer, more than most variants need,
// and size says how many leading bytes are the digest; a wrong size would put uninitialised bytes
// into the hex text.
template <typename Context, int (*Init)(Context*), int (*Update)(Context*, const void*, std::uint64_t),
          int (*Final)(Context*, std::uint8_t*, std::uint64_t)>
std::string familyDigest(const std::vector<std::uint8_t>& bytes, std::size_t size)
{
    Context context;
    Init(&context);
    // Fed in uneven runs, so that buffered and direct blocks both take part.
    std::size_t at = 0;
    // The runs are 1, 4, 13, 40, 121, 364 and so on, which end at offsets 1, 5, 18, 58, 179. With
    // 64-byte blocks the fifth run finds 58 bytes pending: 6 complete that block, 64 form a whole
    // block straight from the input, and 51 stay behind.
    std::size_t run = 1;
    // An empty message makes no update call at all, so the possibly null data() of an empty vector
    // never reaches the SHA-2 update, which refuses null.
    while (at < bytes.size())
    {
        // The last run is cut to what remains, so the pieces add up to exactly the message.
        const std::size_t take = std::min(run, bytes.size() - at);
        Update(&context, bytes.data() + at, take);
        at += take;
        run = run * 3 + 1;
    }
    // 64 bytes hold the longest digest used here, that of SHA-512 and SHA3-512.
    std::uint8_t out[64];
    EXPECT_EQ(Final(&context, out, sizeof out), 0);
    return hexOf(out, size);
}

// Absorbs the message in one update and then reads 300 bytes of output in several squeezes. There
// is no final call in between: the first squeeze ends the message, and later ones must go on where
// the previous one stopped.
std::string shakeDigest(bool wide, const std::vector<std::uint8_t>& bytes)
{
    corelib::KeccakContext context;
    if (wide)
        corelib::shake256Init(&context);
    else
        corelib::shake128Init(&context);
    corelib::sha3Update(&context, bytes.data(), bytes.size());
    // The output continues across calls of any size.
    std::vector<std::uint8_t> out(300);
    std::size_t at = 0;
    // The pieces end at 1, 11, 33, 200 and 300. The fourth crosses the first output block edge of
    // both variants, at 168 bytes for SHAKE128 and 136 for SHAKE256, and the fifth crosses
    // SHAKE256's second edge at 272.
    for (std::size_t piece : {1, 10, 22, 167, 100})
    {
        // The sizes add up to 300, so this limit takes effect only if the list or the output size
        // is changed.
        piece = std::min(piece, out.size() - at);
        EXPECT_EQ(corelib::shakeSqueeze(&context, out.data() + at, piece), 0);
        at += piece;
    }
    return hexOf(out.data(), out.size());
}

}  // namespace

TEST(HashFunctionsTest, DigestsEqualPythonHashlib)
{
    using namespace corelib;
    // The keys must be spelled as hashlibDigests prints them, with underscores as in sha512_256,
    // since the lookup below is by that text.
    const std::map<std::string, Digest> ours = {
        {"md5",
         [](const std::vector<std::uint8_t>& m) {
             Md5Context context;
             context.init();
             context.update(m.data(), m.size());
             std::uint8_t out[16];
             EXPECT_TRUE(context.finish(out, sizeof out));
             return hexOf(out, 16);
         }},
        {"sha1",
         [](const std::vector<std::uint8_t>& m) {
             Sha1Context context;
             context.init();
             context.update(m.data(), m.size());
             // This finish returns no status and writes to no caller buffer; the 20 bytes are read
             // from the context, so they must be turned into text before the context goes out of
             // scope.
             context.finish();
             return hexOf(context.digest(), 20);
         }},
        {"sha224",
         [](const auto& m) { return familyDigest<Sha256Context, sha224Init, sha256Update, sha224Final>(m, 28); }},
        {"sha256",
         [](const auto& m) { return familyDigest<Sha256Context, sha256Init, sha256Update, sha256Final>(m, 32); }},
        {"sha384",
         [](const auto& m) { return familyDigest<Sha512Context, sha384Init, sha512Update, sha384Final>(m, 48); }},
        {"sha512",
         [](const auto& m) { return familyDigest<Sha512Context, sha512Init, sha512Update, sha512Final>(m, 64); }},
        {"sha512_224",
         [](const auto& m) {
             return familyDigest<Sha512Context, sha512_224Init, sha512Update, sha512_224Final>(m, 28);
         }},
        {"sha512_256",
         [](const auto& m) {
             return familyDigest<Sha512Context, sha512_256Init, sha512Update, sha512_256Final>(m, 32);
         }},
        {"sha3_224",
         [](const auto& m) { return familyDigest<KeccakContext, sha3_224Init, sha3Update, sha3_224Final>(m, 28); }},
        {"sha3_256",
         [](const auto& m) { return familyDigest<KeccakContext, sha3_256Init, sha3Update, sha3_256Final>(m, 32); }},
        {"sha3_384",
         [](const auto& m) { return familyDigest<KeccakContext, sha3_384Init, sha3Update, sha3_384Final>(m, 48); }},
        {"sha3_512",
         [](const auto& m) { return familyDigest<KeccakContext, sha3_512Init, sha3Update, sha3_512Final>(m, 64); }},
        {"shake_128", [](const auto& m) { return shakeDigest(false, m); }},
        {"shake_256", [](const auto& m) { return shakeDigest(true, m); }},
    };
    const std::map<std::string, std::string> expected = hashlibDigests(kOracleLengths);
    // With 14 algorithms and 34 lengths this expects 476 entries. It stops the test when Python
    // did not run or broke off at an algorithm it lacks, instead of letting the loop report each
    // missing digest.
    ASSERT_EQ(expected.size(), ours.size() * kOracleLengths.size());
    for (const std::size_t length : kOracleLengths)
    {
        const std::vector<std::uint8_t> bytes = oracleMessage(length);
        for (const auto& [name, digest] : ours)
        {
            // The key has the form "sha256 55", name and length parted by one space.
            const auto found = expected.find(name + " " + std::to_string(length));
            ASSERT_NE(found, expected.end()) << name << " " << length;
            EXPECT_EQ(digest(bytes), found->second) << name << " over " << length << " bytes";
        }
    }
}

TEST(HashFunctionsTest, OneShotDigestsEqualOpensslDgst)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{{"sha256", 32}, {"sha512-256", 32}})
    {
        // printf '%s' adds no newline, which would otherwise be hashed too. The text stands in
        // single quotes for the shell, so it must not contain one. With -r the digest comes first
        // on the line, followed by a space and the source name.
        std::string output = runCommand("printf '%s' '" + text + "' | openssl dgst -" + name + " -r");
        // Keeps the hex digits before the first space. If the command printed nothing, output
        // stays empty and the comparison below fails.
        output = output.substr(0, output.find(' '));
        std::uint8_t digest[32];
        // Names use openssl's spelling with a dash, and whatever is not "sha256" goes to
        // SHA-512/256; a further entry in the list needs its own branch here.
        const int status = name == "sha256" ? corelib::sha256(text.data(), text.size(), digest, sizeof digest)
                                            : corelib::sha512_256(text.data(), text.size(), digest, sizeof digest);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(hexOf(digest, size), output) << name;
    }
}

TEST(HashFunctionsTest, Md2MatchesTheRfcVectors)
{
    struct Case
    {
        std::string text;
        const char* digest;
    };
    // MD2 works on 16-byte blocks and pads with 1 to 16 bytes. The 62-byte text crosses three
    // block edges, and the 80-byte one fills five blocks exactly, so that its padding is a whole
    // block of its own.
    const Case cases[] = {
        {"", "8350e5a3e24c153df2275c9f80692773"},
        {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "d5976f79d83d3a0dc9806c3c66f3efd8"},
    };
    for (const Case& c : cases)
    {
        corelib::Md2Context context;
        ASSERT_EQ(corelib::md2Init(&context), 0);
        // Byte by byte for the long texts, so that pending bytes cross block edges.
        for (const char ch : c.text)
            corelib::md2Update(&context, &ch, 1);
        std::uint8_t out[16];
        ASSERT_EQ(corelib::md2Final(&context, out, sizeof out), 0);
        EXPECT_EQ(hexOf(out, 16), c.digest) << c.text;
    }
    corelib::Md2Context context;
    corelib::md2Init(&context);
    std::uint8_t small[16];
    // A buffer one byte short of the digest gives status 2, a null context status 1.
    EXPECT_EQ(corelib::md2Final(&context, small, 15), 2);
    EXPECT_EQ(corelib::md2Final(nullptr, small, 16), 1);
}

TEST(HashFunctionsTest, StatusCodesAndContextReuse)
{
    corelib::Sha256Context context;
    corelib::sha256Init(&context);
    // The SHA-2 update refuses a null pointer even for zero bytes, while the SHA-3 update further
    // down accepts that pair and refuses null only when the length is not zero.
    EXPECT_EQ(corelib::sha256Update(&context, nullptr, 0), 1);
    EXPECT_EQ(corelib::sha256Update(&context, "abc", 3), 0);
    std::uint8_t out[64] = {};
    // A copy taken before the refused final shows that status 2 leaves the context as it was,
    // neither padded nor reset, so the caller can try again with a larger buffer.
    const corelib::Sha256Context before = context;
    EXPECT_EQ(corelib::sha256Final(&context, out, 31), 2);
    EXPECT_EQ(std::memcmp(&before, &context, sizeof context), 0);
    EXPECT_EQ(corelib::sha256Final(&context, out, 64), 0);
    // 33 bytes give 66 hex digits, and the two from index 64 on are the 33rd byte. It still holds
    // the zero from the initialiser although the final was told it had 64 bytes.
    EXPECT_EQ(hexOf(out, 33).substr(64), "00");  // exactly 32 bytes written
    // The one-shot form refuses null data of length zero as well, which is why the empty message
    // below is given as the address of a real byte with length 0.
    EXPECT_EQ(corelib::sha256(nullptr, 0, out, 32), 1);

    // SHA-512/256 has its own initial value, not the first half of SHA-512.
    std::uint8_t empty = 0;
    EXPECT_EQ(corelib::sha512_256(&empty, 0, out, 32), 0);
    EXPECT_EQ(hexOf(out, 32), "c672b8d1ef56ed28ab87c3622c5114069bdd3ad7b8f9737498d0c01ecef0967a");

    corelib::KeccakContext keccak;
    corelib::sha3_256Init(&keccak);
    EXPECT_EQ(corelib::sha3Update(&keccak, nullptr, 0), 0);
    EXPECT_EQ(corelib::sha3Update(&keccak, nullptr, 1), 1);
    corelib::sha3Update(&keccak, "first", 5);
    // This digest is not compared; the call only ends the first message so that the reuse below
    // has something to leave behind.
    ASSERT_EQ(corelib::sha3_256Final(&keccak, out, 32), 0);
    // After a final the context hashes the next message from an empty state.
    corelib::sha3Update(&keccak, "abc", 3);
    ASSERT_EQ(corelib::sha3_256Final(&keccak, out, 32), 0);
    EXPECT_EQ(hexOf(out, 32), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");

    // Initialising the context again turns it from SHA3-256 to SHAKE128, with its own output rate
    // and padding.
    corelib::shake128Init(&keccak);
    // Asking for no output is an error with status 2, and a null output pointer gives 1.
    EXPECT_EQ(corelib::shakeSqueeze(&keccak, out, 0), 2);
    EXPECT_EQ(corelib::shakeSqueeze(&keccak, nullptr, 4), 1);
}

namespace
{

// One of the library's digests fed in pieces: the message is cut at each position in cuts (ascending).
using PiecewiseDigest = std::function<std::string(const std::vector<std::uint8_t>&, const std::vector<std::size_t>&)>;

// Hands feed the stretches between the cuts and then the rest, cuts.size() + 1 calls in all. For
// 300 bytes and cuts at 64 and 128 the pieces are 64, 64 and 172 long. Cuts must ascend and stay
// within the message, because cut - at is unsigned and would wrap to a huge length. A cut at 0 or
// at the end yields an empty piece.
template <typename Feed>
void feedPieces(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& cuts, Feed feed)
{
    std::size_t at = 0;
    for (const std::size_t cut : cuts)
    {
        feed(bytes.data() + at, cut - at);
        at = cut;
    }
    feed(bytes.data() + at, bytes.size() - at);
}

// Like familyDigest, but with the caller's cuts and with the digest size as a template argument.
// That leaves a function with exactly the signature of PiecewiseDigest, so each instance can go
// into the algorithm list without a lambda around it.
template <typename Context, int (*Init)(Context*), int (*Update)(Context*, const void*, std::uint64_t),
          int (*Final)(Context*, std::uint8_t*, std::uint64_t), std::size_t Size>
std::string piecewiseFamily(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& cuts)
{
    Context context;
    Init(&context);
    // A piece may be empty; the SHA-2 update refuses only a null pointer.
    static const std::uint8_t none = 0;
    feedPieces(bytes, cuts, [&](const std::uint8_t* data, std::size_t length) {
        // The data of an empty vector may be null, so an empty piece points at a static byte
        // instead, which is never read.
        Update(&context, length == 0 ? &none : data, length);
    });
    std::uint8_t out[64];
    EXPECT_EQ(Final(&context, out, sizeof out), 0);
    return hexOf(out, Size);
}

template <int (*Init)(corelib::KeccakContext*)>
std::string piecewiseShake(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& cuts)
{
    corelib::KeccakContext context;
    Init(&context);
    feedPieces(bytes, cuts,
               [&](const std::uint8_t* data, std::size_t length) { corelib::sha3Update(&context, data, length); });
    std::vector<std::uint8_t> out(300);
    EXPECT_EQ(corelib::shakeSqueeze(&context, out.data(), out.size()), 0);
    return hexOf(out.data(), out.size());
}

// Computes the reference digest with OpenSSL. Each step runs only if those before it succeeded,
// and both objects are freed on every path, which OpenSSL allows for null too. A failure, such as
// an algorithm the loaded providers do not offer, is reported under the algorithm's name.
std::string opensslDigest(const char* name, const std::vector<std::uint8_t>& bytes)
{
    EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::vector<std::uint8_t> out(300);
    unsigned int size = 0;
    bool done = md != nullptr && context != nullptr && EVP_DigestInit_ex2(context, md, nullptr) == 1 &&
                EVP_DigestUpdate(context, bytes.data(), bytes.size()) == 1;
    // Extendable-output functions have no natural digest length, so SHAKE is asked for the full
    // 300 bytes, the same amount piecewiseShake takes. The other algorithms report their own size.
    if (done && (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF) != 0)
    {
        done = EVP_DigestFinalXOF(context, out.data(), out.size()) == 1;
        size = static_cast<unsigned int>(out.size());
    }
    else if (done)
        done = EVP_DigestFinal_ex(context, out.data(), &size) == 1;
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    EXPECT_TRUE(done) << name;
    return hexOf(out.data(), size);
}

// Pairs the name EVP_MD_fetch knows an algorithm by with the library's way of computing it.
struct Algorithm
{
    const char* opensslName;
    PiecewiseDigest ours;
};

const std::vector<Algorithm>& algorithmsBesideOpenssl()
{
    using namespace corelib;
    // Built on first use and then shared by all routine choices. The entries hold no context or
    // block routine, so each call makes a new context and uses the routines in place at that
    // moment.
    static const std::vector<Algorithm> list = {
        {"MD5",
         [](const std::vector<std::uint8_t>& m, const std::vector<std::size_t>& cuts) {
             Md5Context context;
             context.init();
             feedPieces(m, cuts, [&](const std::uint8_t* data, std::size_t length) { context.update(data, length); });
             std::uint8_t out[16];
             EXPECT_TRUE(context.finish(out, sizeof out));
             return hexOf(out, 16);
         }},
        {"SHA1",
         [](const std::vector<std::uint8_t>& m, const std::vector<std::size_t>& cuts) {
             Sha1Context context;
             context.init();
             feedPieces(m, cuts, [&](const std::uint8_t* data, std::size_t length) { context.update(data, length); });
             context.finish();
             return hexOf(context.digest(), 20);
         }},
        {"SHA224", piecewiseFamily<Sha256Context, sha224Init, sha256Update, sha224Final, 28>},
        {"SHA256", piecewiseFamily<Sha256Context, sha256Init, sha256Update, sha256Final, 32>},
        {"SHA384", piecewiseFamily<Sha512Context, sha384Init, sha512Update, sha384Final, 48>},
        {"SHA512", piecewiseFamily<Sha512Context, sha512Init, sha512Update, sha512Final, 64>},
        {"SHA512-224", piecewiseFamily<Sha512Context, sha512_224Init, sha512Update, sha512_224Final, 28>},
        {"SHA512-256", piecewiseFamily<Sha512Context, sha512_256Init, sha512Update, sha512_256Final, 32>},
        {"SHA3-224", piecewiseFamily<KeccakContext, sha3_224Init, sha3Update, sha3_224Final, 28>},
        {"SHA3-256", piecewiseFamily<KeccakContext, sha3_256Init, sha3Update, sha3_256Final, 32>},
        {"SHA3-384", piecewiseFamily<KeccakContext, sha3_384Init, sha3Update, sha3_384Final, 48>},
        {"SHA3-512", piecewiseFamily<KeccakContext, sha3_512Init, sha3Update, sha3_512Final, 64>},
        {"SHAKE128", piecewiseShake<shake128Init>},
        {"SHAKE256", piecewiseShake<shake256Init>},
    };
    return list;
}

// The block routines of the three families that this processor runs, one combination at a time: the first
// is the portable one of each family, the later ones put each accelerated routine in place.
struct RoutineChoice
{
    std::string name;
    corelib::Sha1BlockRoutine sha1;
    corelib::Sha256BlockRoutine sha256;
    corelib::Sha512BlockRoutine sha512;
};

std::vector<RoutineChoice> routineChoices()
{
    using namespace corelib;
    std::vector<RoutineChoice> choices = {
        {"portable", &sha1BlocksPortable, &sha256BlocksPortable, &sha512BlocksPortable}};
    // The processor must have the instructions, or the first block would end the process with an
    // illegal instruction, and the routine pointers must not be null. This combination has no
    // SHA-512 routine of its own and keeps the portable one.
    if (cpuSupportsShaExtensions() && sha1BlocksShaExtensions != nullptr && sha256BlocksShaExtensions != nullptr)
        choices.push_back(
            {"SHA extensions", sha1BlocksShaExtensions, sha256BlocksShaExtensions, &sha512BlocksPortable});
    // Here SHA-1 is the family that stays portable. On a processor with neither feature set only
    // the first combination is left, and the test covers just that.
    if (cpuSupportsAvx2Bmi2() && sha256BlocksAvx2Bmi2 != nullptr && sha512BlocksAvx2Bmi2 != nullptr)
        choices.push_back({"AVX2/BMI2", &sha1BlocksPortable, sha256BlocksAvx2Bmi2, sha512BlocksAvx2Bmi2});
    return choices;
}

// Puts the process's own choice back however the test ends.
class RoutinesInPlace
{
public:
    // Each exchange installs the new routine and returns the one it replaced, so the members hold
    // exactly what the destructor has to put back.
    explicit RoutinesInPlace(const RoutineChoice& choice)
        : m_sha1(corelib::exchangeSha1BlockRoutine(choice.sha1)),
          m_sha256(corelib::exchangeSha256BlockRoutine(choice.sha256)),
          m_sha512(corelib::exchangeSha512BlockRoutine(choice.sha512))
    {
    }
    ~RoutinesInPlace()
    {
        corelib::exchangeSha1BlockRoutine(m_sha1);
        corelib::exchangeSha256BlockRoutine(m_sha256);
        corelib::exchangeSha512BlockRoutine(m_sha512);
    }
    // A copy would restore the routines a second time, possibly in the middle of another choice.
    RoutinesInPlace(const RoutinesInPlace&) = delete;
    RoutinesInPlace& operator=(const RoutinesInPlace&) = delete;

private:
    corelib::Sha1BlockRoutine m_sha1;
    corelib::Sha256BlockRoutine m_sha256;
    corelib::Sha512BlockRoutine m_sha512;
};

}  // namespace

// Each digest through each block routine equals OpenSSL's: every length from 0 to 300 bytes in one piece, a
// few long messages, and a few lengths cut in two at every position and in three across the block edges, so
// that the buffered bytes and the whole blocks taken straight from the input meet at every offset.
TEST(HashFunctionsTest, EveryRoutineDigestsAsOpensslAtEveryLengthAndCut)
{
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    // The sums leave a remainder on purpose: 65536 + 17 is 1024 blocks of 64 bytes and 17 more, so
    // long runs of whole blocks are followed by a partial one.
    for (const std::size_t length : {1000, 4099, 65536 + 17, (1 << 20) + 5})
        lengths.push_back(length);
    // 129 is one byte more than two 64-byte blocks or one 128-byte block; 300 spans several blocks
    // of either size.
    const std::size_t cutLengths[] = {129, 300};

    for (const RoutineChoice& choice : routineChoices())
    {
        // The object needs a name: a temporary would put the old routines back at the end of this
        // statement. It lives until the end of the loop body, so each choice starts from the
        // process's own routines.
        const RoutinesInPlace inPlace(choice);
        for (const Algorithm& algorithm : algorithmsBesideOpenssl())
        {
            for (const std::size_t length : lengths)
            {
                const std::vector<std::uint8_t> bytes = oracleMessage(length);
                // An empty cut list feeds the message in one piece.
                EXPECT_EQ(algorithm.ours(bytes, {}), opensslDigest(algorithm.opensslName, bytes))
                    << algorithm.opensslName << " (" << choice.name << ") over " << length << " bytes";
            }
            for (const std::size_t length : cutLengths)
            {
                const std::vector<std::uint8_t> bytes = oracleMessage(length);
                // One reference serves all cuts, since the digest must not depend on how the
                // message was divided.
                const std::string expected = opensslDigest(algorithm.opensslName, bytes);
                // Both ends are included, so the first or the last piece is empty once each.
                for (std::size_t cut = 0; cut <= length; ++cut)
                {
                    EXPECT_EQ(algorithm.ours(bytes, {cut}), expected) << algorithm.opensslName << " (" << choice.name
                                                                      << ") over " << length << " bytes cut at " << cut;
                    // The middle piece is 64 to 70 bytes long, so its end moves against the block
                    // edges as well: cut 10 gives 10 + 64 + 3 = 77. Near the end it is clipped,
                    // for 129 bytes and cut 100 from 166 to 129, which keeps the cuts ascending
                    // and within the message.
                    const std::size_t second = std::min(length, cut + 64 + cut % 7);
                    EXPECT_EQ(algorithm.ours(bytes, {cut, second}), expected)
                        << algorithm.opensslName << " (" << choice.name << ") over " << length << " bytes cut at "
                        << cut << " and " << second;
                }
            }
        }
    }
}
