/*
 * Fills a name-to-index map once from a property table and answers lookups from it, skipping rows
 * without a name.
 */
#include "rules/providers/PropertyNameMap.h"

namespace rules
{

PropertyNameMap::PropertyNameMap(std::span<const PropertyDescriptor> table)
{
    for (const PropertyDescriptor& row : table)
    {
        if (row.name != nullptr)
            m_indices.emplace(std::u16string_view(row.name), row.index);  // a repeated name keeps its first row
    }
}

bool PropertyNameMap::find(std::u16string_view name, unsigned& propertyIndex) const
{
    const auto found = m_indices.find(name);
    if (found == m_indices.end())
        return false;
    // Written only on success; after a miss the caller's variable keeps its old value.
    propertyIndex = found->second;
    return true;
}

}  // namespace rules
