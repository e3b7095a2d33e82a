#pragma once

#include <cstdint>

namespace corelib
{

// Receives the raw deflate data as it is produced; a non-zero status stops the compression.
class IDeflatedDataConsumer
{
public:
    virtual int consume(std::uint8_t* data, std::uint64_t length) = 0;
    virtual ~IDeflatedDataConsumer() = default;
};

}  // namespace corelib
