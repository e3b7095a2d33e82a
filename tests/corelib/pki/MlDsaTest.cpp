/*
 * Checks ML-DSA verification with signatures made by the @noble/post-quantum package under node.
 * The suite's set-up runs a generated script once and parses each output line into a case; the
 * tests share that list and only read it. Each test builds a key and options from a case, confirms
 * that the genuine signature verifies, and then changes one thing at a time that must make it
 * fail. Without node or the package the list stays short, and each test fails at once with a hint
 * on how to install it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HashOracle.h"
#include "SignatureOracle.h"
#include "corelib/pki/mldsa/MLDSAAlgorithm.h"
#include "corelib/pki/mldsa/MLDSASignatureDeformatter.h"
#include "support/TempDir.h"

using namespace corelib_test;
using corelib::MLDSAAlgorithm;
using corelib::MlDsaParams;

namespace
{

// Keys made from fixed seeds and signatures made at run time, one line each:
// set form public-key message context pre-hash-oid signature, hex, "-" for empty. The forms: pure ML-DSA
// with an empty context, with a context, HashML-DSA over SHA-512, and pure with mu handed over directly.
const char* const kNobleScript = R"(
const base = process.argv[2];
const { ml_dsa44, ml_dsa65, ml_dsa87 } = await import(base + '/node_modules/@noble/post-quantum/ml-dsa.js');
const { sha512 } = await import(base + '/node_modules/@noble/hashes/sha2.js');
const { shake256 } = await import(base + '/node_modules/@noble/hashes/sha3.js');
const hex = (b) => (b.length === 0 ? '-' : Buffer.from(b).toString('hex'));
function bytes(n, seed) {
  const b = new Uint8Array(n);
  let x = (seed * 2654435761) >>> 0;
  for (let i = 0; i < n; i++) { x = (Math.imul(x, 1103515245) + 12345) >>> 0; b[i] = x >>> 23; }
  return b;
}
const sets = [ml_dsa44, ml_dsa65, ml_dsa87];
const out = [];
for (let set = 0; set < 3; set++) {
  const a = sets[set];
  for (let n = 0; n < 2; n++) {
    const keys = a.keygen(bytes(32, 100 * set + n + 1));
    const pk = keys.publicKey, sk = keys.secretKey;
    const line = (form, msg, ctx, oid, sig) => out.push([set, form, hex(pk), hex(msg), hex(ctx), hex(oid), hex(sig)].join(' '));
    for (const len of [0, 1, 200, 3000]) {
      const msg = bytes(len, 1000 * set + 10 * n + len);
      line('pure', msg, new Uint8Array(0), new Uint8Array(0), a.sign(msg, sk));
    }
    const msg = bytes(77, 5000 + set * 10 + n);
    const ctx = bytes(n === 0 ? 9 : 255, 6000 + set);
    line('context', msg, ctx, new Uint8Array(0), a.sign(msg, sk, { context: ctx }));
    line('prehash', sha512(msg), new Uint8Array(0), sha512.oid, a.prehash(sha512).sign(msg, sk));
    const tr = shake256(pk, { dkLen: 64 });
    const mu = shake256(new Uint8Array([...tr, 0, 0, ...msg]), { dkLen: 64 });
    line('mu', mu, new Uint8Array(0), new Uint8Array(0), a.sign(msg, sk));
  }
}
console.log(out.join('\n'));
)";

// One line of the script's output. The set is 0, 1 or 2 for ML-DSA-44, 65 and 87. The message
// field is what the verifier is given, so it holds the SHA-512 digest for the "prehash" form and
// the 64-byte mu for the "mu" form, not the text that was signed.
struct NobleCase
{
    std::uint32_t set = 0;
    std::string form;
    Octets publicKey;
    Octets message;
    Octets context;
    Octets preHashOid;
    Octets signature;
};

// The script writes "-" for an empty field because reading with >> skips blanks; a truly empty
// field would shift the later ones to the left.
Octets fieldOctets(const std::string& field)
{
    return field == "-" ? Octets{} : octetsFromHex(field);
}

class MlDsaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_cases = new std::vector<NobleCase>();
        const std::filesystem::path prefix = noblePrefix();
        // Leaving early keeps an empty but valid list, so that SetUp can report the reason instead
        // of reading through a null pointer.
        if (!std::filesystem::exists(prefix / "node_modules/@noble/post-quantum/ml-dsa.js"))
            return;
        vqtest::TempDir folder("vq-mldsa");
        const auto script = folder.path() / "make.mjs";
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before node reads it.
        std::ofstream(script) << kNobleScript;
        std::istringstream lines(runCommand("node " + quoted(script) + " " + quoted(prefix) + " 2>/dev/null"));
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream fields(line);
            NobleCase c;
            std::string pk, msg, ctx, oid, sig;
            // A line that lacks a field is left out, which then shows in the count that SetUp
            // checks.
            if (fields >> c.set >> c.form >> pk >> msg >> ctx >> oid >> sig)
            {
                c.publicKey = fieldOctets(pk);
                c.message = fieldOctets(msg);
                c.context = fieldOctets(ctx);
                c.preHashOid = fieldOctets(oid);
                c.signature = fieldOctets(sig);
                s_cases->push_back(c);
            }
        }
    }

    static void TearDownTestSuite()
    {
        delete s_cases;
        s_cases = nullptr;
    }

    void SetUp() override
    {
        // Three sets, two keys each, and seven lines per key: four pure messages, one with a
        // context, one pre-hashed and one with mu, 42 in all.
        ASSERT_EQ(s_cases->size(), 3u * 2u * 7u) << "the ML-DSA signatures come from @noble/post-quantum under "
                                                 << noblePrefix() << ", run by node; scripts/setup installs it";
    }

    // Makes a key object with the case's public key. A refused import is recorded as a failure but
    // does not stop the test.
    static corelib::CountedPtr<MLDSAAlgorithm> keyOf(const NobleCase& c)
    {
        corelib::CountedPtr<MLDSAAlgorithm> key = corelib::createMlDsaAlgorithm(c.set);
        EXPECT_TRUE(key && key->ImportKey(byteArrayOf(c.publicKey)));
        return key;
    }

    // Turns a case into the options its signature was made under. Mu already covers the key hash
    // and the two zero bytes that mark a pure signature with an empty context, so that form also
    // has to switch domain separation off; the two flags together are refused otherwise.
    static MlDsaParams optionsOf(const NobleCase& c)
    {
        MlDsaParams options;
        options.context = byteArrayOf(c.context);
        options.preHashOid = byteArrayOf(c.preHashOid);
        if (c.form == "mu")
        {
            options.externalMu = true;
            options.domainSeparated = false;
        }
        return options;
    }

    // Picks the case with the 200-byte message, which the script makes for each set, so that tests
    // needing one signature per set have a message that is not empty.
    static const NobleCase& firstPure(std::uint32_t set)
    {
        for (const NobleCase& c : *s_cases)
        {
            if (c.set == set && c.form == "pure" && c.message.size() == 200)
                return c;
        }
        return s_cases->front();
    }

    static std::vector<NobleCase>* s_cases;
};

std::vector<NobleCase>* MlDsaTest::s_cases = nullptr;

TEST_F(MlDsaTest, SignaturesOfAnIndependentImplementationVerifyAndAlteredOnesFail)
{
    for (const NobleCase& c : *s_cases)
    {
        SCOPED_TRACE("set " + std::to_string(c.set) + " " + c.form + " message " + std::to_string(c.message.size()));
        corelib::CountedPtr<MLDSAAlgorithm> key = keyOf(c);
        ASSERT_TRUE(key);
        const MlDsaParams options = optionsOf(c);
        EXPECT_TRUE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));

        Octets signature = c.signature;
        // The middle byte lies in the packed response vector, between the commitment hash at the
        // front and the hints at the end.
        signature[signature.size() / 2] ^= 0x10;
        EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(signature), options));
        signature = c.signature;
        signature[3] ^= 0x01;  // inside the commitment hash
        EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(signature), options));
        if (!c.message.empty())
        {
            Octets message = c.message;
            message.back() ^= 0x80;
            EXPECT_FALSE(key->Verify(byteArrayOf(message), byteArrayOf(c.signature), options));
        }
        Octets publicKey = c.publicKey;
        // The first 32 bytes of a public key are a seed and the rest is packed coefficients. Byte
        // 40 is among those, so the key still has a valid form and imports, but it is a different
        // key.
        publicKey[40] ^= 0x04;
        corelib::CountedPtr<MLDSAAlgorithm> other = corelib::createMlDsaAlgorithm(c.set);
        ASSERT_TRUE(other->ImportKey(byteArrayOf(publicKey)));
        EXPECT_FALSE(other->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));

        // The same signature under the wrong form of mu fails: pure, context and pre-hash are kept apart.
        if (c.form != "pure" && c.form != "mu")
            EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), MlDsaParams{}));
    }
}

// The library's own deformatter checks pure ML-DSA with an empty context and ignores the hash type it is
// given.
TEST_F(MlDsaTest, DeformatterChecksPureSignatures)
{
    for (const NobleCase& c : *s_cases)
    {
        if (c.form != "pure")
            continue;
        SCOPED_TRACE("set " + std::to_string(c.set) + " message " + std::to_string(c.message.size()));
        corelib::CountedPtr<corelib::AsymmetricSignatureDeformatter> deformatter =
            corelib::createSignatureDeformatter(keyOf(c));
        ASSERT_TRUE(deformatter);
        deformatter->SetHashAlgorithm(corelib::HashAlgorithm::SHA256);
        // Despite the method's name it receives the whole message here, not a hash of it.
        EXPECT_TRUE(deformatter->VerifyHash(byteArrayOf(c.message), byteArrayOf(c.signature)));
        Octets signature = c.signature;
        // The last byte is the end index of the last polynomial's hints, so this changes how many
        // hint positions the signature claims.
        signature.back() ^= 1;
        EXPECT_FALSE(deformatter->VerifyHash(byteArrayOf(c.message), byteArrayOf(signature)));
    }
}

TEST_F(MlDsaTest, LengthsOfKeysAndSignaturesAreExact)
{
    // Public key sizes in bytes, indexed by set; each set must accept its own and refuse the other
    // two.
    const std::int64_t keyLengths[] = {1312, 1952, 2592};
    for (std::uint32_t set = 0; set < 3; ++set)
    {
        SCOPED_TRACE(set);
        const NobleCase& c = firstPure(set);
        corelib::CountedPtr<MLDSAAlgorithm> key = corelib::createMlDsaAlgorithm(set);
        for (std::uint32_t other = 0; other < 3; ++other)
            EXPECT_EQ(key->IsLegalKeySize(static_cast<std::int32_t>(keyLengths[other])), other == set);
        Octets shortKey(c.publicKey.begin(), c.publicKey.end() - 1);
        EXPECT_FALSE(key->ImportKey(byteArrayOf(shortKey)));
        // After a refused import the object holds no key, and verification returns false even for
        // a genuine signature.
        EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), MlDsaParams{}));
        Octets longKey = c.publicKey;
        longKey.push_back(0);
        EXPECT_FALSE(key->ImportKey(byteArrayOf(longKey)));
        // The two refusals must not spoil the object: a correct key still imports and verifies
        // below.
        ASSERT_TRUE(key->ImportKey(byteArrayOf(c.publicKey)));

        Octets shorter(c.signature.begin(), c.signature.end() - 1);
        Octets longer = c.signature;
        longer.push_back(0);
        EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(shorter), MlDsaParams{}));
        EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(longer), MlDsaParams{}));
        EXPECT_TRUE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), MlDsaParams{}));
    }
    // Sets run from 0 to 2, and a number beyond them yields an empty pointer.
    EXPECT_FALSE(corelib::createMlDsaAlgorithm(3));
}

// Hints that encode the same bits in another way must not verify: otherwise a signature could be altered
// without the key. Each altered form keeps the set of hint bits, so only the encoding checks refuse it.
TEST_F(MlDsaTest, HintEncodingsOtherThanTheCanonicalOneAreRefused)
{
    // Omega is the largest number of hint bits a signature may carry, and k the number of
    // polynomials they are spread over, both indexed by set.
    const int omegas[] = {80, 55, 75};
    const int ks[] = {4, 6, 8};
    for (std::uint32_t set = 0; set < 3; ++set)
    {
        SCOPED_TRACE(set);
        const NobleCase& c = firstPure(set);
        corelib::CountedPtr<MLDSAAlgorithm> key = keyOf(c);
        const int omega = omegas[set];
        const int k = ks[set];
        // A signature ends with omega position bytes followed by k end indices. For set 0 that is
        // 80 + 4 = 84 bytes, so in a 2420-byte signature the hints start at 2336.
        const std::size_t hintStart = c.signature.size() - static_cast<std::size_t>(omega + k);
        // The end indices are running totals: the positions of polynomial i lie from the end index
        // of i - 1, or 0 for the first, up to its own. The last one is therefore the number of
        // positions in use.
        const auto endOf = [&](const Octets& s, int i) { return static_cast<int>(s[hintStart + omega + i]); };
        const int used = endOf(c.signature, k - 1);
        // The alterations below need at least one free place after the used positions, or the tail
        // byte and the repeated position would land on the end indices.
        ASSERT_LT(used, omega);
        ASSERT_GT(used, 1);
        const auto verifies = [&](const Octets& s) {
            return key->Verify(byteArrayOf(c.message), byteArrayOf(s), MlDsaParams{});
        };
        ASSERT_TRUE(verifies(c.signature));

        // A non-zero byte after the last used position.
        Octets tail = c.signature;
        tail[hintStart + static_cast<std::size_t>(used)] = 1;
        EXPECT_FALSE(verifies(tail));

        // The polynomial that holds position 0 of the list gets that position twice.
        int owner = 0;
        // Finds the first polynomial with any hints. The check that used is above 1 guarantees
        // that the loop ends at the last polynomial at the latest.
        while (endOf(c.signature, owner) == 0)
            ++owner;
        Octets repeated = c.signature;
        // Moves the list up by one from the top down, so that no byte is overwritten before it is
        // copied: 5, 9, 20 becomes 5, 5, 9, 20.
        for (int i = used; i > 0; --i)
            repeated[hintStart + static_cast<std::size_t>(i)] = repeated[hintStart + static_cast<std::size_t>(i - 1)];
        // The end indices from the owner on grow by one, so the later polynomials keep their own
        // positions: with owner 1, ends 0, 2, 3 become 0, 3, 4.
        for (int i = owner; i < k; ++i)
            ++repeated[hintStart + static_cast<std::size_t>(omega + i)];
        EXPECT_FALSE(verifies(repeated));

        // Two positions of one polynomial swapped.
        for (int i = 0; i < k; ++i)
        {
            const int first = i == 0 ? 0 : endOf(c.signature, i - 1);
            if (endOf(c.signature, i) - first >= 2)
            {
                Octets swapped = c.signature;
                // Positions within a polynomial must strictly ascend, so exchanging its first two
                // breaks the order while naming the same bits. One such polynomial is enough.
                std::swap(swapped[hintStart + static_cast<std::size_t>(first)],
                          swapped[hintStart + static_cast<std::size_t>(first + 1)]);
                EXPECT_FALSE(verifies(swapped));
                break;
            }
        }

        // End indices that go back or pass omega.
        Octets beyond = c.signature;
        // For set 0 this claims 81 positions where only 80 fit; a decoder that believed it would
        // read on into the end indices.
        beyond[hintStart + static_cast<std::size_t>(omega + k - 1)] = static_cast<std::uint8_t>(omega + 1);
        EXPECT_FALSE(verifies(beyond));
        if (owner + 1 < k)
        {
            // The owner's end index is above zero, so a zero after it makes the running total
            // fall. This needs a polynomial after the owner.
            Octets back = c.signature;
            back[hintStart + static_cast<std::size_t>(omega + owner + 1)] = 0;
            EXPECT_FALSE(verifies(back));
        }
    }
}

TEST_F(MlDsaTest, OptionsOutsideTheirRangeAreRefused)
{
    for (const NobleCase& c : *s_cases)
    {
        if (c.form == "mu")
        {
            SCOPED_TRACE(c.set);
            corelib::CountedPtr<MLDSAAlgorithm> key = keyOf(c);
            MlDsaParams options;
            options.externalMu = true;  // domainSeparated left on
            EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));
            options.domainSeparated = false;
            EXPECT_TRUE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));
            // Mu is exactly 64 bytes, so one more byte must be refused.
            const Octets longer = [&] {
                Octets m = c.message;
                m.push_back(0);
                return m;
            }();
            EXPECT_FALSE(key->Verify(byteArrayOf(longer), byteArrayOf(c.signature), options));
        }
        // The context length is encoded in a single byte, which makes 255 the longest one allowed.
        // The script uses that length for the second key of each set.
        if (c.form == "context" && c.context.size() == 255)
        {
            corelib::CountedPtr<MLDSAAlgorithm> key = keyOf(c);
            MlDsaParams options;
            options.context = byteArrayOf(c.context);
            EXPECT_TRUE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));
            Octets tooLong = c.context;
            tooLong.push_back(0);
            options.context = byteArrayOf(tooLong);
            EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));
            // The 256-byte context is still set, and turning domain separation off must not let it
            // through.
            options.domainSeparated = false;
            EXPECT_FALSE(key->Verify(byteArrayOf(c.message), byteArrayOf(c.signature), options));
        }
    }
}

// A key object is read-only once imported: several threads verify with the same one at once, each with
// its own working storage.
TEST_F(MlDsaTest, ChecksOnOneKeyRunOnSeveralThreadsAtOnce)
{
    std::vector<corelib::CountedPtr<MLDSAAlgorithm>> keys;
    // Points into the shared list, which no test changes, so the addresses stay good while the
    // threads run.
    std::vector<const NobleCase*> cases;
    for (const NobleCase& c : *s_cases)
    {
        if (c.form == "pure")
        {
            keys.push_back(keyOf(c));
            cases.push_back(&c);
        }
    }
    std::atomic<int> verified{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while threads start; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
            {
                for (std::size_t i = 0; i < cases.size(); ++i)
                {
                    // Thread t starts at case t and wraps round, so each thread still visits all
                    // cases, while different threads begin with different keys.
                    const std::size_t at = (i + static_cast<std::size_t>(t)) % cases.size();
                    const bool ok = keys[at]->Verify(byteArrayOf(cases[at]->message), byteArrayOf(cases[at]->signature),
                                                     MlDsaParams{});
                    (ok ? verified : refused).fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The threads only count, and the results are judged here after the joins, when no thread can
    // change the counters any more.
    EXPECT_EQ(refused.load(), 0);
    // Four threads, three rounds and 24 pure cases make 288 successful checks.
    EXPECT_EQ(verified.load(), static_cast<int>(4 * 3 * cases.size()));
}

}  // namespace
