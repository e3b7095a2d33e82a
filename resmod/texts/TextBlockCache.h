#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
struct BlockKey
{
    std::uint8_t family = 0;
    std::uint8_t sub = 0;
    std::uint16_t lcid = 0;
    bool operator==(const BlockKey&) const = default;
};

// One block lent by the framework core; the last reference gives it back (3033).
class BlockHolder
{
public:
    explicit BlockHolder(const std::uint8_t* block) noexcept : m_block(block) {}
    ~BlockHolder();
    BlockHolder(const BlockHolder&) = delete;
    BlockHolder& operator=(const BlockHolder&) = delete;
    // Null when the block could not be obtained.
    const std::uint8_t* block() const noexcept { return m_block; }

private:
    const std::uint8_t* m_block;
};

// A text block's items, each read only inside the block's stated size.
class TextBlockView
{
public:
    explicit TextBlockView(const std::uint8_t* block) noexcept;
    // False for a missing block or one of another format or with an offset table outside the block.
    bool usable() const noexcept { return m_usable; }
    std::uint16_t itemCount() const noexcept { return m_itemCount; }
    std::uint8_t family() const noexcept { return m_block[8]; }
    std::uint8_t sub() const noexcept { return m_block[9]; }
    bool hasItem(std::uint32_t index) const noexcept;
    // The bytes of a present item.
    const std::uint8_t* itemData(std::uint32_t index, std::uint32_t& size) const noexcept;

private:
    std::uint32_t offset(std::uint32_t index) const noexcept;

    const std::uint8_t* m_block;
    std::uint32_t m_size = 0;
    std::uint16_t m_itemCount = 0;
    bool m_usable = false;
};

struct BlockKeyHash
{
    std::size_t operator()(const BlockKey& key) const noexcept;
};

// 64-bit FNV-1a of a key's bytes: family, sub, LCID low byte, LCID high byte.
std::uint64_t blockKeyHash(const BlockKey& key) noexcept;

// Blocks fetched from the framework core, kept while in use and swept after five idle minutes; a miss while the
// installed module is no longer the loaded one answers 18008.
class TextBlockCache
{
public:
    TextBlockCache();
    ~TextBlockCache();
    TextBlockCache(const TextBlockCache&) = delete;
    TextBlockCache& operator=(const TextBlockCache&) = delete;

    bool ready() const noexcept { return m_lock && m_lock->exists(); }
    std::uint32_t acquire(BlockKey key, std::shared_ptr<BlockHolder>& holder);

private:
    struct Entry
    {
        std::int64_t lastUse = 0;
        std::shared_ptr<BlockHolder> holder;
    };

    void sweep();
    static std::shared_ptr<BlockHolder> loadBlock(BlockKey key);
    static std::uint32_t installedVersion() noexcept;

    std::uint32_t m_recordedVersion = 0;
    std::unordered_map<BlockKey, Entry, BlockKeyHash> m_entries;
    std::int64_t m_lastSweep = 0;
    bool m_swept = false;
    std::unique_ptr<HostLock> m_lock;
};
}  // namespace resmod
