#pragma once

#include <cstdint>

namespace corelib
{

// A digest being computed: restart, any number of updates, one finish. The bytes hashed are count bytes
// starting offset bytes after data; a null data hashes nothing.
class IHashAlgorithm
{
public:
    virtual void restart() noexcept = 0;
    virtual void update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept = 0;
    // Hashes its bytes first when count is not 0, then completes the digest.
    virtual void finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept = 0;
    virtual ~IHashAlgorithm() = default;
};

}  // namespace corelib
