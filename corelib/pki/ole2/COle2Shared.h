#pragma once

#include <cstdint>

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/ole2/CSectorBufferedStream.h"

namespace corelib
{

// The sector layer of a compound file: the header, the whole DIFAT, FAT and mini-FAT chain walks and copies
// between a stream's sectors and a caller's buffer. Every value read from the file is untrusted: chains
// that loop, leave the file or end early give an invalid sector or a short transfer, never a read
// outside the cached sectors.
class COle2Shared
{
public:
    static constexpr std::uint32_t kInvalidSector = 0x80000000;
    static constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
    static constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
    static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
    static constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
    // Streams below this size live in the mini stream, whatever the header says.
    static constexpr std::uint64_t kMiniStreamCutoff = 4096;
    static constexpr std::uint32_t kMiniSectorSize = 64;

    explicit COle2Shared(streams::CStream* underlying) noexcept;
    ~COle2Shared();
    COle2Shared(const COle2Shared&) = delete;
    COle2Shared& operator=(const COle2Shared&) = delete;

    // 0, or -2 header unreadable, -4 directory sector beyond the DIFAT, -7 out of memory, -8 signature
    // refused, -9 sector size refused (or a file of 4 GiB and more, which the 32-bit offsets cannot reach).
    std::int32_t ParseHeader() noexcept;
    // The index-th sector of the chain from start, or kInvalidSector.
    std::uint32_t ChainSector(std::uint32_t start, std::uint32_t index) noexcept;
    // 0, -4 beyond the DIFAT, -2 FAT sector unreadable.
    std::int32_t FatNext(std::uint32_t& sector) noexcept;
    // 0 or -5.
    std::int32_t MiniFatNext(std::uint32_t& miniSector) noexcept;
    const std::uint8_t* StreamSectorPointer(std::uint32_t chainStart, bool mini, std::uint32_t miniStart,
                                            std::uint32_t index) noexcept;
    std::int64_t StreamSectorOffset(std::uint32_t chainStart, bool mini, std::uint32_t miniStart,
                                    std::uint32_t index) noexcept;
    // Bytes moved; a broken chain gives a short count.
    std::uint32_t Transfer(bool write, std::uint32_t chainStart, std::uint64_t position, std::uint8_t* buffer,
                           std::uint32_t length, bool mini, std::uint32_t miniStart) noexcept;

    std::uint32_t sectorSize() const noexcept { return m_sectorSize; }
    std::uint32_t firstDirectorySector() const noexcept { return headerValue(0x30); }
    std::uint32_t directorySectorCount() const noexcept { return static_cast<std::uint32_t>(m_directory.GetSize()); }
    static bool isOrdinary(std::uint32_t sector) noexcept { return sector <= 0xFFFFFFFB; }

private:
    // A walk position along one chain with its half-speed cycle check.
    struct ChainCursor
    {
        std::uint32_t index = 0xFFFFFFFF;
        std::uint32_t sector = 0xFFFFFFFF;
        std::uint32_t start = 0xFFFFFFFF;
        bool toggle = false;
        std::uint32_t checkpoint = 0xFFFFFFFF;
    };

    std::uint32_t headerValue(std::uint32_t offset) const noexcept;
    bool fatSectorKnown(std::uint32_t sector) const noexcept;
    std::int32_t next(bool mini, std::uint32_t& sector) noexcept;
    std::uint32_t walk(ChainCursor& cursor, bool mini, std::uint32_t start, std::uint32_t index) noexcept;
    std::uint32_t miniSectorOf(std::uint32_t miniStart, std::uint32_t index) noexcept;
    bool markSeen(CArrayNoThrow<std::uint64_t>& seen, std::uint32_t sector) noexcept;

    std::uint8_t* m_header = nullptr;
    std::uint64_t m_headerCapacity = 0;
    std::uint32_t m_difatLength = 0;
    CArrayNoThrow<std::uint32_t> m_directory;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorShift = 9;
    std::uint32_t m_entriesPerSector = 128;
    std::uint32_t m_shiftDifference = 3;
    ChainCursor m_chainCache;
    ChainCursor m_miniCache;
    streams::CSectorBufferedStream m_sectors;
    // The last mini-FAT page read: its number and the sector holding it.
    std::uint32_t m_miniPage = 0xFFFFFFFF;
    std::uint32_t m_miniPageSector = 0xFFFFFFFF;
};

}  // namespace corelib
