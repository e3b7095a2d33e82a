/*
 * Checks name constraints by putting generated leaves below authorities with permitted or excluded
 * name spaces and comparing the library's path result with openssl's. One script makes the
 * authorities and the numbered leaves x1 to x43; a table gives, in the same order, each leaf's
 * authority and the verdict it was written to show. The loop joins the two by position, so script
 * and table have to change together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PathOracle.h"

using pki_test::PathOracle;

namespace
{

// Authorities limited to name spaces, and leaves inside and outside them. A leaf "xN" is issued by the
// authority named in its case.
constexpr const char* kNameConstraintPaths = R"SCRIPT(
ca dns ../root "nameConstraints=critical,permitted;DNS:allowed.test"
ca dnsdot ../root "nameConstraints=critical,permitted;DNS:.allowed.test"
ca dnsout ../root "nameConstraints=critical,excluded;DNS:evil.test"
ca ip4 ../root "nameConstraints=critical,permitted;IP:192.168.0.0/255.255.0.0"
ca ip6 ../root "nameConstraints=critical,permitted;IP:2001:db8::/ffff:ffff::"
ca ip4out ../root "nameConstraints=critical,excluded;IP:10.0.0.0/255.0.0.0"
ca mail ../root "nameConstraints=critical,permitted;email:allowed.test"
ca maildot ../root "nameConstraints=critical,permitted;email:.allowed.test"
ca mailbox ../root "nameConstraints=critical,permitted;email:boss@allowed.test"
ca dir ../root "nameConstraints=critical,permitted;dirName:allowed_dn" "[allowed_dn]" "O=Allowed Org"
ca dirout ../root "nameConstraints=critical,excluded;dirName:evil_dn" "[evil_dn]" "O=Evil Org"
ca uri ../root "nameConstraints=critical,permitted;URI:.allowed.test"
ca other ../root "nameConstraints=critical,permitted;otherName:1.2.3.4;UTF8:x"
ca rid ../root "nameConstraints=critical,permitted;RID:1.2.3.4"
# A subtree with a minimum distance of 1, which certificates do not define, and constraints that do not decode.
ca minimum ../root "2.5.29.30=critical,DER:3015A0133011820C616C6C6F7765642E74657374800101"
ca broken ../root "2.5.29.30=critical,DER:3003020101"
# The anchor itself limited, with an unlimited authority between it and the leaves.
selfca ncroot "nameConstraints=critical,permitted;DNS:allowed.test"
ca plain ncroot
n=0
l() { n=$((n+1)); leaf x$n "$@"; }
l dns "/CN=x1" "subjectAltName=DNS:www.allowed.test"
l dns "/CN=x2" "subjectAltName=DNS:allowed.test"
l dns "/CN=x3" "subjectAltName=DNS:www.evil.test"
l dns "/CN=x4" "subjectAltName=DNS:notallowed.test"
l dns "/CN=x5" "subjectAltName=DNS:WWW.Allowed.Test"
l dns "/CN=x6" "subjectAltName=email:a@evil.test"
l dns "/CN=x7" "subjectAltName=DNS:www.allowed.test,DNS:www.evil.test"
l dnsdot "/CN=x8" "subjectAltName=DNS:allowed.test"
l dnsdot "/CN=x9" "subjectAltName=DNS:a.allowed.test"
l dnsout "/CN=x10" "subjectAltName=DNS:www.evil.test"
l dnsout "/CN=x11" "subjectAltName=DNS:www.good.test"
l ip4 "/CN=x12" "subjectAltName=IP:192.168.5.4"
l ip4 "/CN=x13" "subjectAltName=IP:10.0.0.1"
l ip4 "/CN=x14" "subjectAltName=IP:::1"
l ip6 "/CN=x15" "subjectAltName=IP:2001:db8::1"
l ip6 "/CN=x16" "subjectAltName=IP:2001:db9::1"
l ip4out "/CN=x17" "subjectAltName=IP:10.1.2.3"
l ip4out "/CN=x18" "subjectAltName=IP:11.0.0.1"
l mail "/CN=x19" "subjectAltName=email:a@allowed.test"
l mail "/CN=x20" "subjectAltName=email:a@evil.test"
l mail "/CN=x21" "subjectAltName=email:a@sub.allowed.test"
l mail "/CN=x22/emailAddress=a@evil.test"
l mail "/CN=x23/emailAddress=a@allowed.test"
l maildot "/CN=x24" "subjectAltName=email:a@sub.allowed.test"
l maildot "/CN=x25" "subjectAltName=email:a@allowed.test"
l mailbox "/CN=x26" "subjectAltName=email:boss@allowed.test"
l mailbox "/CN=x27" "subjectAltName=email:other@allowed.test"
l dir "/O=Allowed Org/CN=x28"
l dir "/O=Evil Org/CN=x29"
l dir "/O=  ALLOWED   org /CN=x30"
l dir "/CN=x31/O=Allowed Org"
l dir "/O=Allowed Org/CN=x32" "subjectAltName=dirName:evil_dn" "[evil_dn]" "O=Evil Org"
l dirout "/O=Evil Org/CN=x33"
l dirout "/O=Good Org/CN=x34"
l uri "/CN=x35" "subjectAltName=URI:http://www.allowed.test/x"
l uri "/CN=x36" "subjectAltName=URI:http://www.evil.test/"
l other "/CN=x37" "subjectAltName=otherName:1.2.3.4;UTF8:y"
l other "/CN=x38" "subjectAltName=DNS:x.test"
l rid "/CN=x39" "subjectAltName=RID:1.2.3.4"
l plain "/CN=x40" "subjectAltName=DNS:www.evil.test"
l plain "/CN=x41" "subjectAltName=DNS:www.allowed.test"
l minimum "/CN=x42" "subjectAltName=DNS:www.allowed.test"
l broken "/CN=x43" "subjectAltName=DNS:www.allowed.test"
)SCRIPT";

}  // namespace

TEST(NameConstraintsTest, NamesBelowLimitedAuthoritiesAreJudgedAsOpensslJudgesThem)
{
    ASSERT_TRUE(pki_test::OpensslPki::get().ready());
    const PathOracle oracle("nameconstraints", kNameConstraintPaths);
    ASSERT_TRUE(oracle.ready()) << oracle.log();
    struct Case
    {
        const char* authority;
        // What the case shows; openssl's verdict is the expected one, and the test fails when openssl disagrees
        // with the one written here, so that a case cannot silently stop showing what it is meant to.
        bool accepted;
    };
    // Row i belongs to leaf x(i+1), so a leaf added in the middle of the script shifts those after
    // it. Some close pairs: x2 is the permitted name itself and passes, x4 (notallowed.test) only
    // ends in the same letters and fails. x5 shows that case is ignored. x8 fails because
    // .allowed.test needs a further label, which x9 has. x6 passes because a DNS limit says
    // nothing about mail addresses. x7 fails through one bad name among two.
    const Case cases[] = {
        {"dns", true},     {"dns", true},      {"dns", false},    {"dns", false},    {"dns", true},
        {"dns", true},     {"dns", false},     {"dnsdot", false}, {"dnsdot", true},  {"dnsout", false},
        {"dnsout", true},  {"ip4", true},      {"ip4", false},    {"ip4", false},    {"ip6", true},
        {"ip6", false},    {"ip4out", false},  {"ip4out", true},  {"mail", true},    {"mail", false},
        {"mail", false},   {"mail", false},    {"mail", true},    {"maildot", true}, {"maildot", false},
        {"mailbox", true}, {"mailbox", false}, {"dir", true},     {"dir", false},    {"dir", true},
        {"dir", false},    {"dir", false},     {"dirout", false}, {"dirout", true},  {"uri", true},
        {"uri", false},    {"other", false},   {"other", true},   {"rid", false},    {"plain", false},
        {"plain", true},   {"minimum", false}, {"broken", false},
    };
    // The index is needed to form the leaf's name, so the loop counts instead of ranging over the
    // cases. Both verdicts are taken with non-fatal checks, so one failing leaf does not hide the
    // rest.
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        // The script's counter is raised before its first use, so the names start at x1: index 0
        // gives x1 and index 42 gives x43.
        const std::string leaf = "x" + std::to_string(i + 1);
        const Case& c = cases[i];
        SCOPED_TRACE(leaf + " below " + c.authority);
        const std::vector<std::string> intermediates = {c.authority};
        const std::string root = std::string(c.authority) == "plain" ? "ncroot" : "root";
        const bool openssl = oracle.opensslAccepts(root, intermediates, leaf);
        // Mail limits also reach the emailAddress in the subject, as x22 and x23 show without any
        // alternative name. Directory names match from the front, ignoring case and extra spaces:
        // x30 passes, x31 has the organisation after the common name and fails.
        EXPECT_EQ(openssl, c.accepted) << "openssl's verdict is not the one the case was written for";
        std::uint32_t status = 0;
        const std::int32_t result = oracle.build(root, intermediates, leaf, &status);
        // Agreement is on acceptance alone; the library's own result and status are printed to
        // explain a mismatch. A constraint of a kind that is not compared refuses a leaf carrying
        // that kind (x37, x39) but leaves other names alone (x38), and the undecodable one of
        // broken refuses x43.
        EXPECT_EQ(result == 0, openssl) << "result " << result << " status " << std::hex << status;
    }
}
