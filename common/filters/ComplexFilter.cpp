/*
 * Writes a combination as {"AND": [child,child]}, each child appending itself to the same string;
 * the keyword goes in unescaped, so it must be a plain word.
 */
#include "common/filters/ComplexFilter.h"

namespace filter_parsers
{

ComplexFilter::ComplexFilter(std::string keyword, std::vector<std::unique_ptr<Filter>> children)
    : Filter(std::move(keyword)), m_children(std::move(children))
{
}

void ComplexFilter::appendJson(std::string& out) const
{
    out += "{\"";
    out += keyword();
    out += "\": [";
    bool first = true;
    for (const auto& child : m_children)
    {
        if (!first)
            out += ",";
        first = false;
        child->appendJson(out);
    }
    out += "]}";
}

}  // namespace filter_parsers
