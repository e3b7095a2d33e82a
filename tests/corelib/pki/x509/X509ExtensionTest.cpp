#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/x509/AuthorityKeyIdentifierExtension.h"
#include "corelib/pki/x509/BasicConstraintsExtension.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/KeyUsageExtension.h"
#include "corelib/pki/x509/SubjectKeyIdentifierExtension.h"
#include "corelib/pki/x509/X509ExtensionCollection.h"

using corelib::ASN1;
using corelib::ByteArray;
using corelib::CountedPtr;
using corelib::X509Extension;

namespace
{

ByteArray extensionHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        if (hex[i] == ' ')
        {
            --i;
            continue;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    ByteArray array;
    array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data());
    return array;
}

CountedPtr<X509Extension> extensionFrom(const std::string& hex)
{
    CountedPtr<ASN1> element = ASN1::Parse(extensionHex(hex), true);
    if (!element)
        return {};
    return X509Extension::Create(element.get());
}

// A generic extension of the identifier with the value given.
template <typename T>
CountedPtr<T> typedFrom(const char* oid, const std::string& valueHex)
{
    X509Extension generic;
    EXPECT_TRUE(generic.SetBase(oid, extensionHex(valueHex), false));
    return X509Extension::MakeTyped<T>(generic);
}

}  // namespace

TEST(X509ExtensionTest, ExtensionElementsAreReadOnlyInTheirDerForms)
{
    struct Case
    {
        const char* hex;
        bool accepted;
        bool critical;
    };
    const Case cases[] = {
        // 2.5.29.19, critical, value SEQUENCE { BOOLEAN TRUE }
        {"300f 0603551d13 0101ff 0405 30030101ff", true, true},
        // a TRUE written as 01 is not DER
        {"300f 0603551d13 010101 0405 30030101ff", false, false},
        // an explicit FALSE is taken
        {"300f 0603551d13 010100 0405 30030101ff", true, false},
        // a BOOLEAN with nothing after it
        {"3008 0603551d13 0101ff", false, false},
        // a third element after the value is ignored
        {"300e 0603551d13 0405 30030101ff 0500", true, false},
        // an empty value
        {"3007 0603551d13 0400", false, false},
        // the value must be an OCTET STRING
        {"300c 0603551d13 0305 0030030101", false, false},
        // not a SEQUENCE, or one element only
        {"310c 0603551d13 0405 30030101ff", false, false},
        {"3005 0603551d13", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hex);
        CountedPtr<X509Extension> extension = extensionFrom(c.hex);
        ASSERT_EQ(static_cast<bool>(extension), c.accepted);
        if (extension)
        {
            EXPECT_EQ(extension->GetOid(), "2.5.29.19");
            EXPECT_EQ(extension->IsCritical(), c.critical);
        }
    }
    auto basic = X509Extension::MakeTyped<corelib::BasicConstraintsExtension>(*extensionFrom(cases[0].hex));
    ASSERT_TRUE(basic->DecodeValue());
    EXPECT_TRUE(basic->IsCa());
    EXPECT_EQ(basic->GetPathLength(), -1);
}

TEST(X509ExtensionTest, OneMalformedExtensionRefusesTheCollectionAndFindGivesTheFirstOfAnIdentifier)
{
    CountedPtr<ASN1> good = ASN1::Parse(
        extensionHex("3022 300f 0603551d13 0101ff 0405 30030101ff 300f 0603551d13 0101ff 0405 3003020102"), true);
    auto collection = corelib::X509ExtensionCollection::Create(good.get());
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->GetSize(), 2);
    EXPECT_TRUE(collection->Contains("2.5.29.19"));
    EXPECT_FALSE(collection->Contains("2.5.29.1"));
    EXPECT_FALSE(collection->Contains(nullptr));
    EXPECT_EQ(collection->Find("2.5.29.19").get(), collection->GetAt(0).get());

    CountedPtr<ASN1> bad =
        ASN1::Parse(extensionHex("3018 300f 0603551d13 0101ff 0405 30030101ff 3005 0603551d13"), true);
    EXPECT_FALSE(corelib::X509ExtensionCollection::Create(bad.get()));
    CountedPtr<ASN1> empty = ASN1::Parse(extensionHex("3000"), true);
    auto none = corelib::X509ExtensionCollection::Create(empty.get());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetSize(), 0);
}

TEST(X509ExtensionTest, BasicConstraintsDecodeTheFlagAndPathLength)
{
    struct Case
    {
        const char* value;
        bool decoded;
        bool ca;
        std::int32_t pathLength;
    };
    const Case cases[] = {
        {"3006 0101ff 020100", true, true, 0},
        {"3003 020103", true, false, 3},
        {"3008 0101ff 020100 0500", false, true, 0},
        {"3003 010101", true, false, -1},
        {"3000", true, false, -1},
        {"3003 0101ff", true, true, -1},
        {"3004 0102ffff", false, false, -1},
        {"0400", false, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto basic = typedFrom<corelib::BasicConstraintsExtension>("2.5.29.19", c.value);
        ASSERT_TRUE(basic);
        EXPECT_EQ(basic->DecodeValue(), c.decoded);
        if (c.decoded)
        {
            EXPECT_EQ(basic->IsCa(), c.ca);
            EXPECT_EQ(basic->GetPathLength(), c.pathLength);
        }
    }
}

TEST(X509ExtensionTest, KeyUsageTakesOnlyDecipherOnlyFromItsSecondOctet)
{
    struct Case
    {
        const char* value;
        bool decoded;
        std::uint32_t usage;
    };
    const Case cases[] = {
        {"03020186", true, 0x8600}, {"0303078080", true, 0x8080}, {"0303078001", false, 0}, {"030100", true, 0},
        {"030108", false, 0},       {"03020886", false, 0},       {"0400", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto usage = typedFrom<corelib::KeyUsageExtension>("1.2.3", c.value);
        ASSERT_TRUE(usage);
        // The typed object names its own identifier whatever it was made from.
        EXPECT_EQ(usage->GetOid(), "2.5.29.15");
        EXPECT_EQ(usage->DecodeValue(), c.decoded);
        if (c.decoded)
            EXPECT_EQ(usage->GetUsage(), c.usage);
    }
}

TEST(X509ExtensionTest, ExtendedKeyUsageSetsKnownPurposesAndAnyUsageAllowsEverything)
{
    // codeSigning and 1.2.3.4
    auto usage = corelib::ExtendedKeyUsageExtension::FromBytes(extensionHex("300f 06082b06010505070303 06032a0304"));
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->GetPurposes(), 0x004u);
    EXPECT_TRUE(usage->HasPurpose(2));
    EXPECT_FALSE(usage->HasPurpose(7));

    const std::uint32_t codeAndTime[] = {2, 7};
    EXPECT_FALSE(usage->CheckPurposes(nullptr));
    const corelib::PurposeList emptyList{0, 0, codeAndTime};
    EXPECT_FALSE(usage->CheckPurposes(&emptyList));
    const corelib::PurposeList all{0, 2, codeAndTime};
    const corelib::PurposeList any{1, 2, codeAndTime};
    const corelib::PurposeList other{2, 2, codeAndTime};
    EXPECT_FALSE(usage->CheckPurposes(&all));
    EXPECT_TRUE(usage->CheckPurposes(&any));
    EXPECT_FALSE(usage->CheckPurposes(&other));

    auto anyUsage =
        corelib::ExtendedKeyUsageExtension::FromBytes(extensionHex("3010 06082b06010505070303 0604551d2500"));
    ASSERT_TRUE(anyUsage);
    for (std::uint32_t index = 0; index < 40; ++index)
        EXPECT_TRUE(anyUsage->HasPurpose(index)) << index;

    EXPECT_TRUE(corelib::ExtendedKeyUsageExtension::FromBytes(extensionHex("3000")));
    EXPECT_FALSE(corelib::ExtendedKeyUsageExtension::FromBytes(extensionHex("3002 0600")));
    EXPECT_FALSE(corelib::ExtendedKeyUsageExtension::FromBytes(extensionHex("0400")));
}

TEST(X509ExtensionTest, KeyIdentifiersAreGivenOnlyWhenValidAndPresent)
{
    ByteArray identifier;
    auto subject = typedFrom<corelib::SubjectKeyIdentifierExtension>("2.5.29.14", "0403010203");
    ASSERT_TRUE(subject->GetKeyIdentifier(identifier));
    EXPECT_EQ(identifier.GetLength(), 3);
    EXPECT_FALSE(typedFrom<corelib::SubjectKeyIdentifierExtension>("2.5.29.14", "0400")->GetKeyIdentifier(identifier));
    // An object made from another extension is invalid however its value reads.
    EXPECT_FALSE(typedFrom<corelib::SubjectKeyIdentifierExtension>("2.5.29.35", "0403010203")->DecodeValue());

    struct Case
    {
        const char* value;
        bool present;
        std::int64_t length;
    };
    const Case cases[] = {
        {"3014 800e0102030405060708090a0b0c0d0e 820201ff", true, 14},
        {"3004 820201ff", false, 0},
        {"3006 a004 30020500", false, 0},
        {"3000", false, 0},
        {"3002 8000", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto authority = typedFrom<corelib::AuthorityKeyIdentifierExtension>("2.5.29.35", c.value);
        ByteArray keyId;
        EXPECT_EQ(authority->GetKeyIdentifier(keyId), c.present);
        EXPECT_EQ(keyId.GetLength(), c.length);
    }
    EXPECT_EQ(typedFrom<corelib::AuthorityKeyIdentifierExtension>("2.5.29.35", "3004 820201ff")->GetStatus(), 0);
    EXPECT_LT(typedFrom<corelib::AuthorityKeyIdentifierExtension>("2.5.29.35", "3006 a004 30020500")->GetStatus(), 0);
}
