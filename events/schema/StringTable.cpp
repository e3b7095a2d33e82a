/*
 * Converts a bundle's texts once and serves them by id, counted from 1. Entries are only appended,
 * so an id keeps its meaning as the table grows.
 */
#include "events/schema/StringTable.h"

#include "common/utils/TextConversion.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

namespace
{

// Kept for the whole run because text() returns references to them.
const std::u16string kEmpty;
const std::u16string kErrorText = u"#ERR";

}  // namespace

StringTable StringTable::fromBundle(const pbEvents::EventLog& bundle)
{
    StringTable table;
    table.m_entries.reserve(static_cast<std::size_t>(bundle.strings_size()));
    for (const std::string& entry : bundle.strings())
        table.add(entry);
    return table;
}

void StringTable::add(std::string_view utf8)
{
    // Strict conversion: invalid UTF-8 gives the empty text, which is what bundles expect.
    std::u16string text = utils::toWide(utf8);
    // Only NULs at the end go; one inside the text stays.
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    // Computed before the push, so size plus one is this entry's own id: the first entry gets 1.
    if (text.empty())
        m_failedIds.push_back(static_cast<std::uint32_t>(m_entries.size() + 1));
    m_entries.push_back(std::move(text));
}

const std::u16string& StringTable::text(std::uint32_t id) const
{
    if (id == kErrorId)
        return kErrorText;
    if (!namesEntry(id))
        return kEmpty;
    // The reference may dangle after a later add(), which can reallocate the entries.
    return m_entries[id - 1];
}

}  // namespace bundle
