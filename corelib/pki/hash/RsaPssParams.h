#pragma once

#include <cstdint>

#include "corelib/pki/hash/HashAlgorithm.h"

namespace corelib
{

// The RSASSA-PSS parameters, with the defaults an identifier without them means.
struct RsaPssParams
{
    static constexpr std::int32_t kMgf1 = 1;

    std::int32_t maskGeneration = kMgf1;
    HashAlgorithm::HashAlgorithmType mgf1Hash = HashAlgorithm::SHA1;
    std::int32_t saltLength = 20;
};

}  // namespace corelib
