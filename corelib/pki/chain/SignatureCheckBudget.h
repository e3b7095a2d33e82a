#pragma once

#include <cstdint>

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// The certificate signature checks of one chain build. A check with an RSA key costs a modular
// exponentiation whose size the message's sender chooses (up to the largest key the verifier takes), and a
// message can offer hundreds of same-name issuers, so a build makes a fixed number of checks and then gives
// up. A check is made once: its answer is kept for the child's encoding and the issuer's key, so a
// certificate reached again on another path, a copy of an issuer found in two lists, or several issuer
// certificates over one key cost nothing more. The checks are also weighed: an RSA check costs in proportion
// to its modulus squared times its exponent's length (a 2048-bit key with exponent 65537 weighs 1, the
// largest key with the largest exponent about 240), so that a build of large keys ends after a few of them
// while a real chain, even under a 16384-bit root, fits.
class SignatureCheckBudget
{
public:
    static constexpr std::int64_t kMaxChecks = 32;
    static constexpr std::int64_t kMaxWeight = 256;

    enum class Outcome
    {
        Verified,
        Failed,
        // No check was left for this one: the build must end.
        Spent,
        OutOfMemory,
    };

    // Whether child's signature verifies with the issuer's key. weakDigests lets an MD2 or MD5 signature
    // count (the self-signature of a listed anchor). A check that cannot succeed (a signature whose outer and
    // inner algorithms differ, a key the library does not take, a key of another algorithm than the
    // signature's) fails without being spent.
    Outcome check(const CountedPtr<X509Certificate>& child, const CountedPtr<X509Certificate>& issuer,
                  bool weakDigests) noexcept;

    // Signature verifications made so far, and their weight.
    std::int64_t checksMade() const noexcept { return m_checks; }
    std::int64_t weightSpent() const noexcept { return m_weight; }

    // What one check with the issuer's key weighs.
    static std::int64_t weightOf(X509Certificate& issuer) noexcept;

private:
    struct Result
    {
        CountedPtr<X509Certificate> child;
        CountedPtr<X509Certificate> issuer;
        bool weakDigests = false;
        bool verified = false;
    };

    const Result* find(X509Certificate* child, X509Certificate* issuer, bool weakDigests) const noexcept;

    CArrayNoThrow<Result> m_results;
    std::int64_t m_checks = 0;
    std::int64_t m_weight = 0;
};

}  // namespace corelib
