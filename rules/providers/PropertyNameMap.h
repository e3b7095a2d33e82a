#pragma once

#include <map>
#include <span>
#include <string_view>

#include "rules/providers/CaseInsensitiveLess.h"
#include "rules/providers/PropertyDescriptor.h"

namespace rules
{

// A component's property names mapped to their indices, compared without regard to case and with
// no aliases. Built once from the static property table; when a name occurs twice the first row
// wins. The names point into the table, which lives as long as the program.
class PropertyNameMap
{
public:
    explicit PropertyNameMap(std::span<const PropertyDescriptor> table);

    // Sets the index of the property with that name; false when there is none.
    bool find(std::u16string_view name, unsigned& propertyIndex) const;
    std::size_t size() const noexcept { return m_indices.size(); }

private:
    std::map<std::u16string_view, unsigned, CaseInsensitiveLess> m_indices;
};

}  // namespace rules
