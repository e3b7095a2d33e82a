/*
 * Builds DER Names from lists of attributes and checks how corelib prints them and how it matches
 * them against wanted name and value pairs. A test name is encoded from the inside out, type and
 * value into a pair, pairs into a SET, SETs into a SEQUENCE, and the finished bytes are parsed
 * again, so the functions under test work on parsed input and not on the tree that was built.
 * Expected results are written out by hand in case tables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/pki/asn1/ASN1.h"

using corelib::ASN1;
using corelib::ByteArray;

namespace
{

struct Attribute
{
    // Dotted text for EncodeOid. The tag below is given separately, so the same octets can be
    // tried as different string types.
    const char* oid;
    std::uint8_t tag;
    std::string value;  // raw value octets
};

// A Name whose RDNs each hold the given attributes, built and then read back as the reader sees input.
corelib::CountedPtr<ASN1> nameOf(const std::vector<std::vector<Attribute>>& rdns)
{
    ASN1 name(0x30);
    for (const auto& rdn : rdns)
    {
        ASN1 set(0x31);
        for (const Attribute& attribute : rdn)
        {
            ByteArray oid;
            // EncodeOid writes a complete element, tag and length included, so it is parsed back
            // into an ASN1 before it can become a child.
            EXPECT_TRUE(corelib::EncodeOid(attribute.oid, oid));
            corelib::CountedPtr<ASN1> type = ASN1::Parse(oid, true);
            ByteArray value;
            // An empty value is set by size alone, without a source pointer; the case that prints
            // CN="" comes through here.
            if (attribute.value.empty())
                EXPECT_TRUE(value.SetSize(0));
            else
                EXPECT_TRUE(value.Assign(static_cast<std::int64_t>(attribute.value.size()), attribute.value.data()));
            ASN1 pair(0x30);
            EXPECT_TRUE(pair.AddChild(*type));
            EXPECT_TRUE(pair.AddChild(ASN1(attribute.tag, value)));
            EXPECT_TRUE(set.AddChild(pair));
        }
        EXPECT_TRUE(name.AddChild(set));
    }
    // Passing false leaves the children to be decoded when the formatter or the matcher asks for
    // them.
    return ASN1::Parse(name.GetEncoding(), false);
}

std::wstring formatted(ASN1* name, bool reverse = false)
{
    // FormatNameW hands over a buffer that the caller releases with free, so the text is copied
    // first. The failure text differs from L"", which is the right answer for a Name without RDNs.
    wchar_t* text = nullptr;
    if (!corelib::FormatNameW(name, &text, reverse))
        return L"<failed>";
    std::wstring copy(text);
    std::free(text);
    return copy;
}

constexpr const char* kCN = "2.5.4.3";
constexpr const char* kO = "2.5.4.10";

}  // namespace

TEST(DerNameTest, FormatsNamesForDisplay)
{
    struct Case
    {
        std::vector<std::vector<Attribute>> rdns;
        const wchar_t* text;
    };
    // The length is given because the string contains zero bytes; the octets 00 61 00 2C 00 62 are
    // "a,b" in big-endian 16-bit units.
    const std::string bmpComma("\x00\x61\x00\x2C\x00\x62", 6);
    // A comma, a leading space or an empty value brings quotes here, yet the same a,b under tag
    // 0x1E stays bare. Text ends at an embedded zero, and the single octet E9 under 0x14 gives the
    // same character as C3 A9 under 0x0C.
    const Case cases[] = {
        {{{{kCN, 0x0C, "a,b"}}}, L"CN=\"a,b\""},
        {{{{kCN, 0x1E, bmpComma}}}, L"CN=a,b"},
        {{{{kCN, 0x13, ""}}}, L"CN=\"\""},
        {{{{"2.5.4.97", 0x0C, "x"}}}, L"OID.Unknown=x"},
        {{{{"2.5.4.6", 0x13, "DE"}}, {{kO, 0x0C, "Maker"}}, {{kCN, 0x0C, " padded"}}},
         L"C=DE, O=Maker, CN=\" padded\""},
        {{{{kCN, 0x0C, "x"}, {kO, 0x0C, "y"}}}, L"CN=x, O=y"},  // a multi-valued RDN joins with ", "
        {{{{kCN, 0x0C, std::string("cut\0here", 8)}}}, L"CN=cut"},
        {{{{kCN, 0x14, "caf\xE9"}}}, L"CN=caf\u00E9"},
        {{{{kCN, 0x0C, "caf\xC3\xA9"}}}, L"CN=caf\u00E9"},
        {{}, L""},
    };
    for (const Case& c : cases)
    {
        corelib::CountedPtr<ASN1> name = nameOf(c.rdns);
        ASSERT_TRUE(name);
        EXPECT_EQ(formatted(name.get()), c.text);
    }
    corelib::CountedPtr<ASN1> two = nameOf({{{kCN, 0x0C, "x"}}, {{kO, 0x0C, "y"}}});
    // Reversal swaps the order of the RDNs, giving O before CN.
    EXPECT_EQ(formatted(two.get(), true), L"O=y, CN=x");
}

TEST(DerNameTest, LongNamesGrowTheBufferUpToItsBound)
{
    corelib::CountedPtr<ASN1> fits = nameOf({{{kCN, 0x0C, std::string(3000, 'a')}}});
    // "CN=" adds 3 characters to the 3000 of the value.
    EXPECT_EQ(formatted(fits.get()).size(), 3003u);
    // 3 + 4093 = 4096 characters, not counting a terminator, is already refused.
    corelib::CountedPtr<ASN1> tooLong = nameOf({{{kCN, 0x0C, std::string(4093, 'a')}}});
    // Starts as a non-null pattern, so the last check proves that a failing call itself clears the
    // pointer.
    wchar_t* text = reinterpret_cast<wchar_t*>(1);
    EXPECT_FALSE(corelib::FormatNameW(tooLong.get(), &text, false));
    EXPECT_EQ(text, nullptr);
}

TEST(DerNameTest, MatchesNamesAgainstAList)
{
    const wchar_t* cnX[] = {L"CN", L"x"};
    // The count is in pairs: 1 covers two strings, a name followed by its value.
    const corelib::NameMatchList wantCnX{1, cnX};
    struct Case
    {
        std::vector<std::vector<Attribute>> rdns;
        std::int32_t result;
    };
    // Attributes beyond the wanted ones give NameMatchWithMore, while a wanted attribute that is
    // missing altogether, as with O=y alone, counts as differing.
    const Case cases[] = {
        {{{{kCN, 0x0C, "x"}}, {{kO, 0x0C, "y"}}}, corelib::NameMatchWithMore},
        {{{{kCN, 0x0C, "x"}}}, corelib::NameMatchExact},
        {{{{kCN, 0x0C, "z"}}}, corelib::NameMatchDiffers},
        {{{{kO, 0x0C, "y"}}}, corelib::NameMatchDiffers},
        {{{{kCN, 0x0C, "x"}}, {{kCN, 0x0C, "z"}}}, corelib::NameMatchDiffers},  // the later RDN decides
        {{{{kCN, 0x0C, "x,y"}}}, corelib::NameMatchDiffers},                    // values are compared unquoted
    };
    for (const Case& c : cases)
    {
        corelib::CountedPtr<ASN1> name = nameOf(c.rdns);
        EXPECT_EQ(corelib::MatchName(name.get(), &wantCnX), c.result);
    }
    // Unnamed attributes are matched by their dotted identifier.
    const wchar_t* byOid[] = {L"2.5.4.97", L"v"};
    const corelib::NameMatchList wantOid{1, byOid};
    corelib::CountedPtr<ASN1> unknown = nameOf({{{"2.5.4.97", 0x0C, "v"}}});
    EXPECT_EQ(corelib::MatchName(unknown.get(), &wantOid), corelib::NameMatchExact);

    corelib::CountedPtr<ASN1> empty = nameOf({});
    EXPECT_EQ(corelib::MatchName(empty.get(), &wantCnX), corelib::NameMatchNothingToCompare);
    EXPECT_EQ(corelib::MatchName(nullptr, &wantCnX), corelib::NameMatchNothingToCompare);
    // One RDN that holds no attribute is malformed, unlike a Name with no RDN or a null Name,
    // which leave nothing to compare.
    corelib::CountedPtr<ASN1> emptyRdn = nameOf({{}});
    EXPECT_EQ(corelib::MatchName(emptyRdn.get(), &wantCnX), corelib::NameMatchMalformed);
}
