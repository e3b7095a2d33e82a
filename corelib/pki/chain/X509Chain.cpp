/*
 * Searches for paths from a target certificate to an anchor and reports the best one as a status
 * number. Build asks the store's pre-check, then runSearch walks issuers depth first, giving each
 * alternative issuer its own candidate. extendCandidate decides whether a certificate ends a path
 * or goes on the stack, and findPotentialParents supplies the issuers whose keys verify its
 * signature. Build then adds policy, path-rule and certificate faults to each candidate, keeps the
 * one with the lowest score and maps its bits to the result. The signature budget is shared by the
 * whole search.
 */
#include "corelib/pki/chain/X509Chain.h"

#include <cstring>
#include <string_view>

#include "corelib/pki/chain/AuthorityInformationAccessExtension.h"
#include "corelib/pki/chain/CertificateFetcher.h"
#include "corelib/pki/chain/TypedExtension.h"
#include "corelib/pki/x509/X509PathRules.h"

namespace corelib
{

namespace
{

// Step results of extending a candidate.
constexpr std::int32_t kPathComplete = 0;
constexpr std::int32_t kPathUntrustedEnd = 6;
constexpr std::int32_t kOutOfMemory = 12;
constexpr std::int32_t kVoteRefused = 41;
constexpr std::int32_t kSearchContinues = 42;
// This and the other step results that endsBuild does not name stop one path; the search goes on
// with the others.
constexpr std::int32_t kPathAbandoned = -1;

// Requests the store's callbacks get.
struct StoreVoteRequest
{
    // 24 is the size of this structure with 8-byte pointers: 4 and 4 of padding, 8, 4 and 4.
    std::uint32_t size = 24;
    const std::uint8_t* hash = nullptr;
    std::uint32_t hashLength = 0;
    // It starts as a refusal, so a callback that returns 0 without writing here does not accept
    // the certificate.
    std::int32_t result = -1;
};

struct StorePreCheckRequest
{
    const std::uint8_t* hash = nullptr;
    std::uint32_t hashLength = 0;
    const wchar_t* text = nullptr;
};

// Step results that end the build at once.
bool endsBuild(std::int32_t step) noexcept
{
    return step == kOutOfMemory || step == X509Chain::kSignatureChecksSpent;
}

}  // namespace

X509Chain::X509Chain(FileTrustVerifier* trustContext) noexcept
    : m_extraCertificates(MakeCounted<X509CertificateCollection>()), m_trustContext(trustContext)
{
}

void X509Chain::SetExtraCertificates(const X509CertificateCollection* certificates) noexcept
{
    if (!m_extraCertificates)
        return;
    // Emptying the list also removes issuers that retrieveIssuer added to it.
    m_extraCertificates->RemoveAll();
    m_extraCertificates->AddAll(certificates, false);
}

std::int32_t X509Chain::poolKind() const noexcept
{
    // Both bits are needed to search the context's anchors alone. With just one of them set, the
    // store roots are used.
    const std::uint32_t both = kAnchorSetOnly | kNoStorePreCheck;
    return (m_buildFlags & both) == both ? FileTrustVerifier::kAnchorSet : FileTrustVerifier::kStoreRoots;
}

std::int32_t X509Chain::preCheck(const CountedPtr<X509Certificate>& target, const ChainPolicy& policy) noexcept
{
    if ((m_buildFlags & kNoStorePreCheck) != 0 || m_trustContext == nullptr ||
        m_trustContext->getTrustStore() == nullptr)
        return 0;
    StoreCallback callback = nullptr;
    void* context = nullptr;
    if (!m_trustContext->getTrustStore()->GetCallback(CertStoreInterface::kStorePreCheck, &callback, &context))
        return 0;
    // A lookup that fails skips the pre-check, but one that succeeds with an empty callback ends
    // the build.
    if (callback == nullptr)
        return 18;
    if (target->IsSelfIssued())
        return 38;
    ByteArray hash;
    if (!target->GetCertHash(HashAlgorithm::SHA1, hash))
        return 0;
    // "Origin:<text>\r\n" for a caller's usage list that names one, its text cut to what the buffer holds.
    wchar_t text[8 + 255 + 2] = {};
    if (policy.kind == ChainPolicy::kCallerUsage && policy.parameter != nullptr && policy.parameter->origin != nullptr)
    {
        std::size_t length = 0;
        for (const wchar_t c : std::wstring_view(L"Origin:"))
            text[length++] = c;
        // The prefix takes 7 places and the loop stops at 261, so at most 254 characters of the
        // origin are copied. The line end brings the length to 263 of 265, and the zeroed buffer
        // supplies the terminator.
        for (const char* at = policy.parameter->origin; *at != '\0' && length < 7 + 254; ++at)
            text[length++] = static_cast<wchar_t>(static_cast<unsigned char>(*at));
        text[length++] = L'\r';
        text[length++] = L'\n';
    }
    // The request points into the local hash and text, so it is valid just for the duration of the
    // callback.
    StorePreCheckRequest request{hash.GetData(), static_cast<std::uint32_t>(hash.GetLength()),
                                 text[0] != 0 ? text : nullptr};
    return callback(context, &request);
}

std::int32_t X509Chain::Build(const CountedPtr<X509Certificate>& target, std::uint32_t flags, std::int64_t time,
                              const ChainPolicy& policy) noexcept
{
    m_time = time;
    m_buildFlags = flags;
    // An object serves one completed build: once a candidate's status has been stored, another
    // call returns 24.
    if (m_status != kNotBuilt)
        return 24;
    if (!target)
        return 42;
    const std::int32_t preChecked = preCheck(target, policy);
    if (preChecked != 0)
        return preChecked;
    m_vote = nullptr;
    m_voteContext = nullptr;
    if ((flags & kNoStoreVote) == 0 && m_trustContext != nullptr && m_trustContext->getTrustStore() != nullptr)
    {
        // A failed lookup must leave no callback behind, because extendCandidate takes a non-null
        // m_vote as the order to ask it.
        if (!m_trustContext->getTrustStore()->GetCallback(CertStoreInterface::kStoreVote, &m_vote, &m_voteContext))
            m_vote = nullptr;
    }

    CArrayNoThrow<CountedPtr<ChainCandidate>> candidates;
    const std::int32_t searched = runSearch(target, candidates);
    if (searched != 0)
        return searched;

    for (std::int64_t i = 0; i < candidates.GetSize(); ++i)
    {
        ChainCandidate& candidate = *candidates[i];
        if (!candidate.anchor)
            candidate.status |= kNoAnchor;
        candidate.status |= policy.Check(candidate.certificates.get(), candidate.anchor.get());
        candidate.status |= X509PathRules::Check(candidate.certificates.get(), candidate.anchor.get());
        // The certificates along the path are checked for validity, revocation and poison when the
        // candidate has no fault so far. The target and the anchor are checked in either case, so
        // a revoked target is reported even on a path that is already faulty.
        if (candidate.status == 0)
        {
            for (std::int64_t j = 0; j < candidate.certificates->GetSize(); ++j)
                candidate.status |= checkCertificate(candidate.certificates->GetAt(j));
        }
        candidate.status |= checkCertificate(target);
        if (candidate.anchor)
            candidate.status |= checkCertificate(candidate.anchor);
    }
    std::int64_t best = -1;
    for (std::int64_t i = 0; i < candidates.GetSize(); ++i)
    {
        // The strict comparison keeps the earlier candidate on a tie. With anchors on both, status
        // 1 scores 1 and beats status 0x400, which scores 2.
        if (best < 0 || candidates[i]->Score() < candidates[best]->Score())
            best = i;
    }
    if (best >= 0)
    {
        m_path = candidates[best]->certificates;
        m_anchor = candidates[best]->anchor;
        m_status = candidates[best]->status;
        m_anchorInPinnedSet = candidates[best]->anchorInPinnedSet;
    }
    // The order of these tests sets which fault is reported when several are present: a path both
    // revoked and untrusted returns 44, not 6. With kCheckValidity a validity fault returns 8 at
    // this point; without it, such a fault is accepted if it stands alone.
    const std::uint32_t s = m_status;
    if ((s & (kRevoked | kIdentifiersFailed)) != 0)
        return 44;
    if ((s & kUntrustedRoot) != 0)
        return 6;
    if ((s & (kUsageRefused | kCaViolation)) != 0)
        return 55;
    if ((flags & kCheckValidity) != 0)
    {
        if ((s & kOutsideValidity) != 0)
            return 8;
        return s == 0 && best >= 0 ? 0 : 42;
    }
    return s == 0 || s == kOutsideValidity ? 0 : 42;
}

// Fills candidates with every path tried, including those that ended badly, so Build can still
// report the best of them. A non-zero result means the search was cut short by memory, a limit,
// the signature budget or a failed download.
std::int32_t X509Chain::runSearch(const CountedPtr<X509Certificate>& target,
                                  CArrayNoThrow<CountedPtr<ChainCandidate>>& candidates) noexcept
{
    CountedPtr<ChainCandidate> first = MakeCounted<ChainCandidate>();
    if (!first)
        return kOutOfMemory;
    first->certificates = MakeCounted<X509CertificateCollection>();
    if (!first->certificates || !candidates.Add(first))
        return kOutOfMemory;
    CArrayNoThrow<SearchNode> stack;
    // The target goes through the same step as any issuer. If it is an anchor itself, or
    // self-issued, nothing is pushed and the loop below does not run.
    const std::int32_t started = extendCandidate(PotentialParent{target, 0}, first, stack);
    if (endsBuild(started))
        return started;
    while (stack.GetSize() > 0)
    {
        // The node is copied before the stack shrinks, and the copy keeps its candidate and
        // certificate alive.
        const SearchNode node = stack[stack.GetSize() - 1];
        if (!stack.SetSize(stack.GetSize() - 1))
            return kOutOfMemory;
        // A path at the length limit is not extended; it stays among the candidates without an
        // anchor.
        if (node.candidate->certificates->GetSize() >= kMaxPathLength)
            continue;
        CArrayNoThrow<PotentialParent> parents;
        const std::int32_t found = findPotentialParents(node.certificate, parents);
        if (found != 0)
            return found;
        if (parents.GetSize() > kMaxParents)
            return 60;
        // Parents from index 1 up get forks, and parent 0 takes over the node's own candidate
        // afterwards. The order matters because each fork copies the list before parent 0 is added
        // to it. With three parents, forks are made for 2 and 1, then 0 is pushed last and so is
        // explored first.
        for (std::int64_t i = parents.GetSize() - 1; i >= 1; --i)
        {
            if (candidates.GetSize() >= kMaxCandidates)
                return 61;
            CountedPtr<ChainCandidate> fork = MakeCounted<ChainCandidate>();
            if (!fork)
                return kOutOfMemory;
            fork->status = node.candidate->status;
            fork->anchor = node.candidate->anchor;
            fork->certificates = MakeCounted<X509CertificateCollection>();
            if (!fork->certificates || !fork->certificates->AddAll(node.candidate->certificates.get(), false) ||
                !candidates.Add(fork))
                return kOutOfMemory;
            const std::int32_t step = extendCandidate(parents[i], fork, stack);
            if (endsBuild(step))
                return step;
        }
        if (parents.GetSize() > 0)
        {
            const std::int32_t step = extendCandidate(parents[0], node.candidate, stack);
            if (endsBuild(step))
                return step;
        }
    }
    return 0;
}

// Takes one more certificate into a candidate. It either closes the path at an anchor, a
// self-issued end, a loop or a vote, or adds the certificate and pushes it so that its issuers are
// looked up next.
std::int32_t X509Chain::extendCandidate(const PotentialParent& parent, const CountedPtr<ChainCandidate>& candidate,
                                        CArrayNoThrow<SearchNode>& stack) noexcept
{
    ChainCandidate& c = *candidate;
    const CountedPtr<X509Certificate>& x = parent.certificate;
    c.status |= static_cast<std::uint32_t>(parent.signatureStatus);
    bool pinned = false;
    CountedPtr<X509Certificate> anchor = findAnchor(x, (m_buildFlags & kRecordPinned) != 0 ? &pinned : nullptr);
    // This is overwritten at each step, so it ends up describing the last certificate the path
    // reached.
    if ((m_buildFlags & kRecordPinned) != 0)
        c.anchorInPinnedSet = pinned;
    if (anchor)
    {
        // A listed anchor may be an old root whose self-signature uses MD2 or MD5: its trust comes from its
        // encoding being listed, not from that signature, so the weak digests count for this one check only.
        bool signsItself = false;
        const std::int32_t checked = issuerSigned(anchor, anchor, true, signsItself);
        if (checked != 0)
            return checked;
        // The anchor is still recorded below, so the path competes as an untrusted one instead of
        // being lost.
        if (!signsItself)
            c.status |= kUntrustedRoot;
        // The anchor joins the path just when the target is the anchor itself. Otherwise it is
        // held beside the path, and ChainPolicy::Check gives it the position after the last
        // certificate.
        if (c.certificates->GetSize() == 0 && !c.certificates->Add(x))
            return kOutOfMemory;
        c.anchor = anchor;
        return kPathComplete;
    }
    if (x->IsSelfIssued())
    {
        if (c.certificates->GetSize() == 0 && !c.certificates->Add(x))
            return kOutOfMemory;
        // An unlisted self-issued end is still recorded as the anchor, which spares the candidate
        // the 4 points for having none; the added status bit marks it untrusted.
        c.anchor = x;
        c.status |= kUntrustedRoot;
        return kPathUntrustedEnd;
    }
    // Issuers that certify each other would otherwise lead the search round in circles.
    if (c.certificates->ContainsIssuerAndSerial(x.get()))
    {
        c.status |= kLoop;
        return kPathAbandoned;
    }
    if (!c.certificates->Add(x))
        return kOutOfMemory;
    ByteArray hash;
    if (m_vote != nullptr && x->GetCertHash(HashAlgorithm::SHA1, hash))
    {
        StoreVoteRequest request;
        request.hash = hash.GetData();
        request.hashLength = static_cast<std::uint32_t>(hash.GetLength());
        // Acceptance needs both a return of 0 and a result of 0. Either way the path stops here,
        // since nothing is pushed once the vote was asked; a refused path is left without an
        // anchor.
        if (m_vote(m_voteContext, &request) == 0 && request.result == 0)
        {
            c.anchor = x;
            return kPathComplete;
        }
        return kVoteRefused;
    }
    if (!stack.Add(SearchNode{candidate, x}))
        return kOutOfMemory;
    return kSearchContinues;
}

std::int32_t X509Chain::findPotentialParents(const CountedPtr<X509Certificate>& certificate,
                                             CArrayNoThrow<PotentialParent>& parents) noexcept
{
    // The set is kept in m_pool, so a store change during the search does not switch the list
    // between steps.
    if (!m_pool && m_trustContext != nullptr)
        m_pool = m_trustContext->getSet(poolKind());
    // The trusted pool comes before the extra certificates, so a parent found there takes index 0
    // and continues the existing candidate.
    for (const X509CertificateCollection* source : {m_pool.get(), m_extraCertificates.get()})
    {
        if (source == nullptr)
            continue;
        for (std::int64_t i = 0; i < source->GetSize(); ++i)
        {
            // Names, key identifiers and validity first: they cost nothing beside a signature check.
            CountedPtr<X509Certificate> candidate = source->GetAt(i);
            if (!X509Certificate::MatchIssuer(certificate.get(), candidate.get(), false).matched)
                continue;
            if ((m_buildFlags & kIgnoreIssuerValidity) == 0 && !candidate->IsTimeValid(m_time))
                continue;
            bool verified = false;
            const std::int32_t checked = issuerSigned(certificate, candidate, false, verified);
            if (checked != 0)
                return checked;
            if (verified && !parents.Add(PotentialParent{candidate, 0}))
                return kOutOfMemory;
        }
    }
    // A download is tried when neither list gave an issuer whose signature check passed.
    if (parents.GetSize() == 0 && (m_buildFlags & kRetrieveIssuer) != 0 && m_trustContext != nullptr &&
        m_trustContext->getFetcher() != nullptr)
        return retrieveIssuer(certificate, parents);
    return 0;
}

std::int32_t X509Chain::retrieveIssuer(const CountedPtr<X509Certificate>& certificate,
                                       CArrayNoThrow<PotentialParent>& parents) noexcept
{
    static constexpr std::uint32_t kFetchSeconds = 60;
    static constexpr std::uint64_t kFetchLimit = 51200;
    const TypedExtension<AuthorityInformationAccessExtension> access =
        TypedExtension<AuthorityInformationAccessExtension>::Of(certificate.get());
    // Without a usable location there is no parent to add, and 0 lets the other paths continue.
    // The same holds further down for bytes that are too long or do not parse.
    if (!access.present || !access.decoded || access.object->GetCaIssuers().kind == 0)
        return 0;
    const std::string& location = access.object->GetCaIssuers().text;
    CArrayNoThrow<wchar_t> wide;
    if (!wide.SetSize(static_cast<std::int64_t>(location.size()) + 1))
        return kOutOfMemory;
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended: 0xE9
    // becomes 0x00E9. The extra slot holds the terminator, which the length given to fetch leaves
    // out.
    for (std::size_t i = 0; i < location.size(); ++i)
        wide[static_cast<std::int64_t>(i)] = static_cast<wchar_t>(static_cast<unsigned char>(location[i]));
    wide[static_cast<std::int64_t>(location.size())] = 0;
    ByteArray bytes;
    const std::int32_t status =
        m_trustContext->getFetcher()->fetch(bytes, wide.GetData(), location.size(), kFetchSeconds, kFetchLimit, 0, 0);
    // A fetcher's failure is passed up through runSearch and ends the whole build, not just this
    // path.
    if (status != 0)
        return status;
    // What comes over the network is held to the size asked for, whatever the fetcher delivered.
    if (bytes.GetLength() > static_cast<std::int64_t>(kFetchLimit))
        return 0;
    CountedPtr<X509Certificate> issuer = CreateX509Certificate(bytes);
    if (!issuer)
        return 0;
    // The issuer is kept before it is matched, so later steps can find it in the extra list. It
    // becomes a parent here only after the same name, validity and signature tests as a local one.
    if (!m_extraCertificates || !m_extraCertificates->Add(issuer))
        return kOutOfMemory;
    if (!X509Certificate::MatchIssuer(certificate.get(), issuer.get(), false).matched ||
        ((m_buildFlags & kIgnoreIssuerValidity) == 0 && !issuer->IsTimeValid(m_time)))
        return 0;
    bool verified = false;
    const std::int32_t checked = issuerSigned(certificate, issuer, false, verified);
    if (checked != 0)
        return checked;
    if (verified && !parents.Add(PotentialParent{issuer, 0}))
        return kOutOfMemory;
    return 0;
}

// Separates the answer from the step result: a signature that does not verify returns 0 with
// verified false, so the caller moves on to the next issuer, while a non-zero return ends the
// search.
std::int32_t X509Chain::issuerSigned(const CountedPtr<X509Certificate>& child,
                                     const CountedPtr<X509Certificate>& issuer, bool weakDigests,
                                     bool& verified) noexcept
{
    verified = false;
    switch (m_signatureChecks.check(child, issuer, weakDigests))
    {
    case SignatureCheckBudget::Outcome::Verified:
        verified = true;
        return 0;
    case SignatureCheckBudget::Outcome::Failed:
        return 0;
    case SignatureCheckBudget::Outcome::Spent:
        return kSignatureChecksSpent;
    default:
        return kOutOfMemory;
    }
}

CountedPtr<X509Certificate> X509Chain::findAnchor(const CountedPtr<X509Certificate>& certificate, bool* pinned) noexcept
{
    if (m_trustContext == nullptr)
        return {};
    if (pinned != nullptr)
        *pinned = m_trustContext->isInSet(certificate, FileTrustVerifier::kPinnedSet);
    CountedPtr<X509Certificate> found = m_trustContext->findInSet(certificate, poolKind());
    // A listed certificate that is not self-issued does not end the path; the search continues to
    // its issuer.
    if (found && found->IsSelfIssued())
        return found;
    return {};
}

std::uint32_t X509Chain::checkCertificate(const CountedPtr<X509Certificate>& certificate) noexcept
{
    std::uint32_t status = 0;
    if ((m_buildFlags & kCheckValidity) != 0 && !certificate->IsTimeValid(m_time))
        status |= kOutsideValidity;
    if ((m_buildFlags & kCheckRevocation) != 0 && m_trustContext != nullptr)
    {
        std::int64_t revoked = 0;
        // The result of 0, 4 or 64 goes straight into the status bits. Recording pinned
        // certificates turns off the store's disallowed check but not the revocation lookup.
        status |= static_cast<std::uint32_t>(
            m_trustContext->checkRoot(certificate, &revoked, (m_buildFlags & kRecordPinned) == 0));
    }
    // Poison is tested whatever the build flags are.
    if (HasCTPoison(certificate.get()))
        status |= kBadExtension;
    return status;
}

}  // namespace corelib
