#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/containers/ShardedMap.h"
#include "db/manager/DbPurgeListener.h"

namespace eventwriter
{

// The module paths (module, directory token, file-name token, mount point) that this server has stored
// or found stored, shared by every event store writer so that a path costs its look-up and insert once
// per server instead of once per batch. The purge may delete stored paths: it empties the set when it
// starts and again when it has finished, and an entry learned by a transaction that began before either
// is not kept (see generation). Bounded: past kMaxEntries the set starts again empty.
class StoredModulePaths : public dbc::DbPurgeListener
{
public:
    struct Key
    {
        std::int64_t moduleId = 0;
        std::int32_t directoryId = 0;
        std::int32_t fileNameId = 0;
        std::int32_t locationKind = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const noexcept;
    };

    static constexpr std::size_t kMaxEntries = 500'000;

    bool contains(const Key& key) const { return m_keys.contains(key); }
    // Taken before the transaction that stores or finds the paths; add keeps them only while it holds.
    std::uint64_t generation() const noexcept { return m_generation.load(); }
    void add(const Key& key, std::uint64_t generation);
    void clear();
    std::size_t size() const { return m_keys.size(); }

    void onPurgeStart() override { clear(); }
    void onPurgeComplete(std::int32_t /*value*/) override { clear(); }

private:
    // The value means nothing: the map serves as the project's sharded set.
    containers::ShardedMap<Key, bool, 16, KeyHash> m_keys;
    std::atomic<std::uint64_t> m_generation{0};
};

}  // namespace eventwriter
