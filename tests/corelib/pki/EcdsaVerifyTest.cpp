/*
 * Checks ECCDSA's signature verification on P-256, P-384 and P-521 against OpenSSL, which makes
 * the keys and signatures and serves as the reference verdict. The fixture runs the openssl
 * command line once per suite and leaves its output in one shared temporary folder; the fixture's
 * tests read those files back, take the signatures apart and rebuild them with the small DER
 * helpers, altered in one chosen way. A second group of tests works inside the process through
 * libcrypto, with random keys and with one key constructed for a rare arithmetic case. In both
 * groups a public point must be imported before a signature is verified, and a refused import
 * sticks to its object, so the helpers build a fresh ECCDSA for each check.
 */
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HashOracle.h"
#include "corelib/pki/ecc/ECCDSA.h"
#include "support/TempDir.h"

using corelib::ByteArray;
using corelib::ECCDSA;

namespace
{

using Bytes = std::vector<unsigned char>;

// One curve as both sides know it: opensslName goes into command lines and file names, curve goes
// to the ECCDSA constructor. coordinateLength is in bytes, rounded up, so 521 bits take 66.
struct CurveCase
{
    const char* opensslName;
    std::uint32_t curve;
    std::size_t coordinateLength;
};

// The order matters: tests pick P-256, P-384 and P-521 by index 0, 1 and 2.
constexpr CurveCase kCurveCases[] = {
    {"prime256v1", 1, 32},
    {"secp384r1", 2, 48},
    {"secp521r1", 3, 66},
};

// Each string serves twice, as the openssl dgst option and as the name of the file holding that
// digest of the message.
constexpr const char* kDigests[] = {"sha256", "sha384", "sha512"};

// A file that cannot be opened gives an empty result, not an error, so a missing file shows up
// later as a wrong size or a failed verification.
Bytes ecReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ByteArray ecArrayOf(const Bytes& bytes)
{
    ByteArray array;
    // Empty input returns the default-constructed array without a call to Assign; this is the form
    // in which the empty digest, signature and key cases reach ECCDSA.
    if (bytes.empty())
        return array;
    EXPECT_TRUE(array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()));
    return array;
}

// The command passes through the shell, which is what makes the redirection work; callers put
// paths in single quotes so that blanks in them survive. Only exit status 0 counts as success, so
// a refused signature and a command that could not run both give false.
bool ecQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Shortest DER length form, for lengths up to 65535. 70 becomes 46, 136 becomes 81 88, and 300
// becomes 82 01 2C; the first octet of the longer forms is 0x80 plus the number of length octets
// after it.
Bytes ecDerLength(std::size_t length)
{
    if (length < 0x80)
        return {static_cast<unsigned char>(length)};
    if (length < 0x100)
        return {0x81, static_cast<unsigned char>(length)};
    return {0x82, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
}

Bytes ecDerElement(unsigned char tag, const Bytes& value)
{
    Bytes out{tag};
    const Bytes length = ecDerLength(value.size());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Values are taken as raw content octets and get no sign octet or trimming here, which lets tests
// write integers that are empty, negative or padded. The sequence length is computed from what was
// written, so the outer layer stays consistent.
Bytes ecDerSequence(const std::vector<Bytes>& integers)
{
    Bytes content;
    for (const Bytes& value : integers)
    {
        const Bytes element = ecDerElement(0x02, value);
        content.insert(content.end(), element.begin(), element.end());
    }
    return ecDerElement(0x30, content);
}

// The element with its length in two octets where one would do.
Bytes ecDerElementLongForm(unsigned char tag, const Bytes& value)
{
    Bytes out{tag};
    // 0x82 announces two length octets, the first of them zero: a 32-byte value starts 02 82 00 20
    // where DER demands 02 20.
    if (value.size() < 0x100)
        out.insert(out.end(), {0x82, 0x00, static_cast<unsigned char>(value.size())});
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes ecConcat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// r and s of a DER signature openssl wrote: a sequence of two integers, definite lengths.
std::vector<Bytes> ecIntegersOf(const Bytes& der)
{
    // Starts behind the sequence tag, which is not looked at.
    std::size_t at = 1;
    auto readLength = [&der, &at]() {
        std::size_t length = der.at(at++);
        // With the top bit set, the low seven bits count the length octets that follow, most
        // significant first: 81 88 gives count 1 and length 136. Without it the octet is the
        // length itself.
        if (length & 0x80)
        {
            const std::size_t count = length & 0x7F;
            length = 0;
            for (std::size_t i = 0; i < count; ++i)
                length = (length << 8) | der.at(at++);
        }
        return length;
    };
    // The value is not needed, but the call moves the position past the sequence length, which
    // takes one octet for P-256 and normally two for P-521.
    readLength();
    std::vector<Bytes> integers;
    for (int i = 0; i < 2; ++i)
    {
        ++at;  // tag
        const std::size_t length = readLength();
        // The content is copied as it stands, sign octet included: a P-256 r with its top bit set
        // comes out as 33 bytes starting with 00. Tests that rebuild the sequence depend on this
        // to get the same bytes back.
        integers.emplace_back(der.begin() + static_cast<std::ptrdiff_t>(at),
                              der.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return integers;
}

// Keys made by openssl for each curve, and signatures over one message with each digest, made both by
// openssl dgst (which hashes) and by openssl pkeyutl (which signs the digest given).
class EcdsaVerifyTest : public ::testing::Test
{
protected:
    // Order matters: the message must exist before it is hashed, and the digest files before
    // pkeyutl signs them. A failed assertion leaves this function at once, so the files of later
    // steps are then absent.
    static void SetUpTestSuite()
    {
        s_folder = new vqtest::TempDir("vq-ecdsa-verify");
        // The stream is a temporary, destroyed at the end of the statement, so the message is
        // flushed and closed before openssl reads it.
        std::ofstream(s_folder->path() / "message") << "a signed driver catalogue";
        for (const char* digest : kDigests)
            ASSERT_TRUE(ecQuietly("openssl dgst -" + std::string(digest) + " -binary -out '" + file(digest) + "' '" +
                                  file("message") + "'"));
        for (const CurveCase& c : kCurveCases)
        {
            const std::string key = file(std::string("key-") + c.opensslName);
            ASSERT_TRUE(ecQuietly("openssl ecparam -name " + std::string(c.opensslName) + " -genkey -noout -out '" +
                                  key + "'"));
            ASSERT_TRUE(ecQuietly("openssl ec -in '" + key + "' -pubout -outform DER -out '" + key + ".pub'"));
            for (const char* digest : kDigests)
            {
                const std::string base = key + "-" + digest;
                ASSERT_TRUE(ecQuietly("openssl dgst -" + std::string(digest) + " -sign '" + key + "' -out '" + base +
                                      ".dgst' '" + file("message") + "'"));
                // pkeyutl gets the stored digest and signs it without hashing again, so this
                // signature and the dgst one cover the same value and must verify against the same
                // digest file.
                ASSERT_TRUE(ecQuietly("openssl pkeyutl -sign -inkey '" + key + "' -in '" + file(digest) + "' -out '" +
                                      base + ".pkeyutl'"));
            }
        }
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::string file(const std::string& name) { return (s_folder->path() / name).string(); }

    // The uncompressed point ends the SubjectPublicKeyInfo openssl writes.
    static Bytes publicPoint(const CurveCase& c)
    {
        const Bytes info = ecReadBytes(file(std::string("key-") + c.opensslName) + ".pub");
        // One prefix byte and two coordinates, 65 bytes for P-256, counted back from the end so
        // that the header need not be parsed. The file must hold at least that many bytes.
        const std::size_t length = 2 * c.coordinateLength + 1;
        return Bytes(info.end() - static_cast<std::ptrdiff_t>(length), info.end());
    }

    // tool is the file extension written by the setup, "dgst" or "pkeyutl".
    static Bytes signature(const CurveCase& c, const char* digest, const char* tool)
    {
        return ecReadBytes(file(std::string("key-") + c.opensslName) + "-" + digest + "." + tool);
    }

    static Bytes digestOf(const char* digest) { return ecReadBytes(file(digest)); }

    // openssl's verdict on a signature over a digest: its ECDSA_verify takes strict DER only.
    static bool opensslVerifies(const CurveCase& c, const Bytes& digest, const Bytes& signature)
    {
        // Both files are overwritten by each call, and writeAll closes them before the command
        // starts. Calls must therefore not overlap within one folder.
        writeAll(file("judged-digest"), digest);
        writeAll(file("judged-signature"), signature);
        return ecQuietly("openssl pkeyutl -verify -pubin -keyform DER -inkey '" +
                         file(std::string("key-") + c.opensslName) + ".pub' -in '" + file("judged-digest") +
                         "' -sigfile '" + file("judged-signature") + "'");
    }

    static void writeAll(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Returns -1 when the point is refused at import, apart from the statuses of VerifyDer, so a
    // test can tell a refused key from a refused signature.
    static int verify(const CurveCase& c, const Bytes& point, const Bytes& digest, const Bytes& signature)
    {
        ECCDSA key(c.curve);
        if (!key.ImportPublicKey(ecArrayOf(point)))
            return -1;
        return key.VerifyDer(ecArrayOf(digest), ecArrayOf(signature));
    }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite, and used by
    // each path helper in between.
    static vqtest::TempDir* s_folder;
};

vqtest::TempDir* EcdsaVerifyTest::s_folder = nullptr;

TEST_F(EcdsaVerifyTest, OpensslSignaturesVerifyOnEveryCurveWithEveryDigest)
{
    for (const CurveCase& c : kCurveCases)
    {
        const Bytes point = publicPoint(c);
        // Guards the slice taken from the end of the key file before it is used as a point.
        ASSERT_EQ(point.size(), 2 * c.coordinateLength + 1);
        for (const char* digest : kDigests)
        {
            for (const char* tool : {"dgst", "pkeyutl"})
            {
                const Bytes digestBytes = digestOf(digest);
                ByteArray digestArray = ecArrayOf(digestBytes);
                ECCDSA key(c.curve);
                ASSERT_TRUE(key.ImportPublicKey(ecArrayOf(point)));
                EXPECT_EQ(key.VerifyDer(digestArray, ecArrayOf(signature(c, digest, tool))), ECCDSA::kValid)
                    << c.opensslName << " " << digest << " " << tool;
                // A digest longer than the curve's coordinate is cut, not consumed.
                EXPECT_TRUE(digestArray.EqualsBytes(static_cast<std::int64_t>(digestBytes.size()), digestBytes.data()));
            }
        }
    }
}

TEST_F(EcdsaVerifyTest, OneFlippedBitInDigestSignatureOrKeyFails)
{
    for (const CurveCase& c : kCurveCases)
    {
        const Bytes point = publicPoint(c);
        for (const char* digest : kDigests)
        {
            const Bytes digestBytes = digestOf(digest);
            const Bytes sig = signature(c, digest, "dgst");
            const std::vector<Bytes> rs = ecIntegersOf(sig);
            // Bits the curve reads: in the digest's leading bytes only, as a longer digest is cut.
            const std::size_t used = std::min(digestBytes.size(), c.coordinateLength);
            // First, a middle and last bit of the part that counts. With 32 bytes used these are
            // bits 0, 131 and 255, and bit 131 is mask 0x10 in byte 16. SHA-512 on P-521 uses 64
            // bytes, giving 0, 259 and 511.
            for (const std::size_t bit : {std::size_t{0}, 8 * used / 2 + 3, 8 * used - 1})
            {
                Bytes flipped = digestBytes;
                flipped[bit / 8] ^= static_cast<unsigned char>(0x80 >> (bit % 8));
                EXPECT_EQ(verify(c, point, flipped, sig), ECCDSA::kInvalid) << c.opensslName << " digest bit " << bit;
            }
            for (int which = 0; which < 2; ++which)
            {
                std::vector<Bytes> changed = rs;
                // Flipping the lowest bit moves the integer by one and leaves its length and
                // leading octet alone. The encoding stays strict, so the expected status is
                // kInvalid and not kMalformed.
                changed[which].back() ^= 0x01;
                EXPECT_EQ(verify(c, point, digestBytes, ecDerSequence(changed)), ECCDSA::kInvalid)
                    << c.opensslName << " " << digest << (which == 0 ? " r" : " s");
            }
            // Byte 0 is the point's prefix, so these are the first byte of x, the last byte of x
            // and the last byte of y: 1, 32 and 64 for P-256.
            for (const std::size_t at : {std::size_t{1}, c.coordinateLength, 2 * c.coordinateLength})
            {
                Bytes changedKey = point;
                changedKey[at] ^= 0x01;
                const int status = verify(c, changedKey, digestBytes, sig);
                // The altered point may be turned down at import (-1) or fail in verification; the
                // test accepts either, as long as nothing verifies.
                EXPECT_TRUE(status == ECCDSA::kInvalid || status == -1) << c.opensslName << " key byte " << at;
            }
        }
    }
}

TEST_F(EcdsaVerifyTest, DigestsAreCutToTheCoordinateLength)
{
    const CurveCase& p256 = kCurveCases[0];
    const CurveCase& p384 = kCurveCases[1];
    // A SHA-384 digest with a P-256 key uses its first 32 bytes: the tail does not matter.
    Bytes digest = digestOf("sha384");
    const Bytes sig = signature(p256, "sha384", "dgst");
    // This is byte 47, beyond the 32 bytes that P-256 reads, so the signature must still verify.
    digest.back() ^= 0xFF;
    EXPECT_EQ(verify(p256, publicPoint(p256), digest, sig), ECCDSA::kValid);
    // A SHA-256 digest with a P-384 key uses all 32 bytes.
    Bytes short256 = digestOf("sha256");
    EXPECT_EQ(verify(p384, publicPoint(p384), short256, signature(p384, "sha256", "dgst")), ECCDSA::kValid);
    // Here the last byte is byte 31 of a digest shorter than the 48-byte coordinate, so it does
    // count and the same kind of change must fail.
    short256.back() ^= 0x01;
    EXPECT_EQ(verify(p384, publicPoint(p384), short256, signature(p384, "sha256", "dgst")), ECCDSA::kInvalid);
    // An empty digest has its own status, distinct from a signature that does not match.
    EXPECT_EQ(verify(p384, publicPoint(p384), Bytes{}, signature(p384, "sha256", "dgst")), ECCDSA::kResourceFailure);
}

// These inputs must be told apart from well-formed signatures that merely fail: the expected
// status is kMalformed throughout. The key is a good one, so a -1 from verify would also fail the
// comparison.
TEST_F(EcdsaVerifyTest, MalformedSignaturesAreRefused)
{
    for (const CurveCase& c : kCurveCases)
    {
        const Bytes point = publicPoint(c);
        const Bytes digest = digestOf("sha256");
        const Bytes sig = signature(c, "sha256", "dgst");
        const std::vector<Bytes> rs = ecIntegersOf(sig);
        ECCDSA curve(c.curve);
        const std::size_t length = c.coordinateLength;
        Bytes n(length);
        const std::uint64_t* limbs = curve.GetParameters().n.GetLimbs();
        // The limbs are 64-bit words, least significant first, while DER wants the most
        // significant byte first. Byte i = 9 comes from bits 8 to 15 of limb 1 and lands ten
        // places from the end of n.
        for (std::size_t i = 0; i < length; ++i)
            n[length - 1 - i] = static_cast<unsigned char>(limbs[i / 8] >> (8 * (i % 8)));
        Bytes nPlusOne = n;
        nPlusOne.back() += 1;  // n is odd: no carry
        // One byte more than width 64-bit limbs can hold. Filled with 0x01, it has no leading zero
        // and no sign bit, so its size is what sets it apart.
        Bytes oversized(8 * curve.GetParameters().width + 1, 0x01);
        Bytes truncated(sig.begin(), sig.end() - 1);
        Bytes overlong = sig;
        // The next four octets are then taken as the length. A P-256 signature starting 30 46 02
        // 21 00 would claim 0x022100xx bytes, over 35 million, far past its end.
        overlong[1] = 0x84;  // a four-byte length where one byte follows
        struct MalformedCase
        {
            const char* name;
            Bytes bytes;
            int status;
        };
        const std::vector<MalformedCase> cases = {
            {"r zero", ecDerSequence({{0x00}, rs[1]}), ECCDSA::kMalformed},
            {"s zero", ecDerSequence({rs[0], {0x00}}), ECCDSA::kMalformed},
            {"r equal to n", ecDerSequence({n, rs[1]}), ECCDSA::kMalformed},
            {"s equal to n", ecDerSequence({rs[0], n}), ECCDSA::kMalformed},
            {"s above n", ecDerSequence({rs[0], nPlusOne}), ECCDSA::kMalformed},
            {"r wider than any number of the curve", ecDerSequence({oversized, rs[1]}), ECCDSA::kMalformed},
            {"empty r", ecDerSequence({{}, rs[1]}), ECCDSA::kMalformed},
            {"three integers", ecDerSequence({rs[0], rs[1], {0x01}}), ECCDSA::kMalformed},
            {"one integer", ecDerSequence({rs[0]}), ECCDSA::kMalformed},
            {"truncated", truncated, ECCDSA::kMalformed},
            {"overlong length", overlong, ECCDSA::kMalformed},
            {"empty", {}, ECCDSA::kMalformed},
            {"not DER", {0xFF, 0xFF, 0xFF}, ECCDSA::kMalformed},
        };
        for (const MalformedCase& entry : cases)
            EXPECT_EQ(verify(c, point, digest, entry.bytes), entry.status) << c.opensslName << " " << entry.name;
    }
}

// Each signature has one byte form: openssl's ECDSA_verify is the judge of every variant, and only strict DER
// passes.
TEST_F(EcdsaVerifyTest, OnlyStrictDerSignaturesVerifyAsWithOpenssl)
{
    for (const CurveCase& c : kCurveCases)
    {
        const Bytes point = publicPoint(c);
        const Bytes digest = digestOf("sha256");
        const Bytes sig = signature(c, "sha256", "dgst");
        const std::vector<Bytes> rs = ecIntegersOf(sig);
        const Bytes r = ecDerElement(0x02, rs[0]);
        const Bytes s = ecDerElement(0x02, rs[1]);
        // Shows that the helpers reproduce openssl's own bytes from r and s. Without this, a
        // variant below could be refused for a flaw in the helpers and not for the change it is
        // named after.
        ASSERT_EQ(ecDerElement(0x30, ecConcat({r, s})), sig);
        // With its sign octet gone if it had one, or an octet of ones before it: negative either way.
        Bytes negativeR = rs[0];
        // 00 9A.. becomes 9A.., whose top bit now reads as a sign, and 5C.. becomes FF 5C... In
        // the second case these are the same bytes as minusOneR.
        if (negativeR[0] == 0x00)
            negativeR.erase(negativeR.begin());
        else
            negativeR.insert(negativeR.begin(), 0xFF);
        Bytes minusOneR = rs[0];
        minusOneR.insert(minusOneR.begin(), 0xFF);
        const Bytes content = ecConcat({r, s});
        // One length octet more than needed: 70 content bytes give 30 81 46 where DER has 30 46,
        // and the 136 usual for P-521 give 30 82 00 88 where DER has 30 81 88. The single low
        // octet is enough because two integers of these curves stay below 256 bytes.
        const Bytes shortLength = content.size() < 0x80
                                      ? Bytes{0x30, 0x81, static_cast<unsigned char>(content.size())}
                                      : Bytes{0x30, 0x82, 0x00, static_cast<unsigned char>(content.size())};
        struct Case
        {
            const char* name;
            Bytes signature;
            bool valid;
        };
        // Each entry departs from the first in one respect. The swapped pair is still strict DER
        // and fails on the arithmetic alone; the others after the first break the encoding.
        const std::vector<Case> cases = {
            {"as openssl wrote it", sig, true},
            {"a byte after the sequence", ecConcat({sig, {0x00}}), false},
            {"a byte in the sequence after s", ecDerElement(0x30, ecConcat({r, s, {0x00}})), false},
            {"an integer in the sequence after s", ecDerSequence({rs[0], rs[1], {0x01}}), false},
            {"SET tag for the sequence", ecDerElement(0x31, content), false},
            {"constructed tag of another class", ecDerElement(0xA0, content), false},
            {"OCTET STRING tag for r", ecDerElement(0x30, ecConcat({ecDerElement(0x04, rs[0]), s})), false},
            {"ENUMERATED tag for s", ecDerElement(0x30, ecConcat({r, ecDerElement(0x0A, rs[1])})), false},
            {"superfluous zero before r", ecDerSequence({ecConcat({{0x00}, rs[0]}), rs[1]}), false},
            {"superfluous zero before s", ecDerSequence({rs[0], ecConcat({{0x00}, rs[1]})}), false},
            {"negative r", ecDerSequence({negativeR, rs[1]}), false},
            {"leading ones before r", ecDerSequence({minusOneR, rs[1]}), false},
            {"sequence length in a longer form", ecConcat({shortLength, content}), false},
            {"r length in a longer form", ecDerElement(0x30, ecConcat({ecDerElementLongForm(0x02, rs[0]), s})), false},
            {"indefinite sequence length", ecConcat({{0x30, 0x80}, content, {0x00, 0x00}}), false},
            {"empty r", ecDerSequence({{}, rs[1]}), false},
            {"r and s swapped", ecDerSequence({rs[1], rs[0]}), false},
        };
        for (const Case& entry : cases)
        {
            SCOPED_TRACE(std::string(c.opensslName) + ": " + entry.name);
            const bool openssl = opensslVerifies(c, digest, entry.signature);
            // Holds openssl to the table first. Since opensslVerifies also gives false when the
            // command cannot run, the one valid entry per curve shows that the command works.
            EXPECT_EQ(openssl, entry.valid);
            // Compares acceptance only, because openssl's exit status does not say whether a
            // signature was malformed or merely wrong.
            EXPECT_EQ(verify(c, point, digest, entry.signature) == ECCDSA::kValid, openssl);
        }
    }
}

TEST_F(EcdsaVerifyTest, OnlyUncompressedPointsWithCoordinatesInRangeImport)
{
    const CurveCase& p256 = kCurveCases[0];
    const Bytes point = publicPoint(p256);
    const Bytes digest = digestOf("sha256");
    const Bytes sig = signature(p256, "sha256", "dgst");
    // The same point compressed is refused, and the object then answers 4 to everything.
    Bytes compressed(point.begin(), point.begin() + 33);
    // A compressed point is x alone behind a prefix that carries the parity of y: 02 for even, 03
    // for odd. The last bit of the full point is that parity.
    compressed[0] = (point.back() & 1) != 0 ? 0x03 : 0x02;
    ECCDSA key(p256.curve);
    EXPECT_FALSE(key.ImportPublicKey(ecArrayOf(compressed)));
    EXPECT_FALSE(key.IsReady());
    EXPECT_EQ(key.VerifyDer(ecArrayOf(digest), ecArrayOf(sig)), ECCDSA::kInvalid);
    // The same good point imports into a fresh object elsewhere in these tests; here the earlier
    // refusal decides. Code that wants to try another key needs a new ECCDSA.
    EXPECT_FALSE(key.ImportPublicKey(ecArrayOf(point)));  // refused for good
    EXPECT_EQ(key.VerifyDer(ecArrayOf(digest), ecArrayOf(sig)), ECCDSA::kInvalid);

    Bytes p(32);
    ECCDSA reference(p256.curve);
    const std::uint64_t* limbs = reference.GetParameters().p.GetLimbs();
    // Same limb order as for n above: least significant word first in memory, most significant
    // byte first in p.
    for (std::size_t i = 0; i < 32; ++i)
        p[31 - i] = static_cast<unsigned char>(limbs[i / 8] >> (8 * (i % 8)));
    // In a P-256 point, byte 0 is the prefix, bytes 1 to 32 are x and bytes 33 to 64 are y, which
    // explains the offsets used here. Each lambda alters its own copy, so point stays good for the
    // next entry.
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"x zero",
         [&] {
             Bytes b = point;
             std::fill(b.begin() + 1, b.begin() + 33, 0);
             return b;
         }()},
        {"y equal to p",
         [&] {
             Bytes b = point;
             std::copy(p.begin(), p.end(), b.begin() + 33);
             return b;
         }()},
        {"hybrid prefix",
         [&] {
             Bytes b = point;
             b[0] = 0x06;
             return b;
         }()},
        {"one byte short", Bytes(point.begin(), point.end() - 1)},
        {"one byte long",
         [&] {
             Bytes b = point;
             b.push_back(0);
             return b;
         }()},
        {"infinity", {0x00}},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : refused)
    {
        // A new object for each encoding, since after one refusal a shared object would refuse the
        // rest whatever they held.
        ECCDSA candidate(p256.curve);
        EXPECT_FALSE(candidate.ImportPublicKey(ecArrayOf(bytes))) << name;
    }
    // A P-521 key is 133 bytes.
    ECCDSA p521(3);
    EXPECT_TRUE(p521.ImportPublicKey(ecArrayOf(publicPoint(kCurveCases[2]))));
    EXPECT_EQ(publicPoint(kCurveCases[2]).size(), 133u);
    // No curve: nothing verifies.
    for (const std::uint32_t curve : {0u, 4u})
    {
        ECCDSA none(curve);
        EXPECT_FALSE(none.IsReady());
        EXPECT_EQ(none.VerifyDer(ecArrayOf(digest), ecArrayOf(sig)), ECCDSA::kInvalid);
    }
    const ECCDSA sizes(1);
    // The object is a P-256 one, yet 521 is legal: the answer covers the supported sizes and not
    // just the object's own. 512 is the near miss.
    EXPECT_TRUE(sizes.IsLegalKeySize(521));
    EXPECT_FALSE(sizes.IsLegalKeySize(512));
}

}  // namespace

// Many keys and digests signed by OpenSSL in this process, on every curve: each signature verifies, and a
// flipped bit in r, s, the digest or the key makes it fail. Digests at or above n, and one equal to n (so
// that u1 = 0), are among them.
namespace
{

struct PkeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The in-process counterpart of CurveCase: name selects the curve when keys are generated or built
// from a point, nid when a group is created, and keys is how many random keys the loop tries.
struct OpensslCurve
{
    const char* name;
    int nid;
    std::uint32_t curve;
    std::size_t coordinateLength;
    int keys;
};

constexpr OpensslCurve kOpensslCurves[] = {
    {"P-256", NID_X9_62_prime256v1, 1, 32, 150},
    {"P-384", NID_secp384r1, 2, 48, 60},
    {"P-521", NID_secp521r1, 3, 66, 6},
};

// Signs the digest as given, since no hash is set on the context. Returns an empty vector on
// failure, which callers must check.
Bytes opensslSign(EVP_PKEY* key, const Bytes& digest)
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    std::size_t length = 0;
    Bytes signature;
    // The first EVP_PKEY_sign call, with no buffer, reports the largest possible size. The second
    // writes the signature and stores its real length, which can be shorter because DER integers
    // vary in size, so the buffer is cut to it.
    if (context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
        EVP_PKEY_sign(context, nullptr, &length, digest.data(), digest.size()) == 1)
    {
        signature.resize(length);
        if (EVP_PKEY_sign(context, signature.data(), &length, digest.data(), digest.size()) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    EVP_PKEY_CTX_free(context);
    return signature;
}

bool opensslVerifyInProcess(EVP_PKEY* key, const Bytes& digest, const Bytes& signature)
{
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    // Compares with 1 because a mismatch gives 0 and an error can give a negative value, which
    // would count as true if used directly. Malformed signatures thus come out as not valid.
    const bool valid = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
                       EVP_PKEY_verify(context, signature.data(), signature.size(), digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
    return valid;
}

Bytes publicPointOf(EVP_PKEY* key)
{
    // Room for the largest point, 2 * 66 + 1 bytes for P-521; the length reported back trims it,
    // to 65 for P-256.
    Bytes point(133);
    std::size_t length = 0;
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length), 1);
    point.resize(length);
    return point;
}

// A public key object for an uncompressed point, for OpenSSL's verdict on keys made here.
Pkey publicKeyOf(const char* curve, const Bytes& point)
{
    // The parameters borrow curve and point, so both must outlive the fromdata call. The
    // const_casts are there because the constructors take non-const pointers; the size 0 makes
    // OpenSSL measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(curve), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<unsigned char*>(point.data()),
                                          point.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    if (context != nullptr && EVP_PKEY_fromdata_init(context) == 1)
        EVP_PKEY_fromdata(context, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(context);
    // Holds null if a step failed, so the caller must test it before use.
    return Pkey(key);
}

Bytes derOfSignature(const BIGNUM* r, const BIGNUM* s)
{
    ECDSA_SIG* signature = ECDSA_SIG_new();
    // The set0 call takes ownership of what it is given, so copies are handed over and the caller
    // still frees its own r and s.
    ECDSA_SIG_set0(signature, BN_dup(r), BN_dup(s));
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer, which is why it is released with OPENSSL_free.
    // The encoder adds a sign octet where the top bit is set, so values at or above n still come
    // out as positive integers.
    const int length = i2d_ECDSA_SIG(signature, &der);
    Bytes out(der, der + (length > 0 ? length : 0));
    OPENSSL_free(der);
    ECDSA_SIG_free(signature);
    return out;
}

// The signature with one bit of r (which = 0) or s (which = 1) flipped, re-encoded in strict DER.
Bytes withFlippedScalarBit(const Bytes& der, int which, int bit)
{
    // d2i advances the pointer it is given, so it works on this copy.
    const unsigned char* at = der.data();
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &at, static_cast<long>(der.size()));
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    // r and s still belong to signature, so it is freed only after the new encoding is built; the
    // number to be changed is a copy.
    ECDSA_SIG_get0(signature, &r, &s);
    BIGNUM* changed = BN_dup(which == 0 ? r : s);
    if (BN_is_bit_set(changed, bit))
        BN_clear_bit(changed, bit);
    else
        BN_set_bit(changed, bit);
    Bytes out = which == 0 ? derOfSignature(changed, s) : derOfSignature(r, changed);
    BN_free(changed);
    ECDSA_SIG_free(signature);
    return out;
}

// Big-endian, padded with zeros on the left to exactly length bytes. A value that does not fit
// makes the expectation fail.
Bytes bytesOfBn(const BIGNUM* value, std::size_t length)
{
    Bytes out(length);
    EXPECT_EQ(BN_bn2binpad(value, out.data(), static_cast<int>(length)), static_cast<int>(length));
    return out;
}

int verifyWithKey(const OpensslCurve& c, const Bytes& point, const Bytes& digest, const Bytes& signature)
{
    ECCDSA key(c.curve);
    if (!key.ImportPublicKey(ecArrayOf(point)))
        return -1;
    return key.VerifyDer(ecArrayOf(digest), ecArrayOf(signature));
}

}  // namespace

TEST(EcdsaRandomKeysTest, SignaturesOfOpensslVerifyAndAlteredOnesDoNot)
{
    // The fixed seed makes digests and chosen bit positions repeat from run to run; the keys and
    // signatures come from OpenSSL's own generator and do not.
    std::mt19937_64 random(9020261229);
    for (const OpensslCurve& c : kOpensslCurves)
    {
        const EC_GROUP* group = nullptr;
        EC_GROUP* owned = EC_GROUP_new_by_curve_name(c.nid);
        group = owned;
        ASSERT_NE(group, nullptr);
        const Bytes order = bytesOfBn(EC_GROUP_get0_order(group), c.coordinateLength);
        for (int k = 0; k < c.keys; ++k)
        {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(k));
            Pkey key(EVP_EC_gen(c.name));
            ASSERT_TRUE(key);
            const Bytes point = publicPointOf(key.get());
            ASSERT_EQ(point.size(), 2 * c.coordinateLength + 1);
            // A digest of the curve's size (at most 64 bytes, the longest digest: P-521 reads a digest whole
            // where OpenSSL would cut 66 bytes to 521 bits); now and then all ones (above n) or n itself
            // (u1 = 0), and some shorter or longer than the coordinate.
            std::size_t digestLength = std::min<std::size_t>(c.coordinateLength, 64);
            // k = 3, 13, 23 take 64 bytes and k = 8, 18, 28 take 20. With six keys, P-521 reaches
            // only k = 3, where 64 is already its usual length.
            if (k % 5 == 3)
                digestLength = k % 2 == 0 ? 20 : 64;
            Bytes digest(digestLength);
            for (unsigned char& byte : digest)
                byte = static_cast<unsigned char>(random());
            // On P-256 and P-384 this is a value above n. On P-521 it is 512 one bits, still below
            // the 521-bit n.
            if (k == 1)
                std::fill(digest.begin(), digest.end(), 0xFF);
            // P-521 is left out because its order takes 66 bytes, beyond the 64-byte limit on
            // digests here.
            if (k == 2 && order.size() <= 64)
                digest = order;
            const Bytes signature = opensslSign(key.get(), digest);
            ASSERT_FALSE(signature.empty());
            ASSERT_EQ(verifyWithKey(c, point, digest, signature), ECCDSA::kValid);

            // Bits past the coordinate length would not change the result, so the flip is drawn
            // from the part that is read: 256 bits for a 64-byte digest on P-256, 160 for a
            // 20-byte one.
            const std::size_t used = std::min(digest.size(), c.coordinateLength);
            Bytes flippedDigest = digest;
            const std::size_t digestBit = random() % (8 * used);
            flippedDigest[digestBit / 8] ^= static_cast<unsigned char>(0x80 >> (digestBit % 8));
            EXPECT_EQ(verifyWithKey(c, point, flippedDigest, signature), ECCDSA::kInvalid)
                << "digest bit " << digestBit;
            for (int which = 0; which < 2; ++which)
            {
                // Counted from the least significant bit and kept out of the top eight, so 0 to
                // 247 for P-256 and 0 to 519 for P-521.
                const int bit = static_cast<int>(random() % (8 * c.coordinateLength - 8));
                const Bytes flipped = withFlippedScalarBit(signature, which, bit);
                // Not kInvalid outright: the flip can push the number out of range, which is
                // reported as malformed instead.
                EXPECT_NE(verifyWithKey(c, point, digest, flipped), ECCDSA::kValid)
                    << (which == 0 ? "r" : "s") << " bit " << bit;
                EXPECT_FALSE(opensslVerifyInProcess(key.get(), digest, flipped));
            }
            Bytes flippedKey = point;
            // Starting at 8 skips the prefix byte, so a coordinate is what changes: bits 8 to 519
            // for P-256.
            const std::size_t keyBit = 8 + random() % (8 * (point.size() - 1));
            flippedKey[keyBit / 8] ^= static_cast<unsigned char>(1u << (keyBit % 8));
            const int status = verifyWithKey(c, flippedKey, digest, signature);
            EXPECT_TRUE(status == ECCDSA::kInvalid || status == -1) << "key bit " << keyBit;
        }
        EC_GROUP_free(owned);
    }
}

// x(R) mod n = r where x(R) lies in [n, p): a key made so that R = u1 G + u2 Q has such an x. The check sees
// r + n, which no signature of a random key reaches in practice.
TEST(EcdsaRandomKeysTest, AnXCoordinateAboveTheOrderMatchesItsRemainder)
{
    for (const OpensslCurve& c : kOpensslCurves)
    {
        SCOPED_TRACE(c.name);
        BN_CTX* context = BN_CTX_new();
        EC_GROUP* group = EC_GROUP_new_by_curve_name(c.nid);
        const BIGNUM* n = EC_GROUP_get0_order(group);
        // R: the first point with x = n + i, i > 0.
        EC_POINT* r = EC_POINT_new(group);
        BIGNUM* x = BN_dup(n);
        BN_add_word(x, 1);
        // Not each x has a point on the curve; the call fails where there is no square root for y,
        // and the next x is tried. The 0 picks the even y.
        while (EC_POINT_set_compressed_coordinates(group, r, x, 0, context) != 1)
            BN_add_word(x, 1);
        BIGNUM* rScalar = BN_new();
        // The loop began at n + 1, so r is the small number of steps above n and cannot be zero,
        // which the inverse below needs.
        BN_sub(rScalar, x, n);
        ASSERT_FALSE(BN_is_zero(rScalar));
        // With s = 1: R = e G + r Q, so Q = (R - e G) / r.
        const Bytes digest(std::min<std::size_t>(c.coordinateLength, 64), 0x3C);
        BIGNUM* e = BN_bin2bn(digest.data(), static_cast<int>(digest.size()), nullptr);
        BIGNUM* inverse = BN_mod_inverse(nullptr, rScalar, n, context);
        EC_POINT* q = EC_POINT_new(group);
        EC_POINT* eg = EC_POINT_new(group);
        // With s = 1, its inverse is 1 too, so u1 = e and u2 = r. The next calls build eG, turn it
        // into -eG, add R, and multiply the sum by 1/r, leaving Q; a null scalar or point leaves
        // that term out.
        ASSERT_EQ(EC_POINT_mul(group, eg, e, nullptr, nullptr, context), 1);
        ASSERT_EQ(EC_POINT_invert(group, eg, context), 1);
        ASSERT_EQ(EC_POINT_add(group, q, r, eg, context), 1);
        ASSERT_EQ(EC_POINT_mul(group, q, nullptr, q, inverse, context), 1);
        Bytes point(2 * c.coordinateLength + 1);
        ASSERT_EQ(EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, point.data(), point.size(), context),
                  point.size());
        BIGNUM* one = BN_new();
        BN_one(one);
        const Bytes signature = derOfSignature(rScalar, one);
        Pkey key = publicKeyOf(c.name, point);
        ASSERT_TRUE(key);
        // OpenSSL's agreement comes first, to show that the constructed key and signature are
        // right before ECCDSA is judged by them.
        EXPECT_TRUE(opensslVerifyInProcess(key.get(), digest, signature));
        EXPECT_EQ(verifyWithKey(c, point, digest, signature), ECCDSA::kValid);
        // r + n itself is out of range, and r + 1 does not match.
        BIGNUM* other = BN_dup(rScalar);
        BN_add_word(other, 1);
        // x equals r + n, the unreduced coordinate of R. It must be refused by the range check
        // even though it is congruent to the right r.
        EXPECT_EQ(verifyWithKey(c, point, digest, derOfSignature(x, one)), ECCDSA::kMalformed);
        EXPECT_EQ(verifyWithKey(c, point, digest, derOfSignature(other, one)), ECCDSA::kInvalid);
        // The signatures and the key hold their own copies, so these numbers and points can be
        // released here, with the group and context after them.
        for (BIGNUM* value : {x, rScalar, e, inverse, one, other})
            BN_free(value);
        for (EC_POINT* value : {r, q, eg})
            EC_POINT_free(value);
        EC_GROUP_free(group);
        BN_CTX_free(context);
    }
}
