/*
 * Tests how PEM bundles become the certificate sets a build carries, and how trust contexts take
 * them. Set A holds the maker's roots, which are pinned; set B holds those roots followed by the
 * other anchors. The sets are handed to a FileTrustVerifier as pinned certificates and as anchors,
 * and a signature is then checked with them. Damage in either bundle has to empty both sets, and
 * in a way that a context refuses, unlike a bundle that is simply empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../SignedFileTools.h"
#include "OpensslPki.h"
#include "corelib/pki/chain/BuiltInCertificateSets.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

using corelib::BuiltInCertificateSets;
using corelib::CertificateBlob;
using corelib::FileTrustVerifier;
using pki_test::OpensslPki;

namespace
{
// Copies a set into vectors that can be compared with files. A null array is treated as empty
// whatever the count says, which the loop checks before it touches an element.
std::vector<std::vector<unsigned char>> blobsOf(const BuiltInCertificateSets& sets, char set)
{
    std::uint64_t count = 0;
    const CertificateBlob* blobs = sets.get(set, &count);
    std::vector<std::vector<unsigned char>> out;
    for (std::uint64_t i = 0; blobs != nullptr && i < count; ++i)
        out.emplace_back(blobs[i].data, blobs[i].data + blobs[i].length);
    return out;
}

// A PEM bundle of the named certificates as openssl prints them, with the subject line it puts before each.
std::string bundle(const std::vector<std::string>& names)
{
    std::string text;
    // The -subject option puts a line of text before each certificate, so the reader has to skip
    // what stands outside the BEGIN and END lines.
    for (const std::string& name : names)
        text += corelib_test::runCommand("openssl x509 -subject -in " + OpensslPki::get().path(name + ".pem").string());
    return text;
}
}  // namespace

TEST(BuiltInCertificateSetsTest, BundlesGiveTheMakerRootsPinnedAndAllRootsAsAnchors)
{
    ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI";
    const OpensslPki& pki = OpensslPki::get();
    const auto sets = BuiltInCertificateSets::fromPem(bundle({"root", "ecroot"}), bundle({"md5root"}));
    EXPECT_EQ(blobsOf(sets, 'A'),
              (std::vector<std::vector<unsigned char>>{pki.read("root.der"), pki.read("ecroot.der")}));
    // The order is part of the check: the maker's roots come first, in bundle order, and the
    // anchor bundle's md5root after them.
    EXPECT_EQ(blobsOf(sets, 'B'), (std::vector<std::vector<unsigned char>>{pki.read("root.der"), pki.read("ecroot.der"),
                                                                           pki.read("md5root.der")}));
    // Starts at 7 so that the 0 below proves the call wrote it. An unknown set name gives no array
    // and a count of zero.
    std::uint64_t count = 7;
    EXPECT_EQ(sets.get('C', &count), nullptr);
    EXPECT_EQ(count, 0u);

    // A context given the sets as the built-in ones are given: the maker's root anchors and is pinned.
    FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    ASSERT_NE(context, nullptr);
    std::uint64_t pinnedCount = 0;
    std::uint64_t anchorCount = 0;
    const CertificateBlob* pinned = sets.get('A', &pinnedCount);
    const CertificateBlob* anchors = sets.get('B', &anchorCount);
    // The last argument chooses the target: true fills the pinned set, false the anchors. The
    // maker's root goes to both, because being pinned and being an anchor are judged separately.
    ASSERT_TRUE(context->setCertificates(pinned, pinnedCount, true));
    ASSERT_TRUE(context->setCertificates(anchors, anchorCount, false));
    const auto outer = corelib::CPKCS7::ContentInfo::FromBytes(pki.bytes("attached.p7"), false);
    auto signedData = corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
    // kRecordPinned makes the chain note whether its anchor is in the pinned set, which the next
    // check reads.
    EXPECT_EQ(signedData->VerifyWithChain(context, pki.certificate("code")->GetNotBefore() + 60,
                                          corelib::X509Chain::kCheckValidity | corelib::X509Chain::kRecordPinned,
                                          "1.2.840.113549.1.7.1"),
              0);
    EXPECT_TRUE(signedData->GetChain()->IsAnchorInPinnedSet());
    FileTrustVerifier::destroy(context);
}

TEST(BuiltInCertificateSetsTest, EmptyBundlesGiveEmptySetsAndDamagedOnesTrustNothing)
{
    ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI";
    // A bundle with text but no certificate counts as empty, not as damaged.
    const auto empty = BuiltInCertificateSets::fromPem("", "no certificates here\n");
    for (char set : {'A', 'B'})
    {
        std::uint64_t count = 7;
        EXPECT_EQ(empty.get(set, &count), nullptr);
        EXPECT_EQ(count, 0u);
    }

    const std::string root = bundle({"root"});
    // Half of the text ends inside the certificate, so its END line is missing.
    const std::string cut = root.substr(0, root.size() / 2);
    const std::string notACertificate = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    // Damage is tried at the end of the maker's bundle, in the anchor bundle, and in the maker's
    // bundle beside a whole anchor bundle. Each case contains one good root as well, and that root
    // must not get through in either set.
    for (const auto& [maker, anchors] :
         std::vector<std::pair<std::string, std::string>>{{root + notACertificate, ""}, {root, cut}, {cut, root}})
    {
        const auto damaged = BuiltInCertificateSets::fromPem(maker, anchors);
        FileTrustVerifier* scratch = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
        ASSERT_NE(scratch, nullptr);
        for (char set : {'A', 'B'})
        {
            std::uint64_t count = 0;
            const CertificateBlob* blobs = damaged.get(set, &count);
            EXPECT_EQ(blobs, nullptr);
            // The refusal matters more than the null array: a context that took damaged sets as
            // empty ones would hide that the bundles could not be read.
            EXPECT_FALSE(scratch->setCertificates(blobs, count, set == 'A')) << "a context refuses the set " << set;
        }
        FileTrustVerifier::destroy(scratch);
    }

    // Contexts of mode 2 start with the sets this build was configured with (none, without bundles).
    std::uint64_t pinnedCount = 0;
    std::uint64_t anchorCount = 0;
    BuiltInCertificateSets::compiledIn().get('A', &pinnedCount);
    BuiltInCertificateSets::compiledIn().get('B', &anchorCount);
    FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 2, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(static_cast<std::uint64_t>(context->getSet(FileTrustVerifier::kAnchorSet)->GetSize()), anchorCount);
    EXPECT_EQ(static_cast<std::uint64_t>(context->getSet(FileTrustVerifier::kPinnedSet)->GetSize()), pinnedCount);
    FileTrustVerifier::destroy(context);
}
