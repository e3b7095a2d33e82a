/*
 * Builds certificate chains over openssl-made certificates and checks the result code, the path
 * and the status of each build. A test makes a FileTrustVerifier with its anchors, gives an
 * X509Chain on that context some extra certificates, calls Build once, reads the result and
 * destroys the context. A store and a fetcher written here stand in for the platform's trust store
 * and for downloads, with answers the test sets beforehand. The last tests make further
 * certificates with openssl, or by patching encoded octets, for cases where names, key identifiers
 * or signature algorithms disagree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "OpensslPki.h"
#include "corelib/pki/chain/AuthorityInformationAccessExtension.h"
#include "corelib/pki/chain/CertStoreInterface.h"
#include "corelib/pki/chain/CertificateFetcher.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/TypedExtension.h"
#include "corelib/pki/chain/X509Chain.h"

using corelib::ByteArray;
using corelib::ChainPolicy;
using corelib::CountedPtr;
using corelib::FileTrustVerifier;
using corelib::X509Certificate;
using corelib::X509CertificateCollection;
using corelib::X509Chain;
using pki_test::OpensslPki;

namespace
{

// A trust store with fixed revocation records and disallowed answers, as a platform store would give them.
class ChainTestStore : public corelib::CertStoreInterface
{
public:
    // Returns the value just assigned, so opening always reports true; Close below negates the
    // false it assigns and reports true as well.
    bool Open() noexcept override { return m_open = true; }
    bool Close() noexcept override { return !(m_open = false); }
    bool IsOpen() noexcept override { return m_open; }
    const corelib::StoreCertificate* EnumCertificates(const corelib::StoreCertificate* previous) noexcept override
    {
        // The caller passes back the last pointer it got, or null to begin, and stops at null;
        // next() does the stepping for both lists.
        return next(roots, previous);
    }
    const corelib::StoreCrl* EnumCRLs(const corelib::StoreCrl* previous) noexcept override
    {
        return next(crls, previous);
    }
    std::int32_t SetCallback(std::uint32_t kind, corelib::StoreCallback callback, void* context) noexcept override
    {
        // One registration is kept and a later one replaces it. Other kinds get the same 0 but are
        // not remembered.
        if (kind == kStoreChanged)
        {
            changed = callback;
            changedContext = context;
        }
        return 0;
    }
    bool GetCallback(std::uint32_t kind, corelib::StoreCallback* callback, void** context) noexcept override
    {
        // For another kind the two outputs are left untouched, so the caller may read them only
        // after true.
        if (kind != kStoreChanged)
            return false;
        *callback = changed;
        *context = changedContext;
        return true;
    }
    CountedPtr<corelib::ExtendedKeyUsageExtension>
    GetExtendedKeyUsage(const corelib::StoreCertificate*) noexcept override
    {
        // An empty pointer means that the store imposes no usage, so the certificate's own
        // extensions decide.
        return {};
    }
    std::int32_t CheckDisallowed(X509Certificate* certificate) noexcept override
    {
        // The serial number alone is compared, whoever the issuer is, so one list can name
        // certificates of different issuers.
        for (const ByteArray& serial : disallowedSerials)
        {
            if (serial.Equals(certificate->GetSerialNumber()))
                return 2;
        }
        return kNotListed;
    }

    // Enumeration hands out pointers into these vectors, so they are filled before a chain is
    // built and not changed during one. The entries themselves only point at octets the test has
    // to keep alive.
    std::vector<corelib::StoreCertificate> roots;
    std::vector<corelib::StoreCrl> crls;
    std::vector<ByteArray> disallowedSerials;
    // Set through SetCallback, and public so that a test can send the change notice itself.
    corelib::StoreCallback changed = nullptr;
    void* changedContext = nullptr;

private:
    // Steps through a vector without keeping a position, so previous must be null or an element of
    // this same vector.
    template <typename T>
    static const T* next(const std::vector<T>& items, const T* previous)
    {
        if (items.empty())
            return nullptr;
        if (previous == nullptr)
            return items.data();
        // The distance from the first element plus one: with two items, null gives item 0, item 0
        // gives item 1, and item 1 gives index 2, which is past the end and so null.
        const std::size_t index = static_cast<std::size_t>(previous - items.data()) + 1;
        return index < items.size() ? &items[index] : nullptr;
    }

    bool m_open = false;
};

}  // namespace

// Hands out one certificate for one location, as a download would, and remembers what it was asked.
class ChainTestFetcher : public corelib::CertificateFetcher
{
public:
    std::int32_t fetch(ByteArray& bytes, const wchar_t* location, std::uint64_t length, std::uint32_t seconds,
                       std::uint64_t maximumSize, std::uint64_t, std::uint64_t) noexcept override
    {
        // Taken by length, without relying on a terminator. The request is noted before the status
        // is looked at, so a failing fetch leaves its trace too.
        asked = std::wstring(location, length);
        askedSeconds = seconds;
        askedSize = maximumSize;
        // A failure returns the test's own number and leaves the output as it was, which lets the
        // test see whether that number travels up to the caller of Build.
        if (status != 0)
            return status;
        bytes = answer;
        return 0;
    }

    ByteArray answer;
    std::int32_t status = 0;
    std::wstring asked;
    std::uint32_t askedSeconds = 0;
    std::uint64_t askedSize = 0;
};

class X509ChainTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(OpensslPki::get().ready()) << "openssl could not make the test PKI"; }

    static CountedPtr<X509Certificate> load(const std::string& name) { return OpensslPki::get().certificate(name); }

    // A context of mode 1 whose anchor set holds the named certificates.
    static FileTrustVerifier* contextWith(const std::vector<std::string>& anchors,
                                          corelib::CertStoreInterface* store = nullptr)
    {
        // The caller owns the context and has to give it back with FileTrustVerifier::destroy. A
        // store that is passed in must outlive it.
        FileTrustVerifier* context = FileTrustVerifier::create(store, nullptr, 1, nullptr);
        EXPECT_NE(context, nullptr);
        // The certificates are read completely before the blobs take pointers into them. Both
        // vectors end with this function, so the blobs serve for the one setCertificates call
        // below.
        std::vector<std::vector<unsigned char>> bytes;
        std::vector<corelib::CertificateBlob> blobs;
        for (const std::string& name : anchors)
            bytes.push_back(OpensslPki::get().read(name + ".der"));
        for (const auto& data : bytes)
            blobs.push_back({data.data(), data.size()});
        EXPECT_TRUE(context->setCertificates(blobs.data(), blobs.size(), false));
        return context;
    }

    static CountedPtr<X509CertificateCollection> collectionOf(const std::vector<std::string>& names)
    {
        auto collection = corelib::MakeCounted<X509CertificateCollection>();
        for (const std::string& name : names)
            collection->Add(load(name));
        // Keeps the order of the names, which matters where two candidates could be the issuer.
        return collection;
    }

    // A time when every certificate of the normal paths is valid.
    static std::int64_t now() { return load("code")->GetNotBefore() + 3600; }
};

TEST_F(X509ChainTest, PathsAreJudgedByAnchorUsageConstraintsAndValidity)
{
    // One build with its inputs and expected outcome. pathLength counts the target and the issuers
    // above it but not the anchor, and it is checked for failed builds too.
    struct Case
    {
        const char* target;
        std::vector<std::string> anchors;
        std::vector<std::string> extras;
        std::uint32_t flags;
        std::int32_t policy;
        std::int32_t result;
        std::int64_t pathLength;
    };
    const std::vector<std::string> root = {"root"};
    const std::vector<std::string> inter = {"inter"};
    // For code below inter below root the path is code and inter, so 2, with root as the anchor.
    // Across the rows 0 is success, 42 a path that reaches no anchor, 55 a usage or constraint
    // that does not fit and 8 a validity failure; stranger, which no anchor vouches for, gives 6.
    // deep shows the longest path: deep, inter2 and inter make 3.
    const Case cases[] = {
        {"code", root, inter, 0, ChainPolicy::kCodeSigning, 0, 2},
        {"root", root, {}, 0, ChainPolicy::kAnyUsage, 0, 1},
        // A code-signing target must not be an authority.
        {"root", root, {}, 0, ChainPolicy::kCodeSigning, 55, 1},
        {"codeca", root, inter, 0, ChainPolicy::kCodeSigning, 55, 2},
        {"codeca", root, inter, 0, ChainPolicy::kTimeStamping, 0, 2},
        {"stranger", root, {}, 0, ChainPolicy::kAnyUsage, 6, 1},
        {"code", root, {}, 0, ChainPolicy::kCodeSigning, 42, 1},
        {"code", {}, inter, 0, ChainPolicy::kAnyUsage, 42, 2},
        {"server", root, inter, 0, ChainPolicy::kCodeSigning, 55, 2},
        {"anyuse", root, inter, 0, ChainPolicy::kCodeSigning, 0, 2},
        {"code", root, inter, 0, ChainPolicy::kTimeStamping, 55, 2},
        {"tsa", root, {}, 0, ChainPolicy::kTimeStamping, 0, 1},
        {"poisoned", root, inter, 0, ChainPolicy::kAnyUsage, 42, 2},
        // inter allows no authority below itself (path length 0).
        {"deep", root, {"inter", "inter2"}, 0, ChainPolicy::kAnyUsage, 55, 3},
        {"belownobc", root, {"nobc"}, 0, ChainPolicy::kAnyUsage, 55, 2},
        {"belownosign", root, {"nosign"}, 0, ChainPolicy::kAnyUsage, 55, 2},
        {"v1", root, {}, 0, ChainPolicy::kAnyUsage, 0, 1},
        {"ecleaf", {"ecroot"}, {}, 0, ChainPolicy::kCodeSigning, 0, 1},
        {"edcode", {"edroot"}, {}, 0, ChainPolicy::kCodeSigning, 0, 1},
        {"ed448code", {"ed448root"}, {}, 0, ChainPolicy::kCodeSigning, 0, 1},
        {"edrsa", {"edroot"}, {}, 0, ChainPolicy::kCodeSigning, 0, 1},
        {"edbyrsa", root, {}, 0, ChainPolicy::kCodeSigning, 0, 1},
        {"edcode", {"ed448root"}, {}, 0, ChainPolicy::kCodeSigning, 42, 1},
        // Validity is tolerated unless asked for.
        {"expired", root, inter, 0, ChainPolicy::kCodeSigning, 0, 2},
        {"expired", root, inter, X509Chain::kCheckValidity, ChainPolicy::kCodeSigning, 8, 2},
        {"future", root, inter, X509Chain::kCheckValidity, ChainPolicy::kCodeSigning, 8, 2},
        {"code", root, inter, X509Chain::kCheckValidity, ChainPolicy::kCodeSigning, 0, 2},
        // An expired issuer is no issuer at all, unless issuers need not be valid.
        {"belowold", root, {"oldinter"}, 0, ChainPolicy::kAnyUsage, 42, 1},
        {"belowold", root, {"oldinter"}, X509Chain::kIgnoreIssuerValidity, ChainPolicy::kAnyUsage, 0, 2},
        {"belowold",
         root,
         {"oldinter"},
         X509Chain::kIgnoreIssuerValidity | X509Chain::kCheckValidity,
         ChainPolicy::kAnyUsage,
         8,
         2},
        // A listed root signed with MD5 anchors; a certificate signed with MD5 has no issuer.
        {"md5leaf", {"md5root"}, {}, 0, ChainPolicy::kCodeSigning, 0, 1},
        {"md5child", root, {}, 0, ChainPolicy::kAnyUsage, 42, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.target) + " policy " + std::to_string(c.policy) + " flags " +
                     std::to_string(c.flags));
        // A new context and chain for each row, because a chain can be built only once and the
        // anchors differ.
        FileTrustVerifier* context = contextWith(c.anchors);
        X509Chain chain(context);
        chain.SetExtraCertificates(collectionOf(c.extras).get());
        ChainPolicy policy;
        policy.kind = c.policy;
        // The status bits are printed in hex when the result is not the expected one, since
        // several rows share a result code.
        EXPECT_EQ(chain.Build(load(c.target), c.flags, now(), policy), c.result) << std::hex << chain.GetStatus();
        // A failed build still leaves a path, at least the target itself, so callers can show how
        // far it got.
        ASSERT_TRUE(chain.GetPath());
        EXPECT_EQ(chain.GetPath()->GetSize(), c.pathLength);
        EXPECT_EQ(X509Certificate::Compare(chain.GetPath()->GetAt(0).get(), load(c.target).get()), 0);
        FileTrustVerifier::destroy(context);
    }
}

TEST_F(X509ChainTest, TheChosenPathEndsAtTheAnchorAndAChainIsBuiltOnce)
{
    FileTrustVerifier* context = contextWith({"root"});
    X509Chain chain(context);
    chain.SetExtraCertificates(collectionOf({"inter"}).get());
    // Before Build the status says so, which keeps an untouched chain from looking like one that
    // succeeded with status 0.
    EXPECT_EQ(chain.GetStatus(), X509Chain::kNotBuilt);
    ASSERT_EQ(chain.Build(load("code"), 0, now(), ChainPolicy{}), 0);
    EXPECT_EQ(chain.GetStatus(), 0u);
    EXPECT_EQ(X509Certificate::Compare(chain.GetAnchor().get(), load("root").get()), 0);
    EXPECT_EQ(X509Certificate::Compare(chain.GetPath()->GetAt(1).get(), load("inter").get()), 0);
    // A second call is refused with 24 although its arguments are the same as those that just
    // succeeded; another build needs another X509Chain.
    EXPECT_EQ(chain.Build(load("code"), 0, now(), ChainPolicy{}), 24);
    FileTrustVerifier::destroy(context);
}

TEST_F(X509ChainTest, AnIssuerWhoseSignatureFailsIsNoParentAndTheVerifyingOneIsTaken)
{
    const ByteArray encoded = OpensslPki::get().bytes("inter.der");
    auto extras = corelib::MakeCounted<X509CertificateCollection>();
    // The same name and key identifier, a broken self: its key differs, so code does not verify with it.
    CountedPtr<X509Certificate> broken = corelib::CreateX509Certificate(OpensslPki::withBitFlipped(encoded, 8 * 200));
    ASSERT_TRUE(broken);
    // Makes sure the damaged copy passes the match by name and identifier. Otherwise the builder
    // would skip it early and the signature check would not be tried.
    ASSERT_TRUE(X509Certificate::MatchIssuer(load("code").get(), broken.get(), false).matched);
    // Added ahead of the good one, so that a builder which simply took the first matching issuer
    // would go wrong.
    extras->Add(broken);
    extras->Add(load("inter"));
    FileTrustVerifier* context = contextWith({"root"});
    X509Chain chain(context);
    chain.SetExtraCertificates(extras.get());
    EXPECT_EQ(chain.Build(load("code"), 0, now(), ChainPolicy{ChainPolicy::kCodeSigning}), 0);
    EXPECT_EQ(X509Certificate::Compare(chain.GetPath()->GetAt(1).get(), load("inter").get()), 0);
    FileTrustVerifier::destroy(context);
}

TEST_F(X509ChainTest, RevokedAndDisallowedCertificatesFailWhileListedAnchorsAreForgiven)
{
    CountedPtr<X509Certificate> code = load("code");
    ByteArray issuer = code->GetIssuerEncoding();
    ByteArray serial = code->GetSerialNumber();
    // The first record cannot match, since its serial has length 0, so the search has to go on to
    // the second. Their last fields, 5 and 77, show which record was used.
    const corelib::StoreCrlEntry entries[] = {{reinterpret_cast<const std::uint8_t*>("\x01"), 0, 5},
                                              {serial.GetData(), static_cast<std::uint64_t>(serial.GetLength()), 77}};
    ChainTestStore store;
    // The record points into issuer, serial and entries, and these stay in scope until the context
    // that reads the store is gone. The 2 is the number of entries.
    store.crls.push_back({issuer.GetData(), static_cast<std::uint64_t>(issuer.GetLength()), 2, entries});

    FileTrustVerifier* context = contextWith({"root"}, &store);
    X509Chain revoked(context);
    revoked.SetExtraCertificates(collectionOf({"inter"}).get());
    // The path itself is good, as the unchecked build below shows with 0; the revocation flag
    // alone turns it into 44.
    EXPECT_EQ(revoked.Build(code, X509Chain::kCheckRevocation, now(), ChainPolicy{}), 44);
    EXPECT_NE(revoked.GetStatus() & X509Chain::kRevoked, 0u);
    std::int64_t when = 0;
    // The direct question gives 4 and fills in the last field of the matching record, 77, although
    // the chain's own result for the same certificate is 44.
    EXPECT_EQ(context->checkRoot(code, &when, false), 4);
    EXPECT_EQ(when, 77);
    X509Chain unchecked(context);
    unchecked.SetExtraCertificates(collectionOf({"inter"}).get());
    EXPECT_EQ(unchecked.Build(code, 0, now(), ChainPolicy{}), 0);
    // The store registered for change notices; a change drops the cached roots.
    ASSERT_NE(store.changed, nullptr);
    // Calls back with the context the verifier registered, as a store would when its contents
    // change; this has to come before destroy, while that context is still valid.
    store.changed(store.changedContext, nullptr);
    FileTrustVerifier::destroy(context);

    ChainTestStore disallowing;
    // Both the intermediate and the anchor are listed, so the chain must fail because of inter
    // while root on its own passes.
    disallowing.disallowedSerials = {load("inter")->GetSerialNumber(), load("root")->GetSerialNumber()};
    context = contextWith({"root"}, &disallowing);
    X509Chain chain(context);
    chain.SetExtraCertificates(collectionOf({"inter"}).get());
    EXPECT_EQ(chain.Build(code, X509Chain::kCheckRevocation, now(), ChainPolicy{}), 44);
    // root is in the anchor set and so gets 0 although the store lists it. inter is listed without
    // being an anchor: 4 when the last argument is true, 0 when it is false, so that argument
    // switches the store's list on. The time pointer may be null.
    EXPECT_EQ(context->checkRoot(load("root"), nullptr, true), 0);
    EXPECT_EQ(context->checkRoot(load("inter"), nullptr, true), 4);
    EXPECT_EQ(context->checkRoot(load("inter"), nullptr, false), 0);
    FileTrustVerifier::destroy(context);
}

TEST_F(X509ChainTest, StoreRootsAnchorChainsUnlessTheAnchorSetAloneIsAsked)
{
    const std::vector<unsigned char> rootBytes = OpensslPki::get().read("root.der");
    ChainTestStore store;
    // The root is known from the store alone; nothing is put into the anchor set of this context.
    store.roots.push_back({rootBytes.data(), rootBytes.size()});
    FileTrustVerifier* context = FileTrustVerifier::create(&store, nullptr, 1, nullptr);
    ASSERT_NE(context, nullptr);
    X509Chain chain(context);
    chain.SetExtraCertificates(collectionOf({"inter"}).get());
    EXPECT_EQ(chain.Build(load("code"), 0, now(), ChainPolicy{}), 0);
    X509Chain anchorsOnly(context);
    anchorsOnly.SetExtraCertificates(collectionOf({"inter"}).get());
    // The same target and extras succeed above through the store's root. With the anchor set as
    // the only source, and that set empty, no anchor is left and the result is 42.
    EXPECT_EQ(
        anchorsOnly.Build(load("code"), X509Chain::kAnchorSetOnly | X509Chain::kNoStorePreCheck, now(), ChainPolicy{}),
        42);
    FileTrustVerifier::destroy(context);
}

TEST_F(X509ChainTest, ContextModesAreCheckedAndSetsAreFilled)
{
    // Refused modes give a null context, so the result of create has to be tested before use.
    for (const std::uint32_t mode : {0u, 3u, 5u, 6u, 7u, 8u})
        EXPECT_EQ(FileTrustVerifier::create(nullptr, nullptr, mode, nullptr), nullptr) << mode;
    // A mode with a bit above the low octet, 0x100 + 2, is accepted, so the modes refused above
    // are not a simple upper limit.
    FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 0x102, nullptr);
    ASSERT_NE(context, nullptr);
    FileTrustVerifier::destroy(context);
    // A catalog store needs a trust store.
    EXPECT_EQ(
        FileTrustVerifier::create(nullptr, reinterpret_cast<corelib::CatalogStoreInterface*>(&context), 2, nullptr),
        nullptr);
    context = FileTrustVerifier::create(nullptr, nullptr, 1, nullptr);
    ASSERT_NE(context, nullptr);
    // In mode 1 the anchor set exists from the start, although empty, while the pinned set does
    // not exist and comes back as an empty pointer.
    EXPECT_EQ(context->getSet(FileTrustVerifier::kAnchorSet)->GetSize(), 0);
    EXPECT_FALSE(context->getSet(FileTrustVerifier::kPinnedSet));
    const std::vector<unsigned char> bad = {0x30, 0x03, 0x02, 0x01, 0x01};
    const corelib::CertificateBlob blob{bad.data(), bad.size()};
    // A blob that does not parse as a certificate makes the call fail. Null goes with a count of 0
    // alone, which is a valid empty list; null with a count of 1 is refused.
    EXPECT_FALSE(context->setCertificates(&blob, 1, true));
    EXPECT_FALSE(context->setCertificates(nullptr, 1, true));
    EXPECT_TRUE(context->setCertificates(nullptr, 0, true));
    EXPECT_FALSE(context->canVerify(0));
    EXPECT_TRUE(context->canVerify(4));
    FileTrustVerifier::destroy(context);
}

TEST_F(X509ChainTest, AMissingIssuerIsFetchedFromTheLocationItsCertificateNames)
{
    // Reads the extension on its own first, so that a wrong address in the fetch cases below is
    // not mistaken for a fault of the chain builder.
    auto access = corelib::TypedExtension<corelib::AuthorityInformationAccessExtension>::Of(load("fetched").get());
    ASSERT_TRUE(access.decoded);
    EXPECT_EQ(access.object->GetCaIssuers().text, "http://pki.example/inter.der");
    EXPECT_EQ(access.object->GetCaIssuers().kind, corelib::AuthorityInformationAccessExtension::kUri);
    EXPECT_EQ(access.object->GetOcsp().text, "http://ocsp.pki.example/");

    // Read once for the whole table; the blob points into this vector, so it has to stay alive
    // across the cases.
    const std::vector<unsigned char> root = OpensslPki::get().read("root.der");
    const corelib::CertificateBlob blob{root.data(), root.size()};
    // answer is the file the fetcher hands back, fetchStatus what it returns, and result what
    // Build must make of the two.
    struct Case
    {
        const char* answer;
        std::int32_t fetchStatus;
        std::uint32_t flags;
        std::int32_t result;
    };
    // A fetch error comes out of Build unchanged, 77 in and 77 out. A certificate that is not the
    // issuer, or content that is no certificate, ends as if nothing had been found, with 42;
    // without the flag the fetcher is not asked at all.
    const Case cases[] = {
        {"inter.der", 0, X509Chain::kRetrieveIssuer, 0},    {"inter.der", 0, 0, 42},
        {"inter.der", 77, X509Chain::kRetrieveIssuer, 77},  {"server.der", 0, X509Chain::kRetrieveIssuer, 42},
        {"content.bin", 0, X509Chain::kRetrieveIssuer, 42},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.answer) + " flags " + std::to_string(c.flags));
        // Declared before the context that keeps its address and still alive when that context is
        // destroyed at the end of the round.
        ChainTestFetcher fetcher;
        fetcher.answer = OpensslPki::get().bytes(c.answer);
        fetcher.status = c.fetchStatus;
        FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 1, &fetcher);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(context->setCertificates(&blob, 1, false));
        X509Chain chain(context);
        EXPECT_EQ(chain.Build(load("fetched"), c.flags, now(), ChainPolicy{ChainPolicy::kCodeSigning}), c.result);
        if (c.flags != 0)
        {
            // The location must be passed on exactly as the certificate names it, together with
            // the limits: 60 seconds and 50 * 1024 = 51200 octets.
            EXPECT_EQ(fetcher.asked, L"http://pki.example/inter.der");
            EXPECT_EQ(fetcher.askedSeconds, 60u);
            EXPECT_EQ(fetcher.askedSize, 51200u);
        }
        else
        {
            // An empty location proves that no request was made, which the result 42 alone would
            // not show.
            EXPECT_TRUE(fetcher.asked.empty());
        }
        FileTrustVerifier::destroy(context);
    }
}

TEST_F(X509ChainTest, OldStyleCertificatesMayOnlyEndAPath)
{
    CountedPtr<X509Certificate> v1 = load("v1");
    ASSERT_EQ(v1->GetVersion(), 1);
    // The second argument is the position in the path, 0 for the target, and the last one says
    // that the path ends here. v1 is allowed at 0 and as the end, but refused at position 1 with
    // something above it.
    EXPECT_EQ(corelib::CheckCaConstraints(v1.get(), 0, true, false), 0u);
    EXPECT_EQ(corelib::CheckCaConstraints(v1.get(), 1, false, false), X509Chain::kCaViolation);
    EXPECT_EQ(corelib::CheckCaConstraints(v1.get(), 1, false, true), 0u);
    // An authority without basic constraints may anchor but not sit between.
    CountedPtr<X509Certificate> nobc = load("nobc");
    EXPECT_EQ(corelib::CheckCaConstraints(nobc.get(), 1, false, false), X509Chain::kCaViolation);
    EXPECT_EQ(corelib::CheckCaConstraints(nobc.get(), 1, false, true), 0u);
    // inter allows no authority below it: fine above a leaf, not above another authority.
    CountedPtr<X509Certificate> inter = load("inter");
    EXPECT_EQ(corelib::CheckCaConstraints(inter.get(), 1, false, false), 0u);
    // At position 2 there is one authority between inter and the leaf, and inter's path length of
    // 0 permits none; at position 1 there is only the leaf below it.
    EXPECT_EQ(corelib::CheckCaConstraints(inter.get(), 2, false, false), X509Chain::kCaViolation);
}

TEST_F(X509ChainTest, AKeyIdentifierNeverStandsInForTheIssuerName)
{
    // twin holds inter's key under another name, so its subject key identifier is inter's; undertwin is issued
    // by twin and names that identifier. twinbyinter is inter's key certified by inter under twin's name.
    const std::string made = OpensslPki::get().run(
        "openssl req -new -key inter.key -subj '/CN=twin/O=Sentivar Tests' -out twin.csr && "
        "openssl x509 -req -in twin.csr -CA root.pem -CAkey root.key -CAcreateserial -days 1000 -sha256 "
        "-extfile ext.cnf -extensions inter -out twin.pem && "
        "openssl req -new -key leaf.key -subj '/CN=undertwin/O=Sentivar Tests' -out undertwin.csr && "
        "openssl x509 -req -in undertwin.csr -CA twin.pem -CAkey inter.key -CAcreateserial -days 1000 -sha256 "
        "-extfile ext.cnf -extensions code -out undertwin.pem && "
        "openssl x509 -req -in twin.csr -CA inter.pem -CAkey inter.key -CAcreateserial -days 1000 -sha256 "
        "-extfile ext.cnf -extensions code -out twinbyinter.pem && "
        "for f in twin undertwin twinbyinter; do openssl x509 -in $f.pem -outform DER -out $f.der; done && echo made");
    // The closing echo runs only if the commands joined before it went through, so a request or
    // certificate that could not be made stops the test here with openssl's output.
    ASSERT_EQ(made, "made\n");
    CountedPtr<X509Certificate> undertwin = load("undertwin");
    CountedPtr<X509Certificate> twinByInter = load("twinbyinter");
    ASSERT_TRUE(undertwin && twinByInter);
    // The key identifier fits in both of these calls; only the name tells inter from twin, so a
    // match on the identifier alone would accept the first.
    EXPECT_FALSE(X509Certificate::MatchIssuer(undertwin.get(), load("inter").get(), false).matched);
    EXPECT_TRUE(X509Certificate::MatchIssuer(undertwin.get(), load("twin").get(), false).matched);
    // Signed with the same key it holds, so its two identifiers are equal, but subject and issuer
    // differ. Taking it for self-issued would end the path at it.
    EXPECT_FALSE(twinByInter->IsSelfIssued());

    // Like the table above, reduced to the fields that change; the only anchor is root.
    struct Case
    {
        const char* target;
        std::vector<std::string> extras;
        std::int32_t result;
        std::int64_t pathLength;
    };
    // With inter alone undertwin finds no parent and the path stays at 1. With twin it is
    // undertwin and twin below root, so 2, and having inter in front of twin must not change that.
    const Case cases[] = {
        {"undertwin", {"inter"}, 42, 1},
        {"undertwin", {"twin"}, 0, 2},
        {"undertwin", {"inter", "twin"}, 0, 2},
        // Its key identifiers agree with each other, but its names do not: it is not self-issued, inter issued it.
        {"twinbyinter", {"inter"}, 0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.target) + " with " + std::to_string(c.extras.size()) + " extra certificates");
        FileTrustVerifier* context = contextWith({"root"});
        X509Chain chain(context);
        chain.SetExtraCertificates(collectionOf(c.extras).get());
        CountedPtr<X509Certificate> target = load(c.target);
        // These certificates are made during the test, so the time comes from the target's own
        // start of validity and not from now(), which depends on code and might lie before it.
        EXPECT_EQ(chain.Build(target, 0, target->GetNotBefore() + 60, ChainPolicy{}), c.result)
            << std::hex << chain.GetStatus();
        ASSERT_TRUE(chain.GetPath());
        EXPECT_EQ(chain.GetPath()->GetSize(), c.pathLength);
        FileTrustVerifier::destroy(context);
    }
}

TEST_F(X509ChainTest, AnOuterSignatureAlgorithmOtherThanTheSignedOneIsRefused)
{
    // code re-signed by inter's key: the identifier inside the signed part and the one outside it are set
    // apart (the last octet of sha256WithRSAEncryption, 11, becomes 12 for sha384WithRSAEncryption), and the
    // signature is made with the digest the outer one names, so that only their difference is at fault.
    const std::vector<unsigned char> original = OpensslPki::get().read("code.der");
    ASSERT_GT(original.size(), 8u);
    // 0x82 means that two length octets follow. Both the certificate and its signed part must have
    // such a 4-octet header, or the fixed offsets below would point at the wrong places.
    ASSERT_EQ(original[1], 0x82);
    ASSERT_EQ(original[5], 0x82);
    // The signed part begins at octet 4 and its contents at 8, with the length in octets 6 and 7,
    // high one first. With 0x02 and 0x10 there the length is 528 and the part ends at 536.
    const std::size_t tbsEnd = 8 + (static_cast<std::size_t>(original[6]) << 8 | original[7]);
    const std::vector<unsigned char> sha256WithRsa = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
    // Writes name.der, a copy of code with the two algorithm octets set as asked and a signature
    // freshly made by inter's key. Returns false as soon as a step does not work out, so the
    // caller must not use the file then.
    auto resigned = [&](const std::string& name, unsigned char inner, unsigned char outer, const char* digest) {
        std::vector<unsigned char> bytes = original;
        // The search is split at tbsEnd, so the first hit is the identifier inside the signed part
        // and the second the one behind it. Each search returns its own end when nothing is found.
        const auto innerAt =
            std::search(bytes.begin() + 4, bytes.begin() + tbsEnd, sha256WithRsa.begin(), sha256WithRsa.end());
        const auto outerAt =
            std::search(bytes.begin() + tbsEnd, bytes.end(), sha256WithRsa.begin(), sha256WithRsa.end());
        if (innerAt == bytes.begin() + tbsEnd || outerAt == bytes.end())
            return false;
        // Index 10 is the last of the 11 octets. One octet replaces another, so the DER lengths
        // around it stay right. This comes before signing, because the inner octet is part of what
        // is signed.
        innerAt[10] = inner;
        outerAt[10] = outer;
        // The signature covers the signed part with its header, so the output starts at octet 4
        // and has tbsEnd - 4 octets. The stream is a temporary that closes at the end of the
        // statement, so the file is complete when openssl reads it.
        std::ofstream(OpensslPki::get().path(name + ".tbs"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data() + 4), static_cast<std::streamsize>(tbsEnd - 4));
        if (OpensslPki::get().run("openssl dgst -" + std::string(digest) + " -sign inter.key -out " + name + ".sig " +
                                  name + ".tbs && echo signed") != "signed\n")
            return false;
        const std::vector<unsigned char> signature = OpensslPki::get().read(name + ".sig");
        // The new signature is laid over the old one at the end of the certificate, which works
        // only if it has the same size, 128 octets for inter's 1024-bit key.
        if (signature.size() != 128)
            return false;
        std::copy(signature.begin(), signature.end(), bytes.end() - 128);
        std::ofstream(OpensslPki::get().path(name + ".der"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return true;
    };
    // inner and outer are the last octets of the two identifiers, and digest is the one openssl
    // signs with; it goes with outer in each row.
    struct Case
    {
        const char* name;
        unsigned char inner;
        unsigned char outer;
        const char* digest;
        bool accepted;
    };
    // The first row changes no algorithm and must be accepted, which shows that patching and
    // signing work. The other two differ from it in one identifier each, once outside and once
    // inside the signed part.
    const Case cases[] = {
        {"resigned", 0x0B, 0x0B, "sha256", true},
        {"outer384", 0x0B, 0x0C, "sha384", false},
        {"inner384", 0x0C, 0x0B, "sha256", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(resigned(c.name, c.inner, c.outer, c.digest));
        // openssl judges the same certificate first.
        const std::string name = c.name;
        // The word is echoed only when openssl verify succeeds, so the comparison turns openssl's
        // verdict into a bool. The same command also writes the PEM form.
        EXPECT_EQ(OpensslPki::get().run("openssl x509 -inform DER -in " + name + ".der -out " + name +
                                        ".pem && openssl verify -CAfile root.pem -untrusted inter.pem " + name +
                                        ".pem >/dev/null && echo accepted") == "accepted\n",
                  c.accepted);
        CountedPtr<X509Certificate> certificate = load(c.name);
        ASSERT_TRUE(certificate);
        // The same verdict is wanted at three levels: the comparison of the identifiers, the
        // signature check that depends on it, and the chain, where a refused signature means that
        // no issuer is found and the result is 42.
        EXPECT_EQ(certificate->HasMatchingSignatureAlgorithms(), c.accepted);
        EXPECT_EQ(certificate->IsSignedBy(load("inter").get()), c.accepted);
        FileTrustVerifier* context = contextWith({"root"});
        X509Chain chain(context);
        chain.SetExtraCertificates(collectionOf({"inter"}).get());
        EXPECT_EQ(chain.Build(certificate, 0, now(), ChainPolicy{ChainPolicy::kCodeSigning}), c.accepted ? 0 : 42);
        FileTrustVerifier::destroy(context);
    }
}
