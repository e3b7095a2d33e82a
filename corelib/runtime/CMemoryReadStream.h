#pragma once

#include "corelib/runtime/CStream.h"

#include <cstdint>
#include <string_view>

namespace corelib
{

// A read-only stream over bytes the caller keeps alive, for handing text made in memory to code that reads
// streams (an archive entry, a digest). Writes fail; a read past the end gives what is left.
class CMemoryReadStream : public CStream
{
public:
    explicit CMemoryReadStream(std::string_view bytes) noexcept : m_bytes(bytes) {}

    std::int64_t read(std::int64_t offset, void* buffer, std::uint64_t size) override;
    std::int64_t seek(std::int64_t offset, int origin) override;
    std::int64_t size() override { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    std::string_view m_bytes;
    std::uint64_t m_position = 0;
};

}  // namespace corelib
