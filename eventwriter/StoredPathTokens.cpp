#include "eventwriter/StoredPathTokens.h"

namespace eventwriter
{

std::optional<std::int32_t> StoredPathTokens::find(std::u16string_view text, bool isFile) const
{
    std::optional<std::int32_t> found;
    names(isFile).visit(std::u16string(text), [&](std::int32_t id) { found = id; });
    return found;
}

void StoredPathTokens::add(std::u16string_view text, bool isFile, std::int32_t id, std::uint64_t generation)
{
    if (id < 0 || generation != m_generation.load())
        return;
    // Entries are dropped for room only: what look-ups under way learn stays true, so the generation stays.
    if (m_names.load() >= static_cast<std::int64_t>(kMaxNames) ||
        m_units.load() >= static_cast<std::int64_t>(kMaxUnits))
        dropAll();
    if (names(isFile).insertOrAssign(std::u16string(text), id))
    {
        ++m_names;
        m_units += static_cast<std::int64_t>(text.size());
    }
    // A clear that began meanwhile may have passed this name's shard already.
    if (generation != m_generation.load())
        forget(text, isFile);
}

void StoredPathTokens::forget(std::u16string_view text, bool isFile)
{
    if (names(isFile).erase(std::u16string(text)))
    {
        --m_names;
        m_units -= static_cast<std::int64_t>(text.size());
    }
}

void StoredPathTokens::clear()
{
    // The generation moves first: a writer whose look-up began before this clear keeps nothing.
    ++m_generation;
    dropAll();
}

void StoredPathTokens::dropAll()
{
    m_files.clear();
    m_directories.clear();
    m_names.store(0);
    m_units.store(0);
}

}  // namespace eventwriter
