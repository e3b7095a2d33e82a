#pragma once

#include <span>

#include "rules/conditions/EPropertyType.h"

namespace rules
{

// One row of a component's static property table: the property's index (its position in the
// table), its name as rule documents write it, its type and whether a comparison of it may be kept
// for the rest of a process.
struct PropertyDescriptor
{
    unsigned index = 0;
    const char16_t* name = nullptr;
    EPropertyType type = PT_String;
    bool cacheable = true;
};

// True when every row's index is its position and every row has a name, so that lookups by index
// may read the table directly.
constexpr bool isWellFormedPropertyTable(std::span<const PropertyDescriptor> table)
{
    for (unsigned position = 0; position < table.size(); ++position)
    {
        if (table[position].index != position || table[position].name == nullptr)
            return false;
    }
    return true;
}

}  // namespace rules
