/*
 * Finds the number behind a symbolic rule value by scanning its table in order; value keeps its
 * content when no name matches.
 */
#include "rules/providers/NamedIntegerValue.h"

#include "rules/providers/CaseInsensitiveLess.h"

namespace rules
{

bool lookupNamedInteger(std::span<const NamedIntegerValue> names, std::u16string_view text, std::int64_t& value)
{
    for (const NamedIntegerValue& named : names)
    {
        if (equalsIgnoringCase(named.name, text))
        {
            value = named.value;
            return true;
        }
    }
    return false;
}

}  // namespace rules
