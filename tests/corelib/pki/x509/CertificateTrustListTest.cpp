/*
 * Tests the decoding of certificate trust lists and the search for members in catalogs, on DER put
 * together by small helpers so that single fields can be left out, added or damaged. Catalogs are
 * held to one strict form, while general trust lists may carry or lack their optional fields.
 * Catalog calls answer with a status and a separate found flag, so an absent member is a success
 * with nothing found. The last test covers the text buffer used for object identifiers.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/pkcs7/CertificateTrustList.h"
#include "corelib/pki/pkcs7/MSCatalog.h"
#include "corelib/pki/pkcs7/OidText.h"

using corelib::ByteArray;
using corelib::HashAlgorithm;
using corelib::CPKCS7::MSCatalog;

namespace
{

using Der = std::vector<unsigned char>;

// Wraps content in a tag and a length. Up to 127 bytes the length is one byte; beyond that it is
// 82 and two bytes, so 300 becomes 82 01 2C. Two length bytes limit the content to 65535.
Der tlv(unsigned char tag, const Der& content)
{
    Der out{tag};
    if (content.size() < 0x80)
    {
        out.push_back(static_cast<unsigned char>(content.size()));
    }
    else
    {
        out.push_back(0x82);
        out.push_back(static_cast<unsigned char>(content.size() >> 8));
        out.push_back(static_cast<unsigned char>(content.size()));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Der join(std::initializer_list<Der> parts)
{
    Der out;
    for (const Der& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Gives the whole element, tag and length included, so callers put it straight into a SEQUENCE.
Der oidDer(const char* text)
{
    ByteArray encoded;
    EXPECT_TRUE(corelib::EncodeOid(text, encoded));
    return Der(encoded.GetData(), encoded.GetData() + encoded.GetLength());
}

Der filled(std::size_t length, unsigned char value)
{
    return Der(length, value);
}

ByteArray asBytes(const Der& der)
{
    ByteArray array;
    array.Assign(static_cast<std::int64_t>(der.size()), der.data());
    return array;
}

const Der kTime = tlv(0x17, {'2', '6', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'});

// One list entry: the identifier in an OCTET STRING, then a SET of attributes, which is left
// empty.
Der subject(const Der& identifier)
{
    return tlv(0x30, join({tlv(0x04, identifier), tlv(0x31, {})}));
}

// A catalog's trust list inside its [0] wrapper: usage, list identifier, this update, member algorithm, members.
Der catalog(const char* usage, const char* memberAlgorithm, const std::vector<Der>& members, bool withVersion = false)
{
    Der memberList;
    for (const Der& member : members)
        memberList.insert(memberList.end(), member.begin(), member.end());
    // An empty part adds no bytes to the join, so leaving out the version leaves no trace in the
    // encoding.
    Der list = join({withVersion ? tlv(0x02, {0x01}) : Der{}, tlv(0x30, oidDer(usage)), tlv(0x04, {0x01, 0x02}), kTime,
                     tlv(0x30, oidDer(memberAlgorithm)), tlv(0x30, memberList)});
    return tlv(0xA0, tlv(0x30, list));
}

constexpr const char* kCatalogList = "1.3.6.1.4.1.311.12.1.1";
constexpr const char* kMemberV2 = "1.3.6.1.4.1.311.12.1.3";

}  // namespace

TEST(CertificateTrustListTest, CatalogMembersAreFoundByHashOfTheRightTypeAndLength)
{
    const Der sha1 = filled(20, 0x11);
    const Der sha256 = filled(32, 0x22);
    // A 32-byte member whose first 20 bytes are the SHA-1 value searched for below, so a search
    // that compares just the length asked for would find it by mistake.
    Der longer = sha1;
    longer.resize(32, 0x33);
    const ByteArray content = asBytes(catalog(kCatalogList, kMemberV2, {subject(longer), subject(sha256)}));
    struct Case
    {
        HashAlgorithm::HashAlgorithmType type;
        const Der* hash;
        std::int32_t status;
        bool found;
    };
    // The wanted hash has to have the length of its type. 20 bytes for SHA-256 and 32 for SHA-384
    // are both refused with 21, before any member could match.
    const Der shortHash = filled(20, 0x22);
    const Case cases[] = {
        {HashAlgorithm::SHA256, &sha256, 0, true},
        // The first 20 bytes of a 32-byte member are not a SHA-1 member.
        {HashAlgorithm::SHA1, &sha1, 0, false},
        {HashAlgorithm::SHA256, &shortHash, 21, false},
        {HashAlgorithm::SHA384, &sha256, 21, false},
    };
    for (const Case& c : cases)
    {
        bool found = false;
        // The SHA-1 search gives status 0 with found false: the list was read without trouble and
        // simply has no such member.
        EXPECT_EQ(MSCatalog::FindMember(content, c.type, c.hash->data(), c.hash->size(), &found), c.status);
        EXPECT_EQ(found, c.found);
    }
    bool found = false;
    // A missing hash and a missing place for the answer are both refused with 18, apart from any
    // fault in the list.
    EXPECT_EQ(MSCatalog::FindMember(content, HashAlgorithm::SHA256, nullptr, 32, &found), 18);
    EXPECT_EQ(MSCatalog::FindMember(content, HashAlgorithm::SHA256, sha256.data(), 32, nullptr), 18);

    // Four catalogs, each well-formed DER with one departure from the expected form: another
    // member algorithm, a version field, another usage, and a member without an identifier. The
    // first three do contain the SHA-256 searched for, so finding it would not excuse the form.
    const Der versionOne = catalog(kCatalogList, "1.3.6.1.4.1.311.12.1.2", {subject(sha256)});
    const Der withVersion = catalog(kCatalogList, kMemberV2, {subject(sha256)}, true);
    const Der otherUsage = catalog("1.3.6.1.4.1.311.10.3.1", kMemberV2, {subject(sha256)});
    const Der emptyMember = catalog(kCatalogList, kMemberV2, {tlv(0x30, {})});
    for (const Der* malformed : {&versionOne, &withVersion, &otherUsage, &emptyMember})
    {
        EXPECT_EQ(MSCatalog::FindMember(asBytes(*malformed), HashAlgorithm::SHA256, sha256.data(), 32, &found), 27);
        EXPECT_EQ(MSCatalog::FindMember(asBytes(*malformed), HashAlgorithm::SHA1, sha1.data(), 20, &found), 27);
    }
    // The wrapper claims 5 bytes and 1 follows. Such DER can't be decoded at all and gives 25,
    // where a readable list of the wrong form gives 27.
    EXPECT_EQ(MSCatalog::FindMember(asBytes({0xA0, 0x05, 0x30}), HashAlgorithm::SHA1, sha1.data(), 20, &found), 25);
    EXPECT_FALSE(found);
}

TEST(CertificateTrustListTest, TrustListsGiveTheirIdentifiersWhateverOptionalFieldsTheyCarry)
{
    // A list's algorithm sets the length of its identifiers: SHA-1 allows 20 bytes and no other,
    // as one case below shows. The next line has the algorithm that leaves the length open.
    const Der sha1Algorithm = tlv(0x30, join({oidDer("1.3.14.3.2.26"), tlv(0x05, {})}));
    const Der anyLength = tlv(0x30, oidDer("1.3.6.1.4.1.311.10.11.15"));
    const Der usage = tlv(0x30, oidDer("1.3.6.1.4.1.311.10.3.30"));
    const Der subjects = tlv(0x30, join({subject(filled(20, 1)), subject(filled(20, 2))}));
    // The extensions carry the tag A0, unlike the SEQUENCE of subjects, so a decoder can tell them
    // apart when the subjects are left out.
    const Der extensions = tlv(0xA0, tlv(0x30, {}));
    struct Case
    {
        const char* what;
        Der list;
        bool decoded;
        // The count and the type are compared when decoding succeeds; for the lists that must be
        // refused their values have no effect.
        std::int64_t count;
        HashAlgorithm::HashAlgorithmType type;
    };
    // The fields are told apart by position and tag. In the full list the INTEGER before the usage
    // is the version and the one after the list identifier is the sequence number; of the two
    // times, the first is required and the second optional. Without subjects the list is valid and
    // has zero identifiers, but without a time, or with anything after the extensions, it is
    // refused.
    const std::vector<Case> cases = {
        {"minimal", tlv(0x30, join({usage, kTime, sha1Algorithm, subjects})), true, 2, HashAlgorithm::SHA1},
        {"every optional field",
         tlv(0x30, join({tlv(0x02, {0x01}), usage, tlv(0x04, {0x07}), tlv(0x02, {0x05}), kTime, kTime, sha1Algorithm,
                         subjects, extensions})),
         true, 2, HashAlgorithm::SHA1},
        {"no subjects", tlv(0x30, join({usage, kTime, sha1Algorithm})), true, 0, HashAlgorithm::SHA1},
        {"extensions without subjects", tlv(0x30, join({usage, kTime, sha1Algorithm, extensions})), true, 0,
         HashAlgorithm::SHA1},
        {"a 32-byte identifier in a SHA-1 list",
         tlv(0x30,
             join({usage, kTime, sha1Algorithm, tlv(0x30, join({subject(filled(20, 1)), subject(filled(32, 2))}))})),
         false, 0, HashAlgorithm::SHA1},
        {"identifiers of any length",
         tlv(0x30, join({usage, kTime, anyLength, tlv(0x30, join({subject(filled(3, 1)), subject(filled(40, 2))}))})),
         true, 2, HashAlgorithm::none},
        {"an element after the extensions",
         tlv(0x30, join({usage, kTime, sha1Algorithm, subjects, extensions, tlv(0x05, {})})), false, 0,
         HashAlgorithm::SHA1},
        {"no time", tlv(0x30, join({usage, sha1Algorithm, subjects})), false, 0, HashAlgorithm::SHA1},
        {"an unknown algorithm", tlv(0x30, join({usage, kTime, tlv(0x30, oidDer("1.2.3.4")), subjects})), false, 0,
         HashAlgorithm::SHA1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const bool wrapped : {false, true})
        {
            // The list may sit in the [0] wrapper directly or inside an OCTET STRING.
            const Der bytes = tlv(0xA0, wrapped ? tlv(0x04, c.list) : c.list);
            auto list = corelib::CertificateTrustList::FromBytes(asBytes(bytes));
            // Both wrappings must give the same outcome, so a refused list stays refused inside
            // the OCTET STRING too.
            ASSERT_EQ(static_cast<bool>(list), c.decoded);
            if (list)
            {
                EXPECT_EQ(list->GetIdentifiers().GetSize(), c.count);
                EXPECT_EQ(list->GetHashType(), c.type);
            }
        }
    }
}

TEST(CertificateTrustListTest, IdentifierTextsCompareOnlyWhenBothArePresent)
{
    corelib::OidText text;
    // An unset text equals nothing, and neither does a null argument equal a text that is set. A
    // prefix is no match either: "…1.7" differs from "…1.7.2".
    EXPECT_FALSE(text.Equals("1.2"));
    EXPECT_FALSE(text.Assign(nullptr));
    ASSERT_TRUE(text.Assign("1.2.840.113549.1.7.2"));
    EXPECT_TRUE(text.Equals("1.2.840.113549.1.7.2"));
    EXPECT_FALSE(text.Equals("1.2.840.113549.1.7"));
    EXPECT_FALSE(text.Equals(nullptr));
    // A shorter text reuses the buffer; a longer one gets a buffer of its exact size.
    ASSERT_TRUE(text.Assign("1.2"));
    // The first text has 20 characters and a terminator, 21 in all, and "1.2" keeps that buffer.
    // The next text has 24 characters, so it doesn't fit and gets 25.
    EXPECT_EQ(text.GetCapacity(), 21u);
    ASSERT_TRUE(text.Assign("1.3.6.1.4.1.311.10.11.15"));
    EXPECT_EQ(text.GetCapacity(), 25u);
    corelib::OidText copy;
    ASSERT_TRUE(copy.CopyFrom(text));
    EXPECT_TRUE(copy.Equals("1.3.6.1.4.1.311.10.11.15"));
    // Copying a text onto itself must succeed and not release the buffer it is reading from.
    EXPECT_TRUE(copy.CopyFrom(copy));
    corelib::OidText empty;
    // Copying an unset text succeeds and leaves the target unset, so its earlier value is gone and
    // GetText gives null.
    ASSERT_TRUE(copy.CopyFrom(empty));
    EXPECT_EQ(copy.GetText(), nullptr);
    // Asking for less than there is succeeds without shrinking the buffer.
    EXPECT_TRUE(text.Reserve(10));
    EXPECT_EQ(text.GetCapacity(), 25u);
}
