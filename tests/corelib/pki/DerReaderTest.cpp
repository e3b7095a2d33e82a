/*
 * Checks the DER reader and writer: which encodings Parse takes or refuses, how elements share the
 * input's memory, how deep nesting may go, and how elements and object identifiers are built and
 * read back. Input comes from hex text, from a generator of deeply nested SEQUENCEs and from the
 * openssl command, which must be installed for that test. Parse's second argument runs through all
 * of it: true decodes the whole tree at once, so a fault deep inside shows in Parse's result,
 * while false leaves definite-length children until they are asked for.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/asn1/DerPrimitives.h"
#include "support/TempDir.h"

using corelib::ASN1;
using corelib::ByteArray;

namespace
{

// Turns pairs of hex digits into octets and skips spaces between pairs, so "30 03" gives 0x30 at
// index 0, a skip at 2 and 0x03 at 3. A space inside a pair is not supported, and a lone last
// digit is dropped by the loop condition.
ByteArray fromHex(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size();)
    {
        if (hex[i] == ' ')
        {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    ByteArray array;
    // Empty text gives an array of size 0, which the case table uses to offer Parse no octets at
    // all.
    if (bytes.empty())
        EXPECT_TRUE(array.SetSize(0));
    else
        EXPECT_TRUE(array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()));
    return array;
}

ByteArray fromBytes(const std::vector<unsigned char>& bytes)
{
    ByteArray array;
    EXPECT_TRUE(array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()));
    return array;
}

// n SEQUENCEs, each in the definite form, around INTEGER 7. Headers are made from the inside out and
// written in reverse, so that deep inputs take linear time to build.
std::vector<unsigned char> nestedSequences(int levels)
{
    const std::vector<unsigned char> integer = {0x02, 0x01, 0x07};
    std::vector<unsigned char> headers;  // innermost header first, each header's octets reversed
    std::size_t inner = integer.size();
    for (int i = 0; i < levels; ++i)
    {
        // The first pass wraps the 3 octets of the INTEGER as 30 03, which makes 5, and the next
        // writes 30 05. After 63 levels the content is 3 + 2 * 63 = 129 octets, so from there on
        // the long form is needed: 30 81 81.
        std::vector<unsigned char> header = {0x30};
        if (inner < 128)
            header.push_back(static_cast<unsigned char>(inner));
        else
        {
            std::vector<unsigned char> length;
            // Inserting at the front puts the most significant octet first, as DER wants it: 300
            // gives 2C, then 01 before it.
            for (std::size_t rest = inner; rest != 0; rest >>= 8)
                length.insert(length.begin(), static_cast<unsigned char>(rest));
            header.push_back(static_cast<unsigned char>(0x80 + length.size()));
            header.insert(header.end(), length.begin(), length.end());
        }
        // The next level out encloses this header as well as its content.
        inner += header.size();
        headers.insert(headers.end(), header.rbegin(), header.rend());
    }
    // Reading the buffer backwards puts the outermost header first and also restores the octet
    // order inside each header.
    std::vector<unsigned char> encoding(headers.rbegin(), headers.rend());
    encoding.insert(encoding.end(), integer.begin(), integer.end());
    return encoding;
}

}  // namespace

TEST(DerReaderTest, AcceptsAndRefusesAsTheLengthRulesSay)
{
    struct Case
    {
        const char* hex;
        bool parses;
        // Compared with GetChildCount; refused cases carry 0 as a filler that is not looked at.
        std::int64_t children;  // of the root, when it parses
    };
    const Case cases[] = {
        {"30 03 02 01 05", true, 1},
        {"30 03 02 01 05 FF FF", true, 1},  // trailing octets are kept in the root's encoding
        {"30 80 02 01 05 00 00", true, 1},  // indefinite form
        {"30 80 02 01 05", false, 0},       // no end-of-contents
        {"30 80 30 80 02 01 05 00 00 00 00", true, 1},
        {"30 80 30 80 02 01 05 00 00", false, 0},    // one end-of-contents short
        {"04 85 00 00 00 00 01", false, 0},          // five length octets
        {"04 84 80 00 00 00 00", false, 0},          // length above 0x7FFFFFFF
        {"04 84 00 00 00 05 01", false, 0},          // length beyond the input
        {"04 82 01", false, 0},                      // truncated length octets
        {"04 81 05 01 02 03 04 05", true, 0},        // non-minimal length
        {"30 08 02 01 01 00 00 02 01 02", true, 1},  // counting stops at end-of-contents
        {"30 04 02 01 01 05", true, 1},              // a single trailing octet is ignored
        {"30 05 02 04 01", false, 0},                // child runs past its parent
        {"30 00", true, 0},
        {"30", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hex);
        corelib::CountedPtr<ASN1> root = ASN1::Parse(fromHex(c.hex), true);
        // Stops the test when acceptance differs from the table, so the count below is read just
        // where a root is expected.
        ASSERT_EQ(static_cast<bool>(root), c.parses);
        if (root)
            EXPECT_EQ(root->GetChildCount(), c.children);
    }
}

TEST(DerReaderTest, ViewsShareTheInputAndReadIntegers)
{
    const ByteArray input = fromHex("30 03 02 01 05 FF FF");
    corelib::CountedPtr<ASN1> root = ASN1::Parse(input, false);
    ASSERT_TRUE(root);
    // The element itself takes 5 octets, and the two trailing FF octets count towards the root's
    // encoding too.
    EXPECT_EQ(root->GetEncoding().GetLength(), 7);
    // Equal pointers show that the root looks into the input's own storage and holds no copy.
    EXPECT_EQ(root->GetEncoding().GetData(), input.GetData());
    ASN1* child = root->GetChildOfType(0, 0x02);
    ASSERT_NE(child, nullptr);
    // A wrong tag at an existing index and an index past the last child both give null.
    EXPECT_EQ(root->GetChildOfType(0, 0x04), nullptr);
    EXPECT_EQ(root->GetChildOfType(1, 0x02), nullptr);
    EXPECT_FALSE(root->HasChild(1));
    std::int32_t value = 0;
    ASSERT_TRUE(child->GetInteger(&value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(child->GetEncoding().EqualsBytes(3, "\x02\x01\x05"));

    corelib::CountedPtr<ASN1> indefinite = ASN1::Parse(fromHex("30 80 02 01 05 00 00"), false);
    ASSERT_TRUE(indefinite);
    // In the indefinite form the value keeps its two end-of-contents octets, so 3 octets of
    // content are seen as 5.
    EXPECT_TRUE(indefinite->GetValue().EqualsBytes(5, "\x02\x01\x05\x00\x00"));
}

TEST(DerReaderTest, DepthIsBoundedPerPassAndLazyDecodingStartsAgain)
{
    // 1024 SEQUENCEs around the INTEGER is the deepest input that full decoding accepts; one more
    // is refused.
    const ByteArray deepest = fromBytes(nestedSequences(1024));
    EXPECT_TRUE(ASN1::Parse(deepest, true));
    const ByteArray tooDeep = fromBytes(nestedSequences(1025));
    EXPECT_FALSE(ASN1::Parse(tooDeep, true));

    // The input refused just above is accepted when its children are left undecoded.
    corelib::CountedPtr<ASN1> lazy = ASN1::Parse(tooDeep, false);
    ASSERT_TRUE(lazy);
    ASN1* element = lazy.get();
    for (int level = 0; level < 1025; ++level)
    {
        // Asking for the count decodes one more level, a fresh pass each time, so the bound on a
        // single pass is not reached in 1025 steps.
        ASSERT_EQ(element->GetChildCount(), 1) << "level " << level;
        element = element->GetChild(0);
    }
    std::int32_t value = 0;
    ASSERT_TRUE(element->GetInteger(&value));
    EXPECT_EQ(value, 7);

    // Read lazily, nesting has no bound; expanding it all and taking it apart again must not use the
    // thread's stack for it.
    corelib::CountedPtr<ASN1> veryDeep = ASN1::Parse(fromBytes(nestedSequences(400000)), false);
    ASSERT_TRUE(veryDeep);
    // 400000 levels lie far above the 1024 that Parse allows in one full pass, yet expanding an
    // element that was parsed lazily must succeed.
    ASSERT_TRUE(veryDeep->EnsureDecoded(true));
    veryDeep.reset();

    // Indefinite elements are expanded at once, so deep nesting in that form is refused even when lazy,
    // and without a crash however deep it goes.
    std::vector<unsigned char> indefinite;
    // Each opening 30 80 gets its 00 00 below, so the encoding is balanced and its depth is the
    // reason for refusal.
    for (int i = 0; i < 5000; ++i)
        indefinite.insert(indefinite.end(), {0x30, 0x80});
    indefinite.insert(indefinite.end(), {0x02, 0x01, 0x07});
    for (int i = 0; i < 5000; ++i)
        indefinite.insert(indefinite.end(), {0x00, 0x00});
    EXPECT_FALSE(ASN1::Parse(fromBytes(indefinite), false));
}

TEST(DerReaderTest, ReadsWhatOpensslEncodes)
{
    // The structure a certificate's algorithm identifier and validity take, encoded by openssl itself.
    const vqtest::TempDir folder("vq-der");
    const auto config = folder.path() / "gen.cnf";
    const auto output = folder.path() / "out.der";
    // The stream is a temporary that closes at the end of this statement, so the configuration is
    // completely on disk before openssl reads it. The 600 hex digits become an OCTET STRING of 300
    // octets, the length checked further down.
    std::ofstream(config) << "asn1=SEQUENCE:top\n[top]\nalg=SEQUENCE:alg\nserial=INTEGER:0x12345678\n"
                             "name=UTF8:a,b\nbig=FORMAT:HEX,OCTETSTRING:"
                          << std::string(600, 'A') << "\n[alg]\noid=OID:1.2.840.113549.1.1.11\nnull=NULL\n";
    const std::string command =
        "openssl asn1parse -genconf '" + config.string() + "' -noout -out '" + output.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(output, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    corelib::CountedPtr<ASN1> root = ASN1::Parse(fromBytes(der), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->GetChildCount(), 4);
    ASN1* alg = root->GetChildOfType(0, 0x30);
    ASSERT_NE(alg, nullptr);
    ASSERT_EQ(alg->GetChildCount(), 2);
    std::string oid;
    ASSERT_TRUE(alg->GetChild(0)->GetOidText(oid));
    EXPECT_EQ(oid, "1.2.840.113549.1.1.11");
    EXPECT_EQ(alg->GetChild(1)->GetTag(), 0x05);
    std::int32_t serial = 0;
    ASSERT_TRUE(root->GetChild(1)->GetInteger(&serial));
    EXPECT_EQ(serial, 0x12345678);
    EXPECT_TRUE(root->GetChildOfType(2, 0x0C)->ValueEquals(3, "a,b"));
    EXPECT_EQ(root->GetChildOfType(3, 0x04)->GetValueLength(), 300);
    // Nothing follows the root in openssl's output, so its encoded size must equal the file's.
    EXPECT_EQ(root->GetEncodedSize(), der.size());

    // Every cut of the encoding is refused or stays inside what it was given.
    for (std::size_t cut = 0; cut < der.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        // The part is a copy of its own that ends at the cut, so the remaining octets do not sit
        // behind it in memory.
        std::vector<unsigned char> part(der.begin(), der.begin() + static_cast<std::ptrdiff_t>(cut));
        ByteArray bytes;
        // At cut 0 the array stays as constructed, and Parse must refuse that too.
        if (!part.empty())
            ASSERT_TRUE(bytes.Assign(static_cast<std::int64_t>(part.size()), part.data()));
        EXPECT_FALSE(ASN1::Parse(bytes, true));
    }
}

TEST(DerReaderTest, BuildsEncodingsBottomUp)
{
    ByteArray oid;
    ASSERT_TRUE(corelib::EncodeOid("2.16.840.1.101.3.4.2.1", oid));
    corelib::CountedPtr<ASN1> oidElement = ASN1::Parse(oid, true);
    ASSERT_TRUE(oidElement);

    // The inner SEQUENCE gets both children before it joins the outer one, as the lengths build up
    // from the inside: 2 + 9 octets of identifier and 2 of NULL make 0D, then 2 + 13 and 2 + 32
    // make 31 (49).
    ASN1 algorithm(0x30);
    ASSERT_TRUE(algorithm.AddChild(*oidElement));
    ASSERT_TRUE(algorithm.AddChild(ASN1(0x05)));
    ASN1 digestInfo(0x30);
    ASSERT_TRUE(digestInfo.AddChild(algorithm));
    // 64 digits '1' stand for 32 octets of 0x11.
    ASSERT_TRUE(digestInfo.AddChild(ASN1(0x04, fromHex(std::string(64, '1')))));
    const ByteArray expected =
        fromHex("30 31 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00 04 20" + std::string(64, '1'));
    EXPECT_TRUE(digestInfo.GetEncoding().Equals(expected));

    corelib::CountedPtr<ASN1> reread = ASN1::Parse(digestInfo.GetEncoding(), true);
    ASSERT_TRUE(reread);
    // Equality holds between a tree built by hand and one parsed from its bytes; a
    // default-constructed element equals neither.
    EXPECT_TRUE(reread->Equals(digestInfo));
    EXPECT_FALSE(ASN1().Equals(*reread));
}

TEST(DerReaderTest, ObjectIdentifiersToTextAndBack)
{
    struct Case
    {
        const char* value;
        const char* narrow;  // null: refused
        const wchar_t* wide;
    };
    // The first octet holds two arcs: 2A is 42 = 40 * 1 + 2, giving 1.2, and 78 is 120 = 40 * 2 +
    // 40, giving 2.40. Later arcs take 7 bits per octet, so 86 48 is 6 * 128 + 72 = 840. Where the
    // narrow form refuses a value, the wide form still yields text.
    const Case cases[] = {
        {"2A 86 48 86 F7 0D 01 07 02", "1.2.840.113549.1.7.2", L"1.2.840.113549.1.7.2"},
        {"55 1D 13", "2.5.29.19", L"2.5.29.19"},
        {"78", "2.40", L"2.40"},
        {"2A 80 01", nullptr, L"1.2.1"},           // leading zero group
        {"2A 86", nullptr, L"1.2"},                // ends inside an arc
        {"2A 90 80 80 80 00", nullptr, L"1.2.0"},  // over 32 bits: the wide form keeps the low bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const ByteArray value = fromHex(c.value);
        ASN1 element(0x06, value);
        std::string narrow;
        EXPECT_EQ(element.GetOidText(narrow), c.narrow != nullptr);
        if (c.narrow != nullptr)
            EXPECT_EQ(narrow, c.narrow);
        std::uint64_t length = 0;
        // With a null buffer the call just reports the length, without the terminator. The second
        // call therefore needs room for length + 1 characters, and the extra one is cut off again
        // before comparing.
        ASSERT_TRUE(element.FormatOidW(nullptr, &length));
        std::wstring wide(length + 1, L'\0');
        std::uint64_t capacity = length + 1;
        ASSERT_TRUE(element.FormatOidW(wide.data(), &capacity));
        wide.resize(length);
        EXPECT_EQ(wide, c.wide);
        // One character too few does not fit.
        capacity = length;
        EXPECT_FALSE(element.FormatOidW(wide.data(), &capacity));
    }
    std::string none;
    EXPECT_FALSE(ASN1(0x06, ByteArray()).GetOidText(none));

    ByteArray encoded;
    ASSERT_TRUE(corelib::EncodeOid("1.3.14.3.2.26", encoded));
    EXPECT_TRUE(encoded.Equals(fromHex("06 05 2B 0E 03 02 1A")));
    // The empty component between the two dots is skipped, so this encodes as 1.2.840.113549 does.
    ASSERT_TRUE(corelib::EncodeOid("1..2.840.113549", encoded));
    EXPECT_TRUE(encoded.Equals(fromHex("06 06 2A 86 48 86 F7 0D")));
    // Refused in turn: a single arc, a second arc of 256, and an arc of 2^32, which does not fit
    // 32 bits.
    EXPECT_FALSE(corelib::EncodeOid("1", encoded));
    EXPECT_FALSE(corelib::EncodeOid("1.256", encoded));
    EXPECT_FALSE(corelib::EncodeOid("1.2.4294967296", encoded));
    // "1.2" and 125 further arcs make 127 components, one too many; cutting off the last ".1"
    // leaves 126, which are accepted.
    std::string many = "1.2";
    for (int i = 0; i < 125; ++i)
        many += ".1";
    EXPECT_FALSE(corelib::EncodeOid(many.c_str(), encoded));
    many.resize(many.size() - 2);
    EXPECT_TRUE(corelib::EncodeOid(many.c_str(), encoded));
}
