#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"

namespace corelib
{

// Downloads a certificate named by a location text (an issuer missing from a chain); 0 when the bytes were
// delivered, else the status the chain build ends with. The two reserved arguments are 0.
class CertificateFetcher
{
public:
    virtual std::int32_t fetch(ByteArray& bytes, const wchar_t* location, std::uint64_t locationLength,
                               std::uint32_t timeLimitSeconds, std::uint64_t maximumSize, std::uint64_t reserved1,
                               std::uint64_t reserved2) noexcept = 0;
    virtual ~CertificateFetcher() = default;
};

}  // namespace corelib
