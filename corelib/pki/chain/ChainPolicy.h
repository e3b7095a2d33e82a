#pragma once

#include <cstdint>

#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib
{

// The caller's usage list of policy kind 3.
struct ChainPolicyUsage
{
    std::uint32_t tag = 3;
    PurposeList purposes;
    const char* origin = nullptr;
};

// What the certificates of a path must be allowed to do: kind 0 anything, 1 code signing, 4 time stamping,
// 3 the usage list of the parameter.
struct ChainPolicy
{
    static constexpr std::int32_t kAnyUsage = 0;
    static constexpr std::int32_t kCodeSigning = 1;
    static constexpr std::int32_t kCallerUsage = 3;
    static constexpr std::int32_t kTimeStamping = 4;

    std::int32_t kind = kAnyUsage;
    const ChainPolicyUsage* parameter = nullptr;

    // Status bits of the path (target first) against the policy and the certification-authority rules.
    std::uint32_t Check(X509CertificateCollection* path, X509Certificate* anchor) const noexcept;
};

// 0, 0x100 (a constraint extension does not decode) or 0x400 (the certificate may not act at position a).
std::uint32_t CheckCaConstraints(X509Certificate* certificate, std::int64_t position, bool strict,
                                 bool isAnchor) noexcept;

}  // namespace corelib
