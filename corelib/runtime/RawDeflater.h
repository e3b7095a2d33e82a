#pragma once

#include <cstdint>
#include <memory>

namespace corelib
{

class IDeflatedDataConsumer;

// The raw-deflate stage of the zip writer (zlib, window bits -15): compressed bytes go to the consumer as
// they are produced.
class RawDeflater
{
public:
    RawDeflater();
    ~RawDeflater();
    RawDeflater(const RawDeflater&) = delete;
    RawDeflater& operator=(const RawDeflater&) = delete;

    void init(IDeflatedDataConsumer* consumer);
    bool isReady() const noexcept;
    // Status 0 and the bytes delivered, or 5000 (or the consumer's status with count 0).
    int compress(const std::uint8_t* input, std::uint64_t length, bool finish, std::uint64_t* delivered);
    // Ready for the next entry after a finished one.
    bool restart();
    void end();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace corelib
