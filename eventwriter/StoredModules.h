#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/containers/ShardedMap.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/manager/DbPurgeListener.h"

namespace eventwriter
{

// The module rows this server has found stored, by each hash a row holds, shared by every event store
// writer so that a module costs its look-up once per server instead of once per batch. Ids of module rows
// are never reused, so an entry goes wrong only when its row is deleted: the purge empties the set when it
// starts and again when it has finished, and an entry learned by a look-up that began before either is not
// kept (see generation); rows deleted behind this server's back (another server, an operator) are caught by
// the writers, which check the ids they took from here against the database once a batch and forget those
// that are gone. Bounded: past kMaxRows the set starts again empty.
class StoredModules : public dbc::DbPurgeListener
{
public:
    // A module row as the look-up by hash read it: its id and the hashes it holds.
    struct Row
    {
        std::int64_t id = -1;
        utils::UniqueModuleIdentifier identifier;
    };

    // About 150 bytes a row with its two keys: the set stays under some 30 MB.
    static constexpr std::size_t kMaxRows = 100'000;

    // The row the database's look-up by these hashes answers (the row holding the SHA-1 when the identifier
    // has one, else the one holding the SHA-256), when this set knows it; empty means "ask the database".
    std::optional<Row> find(const utils::UniqueModuleIdentifier& lookup) const;
    // Taken before the look-up that finds the row; add keeps the row only while it holds.
    std::uint64_t generation() const noexcept { return m_generation.load(); }
    void add(const Row& row, std::uint64_t generation);
    // Removes the row's keys (a writer found the row gone).
    void forget(const Row& row);
    void clear();
    // Keys held, one or two a row (a moment's answer while writers add).
    std::size_t size() const { return m_byHash.size(); }

    void onPurgeStart() override { clear(); }
    void onPurgeComplete(std::int32_t /*value*/) override { clear(); }

private:
    // Keys carry one hash: the SHA-1 alone, or the SHA-256 alone.
    containers::ShardedMap<utils::UniqueModuleIdentifier, Row, 16> m_byHash;
    std::atomic<std::uint64_t> m_generation{0};
    // Only for the bound, read on every add: a clear racing an add or a forget can leave it a few keys off, until
    // the next clear. Signed: a forget racing a clear may take it below zero for a moment.
    std::atomic<std::int64_t> m_keys{0};
};

}  // namespace eventwriter
