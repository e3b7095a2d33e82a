#pragma once

#include <cstdint>
#include <memory>

#include "modules/updater/IInputStream.h"

namespace updater
{
// Reads a byte range held in memory: either the caller's (kept alive by the caller) or one the stream owns.
class MemoryInputStream : public IInputStream
{
public:
    MemoryInputStream() = default;
    MemoryInputStream(const MemoryInputStream&) = delete;
    MemoryInputStream& operator=(const MemoryInputStream&) = delete;
    ~MemoryInputStream() override;

    // Forgets an earlier buffer first; a null buffer or a size of 0 is refused (13). With owned, the stream frees
    // the buffer (allocated with new[]) when it closes or ends.
    int open(const std::uint8_t* buffer, std::uint64_t size, bool owned = false);

    int close() override;
    int available(std::uint64_t& count) override;
    // readWith with a callback that copies to the destination (13 for a null one).
    int read(void* destination, std::uint64_t length, std::uint64_t& count) override;
    // The callback is given the bytes at the position; the position advances by its count when it returns 0. The
    // result is 0 whatever the callback returned.
    int readWith(StreamReadCallback callback, void* context, std::uint64_t maximum, std::uint64_t& count) override;
    // A target below 0 or beyond the size is refused (13) and the position stays.
    int seek(std::int64_t offset, int origin) override;
    int tell(std::uint64_t& position) override;

private:
    const std::uint8_t* m_buffer = nullptr;
    bool m_owned = false;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
};

}  // namespace updater
