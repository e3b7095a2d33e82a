#include "resmod/texts/TextBlockCache.h"

#include <cstring>

namespace resmod
{
namespace
{
constexpr std::uint32_t kOpenModule = 3018;
constexpr std::uint32_t kCloseModule = 3020;
constexpr std::uint32_t kModuleInfo = 3022;
constexpr std::uint32_t kGetResource = 3032;
constexpr std::uint32_t kReleaseResource = 3033;
constexpr std::uint32_t kResourceModuleId = 18;
constexpr std::uint32_t kProbeOpen = 10240;
constexpr std::uint32_t kBlockFormat = 2;
constexpr std::uint32_t kBlockHeaderSize = 16;
constexpr std::int64_t kIdleSeconds = 300;

std::uint32_t readU32(const std::uint8_t* at) noexcept
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

std::uint32_t moduleBuild(std::uint64_t handle) noexcept
{
    std::uint32_t build = 0;
    if (callNext(kModuleInfo, {handle, 0, 0, slot(&build), 0, 0, 0}) != reply::kSuccess)
        return 0;
    return build;
}
}  // namespace

BlockHolder::~BlockHolder()
{
    if (m_block != nullptr)
        callNext(kReleaseResource, {runtime().handle, slot(m_block)});
}

TextBlockView::TextBlockView(const std::uint8_t* block) noexcept : m_block(block)
{
    if (block == nullptr)
        return;
    m_size = readU32(block);
    if (m_size < kBlockHeaderSize || readU32(block + 4) != kBlockFormat)
        return;
    std::memcpy(&m_itemCount, block + 12, sizeof(m_itemCount));
    const std::uint64_t tableEnd = kBlockHeaderSize + 4ull * (m_itemCount + 1ull);
    if (tableEnd > m_size || offset(m_itemCount) != m_size)
        return;
    // Offsets ascend and stay behind the table, so every item lies inside the block.
    std::uint32_t previous = static_cast<std::uint32_t>(tableEnd);
    for (std::uint32_t i = 0; i <= m_itemCount; ++i)
    {
        const std::uint32_t at = offset(i);
        if (at == 0)
            continue;
        if (at < previous || at > m_size)
            return;
        previous = at;
    }
    m_usable = true;
}

std::uint32_t TextBlockView::offset(std::uint32_t index) const noexcept
{
    return readU32(m_block + kBlockHeaderSize + 4ull * index);
}

bool TextBlockView::hasItem(std::uint32_t index) const noexcept
{
    return m_usable && index < m_itemCount && offset(index) != 0;
}

const std::uint8_t* TextBlockView::itemData(std::uint32_t index, std::uint32_t& size) const noexcept
{
    size = 0;
    if (!hasItem(index))
        return nullptr;
    const std::uint32_t start = offset(index);
    std::uint32_t end = offset(m_itemCount);
    for (std::uint32_t i = index + 1; i < m_itemCount; ++i)
    {
        if (offset(i) != 0)
        {
            end = offset(i);
            break;
        }
    }
    size = end - start;
    return m_block + start;
}

std::uint64_t blockKeyHash(const BlockKey& key) noexcept
{
    const std::uint8_t bytes[4] = {key.family, key.sub, static_cast<std::uint8_t>(key.lcid & 0xFF),
                                   static_cast<std::uint8_t>(key.lcid >> 8)};
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::size_t BlockKeyHash::operator()(const BlockKey& key) const noexcept
{
    return static_cast<std::size_t>(blockKeyHash(key));
}

TextBlockCache::TextBlockCache() : m_entries(8)
{
    m_entries.max_load_factor(1.0f);
    if ((runtime().flags & flag::kKeepBlocks) == 0)
        m_recordedVersion = moduleBuild(runtime().handle);
    m_lock = std::make_unique<HostLock>();
}

TextBlockCache::~TextBlockCache()
{
    m_lock.reset();
    m_entries.clear();
}

std::shared_ptr<BlockHolder> TextBlockCache::loadBlock(BlockKey key)
{
    const std::uint8_t* block = nullptr;
    const std::uint32_t resourceId = (static_cast<std::uint32_t>(key.family) << 8) | key.sub;
    // The size slot stays empty: a block states its own size.
    if (callNext(kGetResource, {runtime().handle, key.lcid, resourceId, slot(&block), 0}) != reply::kSuccess)
        block = nullptr;
    return std::make_shared<BlockHolder>(block);
}

std::uint32_t TextBlockCache::installedVersion() noexcept
{
    std::uint64_t handle = 0;
    if (callNext(kOpenModule, {kResourceModuleId, 0, kProbeOpen, 0, 0, slot(&handle)}) != reply::kSuccess)
        return 0;
    const std::uint32_t build = moduleBuild(handle);
    callNext(kCloseModule, {handle});
    return build;
}

void TextBlockCache::sweep()
{
    if (!m_swept)
    {
        m_swept = true;
        m_lastSweep = hostNow();
    }
    const std::int64_t now = hostNow();
    if (now == 0 || m_lastSweep >= now - kIdleSeconds)
        return;
    m_lastSweep = now;
    for (auto it = m_entries.begin(); it != m_entries.end();)
    {
        if (it->second.lastUse < now - kIdleSeconds)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

std::uint32_t TextBlockCache::acquire(BlockKey key, std::shared_ptr<BlockHolder>& holder)
{
    holder.reset();
    const HostLockGuard guard(*m_lock);
    const std::uint32_t flags = runtime().flags;
    if ((flags & flag::kKeepBlocks) == 0)
        sweep();
    if (const auto found = m_entries.find(key); found != m_entries.end())
    {
        found->second.lastUse = hostNow();
        holder = found->second.holder;
        return reply::kSuccess;
    }
    Entry entry{hostNow(), loadBlock(key)};
    if ((flags & (flag::kKeepBlocks | flag::kNoVersionCheck)) == 0 && installedVersion() != m_recordedVersion)
        return reply::kModuleChanged;
    holder = entry.holder;
    m_entries.emplace(key, std::move(entry));
    return reply::kSuccess;
}
}  // namespace resmod
