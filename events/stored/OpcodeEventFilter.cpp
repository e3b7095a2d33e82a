/*
 * Restricts events to a set of operation codes or to everything outside it, written as a plain
 * comparison for one code and as a list for several.
 */
#include "events/stored/OpcodeEventFilter.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "events/stored/EventFilterBuilder.h"

namespace da
{

OpcodeEventFilter::OpcodeEventFilter(std::vector<std::uint8_t> codes, bool include)
    : EventFilter(event_filter_kind::kOpcode), m_codes(std::move(codes)), m_include(include)
{
    // Sorting comes first because std::unique removes only neighbouring duplicates.
    std::sort(m_codes.begin(), m_codes.end());
    m_codes.erase(std::unique(m_codes.begin(), m_codes.end()), m_codes.end());
}

void OpcodeEventFilter::apply(EventFilterBuilder& builder) const
{
    if (m_codes.empty())
        return;
    // The codes are numbers of our own, so they go into the text rather than as parameters.
    if (m_codes.size() == 1)
    {
        builder.addCondition(fmt::format("events.opcode {} {}", m_include ? "=" : "<>", unsigned{m_codes.front()}));
        return;
    }
    std::string list;
    for (const std::uint8_t code : m_codes)
    {
        if (!list.empty())
            list += ',';
        list += std::to_string(unsigned{code});
    }
    // Codes 3, 1, 3 with include false arrive here as 1, 3 and give "events.opcode NOT IN (1,3)".
    builder.addCondition(fmt::format("events.opcode {}IN ({})", m_include ? "" : "NOT ", list));
}

}  // namespace da
