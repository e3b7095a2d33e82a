/*
 * Compares the library's treatment of critical extensions with openssl's on the same generated
 * certificates. A small script describes authorities and leaves, PathOracle takes it and answers
 * for both sides, and a build result of 0 counts as acceptance. The first test demands that the
 * two verdicts agree. The second pins the cases where they are meant to differ, and which OIDs
 * RecognisedExtensions accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PathOracle.h"
#include "corelib/pki/x509/RecognisedExtensions.h"

using pki_test::PathOracle;

namespace
{

constexpr const char* kCriticalExtensionPaths = R"SCRIPT(
ca inter ../root
ca critinter ../root "1.2.3.4=critical,ASN1:UTF8String:x"
selfca critroot "1.2.3.4=critical,ASN1:UTF8String:x"
ca belowcritroot critroot
leaf unknowncrit inter "/CN=unknowncrit" "1.2.3.4=critical,ASN1:UTF8String:x"
leaf unknown inter "/CN=unknown" "1.2.3.4=ASN1:UTF8String:x"
leaf belowcritinter critinter "/CN=belowcritinter"
leaf belowcritanchor belowcritroot "/CN=belowcritanchor"
leaf known inter "/CN=known" "keyUsage=critical,digitalSignature" "extendedKeyUsage=critical,codeSigning" \
  "subjectAltName=critical,DNS:known.test" "basicConstraints=critical,CA:false"
# Which openssl processes and this library does not, and the other way round.
leaf policies inter "/CN=policies" "certificatePolicies=critical,1.2.3.5"
leaf criticalski inter "/CN=criticalski" "subjectKeyIdentifier=critical,hash"
)SCRIPT";

}  // namespace

TEST(CriticalExtensionTest, PathsWithCriticalExtensionsNotActedUponAreRefusedAsOpensslRefusesThem)
{
    ASSERT_TRUE(pki_test::OpensslPki::get().ready());
    const PathOracle oracle("criticalextensions", kCriticalExtensionPaths);
    ASSERT_TRUE(oracle.ready()) << oracle.log();
    struct Case
    {
        const char* root;
        std::vector<std::string> intermediates;
        const char* leaf;
        bool accepted;
    };
    // unknowncrit and unknown carry the same extension and differ only in the critical flag, so
    // the pair shows that the flag decides and not the OID. belowcritinter and belowcritanchor
    // have no such extension themselves; their refusal has to come from an authority above them.
    // The critroot row gives the anchor as its own leaf, with no intermediates.
    const Case cases[] = {
        {"root", {"inter"}, "unknowncrit", false},
        {"root", {"inter"}, "unknown", true},
        {"root", {"critinter"}, "belowcritinter", false},
        // The anchor's own extensions count too.
        {"critroot", {"belowcritroot"}, "belowcritanchor", false},
        {"critroot", {}, "critroot", false},
        {"root", {"inter"}, "known", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.leaf);
        const bool openssl = oracle.opensslAccepts(c.root, c.intermediates, c.leaf);
        EXPECT_EQ(openssl, c.accepted) << "openssl's verdict is not the one the case was written for";
        std::uint32_t status = 0;
        const std::int32_t result = oracle.build(c.root, c.intermediates, c.leaf, &status);
        // The library is held against openssl's live answer and not against the table, so a wrong
        // table entry fails above without hiding whether the two agree.
        EXPECT_EQ(result == 0, openssl) << "result " << result << " status " << std::hex << status;
    }
}

TEST(CriticalExtensionTest, OnlyWhatThePathChecksActUponIsRecognised)
{
    ASSERT_TRUE(pki_test::OpensslPki::get().ready());
    const PathOracle oracle("criticalextensions", kCriticalExtensionPaths);
    ASSERT_TRUE(oracle.ready()) << oracle.log();
    // Policies are not processed here, so a critical policy list is refused where openssl, which processes
    // them, accepts it.
    EXPECT_TRUE(oracle.opensslAccepts("root", {"inter"}, "policies"));
    // The exact code is pinned, so a refusal for some other reason fails here.
    EXPECT_EQ(oracle.build("root", {"inter"}, "policies"), 42);
    // The key identifiers pick the issuer, so a critical one is acted upon; openssl refuses it only because
    // such a certificate breaks the profile, which is not a rule of this library.
    EXPECT_EQ(oracle.build("root", {"inter"}, "criticalski"), 0);
    // Basic constraints, key usage, extended key usage, the two key identifiers, name constraints
    // and alternative names.
    for (const char* oid : {"2.5.29.19", "2.5.29.15", "2.5.29.37", "2.5.29.14", "2.5.29.35", "2.5.29.30", "2.5.29.17"})
        EXPECT_TRUE(corelib::RecognisedExtensions::IsRecognised(oid)) << oid;
    for (const char* oid : {"2.5.29.32", "1.3.6.1.5.5.7.1.1", "1.3.6.1.4.1.11129.2.4.3", "1.2.3.4", ""})
        EXPECT_FALSE(corelib::RecognisedExtensions::IsRecognised(oid)) << oid;
    // A null OID has to give false, not a crash.
    EXPECT_FALSE(corelib::RecognisedExtensions::IsRecognised(nullptr));
}
