/*
 * Turns positions in a compound file's streams into sectors and moves bytes between them and a
 * caller's buffer. ParseHeader comes first: it fills the header copy, the DIFAT array, the sector
 * geometry and the directory list that the rest relies on. Transfer then splits a request at
 * sector borders and has StreamSectorPointer or StreamSectorOffset place the pieces, through
 * ChainSector alone or, for mini streams, through a mini chain first. The chain walks keep
 * cursors, so sequential access need not start from the first sector again.
 */
#include "corelib/pki/ole2/COle2Shared.h"

#include <cstdlib>
#include <cstring>

namespace corelib
{

namespace
{

constexpr std::uint32_t kHeaderSize = 512;
// The header buffer starts at this size and grows by it. It must be at least 4096, the largest
// sector, because the DIFAT loop grows the buffer only once per sector.
constexpr std::uint64_t kHeaderGrowth = 8192;
constexpr std::uint32_t kDifatOffset = 0x4C;
constexpr std::uint32_t kHeaderDifatBytes = 436;

std::uint32_t readLe32(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t readLe16(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

COle2Shared::COle2Shared(streams::CStream* underlying) noexcept
    : m_sectors(underlying, streams::CSectorBufferedStream::kMaxCapacity)
{
}

COle2Shared::~COle2Shared()
{
    std::free(m_header);
}

std::uint32_t COle2Shared::headerValue(std::uint32_t offset) const noexcept
{
    // Without a header the answer is kFreeSect, which isOrdinary refuses, so a chain started from
    // it is empty.
    return m_header != nullptr ? readLe32(m_header + offset) : kFreeSect;
}

bool COle2Shared::fatSectorKnown(std::uint32_t sector) const noexcept
{
    // A DIFAT entry takes 4 bytes and covers m_entriesPerSector sectors. With 512-byte sectors and
    // only the header's 436 bytes, sector 13951 gives 108 * 4 = 432 and is known, while 13952
    // gives 436 and is not.
    return static_cast<std::uint64_t>(sector / m_entriesPerSector) * 4 < m_difatLength;
}

bool COle2Shared::markSeen(CArrayNoThrow<std::uint64_t>& seen, std::uint32_t sector) noexcept
{
    // A sector outside the file cannot be fetched anyway; the caller's fetch reports it.
    const std::uint64_t word = sector / 64;
    if (word >= static_cast<std::uint64_t>(seen.GetSize()))
        return true;
    // Sector 130 is bit 2 of word 2.
    const std::uint64_t bit = std::uint64_t{1} << (sector % 64);
    if ((seen[static_cast<std::int64_t>(word)] & bit) != 0)
        return false;
    seen[static_cast<std::int64_t>(word)] |= bit;
    return true;
}

std::int32_t COle2Shared::ParseHeader() noexcept
{
    // The cursors and the mini-FAT page describe chains of an earlier parse and would give wrong
    // sectors if kept.
    m_chainCache = ChainCursor{};
    m_miniCache = ChainCursor{};
    m_miniPage = 0xFFFFFFFF;
    m_miniPageSector = 0xFFFFFFFF;
    m_directory.SetSize(0);
    std::free(m_header);
    m_header = static_cast<std::uint8_t*>(std::malloc(kHeaderGrowth));
    if (m_header == nullptr)
    {
        m_headerCapacity = 0;
        return -7;
    }
    m_headerCapacity = kHeaderGrowth;
    m_sectorSize = 512;
    m_sectorShift = 9;
    m_entriesPerSector = 128;
    m_shiftDifference = 3;
    m_difatLength = 0;
    // Also refuses a file not longer than its header, and one of 4 GiB or more.
    if (!m_sectors.Configure(512, 1, 50))
        return -9;
    const std::uint8_t* header = m_sectors.GetSector(0xFFFFFFFF);
    if (header == nullptr)
        return -2;
    std::memcpy(m_header, header, kHeaderSize);
    const std::uint32_t cutoff = static_cast<std::uint32_t>(kMiniStreamCutoff);
    std::memcpy(m_header + 0x38, &cutoff, 4);
    m_difatLength = kHeaderDifatBytes;

    static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    static const std::uint8_t olderSignature[8] = {0x0E, 0x11, 0xFC, 0x0D, 0xD0, 0xCF, 0x11, 0xE0};
    if (std::memcmp(m_header, signature, 8) != 0 && std::memcmp(m_header, olderSignature, 8) != 0)
        return -8;
    const std::uint16_t sectorShift = readLe16(m_header + 0x1E);
    std::uint16_t miniShift = readLe16(m_header + 0x20);
    if (miniShift == 0xFFFF)
        miniShift = 6;
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
        return -9;
    // A shift of 12 gives 4096-byte sectors with 1024 FAT entries and 64 mini sectors each; a
    // shift of 9 gives 512, 128 and 8.
    m_sectorShift = sectorShift;
    m_sectorSize = 1U << sectorShift;
    m_entriesPerSector = m_sectorSize / 4;
    m_shiftDifference = sectorShift - miniShift;
    // The sector buffer was set to 512 bytes to fetch the header and must take the real size
    // before another sector is read.
    if (m_sectorSize != 512 && !m_sectors.Configure(m_sectorSize, 1, 30))
        return -9;

    // Sectors met on the DIFAT and directory walks, one bit per sector of the file: a loop ends the chain.
    CArrayNoThrow<std::uint64_t> seen;
    const std::int64_t words = (static_cast<std::int64_t>(m_sectors.GetSectorCount()) + 63) / 64;
    if (!seen.SetSize(words))
        return -7;
    std::memset(seen.GetData(), 0, static_cast<std::size_t>(words) * 8);

    std::uint32_t difat = headerValue(0x44);
    if (isOrdinary(difat) && headerValue(0x48) != 0)
    {
        std::uint64_t writePosition = kHeaderSize;
        while (isOrdinary(difat))
        {
            // A repeated DIFAT sector ends the walk without an error, and the entries gathered so
            // far stay in use.
            if (!markSeen(seen, difat))
                break;
            // The whole sector is copied, next-pointer included. With 4096-byte sectors the second
            // copy starts at 4604, where only 3588 of 8192 bytes are left, so the buffer grows.
            if (m_headerCapacity - writePosition < m_sectorSize)
            {
                auto* grown = static_cast<std::uint8_t*>(std::realloc(m_header, m_headerCapacity + kHeaderGrowth));
                if (grown == nullptr)
                {
                    std::free(m_header);
                    m_header = nullptr;
                    m_headerCapacity = 0;
                    return -7;
                }
                m_header = grown;
                m_headerCapacity += kHeaderGrowth;
            }
            const std::uint8_t* sector = m_sectors.GetSector(difat);
            if (sector == nullptr)
                return -2;
            std::memcpy(m_header + writePosition, sector, m_sectorSize);
            // The next DIFAT sector overwrites this one's trailing next-pointer, so the DIFAT is one array
            // from header offset 0x4C on: the header's 109 entries end at 512.
            m_difatLength += m_sectorSize - 4;
            writePosition += m_sectorSize - 4;
            // After the advance writePosition stands on the next-pointer just copied, which lies
            // past m_difatLength and so is not taken for a DIFAT entry.
            difat = readLe32(m_header + writePosition);
        }
    }

    // Marks left from the DIFAT walk would end the directory chain early at a sector that both
    // contain.
    std::memset(seen.GetData(), 0, static_cast<std::size_t>(words) * 8);
    std::uint32_t directory = firstDirectorySector();
    // A directory sector outside the file cannot be read: the chain ends before it.
    while (isOrdinary(directory) && directory < m_sectors.GetSectorCount())
    {
        if (!markSeen(seen, directory) || !m_directory.Add(directory))
            break;
        const std::int32_t stepped = FatNext(directory);
        if (stepped != 0)
            return stepped;
    }
    return 0;
}

// Replaces sector with its FAT entry and leaves it unchanged on failure. With 512-byte sectors,
// sector 300 uses DIFAT entry 300 / 128 = 2 and the value at byte (300 % 128) * 4 = 176 of that
// FAT sector. The result can be a marker such as kEndOfChain, so it needs an isOrdinary test
// before use.
std::int32_t COle2Shared::FatNext(std::uint32_t& sector) noexcept
{
    if (m_header == nullptr || !fatSectorKnown(sector))
        return -4;
    // A marker in the DIFAT names no FAT sector (as a sector number, 0xFFFFFFFF would be the header).
    const std::uint32_t fatSector = readLe32(m_header + kDifatOffset + (sector / m_entriesPerSector) * 4);
    const std::uint8_t* fat = isOrdinary(fatSector) ? m_sectors.GetSector(fatSector) : nullptr;
    if (fat == nullptr)
        return -2;
    sector = readLe32(fat + (sector % m_entriesPerSector) * 4);
    return 0;
}

std::int32_t COle2Shared::MiniFatNext(std::uint32_t& miniSector) noexcept
{
    const std::uint32_t page = miniSector / m_entriesPerSector;
    // Finding a page walks the mini-FAT chain with m_chainCache, which also serves the chain
    // holding the mini stream. Remembering the page avoids moving that cursor away on steps within
    // one page.
    if (page != m_miniPage)
    {
        const std::uint32_t sector = ChainSector(headerValue(0x3C), page);
        if (sector == kInvalidSector)
            return -5;
        m_miniPage = page;
        m_miniPageSector = sector;
    }
    const std::uint8_t* bytes = m_sectors.GetSector(m_miniPageSector);
    if (bytes == nullptr)
        return -5;
    miniSector = readLe32(bytes + (miniSector % m_entriesPerSector) * 4);
    return 0;
}

std::int32_t COle2Shared::next(bool mini, std::uint32_t& sector) noexcept
{
    return mini ? MiniFatNext(sector) : FatNext(sector);
}

// Resumes from the cursor if it is on the same chain at or before index, and otherwise starts
// over: from index 5, a request for 7 takes two steps and one for 3 takes three. Index 0 returns
// start without reading the FAT.
std::uint32_t COle2Shared::walk(ChainCursor& cursor, bool mini, std::uint32_t start, std::uint32_t index) noexcept
{
    // No chain has more sectors than the file (or the mini stream the file can hold).
    const std::uint64_t sectors = m_sectors.GetSectorCount();
    const std::uint64_t bound = mini ? sectors << m_shiftDifference : sectors;
    if (index >= bound)
        return kInvalidSector;
    std::uint32_t steps = index;
    if (cursor.start != start || cursor.index > index || cursor.index == 0xFFFFFFFF)
    {
        cursor.start = start;
        cursor.index = 0;
        cursor.sector = start;
        cursor.toggle = false;
        cursor.checkpoint = start;
    }
    else
    {
        steps = index - cursor.index;
    }
    std::uint32_t current = cursor.sector;
    for (std::uint32_t step = 0; step < steps; ++step)
    {
        // A marker reached before index is a failure too. The cursor is reset so that a later call
        // does not resume from a half-made step.
        if (next(mini, current) != 0 || !isOrdinary(current))
        {
            cursor = ChainCursor{};
            return kInvalidSector;
        }
        // A checkpoint moving at half speed meets the walk inside any loop.
        cursor.toggle = !cursor.toggle;
        // The checkpoint moves on every second step. In a loop of A and B started at A, step 2 has
        // the walk on A and the checkpoint on B; step 4 has both on A and ends the walk.
        if (!cursor.toggle)
        {
            if (next(mini, cursor.checkpoint) != 0 || cursor.checkpoint == current)
            {
                cursor = ChainCursor{};
                return kInvalidSector;
            }
        }
        ++cursor.index;
        cursor.sector = current;
    }
    return current;
}

std::uint32_t COle2Shared::ChainSector(std::uint32_t start, std::uint32_t index) noexcept
{
    if (!isOrdinary(start) || m_header == nullptr)
        return kInvalidSector;
    // ParseHeader has already followed this chain, so its list answers directly and m_chainCache
    // stays where it was.
    if (start == firstDirectorySector() && m_directory.GetSize() > 0)
        return index < m_directory.GetSize() ? m_directory[index] : kInvalidSector;
    // The index is tested like a sector number, since a chain without a loop cannot have more
    // sectors than the FAT has entries.
    if (!fatSectorKnown(index))
        return kInvalidSector;
    return walk(m_chainCache, false, start, index);
}

std::uint32_t COle2Shared::miniSectorOf(std::uint32_t miniStart, std::uint32_t index) noexcept
{
    if (!isOrdinary(miniStart))
        return kInvalidSector;
    // Reading a mini stream advances a mini chain and an ordinary chain in turn; with one cursor
    // for both, each would keep restarting the other.
    return walk(m_miniCache, true, miniStart, index);
}

const std::uint8_t* COle2Shared::StreamSectorPointer(std::uint32_t chainStart, bool mini, std::uint32_t miniStart,
                                                     std::uint32_t index) noexcept
{
    if (!mini)
    {
        const std::uint32_t sector = ChainSector(chainStart, index);
        return sector == kInvalidSector ? nullptr : m_sectors.GetSector(sector);
    }
    const std::uint32_t miniSector = miniSectorOf(miniStart, index);
    if (miniSector == kInvalidSector)
        return nullptr;
    // Here chainStart is the chain that holds the mini sectors. With a difference of 3, mini
    // sector 21 lies in its sector 21 >> 3 = 2, at byte (21 & 7) * 64 = 320.
    const std::uint32_t sector = ChainSector(chainStart, miniSector >> m_shiftDifference);
    if (sector == kInvalidSector)
        return nullptr;
    const std::uint8_t* bytes = m_sectors.GetSector(sector);
    if (bytes == nullptr)
        return nullptr;
    return bytes + (miniSector & ((1U << m_shiftDifference) - 1)) * kMiniSectorSize;
}

// Places a sector as StreamSectorPointer does but gives its file offset, which Transfer needs for
// writing; -1 stands for every failure.
std::int64_t COle2Shared::StreamSectorOffset(std::uint32_t chainStart, bool mini, std::uint32_t miniStart,
                                             std::uint32_t index) noexcept
{
    if (!mini)
    {
        const std::uint32_t sector = ChainSector(chainStart, index);
        return sector == kInvalidSector ? -1 : m_sectors.GetSectorOffset(sector);
    }
    const std::uint32_t miniSector = miniSectorOf(miniStart, index);
    if (miniSector == kInvalidSector)
        return -1;
    const std::uint32_t sector = ChainSector(chainStart, miniSector >> m_shiftDifference);
    if (sector == kInvalidSector)
        return -1;
    const std::int64_t offset = m_sectors.GetSectorOffset(sector);
    if (offset < 0)
        return -1;
    return offset + (miniSector & ((1U << m_shiftDifference) - 1)) * kMiniSectorSize;
}

std::uint32_t COle2Shared::Transfer(bool write, std::uint32_t chainStart, std::uint64_t position, std::uint8_t* buffer,
                                    std::uint32_t length, bool mini, std::uint32_t miniStart) noexcept
{
    if (m_header == nullptr || buffer == nullptr)
        return 0;
    const std::uint32_t shift = mini ? m_sectorShift - m_shiftDifference : m_sectorShift;
    const std::uint64_t unit = std::uint64_t{1} << shift;
    std::uint32_t moved = 0;
    while (moved < length)
    {
        const std::uint64_t index = position >> shift;
        // Checked before the casts below, which would otherwise wrap a far position round to an
        // early sector.
        if (index > 0xFFFFFFFF)
            break;
        const std::uint64_t inSector = position & (unit - 1);
        // With 512-byte sectors, 100 bytes at position 1000 start at byte 488 of sector index 1:
        // 24 bytes come from there and 76 from the next.
        std::uint64_t chunk = unit - inSector;
        if (chunk > length - moved)
            chunk = length - moved;
        if (!write)
        {
            const std::uint8_t* bytes =
                StreamSectorPointer(chainStart, mini, miniStart, static_cast<std::uint32_t>(index));
            if (bytes == nullptr)
                break;
            std::memcpy(buffer + moved, bytes + inSector, chunk);
        }
        else
        {
            const std::int64_t offset =
                StreamSectorOffset(chainStart, mini, miniStart, static_cast<std::uint32_t>(index));
            if (offset < 0)
                break;
            const std::int64_t wrote = m_sectors.WriteAt(buffer + moved, static_cast<std::int64_t>(chunk),
                                                         offset + static_cast<std::int64_t>(inSector));
            if (wrote != static_cast<std::int64_t>(chunk))
            {
                // Bytes that did reach the file are counted even though the transfer stops here.
                if (wrote > 0)
                    moved += static_cast<std::uint32_t>(wrote);
                break;
            }
        }
        moved += static_cast<std::uint32_t>(chunk);
        position += chunk;
    }
    return moved;
}

}  // namespace corelib
