#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../x509/OpensslPki.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/store/DirectoryCertStore.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

using corelib::CountedPtr;
using corelib::DirectoryCertStore;
using corelib::FileTrustVerifier;
using corelib::StoreCertificate;
using pki_test::OpensslPki;

namespace
{
constexpr const char* kStoreDataOid = "1.2.840.113549.1.7.1";

std::int32_t countChanges(void* context, void*) noexcept
{
    ++*static_cast<std::atomic<int>*>(context);
    return 0;
}

std::vector<std::vector<unsigned char>> enumerated(DirectoryCertStore& store)
{
    std::vector<std::vector<unsigned char>> found;
    for (const StoreCertificate* entry = store.EnumCertificates(nullptr); entry != nullptr;
         entry = store.EnumCertificates(entry))
        found.emplace_back(entry->encoded, entry->encoded + entry->length);
    return found;
}
}  // namespace

class DirectoryCertStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI";
        std::filesystem::create_directories(roots());
        std::filesystem::create_directories(disallowed());
    }

    std::filesystem::path roots() const { return m_temp.path() / "roots"; }
    std::filesystem::path disallowed() const { return m_temp.path() / "disallowed"; }

    static void place(const std::string& name, const std::filesystem::path& folder)
    {
        std::filesystem::copy_file(OpensslPki::get().path(name), folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    static std::int32_t verifyAttached(DirectoryCertStore& store)
    {
        FileTrustVerifier* context = FileTrustVerifier::create(&store, nullptr, 1, nullptr);
        EXPECT_NE(context, nullptr);
        const auto outer = corelib::CPKCS7::ContentInfo::FromBytes(OpensslPki::get().bytes("attached.p7"), false);
        auto signedData = corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
        const std::int32_t status = signedData->VerifyWithChain(
            context, OpensslPki::get().certificate("code")->GetNotBefore() + 60,
            corelib::X509Chain::kCheckValidity | corelib::X509Chain::kCheckRevocation, kStoreDataOid);
        FileTrustVerifier::destroy(context);
        return status;
    }

    vqtest::TempDir m_temp{"vq-certstore"};
};

TEST_F(DirectoryCertStoreTest, RootsAndDisallowedCertificatesComeFromTheFolders)
{
    place("root.der", roots());
    std::ofstream(roots() / "notes.txt") << "not a certificate";
    place("code.der", disallowed());
    DirectoryCertStore store(roots(), disallowed(), false, false);

    EXPECT_EQ(enumerated(store).size(), 0u) << "nothing before it is opened";
    ASSERT_TRUE(store.Open());
    EXPECT_FALSE(store.Open()) << "a second open is refused";
    const auto found = enumerated(store);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], OpensslPki::get().read("root.der"));
    EXPECT_EQ(store.EnumCRLs(nullptr), nullptr);

    struct Case
    {
        const char* name;
        std::int32_t listing;
    };
    const Case cases[] = {{"code", DirectoryCertStore::kListedCertificate},
                          {"server", DirectoryCertStore::kNotListed},
                          {"root", DirectoryCertStore::kNotListed}};
    for (const Case& c : cases)
        EXPECT_EQ(store.CheckDisallowed(OpensslPki::get().certificate(c.name).get()), c.listing) << c.name;
    EXPECT_EQ(store.CheckDisallowed(nullptr), DirectoryCertStore::kIdentifiersFailed);

    EXPECT_TRUE(store.Close());
    EXPECT_FALSE(store.IsOpen());
    EXPECT_EQ(store.EnumCertificates(nullptr), nullptr);
    EXPECT_EQ(store.CheckDisallowed(OpensslPki::get().certificate("code").get()),
              DirectoryCertStore::kListedCertificate)
        << "what was read stays after closing";
    EXPECT_TRUE(store.Open()) << "a closed store opens again";

    DirectoryCertStore missing(m_temp.path() / "absent", disallowed(), false, false);
    EXPECT_FALSE(missing.Open());
}

TEST_F(DirectoryCertStoreTest, SignersChainToTheFolderRootsUnlessDisallowed)
{
    {
        DirectoryCertStore empty(roots(), disallowed(), false, false);
        EXPECT_NE(verifyAttached(empty), 0) << "no root, no trust";
    }
    place("root.der", roots());
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        EXPECT_EQ(verifyAttached(store), 0);
    }
    place("code.der", disallowed());
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        EXPECT_NE(verifyAttached(store), 0) << "a disallowed signer";
    }
}

TEST_F(DirectoryCertStoreTest, CallbackRegistrationFollowsTheWatchSettings)
{
    std::atomic<int> changes{0};
    DirectoryCertStore disabled(roots(), disallowed(), false, true);
    DirectoryCertStore noThread(roots(), disallowed(), true, false);
    EXPECT_EQ(disabled.SetCallback(2, &countChanges, &changes), DirectoryCertStore::kStatusFailed);
    EXPECT_EQ(disabled.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusWatchingDisabled);
    EXPECT_EQ(noThread.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);

    corelib::StoreCallback callback = nullptr;
    void* context = nullptr;
    EXPECT_FALSE(noThread.GetCallback(2, &callback, &context));
    ASSERT_TRUE(noThread.GetCallback(1, &callback, &context));
    EXPECT_EQ(callback, &countChanges);
    EXPECT_EQ(context, &changes);
}

TEST_F(DirectoryCertStoreTest, TheWatcherReadsChangedFoldersAndStopsWhenAsked)
{
    place("root.der", roots());
    std::atomic<int> changes{0};
    // The store's end stops and joins its watcher, which the block's end waits for.
    {
        DirectoryCertStore store(roots(), disallowed(), true, true);
        ASSERT_TRUE(store.Open());
        ASSERT_EQ(store.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);
        ASSERT_EQ(enumerated(store).size(), 1u);

        place("stranger.der", roots());
        EXPECT_TRUE(vqtest::eventually([&] { return changes.load() > 0 && enumerated(store).size() == 2; }));
        place("server.der", disallowed());
        EXPECT_TRUE(vqtest::eventually([&] {
            return store.CheckDisallowed(OpensslPki::get().certificate("server").get()) ==
                   DirectoryCertStore::kListedCertificate;
        }));

        // Unregistering stops the watcher; registering again starts a new one that still hears changes.
        EXPECT_EQ(store.SetCallback(1, nullptr, nullptr), DirectoryCertStore::kStatusDone);
        ASSERT_EQ(store.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);
        const int before = changes.load();
        std::filesystem::remove(roots() / "stranger.der");
        EXPECT_TRUE(vqtest::eventually([&] { return changes.load() > before && enumerated(store).size() == 1; }));
    }
}
