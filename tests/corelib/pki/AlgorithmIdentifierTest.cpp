/*
 * Checks the decoding of algorithm identifiers against encodings made by the openssl command line
 * tool, which must be installed. Each case runs from a configuration text through openssl to DER
 * bytes, then through the ASN.1 parser into AlgorithmIdentifier::decode. The second test asks the
 * lookups between identifier texts and hash types directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/pki/hash/AlgorithmIdentifier.h"
#include "corelib/pki/hash/HashOids.h"
#include "support/TempDir.h"

using corelib::AlgorithmIdentifier;
using corelib::HashAlgorithm;

namespace
{

// The DER openssl makes of an asn1parse generator configuration.
std::vector<unsigned char> opensslDer(const std::string& config)
{
    const vqtest::TempDir folder("vq-algid");
    const auto configPath = folder.path() / "gen.cnf";
    const auto outputPath = folder.path() / "out.der";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before openssl reads it.
    std::ofstream(configPath) << config;
    const std::string command = "openssl asn1parse -genconf '" + configPath.string() + "' -noout -out '" +
                                outputPath.string() + "' >/dev/null 2>&1";
    // A function that returns a value cannot use ASSERT, so a failure is recorded here and the
    // caller stops on the empty result. The tool's own output is discarded, so the configuration
    // is printed instead.
    EXPECT_EQ(std::system(command.c_str()), 0) << config;
    std::ifstream in(outputPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ends inside the [pss] section, so whatever is appended first becomes a field of the PSS
// parameters.
const std::string kPssHead = "asn1=SEQUENCE:alg\n[alg]\noid=OID:1.2.840.113549.1.1.10\nparams=SEQUENCE:pss\n[pss]\n";
// The first line still belongs to [pss]; the sections it refers to follow. Further PSS fields must
// therefore go in before the first '[', which is where the salt 32 case splits this text; at the
// end they would land in [mgf].
const std::string kSha256Parts = "hash=EXPLICIT:0,SEQUENCE:sha256\nmgf=EXPLICIT:1,SEQUENCE:mgf\n"
                                 "[sha256]\noid=OID:2.16.840.1.101.3.4.2.1\nnull=NULL\n"
                                 "[mgf]\noid=OID:1.2.840.113549.1.1.8\nhash=SEQUENCE:sha256\n";

}  // namespace

TEST(AlgorithmIdentifierTest, DecodesIdentifiersOpensslEncodes)
{
    // In a refused case only name, config and accepted are used: the loop moves on before it
    // compares the remaining fields.
    struct Case
    {
        const char* name;
        std::string config;
        bool accepted;
        HashAlgorithm::HashAlgorithmType hash;
        bool pss;
        HashAlgorithm::HashAlgorithmType mgf1Hash;
        std::int32_t salt;
    };
    // For sha256WithRSA the second element may be NULL, absent or even an integer, but zero or
    // three elements are refused. An accepted identifier need not have a hash, as ML-DSA-65 shows.
    // PSS without parameters takes the defaults: SHA-1 for both hashes and a salt of 20 bytes.
    const Case cases[] = {
        {"sha256WithRSA and NULL", "asn1=SEQUENCE:a\n[a]\noid=OID:1.2.840.113549.1.1.11\nnull=NULL\n", true,
         HashAlgorithm::SHA256, false, HashAlgorithm::none, 0},
        {"sha256WithRSA alone", "asn1=SEQUENCE:a\n[a]\noid=OID:1.2.840.113549.1.1.11\n", true, HashAlgorithm::SHA256,
         false, HashAlgorithm::none, 0},
        {"sha256WithRSA and an integer", "asn1=SEQUENCE:a\n[a]\noid=OID:1.2.840.113549.1.1.11\nx=INTEGER:5\n", true,
         HashAlgorithm::SHA256, false, HashAlgorithm::none, 0},
        {"three elements", "asn1=SEQUENCE:a\n[a]\noid=OID:1.2.840.113549.1.1.11\nn=NULL\nm=NULL\n", false,
         HashAlgorithm::none, false, HashAlgorithm::none, 0},
        {"empty", "asn1=SEQUENCE:a\n[a]\n", false, HashAlgorithm::none, false, HashAlgorithm::none, 0},
        {"rsaEncryption", "asn1=SEQUENCE:a\n[a]\noid=OID:1.2.840.113549.1.1.1\nnull=NULL\n", false, HashAlgorithm::none,
         false, HashAlgorithm::none, 0},
        {"ML-DSA-65", "asn1=SEQUENCE:a\n[a]\noid=OID:2.16.840.1.101.3.4.3.18\n", true, HashAlgorithm::none, false,
         HashAlgorithm::none, 0},
        {"Ed25519", "asn1=SEQUENCE:a\n[a]\noid=OID:1.3.101.112\n", true, HashAlgorithm::SHA512, false,
         HashAlgorithm::none, 0},
        {"PSS without parameters", "asn1=SEQUENCE:a\n[a]\noid=OID:1.2.840.113549.1.1.10\n", true, HashAlgorithm::SHA1,
         true, HashAlgorithm::SHA1, 20},
        {"PSS sha256 salt 32 trailer",
         kPssHead + kSha256Parts.substr(0, kSha256Parts.find('[')) +
             "salt=EXPLICIT:2,INTEGER:32\ntrailer=EXPLICIT:3,INTEGER:7\n" + kSha256Parts.substr(kSha256Parts.find('[')),
         true, HashAlgorithm::SHA256, true, HashAlgorithm::SHA256, 32},
        {"PSS with another mask function",
         kPssHead + "mgf=EXPLICIT:1,SEQUENCE:mgf\n[mgf]\noid=OID:1.2.840.113549.1.1.9\nhash=SEQUENCE:h\n"
                    "[h]\noid=OID:2.16.840.1.101.3.4.2.1\n",
         false, HashAlgorithm::none, true, HashAlgorithm::none, 0},
        {"PSS with the plain SHA-224 digest",
         kPssHead + "hash=EXPLICIT:0,SEQUENCE:h\n[h]\noid=OID:2.16.840.1.101.3.4.2.4\n", false, HashAlgorithm::none,
         true, HashAlgorithm::none, 0},
        {"PSS salt that is no integer", kPssHead + "salt=EXPLICIT:2,OCTETSTRING:32\n", false, HashAlgorithm::none, true,
         HashAlgorithm::none, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> der = opensslDer(c.config);
        ASSERT_FALSE(der.empty());
        corelib::ByteArray bytes;
        ASSERT_TRUE(bytes.Assign(static_cast<std::int64_t>(der.size()), der.data()));
        corelib::CountedPtr<corelib::ASN1> node = corelib::ASN1::Parse(bytes, false);
        // Parsing must succeed for the refused cases as well, so that the refusal is known to come
        // from decode and not from malformed DER.
        ASSERT_TRUE(node);
        AlgorithmIdentifier identifier;
        ASSERT_EQ(identifier.decode(node.get()), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(identifier.hashType(), c.hash);
        // The parameters are present only for PSS. This has to stop the test on a mismatch,
        // because the checks below dereference them.
        ASSERT_EQ(static_cast<bool>(identifier.pssParams()), c.pss);
        if (c.pss)
        {
            EXPECT_EQ(identifier.pssParams()->maskGeneration, corelib::RsaPssParams::kMgf1);
            EXPECT_EQ(identifier.pssParams()->mgf1Hash, c.mgf1Hash);
            EXPECT_EQ(identifier.pssParams()->saltLength, c.salt);
        }
    }
}

TEST(AlgorithmIdentifierTest, HashTypesOfIdentifierTexts)
{
    // Starts with a value other than none, so the first lookup shows that it writes none itself:
    // an identifier can be known and still have no separate hash.
    HashAlgorithm::HashAlgorithmType type = HashAlgorithm::SHA1;
    EXPECT_TRUE(corelib::hashTypeFromOid("1.3.101.113", &type));
    EXPECT_EQ(type, HashAlgorithm::none);
    EXPECT_TRUE(corelib::hashTypeFromOid("1.2.840.113549.1.1.14", &type));
    EXPECT_EQ(type, HashAlgorithm::SHA224);
    // A refusal also resets the output. The first entry proves it, since type still holds SHA224
    // at that point. The entry with a trailing blank and the empty text are refused like the rest.
    for (const char* refused : {"2.16.840.1.101.3.4.2.4", "2.16.840.1.101.3.4.3.18", "1.2.840.113549.1.1.10",
                                "1.2.840.113549.1.1.1", "2.16.840.1.101.3.4.2.6", "1.3.14.3.2.26 ", ""})
    {
        EXPECT_FALSE(corelib::hashTypeFromOid(refused, &type)) << refused;
        EXPECT_EQ(type, HashAlgorithm::none);
    }
    EXPECT_FALSE(corelib::hashTypeFromOid(nullptr, &type));
    // The two lookups are not inverses: this digest identifier is the first one refused above,
    // where SHA224 is found by its signature identifier instead.
    EXPECT_STREQ(corelib::digestOidOf(HashAlgorithm::SHA224), "2.16.840.1.101.3.4.2.4");
    // A hash type without an identifier gives a null pointer, so a caller has to check before
    // using the text.
    EXPECT_EQ(corelib::digestOidOf(HashAlgorithm::SHA512_256), nullptr);
}
