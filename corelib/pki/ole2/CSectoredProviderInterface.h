#pragma once

#include <cstdint>

namespace corelib
{

// Positioned access to the member stream a compound-file reader currently points at.
class CSectoredProviderInterface
{
public:
    // Bytes moved (never -1); nothing beyond the stream's size is touched.
    virtual std::uint32_t ReadAt(std::uint64_t position, std::uint32_t length, std::uint8_t* buffer) noexcept = 0;
    virtual std::uint32_t WriteAt(std::uint64_t position, std::uint32_t length,
                                  const std::uint8_t* buffer) noexcept = 0;
    virtual std::uint64_t GetStreamSize() const noexcept = 0;

protected:
    ~CSectoredProviderInterface() = default;
};

}  // namespace corelib
