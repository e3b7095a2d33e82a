/*
 * Turns a scope's name into its enum value by exact comparison; differently cased or unknown names
 * give an empty optional.
 */
#include "rules/extended/AggregationScope.h"

namespace vqr
{

std::optional<AggregationScope> aggregationScopeFromName(std::string_view name) noexcept
{
    if (name == "Process")
        return AggregationScope::Process;
    if (name == "ParentProcess")
        return AggregationScope::ParentProcess;
    if (name == "Computer")
        return AggregationScope::Computer;
    return std::nullopt;
}

}  // namespace vqr
