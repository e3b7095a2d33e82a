/*
 * Decides whether one certificate's signature verifies with another's key, while limiting the
 * verifications a build can make. A check passes the cheap refusals first, then the kept answers,
 * then the key kind and the building of the key. What remains is weighed against both limits,
 * charged, verified and recorded in m_results for find to return later.
 */
#include "corelib/pki/chain/SignatureCheckBudget.h"

#include <string>

namespace corelib
{

namespace
{

// The key kind a signature identifier needs of the issuer's key; None for one the table does not know,
// which is then left to the verifier.
AlgorithmKind budgetKeyKindOf(const std::string& oid) noexcept
{
    static constexpr struct
    {
        const char* oid;
        AlgorithmKind kind;
    } kKinds[] = {
        {"1.2.840.113549.1.1.2", AlgorithmKind::RSA},      {"1.2.840.113549.1.1.4", AlgorithmKind::RSA},
        {"1.2.840.113549.1.1.5", AlgorithmKind::RSA},      {"1.3.14.3.2.29", AlgorithmKind::RSA},
        {"1.2.840.113549.1.1.10", AlgorithmKind::RSA},     {"1.2.840.113549.1.1.11", AlgorithmKind::RSA},
        {"1.2.840.113549.1.1.12", AlgorithmKind::RSA},     {"1.2.840.113549.1.1.13", AlgorithmKind::RSA},
        {"1.2.840.113549.1.1.14", AlgorithmKind::RSA},     {"2.16.840.1.101.3.4.3.13", AlgorithmKind::RSA},
        {"2.16.840.1.101.3.4.3.14", AlgorithmKind::RSA},   {"2.16.840.1.101.3.4.3.15", AlgorithmKind::RSA},
        {"2.16.840.1.101.3.4.3.16", AlgorithmKind::RSA},   {"1.2.840.10045.4.3.2", AlgorithmKind::ECC},
        {"1.2.840.10045.4.3.3", AlgorithmKind::ECC},       {"1.2.840.10045.4.3.4", AlgorithmKind::ECC},
        {"2.16.840.1.101.3.4.3.9", AlgorithmKind::ECC},    {"2.16.840.1.101.3.4.3.10", AlgorithmKind::ECC},
        {"2.16.840.1.101.3.4.3.11", AlgorithmKind::ECC},   {"2.16.840.1.101.3.4.3.12", AlgorithmKind::ECC},
        {"1.3.101.112", AlgorithmKind::Ed25519},           {"1.3.101.113", AlgorithmKind::Ed448},
        {"2.16.840.1.101.3.4.3.17", AlgorithmKind::MLDSA}, {"2.16.840.1.101.3.4.3.18", AlgorithmKind::MLDSA},
        {"2.16.840.1.101.3.4.3.19", AlgorithmKind::MLDSA},
    };
    for (const auto& entry : kKinds)
    {
        if (oid == entry.oid)
            return entry.kind;
    }
    return AlgorithmKind::None;
}

bool budgetSameCertificate(X509Certificate* first, X509Certificate* second) noexcept
{
    // The pointer test spares the comparison when both sides are the same object.
    return first == second || X509Certificate::Compare(first, second) == 0;
}

}  // namespace

const SignatureCheckBudget::Result* SignatureCheckBudget::find(X509Certificate* child, X509Certificate* issuer,
                                                               bool weakDigests) const noexcept
{
    for (std::int64_t i = 0; i < m_results.GetSize(); ++i)
    {
        const Result& result = m_results[i];
        // The digest setting is part of the match because one signature can fail with weak digests
        // refused and pass with them allowed. The issuer is matched by its public key, so another
        // certificate over the same key shares the answer.
        if (result.weakDigests == weakDigests && budgetSameCertificate(result.child.get(), child) &&
            (result.issuer.get() == issuer ||
             result.issuer->GetSubjectPublicKeyInfo().Equals(issuer->GetSubjectPublicKeyInfo())))
            return &result;
    }
    return nullptr;
}

std::int64_t SignatureCheckBudget::weightOf(X509Certificate& issuer) noexcept
{
    if (issuer.GetKeyKind() != AlgorithmKind::RSA)
        return 1;
    const CountedPtr<RSAImpl> key = issuer.GetRSAPublicKey();
    if (!key)
        return 1;
    // Square-and-multiply: one modular squaring of the modulus' size per exponent bit.
    const std::int64_t bits = key->GetModulusBits();
    const std::int64_t exponentBits = key->GetExponentBits();
    constexpr std::int64_t kUnit = std::int64_t{2048} * 2048 * 17;
    // The division rounds up. With a 17-bit exponent, a 4096-bit modulus weighs 4, a 3072-bit one
    // 2.25 and so 3, and a 16384-bit one 64. Keys below the unit weigh 1, so no check is free.
    const std::int64_t weight = (bits * bits * exponentBits + kUnit - 1) / kUnit;
    return weight > 0 ? weight : 1;
}

SignatureCheckBudget::Outcome SignatureCheckBudget::check(const CountedPtr<X509Certificate>& child,
                                                          const CountedPtr<X509Certificate>& issuer,
                                                          bool weakDigests) noexcept
{
    if (!child || !issuer || !child->HasMatchingSignatureAlgorithms() || !child->GetSignatureAlgorithm())
        return Outcome::Failed;
    // Kept answers are returned before the limits are tested, so they stay available once the
    // budget is spent.
    if (const Result* known = find(child.get(), issuer.get(), weakDigests))
        return known->verified ? Outcome::Verified : Outcome::Failed;
    const AlgorithmKind needed = budgetKeyKindOf(child->GetSignatureAlgorithm()->oid());
    if (needed != AlgorithmKind::None && needed != issuer->GetKeyKind())
        return Outcome::Failed;
    // Building the key reads it and checks its size and form; only the verification itself is costly.
    CountedPtr<AsymmetricSignatureDeformatter> deformatter = issuer->GetSignatureDeformatter();
    if (!deformatter)
        return Outcome::Failed;
    const std::int64_t weight = weightOf(*issuer);
    // Both limits are tested before anything is charged. With 250 spent, a check of weight 4 fits
    // at 254, but one of weight 64 would reach 314 and is refused. A refusal is not recorded as a
    // result.
    if (m_checks >= kMaxChecks || m_weight + weight > kMaxWeight)
        return Outcome::Spent;
    // The charge comes before the verification, so a signature that fails costs as much as one
    // that passes.
    ++m_checks;
    m_weight += weight;
    // This has to be set before IsSignedWith uses the deformatter.
    deformatter->SetWeakDigestsAllowed(weakDigests);
    const bool verified = child->IsSignedWith(deformatter.get());
    // If the answer cannot be kept, it is dropped and the caller is told of the memory failure
    // instead.
    if (!m_results.Add(Result{child, issuer, weakDigests, verified}))
        return Outcome::OutOfMemory;
    return verified ? Outcome::Verified : Outcome::Failed;
}

}  // namespace corelib
