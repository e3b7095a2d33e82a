#pragma once

#include <cstdint>

#include "corelib/pki/ole2/CSectorStreamBase.h"

namespace corelib::streams
{

// Sectors of an underlying stream through a direct-mapped cache of up to 256 KiB, with read-ahead on a
// miss and write-back of changed sectors. Block numbers and offsets are 32-bit quantities, so an
// underlying stream of 4 GiB or more gets no geometry: every sector operation on it fails.
class CSectorBufferedStream : public CSectorStreamBase
{
public:
    static constexpr std::uint64_t kMaxCapacity = 0x40000;
    static constexpr std::uint32_t kSlotLimit = 512;

    // The underlying stream is not owned and must outlive this object.
    CSectorBufferedStream(CStream* underlying, std::uint64_t capacity) noexcept;
    ~CSectorBufferedStream() override;
    CSectorBufferedStream(const CSectorBufferedStream&) = delete;
    CSectorBufferedStream& operator=(const CSectorBufferedStream&) = delete;

    std::uint32_t GetError() const noexcept override;
    std::uint32_t SetError(std::uint32_t code) noexcept override;
    std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept override;
    std::int64_t GetSize() noexcept override;
    std::int64_t Tell() noexcept override;
    std::int64_t Read(void* buffer, std::int64_t length) noexcept override;
    std::int64_t ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept override;
    bool CopyTo(CStream& output, std::int64_t length) noexcept override;
    std::int64_t Write(const void* buffer, std::int64_t length) noexcept override;
    std::int64_t WriteAtPreserve(const void* buffer, std::int64_t length, std::int64_t position) noexcept override;

    bool Configure(std::uint32_t sectorSize, std::uint32_t base, std::uint32_t readAhead) noexcept override;
    std::uint32_t GetSectorCount() const noexcept override { return m_blockCount; }
    void SetReadAhead(std::uint32_t count) noexcept override { m_readAhead = count; }
    const std::uint8_t* GetSector(std::uint32_t sector) noexcept override;
    std::int64_t WriteSector(std::uint32_t sector, const void* data, std::uint32_t offset,
                             std::uint32_t length) noexcept override;
    std::int64_t GetSectorOffset(std::uint32_t sector) const noexcept override;
    std::int64_t SectorFromOffset(std::int64_t offset) const noexcept override;
    bool Flush() noexcept override;

private:
    static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFF;

    bool sizeSupported(std::int64_t size) const noexcept { return size > 0 && size < (std::int64_t{1} << 32); }
    void emptySlots() noexcept;
    bool writeBackSlot(std::uint32_t slot) noexcept;
    bool writeBackRange(std::uint32_t firstSlot, std::uint32_t count) noexcept;
    // Writes through the cache: cached blocks change in their slot, others go to the underlying stream.
    std::int64_t writeBlocks(std::uint64_t block, std::uint32_t inBlock, const std::uint8_t* data,
                             std::uint64_t length) noexcept;
    std::int64_t slotOf(std::uint64_t block) const noexcept;

    std::uint32_t m_error = 0;
    CStream* m_underlying = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_blockCount = 0;
    std::uint64_t m_slotCount = 0;
    std::uint32_t m_sectorSize = 0;
    std::uint32_t m_base = 0;
    std::uint32_t m_readAhead = 0;
    std::uint32_t m_currentBlock = kEmptySlot;
    std::uint32_t m_slotMap[kSlotLimit] = {};
    std::uint64_t m_dirtyBits[kSlotLimit / 64] = {};
    bool m_cacheMode = false;
    bool m_dirty = false;
};

}  // namespace corelib::streams
