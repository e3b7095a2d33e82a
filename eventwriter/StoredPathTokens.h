#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/containers/ShardedMap.h"
#include "db/manager/DbPurgeListener.h"

namespace eventwriter
{

// The module file names and directories (the rows of `modules_file` and `modules_directory`) this server has
// found or stored, by their exact text, shared by every event store writer so that a name costs its look-up
// once per server instead of once per batch. An entry goes wrong only when its row is deleted. This server
// deletes none (the purge drops partitions, and those tables have none), but the purge empties the set when
// it starts and again when it has finished all the same, and an entry learned by a look-up that began before
// either is not kept (see generation); rows deleted behind this server's back (another server, an operator)
// are caught by the writers, which check the ids they took from here against the database once a batch and
// forget those that are gone. Bounded: past kMaxNames names, or kMaxUnits UTF-16 units of text, the set
// starts again empty.
class StoredPathTokens : public dbc::DbPurgeListener
{
public:
    static constexpr std::size_t kMaxNames = 200'000;
    // About 8 MB of text, with the maps' own cost some 30 MB at most.
    static constexpr std::size_t kMaxUnits = 4'000'000;

    // The id the database's look-up of this name answers, when this set knows it; empty means "ask the
    // database".
    std::optional<std::int32_t> find(std::u16string_view text, bool isFile) const;
    // Taken before the look-up or the insert that gives the id; add keeps the id only while it holds.
    std::uint64_t generation() const noexcept { return m_generation.load(); }
    void add(std::u16string_view text, bool isFile, std::int32_t id, std::uint64_t generation);
    // Removes the name (a writer found its row gone).
    void forget(std::u16string_view text, bool isFile);
    void clear();
    // Names held (approximately, while writers add).
    std::size_t size() const noexcept { return static_cast<std::size_t>(std::max<std::int64_t>(0, m_names.load())); }

    void onPurgeStart() override { clear(); }
    void onPurgeComplete(std::int32_t /*value*/) override { clear(); }

private:
    using Names = containers::ShardedMap<std::u16string, std::int32_t, 16>;
    Names& names(bool isFile) noexcept { return isFile ? m_files : m_directories; }
    const Names& names(bool isFile) const noexcept { return isFile ? m_files : m_directories; }
    void dropAll();

    Names m_files;
    Names m_directories;
    std::atomic<std::uint64_t> m_generation{0};
    // Signed: a forget racing a clear may take them below zero for a moment.
    std::atomic<std::int64_t> m_names{0};
    std::atomic<std::int64_t> m_units{0};
};

}  // namespace eventwriter
