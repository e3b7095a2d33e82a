#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "SignatureOracle.h"
#include "corelib/pki/dsa/DsaVerify.h"
#include "support/TempDir.h"

namespace
{
using corelib::DsaVerifyResult;
using corelib_test::Octets;
using corelib_test::octetsFromHex;

// Signatures of python3-cryptography (OpenSSL), which cuts digests longer than q to q's bit length: one line
// "p q g y digest r s" in hex per key size and hash. q has 160 bits for 1024-bit keys and 256 bits for 2048.
constexpr const char* kVectorScript = R"PY(
import hashlib, sys
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import dsa, utils
out = open(sys.argv[1], "w")
for bits in (1024, 2048):
    key = dsa.generate_private_key(key_size=bits)
    numbers = key.public_key().public_numbers()
    parameters = numbers.parameter_numbers
    for name, make in (("sha1", hashes.SHA1), ("sha256", hashes.SHA256), ("sha512", hashes.SHA512)):
        digest = hashlib.new(name, b"update file %d %s" % (bits, name.encode())).digest()
        r, s = utils.decode_dss_signature(key.sign(digest, utils.Prehashed(make())))
        values = [parameters.p, parameters.q, parameters.g, numbers.y]
        out.write(" ".join(["%x" % v if len("%x" % v) % 2 == 0 else "0%x" % v for v in values] + [digest.hex()] +
                           ["%x" % v if len("%x" % v) % 2 == 0 else "0%x" % v for v in (r, s)]) + "\n")
)PY";

struct Vector
{
    Octets p, q, g, y, digest, r, s;
};

class DsaVerifyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        vqtest::TempDir folder("vq-dsa");
        const std::filesystem::path script = folder.path() / "vectors.py";
        const std::filesystem::path output = folder.path() / "vectors.txt";
        {
            std::ofstream(script) << kVectorScript;
        }
        ASSERT_TRUE(corelib_test::runQuietly("/usr/bin/python3 " + corelib_test::quoted(script) + " " +
                                             corelib_test::quoted(output)));
        std::ifstream in(output);
        for (std::string line; std::getline(in, line);)
        {
            std::istringstream fields(line);
            std::string p, q, g, y, digest, r, s;
            ASSERT_TRUE(fields >> p >> q >> g >> y >> digest >> r >> s);
            s_vectors.push_back({octetsFromHex(p), octetsFromHex(q), octetsFromHex(g), octetsFromHex(y),
                                 octetsFromHex(digest), octetsFromHex(r), octetsFromHex(s)});
        }
        ASSERT_EQ(s_vectors.size(), 6u);
    }

    static DsaVerifyResult check(const Vector& v, const Octets& digest, const Octets& r, const Octets& s)
    {
        return corelib::dsaVerifyDigest(v.p, v.q, v.g, v.y, digest, r, s);
    }

    static inline std::vector<Vector> s_vectors;
};

TEST_F(DsaVerifyTest, SignaturesVerifyWhateverTheDigestLengthAndAChangedDigestOrValueFails)
{
    for (const Vector& v : s_vectors)
    {
        SCOPED_TRACE(std::to_string(v.p.size() * 8) + " bits, digest of " + std::to_string(v.digest.size()));
        EXPECT_EQ(check(v, v.digest, v.r, v.s), DsaVerifyResult::Valid);
        Octets digest = v.digest;
        digest.back() ^= 1;
        // A digest longer than q keeps only its leftmost bits: its last byte then counts for nothing.
        const bool cut = digest.size() * 8 > v.q.size() * 8;
        EXPECT_EQ(check(v, digest, v.r, v.s), cut ? DsaVerifyResult::Valid : DsaVerifyResult::Invalid);
        digest = v.digest;
        digest.front() ^= 0x80;
        EXPECT_EQ(check(v, digest, v.r, v.s), DsaVerifyResult::Invalid);
        Octets s = v.s;
        s.back() ^= 1;
        EXPECT_EQ(check(v, v.digest, v.r, s), DsaVerifyResult::Invalid);
        // Leading zero bytes change no value.
        Octets padded = v.r;
        padded.insert(padded.begin(), 0);
        EXPECT_EQ(check(v, v.digest, padded, v.s), DsaVerifyResult::Valid);
    }
}

TEST_F(DsaVerifyTest, ValuesOutsideTheGroupAndUnusableKeysAreOutOfRange)
{
    const Vector& v = s_vectors.front();
    const Octets zero = {0};
    EXPECT_EQ(check(v, v.digest, zero, v.s), DsaVerifyResult::OutOfRange);
    EXPECT_EQ(check(v, v.digest, v.r, {}), DsaVerifyResult::OutOfRange);
    EXPECT_EQ(check(v, v.digest, v.q, v.s), DsaVerifyResult::OutOfRange);
    EXPECT_EQ(check(v, v.digest, v.r, v.q), DsaVerifyResult::OutOfRange);
    Octets even = v.p;
    even.back() &= 0xFE;
    EXPECT_EQ(corelib::dsaVerifyDigest(even, v.q, v.g, v.y, v.digest, v.r, v.s), DsaVerifyResult::OutOfRange);
    const Octets small(v.p.begin(), v.p.begin() + 64);
    Octets smallOdd = small;
    smallOdd.back() |= 1;
    EXPECT_EQ(corelib::dsaVerifyDigest(smallOdd, v.q, v.g, v.y, v.digest, v.r, v.s), DsaVerifyResult::OutOfRange);
    EXPECT_EQ(corelib::dsaVerifyDigest(v.p, {}, v.g, v.y, v.digest, v.r, v.s), DsaVerifyResult::OutOfRange);
    // A value wider than p belongs to no key of this size. y may encode shorter than p, so the value is widened
    // to one byte more than p: 0x01 before a y shorter than p would still be below p.
    Octets wide(v.p.size() + 1 - v.y.size(), 0);
    wide.front() = 0x01;
    wide.insert(wide.end(), v.y.begin(), v.y.end());
    EXPECT_EQ(corelib::dsaVerifyDigest(v.p, v.q, v.g, wide, v.digest, v.r, v.s), DsaVerifyResult::OutOfRange);
    // An empty digest is a value of 0, not a failure.
    EXPECT_EQ(check(v, {}, v.r, v.s), DsaVerifyResult::Invalid);
}

}  // namespace
