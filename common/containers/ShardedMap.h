#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace containers
{

// A hash map shared by many threads: the keys are spread over shards, each with its own mutex, so
// threads working on different keys rarely wait for each other. Values are reached only inside the
// visitor calls, under their shard's lock; visitors must not call back into the same map.
template <typename Key, typename Value, std::size_t ShardCount = 16, typename Hash = std::hash<Key>>
class ShardedMap
{
    static_assert(ShardCount > 0);

public:
    // Calls visitor(const Value&) for the key's value; false when the key is absent.
    template <typename Visitor>
    bool visit(const Key& key, Visitor&& visitor) const
    {
        const Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        auto it = shard.map.find(key);
        if (it == shard.map.end())
            return false;
        visitor(static_cast<const Value&>(it->second));
        return true;
    }

    // Inserts the value when the key is absent (true), otherwise calls visitor(Value&) on the present
    // one (false).
    template <typename Visitor>
    bool insertOrVisit(const Key& key, Value value, Visitor&& visitor)
    {
        Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        auto [it, inserted] = shard.map.try_emplace(key, std::move(value));
        if (!inserted)
            visitor(it->second);
        return inserted;
    }

    // Inserts or replaces; true when the key was new.
    bool insertOrAssign(const Key& key, Value value)
    {
        Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        return shard.map.insert_or_assign(key, std::move(value)).second;
    }

    bool erase(const Key& key)
    {
        Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        return shard.map.erase(key) > 0;
    }

    bool contains(const Key& key) const
    {
        const Shard& shard = shardOf(key);
        std::lock_guard lock(shard.mutex);
        return shard.map.count(key) > 0;
    }

    // Each shard is counted under its own lock, so concurrent changes may or may not be included.
    std::size_t size() const
    {
        std::size_t total = 0;
        for (const auto& shard : m_shards)
        {
            std::lock_guard lock(shard.mutex);
            total += shard.map.size();
        }
        return total;
    }

    // Calls visitor(const Key&, Value&) for every entry, one shard at a time.
    template <typename Visitor>
    void forEach(Visitor&& visitor)
    {
        for (auto& shard : m_shards)
        {
            std::lock_guard lock(shard.mutex);
            for (auto& [key, value] : shard.map)
                visitor(key, value);
        }
    }

    // Removes every entry for which predicate(const Key&, const Value&) answers true, one shard at a
    // time; the number removed.
    template <typename Predicate>
    std::size_t eraseIf(Predicate&& predicate)
    {
        std::size_t removed = 0;
        for (auto& shard : m_shards)
        {
            std::lock_guard lock(shard.mutex);
            removed +=
                std::erase_if(shard.map, [&](const auto& entry) { return predicate(entry.first, entry.second); });
        }
        return removed;
    }

    void clear()
    {
        for (auto& shard : m_shards)
        {
            std::lock_guard lock(shard.mutex);
            shard.map.clear();
        }
    }

private:
    struct Shard
    {
        mutable std::mutex mutex;
        std::unordered_map<Key, Value, Hash> map;
    };

    Shard& shardOf(const Key& key) { return m_shards[index(key)]; }
    const Shard& shardOf(const Key& key) const { return m_shards[index(key)]; }
    static std::size_t index(const Key& key)
    {
        // Mixed so that keys that differ only in their low bits (small integers) still spread out.
        std::size_t h = Hash{}(key);
        h ^= h >> 17;
        h *= 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        return h % ShardCount;
    }

    std::array<Shard, ShardCount> m_shards;
};

}  // namespace containers
