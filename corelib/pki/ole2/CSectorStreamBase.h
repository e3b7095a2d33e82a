#pragma once

#include <cstdint>

#include "corelib/pki/ole2/CStream.h"

namespace corelib::streams
{

// A stream seen as an array of fixed-size sectors: sector n is block n + base of the underlying bytes.
class CSectorStreamBase : public CStream
{
public:
    // False when the geometry cannot be used (no buffer, size 0, a base that leaves nothing after it).
    virtual bool Configure(std::uint32_t sectorSize, std::uint32_t base, std::uint32_t readAhead) noexcept = 0;
    virtual std::uint32_t GetSectorCount() const noexcept = 0;
    virtual void SetReadAhead(std::uint32_t count) noexcept = 0;
    // The sector's bytes in the cache, or null.
    virtual const std::uint8_t* GetSector(std::uint32_t sector) noexcept = 0;
    // Writes length bytes at offset bytes after the start of the sector; the bytes accepted.
    virtual std::int64_t WriteSector(std::uint32_t sector, const void* data, std::uint32_t offset,
                                     std::uint32_t length) noexcept = 0;
    // The file offset of the sector, or -1.
    virtual std::int64_t GetSectorOffset(std::uint32_t sector) const noexcept = 0;
    // The sector holding the file offset, or -1.
    virtual std::int64_t SectorFromOffset(std::int64_t offset) const noexcept = 0;
    virtual bool Flush() noexcept = 0;

    // Copies in chunks of up to 8192 bytes.
    bool CopyTo(CStream& output, std::int64_t length) noexcept override;
};

}  // namespace corelib::streams
