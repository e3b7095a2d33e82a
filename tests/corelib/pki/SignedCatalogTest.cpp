// Catalog files: the format check and the load's limits over DER files made by openssl at test time. The
// PKCS #7 reading itself is the signed-data reader's; here a reader that records what it is handed stands
// in for it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SignedFileTools.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/signedobj/FileAuthStream.h"
#include "corelib/pki/signedobj/SignedObjectCatalog.h"
#include "support/TempDir.h"

namespace
{

class RecordingCatalogReader : public corelib::ICatalogContentReader
{
public:
    std::int32_t readCatalog(const corelib::ByteArray& der, bool* hasSigners,
                             corelib::IHashAlgorithm* hash) noexcept override
    {
        handed.assign(der.GetData(), der.GetData() + der.GetLength());
        *hasSigners = signers;
        if (hash != nullptr)
        {
            hash->restart();
            hash->finish(der.GetData(), 0, static_cast<std::uint64_t>(der.GetLength()));
        }
        return status;
    }
    std::vector<std::uint8_t> handed;
    bool signers = true;
    std::int32_t status = 0;
};

class SignedCatalogTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_folder.path().string() + "/" + name; }

    // A CMS signature over a trust-list-typed content, in DER or (streamed) indefinite-length BER.
    std::string makeSigned(const std::string& name, bool streamed)
    {
        if (!m_keyMade)
        {
            EXPECT_EQ(corelib_test::runStatus("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + path("key.pem") +
                                              " -out " + path("cert.pem") + " -subj /CN=catalog -days 2 2>/dev/null"),
                      0);
            corelib_test::writeText(path("content"), std::string("\x30\x03\x02\x01\x05", 5));
            m_keyMade = true;
        }
        EXPECT_EQ(corelib_test::runStatus("openssl cms -sign -binary -nodetach -in " + path("content") + " -signer " +
                                          path("cert.pem") + " -inkey " + path("key.pem") +
                                          " -econtent_type 1.3.6.1.4.1.311.10.1 -outform DER " +
                                          (streamed ? "-stream " : "") + "-out " + path(name) + " 2>/dev/null"),
                  0);
        return path(name);
    }

    std::int32_t signatureOf(const std::string& file, std::vector<std::uint8_t>& bytes)
    {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        corelib::SignedObjectCatalog catalog(&m_reader);
        corelib::ByteArray signature;
        const std::int32_t status = catalog.GetSignature(stream.get(), signature);
        bytes.assign(signature.GetData(), signature.GetData() + signature.GetLength());
        return status;
    }

    bool recognized(const std::string& file)
    {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        corelib::SignedObjectCatalog catalog(&m_reader);
        return catalog.Recognize(stream.get());
    }

    vqtest::TempDir m_folder{"vq-catalog"};
    RecordingCatalogReader m_reader;
    bool m_keyMade = false;
};

TEST_F(SignedCatalogTest, AWholeFileSequenceIsACatalogAndIsItsOwnSignature)
{
    const std::string file = makeSigned("signed.cat", false);
    EXPECT_TRUE(recognized(file));
    std::vector<std::uint8_t> signature;
    ASSERT_EQ(signatureOf(file, signature), 0);
    EXPECT_EQ(signature, corelib_test::readBytes(file));
    EXPECT_EQ(m_reader.handed, signature);

    // One byte more, or a streamed (indefinite-length) encoding: not a catalog.
    std::vector<std::uint8_t> longer = corelib_test::readBytes(file);
    longer.push_back(0);
    corelib_test::writeText(path("longer.cat"), std::string(longer.begin(), longer.end()));
    EXPECT_FALSE(recognized(path("longer.cat")));
    EXPECT_EQ(signatureOf(path("longer.cat"), signature), 47);
    EXPECT_FALSE(recognized(makeSigned("streamed.cat", true)));
}

TEST_F(SignedCatalogTest, SizeLimitsAndTheReadersStatuses)
{
    // A SEQUENCE of zeros exactly 10 MiB long in all, and one a byte longer.
    const auto sequenceFile = [&](const std::string& name, std::uint32_t total) {
        const std::uint32_t content = total - 6;
        std::string bytes = {'\x30',
                             '\x84',
                             static_cast<char>(content >> 24),
                             static_cast<char>(content >> 16),
                             static_cast<char>(content >> 8),
                             static_cast<char>(content)};
        bytes.resize(total, '\0');
        corelib_test::writeText(path(name), bytes);
        return path(name);
    };
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(signatureOf(sequenceFile("limit.cat", 0xA00000), signature), 0);
    EXPECT_EQ(signatureOf(sequenceFile("over.cat", 0xA00001), signature), 20);
    corelib_test::writeText(path("empty.cat"), "");
    EXPECT_EQ(signatureOf(path("empty.cat"), signature), -1);

    const std::string file = makeSigned("statuses.cat", false);
    corelib::SignedObjectCatalog catalog(&m_reader);
    m_reader.signers = false;
    EXPECT_EQ(signatureOf(file, signature), 17);
    std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
    auto hash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    EXPECT_EQ(catalog.ComputeDigest(stream.get(), hash.get()), 0);
    const std::vector<std::uint8_t> bytes = corelib_test::readBytes(file);
    EXPECT_EQ(corelib_test::hexOf(hash->hashValue(), 32), corelib_test::sha256Hex(bytes.data(), bytes.size()));
    EXPECT_EQ(catalog.ComputeDigest(stream.get(), nullptr), 18);
    m_reader.status = 16;
    EXPECT_EQ(catalog.ComputeDigest(stream.get(), hash.get()), 16);
    corelib::ByteArray none;
    EXPECT_EQ(catalog.GetSignature(nullptr, none), 18);
}

}  // namespace
