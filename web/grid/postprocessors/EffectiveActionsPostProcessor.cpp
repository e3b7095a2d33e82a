/*
 * Turns a numeric bit mask in a cell into a list of names separated by spaces, using the bit
 * number as the index into the action names. A cell without a usable number is left as it was.
 */
#include "web/grid/postprocessors/EffectiveActionsPostProcessor.h"

#include <cstdint>
#include <limits>
#include <string>

#include "common/vocabulary/rules/RuleActionNames.h"

namespace serialization_pp
{

bool EffectiveActionsPostProcessor::process(std::vector<SerializedItem>& items)
{
    const auto position = m_position.get(items, "effectiveActions");
    if (!position || *position >= items.size())
        return false;
    std::string& cell = items[*position].value;
    const auto number = leadingInteger(cell);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max())
        return false;
    // The range check above keeps this narrowing exact; -1 becomes a mask with all 32 bits set.
    const auto mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(*number));
    std::string names;
    const auto& actionNames = rules::ruleActionNames();
    for (std::size_t bit = 0; bit < actionNames.size(); ++bit)
    {
        // Mask 5 picks names 0 and 2. The name list must not exceed 32 entries, the width of the
        // shifted value.
        if ((mask & (std::uint32_t{1} << bit)) == 0)
            continue;
        if (!names.empty())
            names.push_back(' ');
        names += actionNames[bit];
    }
    cell = std::move(names);
    return true;
}

}  // namespace serialization_pp
