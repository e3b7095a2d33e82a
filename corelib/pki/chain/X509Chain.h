#pragma once

#include <cstdint>

#include "corelib/pki/chain/ChainCandidate.h"
#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/chain/SignatureCheckBudget.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib
{

// Whether a certificate leads to a trusted anchor: every issuer path the trust context and the message's
// certificates allow is searched depth first, each path is judged, and the best one is kept with its status.
// The search is bounded (13 certificates a path, 50 issuers a certificate, 100 paths and 32 signature checks a
// build).
class X509Chain
{
public:
    // Build flags.
    static constexpr std::uint32_t kCheckValidity = 0x001;
    static constexpr std::uint32_t kCheckRevocation = 0x002;
    static constexpr std::uint32_t kAnchorSetOnly = 0x004;
    static constexpr std::uint32_t kIgnoreIssuerValidity = 0x020;
    static constexpr std::uint32_t kNoStoreVote = 0x040;
    static constexpr std::uint32_t kNoStorePreCheck = 0x080;
    static constexpr std::uint32_t kRetrieveIssuer = 0x400;
    static constexpr std::uint32_t kRecordPinned = 0x800;

    // Status bits.
    static constexpr std::uint32_t kOutsideValidity = 0x1;
    static constexpr std::uint32_t kRevoked = 0x4;
    static constexpr std::uint32_t kEmptyPath = 0x8;
    static constexpr std::uint32_t kUntrustedRoot = 0x20;
    static constexpr std::uint32_t kIdentifiersFailed = 0x40;
    static constexpr std::uint32_t kLoop = 0x80;
    static constexpr std::uint32_t kBadExtension = 0x100;
    static constexpr std::uint32_t kUsageRefused = 0x200;
    static constexpr std::uint32_t kCaViolation = 0x400;
    static constexpr std::uint32_t kNoAnchor = 0x10000;
    static constexpr std::uint32_t kNotBuilt = 0x80000000u;

    static constexpr std::int64_t kMaxPathLength = 13;
    static constexpr std::int64_t kMaxParents = 50;
    static constexpr std::int64_t kMaxCandidates = 100;
    // Signature checks a build may make; beyond them it ends with kSignatureChecksSpent.
    static constexpr std::int64_t kMaxSignatureChecks = SignatureCheckBudget::kMaxChecks;

    // Result of Build when the search needed more signature checks than a build may make.
    static constexpr std::int32_t kSignatureChecksSpent = 63;

    struct PotentialParent
    {
        CountedPtr<X509Certificate> certificate;
        std::int32_t signatureStatus = 0;
    };

    // The trust context may be null: then no certificate is trusted.
    explicit X509Chain(FileTrustVerifier* trustContext = nullptr) noexcept;
    X509Chain(const X509Chain&) = delete;
    X509Chain& operator=(const X509Chain&) = delete;

    void SetTrustContext(FileTrustVerifier* trustContext) noexcept { m_trustContext = trustContext; }
    void SetExtraCertificates(const X509CertificateCollection* certificates) noexcept;
    std::int32_t Build(const CountedPtr<X509Certificate>& target, std::uint32_t flags, std::int64_t time,
                       const ChainPolicy& policy) noexcept;

    CountedPtr<X509CertificateCollection> GetPath() const noexcept { return m_path; }
    CountedPtr<X509Certificate> GetAnchor() const noexcept { return m_anchor; }
    std::uint32_t GetStatus() const noexcept { return m_status; }
    bool IsAnchorInPinnedSet() const noexcept { return m_anchorInPinnedSet; }
    // Certificate signature verifications the last build made.
    std::int64_t GetSignatureChecks() const noexcept { return m_signatureChecks.checksMade(); }
    std::int64_t GetSignatureCheckWeight() const noexcept { return m_signatureChecks.weightSpent(); }

private:
    struct SearchNode
    {
        CountedPtr<ChainCandidate> candidate;
        CountedPtr<X509Certificate> certificate;
    };

    std::int32_t runSearch(const CountedPtr<X509Certificate>& target,
                           CArrayNoThrow<CountedPtr<ChainCandidate>>& candidates) noexcept;
    std::int32_t preCheck(const CountedPtr<X509Certificate>& target, const ChainPolicy& policy) noexcept;
    std::int32_t extendCandidate(const PotentialParent& parent, const CountedPtr<ChainCandidate>& candidate,
                                 CArrayNoThrow<SearchNode>& stack) noexcept;
    std::int32_t findPotentialParents(const CountedPtr<X509Certificate>& certificate,
                                      CArrayNoThrow<PotentialParent>& parents) noexcept;
    std::int32_t retrieveIssuer(const CountedPtr<X509Certificate>& certificate,
                                CArrayNoThrow<PotentialParent>& parents) noexcept;
    CountedPtr<X509Certificate> findAnchor(const CountedPtr<X509Certificate>& certificate, bool* pinned) noexcept;
    std::uint32_t checkCertificate(const CountedPtr<X509Certificate>& certificate) noexcept;
    std::int32_t poolKind() const noexcept;
    std::int32_t issuerSigned(const CountedPtr<X509Certificate>& child, const CountedPtr<X509Certificate>& issuer,
                              bool weakDigests, bool& verified) noexcept;

    CountedPtr<X509CertificateCollection> m_pool;
    CountedPtr<X509CertificateCollection> m_extraCertificates;
    CountedPtr<X509Certificate> m_anchor;
    CountedPtr<X509CertificateCollection> m_path;
    std::uint32_t m_status = kNotBuilt;
    bool m_anchorInPinnedSet = false;
    std::uint32_t m_buildFlags = 0;
    std::int64_t m_time = -1;
    FileTrustVerifier* m_trustContext = nullptr;
    StoreCallback m_vote = nullptr;
    void* m_voteContext = nullptr;
    SignatureCheckBudget m_signatureChecks;
};

}  // namespace corelib
