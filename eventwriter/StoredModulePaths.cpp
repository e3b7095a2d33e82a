#include "eventwriter/StoredModulePaths.h"

#include <functional>

namespace eventwriter
{

std::size_t StoredModulePaths::KeyHash::operator()(const Key& key) const noexcept
{
    std::size_t hash = std::hash<std::int64_t>{}(key.moduleId);
    for (const std::int32_t part : {key.directoryId, key.fileNameId, key.locationKind})
        hash = hash * 1'000'003u ^ std::hash<std::int32_t>{}(part);
    return hash;
}

void StoredModulePaths::add(const Key& key, std::uint64_t generation)
{
    if (generation != m_generation.load())
        return;
    if (m_keys.size() >= kMaxEntries)
        clear();
    m_keys.insertOrAssign(key, true);
    // A clear that began meanwhile may have passed this key's shard already.
    if (generation != m_generation.load())
        m_keys.erase(key);
}

void StoredModulePaths::clear()
{
    // The generation moves first: a writer whose transaction began before this clear keeps nothing.
    ++m_generation;
    m_keys.clear();
}

}  // namespace eventwriter
