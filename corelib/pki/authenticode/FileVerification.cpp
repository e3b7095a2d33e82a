/*
 * Runs the Authenticode verifier on a file given by its path and returns the resulting status. The
 * entry points share runVerification, which opens the file, configures a verifier, runs it and,
 * when a record is passed, fills that too. verifyFile uses the built-in publisher criteria and no
 * record, while verifyFileEx and verifyFileInfo first ask the context whether it can verify with
 * the given flags.
 */
#include "corelib/pki/authenticode/FileVerification.h"

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/authenticode/AuthenticodeDeformatter.h"
#include "corelib/pki/verify/ZelkOsApiAuthStream.h"

namespace corelib
{

namespace
{

// Contains the verifier's kPublisherCheck (0x800), so verifyFile requests that check whatever
// flags its caller passes.
constexpr std::uint32_t kAddedFlags = 0x804;

const wchar_t* const kPublisherPairs[] = {L"CN", L"Sentivar", L"O", L"Sentivar", L"C", L"DE"};
// The 3 counts pairs, not strings: six entries make three name and value pairs.
const NameMatchList kPublisherNames{3, kPublisherPairs};
const SubjectCriteria kPublisherCriteria{3, &kPublisherNames};

std::int32_t runVerification(FileTrustVerifier* context, const wchar_t* path, std::uint32_t flags,
                             const SubjectCriteria* criteria, bool checkStore, FileTrustInfo* info,
                             std::int64_t now) noexcept
{
    // Declared before the verifier so that it is destroyed after it, as the verifier is handed a
    // pointer to it.
    ZelkOsApiAuthStream stream;
    if (path == nullptr || !stream.Open(path))
        return 10;
    if (context == nullptr)
        return 21;
    AuthenticodeDeformatter verifier(context, now);
    if (checkStore && !context->canVerify(flags))
        return 14;
    if ((flags & AuthenticodeDeformatter::kRelaxedSelection) != 0)
        verifier.SetStrictSelection(false);
    verifier.SetFlags(flags);
    verifier.SetCriteria(criteria);
    verifier.Open(&stream, -1);
    const std::int32_t status = verifier.GetStatus();
    if (info != nullptr)
        info->infoResult = verifier.FillInfo(info);
    return status;
}

}  // namespace

const SubjectCriteria& builtInPublisherCriteria() noexcept
{
    return kPublisherCriteria;
}

std::int32_t verifyFile(FileTrustVerifier* context, const wchar_t* path, std::uint32_t flags, std::int64_t now) noexcept
{
    return runVerification(context, path, flags | kAddedFlags, &kPublisherCriteria, false, nullptr, now);
}

std::int32_t verifyFileEx(FileTrustVerifier* context, const wchar_t* path, const void*, std::uint32_t flags,
                          const SubjectCriteria* criteria, FileTrustInfo* info, std::int64_t now) noexcept
{
    const std::int32_t status = runVerification(context, path, flags, criteria, true, info, now);
    // Also set when verification stopped early; infoResult then keeps the value the caller left
    // there.
    if (info != nullptr)
        info->status = status;
    return status;
}

std::int32_t verifyFileInfo(FileTrustVerifier* context, const wchar_t* path, std::uint32_t flags, FileTrustInfo* info,
                            std::int64_t now) noexcept
{
    return verifyFileEx(context, path, nullptr, flags, nullptr, info, now);
}

}  // namespace corelib
