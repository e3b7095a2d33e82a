#pragma once

#include <cstdint>

namespace rules
{

// Which rules go into a rule engine (and into the agents' rule list) given the kinds of events the
// database keeps.
class IRuleLoadingFilter
{
public:
    virtual ~IRuleLoadingFilter() = default;
    // actions: the rule's stored action mask (bit n = action n).
    virtual bool shouldLoad(std::uint32_t actions, bool enabled) const = 0;
};

}  // namespace rules
