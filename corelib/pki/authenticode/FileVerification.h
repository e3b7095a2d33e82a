#pragma once

#include <cstdint>

#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/verify/FileTrustInfo.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// Whether a file on disk carries a trusted signature: 0 trusted, 10 the file cannot be opened, 21 no
// context, else the verifier's status. The flags gain 0x804 (extra checks and the publisher check), and the
// signer must be the maker's own or chain to a pinned root. now: seconds since 1970 UTC, from the caller's
// clock.
std::int32_t verifyFile(FileTrustVerifier* context, const wchar_t* path, std::uint32_t flags,
                        std::int64_t now) noexcept;

// As verifyFile with the flags unchanged and the caller's publisher criteria (null for none); 14 when the
// context has no trust store and 0x4 is not among the flags. With info, its status receives the status.
std::int32_t verifyFileEx(FileTrustVerifier* context, const wchar_t* path, const void* openArgument,
                          std::uint32_t flags, const SubjectCriteria* criteria, FileTrustInfo* info,
                          std::int64_t now) noexcept;

std::int32_t verifyFileInfo(FileTrustVerifier* context, const wchar_t* path, std::uint32_t flags, FileTrustInfo* info,
                            std::int64_t now) noexcept;

// The publisher the maker's own files are signed by.
const SubjectCriteria& builtInPublisherCriteria() noexcept;

}  // namespace corelib
