// PE images and installer packages as signed objects: images from our PE writer and packages from msibuild,
// signed by osslsigncode with a key made by openssl at test time. The signature handed back must be the
// one osslsigncode extracts, and the digest the one its signature carries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SignedFileTools.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/signedobj/FileAuthStream.h"
#include "corelib/pki/signedobj/SignedFileCheck.h"
#include "corelib/pki/signedobj/SignedObjectPE.h"
#include "corelib/pki/signedobj/SignedObjectStructuredStorage.h"
#include "support/TempDir.h"

namespace
{

using corelib::HashAlgorithm;

HashAlgorithm::HashAlgorithmType hashNamed(const std::string& name)
{
    if (name == "sha1")
        return HashAlgorithm::SHA1;
    if (name == "sha256")
        return HashAlgorithm::SHA256;
    if (name == "sha384")
        return HashAlgorithm::SHA384;
    if (name == "sha512")
        return HashAlgorithm::SHA512;
    return HashAlgorithm::none;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class SignedObjectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new vqtest::TempDir("vq-signed-objects");
        const std::string dir = s_folder->path().string();
        ASSERT_EQ(corelib_test::runStatus("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir +
                                          "/key.pem -out " + dir + "/cert.pem -subj /CN=signer -days 2 2>/dev/null"),
                  0);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    static std::string path(const std::string& name) { return s_folder->path().string() + "/" + name; }

    static std::string makePe(const std::string& name, const std::string& options)
    {
        const std::string file = path(name);
        EXPECT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_pe.py") + " " + file +
                                          " " + options + " >/dev/null"),
                  0);
        return file;
    }

    static std::string pythonPeDigest(const std::string& name, const std::string& options, const std::string& hash)
    {
        return trimmed(corelib_test::runCommand("/usr/bin/python3 " + corelib_test::toolPath("make_pe.py") + " " +
                                                path(name) + " " + options + " --digest " + hash));
    }

    static std::string sign(const std::string& input, const std::string& hash)
    {
        const std::string output = input + "." + hash + ".signed";
        EXPECT_EQ(corelib_test::runStatus("osslsigncode sign -certs " + path("cert.pem") + " -key " + path("key.pem") +
                                          " -h " + hash + " -in " + input + " -out " + output + " >/dev/null 2>&1"),
                  0);
        return output;
    }

    static std::vector<std::uint8_t> extractedSignature(const std::string& signedFile)
    {
        const std::string der = signedFile + ".der";
        std::remove(der.c_str());
        EXPECT_EQ(corelib_test::runStatus("osslsigncode extract-signature -in " + signedFile + " -out " + der +
                                          " >/dev/null 2>&1"),
                  0);
        return corelib_test::readBytes(der);
    }

    // "hash hexdigest" of the digest a signature carries.
    static std::string signedDigest(const std::string& signedFile)
    {
        extractedSignature(signedFile);
        return trimmed(corelib_test::runCommand("/usr/bin/python3 " + corelib_test::toolPath("signed_digest.py") + " " +
                                                signedFile + ".der"));
    }

    static std::string ourDigest(corelib::SignedObjectProvider& provider, const std::string& file,
                                 HashAlgorithm::HashAlgorithmType type, std::int32_t* status = nullptr)
    {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        auto hash = corelib::createHashAlgorithm(type);
        const std::int32_t result = provider.ComputeDigest(stream.get(), hash.get());
        if (status != nullptr)
            *status = result;
        return result == 0 ? corelib_test::hexOf(hash->hashValue(), hash->hashSize())
                           : "status " + std::to_string(result);
    }

    static std::int32_t ourSignature(corelib::SignedObjectProvider& provider, const std::string& file,
                                     std::vector<std::uint8_t>& bytes)
    {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        corelib::ByteArray signature;
        const std::int32_t status = provider.GetSignature(stream.get(), signature);
        bytes.assign(signature.GetData(), signature.GetData() + signature.GetLength());
        return status;
    }

    static bool recognized(corelib::SignedObjectProvider& provider, const std::string& file)
    {
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        return provider.Recognize(stream.get());
    }

    static vqtest::TempDir* s_folder;
};

vqtest::TempDir* SignedObjectTest::s_folder = nullptr;

TEST_F(SignedObjectTest, PeImagesSignedByOsslsigncodeGiveBackTheirSignatureAndDigest)
{
    struct Case
    {
        const char* name;
        const char* options;
        const char* hash;
    };
    const std::vector<Case> cases = {
        {"pe32-odd", "--body 1001", "sha1"},
        {"pe32-padded", "--body 3000 --pad-body", "sha256"},
        {"pe32plus-odd", "--plus --body 70001", "sha384"},
        {"pe32plus-padded", "--plus --body 200000 --pad-body", "sha512"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const std::string unsignedFile = makePe(entry.name, entry.options);
        corelib::SignedObjectPE pe;
        ASSERT_TRUE(recognized(pe, unsignedFile));
        std::vector<std::uint8_t> none;
        EXPECT_EQ(ourSignature(pe, unsignedFile, none), 1);
        // Unsigned: our digest equals the one computed by the writer, padding included.
        EXPECT_EQ(ourDigest(pe, unsignedFile, hashNamed(entry.hash)),
                  pythonPeDigest(entry.name, entry.options, entry.hash));

        const std::string signedFile = sign(unsignedFile, entry.hash);
        std::vector<std::uint8_t> signature;
        ASSERT_EQ(ourSignature(pe, signedFile, signature), 0);
        // The entry's whole content: the DER signature, then the zeros that align the entry to 8 bytes.
        const std::vector<std::uint8_t> extracted = extractedSignature(signedFile);
        ASSERT_GE(signature.size(), extracted.size());
        EXPECT_LT(signature.size() - extracted.size(), 8U);
        EXPECT_EQ(std::vector<std::uint8_t>(signature.begin(), signature.begin() + extracted.size()), extracted);
        EXPECT_EQ(std::count(signature.begin() + extracted.size(), signature.end(), 0),
                  signature.size() - extracted.size());
        EXPECT_FALSE(pe.HasExtraData());
        EXPECT_EQ(std::string(entry.hash) + " " + ourDigest(pe, signedFile, hashNamed(entry.hash)),
                  signedDigest(signedFile));
        EXPECT_FALSE(pe.HasExtraData());
    }
}

TEST_F(SignedObjectTest, DataBehindTheCertificateTableEntersTheDigestAndCountsAsExtra)
{
    const std::string unsignedFile = makePe("trailing", "--body 2000");
    const std::string signedFile = sign(unsignedFile, "sha256");
    const std::string signedText = signedDigest(signedFile);
    std::vector<std::uint8_t> bytes = corelib_test::readBytes(signedFile);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string appended = path("trailing-appended");
    corelib_test::writeText(appended, std::string(bytes.begin(), bytes.end()));
    corelib::SignedObjectPE pe;
    const std::string digest = ourDigest(pe, appended, HashAlgorithm::SHA256);
    EXPECT_TRUE(pe.HasExtraData());
    EXPECT_NE("sha256 " + digest, signedText);
    EXPECT_EQ("sha256 " + ourDigest(pe, signedFile, HashAlgorithm::SHA256), signedText);
}

TEST_F(SignedObjectTest, CertificateTableWalk)
{
    struct Case
    {
        const char* name;
        const char* options;
        std::int32_t status;
        const char* signature;
        bool extra;
    };
    const std::vector<Case> cases = {
        {"table-12", "--table 0c00000000020200aabbccdd", 47, "", false},
        {"table-13", "--table 0d000000000202000102030405", 0, "0102030405", false},
        {"skip-other-type", "--table 1000000000020100ffffffffffffffff1000000000020200a1a2a3a4a5a6a7a8", 0,
         "a1a2a3a4a5a6a7a8", false},
        {"zeros-after", "--table 0c00000000020200c1c2c3c400000000", 0, "c1c2c3c4", false},
        {"non-zero-after", "--table 0c00000000020200c1c2c3c400000100", 0, "c1c2c3c4", true},
        {"entry-longer-than-table", "--table 4000000000020200c1c2c3c4c5c6c7c8", 48, "", false},
        {"entry-length-zero", "--table 0000000000020200c1c2c3c4c5c6c7c8", 48, "", false},
        {"few-directories", "--plus --rva-count 4", 47, "", false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const std::string file = makePe(entry.name, entry.options);
        corelib::SignedObjectPE pe;
        std::vector<std::uint8_t> signature;
        EXPECT_EQ(ourSignature(pe, file, signature), entry.status);
        if (entry.status == 0)
            EXPECT_EQ(corelib_test::hexOfBytes(signature), entry.signature);
        EXPECT_EQ(pe.HasExtraData(), entry.extra);
    }
}

TEST_F(SignedObjectTest, HeaderFlagsAndRefusedImages)
{
    corelib::SignedObjectPE pe;
    ASSERT_TRUE(recognized(pe, makePe("native", "--subsystem 1 --dll-characteristics 128")));
    EXPECT_TRUE(pe.IsNativeImage());
    EXPECT_TRUE(pe.IsForceIntegrity());
    EXPECT_FALSE(pe.IsAppContainer());
    ASSERT_TRUE(recognized(pe, makePe("container", "--plus --dll-characteristics 4096")));
    EXPECT_FALSE(pe.IsNativeImage());
    EXPECT_TRUE(pe.IsAppContainer());

    std::string shortImage = "MZ";
    shortImage.resize(100, '\0');
    corelib_test::writeText(path("short"), shortImage);
    EXPECT_FALSE(recognized(pe, path("short")));
    EXPECT_FALSE(recognized(pe, makePe("few-rva", "--rva-count 4")));

    // An image of 4 GiB (sparse) is outside the 32-bit offsets of the format.
    const std::string huge = makePe("huge", "--body 1000");
    ASSERT_EQ(::truncate(huge.c_str(), std::int64_t{1} << 32), 0);
    std::int32_t status = 0;
    ourDigest(pe, huge, HashAlgorithm::SHA256, &status);
    EXPECT_EQ(status, 48);
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(ourSignature(pe, huge, signature), 48);
    EXPECT_EQ(pe.ComputeDigest(nullptr, nullptr), 18);
}

TEST_F(SignedObjectTest, InstallerPackagesSignedByOsslsigncodeGiveBackTheirSignatureAndDigest)
{
    corelib_test::writeText(path("big.bin"), std::string(70000, 'q'));
    corelib_test::writeText(path("small.bin"), "small");
    const std::string msi = path("package.msi");
    ASSERT_EQ(corelib_test::runStatus("msibuild " + msi + " -a Binary.big " + path("big.bin") + " -a Small " +
                                      path("small.bin") + " >/dev/null"),
              0);
    corelib::SignedObjectStructuredStorage storage;
    EXPECT_FALSE(recognized(storage, msi));
    std::vector<std::uint8_t> none;
    EXPECT_EQ(ourSignature(storage, msi, none), 1);
    for (const char* hash : {"sha1", "sha256", "sha384", "sha512"})
    {
        SCOPED_TRACE(hash);
        const std::string signedFile = sign(msi, hash);
        EXPECT_TRUE(recognized(storage, signedFile));
        std::vector<std::uint8_t> signature;
        ASSERT_EQ(ourSignature(storage, signedFile, signature), 0);
        EXPECT_EQ(signature, extractedSignature(signedFile));
        EXPECT_EQ(std::string(hash) + " " + ourDigest(storage, signedFile, hashNamed(hash)), signedDigest(signedFile));
        // The unsigned package has the same digest: the signature stream is left out.
        EXPECT_EQ(std::string(hash) + " " + ourDigest(storage, msi, hashNamed(hash)), signedDigest(signedFile));
    }
}

class StructuredStorageDigestTest : public SignedObjectTest
{
protected:
    static std::string makeCompound(const std::string& name, const std::string& layout)
    {
        const std::string json = path(name + ".json");
        corelib_test::writeText(json, layout);
        EXPECT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_compound.py") + " " +
                                          path(name) + " " + json),
                  0);
        return path(name);
    }
};

TEST_F(StructuredStorageDigestTest, MembersInByteOrderOfTheirNamesThenTheClassIdentifier)
{
    // Names differ in more than case, as the format requires. The writer's stream bytes are
    // ((i * 31 + seed * 7 + 11) & 255), as the expected digest below computes them.
    const std::string file = makeCompound(
        "ordered", "{\"clsid\":\"000102030405060708090a0b0c0d0e0f\",\"members\":["
                   "{\"kind\":\"stream\",\"name\":\"B\",\"length\":10,\"seed\":1},"
                   "{\"kind\":\"stream\",\"name\":\"c\",\"length\":20,\"seed\":2},"
                   "{\"kind\":\"stream\",\"name\":\"A1\",\"length\":5000,\"seed\":3},"
                   "{\"kind\":\"stream\",\"name\":\"AB\",\"length\":7,\"seed\":4},"
                   "{\"kind\":\"stream\",\"name\":\"A\",\"length\":8,\"seed\":5},"
                   "{\"kind\":\"stream\",\"name\":\"\\u0005digitalsignature\",\"length\":3,\"seed\":6},"
                   "{\"kind\":\"storage\",\"name\":\"S\",\"clsid\":\"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\",\"members\":["
                   "{\"kind\":\"stream\",\"name\":\"\\u0005DigitalSignature\",\"length\":9,\"seed\":7},"
                   "{\"kind\":\"stream\",\"name\":\"in\",\"length\":4,\"seed\":8}]}]}");
    const std::string expected = trimmed(corelib_test::runCommand(
        "/usr/bin/python3 -c \"import hashlib\n"
        "def s(n, seed): return bytes(((i*31+seed*7+11)&255) for i in range(n))\n"
        "h = hashlib.sha256()\n"
        "# U+0005 digitalsignature (case differs: hashed; 0x05 sorts first), A, A1, AB, B, S (in, then its class\n"
        "# id; its own signature stream is left out), c, and the root class id last\n"
        "for part in [s(3,6), s(8,5), s(5000,3), s(7,4), s(10,1), s(4,8), bytes(range(0xf0,0x100)), s(20,2),"
        " bytes(range(16))]: h.update(part)\n"
        "print(h.hexdigest())\""));
    corelib::SignedObjectStructuredStorage storage;
    EXPECT_EQ(ourDigest(storage, file, HashAlgorithm::SHA256), expected);
    // The lookup ignores case, so the lower-case stream counts as the signature.
    EXPECT_TRUE(recognized(storage, file));
    std::vector<std::uint8_t> signature;
    EXPECT_EQ(ourSignature(storage, file, signature), 0);
    EXPECT_EQ(signature.size(), 3U);
}

TEST_F(StructuredStorageDigestTest, BrokenPackagesGiveTheirStatus)
{
    struct Case
    {
        const char* name;
        std::string layout;
        std::int32_t status;
    };
    const std::vector<Case> cases = {
        {"empty-storage",
         "{\"members\":[{\"kind\":\"stream\",\"name\":\"x\",\"length\":5},{\"kind\":\"storage\",\"name\":\"E\"}]}", 50},
        {"chain-short",
         "{\"members\":[{\"kind\":\"stream\",\"name\":\"x\",\"length\":5000}],"
         "\"damage\":[{\"what\":\"set_size\",\"name\":\"x\",\"size\":9000}]}",
         19},
        {"chain-loop",
         "{\"members\":[{\"kind\":\"stream\",\"name\":\"x\",\"length\":5000}],"
         "\"damage\":[{\"what\":\"stream_chain_loop\",\"name\":\"x\",\"from\":4,\"back_to\":1}]}",
         19},
        {"tree-loop",
         "{\"members\":[{\"kind\":\"stream\",\"name\":\"x\",\"length\":5},{\"kind\":\"stream\",\"name\":\"yy\","
         "\"length\":5},{\"kind\":\"stream\",\"name\":\"zzz\",\"length\":5}],"
         "\"damage\":[{\"what\":\"tree_loop\",\"name\":\"zzz\"}]}",
         50},
        {"not-compound", "{\"members\":[],\"damage\":[{\"what\":\"header_bytes\",\"offset\":0,\"hex\":\"00\"}]}", 47},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        corelib::SignedObjectStructuredStorage storage;
        std::int32_t status = 0;
        ourDigest(storage, makeCompound(entry.name, entry.layout), HashAlgorithm::SHA256, &status);
        EXPECT_EQ(status, entry.status);
    }
}

}  // namespace

namespace
{

// Reads the signed digest out of a signature with the Python reader of the tests; the signer check is the
// signed-data reader's and is not made here.
class PythonSignatureReader : public corelib::IAuthenticodeSignatureReader
{
public:
    explicit PythonSignatureReader(std::string scratch) : m_scratch(std::move(scratch)) {}

    std::int32_t readSignature(const corelib::ByteArray& signature) noexcept override
    {
        corelib_test::writeText(m_scratch, std::string(reinterpret_cast<const char*>(signature.GetData()),
                                                       static_cast<std::size_t>(signature.GetLength())));
        const std::string line = corelib_test::runCommand("/usr/bin/python3 " +
                                                          corelib_test::toolPath("signed_digest.py") + " " + m_scratch);
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            return 9;
        m_type = hashNamed(line.substr(0, space));
        std::vector<std::uint8_t> digest;
        for (std::size_t i = space + 1; i + 1 < line.size() && line[i] != '\n'; i += 2)
            digest.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        m_digest.Assign(static_cast<std::int64_t>(digest.size()), digest.data());
        return 0;
    }
    corelib::HashAlgorithm::HashAlgorithmType fileDigestType() const noexcept override { return m_type; }
    const corelib::ByteArray& signedFileDigest() const noexcept override { return m_digest; }
    std::int32_t verifySigner() noexcept override { return 0; }

private:
    std::string m_scratch;
    corelib::HashAlgorithm::HashAlgorithmType m_type = corelib::HashAlgorithm::none;
    corelib::ByteArray m_digest;
};

TEST_F(SignedObjectTest, SignedFilesCheckTheirDigestAndTamperedOnesDoNot)
{
    corelib_test::writeText(path("check-big.bin"), std::string(70000, 'z'));
    const std::string msi = path("check.msi");
    ASSERT_EQ(corelib_test::runStatus("msibuild " + msi + " -a Binary.big " + path("check-big.bin") + " >/dev/null"),
              0);
    const std::vector<std::string> signedFiles = {sign(makePe("check-pe", "--body 5001"), "sha256"),
                                                  sign(makePe("check-pe64", "--plus --body 800"), "sha1"),
                                                  sign(msi, "sha384")};
    for (const std::string& file : signedFiles)
    {
        SCOPED_TRACE(file);
        PythonSignatureReader reader(file + ".scratch");
        std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
        EXPECT_EQ(corelib::checkSignedFile(stream.get(), reader, nullptr), 0);

        // One byte changed inside the covered content (the PE body, the package's 'z' stream).
        std::vector<std::uint8_t> bytes = corelib_test::readBytes(file);
        const std::size_t at = file.find(".msi") != std::string::npos ? 4096 + 600 : 0x200 + 17;
        bytes[at] ^= 1;
        const std::string tampered = file + ".tampered";
        corelib_test::writeText(tampered, std::string(bytes.begin(), bytes.end()));
        std::unique_ptr<corelib::FileAuthStream> tamperedStream(corelib::FileAuthStream::open(tampered.c_str()));
        EXPECT_EQ(corelib::checkSignedFile(tamperedStream.get(), reader, nullptr), 2);
    }
    corelib_test::writeText(path("plain.txt"), "not a signed file");
    std::unique_ptr<corelib::FileAuthStream> plain(corelib::FileAuthStream::open(path("plain.txt").c_str()));
    PythonSignatureReader reader(path("plain.scratch"));
    EXPECT_EQ(corelib::checkSignedFile(plain.get(), reader, nullptr), 47);
}

}  // namespace
