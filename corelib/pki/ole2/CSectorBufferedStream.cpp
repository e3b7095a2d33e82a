#include "corelib/pki/ole2/CSectorBufferedStream.h"

#include <cstdlib>
#include <cstring>

namespace corelib::streams
{

CSectorBufferedStream::CSectorBufferedStream(CStream* underlying, std::uint64_t capacity) noexcept
    : m_underlying(underlying)
{
    for (std::uint32_t& slot : m_slotMap)
        slot = kEmptySlot;
    if (underlying == nullptr || capacity == 0 || capacity > kMaxCapacity)
    {
        m_error = kStreamErrorBufferSetup;
        return;
    }
    m_buffer = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (m_buffer == nullptr)
    {
        m_error = kStreamErrorBufferSetup;
        return;
    }
    m_capacity = capacity;
    const std::int64_t size = m_underlying->GetSize();
    if (sizeSupported(size))
    {
        m_sectorSize = 512;
        m_blockCount = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + 511) / 512);
        m_cacheMode = true;
        m_slotCount = capacity / 512;
        m_readAhead = 1;
    }
}

CSectorBufferedStream::~CSectorBufferedStream()
{
    Flush();
    std::free(m_buffer);
}

std::uint32_t CSectorBufferedStream::GetError() const noexcept
{
    if (m_error != 0 || m_underlying == nullptr)
        return m_error;
    return m_underlying->GetError();
}

std::uint32_t CSectorBufferedStream::SetError(std::uint32_t code) noexcept
{
    const std::uint32_t previous = m_error;
    m_error = code;
    return previous;
}

std::int64_t CSectorBufferedStream::Seek(std::int64_t offset, std::int32_t origin) noexcept
{
    return m_underlying != nullptr ? m_underlying->Seek(offset, origin) : -1;
}

std::int64_t CSectorBufferedStream::GetSize() noexcept
{
    return m_underlying != nullptr ? m_underlying->GetSize() : -1;
}

std::int64_t CSectorBufferedStream::Tell() noexcept
{
    return m_underlying != nullptr ? m_underlying->Tell() : -1;
}

std::int64_t CSectorBufferedStream::Read(void* buffer, std::int64_t length) noexcept
{
    if (m_underlying == nullptr || !Flush())
        return -1;
    return m_underlying->Read(buffer, length);
}

std::int64_t CSectorBufferedStream::ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept
{
    return m_underlying != nullptr ? m_underlying->ReadAtPreserve(buffer, length, position) : -1;
}

bool CSectorBufferedStream::CopyTo(CStream& output, std::int64_t length) noexcept
{
    return m_underlying != nullptr && m_underlying->CopyTo(output, length);
}

std::int64_t CSectorBufferedStream::Write(const void* buffer, std::int64_t length) noexcept
{
    if (m_underlying == nullptr || m_sectorSize == 0 || length < 0)
        return -1;
    const std::int64_t position = m_underlying->Tell();
    if (position < 0)
        return -1;
    const std::uint64_t block = static_cast<std::uint64_t>(position) / m_sectorSize;
    const auto inBlock = static_cast<std::uint32_t>(static_cast<std::uint64_t>(position) % m_sectorSize);
    return writeBlocks(block, inBlock, static_cast<const std::uint8_t*>(buffer), static_cast<std::uint64_t>(length));
}

std::int64_t CSectorBufferedStream::WriteAtPreserve(const void* buffer, std::int64_t length,
                                                    std::int64_t position) noexcept
{
    return m_underlying != nullptr ? m_underlying->WriteAtPreserve(buffer, length, position) : -1;
}

void CSectorBufferedStream::emptySlots() noexcept
{
    for (std::uint32_t& slot : m_slotMap)
        slot = kEmptySlot;
    std::memset(m_dirtyBits, 0, sizeof m_dirtyBits);
    m_dirty = false;
}

bool CSectorBufferedStream::Configure(std::uint32_t sectorSize, std::uint32_t base, std::uint32_t readAhead) noexcept
{
    if (m_buffer == nullptr || sectorSize == 0 || sectorSize > m_capacity || m_underlying == nullptr)
        return false;
    const std::int64_t size = m_underlying->GetSize();
    if (!sizeSupported(size))
        return false;
    // The base must leave at least one byte after it.
    if (static_cast<std::uint64_t>(sectorSize) * base >= static_cast<std::uint64_t>(size))
        return false;
    m_sectorSize = sectorSize;
    m_blockCount = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + sectorSize - 1) / sectorSize);
    m_dirty = false;
    if (sectorSize >= 512)
    {
        m_cacheMode = true;
        m_base = base;
        m_slotCount = m_capacity / sectorSize;
        if (m_slotCount > kSlotLimit)
            m_slotCount = kSlotLimit;
        SetReadAhead(readAhead);
        emptySlots();
    }
    else
    {
        m_cacheMode = false;
        m_currentBlock = kEmptySlot;
    }
    return true;
}

std::int64_t CSectorBufferedStream::slotOf(std::uint64_t block) const noexcept
{
    if (!m_cacheMode || m_slotCount == 0)
        return -1;
    const std::uint64_t slot = block % m_slotCount;
    return m_slotMap[slot] == block ? static_cast<std::int64_t>(slot) : -1;
}

bool CSectorBufferedStream::writeBackSlot(std::uint32_t slot) noexcept
{
    const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
    if ((m_dirtyBits[slot / 64] & bit) == 0)
        return true;
    const std::uint64_t offset = static_cast<std::uint64_t>(m_slotMap[slot]) * m_sectorSize;
    if (m_underlying->WriteAtPreserve(m_buffer + static_cast<std::uint64_t>(slot) * m_sectorSize, m_sectorSize,
                                      static_cast<std::int64_t>(offset)) != m_sectorSize)
        return false;
    m_dirtyBits[slot / 64] &= ~bit;
    return true;
}

bool CSectorBufferedStream::writeBackRange(std::uint32_t firstSlot, std::uint32_t count) noexcept
{
    for (std::uint32_t slot = firstSlot; slot < firstSlot + count; ++slot)
    {
        if (m_slotMap[slot] != kEmptySlot && !writeBackSlot(slot))
            return false;
    }
    return true;
}

bool CSectorBufferedStream::Flush() noexcept
{
    if (!m_dirty)
        return true;
    for (std::uint32_t slot = 0; slot < m_slotCount; ++slot)
    {
        if (m_slotMap[slot] != kEmptySlot && !writeBackSlot(slot))
            return false;
    }
    m_dirty = false;
    return true;
}

const std::uint8_t* CSectorBufferedStream::GetSector(std::uint32_t sector) noexcept
{
    if (m_buffer == nullptr || m_error != 0)
        return nullptr;
    // Computed in 32 bits: with base 1, sector 0xFFFFFFFF is the block before sector 0.
    const std::uint32_t block = sector + m_base;
    if (block >= m_blockCount)
        return nullptr;
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * m_sectorSize;
    if (!m_cacheMode)
    {
        if (m_currentBlock == block)
            return m_buffer;
        m_currentBlock = kEmptySlot;
        const std::int64_t got = m_underlying->ReadAt(m_buffer, m_sectorSize, static_cast<std::int64_t>(offset));
        if (got <= 0)
            return nullptr;
        if (got < m_sectorSize)
            std::memset(m_buffer + got, 0, m_sectorSize - static_cast<std::uint64_t>(got));
        m_currentBlock = block;
        return m_buffer;
    }
    const auto slot = static_cast<std::uint32_t>(block % m_slotCount);
    std::uint8_t* slotBytes = m_buffer + static_cast<std::uint64_t>(slot) * m_sectorSize;
    if (m_slotMap[slot] == block)
        return slotBytes;

    std::uint64_t count = m_readAhead == 0 ? 1 : m_readAhead;
    if (count > m_slotCount - slot)
        count = m_slotCount - slot;
    if (block + count > m_blockCount)
        count = m_blockCount - block;
    // Blocks already cached at the end of the range are not read again.
    while (count > 1 && m_slotMap[slot + count - 1] == block + count - 1)
        --count;
    if (m_dirty && !writeBackRange(slot, static_cast<std::uint32_t>(count)))
        return nullptr;
    for (std::uint64_t i = 0; i < count; ++i)
        m_slotMap[slot + i] = kEmptySlot;
    const std::uint64_t want = count * m_sectorSize;
    const std::int64_t got =
        m_underlying->ReadAt(slotBytes, static_cast<std::int64_t>(want), static_cast<std::int64_t>(offset));
    // The last block must be at least partly present; the rest of it reads as zeros.
    if (got < 0 || static_cast<std::uint64_t>(got) <= (count - 1) * m_sectorSize)
        return nullptr;
    if (static_cast<std::uint64_t>(got) < want)
        std::memset(slotBytes + got, 0, want - static_cast<std::uint64_t>(got));
    for (std::uint64_t i = 0; i < count; ++i)
        m_slotMap[slot + i] = static_cast<std::uint32_t>(block + i);
    return slotBytes;
}

std::int64_t CSectorBufferedStream::writeBlocks(std::uint64_t block, std::uint32_t inBlock, const std::uint8_t* data,
                                                std::uint64_t length) noexcept
{
    std::uint64_t done = 0;
    while (done < length)
    {
        std::uint64_t chunk = m_sectorSize - inBlock;
        if (chunk > length - done)
            chunk = length - done;
        const std::int64_t slot = slotOf(block);
        if (slot >= 0)
        {
            std::memcpy(m_buffer + static_cast<std::uint64_t>(slot) * m_sectorSize + inBlock, data + done, chunk);
            m_dirtyBits[slot / 64] |= std::uint64_t{1} << (slot % 64);
            m_dirty = true;
        }
        else
        {
            const std::int64_t wrote = m_underlying->WriteAt(data + done, static_cast<std::int64_t>(chunk),
                                                             static_cast<std::int64_t>(block * m_sectorSize + inBlock));
            if (wrote != static_cast<std::int64_t>(chunk))
                return static_cast<std::int64_t>(done + (wrote > 0 ? static_cast<std::uint64_t>(wrote) : 0));
        }
        done += chunk;
        ++block;
        inBlock = 0;
    }
    return static_cast<std::int64_t>(length);
}

std::int64_t CSectorBufferedStream::WriteSector(std::uint32_t sector, const void* data, std::uint32_t offset,
                                                std::uint32_t length) noexcept
{
    if (m_buffer == nullptr || m_sectorSize == 0)
        return 0;
    const std::uint64_t block = static_cast<std::uint64_t>(m_base) + offset / m_sectorSize + sector;
    const std::uint32_t inBlock = offset % m_sectorSize;
    if (!m_cacheMode)
    {
        const std::int64_t wrote =
            m_underlying->WriteAt(data, length, static_cast<std::int64_t>(block * m_sectorSize + inBlock));
        return wrote == static_cast<std::int64_t>(length) ? length : 0;
    }
    if (length == 0)
        return 0;
    return writeBlocks(block, inBlock, static_cast<const std::uint8_t*>(data), length);
}

std::int64_t CSectorBufferedStream::GetSectorOffset(std::uint32_t sector) const noexcept
{
    if (sector >= m_blockCount)
        return -1;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(m_sectorSize) *
                                     (static_cast<std::uint64_t>(sector) + m_base));
}

std::int64_t CSectorBufferedStream::SectorFromOffset(std::int64_t offset) const noexcept
{
    if (m_sectorSize == 0 || offset < 0)
        return -1;
    const std::uint64_t quotient = static_cast<std::uint64_t>(offset) / m_sectorSize;
    if (quotient < m_base)
        return -1;
    return static_cast<std::int64_t>(quotient - m_base);
}

}  // namespace corelib::streams
