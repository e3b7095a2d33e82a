#pragma once

#include <cstdint>

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/ole2/COle2Shared.h"
#include "corelib/pki/ole2/COle2Stream.h"
#include "corelib/pki/ole2/CSectoredProviderInterface.h"

namespace corelib
{

// One member of a storage as a listing gives it.
struct Ole2DirectoryRecord
{
    char16_t name[32];
    // 0 stream, 1 storage, 2 anything else.
    std::uint8_t kind;
    // The stream's size; 0 for other kinds.
    std::uint64_t size;
};

// Directory-style reading of a compound file: storages entered and left, members listed, looked up by name
// (ASCII letters without regard to case) and opened as streams. Loops in member trees, over-deep nesting
// and endless trees are refused with negative codes; Open must succeed before anything else.
class COle2 : private COle2Shared, private CSectoredProviderInterface
{
public:
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
    static constexpr std::uint32_t kVisitLimit = 10000;
    static constexpr std::uint32_t kStackDepth = 64;

    // The stream is not owned and must outlive the reader.
    explicit COle2(streams::CStream* underlying) noexcept;

    std::int32_t Open() noexcept;
    // A member's name, or u".." for the parent storage.
    std::int32_t ChangeDirectoryW(const char16_t* name) noexcept;
    // Members of the current storage in walk order.
    std::int32_t ListDirectoryW(CArrayNoThrow<Ole2DirectoryRecord>& records) noexcept;
    // A new stream the caller deletes (before the reader), or null. A storage opens as an empty stream.
    COle2Stream* OpenStreamW(const char16_t* name) noexcept;
    // The class identifier of the storage the reader stands in.
    bool currentStorageClassId(std::uint8_t (&classId)[16]) noexcept;
    std::uint32_t sectorSize() const noexcept { return COle2Shared::sectorSize(); }

private:
    struct WalkEntry
    {
        std::uint32_t node;
        std::uint32_t right;
        bool pending;
    };
    // A member of the current storage as lookups find it, kept in the member-tree order.
    struct NameCacheEntry
    {
        char16_t name[32];
        std::uint32_t id;
        std::uint32_t parent;
    };
    // Called per node of a walk with (node, parent); a negative result ends the walk with it.
    using Visitor = std::int32_t (*)(COle2& reader, std::uint32_t node, std::uint32_t parent, void* context);

    std::uint32_t ReadAt(std::uint64_t position, std::uint32_t length, std::uint8_t* buffer) noexcept override;
    std::uint32_t WriteAt(std::uint64_t position, std::uint32_t length, const std::uint8_t* buffer) noexcept override;
    std::uint64_t GetStreamSize() const noexcept override { return m_streamSize; }

    std::int32_t readEntry(std::uint32_t id, bool counted) noexcept;
    std::int32_t enterStorage(std::uint32_t id) noexcept;
    std::int32_t leaveStorage() noexcept;
    std::int32_t walkTree(std::uint32_t root, Visitor visitor, void* context) noexcept;
    std::int32_t findEntry(const char16_t* name) noexcept;
    std::uint32_t entryValue(std::uint32_t offset) const noexcept;
    std::uint8_t entryType() const noexcept { return m_entry[0x42]; }
    std::uint64_t entryStreamSize() const noexcept;
    // Length first, then ASCII letters folded.
    static std::int32_t compareNames(const char16_t* first, const char16_t* second) noexcept;
    const char16_t* entryName() const noexcept { return m_entryName; }
    // Adds the current entry; false (and the cache emptied) when it cannot grow.
    bool cacheCurrentEntry(std::uint32_t id, std::uint32_t parent) noexcept;
    void sortNameCache() noexcept;

    std::uint8_t m_entry[128] = {};
    char16_t m_entryName[32] = {};
    std::uint32_t m_miniStreamStart = kNoEntry;
    std::uint32_t m_visits = 0;
    std::uint32_t m_foundId = kNoEntry;
    std::uint32_t m_foundParent = kNoEntry;
    std::uint32_t m_treeRoot = kNoEntry;
    std::uint64_t m_streamSize = 0;
    // Starting sector of the member last opened as a stream.
    std::uint32_t m_streamStart = kNoEntry;
    std::uint32_t m_stack[kStackDepth] = {};
    std::uint32_t m_depth = 0;
    bool m_opened = false;
    // Lookups after a listing or a full scan of the same storage read no entries.
    CArrayNoThrow<NameCacheEntry> m_nameCache;
};

}  // namespace corelib
