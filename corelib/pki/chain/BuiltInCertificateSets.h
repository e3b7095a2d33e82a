#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "corelib/pki/chain/FileTrustVerifier.h"

namespace corelib
{

// The built-in certificate sets of the verification context, made from PEM bundles of our own roots: set 'A'
// the maker's code-signing roots (the pinned set of modes 2 and 4), set 'B' those roots followed by the further
// anchors (the anchor set of mode 2). Third parties' roots are never built in; an operator who wants them names
// a bundle of them for set B. A bundle with a block that is not a certificate spoils both sets: they then
// answer a count without certificates, which no context accepts, so that a damaged build trusts nothing.
class BuiltInCertificateSets
{
public:
    BuiltInCertificateSets(const BuiltInCertificateSets&) = delete;
    BuiltInCertificateSets& operator=(const BuiltInCertificateSets&) = delete;
    // Moving keeps the certificates' buffers, which the blobs point into.
    BuiltInCertificateSets(BuiltInCertificateSets&&) noexcept = default;
    BuiltInCertificateSets& operator=(BuiltInCertificateSets&&) noexcept = default;

    static BuiltInCertificateSets fromPem(std::string_view makerRoots, std::string_view anchors) noexcept;
    // The sets compiled into this build.
    static const BuiltInCertificateSets& compiledIn() noexcept;

    const CertificateBlob* get(char set, std::uint64_t* count) const noexcept;

private:
    BuiltInCertificateSets() noexcept = default;
    // The DER certificates of a PEM text, in order; false when a CERTIFICATE block does not decode.
    static bool readBundle(std::string_view text, std::vector<std::vector<std::uint8_t>>& out) noexcept;
    void makeBlobs();

    bool m_spoiled = false;
    std::size_t m_makerCount = 0;
    std::vector<std::vector<std::uint8_t>> m_certificates;
    std::vector<CertificateBlob> m_blobs;
};

}  // namespace corelib
