#include "eventwriter/StoredModules.h"

namespace eventwriter
{

namespace
{

utils::UniqueModuleIdentifier storedModulesSha1Key(const utils::UniqueModuleIdentifier& identifier)
{
    return utils::UniqueModuleIdentifier(identifier.sha1, std::nullopt);
}

utils::UniqueModuleIdentifier storedModulesSha256Key(const utils::UniqueModuleIdentifier& identifier)
{
    return utils::UniqueModuleIdentifier(std::nullopt, identifier.sha256);
}

}  // namespace

std::optional<StoredModules::Row> StoredModules::find(const utils::UniqueModuleIdentifier& lookup) const
{
    // The database prefers the row holding the SHA-1: a row known only by the SHA-256 of such a look-up
    // may not be the one it answers, so that look-up goes to the database.
    std::optional<Row> found;
    const auto take = [&](const Row& row) { found = row; };
    if (lookup.sha1)
        m_byHash.visit(storedModulesSha1Key(lookup), take);
    else if (lookup.sha256)
        m_byHash.visit(storedModulesSha256Key(lookup), take);
    return found;
}

void StoredModules::add(const Row& row, std::uint64_t generation)
{
    if (row.id < 0 || (!row.identifier.sha1 && !row.identifier.sha256) || generation != m_generation.load())
        return;
    if (m_keys.load() >= static_cast<std::int64_t>(2 * kMaxRows))
        clear();
    const auto put = [&](const utils::UniqueModuleIdentifier& key) {
        if (m_byHash.insertOrAssign(key, row))
            ++m_keys;
    };
    if (row.identifier.sha1)
        put(storedModulesSha1Key(row.identifier));
    if (row.identifier.sha256)
        put(storedModulesSha256Key(row.identifier));
    // A clear that began meanwhile may have passed this row's shards already.
    if (generation != m_generation.load())
        forget(row);
}

void StoredModules::forget(const Row& row)
{
    const auto drop = [&](const utils::UniqueModuleIdentifier& key) {
        if (m_byHash.erase(key))
            --m_keys;
    };
    if (row.identifier.sha1)
        drop(storedModulesSha1Key(row.identifier));
    if (row.identifier.sha256)
        drop(storedModulesSha256Key(row.identifier));
}

void StoredModules::clear()
{
    // The generation moves first: a writer whose look-up began before this clear keeps nothing.
    ++m_generation;
    m_byHash.clear();
    m_keys.store(0);
}

}  // namespace eventwriter
