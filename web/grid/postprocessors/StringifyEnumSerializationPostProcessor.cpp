/*
 * Replaces codes by quoted names in the columns that the parameters list. The first call that
 * finds such columns records their positions with their table names, and later calls go straight
 * to those positions, so the item order must not change between rows.
 */
#include "web/grid/postprocessors/StringifyEnumSerializationPostProcessor.h"

#include "web/grid/postprocessors/PostProcessorSupport.h"

namespace serialization_pp
{

StringifyEnumSerializationPostProcessor::StringifyEnumSerializationPostProcessor(const IParamsSource& parameters)
    : m_transformations(parameters.getStringMap("enumTransformations"))
{
}

bool StringifyEnumSerializationPostProcessor::process(std::vector<SerializedItem>& items)
{
    if (m_transformations.empty())
        return false;
    // While no column has matched, the list stays empty and the next call searches again.
    if (m_positions.empty())
    {
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            const auto found = m_transformations.find(items[i].name);
            if (found != m_transformations.end())
                m_positions.emplace_back(i, found->second);
        }
    }
    bool changed = true;
    for (const auto& [position, table] : m_positions)
    {
        if (position >= items.size())
        {
            // A row too short for one position makes the result false, but the other columns are
            // still converted.
            changed = false;
            continue;
        }
        std::string& value = items[position].value;
        const auto code = leadingInteger(value);
        if (!code)
            continue;
        // An unknown code keeps its number. With table "ModuleStatus", 2 becomes "Warning" in
        // quotes.
        if (const char* name = codeName(table, *code))
            value = quotedCell(name);
    }
    return changed;
}

}  // namespace serialization_pp
