#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpensslPki.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

using corelib::CountedPtr;
using corelib::FileTrustVerifier;
using corelib::X509Certificate;
using corelib::X509Chain;
using corelib::CPKCS7::ContentInfo;
using corelib::CPKCS7::SignedData;
using pki_test::OpensslPki;

namespace
{

constexpr const char* kBudgetDataOid = "1.2.840.113549.1.7.1";

// A signed message of make_chain_bag.py's, in a folder of its own beside the test PKI; empty when it could not
// be made or read.
CountedPtr<SignedData> budgetMessage(const std::string& folder, const std::string& arguments)
{
    const std::string tool = std::string(VQ_SOURCE_DIR) + "/tests/corelib/pki/tools/make_chain_bag.py";
    if (OpensslPki::get().run("/usr/bin/python3 '" + tool + "' " + folder + " " + arguments + " && echo made") !=
        "made\n")
        return {};
    CountedPtr<ContentInfo> outer = ContentInfo::FromBytes(OpensslPki::get().bytes(folder + "/message.p7s"), false);
    if (!outer || outer->GetContentType() != corelib::CPKCS7::kSignedDataOid)
        return {};
    return SignedData::FromBytes(outer->GetContent(), false);
}

FileTrustVerifier* budgetContextWithRoot()
{
    FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
    const corelib::CertificateBlob blob{root.data(), root.size()};
    EXPECT_TRUE(context->setCertificates(&blob, 1, false));
    return context;
}

// A time when the test PKI's certificates are valid.
std::int64_t budgetNow()
{
    return OpensslPki::get().certificate("code")->GetNotBefore() + 3600;
}

}  // namespace

class X509ChainBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI"; }
};

// Messages whose certificates offer a chain builder thousands of signature checks: a build makes at most its
// budget of them, checks a (certificate, issuer key) pair once whichever path reaches it, and is refused when
// the budget is spent.
TEST_F(X509ChainBudgetTest, CertificateBagsThatWouldCostThousandsOfSignatureChecksAreRefusedWithinTheBudget)
{
    struct Case
    {
        const char* folder;
        std::string arguments;
        std::int32_t result;
        // The signature checks made: exactly these, or at most these.
        std::int64_t checks;
        bool exact;
    };
    const Case cases[] = {
        // 50 same-name authorities over the signer's own key, each issued under a name that 455 authorities
        // with 16384-bit keys carry: 22,750 checks with the largest keys the verifier takes. The target's
        // signature is checked once for the one key all 50 share, and then three of the large keys' checks
        // weigh what the build may spend.
        {"same-key", "same-key --key leaf.key --count 50 --big-count 455", X509Chain::kSignatureChecksSpent, 4, true},
        // 40 same-name authorities, each with its own key, none of which signed the target.
        {"many-keys", "many-keys --key leaf.key --count 40", X509Chain::kSignatureChecksSpent,
         X509Chain::kMaxSignatureChecks, true},
        // Two names certifying each other eight times over: the paths run in circles until the candidate
        // limit, but each of the 17 certificates is checked against each key once.
        {"loop", "loop --key leaf.key --second-key inter.key --count 8", 61, 17, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder);
        CountedPtr<SignedData> message = budgetMessage(c.folder, c.arguments);
        ASSERT_TRUE(message);
        FileTrustVerifier* context = budgetContextWithRoot();
        EXPECT_EQ(message->VerifyWithChain(context, budgetNow(), 0, kBudgetDataOid), c.result);
        ASSERT_TRUE(message->GetChain());
        const std::int64_t checks = message->GetChain()->GetSignatureChecks();
        EXPECT_LE(checks, X509Chain::kMaxSignatureChecks);
        EXPECT_LE(message->GetChain()->GetSignatureCheckWeight(), corelib::SignatureCheckBudget::kMaxWeight);
        if (c.exact)
            EXPECT_EQ(checks, c.checks);
        else
            EXPECT_LE(checks, c.checks);
        FileTrustVerifier::destroy(context);
    }
}

// Same-name issuers that cannot be the issuer are passed over before any signature check: out of their validity,
// naming another key identifier, with a key of another algorithm, or with a key larger than the verifier takes.
TEST_F(X509ChainBudgetTest, IssuersExcludedByValidityKeyIdentifierOrKeyCostNoSignatureCheck)
{
    CountedPtr<SignedData> message =
        budgetMessage("decoys", "decoys --key code.key --authority inter.der --target code.der --count 20");
    ASSERT_TRUE(message);
    ASSERT_EQ(message->GetCertificates()->GetSize(), 82);
    FileTrustVerifier* context = budgetContextWithRoot();
    EXPECT_EQ(message->VerifyWithChain(context, budgetNow(), 0, kBudgetDataOid), 0);
    ASSERT_TRUE(message->GetChain());
    // code by inter, inter by the root, the root by itself.
    EXPECT_EQ(message->GetChain()->GetSignatureChecks(), 3);
    EXPECT_EQ(message->GetChain()->GetPath()->GetSize(), 2);
    FileTrustVerifier::destroy(context);
}

// The certificates that name the signer are the sender's too: a search through many of them over the largest
// keys stops once their checks weigh what a build may spend, and a signer found only behind them is not found.
TEST_F(X509ChainBudgetTest, ASignerSearchStopsAtTheWeightOfItsChecks)
{
    struct Case
    {
        int decoys;
        std::int32_t result;
    };
    // One decoy weighs less than the budget: the signer behind it is still found. Two weigh more.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 29}, {40, 29}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.decoys);
        const std::string folder = "signer-decoys-" + std::to_string(c.decoys);
        CountedPtr<SignedData> message =
            budgetMessage(folder, "signer-decoys --key leaf.key --count " + std::to_string(c.decoys));
        ASSERT_TRUE(message);
        ASSERT_EQ(message->GetCertificates()->GetSize(), c.decoys + 1);
        EXPECT_EQ(message->VerifySignature(kBudgetDataOid), c.result);
    }
}
