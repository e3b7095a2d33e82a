/*
 * Holds the signed-message parser and verifier to messages, certificates and a time-stamp token
 * read from the shared test PKI. Raw bytes pass through an outer ContentInfo into SignedData,
 * whose verification returns a status code that the tests pin exactly: 0 for success, otherwise a
 * number telling which step refused. Trust is a second stage, where a context is loaded with a
 * root, handed to the chain check at a chosen time and then destroyed. Further tests flip single
 * bits, cut messages short and feed small hand-written DER to the parsers, to show that damage is
 * refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OpensslPki.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

using corelib::ByteArray;
using corelib::CountedPtr;
using corelib::FileTrustVerifier;
using corelib::X509Certificate;
using corelib::CPKCS7::ContentInfo;
using corelib::CPKCS7::SignedData;
using pki_test::OpensslPki;

namespace
{

// The PKCS #7 data content type. Verification takes the expected type as an argument, so a message
// carrying another type fails with 27 even when its signature is sound.
constexpr const char* kDataOid = "1.2.840.113549.1.7.1";

}  // namespace

class SignedDataTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to read files
    // that were never made.
    void SetUp() override { ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI"; }

    // Returns null when the outer wrapper does not parse or names a type other than signed data,
    // so a caller feeding damaged bytes has to test the pointer before using it.
    static CountedPtr<SignedData> message(const ByteArray& bytes)
    {
        CountedPtr<ContentInfo> outer = ContentInfo::FromBytes(bytes, false);
        if (!outer || outer->GetContentType() != corelib::CPKCS7::kSignedDataOid)
            return {};
        return SignedData::FromBytes(outer->GetContent(), false);
    }

    static CountedPtr<SignedData> message(const std::string& name) { return message(OpensslPki::get().bytes(name)); }

    // Recomputes SHA-256 over the content file, standing in for a caller who holds the detached
    // content and passes just its digest.
    static ByteArray contentDigest()
    {
        ByteArray digest;
        corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256)
            ->computeHash(OpensslPki::get().bytes("content.bin"), digest);
        return digest;
    }

    // The caller owns the returned context and must pass it to FileTrustVerifier::destroy. The
    // load is checked with EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    static FileTrustVerifier* contextWithRoot()
    {
        FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
        const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
        // The blob merely points into root's buffer, so the vector has to stay alive across the
        // setCertificates call.
        const corelib::CertificateBlob blob{root.data(), root.size()};
        EXPECT_TRUE(context->setCertificates(&blob, 1, false));
        return context;
    }
};

TEST_F(SignedDataTest, OpensslMessagesVerifyAttachedAndDetachedWithAndWithoutSignedAttributes)
{
    const ByteArray digest = contentDigest();
    // One flipped bit keeps the length right, so the mismatch can come from the value alone and
    // not from a size check.
    ByteArray wrong = OpensslPki::withBitFlipped(digest, 5);
    struct Case
    {
        const char* file;
        const ByteArray* externalDigest;
        std::int32_t status;
    };
    // The same wrong digest yields two codes. With signed attributes it is compared with the
    // digest stored there and gives 2; without them it goes into the signature check itself and
    // gives 29. With neither attributes, content nor digest there is nothing to check against,
    // hence 17.
    const Case cases[] = {
        {"attached.p7", nullptr, 0},
        {"attached-noattr.p7", nullptr, 0},
        {"ec-attached.p7", nullptr, 0},
        // Signed attributes tie the signature to a digest only a caller holding the content can compare.
        {"detached.p7", nullptr, SignedData::kDetachedContentUnchecked},
        {"detached.p7", &digest, 0},
        {"detached.p7", &wrong, 2},
        {"detached-noattr.p7", nullptr, 17},
        {"detached-noattr.p7", &digest, 0},
        {"detached-noattr.p7", &wrong, 29},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.externalDigest == nullptr ? "" : " with a digest"));
        CountedPtr<SignedData> signedData = message(c.file);
        ASSERT_TRUE(signedData);
        EXPECT_EQ(signedData->VerifySignature(kDataOid, c.externalDigest), c.status);
        if (c.status == 0)
        {
            ASSERT_TRUE(signedData->GetSignerCertificate());
            const std::string signer = std::string(c.file) == "ec-attached.p7" ? "ecleaf" : "code";
            EXPECT_EQ(X509Certificate::Compare(signedData->GetSignerCertificate().get(),
                                               OpensslPki::get().certificate(signer).get()),
                      0);
        }
    }
    CountedPtr<SignedData> attached = message("attached.p7");
    EXPECT_TRUE(attached->HasSignedAttributes());
    EXPECT_FALSE(message("attached-noattr.p7")->HasSignedAttributes());
    EXPECT_EQ(attached->GetCertificates()->GetSize(), 2);
    EXPECT_EQ(attached->VerifySignature(corelib::CPKCS7::kTimeStampTokenInfoOid), 27);
    ByteArray hashed;
    ASSERT_TRUE(attached->GetSignerInfo()->GetSignedAttributesForHashing(hashed));
    // 0x31 is the DER tag of a SET. Inside the message the attributes sit under an implicit [0]
    // tag, but the signature covers them encoded as a SET, so the first byte must be replaced
    // before hashing.
    EXPECT_EQ(hashed.GetAt(0), 0x31);
}

TEST_F(SignedDataTest, Ed25519SignersSignTheAttributesOrTheContentItself)
{
    // These messages are matched against a SHA-512 digest, so the fixture's SHA-256 helper cannot
    // serve here.
    ByteArray digest;
    corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA512)
        ->computeHash(OpensslPki::get().bytes("content.bin"), digest);
    const ByteArray wrong = OpensslPki::withBitFlipped(digest, 5);
    struct Case
    {
        const char* file;
        const ByteArray* externalDigest;
        std::int32_t status;
    };
    const Case cases[] = {
        {"ed-attached.p7", nullptr, 0},
        {"ed-attached-noattr.p7", nullptr, 0},
        {"ed-detached.p7", nullptr, SignedData::kDetachedContentUnchecked},
        {"ed-detached.p7", &digest, 0},
        {"ed-detached.p7", &wrong, 2},
        // Without attributes the signature covers the content, which a digest cannot stand in for.
        {"ed-detached-noattr.p7", &digest, 29},
        {"ed-detached-noattr.p7", nullptr, 17},
        // The attributes bind the content by its MD5 digest only, which anyone can make collide.
        {"ed-md5.p7", nullptr, 29},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.externalDigest == nullptr ? "" : " with a digest"));
        CountedPtr<SignedData> signedData = message(c.file);
        ASSERT_TRUE(signedData);
        EXPECT_EQ(signedData->VerifySignature(kDataOid, c.externalDigest), c.status);
        if (c.status == 0)
        {
            ASSERT_TRUE(signedData->GetSignerCertificate());
            EXPECT_EQ(X509Certificate::Compare(signedData->GetSignerCertificate().get(),
                                               OpensslPki::get().certificate("edcode").get()),
                      0);
        }
    }
    // A flipped bit in the content (first the one after the attributes' digest of it), then in the signature.
    for (const char* file : {"ed-attached.p7", "ed-attached-noattr.p7"})
    {
        const ByteArray bytes = OpensslPki::get().bytes(file);
        const std::string text = "a module to load";
        std::int64_t at = -1;
        // Stops at the first match, and the bound on i keeps the 16-byte comparison inside the
        // message.
        for (std::int64_t i = 0; at < 0 && i + static_cast<std::int64_t>(text.size()) <= bytes.GetLength(); ++i)
        {
            if (std::memcmp(bytes.GetData() + i, text.data(), text.size()) == 0)
                at = i;
        }
        ASSERT_GT(at, 0) << file;
        const bool attributes = std::string(file) == "ed-attached.p7";
        // Bit positions count eight to a byte, so 8 * at lands in the first byte of the text. With
        // attributes the content digest no longer matches and gives 2; without them the signature
        // over the content fails with 29.
        EXPECT_EQ(message(OpensslPki::withBitFlipped(bytes, 8 * at))->VerifySignature(kDataOid), attributes ? 2 : 29)
            << file;
        EXPECT_EQ(message(OpensslPki::withBitFlipped(bytes, 8 * bytes.GetLength() - 3))->VerifySignature(kDataOid), 29)
            << file;
    }

    FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    const std::vector<unsigned char> root = OpensslPki::get().read("edroot.der");
    const corelib::CertificateBlob blob{root.data(), root.size()};
    ASSERT_TRUE(context->setCertificates(&blob, 1, false));
    CountedPtr<SignedData> attached = message("ed-attached.p7");
    // Taking the time from the certificate, just after its validity begins, keeps the result
    // independent of the clock of the machine running the test.
    EXPECT_EQ(
        attached->VerifyWithChain(context, OpensslPki::get().certificate("edcode")->GetNotBefore() + 60, 0x1, kDataOid),
        0);
    EXPECT_TRUE(attached->IsChainTrusted());
    EXPECT_EQ(attached->GetChain()->GetPath()->GetSize(), 1);
    FileTrustVerifier::destroy(context);
}

TEST_F(SignedDataTest, AFlippedBitInContentOrSignatureFails)
{
    const ByteArray attached = OpensslPki::get().bytes("attached.p7");
    const ByteArray bare = OpensslPki::get().bytes("attached-noattr.p7");
    // The content sits right after the encapsulated content type; the signature value ends the message.
    const std::string text = "a module to load";
    // Gives the byte offset of the first match, or -1 when the text is absent.
    auto offsetOf = [&](const ByteArray& bytes) {
        for (std::int64_t i = 0; i + static_cast<std::int64_t>(text.size()) <= bytes.GetLength(); ++i)
        {
            if (std::memcmp(bytes.GetData() + i, text.data(), text.size()) == 0)
                return i;
        }
        // Both returns must have the same type for the lambda's return type to be deduced; a plain
        // -1 would be an int and would not compile beside the 64-bit i.
        return std::int64_t{-1};
    };
    ASSERT_GT(offsetOf(attached), 0);
    EXPECT_EQ(message(OpensslPki::withBitFlipped(attached, 8 * offsetOf(attached)))->VerifySignature(kDataOid), 2);
    EXPECT_EQ(message(OpensslPki::withBitFlipped(bare, 8 * offsetOf(bare)))->VerifySignature(kDataOid), 29);
    for (const ByteArray* bytes : {&attached, &bare})
    {
        // Three bits before the end falls in the last byte: for 100 bytes, bit 797 is in byte 99.
        // That byte belongs to the signature value, so the structure still parses and the failure
        // is 29 with or without attributes.
        CountedPtr<SignedData> flipped = message(OpensslPki::withBitFlipped(*bytes, 8 * bytes->GetLength() - 3));
        ASSERT_TRUE(flipped);
        EXPECT_EQ(flipped->VerifySignature(kDataOid), 29);
    }
}

TEST_F(SignedDataTest, SignersChainToTheContextsAnchors)
{
    FileTrustVerifier* context = contextWithRoot();
    CountedPtr<SignedData> attached = message("attached.p7");
    EXPECT_EQ(
        attached->VerifyWithChain(context, OpensslPki::get().certificate("code")->GetNotBefore() + 60, 0x1, kDataOid),
        0);
    EXPECT_TRUE(attached->IsChainTrusted());
    ASSERT_TRUE(attached->GetChain());
    EXPECT_EQ(attached->GetChain()->GetPath()->GetSize(), 2);
    FileTrustVerifier::destroy(context);

    // No certificates are loaded into this context, so the same message that passed above finds no
    // anchor and ends with 42.
    FileTrustVerifier* empty = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    CountedPtr<SignedData> untrusted = message("attached.p7");
    EXPECT_EQ(
        untrusted->VerifyWithChain(empty, OpensslPki::get().certificate("code")->GetNotBefore() + 60, 0, kDataOid), 42);
    EXPECT_FALSE(untrusted->IsChainTrusted());
    FileTrustVerifier::destroy(empty);
}

TEST_F(SignedDataTest, TimeStampTokensVerifyAsTimeStampingSigners)
{
    FileTrustVerifier* context = contextWithRoot();
    const ByteArray token = OpensslPki::get().bytes("token.der");
    CountedPtr<SignedData> signedData = message(token);
    ASSERT_TRUE(signedData);
    ASSERT_TRUE(signedData->GetContentInfo());
    EXPECT_EQ(signedData->GetContentInfo()->GetContentType(), corelib::CPKCS7::kTimeStampTokenInfoOid);
    const std::int64_t time = OpensslPki::get().certificate("tsa")->GetNotBefore() + 60;
    EXPECT_EQ(signedData->VerifyWithChain(context, time, 0x1, corelib::CPKCS7::kTimeStampTokenInfoOid), 0);
    EXPECT_EQ(
        X509Certificate::Compare(signedData->GetSignerCertificate().get(), OpensslPki::get().certificate("tsa").get()),
        0);
    // The token is sound but its content type is not plain data, so asking for data is refused
    // with 27.
    EXPECT_EQ(message(token)->VerifySignature(kDataOid), 27);

    // The token's content is the TSTInfo, whose DER the digest covers: hashing it again gives the
    // message-digest attribute's value.
    CountedPtr<corelib::HashAlgorithm> hash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    // The second argument is the tag expected on the wrapped content. A token carries its TSTInfo
    // inside an OCTET STRING, 0x04, so asking for a SEQUENCE, 0x30, must fail.
    ASSERT_TRUE(signedData->HashContent(hash.get(), 0x04));
    EXPECT_FALSE(signedData->HashContent(hash.get(), 0x30));
    CountedPtr<SignedData> flipped = message(OpensslPki::withBitFlipped(token, 8 * token.GetLength() - 3));
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->VerifySignature(corelib::CPKCS7::kTimeStampTokenInfoOid), 29);
    FileTrustVerifier::destroy(context);
}

TEST_F(SignedDataTest, ContentInfoShapesAndWrappedContentsAreChecked)
{
    struct Case
    {
        std::vector<unsigned char> der;
        bool accepted;
        std::int64_t contentLength;
    };
    // The byte 0x2A decodes to the OID 1.2, since 42 is 40 * 1 + 2. In the second row the content
    // length 4 counts the [0] header as well as the NULL inside it. The refused rows have a wrong
    // context tag, a second content element, and an INTEGER where the OID belongs.
    const Case cases[] = {
        {{0x30, 0x03, 0x06, 0x01, 0x2A}, true, 0},
        {{0x30, 0x07, 0x06, 0x01, 0x2A, 0xA0, 0x02, 0x05, 0x00}, true, 4},
        {{0x30, 0x07, 0x06, 0x01, 0x2A, 0xA1, 0x02, 0x05, 0x00}, false, 0},
        {{0x30, 0x0B, 0x06, 0x01, 0x2A, 0xA0, 0x02, 0x05, 0x00, 0xA0, 0x02, 0x05, 0x00}, false, 0},
        {{0x30, 0x03, 0x02, 0x01, 0x2A}, false, 0},
    };
    for (const Case& c : cases)
    {
        CountedPtr<ContentInfo> info = ContentInfo::FromBytes(OpensslPki::toByteArray(c.der), false);
        ASSERT_EQ(static_cast<bool>(info), c.accepted);
        if (info)
        {
            EXPECT_EQ(info->GetContentType(), "1.2");
            EXPECT_EQ(info->GetContent().GetLength(), c.contentLength);
            EXPECT_EQ(info->GetEndPosition(), static_cast<std::int64_t>(c.der.size()));
        }
    }

    struct Located
    {
        std::vector<unsigned char> wrapper;
        std::uint8_t tag;
        bool found;
        std::int64_t start;
        std::int64_t length;
    };
    // Tag 0 accepts whichever inner tag is present. Start 4 skips two headers of two bytes each,
    // leaving AB CD as the content. The row with 0x80 uses the indefinite length form, closed by
    // two zero bytes that must not be counted. The others fail on an overlong length, a wrong
    // outer tag or a missing length byte.
    const Located located[] = {
        {{0xA0, 0x04, 0x04, 0x02, 0xAB, 0xCD}, 0, true, 4, 2},
        {{0xA0, 0x04, 0x04, 0x02, 0xAB, 0xCD}, 0x04, true, 4, 2},
        {{0xA0, 0x04, 0x04, 0x02, 0xAB, 0xCD}, 0x30, false, 0, 0},
        // The inner element claims more than the wrapper holds.
        {{0xA0, 0x04, 0x04, 0x05, 0xAB, 0xCD}, 0, false, 0, 0},
        {{0xA0, 0x09, 0x04, 0x02}, 0, false, 0, 0},
        {{0xA1, 0x04, 0x04, 0x02, 0xAB, 0xCD}, 0, false, 0, 0},
        {{0xA0, 0x80, 0x04, 0x02, 0xAB, 0xCD, 0x00, 0x00}, 0, true, 4, 2},
        {{0xA0}, 0, false, 0, 0},
    };
    for (const Located& c : located)
    {
        std::int64_t start = 0;
        std::int64_t length = 0;
        EXPECT_EQ(corelib::CPKCS7::LocateContent(OpensslPki::toByteArray(c.wrapper), c.tag, &start, &length), c.found);
        // Start and length are compared just for a located content; for a refusal the table's
        // zeros are placeholders.
        if (c.found)
        {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST_F(SignedDataTest, TruncatedMessagesAreRefusedOrFailVerification)
{
    const ByteArray attached = OpensslPki::get().bytes("attached.p7");
    // Steps of 41 sample cut points across the message cheaply, and the strict bound leaves out
    // the full length, which would verify.
    for (std::int64_t length = 1; length < attached.GetLength(); length += 41)
    {
        ByteArray prefix;
        prefix.Assign(length, attached.GetData());
        CountedPtr<SignedData> signedData = message(prefix);
        // Either outcome is acceptable for a prefix: no object at all, or one whose verification
        // is not 0.
        if (signedData)
            EXPECT_NE(signedData->VerifySignature(kDataOid), 0) << length;
    }
}
