/*
 * Turns a path into status bits, gathering faults with OR instead of stopping at the first. Check
 * holds the certificates to the usage the policy kind asks for, then runs CheckCaConstraints at
 * each position, with the target at 0, and once more for an anchor that lies beyond the path.
 */
#include "corelib/pki/chain/ChainPolicy.h"

#include "corelib/pki/chain/TypedExtension.h"

namespace corelib
{

namespace
{

constexpr std::uint32_t kUsageRefused = 0x200;
constexpr std::uint32_t kConstraintUndecodable = 0x100;
constexpr std::uint32_t kConstraintViolated = 0x400;

bool allowsUsage(X509Certificate* certificate, std::uint32_t purpose) noexcept
{
    // An absent extension restricts nothing and passes, while one that is present but does not
    // decode is refused.
    const TypedExtension<ExtendedKeyUsageExtension> usage = GetExtendedKeyUsage(certificate);
    if (!usage.present)
        return true;
    return usage.decoded && usage.object->HasPurpose(purpose);
}

}  // namespace

std::uint32_t CheckCaConstraints(X509Certificate* certificate, std::int64_t position, bool strict,
                                 bool isAnchor) noexcept
{
    // Version 1 and 2 certificates carry no constraints, so they can only be the target or the anchor.
    if (certificate->GetVersion() <= 2)
        return position == 0 || isAnchor ? 0 : kConstraintViolated;
    const TypedExtension<BasicConstraintsExtension> basic = GetBasicConstraints(certificate);
    if (basic.present && !basic.decoded)
        return kConstraintUndecodable;
    const TypedExtension<KeyUsageExtension> keyUsage = GetKeyUsage(certificate);
    if (keyUsage.present && !keyUsage.decoded)
        return kConstraintUndecodable;
    // The target signs no certificate here, so it needs neither the signing usage nor a path
    // length; strict refuses a target that is itself an authority.
    if (position == 0)
        return strict && basic.present && basic.object->IsCa() ? kConstraintViolated : 0;
    if (keyUsage.present && (keyUsage.object->GetUsage() & KeyUsageExtension::kKeyCertSign) == 0)
        return kConstraintViolated;
    if (basic.present)
    {
        // Position p has p - 1 intermediates between it and the target, and -1 means no limit. A
        // limit of 0 passes at position 1 (0 < 0 is false) and fails at position 2 (0 < 1).
        const std::int32_t limit = basic.object->GetPathLength();
        if (!basic.object->IsCa() || (limit != -1 && limit < position - 1))
            return kConstraintViolated;
        return 0;
    }
    return isAnchor ? 0 : kConstraintViolated;
}

std::uint32_t ChainPolicy::Check(X509CertificateCollection* path, X509Certificate* anchor) const noexcept
{
    if (path == nullptr || path->GetSize() == 0)
        return 0x8;
    std::uint32_t status = 0;
    if (kind == kCodeSigning || kind == kTimeStamping)
    {
        const std::uint32_t purpose =
            kind == kCodeSigning ? ExtendedKeyUsageExtension::kCodeSigning : ExtendedKeyUsageExtension::kTimeStamping;
        for (std::int64_t i = 0; i < path->GetSize(); ++i)
        {
            if (!allowsUsage(path->GetAt(i).get(), purpose))
                status |= kUsageRefused;
        }
        if (anchor != nullptr && !allowsUsage(anchor, purpose))
            status |= kUsageRefused;
    }
    else if (kind == kCallerUsage)
    {
        const TypedExtension<ExtendedKeyUsageExtension> usage = GetExtendedKeyUsage(path->GetAt(0).get());
        if (usage.present && !usage.decoded)
            status |= kUsageRefused;
        else if (usage.present && parameter != nullptr && parameter->tag == 3 &&
                 !usage.object->CheckPurposes(&parameter->purposes))
            status |= kUsageRefused;
    }
    const bool strict = kind == kCodeSigning;
    for (std::int64_t i = 0; i < path->GetSize(); ++i)
        status |= CheckCaConstraints(path->GetAt(i).get(), i, strict, false);
    if (anchor != nullptr)
    {
        // The anchor may also be the path's last certificate, already checked in its place. For a
        // path of one that is its own anchor, depth falls from 1 to 0 and nothing is left to
        // check.
        std::int64_t depth = path->GetSize();
        if (X509Certificate::Compare(path->GetAt(depth - 1).get(), anchor) == 0)
            --depth;
        if (depth != 0)
            status |= CheckCaConstraints(anchor, depth, strict, true);
    }
    return status;
}

}  // namespace corelib
