/*
 * Tests a certificate store that reads trusted roots from one folder and disallowed certificates
 * from another, using real files and a PKI made with openssl. The fixture makes both folders
 * empty, and each test fills them before or after it builds a store over them. Results are read
 * straight from the store, by enumeration and CheckDisallowed, or end to end, by giving the store
 * to a FileTrustVerifier and checking a signature or building a chain. Times for chains come from
 * the code signer's certificate, not the machine's clock. The watcher tests change files under an
 * open store and poll until the change shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../SignedFileTools.h"
#include "../x509/OpensslPki.h"
#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/X509Chain.h"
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

// The context has to point to a std::atomic<int>, since the cast checks nothing. The counter is
// atomic because the test reads it while the store's watcher may be calling this function.
std::int32_t countChanges(void* context, void*) noexcept
{
    ++*static_cast<std::atomic<int>*>(context);
    return 0;
}

// Copies the encoded bytes out of each entry, so results can be compared with files and counted
// without keeping pointers into the store.
std::vector<std::vector<unsigned char>> enumerated(DirectoryCertStore& store)
{
    std::vector<std::vector<unsigned char>> found;
    // Null asks for the first entry, and each entry is passed back to get the one after it; a null
    // result ends the walk. A store that is not open ends it at once, which gives an empty vector.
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
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with
        // missing keys or certificates.
        ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI";
        // A store whose roots folder is absent does not open, so the folder has to exist even for
        // tests that leave it empty.
        std::filesystem::create_directories(roots());
        std::filesystem::create_directories(disallowed());
    }

    std::filesystem::path roots() const { return m_temp.path() / "roots"; }
    std::filesystem::path disallowed() const { return m_temp.path() / "disallowed"; }

    // The file keeps its PKI name in the target folder, so a test can later remove it or put a
    // side file beside it by that name. An existing copy is replaced instead of raising an error.
    static void place(const std::string& name, const std::filesystem::path& folder)
    {
        std::filesystem::copy_file(OpensslPki::get().path(name), folder / name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Checks the signature of attached.p7 and the signer's chain against the store, with
    // revocation checking on. Gives 0 when the signer is trusted and another status when not. The
    // store may be open already or not: the callers do both.
    static std::int32_t verifyAttached(DirectoryCertStore& store)
    {
        FileTrustVerifier* context = FileTrustVerifier::create(&store, nullptr, 1, nullptr);
        EXPECT_NE(context, nullptr);
        const auto outer = corelib::CPKCS7::ContentInfo::FromBytes(OpensslPki::get().bytes("attached.p7"), false);
        // The signed data is the content of the outer ContentInfo, so the message is decoded in
        // two steps. No extra certificates are passed along: the folder holds just the root, so
        // the intermediate has to come from the message.
        auto signedData = corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
        // The time is 60 past the start of the signer's validity, so the result stays the same
        // however old the test PKI is.
        const std::int32_t status = signedData->VerifyWithChain(
            context, OpensslPki::get().certificate("code")->GetNotBefore() + 60,
            corelib::X509Chain::kCheckValidity | corelib::X509Chain::kCheckRevocation, kStoreDataOid);
        FileTrustVerifier::destroy(context);
        return status;
    }

    // GoogleTest builds a new fixture object for each test, so files placed by one test are not in
    // the folders of the next. As a member it is ready before SetUp uses its path.
    vqtest::TempDir m_temp{"vq-certstore"};
};

TEST_F(DirectoryCertStoreTest, RootsAndDisallowedCertificatesComeFromTheFolders)
{
    place("root.der", roots());
    // A file that is no certificate must be passed over without making Open fail; the count of one
    // root below depends on that.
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

    // The code signer's certificate lies in the disallowed folder; the server's lies in neither
    // folder, and the root's lies among the roots, which must not make it disallowed.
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
    // With no certificate there are no identifiers to look up. That is reported by a value of its
    // own, so a caller can tell it from "not listed".
    EXPECT_EQ(store.CheckDisallowed(nullptr), DirectoryCertStore::kIdentifiersFailed);

    EXPECT_TRUE(store.Close());
    EXPECT_FALSE(store.IsOpen());
    // Closing ends enumeration but not the disallowed check, so the two differ on a closed store:
    // this gives null while the next check still finds the code signer.
    EXPECT_EQ(store.EnumCertificates(nullptr), nullptr);
    EXPECT_EQ(store.CheckDisallowed(OpensslPki::get().certificate("code").get()),
              DirectoryCertStore::kListedCertificate)
        << "what was read stays after closing";
    EXPECT_TRUE(store.Open()) << "a closed store opens again";

    // The disallowed folder exists here, so the failure to open comes from the roots folder alone.
    DirectoryCertStore missing(m_temp.path() / "absent", disallowed(), false, false);
    EXPECT_FALSE(missing.Open());
}

TEST_F(DirectoryCertStoreTest, SignersChainToTheFolderRootsUnlessDisallowed)
{
    {
        // Nothing here calls Open, and a store that is not open enumerates no roots. The success
        // with root.der further down therefore shows that the store gets opened on the way through
        // the verifier.
        DirectoryCertStore empty(roots(), disallowed(), false, false);
        EXPECT_NE(verifyAttached(empty), 0) << "no root, no trust";
    }
    place("root.der", roots());
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        EXPECT_EQ(verifyAttached(store), 0);
    }
    // The root stays in place, so the one change from the passing step is the disallowed signer.
    // This step comes last because the file remains in the folder for any store built after it.
    place("code.der", disallowed());
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        EXPECT_NE(verifyAttached(store), 0) << "a disallowed signer";
    }
}

TEST_F(DirectoryCertStoreTest, CallbackRegistrationFollowsTheWatchSettings)
{
    std::atomic<int> changes{0};
    // The third constructor argument permits watching and the fourth permits the thread that does
    // it. The two stores set one each, to show which of them decides about registration.
    DirectoryCertStore disabled(roots(), disallowed(), false, true);
    DirectoryCertStore noThread(roots(), disallowed(), true, false);
    // Kind 2 is refused with the general failure even though watching is off as well, so the kind
    // is judged before the watch setting. With kind 1 the same store names the setting as the
    // reason.
    EXPECT_EQ(disabled.SetCallback(2, &countChanges, &changes), DirectoryCertStore::kStatusFailed);
    EXPECT_EQ(disabled.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusWatchingDisabled);
    // Without a thread the registration is still accepted and kept, so GetCallback can return the
    // same function and context below.
    EXPECT_EQ(noThread.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);

    corelib::StoreCallback callback = nullptr;
    void* context = nullptr;
    // Asking for a kind that cannot be registered fails, and the later success for kind 1 is what
    // fills both outputs.
    EXPECT_FALSE(noThread.GetCallback(2, &callback, &context));
    ASSERT_TRUE(noThread.GetCallback(1, &callback, &context));
    EXPECT_EQ(callback, &countChanges);
    EXPECT_EQ(context, &changes);
}

TEST_F(DirectoryCertStoreTest, TheWatcherReadsChangedFoldersAndStopsWhenAsked)
{
    place("root.der", roots());
    // Declared before the store, so it outlives it: the watcher may add to the counter until the
    // store's destructor has joined it.
    std::atomic<int> changes{0};
    // The store's end stops and joins its watcher, which the block's end waits for.
    {
        DirectoryCertStore store(roots(), disallowed(), true, true);
        ASSERT_TRUE(store.Open());
        // Registering is what sets the watcher going, so it has to come before the first change to
        // the folders.
        ASSERT_EQ(store.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);
        ASSERT_EQ(enumerated(store).size(), 1u);

        place("stranger.der", roots());
        // The new root and the callback come from another thread at a time the test can't know, so
        // both are polled together. The count goes from 1 to 2 without another Open.
        EXPECT_TRUE(vqtest::eventually([&] { return changes.load() > 0 && enumerated(store).size() == 2; }));
        // The second folder is watched too. Here the sign of a reload is the verdict on the
        // server's certificate, which turns from not listed to listed.
        place("server.der", disallowed());
        EXPECT_TRUE(vqtest::eventually([&] {
            return store.CheckDisallowed(OpensslPki::get().certificate("server").get()) ==
                   DirectoryCertStore::kListedCertificate;
        }));

        // Unregistering stops the watcher; registering again starts a new one that still hears changes.
        EXPECT_EQ(store.SetCallback(1, nullptr, nullptr), DirectoryCertStore::kStatusDone);
        ASSERT_EQ(store.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);
        // The counter is above zero by now from the earlier changes, so a plain test for more than
        // zero would pass at once. Comparing with the count taken after the second registration
        // proves that the new watcher called.
        const int before = changes.load();
        std::filesystem::remove(roots() / "stranger.der");
        EXPECT_TRUE(vqtest::eventually([&] { return changes.load() > before && enumerated(store).size() == 1; }));
    }
}

namespace
{
// The SHA-256 of a certificate's to-be-signed part, as python's hashlib computes it over the DER it cuts out.
std::string tbsHash(const std::filesystem::path& der)
{
    // tlv(p) gives where an element's content starts and how long it is. For the bytes 30 82 03 0A
    // at 0, n is 0x82, so k is 2, the length is 0x030A = 778 and the header is 4 bytes: the result
    // is (4, 778). A length below 0x80 stands in the one byte, with a header of 2. The first call
    // steps into the certificate, the second measures its first element, and d[s:t+n] hashes that
    // element with its own header.
    const std::string script = "import hashlib,sys\n"
                               "d=open(sys.argv[1],\"rb\").read()\n"
                               "def tlv(p):\n"
                               " n=d[p+1];h=2\n"
                               " if n&0x80:k=n&0x7f;n=int.from_bytes(d[p+2:p+2+k],\"big\");h+=k\n"
                               " return p+h,n\n"
                               "s,_=tlv(0);t,n=tlv(s)\n"
                               "print(hashlib.sha256(d[s:t+n]).hexdigest())\n";
    const std::filesystem::path scriptFile = der.string() + ".py";
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before python starts.
    std::ofstream(scriptFile) << script;
    const std::filesystem::path out = der.string() + ".tbs";
    EXPECT_EQ(
        corelib_test::runStatus("/usr/bin/python3 " + scriptFile.string() + " " + der.string() + " > " + out.string()),
        0);
    std::ifstream in(out);
    // Extraction stops at white space, which drops the newline that print adds. If the script
    // failed, the text stays empty.
    std::string hex;
    in >> hex;
    return hex;
}
}  // namespace

// Trust lists of disallowed certificates: those beside the disallowed certificates are taken as the folder is,
// when they are lists of that usage with identifiers of any length; a list file given apart only when its
// signature chains to an anchor given with it.
TEST_F(DirectoryCertStoreTest, DisallowedTrustListsListTheirIdentifiersWithCode3)
{
    const OpensslPki& pki = OpensslPki::get();
    place("root.der", roots());
    const std::string serverHash = tbsHash(pki.path("server.der"));
    const std::string codeHash = tbsHash(pki.path("code.der"));
    // 64 hex digits are the 32 bytes of a SHA-256. An empty text from a failed script stops the
    // test here, before it becomes an option without a value.
    ASSERT_EQ(serverHash.size(), 64u);
    // Signs a list with the code signer's key and puts the intermediate in, so that its chain can
    // reach the root. The options are appended as they are and must start with a space.
    const auto makeList = [&](const std::filesystem::path& out, const std::string& options) {
        EXPECT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_catalog.py") + " " +
                                          out.string() + " " + pki.path("code.der").string() + " " +
                                          pki.path("code.key").string() + " " + pki.path("inter.der").string() +
                                          options),
                  0);
    };
    // The usage marks a list of disallowed certificates, and the algorithm is the one for
    // identifiers of any length. The member is the hash of the to-be-signed part, so a list names
    // a certificate by that and not by the hash of the whole file.
    const std::string disallowedList =
        " --usage 1.3.6.1.4.1.311.10.3.30 --algorithm 1.3.6.1.4.1.311.10.11.15 --member " + serverHash;
    struct Case
    {
        const char* what;
        std::string options;
        std::int32_t server;
    };
    // Each refused list names the same server hash as the accepted one and differs from it in one
    // point: a second usage, another usage, or SHA-256 as the identifier algorithm. Having the
    // right usage among others is not enough.
    const Case cases[] = {
        {"a disallowed list", disallowedList, DirectoryCertStore::kListedByTrustList},
        {"a list of two usages",
         " --usage 1.3.6.1.4.1.311.10.3.30 --usage 1.3.6.1.5.5.7.3.3 --algorithm 1.3.6.1.4.1.311.10.11.15 --member " +
             serverHash,
         DirectoryCertStore::kNotListed},
        {"a list of another usage",
         " --usage 1.3.6.1.5.5.7.3.3 --algorithm 1.3.6.1.4.1.311.10.11.15 --member " + serverHash,
         DirectoryCertStore::kNotListed},
        {"a list of hashed identifiers",
         " --usage 1.3.6.1.4.1.311.10.3.30 --algorithm 2.16.840.1.101.3.4.2.1 --member " + serverHash,
         DirectoryCertStore::kNotListed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The folder is emptied for each case, so the verdict comes from this case's list alone.
        std::filesystem::remove_all(disallowed());
        std::filesystem::create_directories(disallowed());
        makeList(disallowed() / "list.stl", c.options);
        DirectoryCertStore store(roots(), disallowed(), false, false);
        // Open succeeds for the refused lists as well: a list that is not taken adds no entries
        // but does not stop the store from opening.
        ASSERT_TRUE(store.Open());
        EXPECT_EQ(store.CheckDisallowed(pki.certificate("server").get()), c.server);
        // The code signer's certificate signed the list but is no member of it. Signing must not
        // make a certificate listed.
        EXPECT_EQ(store.CheckDisallowed(pki.certificate("code").get()), DirectoryCertStore::kNotListed);
    }

    // A certificate in the folder and in a list beside it is listed by the list, which is read after it.
    std::filesystem::remove_all(disallowed());
    std::filesystem::create_directories(disallowed());
    place("code.der", disallowed());
    // The list now has two members, and the code signer's is the second. Its certificate is also
    // in the folder, so the value returned tells which of the two sources won.
    makeList(disallowed() / "list.stl", disallowedList + " --member " + codeHash);
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        ASSERT_TRUE(store.Open());
        EXPECT_EQ(store.CheckDisallowed(pki.certificate("code").get()), DirectoryCertStore::kListedByTrustList);
    }

    // The list file given apart: trusted through the anchor given with it, not without one (the built-in
    // anchors of this build vouch for nothing of the test's), nor when another key signed it.
    std::filesystem::remove_all(disallowed());
    std::filesystem::create_directories(disallowed());
    const std::filesystem::path listFile = m_temp.path() / "disallowed.stl";
    makeList(listFile, disallowedList);
    // The store is given a function for the time instead of a fixed value. This one returns a
    // moment within the signer's validity, as the list's signature chain needs.
    const auto now = [] { return OpensslPki::get().certificate("code")->GetNotBefore() + 60; };
    // Each call builds a new store, so no list taken under one set of anchors is left over for the
    // next. The list file is set before Open, which reads it.
    const auto serverListing = [&](std::vector<std::vector<std::uint8_t>> anchors) {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        store.SetDisallowedListFile(listFile, std::move(anchors), now);
        EXPECT_TRUE(store.Open());
        return store.CheckDisallowed(pki.certificate("server").get());
    };
    const std::vector<std::uint8_t> root = pki.read("root.der");
    EXPECT_EQ(serverListing({root}), DirectoryCertStore::kListedByTrustList);
    EXPECT_EQ(serverListing({}), DirectoryCertStore::kNotListed);
    EXPECT_EQ(serverListing({pki.read("stranger.der")}), DirectoryCertStore::kNotListed);

    // A list changed after signing is not taken.
    std::vector<std::uint8_t> bytes = corelib_test::readBytes(listFile.string());
    std::vector<std::uint8_t> member;
    // Two hex digits make one byte, so "a3" becomes 0xA3, and 64 digits become the 32 raw bytes
    // that stand in the list. The bound i + 1 keeps substr from taking half a pair.
    for (std::size_t i = 0; i + 1 < serverHash.size(); i += 2)
        member.push_back(static_cast<std::uint8_t>(std::stoi(serverHash.substr(i, 2), nullptr, 16)));
    // The identifier is stored as raw bytes, so it can be found by a plain search. Flipping one
    // bit of its first byte leaves the encoded lengths as they were.
    const auto at = std::search(bytes.begin(), bytes.end(), member.begin(), member.end());
    ASSERT_NE(at, bytes.end());
    *at ^= 1;
    corelib_test::writeText(listFile.string(), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(serverListing({root}), DirectoryCertStore::kNotListed);
}

// A root's usages from the side file beside it restrict the chains that end at it; a side file that cannot be
// read keeps the root out. The roots folder's revocation lists revoke the certificates they name.
TEST_F(DirectoryCertStoreTest, SideFilesRestrictRootsAndRevocationListsRevoke)
{
    const OpensslPki& pki = OpensslPki::get();
    place("root.der", roots());
    // openssl builds a DER SEQUENCE with one item for each line under [usages], so two OID lines
    // give a sequence of two identifiers, the form of an extended key usage value. The result is
    // named after the certificate file with .eku added, which is how the store pairs them.
    const auto usageFile = [&](const std::string& usages) {
        const std::filesystem::path config = m_temp.path() / "eku.cnf";
        std::ofstream(config) << "asn1=SEQUENCE:usages\n[usages]\n" << usages;
        EXPECT_EQ(corelib_test::runStatus("openssl asn1parse -genconf " + config.string() + " -noout -out " +
                                          (roots() / "root.der.eku").string()),
                  0);
    };
    // The code signer's chain built for code signing at a time all its certificates are valid.
    const auto codeSigningChain = [&](DirectoryCertStore& store) {
        FileTrustVerifier* context = FileTrustVerifier::create(&store, nullptr, 1, nullptr);
        EXPECT_NE(context, nullptr);
        // The intermediate is neither a root nor in the store, so the chain from the signer to the
        // root can't be built unless it is given here.
        auto extra = corelib::MakeCounted<corelib::X509CertificateCollection>();
        EXPECT_TRUE(extra->Add(pki.certificate("inter")));
        corelib::X509Chain chain;
        chain.SetTrustContext(context);
        chain.SetExtraCertificates(extra.get());
        // The code signing policy is what brings the root's usages into play: without a wanted
        // usage there would be nothing to hold them against.
        corelib::ChainPolicy policy;
        policy.kind = corelib::ChainPolicy::kCodeSigning;
        const std::int32_t status = chain.Build(
            pki.certificate("code"), corelib::X509Chain::kCheckValidity | corelib::X509Chain::kCheckRevocation,
            pki.certificate("code")->GetNotBefore() + 60, policy);
        FileTrustVerifier::destroy(context);
        return status;
    };

    struct Case
    {
        const char* what;
        const char* usages;  // null: no side file; empty: a side file that is not an extension's value
        std::int32_t chain;
        std::size_t roots;
    };
    // The last two cases fail in different ways. With server authentication only, the root is
    // still enumerated and the chain is refused for its usage, status 55. With an unreadable side
    // file the root is not loaded at all, so zero roots are seen and the chain finds no anchor,
    // status 42.
    const Case cases[] = {
        {"no side file", nullptr, 0, 1},
        {"code signing", "u1=OID:codeSigning\n", 0, 1},
        {"code signing among others", "u1=OID:serverAuth\nu2=OID:codeSigning\n", 0, 1},
        {"server authentication only", "u1=OID:serverAuth\n", 55, 1},
        {"an unreadable side file", "", 42, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears the side file of the case before. Removing a file that isn't there is no error,
        // so the first case needs no check.
        std::filesystem::remove(roots() / "root.der.eku");
        // Null leaves the root without a side file, while the empty text writes one that can't be
        // decoded. The two must stay apart, as they expect opposite results.
        if (c.usages != nullptr && *c.usages != '\0')
            usageFile(c.usages);
        else if (c.usages != nullptr)
            std::ofstream(roots() / "root.der.eku") << "not a usage list";
        DirectoryCertStore store(roots(), disallowed(), false, false);
        ASSERT_TRUE(store.Open());
        EXPECT_EQ(enumerated(store).size(), c.roots);
        EXPECT_EQ(codeSigningChain(store), c.chain);
    }
    // The last case left an unreadable side file, which would keep the root out of the stores
    // below and hide the effect of the revocation list.
    std::filesystem::remove(roots() / "root.der.eku");

    // A revocation list of the root that names the intermediate, made by openssl ca from its database.
    const std::string serial = [&] {
        std::string text =
            corelib_test::runCommand("openssl x509 -noout -serial -in " + pki.path("inter.pem").string());
        // openssl prints "serial=" and the hex digits, so the text after the sign is kept. The
        // line end has to go as well, since the serial is put in the middle of a database line.
        text = text.substr(text.find('=') + 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }();
    const std::filesystem::path ca = m_temp.path() / "ca";
    std::filesystem::create_directories(ca);
    // One tab-separated line of the openssl ca database: R for revoked, the expiry and revocation
    // times, the serial, the file name and the subject. A line marked R is what puts the serial in
    // the list.
    std::ofstream(ca / "index.txt") << "R\t300101000000Z\t240101000000Z\t" << serial
                                    << "\tunknown\t/CN=inter/O=Sentivar Tests\n";
    std::ofstream(ca / "crlnumber") << "01\n";
    std::ofstream(ca / "ca.cnf") << "[ca]\ndefault_ca=own\n[own]\ndatabase=" << (ca / "index.txt").string()
                                 << "\ncrlnumber=" << (ca / "crlnumber").string()
                                 << "\ndefault_md=sha256\ndefault_crl_days=30\n";
    ASSERT_EQ(corelib_test::runStatus("openssl ca -gencrl -config " + (ca / "ca.cnf").string() + " -keyfile " +
                                      pki.path("root.key").string() + " -cert " + pki.path("root.pem").string() +
                                      " -out " + (ca / "root.crl.pem").string() + " 2>/dev/null"),
              0);
    // The list is converted to DER and put among the roots, since it is from that folder that the
    // store reads revocation lists.
    ASSERT_EQ(corelib_test::runStatus("openssl crl -in " + (ca / "root.crl.pem").string() + " -outform DER -out " +
                                      (roots() / "root.crl").string()),
              0);
    // Makes sure the list does name the intermediate. Otherwise a chain that passes below could
    // not be told from a list that was made empty.
    ASSERT_NE(corelib_test::runCommand("openssl crl -noout -text -in " + (ca / "root.crl.pem").string()).find(serial),
              std::string::npos);
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        ASSERT_TRUE(store.Open());
        EXPECT_EQ(enumerated(store).size(), 1u) << "a revocation list is not a root";
        const corelib::StoreCrl* crl = store.EnumCRLs(nullptr);
        ASSERT_NE(crl, nullptr);
        // Revocation lists are walked like certificates: the entry is passed back for the next
        // one, and null means there was just one.
        EXPECT_EQ(store.EnumCRLs(crl), nullptr);
        ASSERT_EQ(crl->entryCount, 1u);
        // The signer itself is not revoked. Status 44 comes from the intermediate above it, both
        // for a chain built directly and for one built from the signed message.
        EXPECT_EQ(codeSigningChain(store), 44);
        EXPECT_EQ(verifyAttached(store), 44);
    }
    // Revocations are checked only when asked for.
    {
        DirectoryCertStore store(roots(), disallowed(), false, false);
        FileTrustVerifier* context = FileTrustVerifier::create(&store, nullptr, 1, nullptr);
        const auto outer = corelib::CPKCS7::ContentInfo::FromBytes(pki.bytes("attached.p7"), false);
        auto signedData = corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
        // The folder, message and time are those that gave 44 just above. The flags lack
        // kCheckRevocation, and that alone turns the result into 0.
        EXPECT_EQ(signedData->VerifyWithChain(context, pki.certificate("code")->GetNotBefore() + 60,
                                              corelib::X509Chain::kCheckValidity, kStoreDataOid),
                  0);
        FileTrustVerifier::destroy(context);
    }
}

TEST_F(DirectoryCertStoreTest, TheWatcherReadsAListFileWrittenAfterTheStoreOpened)
{
    const OpensslPki& pki = OpensslPki::get();
    place("root.der", roots());
    // The list gets a folder of its own outside the two store folders, so the store has to watch
    // the place of the list file as well.
    const std::filesystem::path lists = m_temp.path() / "lists";
    std::filesystem::create_directories(lists);
    const std::filesystem::path listFile = lists / "disallowed.stl";
    std::atomic<int> changes{0};
    // Declared after the counter, so it is destroyed first and its watcher is joined while the
    // counter still exists.
    DirectoryCertStore store(roots(), disallowed(), true, true);
    store.SetDisallowedListFile(listFile, {pki.read("root.der")},
                                [] { return OpensslPki::get().certificate("code")->GetNotBefore() + 60; });
    // The list file doesn't exist yet, and the store must open without it.
    ASSERT_TRUE(store.Open());
    ASSERT_EQ(store.SetCallback(1, &countChanges, &changes), DirectoryCertStore::kStatusDone);
    // Fixes the state before the list is written, so the change seen later can't have been there
    // from the start.
    EXPECT_EQ(store.CheckDisallowed(pki.certificate("server").get()), DirectoryCertStore::kNotListed);

    ASSERT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_catalog.py") + " " +
                                      listFile.string() + " " + pki.path("code.der").string() + " " +
                                      pki.path("code.key").string() + " " + pki.path("inter.der").string() +
                                      " --usage 1.3.6.1.4.1.311.10.3.30 --algorithm 1.3.6.1.4.1.311.10.11.15" +
                                      " --member " + tbsHash(pki.path("server.der"))),
              0);
    // Being listed by a trust list means the new file was read and its signature chained to the
    // root given as anchor, all without another Open.
    EXPECT_TRUE(vqtest::eventually([&] {
        return store.CheckDisallowed(pki.certificate("server").get()) == DirectoryCertStore::kListedByTrustList;
    }));
    EXPECT_GT(changes.load(), 0);
}
