#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace rulez
{

// Where a safe-flag condition sat in its rule, and so where the exclusion that replaces it must look.
enum class SafeModuleSection
{
    Process,
    ParentProcess,
    Operation,
};

// One safe-module exclusion that replaces the safe-flag conditions of a section of a rule.
struct SafeModuleExclusionKey
{
    SafeModuleSection section = SafeModuleSection::Process;
    // The operation's type, lower-cased; empty for the other sections.
    std::string operationType;
    // The flag was read from the agent's own view of the module ("ClientHalcyra").
    bool clientComponent = false;

    bool operator==(const SafeModuleExclusionKey&) const = default;
};

struct SafeModuleExclusionKeyHash
{
    std::size_t operator()(const SafeModuleExclusionKey& key) const noexcept
    {
        const std::size_t kind = static_cast<std::size_t>(key.section) * 2 + (key.clientComponent ? 1 : 0);
        return std::hash<std::string>()(key.operationType) * 31 + kind;
    }
};

}  // namespace rulez
